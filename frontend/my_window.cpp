// The main window: menus, the status line, the story text; starting and
// ending runs of the core; line editing and the hand-off of typed input.
#include "my_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "beio.h"
#include "extern.h"
#include "my_view.h"

namespace {

void write_line(const char *text)
{
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// One line of the About box: text placed as the title line places
// "BeQuib" (27 spaces before it, 19 after), 52 characters in all.
QString about_line(const QString &text)
{
    const int width = 52;
    int left = std::min((width - (int)text.size()) / 2 + 4, width - (int)text.size());
    QString line = QString(left, ' ') + text;
    return line + QString(width - line.size(), ' ');
}

} // namespace

window_message::window_message(quint32 code, QVariantMap message_fields, unsigned run_of)
    : QEvent(type()), what(code), fields(std::move(message_fields)), run(run_of)
{
}

QEvent::Type window_message::type()
{
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

my_window::my_window(QRect frame, const char *story_path) : QMainWindow(nullptr)
{
    setWindowTitle("BeQuib");
    setGeometry(frame);
    line_buffer[0] = 0;

    text_font = QApplication::font();
    status_font = QApplication::font();
    status_font.setBold(true);
    build_menus();

    // The status line sits under the menu bar, one menu bar tall; the text
    // view, with its vertical scroll bar, takes the rest.
    int h = menuBar()->sizeHint().height();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    status_view = new QLabel(central);
    status_view->setObjectName("Status");
    status_view->setTextFormat(Qt::PlainText);
    status_view->setFixedHeight(h);
    status_view->setFont(status_font);
    text_view = new my_view(central, this);
    text_view->setFont(text_font);
    layout->addWidget(status_view);
    layout->addWidget(text_view);
    setCentralWidget(central);
    text_view->setFocus();
    show();

    // The run starts from the message loop, once win holds this window.
    if (story_path) {
        std::string path = story_path;
        QMetaObject::invokeMethod(this, [this, path] { run_quib(path.c_str()); },
                                  Qt::QueuedConnection);
    }
}

my_window::~my_window()
{
    end_current_run();
    for (char *&arg : my_argv) {
        free(arg);
        arg = nullptr;
    }
    my_argc = 0;
}

void my_window::build_menus()
{
    auto post = [this](quint32 what, QVariantMap fields = {}) {
        QCoreApplication::postEvent(this, new window_message(what, std::move(fields)));
    };

    QMenu *file = menuBar()->addMenu("File");
    file->addAction("About", this, [post] { post(MSG_ABOUT); });
    file->addAction("Play New Game...", this, [post] { post(MSG_NEW_GAME); });
    file->addSeparator();
    file->addAction("Quit", this, [post] { post(MSG_QUIT); });

    QMenu *font = menuBar()->addMenu("Font");
    QStringList families = QFontDatabase::families();
    QString default_family = text_font.family();
    if (!families.contains(default_family))
        default_family = QFontInfo(text_font).family();
    QMenu *family_menu = font->addMenu("Family");
    auto *family_group = new QActionGroup(family_menu);
    family_group->setExclusive(true);
    for (const QString &name : families) {
        if (name.isEmpty())
            continue;
        QAction *item = family_menu->addAction(QString(name).replace('&', "&&"));
        item->setCheckable(true);
        item->setChecked(name == default_family);
        family_group->addAction(item);
        connect(item, &QAction::triggered, this,
                [post, name] { post(MSG_FONT_FAMILY, { { "family", name } }); });
    }

    QMenu *size_menu = font->addMenu("Size");
    auto *size_group = new QActionGroup(size_menu);
    size_group->setExclusive(true);
    for (int size = 10; size <= 24; size++) {
        QAction *item = size_menu->addAction(QString::number(size));
        item->setCheckable(true);
        item->setChecked(size == text_font.pointSize());
        size_group->addAction(item);
        connect(item, &QAction::triggered, this,
                [post, size] { post(MSG_FONT_SIZE, { { "size", size } }); });
    }
}

bool my_window::event(QEvent *event)
{
    if (event->type() != window_message::type())
        return QMainWindow::event(event);
    auto *m = static_cast<window_message *>(event);
    auto message = std::make_shared<window_message>(m->what, m->fields, m->run);
    run_in_order([this, message] { MessageReceived(message.get()); });
    return true;
}

void my_window::run_in_order(std::function<void()> work)
{
    if (about_depth > 0)
        deferred.push_back(std::move(work));
    else
        work();
}

void my_window::MessageReceived(window_message *message)
{
    switch (message->what) {
    case MSG_ABOUT:
        show_about();
        break;
    case MSG_NEW_GAME:
        do_new_game_requester();
        break;
    case MSG_QUIT:
        QuitRequested();
        break;
    case MSG_FONT_FAMILY: {
        if (!message->fields.contains("family"))
            break;
        QString name = message->fields.value("family").toString();
        if (name.isEmpty()) {
            write_line("Font had no name??");
            break;
        }
        QFont font = text_font;
        font.setFamilies({ name.left(63) });
        font.setStyleName(QString());
        font.setWeight(QFont::Normal);
        font.setStyle(QFont::StyleNormal);
        set_text_font(font);
        break;
    }
    case MSG_FONT_SIZE: {
        if (!message->fields.contains("size"))
            break;
        int size = message->fields.value("size").toInt();
        if (size == 0) {
            write_line("Got font size zero??");
            break;
        }
        QFont font = text_font;
        font.setPointSize(size);
        set_text_font(font);
        break;
    }
    case MSG_PICK:
        handle_selected_file(message);
        break;
    case MSG_KEY_DOWN:
        handle_key_pressed(message);
        break;
    case MSG_KEY_UP:
        break;
    case MSG_PREVIEW_INPUT:
        // From an older run: the line belongs to the current one.
        if (message->run != run_number)
            break;
        line_length = 0;
        line_buffer[0] = 0;
        echo_start = text_view->document()->characterCount() - 1;
        input_requests++;
        awaiting_keys = true;
        break;
    case MSG_LOAD:
        write_line("Load saved game");
        break;
    case MSG_SAVE:
        write_line("Save game");
        break;
    case MSG_REVIEW_INPUT:
        break;
    default:
        QMainWindow::event(message);
        break;
    }
}

void my_window::set_text_font(const QFont &font)
{
    text_font = font;
    text_view->setFont(text_font);
    text_view->viewport()->update();
}

// The box holds up the window's own work until it is dismissed; what came
// in meanwhile is then done in its order (a deferred About nests).
void my_window::show_about()
{
    QString text = about_line("BeQuib") + "\n" +
                   about_line("Interpreter by the BeQuib authors") + "\n" +
                   about_line("Window front end by the BeQuib authors");
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.addButton("OK", QMessageBox::AcceptRole);
    about_depth++;
    box.exec();
    about_depth--;
    while (about_depth == 0 && !deferred.empty()) {
        std::function<void()> work = std::move(deferred.front());
        deferred.pop_front();
        work();
    }
}

bool my_window::QuitRequested()
{
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    return true;
}

void my_window::closeEvent(QCloseEvent *event)
{
    if (QuitRequested())
        event->accept();
    else
        event->ignore();
}

void my_window::do_new_game_requester()
{
    if (!file_panel) {
        file_panel = new QFileDialog(this, "Select game...", ".");
        file_panel->setFileMode(QFileDialog::ExistingFile);
        file_panel->setOption(QFileDialog::DontResolveSymlinks);
        file_panel->setWindowModality(Qt::NonModal);
        file_panel->setModal(false);
        connect(file_panel, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
            QCoreApplication::postEvent(this, new window_message(MSG_PICK, { { "refs", files } }));
        });
    }
    file_panel->show();
}

void my_window::handle_selected_file(window_message *message)
{
    QStringList refs = message->fields.value("refs").toStringList();
    if (refs.isEmpty())
        return;
    QFileInfo entry(refs.first());
    QByteArray directory = QFile::encodeName(entry.absolutePath());
    QByteArray name = QFile::encodeName(entry.fileName());
    if (directory.size() + name.size() + 1 > 511) {
        write_line("Error - dirpath name too long");
        return;
    }
    QByteArray path = directory + "/" + name;
    start_run(path.constData(), true);
}

void my_window::run_quib(const char *path)
{
    start_run(path, false);
}

// A new run begins only after the old one has gone: its thread joined, the
// core's state released and reset, and (for a new game) the pending output
// emptied. The argument vector is rebuilt then, since the old run's core
// may still point into the old one.
void my_window::start_run(const char *path, bool new_game)
{
    std::string story = path;
    end_current_run();
    if (new_game)
        Be_reset_output();

    for (char *&arg : my_argv)
        free(arg);
    my_argc = 2;
    my_argv[0] = static_cast<char *>(calloc(10, 1));
    my_argv[1] = strdup(story.c_str());

    input_mode = 2;
    awaiting_keys = false;
    line_length = 0;
    line_buffer[0] = 0;
    echo_start = text_view->document()->characterCount() - 1;
    run_number++;
    run_abandoned = false;
    input_ready.tryAcquire(input_ready.available());
    call_done.tryAcquire(call_done.available());
    run_end_status = -1;
    run_active = true;
    interp_thread = std::thread(thread_func, this);
}

// Wakes the run wherever it waits and lets it unwind; a busy run stops at
// its next terminal call.
void my_window::end_current_run()
{
    if (!interp_thread.joinable())
        return;
    run_abandoned = true;
    input_ready.release();
    call_done.release();
    interp_thread.join();
    reset_core_state();
}

void my_window::handle_key_pressed(window_message *message)
{
    int key = (qint8)message->fields.value("key").toInt();
    if (!awaiting_keys)
        return;
    switch (input_mode.load()) {
    case 1:
        line_buffer[0] = (char)key;
        awaiting_keys = false;
        input_mode = 2;
        input_ready.release();
        return;
    case 2:
        return;
    default:
        break;
    }
    if (key == 10) {
        line_buffer[line_length] = 0;
        awaiting_keys = false;
        input_mode = 2;
        input_ready.release();
    } else if (key == 8 || key == 127) {
        if (line_length > 0)
            line_buffer[--line_length] = 0;
    } else if (line_length <= 255) {
        line_buffer[line_length++] = (char)key;
        line_buffer[line_length] = 0;
    }
    add_line(line_buffer, true);
}

void my_window::add_line(const char *text, bool replace_input)
{
    text_view->setFont(text_font);
    QTextCursor cursor(text_view->document());
    cursor.movePosition(QTextCursor::End);
    if (replace_input) {
        int end = cursor.position();
        cursor.setPosition(std::clamp(echo_start, 0, end));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    QScrollBar *bar = text_view->verticalScrollBar();
    bar->setValue(bar->maximum());
    cursor.insertText(QString::fromUtf8(text));
    bar->setValue(bar->maximum());
}

void my_window::show_status(const char *text)
{
    status_view->setText(QString::fromUtf8(text));
}

void my_window::clear_text()
{
    text_view->clear();
    echo_start = 0;
}
