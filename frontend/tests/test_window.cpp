// The window program in-process: the application, its window and the core
// on the interpreter thread, driven by key and mouse events as a player
// would drive them. Runs unwind at their end, and the window stays.
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCompleter>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRawFont>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QListWidget>
#include <QSettings>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QAbstractTextDocumentLayout>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include "beio.h"
#include "extern.h"
#include "my_app.h"
#include "my_autosave.h"
#include "my_grid.h"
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

void post(quint32 what, message_payload payload = {})
{
    QCoreApplication::postEvent(win, new window_message(what, std::move(payload)));
}

// Does action, then waits until the window has taken the next input request.
bool then_input(const std::function<void()> &action, int timeout = 20000)
{
    int before = win->input_requests;
    action();
    return QTest::qWaitFor([&] { return win->input_requests > before; }, timeout);
}

// Picks a story as the file panel would, and waits for its first input
// (not for one the run before it may still be asking for).
bool play(const QString &path)
{
    unsigned before = run_number;
    post(MSG_PICK, pick_message{ { path } });
    return QTest::qWaitFor([&] { return run_number != before && win->input_run == run_number; }, 20000);
}

void type(const QString &keys)
{
    QTest::keyClicks(win->text_view, keys);
    QCoreApplication::processEvents();
}

// Presses keys one by one: the characters as typed, and for the keys of
// the line editor \b Backspace, \x7f Delete, \t Tab, \x1b Escape, \x01
// Home, \x05 End, \x02 Left, \x06 Right, \x10 Up, \x0e Down.
void press(const QString &keys)
{
    static const std::pair<QChar, Qt::Key> named[] = {
        { '\b', Qt::Key_Backspace }, { QChar(0x7f), Qt::Key_Delete }, { '\t', Qt::Key_Tab },
        { QChar(0x1b), Qt::Key_Escape }, { QChar(0x01), Qt::Key_Home }, { QChar(0x05), Qt::Key_End },
        { QChar(0x02), Qt::Key_Left }, { QChar(0x06), Qt::Key_Right }, { QChar(0x10), Qt::Key_Up },
        { QChar(0x0e), Qt::Key_Down },
    };
    for (QChar c : keys) {
        Qt::Key key = Qt::Key_unknown;
        for (const auto &[character, k] : named)
            if (c == character)
                key = k;
        if (key != Qt::Key_unknown)
            QTest::keyClick(win->text_view, key);
        else
            QTest::keyClicks(win->text_view, QString(c));
    }
    QCoreApplication::processEvents();
}

// Waits until the line being typed shows as text after the prompt (the
// editor answers each key from the interpreter thread).
bool echo_is(const QString &echo)
{
    return QTest::qWaitFor([&] { return last_line() == echo; }, 10000);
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
            keys.push_back(m->get<key_message>()->key);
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

// Ends a game of the window fixture in progress (it quits on #q) and waits
// until the window has shown the end, so that no game is in progress.
bool end_game()
{
    if (!run_active)
        return true;
    int ended = win->runs_ended;
    type("#q");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    return QTest::qWaitFor([&] { return win->runs_ended > ended && !run_active; }, 20000);
}

// Clicks a button of the window's question (abandon the game?) once it shows.
bool answer(QMessageBox::StandardButton button)
{
    if (!QTest::qWaitFor([] { return win->question_box && win->question_box->isVisible(); }, 10000))
        return false;
    QTest::mouseClick(win->question_box->button(button), Qt::LeftButton);
    return QTest::qWaitFor([] { return !win->question_box; }, 10000);
}

// The text of the window's error box once it shows; OK dismisses it.
QString error_text()
{
    if (!QTest::qWaitFor([] { return win->error_box && win->error_box->isVisible(); }, 20000))
        return "(no error box)";
    QString text = win->error_box->text();
    QTest::mouseClick(win->error_box->button(QMessageBox::Ok), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return !win->error_box; }, 10000))
        return "(the error box stays)";
    return text;
}

// Clicks the button labelled text of each message box that shows while it
// lives (a file dialog's question about replacing a file), and counts them.
class box_answerer : public QObject {
public:
    explicit box_answerer(const QString &label) : label(label)
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == win->question_box || box == win->error_box)
                return;
            for (QAbstractButton *button : box->buttons())
                if (button->text().remove('&') == this->label) {
                    questions << box->text();
                    button->click();
                    return;
                }
        });
        timer.start();
    }
    QStringList questions;

private:
    QString label;
    QTimer timer;
};

// The story's file-name dialog once it shows.
QFileDialog *prompt_dialog()
{
    if (!QTest::qWaitFor([] { return win->prompt_dialog && win->prompt_dialog->isVisible(); }, 20000))
        return nullptr;
    return win->prompt_dialog;
}

// The pieces of the text view's lines holding text, with their formats, in
// order.
QList<std::pair<QString, QTextCharFormat>> fragments(const QString &text)
{
    QList<std::pair<QString, QTextCharFormat>> found;
    for (QTextBlock block = win->text_view->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(text))
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            found.append({ it.fragment().text(), it.fragment().charFormat() });
    }
    return found;
}

// The fixture's report of the header: flags, rows, columns, the default
// background and foreground.
std::vector<int> header_report()
{
    QString text = view_text();
    int at = text.lastIndexOf("flags ");
    if (at < 0)
        return {};
    QStringList words = text.mid(at).section('\n', 0, 1).split(QRegularExpression("[ \n]"));
    return { words.value(1).toInt(), words.value(3).toInt(), words.value(5).toInt(), words.value(7).toInt(),
             words.value(8).toInt() };
}

// A drop of the file at path on the text view, as a file manager makes it.
void drop_file(const QString &path)
{
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win->text_view->viewport(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win->text_view->viewport(), &drop);
}

// A copy of a fixture in the work directory, so that the names offered for
// its files lie there.
QString work_story(const char *name, const QString &as)
{
    QString path = QDir(WORK_DIR).absoluteFilePath(as);
    QFile::remove(path);
    QFile::copy(story(name), path);
    return path;
}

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
    void key_codes_data();
    void key_codes();
    void keypad_codes_data();
    void keypad_codes();
    void typed_line_data();
    void typed_line();
    void history_data();
    void history();
    void typed_unicode_data();
    void typed_unicode();
    void single_key_data();
    void single_key();
    void keys_without_input_are_lost();
    void key_queued_before_request_is_lost_data();
    void key_queued_before_request_is_lost();
    void input_cursor();
    void timed_line_keeps_the_typing();
    void timed_line_finished_while_the_routine_runs();
    void timed_key();
    void styles_and_colours_data();
    void styles_and_colours();
    void header_flags_data();
    void header_flags();
    void width_follows_the_view_data();
    void width_follows_the_view();
    void input_line_stays_in_view_data();
    void input_line_stays_in_view();
    void status_line();
    void status_line_narrowed();
    void upper_window_rows_data();
    void upper_window_rows();
    void upper_window_cells_data();
    void upper_window_cells();
    void erasing_the_upper_window();
    void quote_box_stays_until_input();
    void menu_in_the_upper_window();
    void key_in_the_upper_window();
    void erase_paints_the_screen();
    void whole_screen_game();
    void whole_screen_field();
    void character_graphics_data();
    void character_graphics();
    void character_graphics_join();
    void wide_characters_wrap();
    void accented_text();
    void new_game_replaces_waiting_story();
    void new_game_replaces_busy_story_data();
    void new_game_replaces_busy_story();
    void new_game_asks_first_data();
    void new_game_asks_first();
    void broken_story_data();
    void broken_story();
    void broken_story_leaves_the_game_data();
    void broken_story_leaves_the_game();
    void fatal_error_while_playing();
    void file_dialogs_data();
    void file_dialogs();
    void upright_faces();
    void fonts_rerender_text_only();
    void settings_are_kept();
    void message_lines_data();
    void message_lines();
    void about_box_holds_up_messages();
    void file_panel();
    void file_panel_completion();
    void path_length_data();
    void path_length();
    void paging_never_waits();
    void story_more_gets_its_key();
    void terminating_keys();
    void mouse_clicks();
    void line_in_the_upper_window();
    void wide_characters_in_the_grid();
    void preloaded_line_data();
    void preloaded_line();
    void bell_and_erasing();
    void quit_ends_run();
    void drop_is_swallowed();
    void dropped_story_data();
    void dropped_story();
    void quit_requests();
    void czech_plays_to_its_end();
    void themes_data();
    void themes();
    void zoom_keys_data();
    void zoom_keys();
    void title_and_recent_stories();
    void story_titles_data();
    void story_titles();
    void header_fixed_pitch_bit();
    void long_reply_pages_data();
    void long_reply_pages();
    void scrolling_keys();
    void game_kept_on_close_data();
    void game_kept_on_close();
    void kept_game_ends_data();
    void kept_game_ends();
    void busy_game_kept_on_close_data();
    void busy_game_kept_on_close();
    void init();
    void screenshot();
};

void window_tests::window_at_start()
{
    QVERIFY(win);
    QCOMPARE(QCoreApplication::applicationName(), QString("my_BeQuib"));
    QCOMPARE(QGuiApplication::desktopFileName(), QString("bequib"));
    QCOMPARE(win->windowTitle(), QString("BeQuib"));
    QCOMPARE(win->geometry().topLeft(), QPoint(100, 100));
    QCOMPARE(win->screen()->geometry().size(), QSize(1920, 1200));
    QVERIFY(win->screen()->availableGeometry().contains(win->frameGeometry()));
    // The start page: the Open button, no recent stories yet.
    QVERIFY(win->start_page->isVisible());
    QVERIFY(!win->game_page->isVisible());
    QVERIFY(win->open_button->isVisible());
    // In the reading face and the reading column's colours.
    QCOMPARE(win->start_page->font().family(), win->text_font.family());
    QCOMPARE(win->start_page->palette().color(QPalette::Window), win->text_view->palette().color(QPalette::Base));
    QCOMPARE(win->recent_list->count(), 0);
    QVERIFY(!win->recent_list->isVisible());
    QVERIFY(!run_active);
    QVERIFY(win->text_view->toPlainText().isEmpty());
    QVERIFY(win->status_view->text().isEmpty());
    // With no settings kept but its column, the view shows a full column
    // and 28 lines.
    win->pages->setCurrentWidget(win->game_page);
    QTRY_COMPARE(win->view_columns(), 80);
    QVERIFY(win->view_rows() >= 25);
    QVERIFY(win->status_view->isVisible());
    // No upper window yet.
    QVERIFY(!win->grid_view->isVisible());
    QCOMPARE(win->grid_view->last_row(), 0);
    QCOMPARE(win->input_mode, 2);
    // The open panel is made on first use.
    QVERIFY(!win->file_panel);

    // The status line: under the menu bar, a line of the text and half an
    // em tall, bold in the text face.
    int h = win->menuBar()->height();
    QFontMetricsF metrics(win->text_font);
    int em = QFontInfo(win->text_font).pixelSize();
    QCOMPARE(win->status_view->height(), (int)std::ceil(metrics.lineSpacing() * my_window::line_spacing + em / 2.0));
    QCOMPARE(win->status_view->mapTo(win, QPoint(0, 0)).y(), h);
    QVERIFY(win->status_view->font().bold());
    QCOMPARE(win->status_view->font().family(), win->text_font.family());
    QVERIFY(!win->text_view->font().bold());
    QCOMPARE(win->text_view->mapTo(win, QPoint(0, 0)).y(), h + win->status_view->height());

    // The text view: read-only, not selectable, wrapping only what would be
    // cut off, vertical bar only, focused.
    QVERIFY(win->text_view->isReadOnly());
    QCOMPARE(win->text_view->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(win->text_view->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(win->text_view->input_cursor(), -1);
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
    QCOMPARE(texts, QStringList({ "About", "Play New Game...", "Open Recent", "Restart", "Keep the Game on Close", "-", "Quit" }));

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
    QVERIFY(sizes.contains(QString::number(win->text_font.pointSize())));
    QVERIFY(sizes.contains("12") && sizes.contains("24"));
    // The reading face at 12 points, or the desktop's size if larger.
    QCOMPARE(win->text_font.pointSize(), std::max(12, QApplication::font().pointSize()));

    // Reading faces and fixed-pitch ones, each list with the face in use
    // checked; no symbol faces.
    QMenu *fixed = submenu(font, "Fixed Pitch");
    QVERIFY(fixed);
    const std::pair<QMenu *, QString> lists[] = { { family, QFontInfo(win->text_font).family() },
                                                  { fixed, QFontInfo(win->grid_view->cell_font()).family() } };
    for (const auto &[menu, face] : lists) {
        int checked = 0;
        for (QAction *action : menu->actions()) {
            QVERIFY(action->actionGroup() && action->actionGroup()->isExclusive());
            QVERIFY(QFontDatabase::writingSystems(action->text()).contains(QFontDatabase::Latin));
            if (action->isChecked()) {
                checked++;
                QCOMPARE(action->text(), face);
            }
        }
        QVERIFY2(checked == 1, qPrintable(menu->title() + ": " + face));
    }
    for (QAction *action : fixed->actions()) {
        QFontMetricsF faced{ QFont(action->text()) };
        QVERIFY2(faced.horizontalAdvance('i') == faced.horizontalAdvance('M'), qPrintable(action->text()));
    }
    if (QFontDatabase::hasFamily("Charis SIL"))
        QCOMPARE(family->actions().first()->text(), QString("Charis SIL"));
}

void window_tests::key_codes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");     // -1: nothing is sent

    QTest::newRow("Return") << int(Qt::Key_Return) << "\r" << 13;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r" << 13;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b" << 8;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "\x7f" << int(EDIT_DELETE_FORWARD);
    QTest::newRow("Home") << int(Qt::Key_Home) << "" << int(EDIT_HOME);
    QTest::newRow("End") << int(Qt::Key_End) << "" << int(EDIT_END);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << 27;
    QTest::newRow("Up") << int(Qt::Key_Up) << "" << 129;
    QTest::newRow("Down") << int(Qt::Key_Down) << "" << 130;
    QTest::newRow("Left") << int(Qt::Key_Left) << "" << 131;
    QTest::newRow("Right") << int(Qt::Key_Right) << "" << 132;
    QTest::newRow("F1") << int(Qt::Key_F1) << "" << 133;
    QTest::newRow("F7") << int(Qt::Key_F7) << "" << 139;
    QTest::newRow("F12") << int(Qt::Key_F12) << "" << 144;
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << 97;
    QTest::newRow("capital") << int(Qt::Key_A) << "A" << 65;
    QTest::newRow("space") << int(Qt::Key_Space) << " " << 32;
    QTest::newRow("tilde") << int(Qt::Key_AsciiTilde) << "~" << 126;
    QTest::newRow("digit") << int(Qt::Key_7) << "7" << 55;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << "\t" << 9;
    QTest::newRow("control letter") << int(Qt::Key_C) << "\x03" << -1;
    // Characters beyond ASCII as their code points.
    QTest::newRow("accented letter") << int(Qt::Key_Eacute) << QString::fromUtf8("\xc3\xa9") << 0xe9;
    QTest::newRow("euro sign") << int(Qt::Key_unknown) << QString::fromUtf8("\xe2\x82\xac") << 0x20ac;
    QTest::newRow("beyond the BMP") << int(Qt::Key_unknown) << QString::fromUtf8("\xf0\x9f\x98\x80") << 0x1f600;
    QTest::newRow("C1 control") << int(Qt::Key_unknown) << QString(QChar(0x85)) << -1;
    QTest::newRow("two characters") << int(Qt::Key_unknown) << "ab" << -1;
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << "" << -1;
    QTest::newRow("F13") << int(Qt::Key_F13) << "" << -1;
}

// The codes the window receives for one press of a key.
static std::vector<int> codes_sent(int key, const QString &text, Qt::KeyboardModifiers modifiers)
{
    key_catcher catcher;
    win->installEventFilter(&catcher);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(win->text_view, &press);
    QCoreApplication::sendEvent(win->text_view, &release);
    QCoreApplication::sendPostedEvents(win);
    win->removeEventFilter(&catcher);
    return catcher.keys;
}

// Each key reaches the window as the Z-machine's code, or not at all.
void window_tests::key_codes()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, code);
    std::vector<int> sent = codes_sent(key, text, Qt::NoModifier);
    if (code < 0)
        QVERIFY(sent.empty());
    else
        QCOMPARE(sent, std::vector<int>{ code });
}

