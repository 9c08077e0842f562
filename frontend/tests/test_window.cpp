// The window program in-process: the application, its window and the core
// on the interpreter thread, driven by key events as a player would drive
// them. Runs unwind at their end instead of ending the process.
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "beio.h"
#include "my_app.h"
#include "my_view.h"
#include "my_window.h"

namespace {

QString story(const char *name)
{
    return QString(STORY_DIR) + "/" + name;
}

// Standard output while it lives (file descriptor 1, both threads).
class stdout_capture {
public:
    stdout_capture()
    {
        fflush(stdout);
        file = tmpfile();
        saved = dup(1);
        dup2(fileno(file), 1);
    }
    ~stdout_capture() { restore(); }

    std::string text()
    {
        restore();
        std::string all;
        rewind(file);
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
            all.append(chunk, n);
        return all;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        saved = -1;
    }
    FILE *file;
    int saved;
};

QString view_text()
{
    return win->text_view->toPlainText();
}

QString last_line()
{
    QString text = view_text();
    return text.mid(text.lastIndexOf('\n') + 1);
}

void post(quint32 what, QVariantMap fields = {})
{
    QCoreApplication::postEvent(win, new window_message(what, std::move(fields)));
}

// Does action, then waits until the window has taken the next input request.
bool then_input(const std::function<void()> &action, int timeout = 20000)
{
    int before = win->input_requests;
    action();
    return QTest::qWaitFor([&] { return win->input_requests > before; }, timeout);
}

// Picks a story as the file panel would, and waits for its first input.
bool play(const QString &path)
{
    return then_input([&] { post(MSG_PICK, { { "refs", QStringList{ path } } }); });
}

void type(const QString &keys)
{
    QTest::keyClicks(win->text_view, keys);
    QCoreApplication::processEvents();
}

bool enter()
{
    return then_input([] { QTest::keyClick(win->text_view, Qt::Key_Return); });
}

// Types a line and Enter and waits for the story's next input.
bool command(const QString &line)
{
    type(line);
    return enter();
}

bool run_ends(int timeout)
{
    return QTest::qWaitFor([] { return !run_active; }, timeout);
}

QMenu *submenu(QWidget *parent, const QString &title)
{
    const QList<QAction *> actions = parent->actions();
    for (QAction *action : actions)
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

QAction *item(QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

// The 'keyd' messages the window receives, caught before it handles them.
class key_catcher : public QObject {
public:
    std::vector<int> keys;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != window_message::type())
            return false;
        auto *m = static_cast<window_message *>(event);
        if (m->what == MSG_KEY_DOWN)
            keys.push_back(m->fields.value("key").toInt());
        return m->what == MSG_KEY_DOWN || m->what == MSG_KEY_UP;
    }
};

// Quit requests reaching the application, kept from it.
class quit_catcher : public QObject {
public:
    int quits = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Quit)
            return false;
        quits++;
        return true;
    }
};

// The status line as the core draws it for the fixture, 80 columns.
QString fixture_status()
{
    std::string line(80, ' ');
    line.replace(0, 8, " Kitchen");
    line.replace(49, 9, " Score: 3");
    line.replace(65, 9, " Moves: 7");
    return QString::fromStdString(line);
}

} // namespace

class window_tests : public QObject {
    Q_OBJECT

private slots:
    void window_at_start();
    void menus();
    void key_bytes_data();
    void key_bytes();
    void typed_line_data();
    void typed_line();
    void single_key_data();
    void single_key();
    void keys_without_input_are_lost();
    void key_queued_before_request_is_lost_data();
    void key_queued_before_request_is_lost();
    void status_line();
    void accented_text();
    void new_game_replaces_waiting_story();
    void new_game_replaces_busy_story();
    void fonts_rerender_text_only();
    void message_lines_data();
    void message_lines();
    void about_box_holds_up_messages();
    void file_panel();
    void path_length_data();
    void path_length();
    void paging_never_waits();
    void unsupported_input_requests_data();
    void unsupported_input_requests();
    void bell_and_erasing();
    void quit_ends_run();
    void drop_is_swallowed();
    void quit_requests();
    void czech_plays_to_its_end();
    void screenshot();
};

