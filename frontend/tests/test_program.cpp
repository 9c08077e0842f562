// The window program as a whole, run as a subprocess: its command line and
// its exit status once its window is closed (SIGTERM closes it, as the
// player would).
#include <QDir>
#include <QProcess>
#include <QtTest>
#include <csignal>

namespace {

struct outcome {
    int status;
    QProcess::ExitStatus exit;
    QString out, err;
};

QProcessEnvironment environment(const QString &platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("XDG_CONFIG_HOME", QDir(WORK_DIR).absoluteFilePath("config-program"));
    env.insert("XDG_STATE_HOME", QDir(WORK_DIR).absoluteFilePath("state-program"));
    return env;
}

// Runs BeQuib with args; platform is the Qt platform plugin it gets.
outcome run_program(const QStringList &args, const QString &platform, int timeout = 300000)
{
    QProcess process;
    process.setProcessEnvironment(environment(platform));
    process.start(BEQUIB, args);
    if (!process.waitForFinished(timeout))
        process.kill();
    process.waitForFinished();
    return { process.exitCode(), process.exitStatus(), QString::fromLocal8Bit(process.readAllStandardOutput()),
             QString::fromLocal8Bit(process.readAllStandardError()) };
}

// Whether the process has a thread of that name besides its main thread
// (the interpreter thread is "BeQuib" while a story runs).
bool has_thread(qint64 pid, const QString &name)
{
    QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == QString::number(pid))
            continue;
        QFile comm(tasks.absoluteFilePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(comm.readAll()).trimmed() == name)
            return true;
    }
    return false;
}

} // namespace

class program_tests : public QObject {
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void status_when_closed_data();
    void status_when_closed();
    void probe_is_not_an_environment_data();
    void probe_is_not_an_environment();
};

void program_tests::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("two") << QStringList{ "a.z5", "b.z5" };
    QTest::newRow("three") << QStringList{ "a.z5", "b.z5", "c.z5" };
}

// With a platform plugin that does not exist, making a window at all would
// end the program with an error: the usage line comes first.
void program_tests::usage()
{
    QFETCH(QStringList, args);
    outcome r = run_program(args, "no-such-platform");
    QCOMPARE(r.exit, QProcess::NormalExit);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QString("Usage - BeQuib [file.dat]\n"));
    QCOMPARE(r.err, QString());
}

void program_tests::status_when_closed_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<QString>("wait");      // "error": the core's message; "playing"; "ended"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("no such story") << QString(WORK_DIR) + "/no-such-story.z5" << "error" << 1
                                   << "no-such-story.z5 cannot be found.\n";
    QTest::newRow("not a story") << QString(SOURCE_FILE) << "error" << 1
                                 << "test_program.cpp is not a Z-machine story file.\n";
    QTest::newRow("waiting for a line") << QString(STORY_DIR) + "/window.z5" << "playing" << 0 << "";
    QTest::newRow("computing for ever") << QString(STORY_DIR) + "/window_spin.z5" << "playing" << 0 << "";
    QTest::newRow("czech played to its end") << QString(SHARED_DIR) + "/stories/czech/czech.z5" << "ended" << 0
                                             << "";
}

// The window stays after the story has ended or failed; closing it ends
// the program, with status 1 after a fatal error and 0 otherwise.
void program_tests::status_when_closed()
{
    QFETCH(QString, story);
    QFETCH(QString, wait);
    QFETCH(int, status);
    QFETCH(QString, error);
    if (story.contains("czech") && !QFile::exists(story))
        QSKIP("czech.z5 is not there");
    QProcess process;
    process.setProcessEnvironment(environment("offscreen"));
    process.start(BEQUIB, { story });
    QVERIFY(process.waitForStarted());
    qint64 pid = process.processId();
    QString errors;
    if (wait == "error") {
        QVERIFY(QTest::qWaitFor([&] {
            process.waitForReadyRead(50);
            errors += QString::fromLocal8Bit(process.readAllStandardError());
            return errors.contains(error);
        }, 60000));
    } else {
        QVERIFY(QTest::qWaitFor([&] { return has_thread(pid, "BeQuib"); }, 60000));
        if (wait == "ended")
            QVERIFY(QTest::qWaitFor([&] { return !has_thread(pid, "BeQuib"); }, 300000));
    }
    // The window is still there.
    QCOMPARE(process.state(), QProcess::Running);
    kill((pid_t)pid, SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    errors += QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    if (error.isEmpty())
        QVERIFY2(!errors.contains("Fatal error"), qPrintable(errors));
}

void program_tests::probe_is_not_an_environment_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("set") << "1";
    QTest::newRow("empty") << "";
}

// The program's check of a story in a process of its own is asked for by
// the program alone: a variable left in the environment plays the story.
void program_tests::probe_is_not_an_environment()
{
    QFETCH(QString, value);
    QProcess process;
    QProcessEnvironment env = environment("offscreen");
    env.insert("BEQUIB_PROBE", value);
    process.setProcessEnvironment(env);
    process.start(BEQUIB, { QString(STORY_DIR) + "/window.z5" });
    QVERIFY(process.waitForStarted());
    qint64 pid = process.processId();
    QVERIFY(QTest::qWaitFor([&] { return process.state() != QProcess::Running || has_thread(pid, "BeQuib"); },
                            60000));
    QCOMPARE(process.state(), QProcess::Running);
    kill((pid_t)pid, SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(program_tests)

#include "test_program.moc"