void window_tests::keypad_codes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("0") << int(Qt::Key_0) << "0" << 145;
    QTest::newRow("7") << int(Qt::Key_7) << "7" << 152;
    QTest::newRow("9") << int(Qt::Key_9) << "9" << 154;
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+" << int('+');
    QTest::newRow("Enter") << int(Qt::Key_Enter) << "\r" << 13;
}

// The keypad's digits have codes of their own, as on the console; its
// other keys are what they type.
void window_tests::keypad_codes()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(codes_sent(key, text, Qt::KeypadModifier), std::vector<int>{ code });
}

void window_tests::typed_line_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<QString>("keys");      // as press() takes them
    QTest::addColumn<QString>("echo");      // the last line before Enter
    QTest::addColumn<int>("cursor");        // characters of the echo before the input cursor
    QTest::addColumn<QString>("got");       // what the story received

    QString a300(300, 'a'), a79(79, 'a');
    for (const char *name : { "window.z5", "window.z3" }) {
        QString v = QString(name).right(1);
        QString got = "got" + v;
        QTest::addRow("%s look", name) << name << "look" << ">look" << 5 << got + " [look] 4 13";
        QTest::addRow("%s backspace on empty", name) << name << "\b" << ">" << 1 << got + " [] 0 13";
        QTest::addRow("%s backspace after lo", name) << name << "lo\b" << ">l" << 2 << got + " [l] 1 13";
        QTest::addRow("%s backspace past the start", name)
            << name << "ab\b\b\bc" << ">c" << 2 << got + " [c] 1 13";
        // Delete takes the character after the cursor, none at the end.
        QTest::addRow("%s delete at the end", name) << name << "lo\x7f" << ">lo" << 3 << got + " [lo] 2 13";
        QTest::addRow("%s delete before o", name) << name << "lo\x02\x7f" << ">l" << 2 << got + " [l] 1 13";
        QTest::addRow("%s left and insert", name) << name << "lk\x02oo" << ">look" << 4 << got + " [look] 4 13";
        QTest::addRow("%s backspace in the middle", name)
            << name << "abc\x02\x02\b" << ">bc" << 1 << got + " [bc] 2 13";
        QTest::addRow("%s home and end", name) << name << "ook\x01l\x05s" << ">looks" << 6 << got + " [looks] 5 13";
        QTest::addRow("%s home, right", name) << name << "ab\x01\x06\x06\x06" << ">ab" << 3 << got + " [ab] 2 13";
        // Keys with no meaning in a line change nothing; Escape clears it.
        QTest::addRow("%s tab", name) << name << "a\tb" << ">ab" << 3 << got + " [ab] 2 13";
        QTest::addRow("%s escape", name) << name << "ab\x1b" "c" << ">c" << 2 << got + " [c] 1 13";
        // The line holds what the story takes (79 characters at 80
        // columns); the view wraps the story's reply, not the core.
        QTest::addRow("%s 300 characters", name)
            << name << a300 << ">" + a79 << 80 << got + " [" + a79 + "] 79 13";
    }
}

void window_tests::typed_line()
{
    QFETCH(QString, story);
    QFETCH(QString, keys);
    QFETCH(QString, echo);
    QFETCH(int, cursor);
    QFETCH(QString, got);
    QVERIFY(play(::story(story.toLatin1())));
    QCOMPARE(last_line(), QString(">"));
    QCOMPARE(win->input_mode, 0);
    press(keys);
    QVERIFY2(echo_is(echo), qPrintable(last_line()));
    // The input cursor stands before the editor's cursor character.
    int line_start = win->text_view->document()->lastBlock().position();
    QTRY_COMPARE(win->text_view->input_cursor(), line_start + cursor);
    QVERIFY(enter());
    QVERIFY2(view_text().endsWith("\n" + echo + "\n" + got + "\n>"), qPrintable(view_text()));
}

void window_tests::history_data()
{
    QTest::addColumn<QStringList>("before");    // commands typed first
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("echo");

    QStringList two{ "one", "two" };
    QTest::newRow("the newest") << two << "\x10" << ">two";
    QTest::newRow("older") << two << "\x10\x10" << ">one";
    QTest::newRow("past the oldest") << two << "\x10\x10\x10" << ">one";
    QTest::newRow("back down") << two << "\x10\x10\x0e" << ">two";
    QTest::newRow("back to the line typed") << two << "dr\x10\x10\x0e\x0e" << ">dr";
    QTest::newRow("edited") << two << "\x10s" << ">twos";
    QTest::newRow("a repeat is kept once") << QStringList{ "one", "one" } << "\x10\x10" << ">one";
    QTest::newRow("empty lines are not kept") << QStringList{ "one", "" } << "\x10" << ">one";
    QTest::newRow("nothing before") << QStringList{} << "\x10" << ">";
}

// Up and Down walk the commands typed before; what comes back can be
// edited and is what the story gets.
void window_tests::history()
{
    QFETCH(QStringList, before);
    QFETCH(QString, keys);
    QFETCH(QString, echo);
    QVERIFY(play(story("window.z5")));
    for (const QString &line : before)
        QVERIFY(command(line));
    press(keys);
    QVERIFY2(echo_is(echo), qPrintable(last_line()));
    QVERIFY(enter());
    QString typed = echo.mid(1);
    QVERIFY2(view_text().endsWith(QString("got5 [%1] %2 13\n>").arg(typed).arg(typed.size())),
             qPrintable(view_text()));
}

// Accented letters reach the story as its own characters, in both
// versions; a character it has no code for arrives as '?'.
void window_tests::typed_unicode_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("got");

    for (const char *name : { "window.z5", "window.z3" }) {
        QString v = QString(name).right(1);
        QTest::addRow("%s café", name) << name << "café" << "got" + v + " [café] 4 13";
        QTest::addRow("%s straße, naïve", name) << name << "straße naïve" << "got" + v + " [straße naïve] 12 13";
        QTest::addRow("%s euro sign", name) << name << "5€" << "got" + v + " [5?] 2 13";
    }
}

void window_tests::typed_unicode()
{
    QFETCH(QString, story);
    QFETCH(QString, typed);
    QFETCH(QString, got);
    QVERIFY(play(::story(story.toLatin1())));
    for (QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(win->text_view, &press);
    }
    QCoreApplication::processEvents();
    QString shown = typed;
    shown.replace("€", "?");
    QVERIFY2(echo_is(">" + shown), qPrintable(last_line()));
    QVERIFY(enter());
    QVERIFY2(view_text().endsWith(">" + shown + "\n" + got + "\n>"), qPrintable(view_text()));
}

void window_tests::single_key_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");

    QTest::newRow("letter") << int(Qt::Key_X) << "x" << 120;
    QTest::newRow("Enter") << int(Qt::Key_Return) << "\r" << 13;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b" << 8;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "\x7f" << 8;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << 27;
    QTest::newRow("Up") << int(Qt::Key_Up) << "" << 129;
    QTest::newRow("Down") << int(Qt::Key_Down) << "" << 130;
    QTest::newRow("Left") << int(Qt::Key_Left) << "" << 131;
    QTest::newRow("Right") << int(Qt::Key_Right) << "" << 132;
    QTest::newRow("F1") << int(Qt::Key_F1) << "" << 133;
    QTest::newRow("F12") << int(Qt::Key_F12) << "" << 144;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << "\t" << 9;
    // The story's own characters: é is ZSCII 170; the euro sign has none.
    QTest::newRow("accented letter") << int(Qt::Key_Eacute) << QString::fromUtf8("\xc3\xa9") << 170;
    QTest::newRow("euro sign") << int(Qt::Key_unknown) << QString::fromUtf8("\xe2\x82\xac") << int('?');
}

void window_tests::single_key()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, code);
    QVERIFY(play(story("window.z5")));
    QVERIFY(::command("#k"));    // the key read's request
    QCOMPARE(win->input_mode, 1);
    // Keys with no code do nothing; the next key is the one returned.
    QTest::keyClick(win->text_view, Qt::Key_Home);
    QTest::keyClick(win->text_view, Qt::Key_End);
    QTest::keyClick(win->text_view, Qt::Key_Shift);
    QCoreApplication::processEvents();
    QCOMPARE(win->input_mode, 1);
    QVERIFY(then_input([&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(win->text_view, &press);
    }));
    QString expected = "got5 [#k] 2 13\nkey " + QString::number(code) + "\n>";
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
    QVERIFY2(view_text().endsWith("got5 [ab] 2 13\n>cd\ngot5 [cd] 2 13\n>"), qPrintable(view_text()));

    // Nor is anything typed after a run has ended taken up by the next.
    type("#q");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(run_ends(20000));
    type("zz");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("ok"));
    QCOMPARE(view_text(), QString("Fixture 5\n>ok\ngot5 [ok] 2 13\n>"));
}

void window_tests::key_queued_before_request_is_lost_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("mode");      // of the input the line leads to
    QTest::addColumn<QString>("after"); // the text once y has been typed for it

    QTest::newRow("key") << "#k" << 1 << "got5 [#k] 2 13\nkey 121\n>";
    QTest::newRow("line") << "ab" << 0 << "got5 [ab] 2 13\n>y\ngot5 [y] 1 13\n>";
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
    // The x arrives just before the next 'pvop' is handled.
    struct key_before_request : QObject {
        int mode_before = -1;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != window_message::type() ||
                static_cast<window_message *>(event)->what != MSG_PREVIEW_INPUT || mode_before >= 0)
                return false;
            window_message x(MSG_KEY_DOWN, key_message{ 'x' });
            win->MessageReceived(&x);
            mode_before = win->input_mode;
            return false;
        }
    } filter;
    win->installEventFilter(&filter);
    QVERIFY(enter());
    win->removeEventFilter(&filter);
    QCOMPARE(filter.mode_before, 2);
    QCOMPARE(win->input_mode, mode);
    QVERIFY(!last_line().contains('x'));
    QVERIFY(then_input([&] {
        type("y");
        if (mode == 0)
            QTest::keyClick(win->text_view, Qt::Key_Return);
    }));
    QVERIFY2(view_text().endsWith(after), qPrintable(view_text()));
}

// The cursor shows where the input goes, inside the view, and the view
// scrolls back to it when a key is typed; it goes when no input is wanted.
void window_tests::input_cursor()
{
    QVERIFY(play(story("window.z5")));
    QTextDocument *document = win->text_view->document();
    QCOMPARE(win->text_view->input_cursor(), document->characterCount() - 1);
    QRect place = win->text_view->input_cursor_rect();
    QVERIFY(place.isValid());
    QVERIFY(win->text_view->viewport()->rect().contains(place));

    QVERIFY(command("#m"));         // forty lines: the view scrolls
    QScrollBar *bar = win->text_view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0);
    type("ab");
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(echo_is(">ab"));
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(win->text_view->input_cursor(), document->characterCount() - 1);
    QVERIFY(win->text_view->viewport()->rect().contains(win->text_view->input_cursor_rect()));
    // A cursor after the prompt and the echo, on the last line.
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    QCOMPARE(win->text_view->input_cursor_rect().topLeft(), win->text_view->cursorRect(end).topLeft());

    // While the story is busy there is none.
    type("\b\b#f");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QTRY_COMPARE(win->text_view->input_cursor(), -1);
    QVERIFY(QTest::qWaitFor([] { return view_text().contains("flood 100\n"); }, 20000));
    QCOMPARE(win->text_view->input_cursor(), -1);
    QVERIFY(play(story("window.z5")));
    QCOMPARE(win->text_view->input_cursor(), document->characterCount() - 1);
}

// A timed read: the story's routine runs at each interval while a line is
// half typed; what it prints appears, and the line goes on after it.
void window_tests::timed_line_keeps_the_typing()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#t"));         // the next line is read with a time limit
    type("ab");
    QVERIFY(QTest::qWaitFor([] { return view_text().contains("tick 3\n"); }, 20000));
    QTRY_COMPARE(last_line(), QString(">ab"));
    QVERIFY(view_text().contains(">\ntick 1\n>\ntick 2\n>\ntick 3\n>"));
    type("c");
    QVERIFY(echo_is(">abc"));
    QVERIFY(enter());
    QVERIFY2(view_text().endsWith(">abc\ngot5 [abc] 3 13\n>"), qPrintable(view_text()));
    // The story has what was typed, and nothing twice.
    QCOMPARE(view_text().count("got5 [abc]"), 1);
    // The next line has no time limit: no more ticks.
    int ticks = view_text().count("tick");
    QVERIFY(command("ok"));
    QCOMPARE(view_text().count("tick"), ticks);
}

