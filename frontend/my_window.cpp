// The main window: menus, the status line, the story text; starting and
// ending runs of the core; line editing and the hand-off of typed input.
#include "my_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QtEndian>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "beio.h"
#include "extern.h"
#include "my_autosave.h"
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

// The faces offered for reading, the first installed one the default: a
// book face made for the screen (Charis SIL, from Charter), then others
// that read well at length.
const char *const reading_faces[] = { "Charis SIL", "Gentium Book Plus", "Gentium Plus", "Linux Libertine O",
                                      "EB Garamond", "Noto Serif", "Liberation Serif", "DejaVu Serif",
                                      "Noto Sans", "DejaVu Sans" };
// The fixed-pitch faces for the grid and fixed text, the same way: a
// typewriter face whose slab serifs sit well beside the book face.
const char *const fixed_faces[] = { "Courier Prime", "Liberation Mono", "Noto Sans Mono", "DejaVu Sans Mono" };

// The files of Debian's Courier Prime all call themselves its regular
// face, and the font database draws the last of them it was told of (the
// bold italic one as often as not). Told of the regular file once more,
// last, it draws that one, and makes the bold and italic from it.
void prefer_plain_courier()
{
    static const bool told = [] {
        QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                              "fonts/opentype/courier-prime/Courier Prime.otf");
        return !file.isEmpty() && QFontDatabase::addApplicationFont(file) >= 0;
    }();
    (void)told;
}

template <size_t N> QString first_installed(const char *const (&faces)[N])
{
    for (const char *name : faces)
        if (QFontDatabase::hasFamily(name))
            return name;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// 12 points, or the desktop's size when that is larger.
int default_point_size()
{
    return std::max(12, QApplication::font().pointSize());
}

// The themes: their colours, the story's default ones. The theme of no
// name follows the desktop, light or dark.
struct theme_colours {
    QColor text, base;
};
const std::pair<const char *, const char *> theme_names[] = {
    { "", "Theme of the Desktop" }, { "light", "Light" }, { "dark", "Dark" }, { "sepia", "Sepia" }
};

// The desktop's palette as the program found it, before any theme.
const QPalette &desktop_palette()
{
    static const QPalette desktop = QApplication::palette();
    return desktop;
}

QColor mixed(const QColor &from, const QColor &to, qreal part)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * part,
                            from.greenF() + (to.greenF() - from.greenF()) * part,
                            from.blueF() + (to.blueF() - from.blueF()) * part);
}

theme_colours theme_of(const QString &name)
{
    static const theme_colours light{ QColor(0x1d, 0x1d, 0x1b), QColor(0xfb, 0xfa, 0xf6) };
    static const theme_colours dark{ QColor(0xdd, 0xda, 0xd3), QColor(0x1f, 0x20, 0x23) };
    static const theme_colours sepia{ QColor(0x43, 0x34, 0x22), QColor(0xf4, 0xec, 0xd8) };
    if (name == "dark")
        return dark;
    if (name == "sepia")
        return sepia;
    if (name == "light")
        return light;
    return desktop_palette().color(QPalette::Window).lightness() < 128 ? dark : light;
}

// What keeps a file from being played, in a sentence naming it; empty
// when it plays. The core's own start, in a process of its own, has the
// last word.
QString story_problem(const QString &path)
{
    QFileInfo file(path);
    QString name = file.fileName();
    if (!file.exists())
        return name + " cannot be found.";
    QFile story(path);
    if (file.isDir() || !story.open(QIODevice::ReadOnly))
        return name + " cannot be read.";
    QByteArray start = story.read(64);
    QString problem = check_story(path);
    // A file there that the core cannot open (a path past its limits) is
    // left for the run to report.
    if (problem.isEmpty() || problem.contains("not found", Qt::CaseInsensitive))
        return QString();
    int version = start.isEmpty() ? 0 : (unsigned char)start[0];
    if (start.size() == 64 && version >= 1 && version <= 8 && problem.contains("version", Qt::CaseInsensitive))
        return QString("%1 is a version %2 story, which BeQuib does not play.").arg(name).arg(version);
    if (problem.contains("read error", Qt::CaseInsensitive))
        return name + " cannot be read.";
    return name + " is not a Z-machine story file.";
}