void window_tests::window_at_start()
{
    QVERIFY(win);
    QCOMPARE(QCoreApplication::applicationName(), QString("my_BeQuib"));
    QCOMPARE(win->windowTitle(), QString("BeQuib"));
    QCOMPARE(win->geometry(), QRect(100, 100, 581, 401));
    QVERIFY(!run_active);
    QVERIFY(win->text_view->toPlainText().isEmpty());
    QVERIFY(win->status_view->text().isEmpty());
    QCOMPARE(std::u32string(status_buffer), std::u32string(61, U' '));
    QCOMPARE(win->input_mode.load(), 2);

    // The status line: under the menu bar, one menu bar tall, bold.
    int h = win->menuBar()->height();
    QCOMPARE(win->status_view->height(), h);
    QCOMPARE(win->status_view->mapTo(win, QPoint(0, 0)).y(), h);
    QVERIFY(win->status_view->font().bold());
    QVERIFY(!win->text_view->font().bold());
    QCOMPARE(win->text_view->mapTo(win, QPoint(0, 0)).y(), 2 * h);

    // The text view: read-only, not selectable, no wrap, vertical bar only, focused.
    QVERIFY(win->text_view->isReadOnly());
    QCOMPARE(win->text_view->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(win->text_view->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(win->text_view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(win->text_view->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(win->text_view->target_looper, static_cast<QObject *>(win));
}

void window_tests::menus()
{
    QMenuBar *bar = win->menuBar();
    QMenu *file = submenu(bar, "File");
    QVERIFY(file);
    QStringList texts;
    for (QAction *action : file->actions()) {
        texts << (action->isSeparator() ? QString("-") : action->text());
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(texts, QStringList({ "About", "Play New Game...", "-", "Quit" }));

    QMenu *font = submenu(bar, "Font");
    QVERIFY(font);
    QMenu *family = submenu(font, "Family");
    QMenu *size = submenu(font, "Size");
    QVERIFY(family && size);

    QStringList sizes;
    for (QAction *action : size->actions()) {
        sizes << action->text();
        QVERIFY(action->isCheckable());
        QVERIFY(action->actionGroup() && action->actionGroup()->isExclusive());
        QCOMPARE(action->isChecked(), action->text().toInt() == win->text_font.pointSize());
    }
    QStringList expected;
    for (int s = 10; s <= 24; s++)
        expected << QString::number(s);
    QCOMPARE(sizes, expected);

    // The application font's family is marked, or the family it resolves to.
    QStringList families = QFontDatabase::families();
    QString default_family = win->text_font.family();
    if (!families.contains(default_family))
        default_family = QFontInfo(win->text_font).family();
    QCOMPARE(family->actions().size(), families.size());
    int checked = 0;
    for (QAction *action : family->actions()) {
        QVERIFY(action->actionGroup() && action->actionGroup()->isExclusive());
        if (action->isChecked()) {
            checked++;
            QCOMPARE(action->text(), default_family);
        }
    }
    QCOMPARE(checked, 1);
}

void window_tests::key_bytes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byte");     // -1: nothing is sent

    QTest::newRow("Return") << int(Qt::Key_Return) << "\r" << 10;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r" << 10;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b" << 8;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "\x7f" << 127;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << "\t" << 9;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << 27;
    QTest::newRow("Left") << int(Qt::Key_Left) << "" << 28;
    QTest::newRow("Right") << int(Qt::Key_Right) << "" << 29;
    QTest::newRow("Up") << int(Qt::Key_Up) << "" << 30;
    QTest::newRow("Down") << int(Qt::Key_Down) << "" << 31;
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << 97;
    QTest::newRow("capital") << int(Qt::Key_A) << "A" << 65;
    QTest::newRow("control letter") << int(Qt::Key_C) << "\x03" << 3;
    QTest::newRow("accented letter") << int(Qt::Key_Eacute) << QString::fromUtf8("\xc3\xa9") << -1;
    QTest::newRow("euro sign") << int(Qt::Key_unknown) << QString::fromUtf8("\xe2\x82\xac") << -1;
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << "" << -1;
    QTest::newRow("function key") << int(Qt::Key_F1) << "" << -1;
}

void window_tests::key_bytes()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, byte);
    key_catcher catcher;
    win->installEventFilter(&catcher);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(win->text_view, &press);
    QCoreApplication::sendEvent(win->text_view, &release);
    QCoreApplication::sendPostedEvents(win);
    win->removeEventFilter(&catcher);
    if (byte < 0)
        QVERIFY(catcher.keys.empty());
    else
        QCOMPARE(catcher.keys, std::vector<int>{ byte });
}

void window_tests::typed_line_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<QString>("keys");      // \b Backspace, \x7f Delete
    QTest::addColumn<QString>("echo");      // the last line before Enter
    QTest::addColumn<QString>("got");       // what the story received

    QString a300(300, 'a'), a256(256, 'a'), a79(79, 'a');
    for (const char *name : { "window.z5", "window.z3" }) {
        QString v = QString(name).right(1);
        QString got = "got" + v;
        QTest::addRow("%s look", name) << name << "look" << ">look" << got + " [look] 4 10";
        QTest::addRow("%s backspace on empty", name) << name << "\b" << ">" << got + " [] 0 10";
        QTest::addRow("%s backspace after lo", name) << name << "lo\b" << ">l" << got + " [l] 1 10";
        QTest::addRow("%s delete after lo", name) << name << "lo\x7f" << ">l" << got + " [l] 1 10";
        QTest::addRow("%s backspace past the start", name)
            << name << "ab\b\b\bc" << ">c" << got + " [c] 1 10";
        // The story's own line is word-wrapped by the core at 80 columns.
        QTest::addRow("%s 300 characters", name)
            << name << a300 << ">" + a256 << got + "\n[" + a79 + "\n] 79 10";
    }
}

void window_tests::typed_line()
{
    QFETCH(QString, story);
    QFETCH(QString, keys);
    QFETCH(QString, echo);
    QFETCH(QString, got);
    QVERIFY(play(::story(story.toLatin1())));
    QCOMPARE(last_line(), QString(">"));
    QCOMPARE(win->input_mode.load(), 0);
    for (QChar c : keys) {
        if (c == '\b')
            QTest::keyClick(win->text_view, Qt::Key_Backspace);
        else if (c == QChar(0x7f))
            QTest::keyClick(win->text_view, Qt::Key_Delete);
        else
            QTest::keyClick(win->text_view, c.toLatin1());
    }
    QCoreApplication::processEvents();
    QCOMPARE(last_line(), echo);
    QVERIFY(enter());
    QVERIFY2(view_text().endsWith("\n" + echo + "\n" + got + "\n>"), qPrintable(view_text()));
}

void window_tests::single_key_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("code");

    // #w reads with a time limit, which makes no difference.
    for (const char *command : { "#k", "#w" }) {
        QTest::addRow("%s letter", command) << command << int(Qt::Key_X) << 120;
        QTest::addRow("%s Enter", command) << command << int(Qt::Key_Return) << 10;
        QTest::addRow("%s Escape", command) << command << int(Qt::Key_Escape) << 27;
        QTest::addRow("%s Up", command) << command << int(Qt::Key_Up) << 30;
    }
}