// A line finished while the story's routine runs (after a time limit, before
// the story asks again) is the one the story gets when it asks.
void window_tests::timed_line_finished_while_the_routine_runs()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#t"));
    type("ab");
    QVERIFY(echo_is(">ab"));
    // The window's thread holds back what the interpreter thread asks of it
    // once the time has run out: the routine waits to print.
    unsigned timeouts = input_timeouts;
    QDeadlineTimer deadline(20000);
    while (input_timeouts == timeouts && !deadline.hasExpired())
        QThread::msleep(1);
    QVERIFY(input_timeouts > timeouts);
    for (int key : { int('c'), 13 }) {
        window_message typed(MSG_KEY_DOWN, key_message{ key });
        win->MessageReceived(&typed);
    }
    QCOMPARE(win->input_mode, 2);
    QTRY_VERIFY2(view_text().endsWith("got5 [abc] 3 13\n>"), qPrintable(view_text()));
    QVERIFY2(view_text().endsWith("\ntick 1\n>abc\ngot5 [abc] 3 13\n>"), qPrintable(view_text()));
    QCOMPARE(view_text().count("tick"), 1);
}

void window_tests::timed_key()
{
    QVERIFY(play(story("window.z5")));
    type("#w");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([] { return view_text().contains("tick 3\n"); }, 20000));
    QCOMPARE(win->input_mode, 1);
    QTest::keyClick(win->text_view, Qt::Key_X);
    QTRY_VERIFY2(view_text().endsWith("key 120\n>"), qPrintable(view_text()));
    QCOMPARE(view_text().count("key 120"), 1);
}

void window_tests::styles_and_colours_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QString>("foreground");    // "" the view's own
    QTest::addColumn<QString>("background");

    QColor text = win->text_view->palette().color(QPalette::Text);
    QColor base = win->text_view->palette().color(QPalette::Base);
    QTest::newRow("plain") << "plain " << false << false << false << "" << "";
    QTest::newRow("bold") << "bold" << true << false << false << "" << "";
    QTest::newRow("italic") << "italic" << false << true << false << "" << "";
    QTest::newRow("reverse") << "reverse" << false << false << false << base.name() << text.name();
    QTest::newRow("fixed") << "fixed" << false << false << true << "" << "";
    QTest::newRow("bold and italic") << "bolditalic" << true << true << false << "" << "";
    QTest::newRow("red on green") << "redgreen" << false << false << false << "#e80000" << "#00d000";
    QTest::newRow("reverse over blue on white") << "reverseblue" << false << false << false << "#f8f8f8"
                                                << "#0068b0";
    QTest::newRow("back to roman") << " end" << false << false << false << "" << "";
}

// Runs of text in each style, read from the text view's formats.
void window_tests::styles_and_colours()
{
    QFETCH(QString, word);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, fixed);
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#y"));
    QList<std::pair<QString, QTextCharFormat>> runs = fragments("plain bold");
    QStringList texts;
    for (const auto &run : runs)
        texts << run.first;
    QCOMPARE(texts, QStringList({ "plain ", "bold", " ", "italic", " ", "reverse", " ", "fixed", " ",
                                  "bolditalic", " ", "redgreen", " ", "reverseblue", " end" }));
    QTextCharFormat format = runs.value(texts.indexOf(word)).second;
    QCOMPARE(format.fontWeight() >= QFont::Bold, bold);
    QCOMPARE(format.fontItalic(), italic);
    QCOMPARE(format.fontFixedPitch(), fixed);
    if (fixed) {
        // The grid's face, each letter a column wide.
        QCOMPARE(format.fontFamilies().toStringList(), win->grid_view->cell_font().families());
        QFontMetricsF cell(win->grid_view->cell_font());
        QCOMPARE(cell.horizontalAdvance('M') + format.fontLetterSpacing(),
                 QFontMetricsF(win->text_font).horizontalAdvance('0'));
    }
    QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QString(),
             foreground);
    QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color().name() : QString(),
             background);
    // The next line typed is in roman.
    QVERIFY(command("ok"));
    QTextCharFormat typed = fragments(">ok").first().second;
    QVERIFY(!typed.hasProperty(QTextFormat::FontWeight) && !typed.hasProperty(QTextFormat::ForegroundBrush));
}

void window_tests::header_flags_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<int>("flags");             // bits that must be set
    QTest::addColumn<int>("background");        // the default colours (version 5), 0 none
    QTest::addColumn<int>("foreground");

    // Colour, bold, italic, fixed pitch, timed input; white on black.
    QTest::newRow("version 5") << "window.z5" << (0x01 | 0x04 | 0x08 | 0x10 | 0x80) << 9 << 2;
    // The upper window.
    QTest::newRow("version 3") << "window.z3" << 0x20 << 0 << 0;
}

// The header's first flags byte says what the window can do, the screen
// size bytes its size, and (version 5 on) the default colours are the
// view's.
void window_tests::header_flags()
{
    QFETCH(QString, story);
    QFETCH(int, flags);
    QFETCH(int, background);
    QFETCH(int, foreground);
    QVERIFY(play(::story(story.toLatin1())));
    QVERIFY(command("#h"));
    std::vector<int> header = header_report();
    QCOMPARE(header.size(), size_t(5));
    QCOMPARE(header[0] & flags, flags);
    QCOMPARE(header[1], win->view_rows());
    QCOMPARE(header[2], win->view_columns());
    QCOMPARE(header[3], background);
    QCOMPARE(header[4], foreground);
}

void window_tests::width_follows_the_view_data()
{
    QTest::addColumn<int>("wider");     // pixels added to the window's width
    QTest::addColumn<int>("size");      // the font size chosen, 0 for none
    QTest::addColumn<bool>("fewer");    // fewer columns after it (else the full column stays)

    QTest::newRow("wider window") << 240 << 0 << false;
    QTest::newRow("narrower window") << -260 << 0 << true;
    QTest::newRow("larger font") << 0 << 20 << true;
    QTest::newRow("smaller font") << 0 << 10 << false;
}

// The lines of the paragraphs holding text, as the view breaks them: none
// wider than the view's room, and each but a paragraph's last one full
// enough that the next word would not have fitted. The count of lines.
static int check_flowing(const QString &text)
{
    qreal room = win->text_view->line_room();
    QFontMetricsF metrics(win->text_font);
    int lines = 0;
    for (QTextBlock block = win->text_view->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(text))
            continue;
        QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); i++) {
            QTextLine line = layout->lineAt(i);
            lines++;
            // Its width without the space it may end with.
            qreal width = metrics.horizontalAdvance(block.text().mid(line.textStart(), line.textLength()).trimmed());
            if (width > room + 0.5) {
                qWarning("line %d: %f > %f (viewport %d, text width %f)", i, width, room,
                         win->text_view->viewport()->width(), win->text_view->document()->textWidth());
                return -1;
            }
            QString next = block.text().mid(line.textStart() + line.textLength()).section(' ', 0, 0);
            if (i + 1 < layout->lineCount() && width + metrics.horizontalAdvance(" " + next) < room - 0.5) {
                qWarning("line %d is short: %f + %s of %f", i, width, qPrintable(next), room);
                return -1;
            }
        }
    }
    return lines;
}

// The window's size and the text face's size as they were when made,
// whatever a test does to them, and the view back at 80 columns.
struct view_restored {
    QSize window_size = win->size();
    int font_size = win->text_font.pointSize();
    ~view_restored()
    {
        win->resize(window_size);
        if (win->text_font.pointSize() != font_size)
            post(MSG_FONT_SIZE, font_size_message{ font_size });
        if (!QTest::qWaitFor([] { return win->view_columns() == 80; }, 10000))
            qWarning("the view is not back to 80 columns");
    }
};

// The screen's columns and rows come from the view in its font, the
// columns at most those of the reading column, which stays centred;
// after a resize or a font change the header says the new size, and the
// paragraphs already shown flow again at the new width.
void window_tests::width_follows_the_view()
{
    QFETCH(int, wider);
    QFETCH(int, size);
    QFETCH(bool, fewer);
    view_restored restore;
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#h"));
    QCOMPARE(header_report()[2], 80);
    QVERIFY(command("#l"));
    int lines_before = check_flowing("window is full");
    QVERIFY(lines_before >= 4);

    int columns = win->view_columns(), rows = win->view_rows();
    int left = win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x();
    if (wider != 0)
        win->resize(win->width() + wider, win->height());
    if (size != 0)
        item(submenu(submenu(win->menuBar(), "Font"), "Size"), QString::number(size))->trigger();
    if (fewer)
        QTRY_VERIFY(win->view_columns() < columns);
    else
        QTRY_VERIFY(win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x() != left);
    QCOMPARE(win->view_columns(), fewer ? win->view_columns() : 80);
    if (size != 0)
        QVERIFY(win->view_rows() != rows);
    QFontMetricsF metrics(win->text_font);
    qreal room = win->text_view->line_room();
    QCOMPARE(win->view_columns(), std::min(80, (int)(room / metrics.horizontalAdvance('0'))));
    // The column in the middle, with margins of two ems at least.
    int em = QFontInfo(win->text_font).pixelSize();
    QMargins margins = win->text_view->column_margins();
    QVERIFY(margins.left() >= 2 * em - 1 && margins.right() >= 2 * em - 1);
    QVERIFY(std::abs(margins.left() - margins.right()) <= 1);
    // The upper window's cells are columns and rows of the face, over the
    // same column.
    QCOMPARE(win->grid_view->cell_rect(1, 1).left(),
             (qreal)(win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x() - win->grid_view->mapTo(win, QPoint(0, 0)).x()));
    QCOMPARE(win->grid_view->cell_rect(1, 2).left() - win->grid_view->cell_rect(1, 1).left(),
             metrics.horizontalAdvance('0'));
    QCOMPARE(win->grid_view->cell_rect(2, 1).top() - win->grid_view->cell_rect(1, 1).top(),
             metrics.lineSpacing() * my_window::line_spacing);

    // What was shown flows again; the story is told the new size.
    int lines_after = check_flowing("window is full");
    QVERIFY(lines_after > 0);
    QCOMPARE(lines_after > lines_before, fewer);
    QVERIFY(command("#h"));
    QCOMPARE(header_report()[1], win->view_rows());
    QCOMPARE(header_report()[2], win->view_columns());
}

// Versions 1 to 3: the status line is the upper window's first row, shown
// in the status view, its fields at their columns across the window's
// width; a version-5 story draws its own and has none.
void window_tests::input_line_stays_in_view_data()
{
    QTest::addColumn<int>("wider");     // pixels added to the window's width
    QTest::addColumn<int>("size");      // a new point size; 0: the same
    QTest::newRow("narrowed") << -300 << 0;
    QTest::newRow("widened") << 200 << 0;
    QTest::newRow("larger face") << 0 << 18;
    QTest::newRow("smaller face") << 0 << 9;
}

// A view that showed the end of the text shows it after the text is laid
// out again at another width or in another size: the prompt the story
// waits at is still in view, not cut off below.
void window_tests::input_line_stays_in_view()
{
    QFETCH(int, wider);
    QFETCH(int, size);
    view_restored restore;
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#m"));
    QTest::keyClick(win->text_view, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 3; i++)
        QVERIFY(command("#l"));
    QScrollBar *bar = win->text_view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    int columns = win->view_columns(), rows = win->view_rows();
    int left = win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x();
    if (wider != 0)
        win->resize(win->width() + wider, win->height());
    if (size != 0)
        post(MSG_FONT_SIZE, font_size_message{ size });
    QTRY_VERIFY(win->view_columns() != columns || win->view_rows() != rows ||
                win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x() != left);
    // Once the layout has settled.
    QTextCursor end(win->text_view->document());
    end.movePosition(QTextCursor::End);
    QTRY_VERIFY(win->text_view->viewport()->rect().contains(win->text_view->cursorRect(end)));
    QTRY_COMPARE(bar->value(), bar->maximum());
    QCOMPARE(last_line(), QString(">"));
}

void window_tests::status_line()
{
    QVERIFY(play(story("window.z3")));
    QVERIFY(win->status_view->isVisible());
    QCOMPARE(win->status_view->text(), fixture_status());
    QCOMPARE(win->status_view->text().size(), 80);
    // In reverse video, as the core draws it.
    QTextCharFormat format = win->status_view->cell_format(51);
    QCOMPARE(format.background().color(), win->text_view->palette().color(QPalette::Text));
    // Column 80 ends within the view, and column 1 begins where the text does.
    qreal column = QFontMetricsF(win->text_font).horizontalAdvance('0');
    qreal left = win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x() -
                 win->status_view->mapTo(win, QPoint(0, 0)).x() + win->text_view->document()->documentMargin();
    QCOMPARE(win->status_view->column_x(1), left);
    QCOMPARE(win->status_view->column_x(51), left + 50 * column);
    QVERIFY(win->status_view->column_x(81) <= left + win->text_view->viewport()->width());
    // The bar reaches both edges of the column, not the window's.
    QImage bar = win->status_view->grab().toImage();
    int middle = bar.height() / 2;
    QColor reverse = win->text_view->palette().color(QPalette::Text);
    QColor page = win->text_view->palette().color(QPalette::Base);
    qreal right = left + win->text_view->viewport()->width();
    QCOMPARE(bar.pixelColor((int)left + 1, middle), reverse);
    QCOMPARE(bar.pixelColor((int)right - 2, middle), reverse);
    QCOMPARE(bar.pixelColor((int)left - 3, middle), page);
    QCOMPARE(bar.pixelColor((int)right + 2, middle), page);
    QVERIFY(!win->grid_view->isVisible());
    // The prompt flushed by the status update stays before the echo.
    QVERIFY(command("go"));
    QCOMPARE(win->status_view->text(), fixture_status());
    QVERIFY(view_text().endsWith("\n>go\ngot3 [go] 2 13\n>"));

    QVERIFY(play(story("window.z5")));
    QVERIFY(!win->status_view->isVisible());
    QVERIFY(command("#h"));
    QCOMPARE(header_report()[1], win->view_rows());
}

