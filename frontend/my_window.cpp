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
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "beio.h"
#include "extern.h"
#include "my_grid.h"
#include "my_view.h"

#ifndef BEQUIB_VERSION
#define BEQUIB_VERSION "unknown"
#endif

const char settings_owner[] = "BeQuib";
const char settings_name[] = "BeQuib";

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

// Text of the core (UTF-8) as the view shows it.
QString view_text(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), (qsizetype)bytes.size());
}

// The file-name prompts' dialogs, by the core's kind of prompt.
struct prompt_kind {
    const char *title;
    const char *filter;
    const char *suffix;
    bool saving;
};
const prompt_kind prompt_kinds[] = {
    { "Restore a saved game", "Saved games (*.sav)", "sav", false },
    { "Save the game", "Saved games (*.sav)", "sav", true },
    { "Write a transcript", "Transcripts (*.scr)", "scr", true },
    { "Record the commands", "Command records (*.rec)", "rec", true },
    { "Play back commands", "Command records (*.rec)", "rec", false },
};

// The story files the open panel offers.
const char story_filter[] = "Story files (*.z1 *.z2 *.z3 *.z4 *.z5 *.z6 *.z7 *.z8 *.dat *.zblorb *.zlb *.blb *.exe)";
const char all_files_filter[] = "All files (*)";

} // namespace

window_message::window_message(quint32 code, message_payload message_payload, unsigned run_of)
    : QEvent(type()), what(code), payload(std::move(message_payload)), run(run_of)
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
    setAcceptDrops(true);

    text_font = QApplication::font();
    status_font = QApplication::font();
    status_font.setBold(true);
    QSettings kept(settings_owner, settings_name);
    QString family = kept.value("font/family").toString();
    int size = kept.value("font/size").toInt();
    if (!family.isEmpty())
        text_font.setFamilies({ family });
    if (size > 0)
        text_font.setPointSize(size);
    build_menus();

    // The status line sits under the menu bar, one menu bar tall; the
    // story's upper window (as tall as the story makes it, nothing at
    // first) and the text view, with its vertical scroll bar, take the
    // rest.
    int h = menuBar()->sizeHint().height();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    status_view = new my_status(central);
    status_view->setObjectName("Status");
    status_view->setFixedHeight(h);
    // Its text never holds the window wider than the player makes it.
    status_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    status_view->setFont(status_font);
    screen_area = new QWidget(central);
    auto *screen_layout = new QVBoxLayout(screen_area);
    screen_layout->setContentsMargins(0, 0, 0, 0);
    screen_layout->setSpacing(0);
    grid_view = new my_grid(screen_area);
    text_view = new my_view(screen_area, this);
    text_view->setFont(text_font);
    screen_layout->addWidget(grid_view);
    screen_layout->addWidget(text_view);
    layout->addWidget(status_view);
    layout->addWidget(screen_area);
    setCentralWidget(central);
    text_view->setFocus();

    // The size and place of the last run, or 80 columns and 25 rows of the
    // text font.
    setGeometry(frame);
    QByteArray geometry = kept.value("window/geometry").toByteArray();
    bool restored = !geometry.isEmpty() && restoreGeometry(geometry);
    show();
    if (!restored)
        resize(default_size());
    measure_view();

    // The run starts from the message loop, once win holds this window.
    if (story_path) {
        std::string path = story_path;
        QMetaObject::invokeMethod(this, [this, path] { run_quib(path.c_str()); }, Qt::QueuedConnection);
    }
}

my_window::~my_window()
{
    end_current_run();
    if (owns_arguments) {
        for (char *&arg : my_argv) {
            free(arg);
            arg = nullptr;
        }
        my_argc = 0;
    }
}

void my_window::build_menus()
{
    auto post = [this](quint32 what, message_payload payload = {}) {
        QCoreApplication::postEvent(this, new window_message(what, std::move(payload)));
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
                [post, name] { post(MSG_FONT_FAMILY, font_family_message{ name }); });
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
                [post, size] { post(MSG_FONT_SIZE, font_size_message{ size }); });
    }
}