void window_tests::single_key()
{
    QFETCH(QString, command);
    QFETCH(int, key);
    QFETCH(int, code);
    QVERIFY(play(story("window.z5")));
    QVERIFY(::command(command));    // the key read's request
    QCOMPARE(win->input_mode.load(), 1);
    // A key of several bytes does nothing; the next key is the one returned.
    QKeyEvent accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"));
    QCoreApplication::sendEvent(win->text_view, &accent);
    QCoreApplication::processEvents();
    QCOMPARE(win->input_mode.load(), 1);
    QVERIFY(then_input([&] { QTest::keyClick(win->text_view, Qt::Key(key), Qt::NoModifier); }));
    QString expected = "got5 [" + command + "] 2 10\nkey " + QString::number(code) + "\n>";
    QVERIFY2(view_text().endsWith(expected), qPrintable(view_text()));
}

void window_tests::keys_without_input_are_lost()
{
    QVERIFY(play(story("window.z5")));
    type("ab");
    // x is typed after Enter, before the story asks again.
    QVERIFY(then_input([] {
        QTest::keyClick(win->text_view, Qt::Key_Return);
        QTest::keyClick(win->text_view, 'x');
    }));
    QCOMPARE(last_line(), QString(">"));
    QVERIFY(command("cd"));
    QVERIFY2(view_text().endsWith("got5 [ab] 2 10\n>cd\ngot5 [cd] 2 10\n>"), qPrintable(view_text()));

    // Nor is anything typed after a run has ended taken up by the next.
    type("#q");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(run_ends(20000));
    type("zz");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("ok"));
    QCOMPARE(view_text(), QString("Fixture 5\n>ok\ngot5 [ok] 2 10\n>"));
}