// Narrowed while the story waits, the status line keeps the score and
// moves at its right edge, drawn from the row the story last gave, until
// the story draws it again at the new width.
void window_tests::status_line_narrowed()
{
    view_restored restore;
    QVERIFY(play(story("window.z3")));
    QCOMPARE(win->status_view->text(), fixture_status());
    win->resize(win->width() - 300, win->height());
    QTRY_VERIFY(win->view_columns() < 80);
    QCOMPARE(win->status_view->text(), fixture_status());
    // The score and the moves where the row's last 31 and 15 columns end at
    // the bar's right edge, nothing past it.
    QImage bar = win->status_view->grab().toImage();
    qreal column = QFontMetricsF(win->text_font).horizontalAdvance('0');
    qreal left = win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x() - win->status_view->mapTo(win, QPoint(0, 0)).x();
    int right = (int)(left + win->text_view->viewport()->width());
    QColor reverse = win->text_view->palette().color(QPalette::Text);
    auto inked = [&](int from, int to) {
        for (int x = std::max(from, 0); x < std::min(to, bar.width()); x++)
            for (int y = 0; y < bar.height(); y++)
                if (bar.pixelColor(x, y) != reverse && bar.pixelColor(x, y) != win->text_view->palette().color(QPalette::Base))
                    return true;
        return false;
    };
    QVERIFY(inked(right - (int)(30 * column), right - (int)(24 * column)));     // the score
    QVERIFY(inked(right - (int)(14 * column), right - (int)(8 * column)));      // the moves
    QVERIFY(!inked(right + 1, bar.width()));

    QVERIFY(command("go"));
    QVERIFY(win->status_view->text().size() == win->view_columns());

    // As narrow as the window goes, in a face half as large again, with a
    // longer room name, the score and the moves are there in full, the last
    // ending at least as far from the bar's right end as the first begins
    // from its left, and the room's name gives way to them, cut short.
    QVERIFY(play(story("lighthouse.z3")));
    post(MSG_FONT_SIZE, font_size_message{ win->text_font.pointSize() * 3 / 2 });
    win->resize(win->minimumSizeHint().width(), win->height());
    QTRY_VERIFY(win->view_columns() < 30);
    column = QFontMetricsF(win->text_font).horizontalAdvance('0');
    qreal right_edge = win->text_view->viewport()->mapTo(win, QPoint(win->text_view->viewport()->width(), 0)).x() -
                       win->status_view->mapTo(win, QPoint(0, 0)).x();
    std::vector<status_field> fields = win->status_view->layout();
    auto end_of = [](const status_field &field) {
        return field.x + QFontMetricsF(field.face).horizontalAdvance(field.text);
    };
    QCOMPARE(fields.size(), size_t(3));
    QVERIFY(fields[0].text.startsWith("Ke") && fields[0].text.endsWith(QChar(0x2026)));
    QCOMPARE(fields[1].text, QString("Score: 0"));
    QCOMPARE(fields[2].text, QString("Moves: 0"));
    QVERIFY(end_of(fields[0]) < fields[1].x);
    QVERIFY(end_of(fields[1]) < fields[2].x);
    // The bar's padding at its right end as at its left, where the row's
    // first column is a space.
    qreal left_edge = win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x() - win->status_view->mapTo(win, QPoint(0, 0)).x();
    qreal padding = fields[0].x - left_edge;
    QVERIFY(padding >= column - 0.5);
    QVERIFY2(end_of(fields[2]) <= right_edge - padding + 0.5,
             qPrintable(QString("%1 > %2 - %3").arg(end_of(fields[2])).arg(right_edge).arg(padding)));
}

// An upper window under the status line (version 3) and in place of it
// (version 5): the grid view shows its rows, in the cells the core put
// them, between the status line and the text.
void window_tests::upper_window_rows_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<int>("first");     // the grid view's first row

    QTest::newRow("version 3") << "window.z3" << 2;
    QTest::newRow("version 5") << "window.z5" << 1;
}

void window_tests::upper_window_rows()
{
    QFETCH(QString, story);
    QFETCH(int, first);
    QVERIFY(play(::story(story.toLatin1())));
    int rows = win->view_rows();
    QVERIFY(command("#v"));
    my_grid *grid = win->grid_view;
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->first_row(), first);
    QCOMPARE(grid->last_row(), first + 1);
    QCOMPARE(grid->columns(), win->view_columns());
    QCOMPARE(grid->row_text(first).trimmed(), QString("Upper one"));
    QCOMPARE(grid->row_text(first + 1).trimmed(), QString("Upper two"));
    QCOMPARE(grid->cell_text(first, 1), QString("U"));
    QVERIFY(grid->cell_format(first, 1).fontFixedPitch());
    QCOMPARE(win->status_view->isVisible(), first == 2);
    if (first == 2)
        QCOMPARE(win->status_view->text(), fixture_status());
    // Two rows of the text font, above the text view, the columns lined up
    // with the text; the screen keeps its size.
    QFontMetricsF metrics(win->text_font);
    QTRY_COMPARE(grid->height(), (int)std::ceil(2 * metrics.lineSpacing() * my_window::line_spacing));
    QTRY_COMPARE(win->text_view->mapTo(win, QPoint(0, 0)).y(), grid->mapTo(win, QPoint(0, 0)).y() + grid->height());
    qreal left = win->text_view->viewport()->mapTo(win, QPoint(0, 0)).x() - grid->mapTo(win, QPoint(0, 0)).x();
    QCOMPARE(grid->cell_rect(first, 1).left(), left);
    QCOMPARE(grid->cell_rect(first, 11).left(), left + 10 * metrics.horizontalAdvance('0'));
    QCOMPARE(grid->cell_rect(first + 1, 1).top(), metrics.lineSpacing() * my_window::line_spacing);
    QFontMetricsF cell_font(grid->cell_font());
    QVERIFY(cell_font.horizontalAdvance('M') <= metrics.horizontalAdvance('0'));
    QCOMPARE(win->view_rows(), rows);
    QVERIFY(command("#h"));
    QCOMPARE(header_report()[1], rows);
    QVERIFY(view_text().endsWith("\n>"));
}

void window_tests::upper_window_cells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("foreground");    // "" the view's own
    QTest::addColumn<QString>("background");

    QString text = win->text_view->palette().color(QPalette::Text).name();
    QString base = win->text_view->palette().color(QPalette::Base).name();
    QTest::newRow("status bar") << 1 << 1 << " " << false << false << base << text;
    QTest::newRow("status bar's text") << 1 << 2 << "C" << false << false << base << text;
    QTest::newRow("accented letter") << 1 << 5 << "é" << false << false << base << text;
    QTest::newRow("status bar's last column") << 1 << 80 << " " << false << false << base << text;
    QTest::newRow("right field") << 1 << 70 << "M" << false << false << base << text;
    QTest::newRow("before the bar's text ends") << 2 << 1 << " " << false << false << "" << "";
    QTest::newRow("bold") << 3 << 5 << "b" << true << false << "" << "";
    QTest::newRow("bold and italic") << 3 << 9 << "+" << true << true << "" << "";
    QTest::newRow("roman again") << 3 << 16 << " " << false << false << "" << "";
    QTest::newRow("fixed") << 3 << 20 << "f" << false << false << "" << "";
    QTest::newRow("reverse") << 3 << 30 << "r" << false << false << base << text;
    QTest::newRow("red on green") << 4 << 5 << "r" << false << false << "#e80000" << "#00d000";
    QTest::newRow("magenta") << 4 << 22 << "ï" << false << false << "#f800f8" << "";
    QTest::newRow("sharp s") << 4 << 30 << "ß" << false << false << "#f800f8" << "";
    QTest::newRow("euro sign") << 5 << 10 << "€" << false << false << "" << "";
    QTest::newRow("omega") << 5 << 18 << "Ω" << false << false << "" << "";
    QTest::newRow("oe") << 5 << 20 << "œ" << false << false << "" << "";
    QTest::newRow("red background") << 6 << 1 << " " << false << false << "" << "#e80000";
    QTest::newRow("after it") << 6 << 8 << "e" << false << false << "" << "";
}

// The cells of an upper window drawn with set_cursor in each style and
// colour, read from the grid view.
void window_tests::upper_window_cells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#u"));
    my_grid *grid = win->grid_view;
    QCOMPARE(grid->first_row(), 1);
    QCOMPARE(grid->last_row(), 6);
    QCOMPARE(grid->cell_text(row, column), text);
    QTextCharFormat format = grid->cell_format(row, column);
    QCOMPARE(format.fontWeight() >= QFont::Bold, bold);
    QCOMPARE(format.fontItalic(), italic);
    QVERIFY(format.fontFixedPitch());
    QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QString(),
             foreground);
    QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color().name() : QString(),
             background);
    // The lower window goes on below, in roman.
    QVERIFY(view_text().endsWith("got5 [#u] 2 13\n>"));
}

// erase_line clears its row from the cursor, erase_window 1 the upper
// window, erase_window 0 the text alone; split_window 0 takes the upper
// window away.
void window_tests::erasing_the_upper_window()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#u"));
    my_grid *grid = win->grid_view;
    QVERIFY(command("#z"));
    QCOMPARE(grid->row_text(3), "    bold" + QString(72, ' '));
    QCOMPARE(grid->row_text(4).trimmed(), QString("red on green   naïve Straße"));
    QVERIFY(!grid->cell_format(3, 30).hasProperty(QTextFormat::BackgroundBrush));
    QVERIFY(command("#e"));
    QCOMPARE(view_text(), QString(">"));
    QCOMPARE(grid->last_row(), 6);
    QCOMPARE(grid->row_text(4).trimmed(), QString("red on green   naïve Straße"));
    QVERIFY(command("#x"));
    QCOMPARE(grid->last_row(), 6);
    for (int r = 1; r <= 6; r++) {
        QCOMPARE(grid->row_text(r), QString(80, ' '));
        QVERIFY(!grid->cell_format(r, 1).hasProperty(QTextFormat::BackgroundBrush));
    }
    QVERIFY(grid->isVisible());
    QVERIFY(command("#0"));
    QVERIFY(!grid->isVisible());
    QCOMPARE(grid->last_row(), 0);
}

// A quote box drawn in a taller upper window stays in view after the
// window shrinks back to its status line, until the player's next input.
void window_tests::quote_box_stays_until_input()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#o"));
    my_grid *grid = win->grid_view;
    QCOMPARE(grid->last_row(), 4);
    QCOMPARE(grid->row_text(1).trimmed(), QString("Kitchen"));
    QCOMPARE(grid->row_text(3).mid(19, 26), QString("  \"Nevermore,\" quoth he.  "));
    QVERIFY(grid->cell_format(2, 20).hasProperty(QTextFormat::BackgroundBrush));
    type("lo");
    QVERIFY(echo_is(">lo"));
    QCOMPARE(grid->last_row(), 4);
    QVERIFY(enter());
    QCOMPARE(grid->last_row(), 1);
    QCOMPARE(grid->row_text(1).trimmed(), QString("Kitchen"));
}

// A menu the story draws in its upper window and moves with the cursor
// keys: each key redraws it, and taking an item takes the menu away.
void window_tests::menu_in_the_upper_window()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(::command("#n"));
    QCOMPARE(win->input_mode, 1);
    my_grid *grid = win->grid_view;
    QCOMPARE(grid->last_row(), 5);
    QCOMPARE(grid->row_text(1).trimmed(), QString("Menu"));
    auto marked = [grid] {
        for (int r = 2; r <= 4; r++)
            if (grid->cell_text(r, 3) == ">" && grid->cell_format(r, 3).fontWeight() >= QFont::Bold)
                return r;
        return 0;
    };
    QCOMPARE(marked(), 2);
    QCOMPARE(grid->row_text(2).trimmed(), QString("> Begin"));
    QVERIFY(then_input([] { QTest::keyClick(win->text_view, Qt::Key_Down); }));
    QCOMPARE(marked(), 3);
    QCOMPARE(grid->row_text(2).trimmed(), QString("Begin"));
    QVERIFY(then_input([] { QTest::keyClick(win->text_view, Qt::Key_Down); }));
    QVERIFY(then_input([] { QTest::keyClick(win->text_view, Qt::Key_Down); }));
    QCOMPARE(marked(), 4);
    QVERIFY(then_input([] { QTest::keyClick(win->text_view, Qt::Key_Up); }));
    QCOMPARE(marked(), 3);
    QVERIFY(then_input([] { QTest::keyClick(win->text_view, Qt::Key_Return); }));
    QVERIFY2(view_text().endsWith("chose 2\n>"), qPrintable(view_text()));
    QVERIFY(!grid->isVisible());
}

// A key read while the upper window is selected shows the cursor there,
// where the grid's cursor is, and none in the text.
void window_tests::key_in_the_upper_window()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(::command("#g"));
    QCOMPARE(win->input_mode, 1);
    my_grid *grid = win->grid_view;
    QCOMPARE(grid->cell_text(2, 5), QString("?"));
    QCOMPARE(grid->cursor_row(), 2);
    QCOMPARE(grid->cursor_column(), 6);
    QCOMPARE(win->text_view->input_cursor(), -1);
    QVERIFY(then_input([] { QTest::keyClick(win->text_view, Qt::Key_X); }));
    QVERIFY2(view_text().endsWith("key 120\n>"), qPrintable(view_text()));
    QCOMPARE(grid->cursor_row(), 0);
    QCOMPARE(win->text_view->input_cursor(), win->text_view->document()->characterCount() - 1);
}