// The story's name for the title: its Blorb metadata title when it has
// one, otherwise the file's name.
QString story_title(const QString &path)
{
    QFile file(path);
    QByteArray form = file.open(QIODevice::ReadOnly) ? file.read(12) : QByteArray();
    if (form.size() == 12 && form.startsWith("FORM") && form.mid(8) == "IFRS") {
        // The chunks after the form's header, each padded to an even length.
        for (;;) {
            QByteArray head = file.read(8);
            if (head.size() < 8)
                break;
            quint32 length = qFromBigEndian<quint32>(head.constData() + 4);
            if (head.startsWith("IFmd")) {
                // The iFiction record's first title.
                QXmlStreamReader metadata(file.read(length));
                while (!metadata.atEnd() && !metadata.hasError()) {
                    if (metadata.readNext() == QXmlStreamReader::StartElement &&
                        metadata.name() == QLatin1String("title")) {
                        QString title = metadata.readElementText().simplified();
                        if (!title.isEmpty())
                            return title;
                        break;
                    }
                }
                break;
            }
            if (!file.seek(file.pos() + length + (length & 1)))
                break;
        }
    }
    return QFileInfo(path).fileName();
}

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

    QSettings kept(settings_owner, settings_name);
    text_font = QFont(kept.value("font/family", first_installed(reading_faces)).toString());
    text_font.setPointSize(std::max(1, kept.value("font/size", default_point_size()).toInt()));
    prefer_plain_courier();
    fixed_family = kept.value("font/fixed", first_installed(fixed_faces)).toString();
    theme_name = kept.value("view/theme", QString()).toString();
    reading_columns = std::clamp(kept.value("view/columns", reading_columns).toInt(), 20, (int)MAX_SCREEN_COLS);
    status_font = text_font;
    status_font.setBold(true);
    build_menus();

    // The start page, until a story is played; then the status line under
    // the menu bar, the story's upper window (as tall as the story makes
    // it, nothing at first) and the text view, with its vertical scroll
    // bar, taking the rest.
    pages = new QStackedWidget(this);
    build_start_page();
    int h = menuBar()->sizeHint().height();
    auto *central = new QWidget(pages);
    game_page = central;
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
    more_mark = new QLabel("more \u25BE", text_view);
    more_mark->setObjectName("More");
    more_mark->setAlignment(Qt::AlignCenter);
    more_mark->setAutoFillBackground(true);
    more_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    more_mark->hide();
    connect(text_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &my_window::scrolled);
    connect(text_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &my_window::update_more_mark);
    layout->addWidget(status_view);
    layout->addWidget(screen_area);
    pages->addWidget(game_page);
    pages->setCurrentWidget(story_path ? game_page : start_page);
    setCentralWidget(pages);
    text_view->setFocus();
    apply_theme();

    // The size and place of the last run, or a full column of the text
    // face.
    setGeometry(frame);
    QByteArray geometry = kept.value("window/geometry").toByteArray();
    bool restored = !geometry.isEmpty() && restoreGeometry(geometry);
    show();
    if (!restored)
        fit_on_screen(default_size());
    measure_view(true);

    // The run starts from the message loop, once win holds this window.
    if (story_path) {
        std::string path = story_path;
        QMetaObject::invokeMethod(this, [this, path] { run_quib(path.c_str()); }, Qt::QueuedConnection);
    }
}