void window_tests::key_queued_before_request_is_lost_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("mode");      // of the input the line leads to
    QTest::addColumn<QString>("after"); // the text once y has been typed for it

    QTest::newRow("key") << "#k" << 1 << "got5 [#k] 2 10\nkey 121\n>";
    QTest::newRow("line") << "ab" << 0 << "got5 [ab] 2 10\n>y\ngot5 [y] 1 10\n>";
}

// A key handled after the interpreter thread has asked for input, but
// queued before its 'pvop', was typed while no input was wanted.
void window_tests::key_queued_before_request_is_lost()
{
    QFETCH(QString, line);
    QFETCH(int, mode);
    QFETCH(QString, after);
    QVERIFY(play(story("window.z5")));
    type(line);
    int before = win->input_requests;
    window_message enter(MSG_KEY_DOWN, { { "key", 10 } });
    win->MessageReceived(&enter);
    // The interpreter thread's view accesses go on; the window's messages wait.
    QDeadlineTimer deadline(20000);
    while (win->input_mode != mode && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(win, QEvent::MetaCall);
        QThread::msleep(1);
    }
    QCOMPARE(win->input_mode.load(), mode);
    QCOMPARE(win->input_requests, before);
    window_message x(MSG_KEY_DOWN, { { "key", 'x' } });
    win->MessageReceived(&x);
    QCOMPARE(win->input_mode.load(), mode);
    QVERIFY(QTest::qWaitFor([&] { return win->input_requests > before; }, 20000));
    QVERIFY(!last_line().contains('x'));
    QVERIFY(then_input([&] {
        type("y");
        if (mode == 0)
            QTest::keyClick(win->text_view, Qt::Key_Return);
    }));
    QVERIFY2(view_text().endsWith(after), qPrintable(view_text()));
}

void window_tests::status_line()
{
    QVERIFY(play(story("window.z3")));
    QCOMPARE(win->status_view->text(), " " + fixture_status());
    QCOMPARE(win->status_view->text().size(), 81);
    // The prompt flushed by the status update stays before the echo.
    QVERIFY(command("go"));
    QCOMPARE(win->status_view->text(), " " + fixture_status());
    QVERIFY(view_text().endsWith("\n>go\ngot3 [go] 2 10\n>"));

    // A version-5 story draws no status line: the old one stays.
    QVERIFY(play(story("window.z5")));
    QCOMPARE(win->status_view->text(), " " + fixture_status());
}

// Characters beyond ASCII show as themselves, in the text and in the
// status line.
void window_tests::accented_text()
{
    QVERIFY(play(story("unicode_output.z3")));
    QString text = view_text();
    QVERIFY2(text.contains("<d>[äöüÄÖÜß»«ëïÿËÏáéíóúýÁÉÍÓÚÝàèìòùÀÈÌÒÙâêîôûÂÊÎÔÛåÅøØãñõÃÑÕæÆçÇþðÞÐ£œŒ¡¿??]"),
             qPrintable(text));
    QVERIFY2(text.contains("<s>[café naïve Straße «»]"), qPrintable(text));
    QVERIFY2(win->status_view->text().startsWith("  Café "), qPrintable(win->status_view->text()));
}

void window_tests::new_game_replaces_waiting_story()
{
    QVERIFY(play(story("window.z3")));
    unsigned old_run = run_number;
    type("lo");
    QCOMPARE(last_line(), QString(">lo"));
    QVERIFY(play(story("window.z5")));
    QCOMPARE(run_number, old_run + 1);
    QVERIFY(run_active);
    QCOMPARE(view_text(), QString("Fixture 5\n>"));
    QVERIFY(command("ok"));
    QCOMPARE(view_text(), QString("Fixture 5\n>ok\ngot5 [ok] 2 10\n>"));
}

// A story printing without end stops at its next terminal call.
void window_tests::new_game_replaces_busy_story()
{
    QVERIFY(play(story("window.z5")));
    type("#f");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([] { return view_text().contains("flood 100\n"); }, 20000));
    QVERIFY(run_active);
    QVERIFY(play(story("window.z3")));
    QCOMPARE(view_text(), QString("Fixture 3\n>"));
    QTest::qWait(50);
    QCOMPARE(view_text(), QString("Fixture 3\n>"));
    QVERIFY(command("ok"));
    QCOMPARE(view_text(), QString("Fixture 3\n>ok\ngot3 [ok] 2 10\n>"));
}