// An erase in a colour paints the screen in it, beside and below the
// text as well as behind it, until an erase in the default colours or
// the next story; the story's default colours stay the theme's.
void window_tests::erase_paints_the_screen()
{
    QVERIFY(play(story("window.z5")));
    QColor theme = win->text_view->palette().color(QPalette::Base);
    QColor blue(0, 104, 176);
    auto painted = [](const QColor &colour) {
        QCoreApplication::processEvents();
        QImage view = win->text_view->grab().toImage();
        QImage inside = win->text_view->viewport()->grab().toImage();
        return view.pixelColor(3, view.height() / 2) == colour &&
               inside.pixelColor(inside.width() - 3, inside.height() - 3) == colour;
    };
    QVERIFY(painted(theme));
    QVERIFY(command("#6"));
    QVERIFY(painted(blue));
    QCOMPARE(win->text_view->palette().color(QPalette::Base), theme);
    QVERIFY(command("#h"));
    QCOMPARE(header_report()[3], story_colour_number(theme));
    // Another theme leaves the story's colour on the screen.
    {
        struct restore {
            ~restore() { win->set_theme("light"); }
        } restore;
        win->set_theme("dark");
        QVERIFY(painted(blue));
    }
    QVERIFY(command("#1"));
    QVERIFY(painted(theme));
    QVERIFY(command("#6"));
    QVERIFY(painted(blue));
    QVERIFY(play(story("window.z5")));
    QVERIFY(painted(theme));
}

// ZSnake, a whole-screen game: its menu, its own keys set to the cursor
// keys, and the snake, drawn in the upper window with no split, turned
// down with one of them while the timed reads move it on.
void window_tests::whole_screen_game()
{
    QString zsnake = QString(SHARED_DIR) + "/stories/zsnake/zsnake.z5";
    if (!QFile::exists(zsnake))
        QSKIP("zsnake.z5 is not there");
    QSize size = win->size();
    QVERIFY(play(zsnake));
    QVERIFY2(view_text().contains("Return - New Game"), qPrintable(view_text()));
    QVERIFY(then_input([] { QTest::keyClick(win->text_view, Qt::Key_K); }));
    // The keys' screen is drawn in the upper window.
    my_grid *grid = win->grid_view;
    QCOMPARE(grid->row_text(1).trimmed(), QString("UP: i"));
    QCOMPARE(grid->row_text(9).trimmed(), QString("Type the new UP key."));
    // The upper window as tall as the screen takes the view's room; the
    // window keeps the size the player gave it.
    QCoreApplication::processEvents();
    QCOMPARE(win->size(), size);
    for (Qt::Key key : { Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right })
        QVERIFY(then_input([key] { QTest::keyClick(win->text_view, key); }));
    QVERIFY2(view_text().endsWith("Q - Quit\n"), qPrintable(view_text().right(200)));

    // The snake and its food: cells in their colour, green. The snake
    // starts on a row of its own, moving right.
    auto green = [grid] {
        QSet<std::pair<int, int>> cells;
        for (int r = grid->first_row(); r <= grid->last_row(); r++)
            for (int c = 1; c <= grid->columns(); c++)
                if (grid->cell_format(r, c).background().color().name() == "#00d000")
                    cells.insert({ r, c });
        return cells;
    };
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(green().size() > 4, 10000);
    QSet<std::pair<int, int>> before = green();
    int row = grid->last_row();
    for (const auto &cell : before)
        row = std::min(row, cell.first);
    // Turned down, it reaches the rows below its own.
    QTest::keyClick(win->text_view, Qt::Key_Down);
    auto turned = [&] {
        for (const auto &cell : green())
            if (!before.contains(cell) && cell.first > row && cell.first <= row + 2)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(turned(), 10000);
    // Under the snake's tail lies the white field, printed in the lower
    // window before the upper one reached down over it.
    int tail = grid->columns();
    for (const auto &cell : before)
        tail = std::min(tail, cell.second);
    QCOMPARE(grid->cell_format(row + 1, tail).background().color().name(), QString("#f8f8f8"));
    // The whole field is on the grid, down to its bottom wall, and none
    // of it in the text view.
    QCOMPARE(grid->cell_format(grid->last_row(), grid->columns() / 2).background().color().name(),
             QString("#000000"));
    QVERIFY2(!view_text().contains("SCORE"), qPrintable(view_text()));
    // It runs into the bottom wall; the menu is back, and q quits.
    QTRY_VERIFY_WITH_TIMEOUT(view_text().contains("Return - New Game"), 20000);
    QTest::keyClick(win->text_view, Qt::Key_Q);
    QVERIFY(run_ends(10000));
}

// A play screen drawn as a whole-screen game draws it: "SCORE:0" and a
// field of dots printed in the lower window, then drawings placed in the
// upper window below its last row. The rows it took over show the field
// around the drawings, where the story has not drawn; the field's rows
// below them too, on the grid, and the text view lets the field go: it
// would show it twice.
void window_tests::whole_screen_field()
{
    QVERIFY(play(story("screen_whole.z5")));
    QVERIFY(then_input([] { QTest::keyClicks(win->text_view, "p"); }));
    my_grid *grid = win->grid_view;
    QTRY_COMPARE_WITH_TIMEOUT(grid->cell_text(12, 19), QString("@"), 10000);
    QCOMPARE(grid->cell_text(3, 15), QString("+"));
    QCOMPARE(grid->row_text(1).trimmed(), QString("SCORE:0"));
    QCOMPARE(grid->row_text(12).left(10), QString(".........."));
    QCOMPARE(grid->row_text(12).mid(10, 8).trimmed(), QString());
    QCOMPARE(grid->last_row(), 16);
    QCOMPARE(grid->row_text(16).trimmed(), QString(".........."));
    QVERIFY2(!view_text().contains("SCORE") && !view_text().contains("."), qPrintable(view_text()));
    QTest::keyClicks(win->text_view, "q");
    QVERIFY(run_ends(10000));
}

void window_tests::character_graphics_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("arrow left") << 33 << "←";
    QTest::newRow("horizontal line") << 38 << "─";
    QTest::newRow("corner") << 47 << "┌";
    QTest::newRow("full block") << 54 << "█";
    QTest::newRow("light shade") << 73 << "░";
    QTest::newRow("arrow up") << 92 << "↑";
    // Runes, which the grid draws itself whatever the fonts have.
    QTest::newRow("rune") << 97 << "ᚪ";
    QTest::newRow("last rune") << 122 << "ᛉ";
}

// Font 3 in the upper window: each code's picture in its cell (the
// fixture has codes 32 to 126, sixteen to a row).
void window_tests::character_graphics()
{
    QFETCH(int, code);
    QFETCH(QString, shown);
    QVERIFY(play(story("screen_font3.z5")));
    my_grid *grid = win->grid_view;
    int row = 1 + (code - 32) / 16, column = 1 + (code - 32) % 16;
    QTRY_COMPARE(grid->cell_text(row, column), shown);
    // In the lower window, runes where the text font has them, else the
    // letters they stand for.
    bool runes = QFontMetricsF(win->text_font).inFontUcs4(0x16aa);
    QVERIFY(view_text().contains(runes ? "font 1\nᚱᚢᚾᛖ\nKey: " : "font 1\nrune\nKey: "));
    if (code < 97)
        return;
    // A rune's stave runs through the middle three fifths of its cell, as
    // no stroke of the letters a and z does.
    QImage image = grid->grab().toImage();
    qreal ratio = image.devicePixelRatio();
    QColor paper = grid->palette().color(QPalette::Base);
    QRectF cell = grid->cell_rect(row, column);
    bool stave = false;
    for (qreal x = cell.left() + 0.5; x < cell.right() && !stave; x += 1) {
        stave = true;
        for (qreal y = cell.top() + 0.2 * cell.height(); y < cell.bottom() - 0.2 * cell.height(); y += 1)
            stave = stave && image.pixelColor((QPointF(x, y) * ratio).toPoint()) != paper;
    }
    QVERIFY(stave);
}

// The fixture's frame (rows 1 to 4, columns 30 to 37) is drawn edge to
// edge: through the middle of its cells the lines run unbroken, from
// the first corner's middle to the last one's; a full block fills its
// cell.
void window_tests::character_graphics_join()
{
    QVERIFY(play(story("screen_font3.z5")));
    my_grid *grid = win->grid_view;
    QImage image = grid->grab().toImage();
    qreal ratio = image.devicePixelRatio();
    QColor ink = grid->palette().color(QPalette::Text);
    auto inked = [&](QPointF point) {
        return image.pixelColor((point * ratio).toPoint()) == ink;
    };
    // A line one pixel wide lies within a pixel of a cell's middle.
    auto line_at = [&](QPointF point, QPointF across) {
        return inked(point - across) || inked(point) || inked(point + across);
    };
    QPointF top_left = grid->cell_rect(1, 30).center(), bottom_right = grid->cell_rect(4, 37).center();
    for (qreal x = top_left.x() + 1; x < bottom_right.x() - 1; x += 1) {
        QVERIFY2(line_at({ x, top_left.y() }, { 0, 1 }), qPrintable(QString("top, x %1").arg(x)));
        QVERIFY2(line_at({ x, bottom_right.y() }, { 0, 1 }), qPrintable(QString("bottom, x %1").arg(x)));
    }
    for (qreal y = top_left.y() + 1; y < bottom_right.y() - 1; y += 1) {
        QVERIFY2(line_at({ top_left.x(), y }, { 1, 0 }), qPrintable(QString("left, y %1").arg(y)));
        QVERIFY2(line_at({ bottom_right.x(), y }, { 1, 0 }), qPrintable(QString("right, y %1").arg(y)));
    }
    // Inside the frame nothing is drawn.
    QVERIFY(!inked(grid->cell_rect(2, 33).center()));
    QRectF block = grid->cell_rect(2, 7);      // code 54
    for (QPointF corner : { block.topLeft() + QPointF(0.5, 0.5), block.bottomRight() - QPointF(1, 1) })
        QVERIFY(inked(corner));
}

// A paragraph of characters beyond the first 256 breaks where the view
// is full, not past it.
void window_tests::wide_characters_wrap()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#j"));
    QVERIFY(check_flowing(QChar(0x2014)) >= 3);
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
    QVERIFY2(win->status_view->text().startsWith(" Café "), qPrintable(win->status_view->text()));
}

void window_tests::new_game_replaces_waiting_story()
{
    QVERIFY(play(story("window.z3")));
    unsigned old_run = run_number;
    type("lo");
    QVERIFY(echo_is(">lo"));
    QVERIFY(play(story("window.z5")));
    QCOMPARE(run_number, old_run + 1);
    QVERIFY(run_active);
    QCOMPARE(view_text(), QString("Fixture 5\n>"));
    QVERIFY(command("ok"));
    QCOMPARE(view_text(), QString("Fixture 5\n>ok\ngot5 [ok] 2 13\n>"));
}

void window_tests::new_game_replaces_busy_story_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");     // what the busy story has shown
    // Printing without end: it stops at its next terminal call.
    QTest::newRow("printing") << "#f" << "flood 100\n";
    // Computing without a terminal call: it is asked to stop, and the new
    // story starts once it has, the window answering meanwhile.
    QTest::newRow("computing") << "#d" << "busy\n";
}

void window_tests::new_game_replaces_busy_story()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QVERIFY(play(story("window.z5")));
    type(typed);
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return view_text().contains(shown); }, 20000));
    QVERIFY(run_active);
    QVERIFY(play(story("window.z3")));
    QCOMPARE(view_text(), QString("Fixture 3\n>"));
    // The old run's thread has been joined: all it posted is queued, and
    // delivered now it shows nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(view_text(), QString("Fixture 3\n>"));
    QVERIFY(command("ok"));
    QCOMPARE(view_text(), QString("Fixture 3\n>ok\ngot3 [ok] 2 13\n>"));
}

// The cases of a new story while a game may be in progress: whether one
// is, the button that answers the question, and whether the new story goes
// ahead (the column's name says how it shows).
static void abandon_rows(const char *goes_ahead)
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>(goes_ahead);

    QTest::newRow("no game") << false << 0 << true;
    QTest::newRow("abandon") << true << int(QMessageBox::Yes) << true;
    QTest::newRow("keep playing") << true << int(QMessageBox::No) << false;
}

void window_tests::new_game_asks_first_data()
{
    abandon_rows("panel");    // whether the panel shows
}

// Play New Game... asks before it abandons a game in progress.
void window_tests::new_game_asks_first()
{
    QFETCH(bool, playing);
    QFETCH(int, button);
    QFETCH(bool, panel);
    QVERIFY(play(story("window.z5")));
    if (!playing)
        QVERIFY(end_game());
    type("lo");
    unsigned run = run_number;
    item(submenu(win->menuBar(), "File"), "Play New Game...")->trigger();
    if (playing) {
        QTRY_VERIFY(win->question_box && win->question_box->isVisible());
        QVERIFY(!win->file_panel || !win->file_panel->isVisible());
        QVERIFY(answer(QMessageBox::StandardButton(button)));
    }
    QTRY_COMPARE(win->file_panel && win->file_panel->isVisible(), panel);
    QCOMPARE(run_number, run);
    if (win->file_panel)
        win->file_panel->reject();
    if (playing && !panel) {
        // The game goes on with what was typed.
        QVERIFY(command("ok"));
        QVERIFY(view_text().endsWith(">look\ngot5 [look] 4 13\n>"));
    }
}

void window_tests::broken_story_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");

    QTest::newRow("no such file") << QDir(WORK_DIR).absoluteFilePath("no-such-story.z5")
                                  << "no-such-story.z5 cannot be found.";
    QTest::newRow("not a story") << QString(SOURCE_FILE) << "test_program.cpp is not a Z-machine story file.";
    QTest::newRow("version 6") << "v6" << "version6.z6 is a version 6 story, which BeQuib does not play.";
    QTest::newRow("a directory") << QString(WORK_DIR) << QFileInfo(WORK_DIR).fileName() + " cannot be read.";
}

// A story given on the command line that cannot be opened or is not a
// story: a sentence naming the file, in a box and on the start page, and
// no run; Play New Game... works after it.
void window_tests::broken_story()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    if (path == "v6") {
        path = work_story("window.z5", "version6.z6");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write("\x06", 1);
    }
    QVERIFY(end_game());
    unsigned run = run_number;
    win->run_quib(QFile::encodeName(path).constData());
    QCOMPARE(run_number, run);
    QVERIFY(!run_active);
    QCOMPARE(exit_status, 1);
    QVERIFY(win->start_page->isVisible());
    QCOMPARE(win->start_message->text(), message);
    QCOMPARE(error_text(), message);
    QVERIFY(win->isVisible());

    item(submenu(win->menuBar(), "File"), "Play New Game...")->trigger();
    QTRY_VERIFY(win->file_panel && win->file_panel->isVisible());
    QVERIFY(!win->question_box);
    win->file_panel->reject();
    QVERIFY(play(story("window.z5")));
    QVERIFY(!win->start_message->isVisible());
    QVERIFY(command("ok"));
    QCOMPARE(view_text(), QString("Fixture 5\n>ok\ngot5 [ok] 2 13\n>"));
}