my_window::~my_window()
{
    end_current_run(true);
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
    recent_menu = file->addMenu("Open Recent");
    connect(recent_menu, &QMenu::aboutToShow, this, &my_window::fill_recent_menu);
    fill_recent_menu();
    restart_item = file->addAction("Restart", this, &my_window::restart_story);
    restart_item->setEnabled(false);
    keep_item = file->addAction("Keep the Game on Close");
    keep_item->setCheckable(true);
    keep_item->setChecked(QSettings(settings_owner, settings_name).value("game/keep", true).toBool());
    connect(keep_item, &QAction::toggled, this,
            [](bool on) { QSettings(settings_owner, settings_name).setValue("game/keep", on); });
    file->addSeparator();
    file->addAction("Quit", this, [post] { post(MSG_QUIT); });

    QMenu *font = menuBar()->addMenu("Font");
    family_menu = font->addMenu("Family");
    fixed_menu = font->addMenu("Fixed Pitch");
    size_menu = font->addMenu("Size");
    font->addSeparator();
    QAction *zoom_in = font->addAction("Zoom In", this, [this] { zoom(1); });
    zoom_in->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus) });
    QAction *zoom_out = font->addAction("Zoom Out", this, [this] { zoom(-1); });
    zoom_out->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    QAction *zoom_reset = font->addAction("Actual Size", this, [this] { zoom(0); });
    zoom_reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    for (QAction *action : { zoom_in, zoom_out, zoom_reset })
        action->setShortcutContext(Qt::ApplicationShortcut);
    fill_font_menus();

    QMenu *view = menuBar()->addMenu("View");
    auto *theme_group = new QActionGroup(view);
    theme_group->setExclusive(true);
    for (const auto &[name, label] : theme_names) {
        QAction *item = view->addAction(label);
        item->setCheckable(true);
        item->setChecked(theme_name == name);
        item->setData(QString(name));
        theme_group->addAction(item);
        connect(item, &QAction::triggered, this, [this, name = QString(name)] { set_theme(name); });
    }
}

// The faces offered: those for reading that are installed (and the one in
// use), the fixed-pitch ones with Latin letters; the sizes, with the one
// in use. The current face and size are checked.
void my_window::fill_font_menus()
{
    auto post = [this](quint32 what, message_payload payload) {
        QCoreApplication::postEvent(this, new window_message(what, std::move(payload)));
    };
    QString current = QFontInfo(text_font).family();
    QStringList readers;
    for (const char *name : reading_faces)
        if (QFontDatabase::hasFamily(name))
            readers << name;
    if (!readers.contains(current))
        readers << current;
    QStringList fixed;
    for (const char *name : fixed_faces)
        if (QFontDatabase::hasFamily(name))
            fixed << name;
    for (const QString &name : QFontDatabase::families(QFontDatabase::Latin))
        if (QFontDatabase::isFixedPitch(name) && !QFontDatabase::isPrivateFamily(name) && !fixed.contains(name))
            fixed << name;
    QList<int> sizes{ 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28, 32 };
    if (!sizes.contains(text_font.pointSize())) {
        sizes << text_font.pointSize();
        std::sort(sizes.begin(), sizes.end());
    }

    auto fill = [this](QMenu *menu, const QStringList &labels, const QString &checked, auto then) {
        menu->clear();
        auto *group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const QString &label : labels) {
            QAction *item = menu->addAction(QString(label).replace('&', "&&"));
            item->setCheckable(true);
            item->setChecked(label == checked);
            group->addAction(item);
            connect(item, &QAction::triggered, this, [then, label] { then(label); });
        }
    };
    fill(family_menu, readers, current, [post](const QString &name) { post(MSG_FONT_FAMILY, font_family_message{ name }); });
    fill(fixed_menu, fixed, QFontInfo(QFont(fixed_family)).family(), [this](const QString &name) {
        fixed_family = name;
        measure_view(true);
        save_settings();
        fill_font_menus();
    });
    QStringList size_labels;
    for (int size : sizes)
        size_labels << QString::number(size);
    fill(size_menu, size_labels, QString::number(text_font.pointSize()),
         [post](const QString &size) { post(MSG_FONT_SIZE, font_size_message{ size.toInt() }); });
}