void window_tests::fonts_rerender_text_only()
{
    QVERIFY(play(story("window.z3")));
    QVERIFY(command("look"));
    QString status_text = win->status_view->text();
    QFont status_font = win->status_view->font();
    QMenu *font = submenu(win->menuBar(), "Font");
    QMenu *size = submenu(font, "Size");
    QMenu *family = submenu(font, "Family");

    auto line_height = [] {
        return win->text_view->document()->documentLayout()->blockBoundingRect(
            win->text_view->document()->firstBlock()).height();
    };
    item(size, "10")->trigger();
    QTRY_COMPARE(win->text_view->font().pointSize(), 10);
    qreal small = line_height();
    item(size, "24")->trigger();
    QTRY_COMPARE(win->text_view->font().pointSize(), 24);
    QCOMPARE(win->text_font.pointSize(), 24);
    QCOMPARE(win->text_view->document()->defaultFont().pointSize(), 24);
    QVERIFY(line_height() > small);
    QVERIFY(item(size, "24")->isChecked());

    QString other;
    for (QAction *action : family->actions())
        if (action->text() != QFontInfo(win->text_font).family())
            other = action->text();
    if (other.isEmpty())
        QSKIP("only one font family");
    item(family, other)->trigger();
    QTRY_COMPARE(win->text_view->font().family(), other);
    QCOMPARE(win->text_view->document()->defaultFont().family(), other);
    QCOMPARE(win->text_view->font().pointSize(), 24);

    QCOMPARE(win->status_view->text(), status_text);
    QCOMPARE(win->status_view->font(), status_font);
    QVERIFY(win->status_view->font().bold());

    // Text added later keeps the chosen font.
    QVERIFY(command("again"));
    QCOMPARE(win->text_view->font().family(), other);

    post(MSG_FONT_FAMILY, { { "family", QApplication::font().family() } });
    post(MSG_FONT_SIZE, { { "size", QApplication::font().pointSize() } });
    QTRY_COMPARE(win->text_view->font().pointSize(), QApplication::font().pointSize());
    QCOMPARE(win->text_view->font().family(), QApplication::font().family());
}

void window_tests::message_lines_data()
{
    QTest::addColumn<quint32>("what");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QString>("output");

    QTest::newRow("family without a name") << quint32(MSG_FONT_FAMILY)
                                           << QVariantMap{ { "family", "" } } << "Font had no name??\n";
    QTest::newRow("family field missing") << quint32(MSG_FONT_FAMILY) << QVariantMap{} << "";
    QTest::newRow("size zero") << quint32(MSG_FONT_SIZE) << QVariantMap{ { "size", 0 } }
                               << "Got font size zero??\n";
    QTest::newRow("size field missing") << quint32(MSG_FONT_SIZE) << QVariantMap{} << "";
    QTest::newRow("load") << quint32(MSG_LOAD) << QVariantMap{} << "Load saved game\n";
    QTest::newRow("save") << quint32(MSG_SAVE) << QVariantMap{} << "Save game\n";
    QTest::newRow("rvop") << quint32(MSG_REVIEW_INPUT) << QVariantMap{} << "";
    QTest::newRow("keyu") << quint32(MSG_KEY_UP) << QVariantMap{ { "key", 97 } } << "";
    QTest::newRow("pick without refs") << quint32(MSG_PICK) << QVariantMap{} << "";
    QTest::newRow("unknown") << message_code("zzzz") << QVariantMap{} << "";
}

void window_tests::message_lines()
{
    QFETCH(quint32, what);
    QFETCH(QVariantMap, fields);
    QFETCH(QString, output);
    QVERIFY(play(story("window.z5")));
    QFont font = win->text_font;
    unsigned run = run_number;
    std::string printed;
    {
        stdout_capture capture;
        post(what, fields);
        QCoreApplication::sendPostedEvents(win);
        printed = capture.text();
    }
    QCOMPARE(QString::fromStdString(printed), output);
    QCOMPARE(win->text_font, font);
    QCOMPARE(run_number, run);
    QCOMPARE(last_line(), QString(">"));
}