void window_tests::broken_story_leaves_the_game_data()
{
    broken_story_data();
}

// The same from the open panel while a game is in progress: the game is
// left as it was, with what was typed.
void window_tests::broken_story_leaves_the_game()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    if (path == "v6")
        path = QDir(WORK_DIR).absoluteFilePath("version6.z6");
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("look"));
    type("ag");
    QVERIFY(echo_is(">ag"));
    unsigned run = run_number;
    QString before = view_text();
    exit_status = 0;
    post(MSG_PICK, pick_message{ { path } });
    QCOMPARE(error_text(), message);
    QCOMPARE(run_number, run);
    QVERIFY(run_active);
    QCOMPARE(view_text(), before);
    QCOMPARE(exit_status, 1);
    QVERIFY(command("ain"));
    QVERIFY2(view_text().endsWith(">again\ngot5 [again] 5 13\n>"), qPrintable(view_text()));
}

// A fatal error while playing: the message box, the text kept with a line
// that says the story has ended, exit status 1; a new game plays after.
void window_tests::fatal_error_while_playing()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("look"));
    int ended = win->runs_ended;
    type("#!");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QTRY_COMPARE(win->runs_ended, ended + 1);
    QString message = error_text();
    QVERIFY2(message.startsWith("Fatal error: Bad colour! (PC = "), qPrintable(message));
    QCOMPARE(exit_status, 1);
    QVERIFY(win->isVisible());
    QCOMPARE(view_text(), QString("Fixture 5\n>look\ngot5 [look] 4 13\n>#!\ngot5 [#!] 2 13\n"
                                  "[The story has ended.]"));
    QVERIFY(play(story("window.z3")));
    QVERIFY(command("ok"));
    QCOMPARE(view_text(), QString("Fixture 3\n>ok\ngot3 [ok] 2 13\n>"));
}

void window_tests::file_dialogs_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("exists");       // the offered file is there before
    QTest::addColumn<QString>("answer");    // "accept", "replace", "keep" or "cancel"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("offered");   // the name filled in
    QTest::addColumn<QString>("reply");     // what the story prints
    QTest::addColumn<bool>("written");      // the offered file is written

    QTest::newRow("save") << "#s" << false << "accept" << "Save the game" << "dialog.sav" << "save 1" << true;
    QTest::newRow("save over a file") << "#s" << true << "replace" << "Save the game" << "dialog.sav"
                                      << "save 1" << true;
    QTest::newRow("save, keeping the file") << "#s" << true << "keep" << "Save the game" << "dialog.sav"
                                            << "save 0" << false;
    QTest::newRow("save cancelled") << "#s" << false << "cancel" << "Save the game" << "dialog.sav" << "save 0"
                                    << false;
    QTest::newRow("restore") << "#r" << true << "accept" << "Restore a saved game" << "dialog.sav" << "save 2"
                             << false;
    QTest::newRow("restore cancelled") << "#r" << true << "cancel" << "Restore a saved game" << "dialog.sav"
                                       << "restore 0" << false;
    QTest::newRow("transcript") << "#2" << false << "accept" << "Write a transcript" << "dialog.scr"
                                << "transcript on" << true;
    QTest::newRow("command record") << "#4" << false << "accept" << "Record the commands" << "dialog.rec"
                                    << "record on" << true;
}

// The story's file-name prompts open a file dialog with the name the core
// offers; the dialog asks before a file is written over, and Cancel is
// the empty answer, which fails the save or restore.
void window_tests::file_dialogs()
{
    QFETCH(QString, command);
    QFETCH(bool, exists);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, offered);
    QFETCH(QString, reply);
    QFETCH(bool, written);
    QString path = QDir(WORK_DIR).absoluteFilePath(offered);
    QFile::remove(path);
    QVERIFY(play(work_story("window.z5", "dialog.z5")));
    if (exists) {
        // A save of this story, made through the dialog.
        type("#s");
        QTest::keyClick(win->text_view, Qt::Key_Return);
        QFileDialog *dialog = prompt_dialog();
        QVERIFY(dialog);
        QVERIFY(then_input([&] { QTest::keyClick(dialog->findChild<QLineEdit *>("fileNameEdit"), Qt::Key_Return); }));
        QVERIFY(view_text().endsWith("save 1\n>"));
        QVERIFY(QFile::exists(path));
    }
    QDateTime before = QFileInfo(path).lastModified();
    qint64 size_before = QFileInfo(path).size();
    type(command);
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QFileDialog *dialog = prompt_dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->acceptMode(), command == "#r" ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(name);
    QCOMPARE(name->text(), offered);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(WORK_DIR).canonicalPath());
    QCOMPARE(dialog->selectedFiles(), QStringList{ path });

    box_answerer replace(answer == "keep" ? "No" : "Yes");
    QVERIFY(then_input([&] {
        if (answer == "cancel") {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        QTest::keyClick(name, Qt::Key_Return);
        if (answer == "keep") {
            QVERIFY(dialog->isVisible());
            dialog->reject();
        }
    }));
    QCOMPARE(replace.questions.size(), answer == "replace" || answer == "keep" ? 1 : 0);
    QVERIFY2(view_text().endsWith("\n" + reply + "\n>"), qPrintable(view_text()));
    QVERIFY(!view_text().contains("Enter a file name"));
    if (written)
        QVERIFY(QFileInfo(path).lastModified() != before || size_before == 0);
    else if (exists)
        QCOMPARE(QFileInfo(path).size(), size_before);
    else
        QVERIFY(!QFile::exists(path));
    QVERIFY(!win->prompt_dialog);
}

// The faces as drawn are the plain ones of their families, upright and
// not bold, whatever the font files tell the font configuration about
// themselves: the ink of a '|' is a thin upright stroke, no wider than an
// eighth of its height (a slanted or bold one is a sixth or more).
void window_tests::upright_faces()
{
    QVERIFY(play(story("window.z5")));
    for (const QFont &face : { win->text_font, win->grid_view->cell_font() }) {
        QRawFont raw = QRawFont::fromFont(face);
        QVERIFY(raw.isValid());
        QList<quint32> bar = raw.glyphIndexesForString("|");
        QVERIFY(bar.size() == 1 && bar.first() != 0);
        QRectF ink = raw.pathForGlyph(bar.first()).boundingRect();
        QVERIFY2(ink.height() > 0 && ink.width() < ink.height() / 8,
                 qPrintable(QString("%1: '|' %2 by %3").arg(face.family()).arg(ink.width()).arg(ink.height())));
    }
}

void window_tests::fonts_rerender_text_only()
{
    QVERIFY(play(story("window.z3")));
    QVERIFY(command("look"));
    QString status_text = win->status_view->text();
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

    // The status line follows in the text face, bold.
    QCOMPARE(win->status_view->text(), status_text);
    QCOMPARE(win->status_view->font().family(), other);
    QCOMPARE(win->status_view->font().pointSize(), 24);
    QVERIFY(win->status_view->font().bold());

    // Text added later keeps the chosen font.
    QVERIFY(command("again"));
    QCOMPARE(win->text_view->font().family(), other);

    post(MSG_FONT_FAMILY, font_family_message{ QApplication::font().family() });
    post(MSG_FONT_SIZE, font_size_message{ QApplication::font().pointSize() });
    QTRY_COMPARE(win->text_view->font().pointSize(), QApplication::font().pointSize());
    QCOMPARE(win->text_view->font().family(), QApplication::font().family());
}

// The font and the window's size and place are kept: a new window (as the
// next run of the program makes) starts with them.
void window_tests::settings_are_kept()
{
    QSize window_size = win->size();
    QFont font = win->text_font;
    post(MSG_FONT_SIZE, font_size_message{ 17 });
    QTRY_COMPARE(win->text_font.pointSize(), 17);
    win->resize(window_size + QSize(33, 21));
    QTRY_COMPARE(win->size(), window_size + QSize(33, 21));
    quit_catcher catcher;
    qApp->installEventFilter(&catcher);
    QCloseEvent close;
    QCoreApplication::sendEvent(win, &close);
    qApp->removeEventFilter(&catcher);
    QSettings kept(settings_owner, settings_name);
    QCOMPARE(kept.value("font/size").toInt(), 17);
    QCOMPARE(kept.value("font/family").toString(), win->text_font.family());
    {
        my_window next(QRect(100, 100, 581, 401), nullptr);
        QCOMPARE(next.text_font.pointSize(), 17);
        QCOMPARE(next.text_font.family(), win->text_font.family());
        QCOMPARE(next.text_view->font().pointSize(), 17);
        QCOMPARE(next.size(), window_size + QSize(33, 21));
        QVERIFY(item(submenu(submenu(next.menuBar(), "Font"), "Size"), "17")->isChecked());
    }
    win->resize(window_size);
    post(MSG_FONT_SIZE, font_size_message{ font.pointSize() });
    QTRY_COMPARE(win->text_font.pointSize(), font.pointSize());
    QTRY_COMPARE(win->view_columns(), 80);
}

void window_tests::message_lines_data()
{
    QTest::addColumn<quint32>("what");
    QTest::addColumn<message_payload>("payload");
    QTest::addColumn<QString>("output");

    QTest::newRow("family without a name") << quint32(MSG_FONT_FAMILY)
                                           << message_payload(font_family_message{ "" }) << "Font had no name??\n";
    QTest::newRow("family payload missing") << quint32(MSG_FONT_FAMILY) << message_payload() << "";
    QTest::newRow("family with a size") << quint32(MSG_FONT_FAMILY) << message_payload(font_size_message{ 12 })
                                        << "";
    QTest::newRow("size zero") << quint32(MSG_FONT_SIZE) << message_payload(font_size_message{ 0 })
                               << "Got font size zero??\n";
    QTest::newRow("size payload missing") << quint32(MSG_FONT_SIZE) << message_payload() << "";
    QTest::newRow("load") << quint32(MSG_LOAD) << message_payload() << "Load saved game\n";
    QTest::newRow("save") << quint32(MSG_SAVE) << message_payload() << "Save game\n";
    QTest::newRow("rvop") << quint32(MSG_REVIEW_INPUT) << message_payload() << "";
    QTest::newRow("keyu") << quint32(MSG_KEY_UP) << message_payload(key_message{ 97 }) << "";
    QTest::newRow("keyd without a key") << quint32(MSG_KEY_DOWN) << message_payload() << "";
    QTest::newRow("pick without refs") << quint32(MSG_PICK) << message_payload() << "";
    QTest::newRow("pvop without a request") << quint32(MSG_PREVIEW_INPUT) << message_payload() << "";
    QTest::newRow("done without a result") << quint32(MSG_RUN_ENDED) << message_payload() << "";
    QTest::newRow("unknown") << message_code("zzzz") << message_payload() << "";
}

void window_tests::message_lines()
{
    QFETCH(quint32, what);
    QFETCH(message_payload, payload);
    QFETCH(QString, output);
    QVERIFY(play(story("window.z5")));
    QFont font = win->text_font;
    unsigned run = run_number;
    std::string printed;
    {
        stdout_capture capture;
        post(what, payload);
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
    post(MSG_FONT_SIZE, font_size_message{ size });
    QTRY_COMPARE(win->text_font.pointSize(), size);

    QCOMPARE(title, QString("About BeQuib"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QStringList{ "OK" });
    QVERIFY(size_while_shown != size);
    QStringList lines = text.split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].trimmed(), QString("BeQuib ") + BEQUIB_VERSION);
    for (const QString &line : lines) {
        QCOMPARE(line.size(), 52);
        QVERIFY(line.startsWith(' ') && line.endsWith(' '));
    }
    QVERIFY(lines[1].contains("the BeQuib authors"));
    QVERIFY(lines[2].contains("the BeQuib authors"));
}