// A title, an Open button, and the stories played last, each played by a
// click; a story that cannot be played is said there too.
void my_window::build_start_page()
{
    start_page = new QWidget(pages);
    start_page->setObjectName("Start");
    auto *outer = new QVBoxLayout(start_page);
    outer->addStretch(1);
    // In the reading face and the theme's colours, as the story will be.
    start_page->setFont(text_font);
    start_title = new QLabel("BeQuib", start_page);
    start_title->setAlignment(Qt::AlignCenter);
    auto *hint = new QLabel("Open a story file to play it, or drop one on this window.", start_page);
    hint->setAlignment(Qt::AlignCenter);
    open_button = new QPushButton("Open a Story...", start_page);
    open_button->setObjectName("Open");
    connect(open_button, &QPushButton::clicked, this, &my_window::do_new_game_requester);
    start_message = new QLabel(start_page);
    start_message->setObjectName("Problem");
    start_message->setAlignment(Qt::AlignCenter);
    start_message->hide();
    recent_title = new QLabel("Recent stories", start_page);
    recent_list = new QListWidget(start_page);
    recent_list->setObjectName("Recent");
    recent_list->setFocusPolicy(Qt::StrongFocus);
    recent_list->setFrameShape(QFrame::NoFrame);
    recent_list->setCursor(Qt::PointingHandCursor);
    connect(recent_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { drop_story(item->data(Qt::UserRole).toString()); });
    connect(recent_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { drop_story(item->data(Qt::UserRole).toString()); });
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(start_title);
    column->addWidget(hint);
    column->addWidget(open_button, 0, Qt::AlignHCenter);
    column->addWidget(start_message);
    column->addSpacing(12);
    column->addWidget(recent_title);
    column->addWidget(recent_list);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(column, 3);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    pages->addWidget(start_page);
    fit_start_page();
    fill_start_page();
}

// The start page's faces follow the text face.
void my_window::fit_start_page()
{
    start_page->setFont(text_font);
    QFont big = text_font;
    big.setPointSizeF(text_font.pointSizeF() * 2.2);
    start_title->setFont(big);
    QFont heading = text_font;
    heading.setItalic(true);
    recent_title->setFont(heading);
}

void my_window::fill_start_page()
{
    recent_list->clear();
    const QStringList stories = recent_stories();
    for (const QString &path : stories) {
        auto *item = new QListWidgetItem(story_title(path), recent_list);
        item->setToolTip(path);
        item->setData(Qt::UserRole, path);
    }
    recent_title->setVisible(!stories.isEmpty());
    recent_list->setVisible(!stories.isEmpty());
    recent_list->setMaximumHeight(recent_list->sizeHintForRow(0) * (int)stories.size() + 2 * recent_list->frameWidth() + 4);
}

// The stories played last, newest first, those still there; ten at most.
QStringList my_window::recent_stories() const
{
    QStringList found;
    for (const QString &path : QSettings(settings_owner, settings_name).value("recent/stories").toStringList())
        if (QFileInfo(path).isFile() && !found.contains(path) && found.size() < recent_count)
            found << path;
    return found;
}

void my_window::note_recent(const QString &path)
{
    QStringList stories = recent_stories();
    stories.removeAll(path);
    stories.prepend(path);
    while (stories.size() > recent_count)
        stories.removeLast();
    QSettings(settings_owner, settings_name).setValue("recent/stories", stories);
}

void my_window::fill_recent_menu()
{
    recent_menu->clear();
    const QStringList stories = recent_stories();
    for (const QString &path : stories) {
        QAction *item = recent_menu->addAction(QFileInfo(path).fileName().replace('&', "&&"));
        item->setToolTip(path);
        connect(item, &QAction::triggered, this, [this, path] { drop_story(path); });
    }
    recent_menu->setEnabled(!stories.isEmpty());
}

// One step bigger or smaller (direction 1 or -1), or back to the default
// size (0).
void my_window::zoom(int direction)
{
    int size = text_font.pointSize();
    int next = direction == 0 ? default_point_size() : std::clamp(size + direction * std::max(1, size / 10), 6, 72);
    QFont font = text_font;
    font.setPointSize(next);
    set_text_font(font);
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
    status_font = font;
    status_font.setBold(true);
    status_view->setFont(status_font);
    text_view->setFont(text_font);
    text_view->viewport()->update();
    fit_start_page();
    measure_view(true);
    save_settings();
    fill_font_menus();
}

// ---------------------------------------------------------------- themes

void my_window::set_theme(const QString &name)
{
    theme_name = name;
    apply_theme();
    save_settings();
}