void window_tests::about_box_holds_up_messages()
{
    int size = win->text_font.pointSize() == 13 ? 14 : 13;
    QString title = "unset", text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    int size_while_shown = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        size_while_shown = win->text_font.pointSize();
        box->buttons().first()->click();
    });
    poll.start();
    post(MSG_ABOUT);
    post(MSG_FONT_SIZE, { { "size", size } });
    QTRY_COMPARE(win->text_font.pointSize(), size);

    QCOMPARE(title, QString());
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QStringList{ "OK" });
    QVERIFY(size_while_shown != size);
    QStringList lines = text.split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString(27, ' ') + "BeQuib" + QString(19, ' '));
    for (const QString &line : lines) {
        QCOMPARE(line.size(), 52);
        QVERIFY(line.startsWith(' ') && line.endsWith(' '));
    }
    QVERIFY(lines[1].contains("the BeQuib authors"));
    QVERIFY(lines[2].contains("the BeQuib authors"));
}

void window_tests::file_panel()
{
    QVERIFY(!win->file_panel);
    post(MSG_NEW_GAME);
    QTRY_VERIFY(win->file_panel);
    QFileDialog *panel = win->file_panel;
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->windowTitle(), QString("Select game..."));
    QCOMPARE(panel->fileMode(), QFileDialog::ExistingFile);
    QVERIFY(!panel->isModal());
    QCOMPARE(panel->windowModality(), Qt::NonModal);
    QCOMPARE(QDir(panel->directory()).canonicalPath(), QDir::current().canonicalPath());
    panel->reject();
    QVERIFY(!panel->isVisible());

    post(MSG_NEW_GAME);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(win->file_panel, panel);
    // Typing a story's name into the panel and Enter starts it.
    panel->setDirectory(STORY_DIR);
    auto *name = panel->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(name);
    QTest::keyClicks(name, "window.z5");
    QVERIFY(then_input([&] { QTest::keyClick(name, Qt::Key_Return); }));
    QVERIFY(!panel->isVisible());
    QCOMPARE(view_text(), QString("Fixture 5\n>"));
}

void window_tests::path_length_data()
{
    QTest::addColumn<int>("name_length");
    QTest::addColumn<bool>("starts");
    // The directory is 311 characters: with "/" and the name, 511 or 512.
    QTest::newRow("511") << 199 << true;
    QTest::newRow("512") << 200 << false;
}

void window_tests::path_length()
{
    QFETCH(int, name_length);
    QFETCH(bool, starts);
    const int directory_length = 311;
    QString directory = QDir(WORK_DIR).absolutePath() + "/long";
    while (directory_length - directory.size() > 201)
        directory += "/" + QString(200, 'd');
    directory += "/" + QString(directory_length - directory.size() - 1, 'e');
    QCOMPARE(directory.size(), directory_length);
    QVERIFY(QDir().mkpath(directory));
    QString path = directory + "/" + QString(name_length, 'n');
    QFile::remove(path);
    QVERIFY(QFile::copy(story("window.z3"), path));

    QVERIFY(play(story("window.z5")));
    type("ab");
    unsigned run = run_number;
    std::string printed;
    {
        stdout_capture capture;
        post(MSG_PICK, { { "refs", QStringList{ path } } });
        QCoreApplication::sendPostedEvents(win);
        printed = capture.text();
    }
    if (starts) {
        // The story is handed to the core as a new run, with the whole path.
        QCOMPARE(QString::fromStdString(printed), QString());
        QCOMPARE(run_number, run + 1);
        QCOMPARE(my_argc, 2);
        QCOMPARE(QString(my_argv[0]), QString());
        QCOMPARE(QString(my_argv[1]), path);
        QCOMPARE(QString(my_argv[1]).size(), 511);
    } else {
        QCOMPARE(QString::fromStdString(printed), QString("Error - dirpath name too long\n"));
        QCOMPARE(run_number, run);
        // The story goes on undisturbed, with what was typed.
        QVERIFY(command("c"));
        QVERIFY(view_text().endsWith("\n>abc\ngot5 [abc] 3 10\n>"));
    }
}

void window_tests::paging_never_waits()
{
    QVERIFY(play(story("window.z5")));
    int before = win->input_requests;
    QVERIFY(command("#m"));
    QCOMPARE(win->input_requests, before + 1);
    QString text = view_text();
    QVERIFY(!text.contains("[MORE]"));
    QString lines;
    for (int i = 1; i <= 40; i++)
        lines += "line " + QString::number(i) + "\n";
    QVERIFY2(text.endsWith("got5 [#m] 2 10\n" + lines + ">"), qPrintable(text));
}