void window_tests::file_panel()
{
    QVERIFY(end_game());
    post(MSG_NEW_GAME);
    QTRY_VERIFY(win->file_panel && win->file_panel->isVisible());
    QFileDialog *panel = win->file_panel;
    QVERIFY(!win->question_box);
    QCOMPARE(panel->windowTitle(), QString("Select game..."));
    QCOMPARE(panel->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(panel->nameFilters(),
             QStringList({ "Story files (*.z1 *.z2 *.z3 *.z4 *.z5 *.z6 *.z7 *.z8 *.dat *.zblorb *.zlb *.blb *.exe)",
                           "All files (*)" }));
    QVERIFY(!panel->isModal());
    QCOMPARE(panel->windowModality(), Qt::NonModal);
    QCOMPARE(QDir(panel->directory()).canonicalPath(), QDir::current().canonicalPath());
    panel->reject();
    QVERIFY(!panel->isVisible());

    QVERIFY(end_game());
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

// A name completed in the panel: once the story it names has started, the
// completion list is gone and the next key reaches the game's input line.
void window_tests::file_panel_completion()
{
    QVERIFY(end_game());
    post(MSG_NEW_GAME);
    QTRY_VERIFY(win->file_panel && win->file_panel->isVisible());
    QFileDialog *panel = win->file_panel;
    panel->setDirectory(STORY_DIR);
    auto *name = panel->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(name && name->completer());
    QTRY_VERIFY(name->hasFocus());
    // Keys go where the player's would: to the open popup, else the focus.
    QTest::keyClicks(static_cast<QWidget *>(nullptr), "window.z");
    QWidget *popup = name->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClicks(static_cast<QWidget *>(nullptr), "5");
    QVERIFY(then_input([&] { QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return); }));
    QCOMPARE(view_text(), QString("Fixture 5\n>"));
    QVERIFY(!popup->isVisible());
    QVERIFY(!QApplication::activePopupWidget());
    QTest::keyClicks(static_cast<QWidget *>(nullptr), "x");
    QVERIFY(echo_is(">x"));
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
    // Without a game in progress the story goes to the core at once.
    if (starts)
        QVERIFY(end_game());
    else
        type("ab");
    unsigned run = run_number;
    int ended = win->runs_ended;
    QString printed;
    {
        stdout_capture capture;
        post(MSG_PICK, pick_message{ { path } });
        QCoreApplication::sendPostedEvents(win);
        // Lines of the test library itself do not count.
        for (const QString &line : QString::fromStdString(capture.text()).split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("QWARN"))
                printed += line + "\n";
    }
    if (starts) {
        // The story is handed to the core as a new run, with the whole path.
        QCOMPARE(printed, QString());
        QCOMPARE(run_number, run + 1);
        QCOMPARE(my_argc, 2);
        QCOMPARE(QString(my_argv[0]), QString());
        QCOMPARE(QString(my_argv[1]), path);
        QCOMPARE(QString(my_argv[1]).size(), 511);
        // The story plays: its default file names are as long as a path may be.
        QTRY_VERIFY(view_text().startsWith("Fixture 3\n"));
        QCOMPARE(win->runs_ended, ended);
    } else {
        QCOMPARE(printed, QString("Error - dirpath name too long\n"));
        QCOMPARE(run_number, run);
        // The story goes on undisturbed, with what was typed.
        QVERIFY(command("c"));
        QVERIFY(view_text().endsWith("\n>abc\ngot5 [abc] 3 13\n>"));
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
    QVERIFY2(text.endsWith("got5 [#m] 2 13\n" + lines + ">"), qPrintable(text));
}

// "[MORE]" that the story prints itself is its text, and the key it reads
// after it is the player's.
void window_tests::story_more_gets_its_key()
{
    QVERIFY(play(story("screen_more.z5")));
    QVERIFY(then_input([] { QTest::keyClick(win->text_view, Qt::Key_M); }));
    QCOMPARE(win->input_mode, 1);
    QVERIFY2(view_text().endsWith("[MORE]"), qPrintable(view_text()));
    QTest::keyClick(win->text_view, Qt::Key_X);
    QVERIFY(run_ends(10000));
    QVERIFY2(view_text().contains("[MORE]\nkey 120\n"), qPrintable(view_text()));
}

// The story's terminating characters end a line read at once, with the
// line as typed; the read's result is the key. After one the story goes
// on writing on the line; after Enter on the next.
void window_tests::terminating_keys()
{
    QVERIFY(play(story("input_terminators.z5")));
    auto ends = [](const QString &typed, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        type(typed);
        return then_input([&] { QTest::keyClick(win->text_view, key, modifiers); });
    };
    QVERIFY(ends("no", Qt::Key_Up));
    QVERIFY(ends("f", Qt::Key_F1));
    QTest::keyClick(win->text_view, Qt::Key_5, Qt::KeypadModifier);
    QVERIFY(ends("", Qt::Key_0, Qt::KeypadModifier));
    QTest::keyClick(win->text_view, Qt::Key_F2);
    QVERIFY(ends("x", Qt::Key_Return));
    QVERIFY2(view_text().endsWith("> no[129] no\n> f[133] f\n> 5[145] 5\n> x\n[13] x\n> "),
             qPrintable(view_text()));
}

// Clicks in the upper window and in the text: key 254 (253 for the second
// press of a double click), the cell's column and row in the header
// extension; the text's first line is the row below the upper window. A
// click that the story lists ends a line read.
void window_tests::mouse_clicks()
{
    QVERIFY(play(story("screen_mouse.z5")));
    QVERIFY(view_text().startsWith("mouse yes words 3\n"));
    my_grid *grid = win->grid_view;
    auto click = [](QWidget *widget, QPoint at) {
        return then_input([&] { QTest::mouseClick(widget, Qt::LeftButton, {}, at); });
    };
    QVERIFY(click(grid, grid->cell_rect(2, 7).center().toPoint()));
    QVERIFY2(view_text().endsWith("Key: key 254 at 7 2\nKey: "), qPrintable(view_text()));
    // A double click: its first press, then its second.
    QPoint second = grid->cell_rect(2, 5).center().toPoint();
    QVERIFY(click(grid, second));
    QVERIFY(then_input([&] { QTest::mouseDClick(grid, Qt::LeftButton, {}, second); }));
    QVERIFY2(view_text().endsWith("Key: key 254 at 5 2\nKey: key 253 at 5 2\nKey: "), qPrintable(view_text()));
    // The third character of the text's first line.
    QTextCursor third(win->text_view->document());
    third.setPosition(2);
    QRect at = win->text_view->cursorRect(third);
    QVERIFY(click(win->text_view->viewport(), at.center() + QPoint(2, 0)));
    QVERIFY2(view_text().endsWith("Key: key 254 at 3 4\nKey: "), qPrintable(view_text()));
    type("l");
    QVERIFY(QTest::qWaitFor([] { return win->input_mode == 0; }, 10000));
    type("ab");
    QVERIFY(echo_is("Line: ab"));
    QVERIFY(click(grid, grid->cell_rect(3, 12).center().toPoint()));
    QVERIFY2(view_text().endsWith("Line: abline 254 at 12 3\nKey: "), qPrintable(view_text()));
}

// A line read while the upper window is selected is typed at its cursor,
// in the grid, with the cursor there; the text view has none of it.
void window_tests::line_in_the_upper_window()
{
    QVERIFY(play(story("screen_upper_line.z5")));
    my_grid *grid = win->grid_view;
    QCOMPARE(grid->row_text(3).trimmed(), QString("Name:"));
    type("bo");
    QTRY_COMPARE(grid->row_text(3).trimmed(), QString("Name: bo"));
    QCOMPARE(grid->cursor_row(), 3);
    QCOMPARE(grid->cursor_column(), 18);
    QCOMPARE(win->text_view->input_cursor(), -1);
    QVERIFY(!view_text().contains("bo"));
    type("b");
    QVERIFY(enter());
    QCOMPARE(grid->row_text(3).trimmed(), QString("Name: bob"));
    QCOMPARE(grid->row_text(4).trimmed(), QString("got [bob]"));
    type("1");
    QTRY_COMPARE(grid->row_text(2).trimmed(), QString("Key: F1"));
    QVERIFY(enter());
    QCOMPARE(grid->row_text(5).trimmed(), QString("got [F1]"));
    QVERIFY2(view_text() == "lower\n", qPrintable(view_text()));
}

// East Asian wide characters take two cells of the upper window: the
// character in the first, nothing in the second.
void window_tests::wide_characters_in_the_grid()
{
    QVERIFY(play(story("screen_wide.z5")));
    my_grid *grid = win->grid_view;
    int last = grid->columns();
    QCOMPARE(grid->cell_text(1, last - 2), QString("中"));
    QCOMPARE(grid->cell_text(1, last - 1), QString());
    QCOMPARE(grid->cell_text(1, last), QString(" "));
    QCOMPARE(grid->row_text(2).left(2), QString("中x"));
    QCOMPARE(grid->row_text(3).left(2), QString(" y"));
}

void window_tests::preloaded_line_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("echo");
    QTest::addColumn<QString>("got");

    // The story's "ab" starts the line, and can be edited like the rest.
    QTest::newRow("typed after it") << "#p" << "xy" << ">abxy" << "got5 [abxy] 4 13";
    QTest::newRow("taken back") << "#p" << "\b\bcd" << ">cd" << "got5 [cd] 2 13";
    QTest::newRow("typed before it") << "#p" << "\x01z" << ">zab" << "got5 [zab] 3 13";
    QTest::newRow("kept as it is") << "#p" << "" << ">ab" << "got5 [ab] 2 13";
    // The story printed it already: it shows once.
    QTest::newRow("printed by the story") << "#a" << "c" << ">abc" << "got5 [abc] 3 13";
    QTest::newRow("printed, taken back") << "#a" << "\b\bx" << ">x" << "got5 [x] 1 13";
}

// Pre-loaded text (version 5 on) shows after the prompt as the start of
// the line, without a word on standard output.
void window_tests::preloaded_line()
{
    QFETCH(QString, command);
    QFETCH(QString, keys);
    QFETCH(QString, echo);
    QFETCH(QString, got);
    QVERIFY(play(story("window.z5")));
    std::string printed;
    {
        stdout_capture capture;
        QVERIFY(::command(command));
        printed = capture.text();
    }
    QCOMPARE(QString::fromStdString(printed), QString());
    QCOMPARE(last_line(), QString(">ab"));
    press(keys);
    QVERIFY2(echo_is(echo), qPrintable(last_line()));
    QVERIFY(enter());
    QVERIFY2(view_text().endsWith(echo + "\n" + got + "\n>"), qPrintable(view_text()));
    QVERIFY(!view_text().contains("tick"));
}

void window_tests::bell_and_erasing()
{
    QVERIFY(play(story("window.z3")));
    QString status_text = win->status_view->text();
    QVERIFY(play(story("window.z5")));
    int bells = win->bells;
    QVERIFY(command("#b"));
    QVERIFY(view_text().endsWith("got5 [#b] 2 13\n\n>"));
    QCOMPARE(win->bells, bells + 1);

    // Erasing the lower window alone empties the text view.
    QVERIFY(command("#e"));
    QCOMPARE(view_text(), QString(">"));

    // Erasing both windows empties the text view, but the partial line
    // pending then shows at the start of the next text.
    QVERIFY(command("#c"));
    QCOMPARE(view_text(), QString("partial>"));
    QCOMPARE(win->status_view->text(), status_text);
    QVERIFY(command("go"));
    QCOMPARE(view_text(), QString("partial>go\ngot5 [go] 2 13\n>"));
}

// The window stays open after the story quits, with its text readable and
// a line saying the story has ended; nothing more is taken as input.
void window_tests::quit_ends_run()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("look"));
    int ended = win->runs_ended;
    type("#q");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QVERIFY(run_ends(20000));
    QTRY_COMPARE(win->runs_ended, ended + 1);
    QCOMPARE(run_end_status.load(), 0);
    QCOMPARE(exit_status, 0);
    QCOMPARE(win->input_mode, 2);
    QVERIFY(win->isVisible());
    QVERIFY(!win->error_box);
    // The core ends the story with a line end of its own.
    QCOMPARE(view_text(), QString("Fixture 5\n>look\ngot5 [look] 4 13\n>#q\ngot5 [#q] 2 13\n\n"
                                  "[The story has ended.]"));
    QVERIFY(fragments("[The story has ended.]").first().second.fontItalic());
    QCOMPARE(win->text_view->input_cursor(), -1);
    type("more");
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(view_text().endsWith("[The story has ended.]"));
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

void window_tests::dropped_story_data()
{
    abandon_rows("plays");
}

// A story file dropped on the window plays as if picked, asking first
// when a game is in progress.
void window_tests::dropped_story()
{
    QFETCH(bool, playing);
    QFETCH(int, button);
    QFETCH(bool, plays);
    QVERIFY(play(story("window.z5")));
    if (!playing)
        QVERIFY(end_game());
    int requests = win->input_requests;
    drop_file(story("window.z3"));
    if (playing)
        QVERIFY(answer(QMessageBox::StandardButton(button)));
    else
        QVERIFY(!win->question_box);
    if (plays) {
        QTRY_VERIFY(win->input_requests > requests);
        QCOMPARE(view_text(), QString("Fixture 3\n>"));
    } else {
        QVERIFY(command("ok"));
        QVERIFY(view_text().endsWith("got5 [ok] 2 13\n>"));
    }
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
    post(MSG_PICK, pick_message{ { czech } });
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
    QCOMPARE(saved.size(), win->size() * win->devicePixelRatio());
    qInfo("screenshot: %s", qPrintable(file));
}

void window_tests::themes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("background");        // the header's default colours
    QTest::addColumn<int>("foreground");
    QTest::newRow("light") << "light" << 9 << 2;
    QTest::newRow("dark") << "dark" << 2 << 9;
    QTest::newRow("sepia") << "sepia" << 9 << 2;
}

// A theme colours the text, the upper window and the margins, and its
// colours are the story's default ones; the story's own colours show as
// they are.
void window_tests::themes()
{
    QFETCH(QString, theme);
    QFETCH(int, background);
    QFETCH(int, foreground);
    struct restore {
        ~restore() { win->set_theme("light"); }
    } restore;
    QAction *chosen = nullptr;
    for (QAction *action : submenu(win->menuBar(), "View")->actions())
        if (action->data().toString() == theme)
            chosen = action;
    QVERIFY(chosen);
    chosen->trigger();
    QVERIFY(chosen->isChecked());
    QCOMPARE(QSettings(settings_owner, settings_name).value("view/theme").toString(), theme);
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#h"));
    QCOMPARE(header_report()[3], background);
    QCOMPARE(header_report()[4], foreground);
    QColor base = win->text_view->palette().color(QPalette::Base);
    QCOMPARE(base.lightness() < 128, theme == "dark");
    for (QWidget *widget : std::initializer_list<QWidget *>{ win->grid_view, win->status_view })
        QCOMPARE(widget->palette().color(QPalette::Base), base);
    QImage page = win->text_view->grab().toImage();
    QCOMPARE(page.pixelColor(3, page.height() / 2), base);
    // The rest of the window in the theme too: the menu bar, the scroll
    // bar, the start page, a menu.
    auto dark = [](QWidget *widget) {
        QImage drawn = widget->grab().toImage();
        return drawn.pixelColor(drawn.width() / 2, drawn.height() - 2).lightness() < 128;
    };
    QCOMPARE(dark(win->menuBar()), theme == "dark");
    QCOMPARE(dark(win->text_view->verticalScrollBar()), theme == "dark");
    QCOMPARE(dark(submenu(win->menuBar(), "File")), theme == "dark");
    QCOMPARE(win->start_page->palette().color(QPalette::Window), base);
    QVERIFY(command("#y"));
    QTextCharFormat red = fragments("redgreen").value(11).second;
    QCOMPARE(red.foreground().color().name(), QString("#e80000"));
}

void window_tests::zoom_keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("change");    // of the point size; 0: back to the default
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << 1;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << -1;
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << 0;
}