// The theme's colours are the story's default ones: the view's palette,
// the upper window's and the status line's, and the margins beside the
// column.
void my_window::apply_theme()
{
    const theme_colours &colours = theme_of(theme_name);
    // A theme of its own colours the whole program, menus, scroll bar,
    // start page and dialogs; the desktop's leaves them to the desktop.
    QPalette palette = desktop_palette();
    if (!theme_name.isEmpty()) {
        palette = QPalette(mixed(colours.base, colours.text, 0.10), colours.base);
        palette.setColor(QPalette::ButtonText, colours.text);
        palette.setColor(QPalette::AlternateBase, mixed(colours.base, colours.text, 0.05));
        palette.setColor(QPalette::ToolTipBase, colours.base);
        palette.setColor(QPalette::ToolTipText, colours.text);
        palette.setColor(QPalette::PlaceholderText, mixed(colours.base, colours.text, 0.5));
        palette.setColor(QPalette::Highlight, mixed(colours.base, desktop_palette().color(QPalette::Highlight), 0.8));
        palette.setColor(QPalette::HighlightedText, colours.base.lightness() < 128 ? colours.text : QColor(Qt::white));
        for (QPalette::ColorRole role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText })
            palette.setColor(QPalette::Disabled, role, mixed(colours.base, colours.text, 0.45));
    }
    QApplication::setPalette(palette);
    palette.setColor(QPalette::Text, colours.text);
    palette.setColor(QPalette::Base, colours.base);
    palette.setColor(QPalette::Window, colours.base);
    palette.setColor(QPalette::WindowText, colours.text);
    for (QWidget *widget : std::initializer_list<QWidget *>{ screen_area, text_view, text_view->viewport(), grid_view,
                                                             status_view, start_page, recent_list, recent_list->viewport() }) {
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    paint_screen(screen_background);
    text_view->setFrameShape(QFrame::NoFrame);
    // Text already shown keeps its formats: reformat it in the new colours.
    text_view->viewport()->update();
    grid_view->update();
    status_view->update();
    measure_view(true);
}