void window_tests::unsupported_input_requests_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("got");

    QTest::newRow("time limit") << "#t" << "Ignoring timeout 8^(\n" << "got5 [xy] 2 10";
    // The typed characters follow the preloaded ones.
    QTest::newRow("preloaded") << "#p" << "*read_size != 0\n" << "got5 [abxy] 4 10";
}

void window_tests::unsupported_input_requests()
{
    QFETCH(QString, command);
    QFETCH(QString, output);
    QFETCH(QString, got);
    QVERIFY(play(story("window.z5")));
    std::string printed;
    {
        stdout_capture capture;
        QVERIFY(::command(command));
        printed = capture.text();
    }
    QCOMPARE(QString::fromStdString(printed), output);
    QVERIFY(::command("xy"));
    QVERIFY2(view_text().endsWith(">xy\n" + got + "\n>"), qPrintable(view_text()));
    QVERIFY(!view_text().contains("TIMER"));
}

void window_tests::bell_and_erasing()
{
    QVERIFY(play(story("window.z3")));
    QString status_text = win->status_view->text();
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#b"));
    QVERIFY(view_text().endsWith("got5 [#b] 2 10\n\a\n>"));

    // Erasing the lower window alone leaves the text.
    QString before = view_text();
    QVERIFY(command("#e"));
    QVERIFY(view_text().startsWith(before));

    // Erasing both windows empties the text view, but the partial line
    // pending then shows at the start of the next text.
    QVERIFY(command("#c"));
    QCOMPARE(view_text(), QString("partial>"));
    QCOMPARE(win->status_view->text(), status_text);
    QVERIFY(command("go"));
    QCOMPARE(view_text(), QString("partial>go\ngot5 [go] 2 10\n>"));
}

void window_tests::quit_ends_run()
{
    QVERIFY(play(story("window.z5")));
    type("#q");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(run_ends(20000));
    QCOMPARE(run_end_status.load(), 0);
    QCOMPARE(win->input_mode.load(), 2);
}

void window_tests::drop_is_swallowed()
{
    QMimeData data;
    data.setText("look");
    QString before = view_text();
    std::string printed;
    {
        stdout_capture capture;
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(win->text_view->viewport(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(win->text_view->viewport(), &drop);
        printed = capture.text();
    }
    QCOMPARE(QString::fromStdString(printed), QString("my_view::MessageReceived\n"));
    QCOMPARE(view_text(), before);
}

void window_tests::quit_requests()
{
    quit_catcher catcher;
    qApp->installEventFilter(&catcher);
    item(submenu(win->menuBar(), "File"), "Quit")->trigger();
    QTRY_COMPARE(catcher.quits, 1);
    QCloseEvent close;
    QCoreApplication::sendEvent(win, &close);
    QVERIFY(close.isAccepted());
    QTRY_COMPARE(catcher.quits, 2);
    qApp->removeEventFilter(&catcher);
    QVERIFY(win->isVisible());
}

void window_tests::czech_plays_to_its_end()
{
    QString czech = QString(SHARED_DIR) + "/stories/czech/czech.z5";
    if (!QFile::exists(czech))
        QSKIP("czech.z5 is not there");
    post(MSG_PICK, { { "refs", QStringList{ czech } } });
    QVERIFY(QTest::qWaitFor([] { return run_active.load(); }, 10000));
    QVERIFY(run_ends(300000));
    QCOMPARE(run_end_status.load(), 0);
    QString text = view_text();
    QVERIFY2(text.contains("Failed: 0"), qPrintable(text.right(2000)));
    QVERIFY(text.contains("Didn't crash: hooray!"));
    QVERIFY(!text.contains("[MORE]"));
}

void window_tests::screenshot()
{
    QString lighthouse = story("lighthouse.z5");
    bool bundled = QFile::exists(lighthouse);
    QVERIFY(play(bundled ? lighthouse : story("window.z3")));
    QVERIFY(command(bundled ? "read note" : "look"));
    QVERIFY(command(bundled ? "take key" : "around"));
    QPixmap shot = win->grab();
    QString file = QDir(WORK_DIR).absoluteFilePath("window.png");
    QFile::remove(file);
    QVERIFY(shot.save(file, "PNG"));
    QImage saved(file);
    QCOMPARE(saved.size(), shot.size());
    QVERIFY(saved.width() >= 581 && saved.height() >= 401);
    qInfo("screenshot: %s", qPrintable(file));
}

int main(int argc, char *argv[])
{
    be_unwind_at_end = true;
    my_app app(argc, argv, nullptr);
    window_tests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_window.moc"