// Zoom changes the text face's size, the story's columns with it; the
// keys are not typed into the story.
void window_tests::zoom_keys()
{
    QFETCH(int, key);
    QFETCH(int, change);
    QVERIFY(play(story("window.z5")));
    int standard = std::max(12, QApplication::font().pointSize());
    post(MSG_FONT_SIZE, font_size_message{ standard + 4 });
    QTRY_COMPARE(win->text_font.pointSize(), standard + 4);
    win->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(win));
    QTest::keyClick(win->text_view, (Qt::Key)key, Qt::ControlModifier);
    QTRY_COMPARE(win->text_font.pointSize(), change == 0 ? standard : standard + 4 + change);
    QVERIFY(item(submenu(submenu(win->menuBar(), "Font"), "Size"), QString::number(win->text_font.pointSize()))
                ->isChecked());
    QCOMPARE(last_line(), QString(">"));
    post(MSG_FONT_SIZE, font_size_message{ standard });
    QTRY_COMPARE(win->text_font.pointSize(), standard);
}

// The title names the story; the stories played are on the start page and
// in File > Open Recent, newest first, and a click plays one.
void window_tests::title_and_recent_stories()
{
    QVERIFY(play(story("window.z3")));
    QCOMPARE(win->windowTitle(), QString("window.z3 \u2014 BeQuib"));
    QVERIFY(play(story("window.z5")));
    QCOMPARE(win->windowTitle(), QString("window.z5 \u2014 BeQuib"));
    QStringList recent = win->recent_stories();
    QVERIFY(recent.size() >= 2 && recent.size() <= my_window::recent_count);
    QCOMPARE(recent.value(0), QFileInfo(story("window.z5")).absoluteFilePath());
    QCOMPARE(recent.value(1), QFileInfo(story("window.z3")).absoluteFilePath());
    QCOMPARE(win->recent_list->count(), recent.size());
    QCOMPARE(win->recent_list->item(0)->text(), QString("window.z5"));
    QMenu *open_recent = submenu(submenu(win->menuBar(), "File"), "Open Recent");
    emit open_recent->aboutToShow();
    QCOMPARE(open_recent->actions().value(1)->text(), QString("window.z3"));
    // Ten at most.
    for (int i = 0; i < 12; i++)
        win->note_recent(story("window.z3") + QString("-%1").arg(i));
    QVERIFY(win->recent_stories().size() <= my_window::recent_count);
    QVERIFY(end_game());
    QVERIFY(then_input([&] { open_recent->actions().value(1)->trigger(); }));
    QCOMPARE(win->windowTitle(), QString("window.z3 \u2014 BeQuib"));
}

void window_tests::story_titles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("a story file") << "window.z5" << "window.z5";
    QTest::newRow("a Blorb without metadata") << "blorb_later_z5.zblorb" << "blorb_later_z5.zblorb";
    QTest::newRow("a Blorb with a metadata title") << "blorb_titled_z5.zblorb" << "The Blorb Fixture & Co";
}

// The title names the story by its Blorb metadata's title where it has
// one, else by its file's name.
void window_tests::story_titles()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QVERIFY(play(story(qPrintable(file))));
    QCOMPARE(win->windowTitle(), title + " \u2014 BeQuib");
}

// Text printed after the story sets the header's fixed-pitch bit is fixed
// pitch from its first character, and proportional again after it clears
// the bit.
void window_tests::header_fixed_pitch_bit()
{
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#i"));
    QList<std::pair<QString, QTextCharFormat>> forced = fragments("forced"), free = fragments("free");
    QCOMPARE(forced.size(), 1);
    QVERIFY(forced.first().second.fontFixedPitch());
    QCOMPARE(free.size(), 1);
    QVERIFY(!free.first().second.fontFixedPitch());
    // Within a line too: the text printed while the bit was set keeps it.
    QList<std::pair<QString, QTextCharFormat>> line = fragments("fixed part");
    QCOMPARE(line.size(), 2);
    QCOMPARE(line[0].first, QString("fixed part"));
    QVERIFY(line[0].second.fontFixedPitch());
    QCOMPARE(line[1].first, QString(" proportional part"));
    QVERIFY(!line[1].second.fontFixedPitch());
}

// Whether the line of the text view at a document position shows whole.
bool line_in_view(int position)
{
    QTextCursor at(win->text_view->document());
    at.setPosition(position);
    QRect line = win->text_view->cursorRect(at);
    return line.top() >= 0 && line.bottom() <= win->text_view->viewport()->height();
}

void window_tests::long_reply_pages_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Space") << "space";
    QTest::newRow("Page Down") << "page down";
    QTest::newRow("a click") << "click";
}

// A reply longer than the view stops with its first line in view and the
// "more" mark at the foot; each Space, Page Down or click shows the next
// page, the story never waiting, until the end shows and the mark goes.
// Neither the Space nor the click reaches the story.
// A view shorter than forty lines.
bool short_view()
{
    win->resize(640, 480);
    return QTest::qWaitFor([] { return win->view_rows() < 30; }, 10000);
}

void window_tests::long_reply_pages()
{
    QFETCH(QString, how);
    QVERIFY(short_view());
    QVERIFY(play(story("window.z5")));
    int typed_on = win->text_view->document()->characterCount() - 2;
    QVERIFY(command("#m"));
    QScrollBar *bar = win->text_view->verticalScrollBar();
    QVERIFY(bar->value() < bar->maximum());
    QVERIFY(line_in_view(typed_on));
    QVERIFY(win->more_mark->isVisible());
    QVERIFY(win->text_view->viewport()->geometry().contains(win->more_mark->geometry()));
    int pages = 0;
    while (win->more_to_read() && pages < 10) {
        int before = bar->value();
        if (how == "space")
            QTest::keyClick(win->text_view, Qt::Key_Space);
        else if (how == "page down")
            QTest::keyClick(win->text_view, Qt::Key_PageDown);
        else
            QTest::mouseClick(win->text_view->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(bar->value() > before);
        pages++;
    }
    QVERIFY(pages >= 1);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!win->more_mark->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(last_line(), QString(">"));
    QVERIFY(command("ok"));
    QVERIFY(view_text().endsWith("got5 [ok] 2 13\n>"));
}

// Page Up, Page Down, Ctrl+Home and Ctrl+End scroll at any time; typing
// brings the view back to the end, where the input goes.
void window_tests::scrolling_keys()
{
    QVERIFY(short_view());
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#m"));
    QVERIFY(command("#m"));
    QScrollBar *bar = win->text_view->verticalScrollBar();
    QTest::keyClick(win->text_view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(win->text_view, Qt::Key_PageUp);
    int up = bar->value();
    QVERIFY(up > 0 && up < bar->maximum());
    QTest::keyClick(win->text_view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(win->text_view, Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
    QTest::keyClick(win->text_view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(win->text_view, Qt::Key_Home, Qt::ControlModifier);
    type("l");
    QVERIFY(echo_is(">l"));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!win->more_mark->isVisible());
}

// No test finds a game that an earlier one kept.
void window_tests::init()
{
    QDir(autosave_directory()).removeRecursively();
}

// The files of window.z5's kept game (its release 1, serial 260101).
QString kept_file(const char *ending)
{
    QDir state(autosave_directory());
    const QStringList found = state.entryList({ QString("*") + ending }, QDir::Files);
    return found.size() == 1 ? state.absoluteFilePath(found.first()) : QString();
}

// Closes the window, or chooses File > Quit, the application's quit kept
// from it (SIGTERM, SIGHUP and a lost X server: the end-to-end test
// window_kept_game).
void close_as(const QString &how)
{
    quit_catcher catcher;
    qApp->installEventFilter(&catcher);
    if (how == "close") {
        QCloseEvent close;
        QCoreApplication::sendEvent(win, &close);
    } else {
        item(submenu(win->menuBar(), "File"), "Quit")->trigger();
    }
    QTRY_COMPARE(catcher.quits, 1);
    qApp->removeEventFilter(&catcher);
}

void window_tests::game_kept_on_close_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("last");      // the command it waits in
    QTest::addColumn<QString>("then");      // typed once it is taken up
    QTest::addColumn<QString>("shown");     // what that shows
    QTest::newRow("closed at a line") << "close" << "#+" << "#+" << "got5 [#+] 2 13\nscore 7\n>";
    QTest::newRow("File > Quit at a key") << "quit" << "#k" << "x" << "key 120\n>";
}

// The game waiting for input is kept when the window closes, with its
// last screen and upper window, and the next run of its story takes it up
// where it was: the same screen under one line that says so, the read
// the story was waiting in going on.
void window_tests::game_kept_on_close()
{
    QFETCH(QString, how);
    QFETCH(QString, last);
    QFETCH(QString, then);
    QFETCH(QString, shown);
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#u"));
    QVERIFY(command("#+"));
    QVERIFY(command("#+"));
    QVERIFY(command(last));
    QString screen = view_text();
    screen = screen.mid(screen.indexOf("score 5") - QString("got5 [#+] 2 13\n").size());
    auto upper = [] {
        my_grid *grid = win->grid_view;
        QString rows = QString::number(grid->last_row());
        for (int r = 1; r <= grid->last_row(); r++)
            rows += "|" + grid->row_text(r);
        return rows;
    };
    QString bar = upper();
    QVERIFY(bar.startsWith("6|"));
    close_as(how);
    QVERIFY(!kept_file(".qzl").isEmpty());
    QVERIFY(!kept_file(".screen").isEmpty());
    QVERIFY(kept_file(".qzl").endsWith("/1-260101-" + QString::number(h_checksum, 16).rightJustified(4, '0') + ".qzl"));

    QVERIFY(play(story("window.z5")));
    QString notice = QString(my_window::kept_game_notice) + "\n\n";
    QTRY_VERIFY2(view_text().startsWith(notice), qPrintable(view_text()));
    QVERIFY2(view_text().endsWith(screen), qPrintable(view_text() + "\n---\n" + screen));
    QVERIFY(fragments(my_window::kept_game_notice).first().second.fontItalic());
    QTRY_COMPARE(upper(), bar);
    if (then.size() == 1)
        QVERIFY(then_input([&] { type(then); }));
    else
        QVERIFY(command(then));
    QVERIFY2(view_text().endsWith(shown), qPrintable(view_text()));
}

void window_tests::kept_game_ends_data()
{
    QTest::addColumn<QString>("ending");
    // The story comes to its end: its kept game goes.
    QTest::newRow("the story quits") << "quit";
    // File > Restart starts anew and forgets it.
    QTest::newRow("Restart") << "restart";
    // With the setting off, closing keeps nothing.
    QTest::newRow("setting off") << "off";
}

void window_tests::kept_game_ends()
{
    QFETCH(QString, ending);
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#+"));
    if (ending == "off") {
        item(submenu(win->menuBar(), "File"), "Keep the Game on Close")->trigger();
        QVERIFY(!QSettings(settings_owner, settings_name).value("game/keep").toBool());
        close_as("close");
        item(submenu(win->menuBar(), "File"), "Keep the Game on Close")->trigger();
        QVERIFY(kept_file(".qzl").isEmpty());
        return;
    }
    close_as("close");
    QVERIFY(!kept_file(".qzl").isEmpty());
    QVERIFY(play(story("window.z5")));
    QTRY_VERIFY(view_text().startsWith(my_window::kept_game_notice));
    if (ending == "quit") {
        QVERIFY(end_game());
    } else {
        unsigned before = run_number;
        item(submenu(win->menuBar(), "File"), "Restart")->trigger();
        QVERIFY(answer(QMessageBox::Yes));
        QVERIFY(QTest::qWaitFor([&] { return run_number != before && win->input_run == run_number; }, 20000));
        QCOMPARE(view_text(), QString("Fixture 5\n>"));
        QVERIFY(command("#+"));
        QVERIFY(view_text().endsWith("score 4\n>"));
    }
    QVERIFY(kept_file(".qzl").isEmpty());
    QVERIFY(kept_file(".screen").isEmpty());
}

void window_tests::busy_game_kept_on_close_data()
{
    QTest::addColumn<QString>("busy");
    // Computes without a word until the game is taken up (the restore
    // writes the header again), then says so with its local variable.
    QTest::newRow("computing") << "#=";
    // Prints lines without end: the run waits for the window at each.
    QTest::newRow("printing") << "#f";
}

// A game busy when the window closes is stopped between two instructions
// and kept there: taken up, it goes on from that instruction, its screen
// and what it prints next meeting without a gap or a repeat.
void window_tests::busy_game_kept_on_close()
{
    QFETCH(QString, busy);
    QVERIFY(play(story("window.z5")));
    QVERIFY(command("#+"));
    type(busy);
    QTest::keyClick(win->text_view, Qt::Key_Return);
    QTRY_VERIFY(view_text().contains(busy == "#=" ? "computing\n" : "flood 3\n"));
    close_as("close");
    QFile screen_file(kept_file(".screen"));
    QVERIFY(!kept_file(".qzl").isEmpty());
    QVERIFY(screen_file.open(QIODevice::ReadOnly));
    QJsonObject screen = QJsonDocument::fromJson(screen_file.readAll()).object();
    QCOMPARE(screen["read"].toInt(), 0);
    QString kept = screen["text"].toString();

    post(MSG_PICK, pick_message{ { story("window.z5") } });
    QString notice = QString(my_window::kept_game_notice) + "\n\n";
    if (busy == "#=") {
        QVERIFY2(kept.endsWith("got5 [#=] 2 13\ncomputing\n"), qPrintable(kept));
        QTRY_COMPARE(view_text(), notice + kept + "taken up 1234\n>");
        return;
    }
    // The flood goes on from the line it was stopped in.
    QTRY_VERIFY(view_text().startsWith(notice + kept) && view_text().size() > notice.size() + kept.size() + 40);
    QStringList lines = view_text().mid(notice.size() + kept.indexOf("flood ")).split('\n');
    lines.removeLast();
    QVERIFY(lines.size() > 5);
    for (int i = 1; i < lines.size(); i++)
        QCOMPARE(lines[i], "flood " + QString::number(lines[0].mid(6).toInt() + i));
}

int main(int argc, char *argv[])
{
    // The check of a story file runs this program again.
    if (const char *story = probe_request(argc, argv))
        return probe_story(story);
    // Settings of a run of their own, starting from none.
    QString config = QDir(WORK_DIR).absoluteFilePath("config");
    QDir(config).removeRecursively();
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_STATE_HOME", QDir(WORK_DIR).absoluteFilePath("state").toLocal8Bit());
    // A column of 80, as the fixtures draw for, in the light theme.
    {
        QSettings kept(settings_owner, settings_name);
        kept.setValue("view/columns", 80);
        kept.setValue("view/theme", "light");
    }
    my_app app(argc, argv, nullptr);
    window_tests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_window.moc"