bool my_window::event(QEvent *event)
{
    if (event->type() != window_message::type())
        return QMainWindow::event(event);
    auto *m = static_cast<window_message *>(event);
    auto message = std::make_shared<window_message>(m->what, m->payload, m->run);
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
        save_settings();
        QuitRequested();
        break;
    case MSG_FONT_FAMILY: {
        const auto *asked = message->get<font_family_message>();
        if (!asked)
            break;
        QString name = asked->family;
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
        const auto *asked = message->get<font_size_message>();
        if (!asked)
            break;
        int size = asked->size;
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
        take_input_request(message);
        break;
    case MSG_FILE_DIALOG:
        open_file_dialog(message);
        break;
    case MSG_RUN_ENDED:
        run_ended(message);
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
    measure_view();
    save_settings();
}

// ---------------------------------------------------------------- the view's size

int my_window::view_columns() const
{
    QMutexLocker lock(&metrics_lock);
    return metrics.columns;
}

int my_window::view_rows() const
{
    QMutexLocker lock(&metrics_lock);
    return metrics.rows;
}

// What the interpreter thread needs to know of the view: its size in
// columns (of the digit 0) and rows of the text font, and the width of
// each character in each variant of the font, for the core's word wrap.
// The rows are those of the upper window and the text view together,
// which the upper window's height does not change. The grid's cells are
// the same columns and rows.
void my_window::measure_view()
{
    // Only the one main window speaks for the view (win is set once the
    // constructor has returned).
    if (!text_view || (win && win != this))
        return;
    QFontMetricsF plain(text_font);
    qreal margin = text_view->document()->documentMargin();
    qreal room = text_view->line_room();
    qreal height = screen_area->height() - 2 * text_view->frameWidth() - 2 * margin;
    qreal column_width = plain.horizontalAdvance(QChar('0'));
    int columns = std::clamp((int)std::floor(room / column_width), 1, (int)MAX_SCREEN_COLS);
    int rows = std::clamp((int)std::floor(height / plain.lineSpacing()), 1, 255);

    // The advances change only with the font.
    float (&advance)[8][256] = measured_advance;
    float (&widest)[8] = measured_widest;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(text_font.pointSizeF());
    QFont fonts[8];
    for (int variant = 0; variant < 8; variant++) {
        fonts[variant] = variant & 4 ? fixed : text_font;
        fonts[variant].setBold(variant & 1);
        fonts[variant].setItalic(variant & 2);
    }
    if (!fonts_measured || !(measured_font == text_font) || measured_font.pointSizeF() != text_font.pointSizeF()) {
        fonts_measured = true;
        measured_font = text_font;
        for (int variant = 0; variant < 8; variant++) {
            QFontMetricsF metrics_of(fonts[variant]);
            widest[variant] = 0;
            for (int c = 0; c < 256; c++) {
                bool shown = (c >= 32 && c <= 126) || c >= 160;
                advance[variant][c] = shown ? (float)metrics_of.horizontalAdvance(QChar(c)) : 0;
                widest[variant] = std::max(widest[variant], advance[variant][c]);
            }
        }
        // The grid's font: the fixed-pitch one, made small enough for its
        // letters (accents and descenders included) to fit a cell as the
        // text font's fit a line.
        QFont grid_font = fixed;
        qreal tall = std::max(plain.lineSpacing(), plain.tightBoundingRect(my_grid::tallest).height());
        for (int step = 0; step < 40; step++) {
            QFontMetricsF grid_metrics(grid_font);
            if ((grid_metrics.horizontalAdvance(QChar('M')) <= column_width &&
                 grid_metrics.tightBoundingRect(my_grid::tallest).height() <= tall) ||
                grid_font.pointSizeF() <= 4)
                break;
            grid_font.setPointSizeF(grid_font.pointSizeF() * 0.97);
        }
        grid_cell_font = grid_font;
    }
    grid_geometry cells;
    cells.column_width = column_width;
    cells.row_height = plain.lineSpacing();
    cells.left = text_view->frameWidth() + margin;
    grid_view->set_geometry(cells, grid_cell_font);
    status_view->set_geometry(cells);

    int foreground = story_colour_number(text_view->palette().color(QPalette::Text));
    int background = story_colour_number(text_view->palette().color(QPalette::Base));
    QMutexLocker lock(&metrics_lock);
    if (metrics.width == room && metrics.columns == columns && metrics.rows == rows &&
        memcmp(metrics.advance, advance, sizeof advance) == 0)
        return;
    metrics.width = room;
    metrics.columns = columns;
    metrics.rows = rows;
    memcpy(metrics.advance, advance, sizeof advance);
    memcpy(metrics.widest, widest, sizeof widest);
    for (int variant = 0; variant < 8; variant++)
        metrics.fonts[variant] = fonts[variant];
    metrics.foreground = foreground;
    metrics.background = background;
    metrics_generation++;
}

// The window's size for a view of 80 columns and 25 rows of the text font.
QSize my_window::default_size()
{
    QFontMetricsF plain(text_font);
    qreal margin = text_view->document()->documentMargin();
    int width = (int)std::ceil(80 * plain.horizontalAdvance(QChar('0')) + 2 * margin + my_view::cursor_width + 1) + 1;
    int height = (int)std::ceil(25 * plain.lineSpacing() + 2 * margin) + 1;
    return size() + QSize(width, height) - text_view->viewport()->size();
}

void my_window::save_settings()
{
    QSettings kept(settings_owner, settings_name);
    kept.setValue("font/family", text_font.family());
    kept.setValue("font/size", text_font.pointSize());
    kept.setValue("window/geometry", saveGeometry());
}

// ---------------------------------------------------------------- menus and dialogs

// The box holds up the window's own work until it is dismissed; what came
// in meanwhile is then done in its order (a deferred About nests).
void my_window::show_about()
{
    QString text = about_line(QString("BeQuib ") + BEQUIB_VERSION) + "\n" +
                   about_line("Interpreter by the BeQuib authors") + "\n" +
                   about_line("Window front end by the BeQuib authors");
    QMessageBox box(QMessageBox::Information, "About BeQuib", text, QMessageBox::NoButton, this);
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
    save_settings();
    if (QuitRequested())
        event->accept();
    else
        event->ignore();
}

void my_window::dragEnterEvent(QDragEnterEvent *event)
{
    if (!dropped_story(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void my_window::dropEvent(QDropEvent *event)
{
    QString story = dropped_story(event->mimeData());
    if (!story.isEmpty()) {
        drop_story(story);
        event->acceptProposedAction();
    }
}

void my_window::drop_story(const QString &path)
{
    confirm_abandon([this, path] {
        QCoreApplication::postEvent(this, new window_message(MSG_PICK, pick_message{ { path } }));
    });
}

bool my_window::game_in_progress() const
{
    return run_active.load();
}

// Without a game in progress, then happens at once; with one, once the
// player has agreed to abandon it.
void my_window::confirm_abandon(std::function<void()> then)
{
    if (!game_in_progress()) {
        then();
        return;
    }
    if (question_box)
        question_box->close();
    auto *box = new QMessageBox(QMessageBox::Question, "BeQuib", "Abandon the story in progress?",
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setInformativeText("What has not been saved of it is lost.");
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [box, then] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            then();
    });
    question_box = box;
    box->open();
}

void my_window::show_error(const QString &text, const QString &story)
{
    if (error_box)
        error_box->close();
    auto *box = new QMessageBox(QMessageBox::Warning, "BeQuib", text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    if (!story.isEmpty())
        box->setInformativeText(story);
    box->setAttribute(Qt::WA_DeleteOnClose);
    error_box = box;
    box->open();
}

void my_window::do_new_game_requester()
{
    confirm_abandon([this] {
        if (!file_panel) {
            file_panel = new QFileDialog(this, "Select game...", ".");
            file_panel->setFileMode(QFileDialog::ExistingFile);
            file_panel->setOption(QFileDialog::DontResolveSymlinks);
            file_panel->setNameFilters({ story_filter, all_files_filter });
            file_panel->setWindowModality(Qt::NonModal);
            file_panel->setModal(false);
            connect(file_panel, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
                QCoreApplication::postEvent(this, new window_message(MSG_PICK, pick_message{ files }));
            });
        }
        file_panel->show();
    });
}

// A story that would not start leaves a game in progress as it is: it is
// checked first, by the core's own start in a process of its own.
void my_window::handle_selected_file(window_message *message)
{
    const auto *picked = message->get<pick_message>();
    if (!picked || picked->refs.isEmpty())
        return;
    QFileInfo entry(picked->refs.first());
    QByteArray directory = QFile::encodeName(entry.absolutePath());
    QByteArray name = QFile::encodeName(entry.fileName());
    if (directory.size() + name.size() + 1 > 511) {
        write_line("Error - dirpath name too long");
        return;
    }
    QByteArray path = directory + "/" + name;
    if (game_in_progress()) {
        QString problem = check_story(QFile::decodeName(path));
        if (!problem.isEmpty()) {
            exit_status = 1;
            show_error(problem, QFile::decodeName(path));
            return;
        }
    }
    start_run(path.constData(), true);
}

// The file-name prompt of the story's save, restore, transcript and
// record commands: the default name offered, the question before writing
// over a file asked by the dialog, Cancel the empty answer.
void my_window::open_file_dialog(window_message *message)
{
    const auto *asked = message->get<dialog_request>();
    if (message->run != run_number || !asked)
        return;
    int kind = std::clamp(asked->kind, 0, 4);
    const prompt_kind &prompt = prompt_kinds[kind];
    QFileInfo offered(QFile::decodeName(asked->default_name));

    auto *dialog = new QFileDialog(this, prompt.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(prompt.saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(prompt.saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (prompt.saving)
        dialog->setDefaultSuffix(prompt.suffix);
    dialog->setNameFilters({ prompt.filter, all_files_filter });
    dialog->setDirectory(offered.absolutePath());
    dialog->selectFile(offered.fileName());
    unsigned run = message->run;
    connect(dialog, &QFileDialog::finished, this, [this, dialog, run](int result) {
        if (run != run_number)
            return;
        dialog_answer answer;
        QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            QByteArray name = QFile::encodeName(chosen.first());
            if (name.size() < NAME_SIZE) {
                answer.chosen = true;
                answer.name = name;
            } else {
                show_error("The file name is too long.", chosen.first());
            }
        }
        answer_dialog(answer);
    });
    prompt_dialog = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

// ---------------------------------------------------------------- runs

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
    owns_arguments = true;
    story_shown = QFile::decodeName(story.c_str());
    exit_status = 0;

    input_mode = 2;
    awaiting_keys = false;
    {
        QMutexLocker lock(&key_lock);
        typed_keys = key_queue{};
    }
    echo_start = text_view->document()->characterCount() - 1;
    text_view->show_input_cursor(-1);
    grid_view->clear();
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
    if (prompt_dialog) {
        prompt_dialog->disconnect(this);
        prompt_dialog->close();
    }
    if (!interp_thread.joinable())
        return;
    run_abandoned = true;
    {
        QMutexLocker lock(&key_lock);
        key_arrived.wakeAll();
    }
    input_ready.release();
    call_done.release();
    interp_thread.join();
    reset_core_state();
}

// The story has quit, or met a fatal error: the window stays with its text
// and says so; a fatal error's message is shown in a box.
void my_window::run_ended(window_message *message)
{
    const auto *result = message->get<run_result>();
    if (message->run != run_number || !result)
        return;
    if (interp_thread.joinable())
        interp_thread.join();
    reset_core_state();
    int status = result->status;
    QString problem = result->message;
    exit_status = status;
    input_mode = 2;
    awaiting_keys = false;
    text_view->show_input_cursor(-1);
    grid_view->hide_cursor();
    if (status == 0 || !text_view->document()->isEmpty()) {
        run_style ending;
        ending.style = STYLE_ITALIC;
        QString text = text_view->toPlainText();
        if (!text.isEmpty() && !text.endsWith('\n'))
            add_text("\n", run_style{});
        add_text("[The story has ended.]", ending);
    }
    if (status != 0)
        show_error(problem.isEmpty() ? QString("The story has ended with an error.") : problem, story_shown);
    runs_ended++;
}

// ---------------------------------------------------------------- input

// 'pvop': a new request takes the keys typed from now on and shows the
// line the editor starts with (the story's pre-loaded text: where the
// text view ends with it, the echo begins there instead of repeating it);
// the request after a time limit ran out shows the line again after what
// the story's routine printed, and takes the keys typed meanwhile.
void my_window::take_input_request(window_message *message)
{
    const auto *asked = message->get<input_request>();
    if (message->run != run_number || !asked)
        return;
    input_mode = asked->mode;
    echo_style = asked->style;
    input_requests++;
    echo_start = text_view->document()->characterCount() - 1;
    if (!asked->keep) {
        QMutexLocker lock(&key_lock);
        typed_keys.accepting = asked->request;
        typed_keys.keys.clear();
        awaiting_keys = true;
    }
    if (asked->mode == 1) {
        if (asked->grid_cursor)
            text_view->show_input_cursor(-1);
        else
            text_view->show_input_cursor(echo_start);
        return;
    }
    const QString &line = asked->line;
    if (!asked->keep && asked->preloaded > 0) {
        QString before = line.left(asked->preloaded);
        QString shown = text_view->document()->lastBlock().text();
        if (shown.endsWith(before))
            echo_start -= (int)before.size();
    }
    show_echo(line, asked->cursor);
}

// Hands a key to the interpreter thread; after the last key of the input
// no more are taken for it.
void my_window::hand_over(int key, bool last)
{
    QMutexLocker lock(&key_lock);
    typed_keys.keys.push_back(key);
    key_arrived.wakeAll();
    if (last) {
        awaiting_keys = false;
        input_mode = 2;
    }
}

// Keys go to the input whose request the window has taken: a single key
// as the story's read gets it, the keys of a line to the line editor,
// Enter last.
void my_window::handle_key_pressed(window_message *message)
{
    const auto *typed = message->get<key_message>();
    if (!typed || !awaiting_keys)
        return;
    int key = typed->key;
    // The view goes back to where the input is.
    QScrollBar *bar = text_view->verticalScrollBar();
    bar->setValue(bar->maximum());
    switch (input_mode) {
    case 1:
        key = my_view::single_key(key);
        if (key < 0)
            return;
        hand_over(key, true);
        text_view->show_input_cursor(-1);
        grid_view->hide_cursor();
        return;
    case 0:
        hand_over(key, key == ZKEY_ENTER);
        if (key == ZKEY_ENTER)
            text_view->show_input_cursor(-1);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- the text view

// Every insertion into the text view comes here.
void my_window::add_text(const std::string &text, const run_style &style)
{
    QTextCursor cursor(text_view->document());
    cursor.movePosition(QTextCursor::End);
    QScrollBar *bar = text_view->verticalScrollBar();
    bar->setValue(bar->maximum());
    cursor.insertText(view_text(text), text_view->format_of(style));
    bar->setValue(bar->maximum());
    if (text_view->input_cursor() >= 0)
        text_view->show_input_cursor(text_view->document()->characterCount() - 1);
}

void my_window::show_echo(const QString &line, int cursor)
{
    QTextCursor at(text_view->document());
    at.movePosition(QTextCursor::End);
    int end = at.position();
    echo_start = std::clamp(echo_start, 0, end);
    at.setPosition(echo_start);
    at.setPosition(end, QTextCursor::KeepAnchor);
    at.removeSelectedText();
    add_text(line.toStdString(), echo_style);
    if (input_mode == 0 && awaiting_keys)
        text_view->show_input_cursor(echo_start + std::clamp(cursor, 0, (int)line.size()));
    else
        text_view->show_input_cursor(-1);
}

void my_window::hide_echo()
{
    QTextCursor at(text_view->document());
    at.movePosition(QTextCursor::End);
    int end = at.position();
    at.setPosition(std::clamp(echo_start, 0, end));
    at.setPosition(end, QTextCursor::KeepAnchor);
    at.removeSelectedText();
    text_view->show_input_cursor(-1);
}

void my_window::show_grid(const grid_snapshot &grid)
{
    status_view->setVisible(grid.status_line);
    if (grid.status_line)
        status_view->show_row(grid);
    grid_view->show_rows(grid, grid.status_line ? 2 : 1);
}

void my_window::clear_text()
{
    text_view->clear();
    echo_start = 0;
}
