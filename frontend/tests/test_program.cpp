// The window program as a whole, run as a subprocess: its command line and
// how its process ends.
#include <QProcess>
#include <QtTest>

namespace {

struct outcome {
    int status;
    QProcess::ExitStatus exit;
    QString out, err;
};

// Runs BeQuib with args; platform is the Qt platform plugin it gets.
outcome run_program(const QStringList &args, const QString &platform, int timeout = 300000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    process.setProcessEnvironment(env);
    process.start(BEQUIB, args);
    if (!process.waitForFinished(timeout))
        process.kill();
    process.waitForFinished();
    return { process.exitCode(), process.exitStatus(), QString::fromLocal8Bit(process.readAllStandardOutput()),
             QString::fromLocal8Bit(process.readAllStandardError()) };
}

} // namespace

class program_tests : public QObject {
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void story_ends_process_data();
    void story_ends_process();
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

void program_tests::story_ends_process_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("czech plays to its end") << QString(SHARED_DIR) + "/stories/czech/czech.z5" << 0 << "";
    QTest::newRow("quit") << QString(STORY_DIR) + "/minimal.z5" << 0 << "";
    QTest::newRow("no such story") << QString(WORK_DIR) + "/no-such-story.z5" << 1 << "\nFatal error: Game file not found (PC = 0)\n";
    QTest::newRow("not a story") << QString(SOURCE_FILE) << 1 << "\nFatal error: Wrong game or version (PC = 0)\n";
}

void program_tests::story_ends_process()
{
    QFETCH(QString, story);
    QFETCH(int, status);
    QFETCH(QString, error);
    if (story.contains("czech") && !QFile::exists(story))
        QSKIP("czech.z5 is not there");
    outcome r = run_program({ story }, "offscreen");
    QCOMPARE(r.exit, QProcess::NormalExit);
    QCOMPARE(r.status, status);
    // Qt may warn about the platform; only the core's lines count here.
    if (error.isEmpty())
        QVERIFY2(!r.err.contains("Fatal error"), qPrintable(r.err));
    else
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(program_tests)

#include "test_program.moc"