// The screen's colour: the reading area, its margins and the grid's
// blank cells.
void my_window::paint_screen(int background)
{
    screen_background = background;
    QColor colour = story_colour(background, theme_of(theme_name).base);
    for (QWidget *widget : std::initializer_list<QWidget *>{ screen_area, text_view, text_view->viewport(), grid_view }) {
        if (widget->palette().color(QPalette::Window) == colour)
            continue;
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
    }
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
// columns (of the digit 0) and rows of the text face. The text is a
// column of at most reading_columns columns, centred with
// margins of two ems at least; the upper window's cells are the same
// columns over it, and the same rows. The rows are those of the upper
// window and the text view together, which the upper window's height
// does not change. fonts says the faces may have changed.
void my_window::measure_view(bool fonts)
{
    // Only the one main window speaks for the view (win is set once the
    // constructor has returned).
    if (!text_view || (win && win != this))
        return;
    end_kept_in_view kept(text_view);
    QFontMetricsF plain(text_font);
    qreal em = QFontInfo(text_font).pixelSize();
    qreal column_width = plain.horizontalAdvance(QChar('0'));
    qreal line_pitch = plain.lineSpacing() * line_spacing;
    qreal left = text_view->set_column(reading_columns * column_width + 2 * text_view->document()->documentMargin() +
                                           my_view::cursor_width + 1,
                                       2 * em, em / 2);
    qreal room = text_view->line_room();
    qreal height = screen_area->height() - text_view->column_margins().top() - text_view->column_margins().bottom();
    int columns = std::clamp((int)std::floor(room / column_width), 1, (int)MAX_SCREEN_COLS);
    int rows = std::clamp((int)std::floor(height / line_pitch), 1, 255);

    if (fonts || !fonts_measured) {
        fonts_measured = true;
        // The grid's face: the fixed-pitch one, small enough for its
        // letters (accents and descenders included) to fit a cell as the
        // text face's fit a line; spaced so that each letter takes a cell.
        QFont grid_font(fixed_family);
        grid_font.setPointSizeF(text_font.pointSizeF());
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
        text_view->set_fixed_face(grid_font, column_width - QFontMetricsF(grid_font).horizontalAdvance(QChar('M')));
        QTextCursor all(text_view->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(line_spacing * 100, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(spaced);
    }
    grid_geometry cells;
    cells.column_width = column_width;
    cells.row_height = line_pitch;
    cells.left = left;
    cells.right = left + text_view->viewport()->width();
    grid_view->set_geometry(cells, grid_cell_font);
    status_view->set_geometry(cells);
    status_view->setFixedHeight((int)std::ceil(line_pitch + em / 2));

    int foreground = story_colour_number(text_view->palette().color(QPalette::Text));
    int background = story_colour_number(text_view->palette().color(QPalette::Base));
    bool proportional = plain.horizontalAdvance('i') != plain.horizontalAdvance('m');
    view_metrics now{ .width = room, .columns = columns, .rows = rows, .proportional = proportional,
                      .text_font = text_font, .foreground = foreground, .background = background };
    QMutexLocker lock(&metrics_lock);
    if (now == metrics)
        return;
    metrics = now;
    metrics_generation++;
}

// The window's size for a full reading column between margins of three
// ems, and 28 lines.
QSize my_window::default_size()
{
    QFontMetricsF plain(text_font);
    qreal em = QFontInfo(text_font).pixelSize();
    int width = (int)std::ceil(reading_columns * plain.horizontalAdvance(QChar('0')) + my_view::cursor_width + 1 +
                               6 * em + text_view->verticalScrollBar()->sizeHint().width()) + 1;
    int height = (int)std::ceil(28 * plain.lineSpacing() * line_spacing + em) + menuBar()->sizeHint().height();
    return QSize(width, height);
}

// Gives the window that size where it is, moved up and left as far as it
// must be to lie wholly on its screen's free area, and made smaller only
// where even that area is too small for it.
void my_window::fit_on_screen(QSize size)
{
    QRect room = screen()->availableGeometry();
    QSize frame = frameGeometry().size() - geometry().size();
    resize(size.boundedTo(room.size() - frame));
    QRect outer = frameGeometry();
    QPoint place(std::max(room.left(), std::min(outer.left(), room.right() + 1 - outer.width())),
                 std::max(room.top(), std::min(outer.top(), room.bottom() + 1 - outer.height())));
    if (place != outer.topLeft())
        move(place);
}

void my_window::save_settings()
{
    QSettings kept(settings_owner, settings_name);
    kept.setValue("font/family", text_font.family());
    kept.setValue("font/size", text_font.pointSize());
    kept.setValue("font/fixed", fixed_family);
    kept.setValue("view/theme", theme_name);
    kept.setValue("view/columns", reading_columns);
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
    keep_game_on_close();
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
            // The name's completion list is a popup window of its own: it
            // would stay over the game, taking its keys, when the panel
            // closes. The keys go back to the game.
            connect(file_panel, &QDialog::finished, this, [this] {
                const QList<QCompleter *> completers = file_panel->findChildren<QCompleter *>();
                for (QCompleter *completer : completers)
                    completer->popup()->hide();
                activateWindow();
                text_view->setFocus();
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
    if (!playable(QFile::decodeName(path)))
        return;
    start_run(path.constData(), true);
}

// A story that would not start is said in a sentence, in a box and on
// the start page (when no game is in progress), and the run is not
// started; a game in progress goes on.
bool my_window::playable(const QString &path)
{
    QString problem = story_problem(path);
    if (problem.isEmpty())
        return true;
    exit_status = 1;
    fputs(qPrintable(problem + "\n"), stderr);
    fflush(stderr);
    if (!game_in_progress()) {
        start_message->setText(problem);
        start_message->show();
        pages->setCurrentWidget(start_page);
    }
    show_error(problem, path);
    return false;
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
    if (playable(QFile::decodeName(path)))
        start_run(path, false);
}

// Starts the story shown anew.
void my_window::restart_story()
{
    if (story_shown.isEmpty())
        return;
    QByteArray path = QFile::encodeName(story_shown);
    confirm_abandon([this, path] {
        fresh_start = true;
        start_run(path.constData(), true);
    });
}

// A new run begins only after the old one has gone: its thread joined, the
// core's state released and reset, and (for a new game) the pending output
// emptied. A run still computing is asked to stop and the new one starts
// when its end arrives, so that the window never waits on it. The argument
// vector is rebuilt then, since the old run's core may still point into
// the old one.
void my_window::start_run(const char *path, bool new_game)
{
    std::string story = path;
    if (!end_current_run(false)) {
        story_after_stop = story;
        new_game_after_stop = new_game;
        return;
    }
    if (new_game)
        Be_reset_output();
    paint_screen(1);

    for (char *&arg : my_argv)
        free(arg);
    my_argc = 2;
    my_argv[0] = static_cast<char *>(calloc(10, 1));
    my_argv[1] = strdup(story.c_str());
    owns_arguments = true;
    story_shown = QFile::decodeName(story.c_str());
    setWindowTitle(story_title(story_shown) + " \u2014 BeQuib");
    note_recent(QFileInfo(story_shown).absoluteFilePath());
    fill_start_page();
    start_message->hide();
    pages->setCurrentWidget(game_page);
    measure_view();
    restart_item->setEnabled(true);
    text_view->setFocus();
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
    kept_game_action = fresh_start ? KEPT_FORGET : keep_item->isChecked() ? KEPT_TAKE_UP : KEPT_LEAVE;
    fresh_start = false;
    run_active = true;
    interp_thread = std::thread(thread_func, this);
}

// Wakes the run wherever it waits and lets it unwind, and asks a busy run
// to stop between two instructions. Whether it has gone (its thread
// joined, the core reset): at once when it was not running or wait is
// set; otherwise when its end message arrives (run_ended).
bool my_window::end_current_run(bool wait)
{
    if (prompt_dialog) {
        prompt_dialog->disconnect(this);
        prompt_dialog->close();
    }
    if (!interp_thread.joinable())
        return true;
    run_abandoned = true;
    stop_requested.store(true, std::memory_order_relaxed);
    {
        QMutexLocker lock(&key_lock);
        key_arrived.wakeAll();
    }
    input_ready.release();
    call_done.release();
    if (!wait && run_active)
        return false;
    interp_thread.join();
    reset_core_state();
    stop_requested = false;
    return true;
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
    stop_requested = false;
    if (result->status < 0) {
        // A run given up: the story waiting for its end starts now.
        std::string story = std::move(story_after_stop);
        story_after_stop.clear();
        if (!story.empty())
            start_run(story.c_str(), new_game_after_stop);
        return;
    }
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
    input_run = message->run;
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
    // A line typed in the upper window shows there (the grid has it).
    if (asked->grid_cursor) {
        text_view->show_input_cursor(-1);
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
void my_window::hand_over(typed_key key, bool last)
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
    typed_key key{ typed->key, typed->row, typed->column };
    // A key takes the view back to where the input is; a click stays
    // where it was made.
    if (key.key != CLICK_KEY && key.key != DOUBLE_CLICK_KEY) {
        QScrollBar *bar = text_view->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    // The reply to this input is read from the line it was typed on.
    int typed_on = text_view->document()->findBlock(echo_start).position();
    switch (input_mode) {
    case 1:
        key.key = my_view::single_key(key.key);
        if (key.key < 0)
            return;
        hand_over(key, true);
        reply_anchor = typed_on;
        text_view->show_input_cursor(-1);
        grid_view->hide_cursor();
        return;
    case 0:
        hand_over(key, key.key == ZKEY_ENTER);
        if (key.key == ZKEY_ENTER) {
            text_view->show_input_cursor(-1);
            reply_anchor = typed_on;
        }
        return;
    default:
        return;
    }
}

void my_window::click(int key, int row_in_text, int column)
{
    int above = std::max(status_view->isVisible() ? 1 : 0, grid_view->isVisible() ? grid_view->last_row() : 0);
    QCoreApplication::postEvent(this, new window_message(MSG_KEY_DOWN, key_message{ key, above + row_in_text, column }));
}

// ---------------------------------------------------------------- the text view

// Every insertion into the text view comes here.
void my_window::add_text(const std::string &text, const run_style &style)
{
    text_view->forget_end();
    QTextCursor cursor(text_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(view_text(text), text_view->format_of(style));
    follow_text();
    if (text_view->input_cursor() >= 0)
        text_view->show_input_cursor(text_view->document()->characterCount() - 1);
}

// The view goes to the end of the text, but never so far that the line
// the reply began on leaves it: the rest waits under the "more" mark.
void my_window::follow_text()
{
    QScrollBar *bar = text_view->verticalScrollBar();
    int target = bar->maximum();
    if (reply_anchor >= 0) {
        QTextCursor anchor(text_view->document());
        anchor.setPosition(std::min(reply_anchor, text_view->document()->characterCount() - 1));
        int top = text_view->cursorRect(anchor).top() + bar->value();
        target = std::min(std::max(top, bar->value()), target);
    }
    following = true;
    bar->setValue(target);
    following = false;
    update_more_mark();
}

// Scrolled to the end by the player, who has then read everything: new
// text is read from the last line on.
void my_window::scrolled()
{
    QScrollBar *bar = text_view->verticalScrollBar();
    if (!following && reply_anchor >= 0 && bar->value() >= bar->maximum())
        reply_anchor = text_view->document()->lastBlock().position();
    update_more_mark();
}

bool my_window::more_to_read() const
{
    const QScrollBar *bar = text_view->verticalScrollBar();
    return bar->value() < bar->maximum() && reply_anchor >= 0;
}

// Shown at the foot of the view while text is below it.
void my_window::update_more_mark()
{
    bool more = more_to_read();
    if (more) {
        QRect area = text_view->viewport()->geometry();
        QSize size = more_mark->sizeHint() + QSize(more_mark->fontMetrics().averageCharWidth() * 2, 0);
        more_mark->setGeometry(area.center().x() - size.width() / 2, area.bottom() + 1 - size.height(),
                               size.width(), size.height());
        more_mark->raise();
    }
    more_mark->setVisible(more);
}

bool my_window::page_key(const QKeyEvent *event)
{
    QScrollBar *bar = text_view->verticalScrollBar();
    bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        if (!more_to_read() || control)
            return false;
        [[fallthrough]];
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return true;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!control)
            return false;
        bar->setValue(event->key() == Qt::Key_Home ? 0 : bar->maximum());
        return true;
    default:
        return false;
    }
}

bool my_window::page_on_click()
{
    if (!more_to_read())
        return false;
    text_view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    return true;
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

// A game waiting at a read is kept at once. One computing is asked to
// stop between two instructions, which comes within microseconds unless
// the run waits for this thread: the calls it waits on are run here
// meanwhile, and the wait has a bound all the same. The run, given up
// then, ends without forgetting what was kept.
bool my_window::keep_game_on_close()
{
    if (!keep_item->isChecked() || !game_in_progress())
        return false;
    if (keep_game(last_screen()))
        return true;
    // A run waiting for the player's file name keeps nothing new.
    if (prompt_dialog)
        return false;
    ask_stop_for_keep();
    QDeadlineTimer deadline(stop_wait_ms);
    bool kept = false;
    for (;;) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        stop_keep_state state = stop_for_keep_state(5);
        if (state == STOP_PARKED) {
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
            kept = keep_stopped_game(last_screen());
            break;
        }
        // It may come to a read before it sees the request.
        if (run_waits_at_read() && keep_game(last_screen())) {
            kept = true;
            break;
        }
        if (state == STOP_REFUSED || deadline.hasExpired())
            break;
    }
    run_abandoned = true;
    end_stop_for_keep();
    return kept;
}

// The text from the first line a full view at the end would show.
QString my_window::last_screen() const
{
    QTextDocument *document = text_view->document();
    int lines = 0;
    QTextBlock block = document->lastBlock();
    QTextBlock first = block;
    for (; block.isValid(); block = block.previous()) {
        int count = block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
        if (lines + count > view_rows() && lines > 0)
            break;
        lines += count;
        first = block;
    }
    QTextCursor cursor(document);
    cursor.setPosition(first.position());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    int echo = text_view->input_cursor() >= 0 ? echo_start - first.position() : -1;
    QString text = cursor.selection().toPlainText();
    // What was being typed is not the story's: the read starts again empty.
    if (echo >= 0 && echo <= text.size())
        text.truncate(echo);
    return text;
}

void my_window::show_kept_screen(const QString &text)
{
    clear_text();
    run_style notice;
    notice.style = STYLE_ITALIC;
    add_text(kept_game_notice, notice);
    add_text("\n\n", run_style{});
    add_text(text.toStdString(), run_style{});
}

void my_window::bell()
{
    QApplication::beep();
    bells++;
}

void my_window::clear_text()
{
    reply_anchor = -1;
    text_view->forget_end();
    text_view->clear();
    echo_start = 0;
}
