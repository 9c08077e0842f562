// The main window: menus, the status line, the story text, the
// interpreter thread and the hand-off of typed input.
#ifndef BEQUIB_MY_WINDOW_H
#define BEQUIB_MY_WINDOW_H

#include <QEvent>
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <variant>

#include "beio.h"

class QFileDialog;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QMessageBox;
class my_grid;
class my_status;
class my_view;

// Where the settings are kept (QSettings' organization and application).
extern const char settings_owner[];
extern const char settings_name[];

// A four-character message code, as its characters read from left to right.
constexpr quint32 message_code(const char (&text)[5])
{
    return (quint32)(unsigned char)text[0] << 24 | (quint32)(unsigned char)text[1] << 16 |
           (quint32)(unsigned char)text[2] << 8 | (quint32)(unsigned char)text[3];
}

enum : quint32 {
    MSG_ABOUT = message_code("abut"),
    MSG_NEW_GAME = message_code("newg"),
    MSG_QUIT = message_code("quit"),
    MSG_FONT_FAMILY = message_code("ffam"),
    MSG_FONT_SIZE = message_code("fsiz"),
    MSG_PICK = message_code("pick"),
    MSG_KEY_DOWN = message_code("keyd"),
    MSG_KEY_UP = message_code("keyu"),
    MSG_PREVIEW_INPUT = message_code("pvop"),
    MSG_LOAD = message_code("load"),
    MSG_SAVE = message_code("save"),
    MSG_REVIEW_INPUT = message_code("rvop"),
    MSG_FILE_DIALOG = message_code("fdlg"),
    MSG_RUN_ENDED = message_code("done"),
};

// The payloads of the window's messages, one type for each code that
// carries something; a message whose payload is not of its code's type
// is ignored.
struct key_message {                    // 'keyd', 'keyu'
    int key = 0;                        // the key's code (my_view::key_code)
    int row = 0, column = 0;            // a click's cell, as the story counts the screen's
};
struct font_family_message {            // 'ffam'
    QString family;
};
struct font_size_message {              // 'fsiz'
    int size = 0;
};
struct pick_message {                   // 'pick'
    QStringList refs;                   // file paths
};
// 'pvop': the interpreter thread asks for input.
struct input_request {
    int mode = 2;                       // 0 a line, 1 a key (2: none)
    bool keep = false;                  // the request whose time ran out goes on
    int timeout = 0;
    unsigned request = 0;               // its number, for the keys
    bool grid_cursor = false;           // a key or a line is read in the upper window
    run_style style;                    // of the echo
    // For a line, what the editor holds, and the count of the story's
    // characters it began with.
    QString line;
    int cursor = 0;
    int preloaded = 0;
};
struct dialog_request {                 // 'fdlg'
    int kind = 0;                       // the core's kind of file-name prompt
    QByteArray default_name;
};
struct run_result {                     // 'done'
    int status = 0;
    QString message;                    // a fatal error's text
};
using message_payload = std::variant<std::monostate, key_message, font_family_message, font_size_message,
                                     pick_message, input_request, dialog_request, run_result>;

// A message for the window, posted to it and handled on its thread in
// posting order. run is the run that posted it, for messages of the
// interpreter thread (0 for others).
class window_message : public QEvent {
public:
    explicit window_message(quint32 what, message_payload payload = {}, unsigned run = 0);
    static QEvent::Type type();

    // The payload, when it is of type T.
    template <class T> const T *get() const { return std::get_if<T>(&payload); }

    quint32 what;
    message_payload payload;
    unsigned run;
};

class my_window : public QMainWindow {
public:
    my_window(QRect frame, const char *story_path);
    ~my_window() override;

    void MessageReceived(window_message *message);
    bool QuitRequested();
    void do_new_game_requester();
    void handle_selected_file(window_message *message);
    void run_quib(const char *path);
    void handle_key_pressed(window_message *message);
    // A click (CLICK_KEY or DOUBLE_CLICK_KEY) at a row of the text view's
    // lines (1 the first shown) and a column, for the story as the screen's
    // cell below the upper window.
    void click(int key, int row_in_text, int column);

    // Appends text (UTF-8) in a style to the text view. Window's
    // thread only.
    void add_text(const std::string &text, const run_style &style);
    // Shows the line being typed after the prompt, in place of its echo
    // so far, with the input cursor before its character cursor.
    void show_echo(const QString &line, int cursor);
    // Takes the echo away while the story's routine runs after a time limit.
    void hide_echo();
    // Shows the upper window: the status line of versions 1 to 3 in the
    // status view, the other rows in the grid view.
    void show_grid(const grid_snapshot &grid);
    // Empties the text view.
    void clear_text();
    // Paints the screen (the reading area and its margins, the grid's
    // blank cells) in the story's colour number background; 1 is the
    // theme's.
    void paint_screen(int background);
    int screen_background = 1;
    // Reading a long reply: the view keeps the line the reply began on
    // (reply_anchor, a document position; -1 none) in view, and shows
    // the "more" mark while text is below it. Space (then), Page Down or
    // a click shows the next page; Page Up, Page Down, Ctrl+Home and
    // Ctrl+End scroll at any time. Whether the view took the key or click.
    bool page_key(const QKeyEvent *event);
    bool page_on_click();
    bool more_to_read() const;
    QLabel *more_mark = nullptr;
    int reply_anchor = -1;
    // The desktop's beep (a story's sound, a key the line editor refuses).
    void bell();
    int bells = 0;                      // beeps so far
    // The game taken up again: its last screenful, under a line that says so.
    // How long closing waits for a computing game to stop (it stops within
    // microseconds unless something holds it).
    static constexpr int stop_wait_ms = 2000;
    static constexpr char kept_game_notice[] = "Your game goes on where you left it. File > Restart starts it anew.";
    void show_kept_screen(const QString &text);
    // Keeps the game in progress, when the setting asks for it and the
    // story waits for input; whether it was kept.
    bool keep_game_on_close();
    QString last_screen() const;
    QAction *keep_item = nullptr;       // File > Keep the Game on Close

    // A story file dropped on the window plays as if picked, once the
    // player agrees to abandon a game in progress.
    void drop_story(const QString &path);
    // The theme: "light", "dark", "sepia", or empty for the desktop's.
    void set_theme(const QString &name);
    // Whether a story is being played (a run has started and not ended).
    bool game_in_progress() const;
    // The font and the window's size and place, kept between runs.
    void save_settings();
    // The stories played last, newest first (at most recent_count), and
    // a story put at their head.
    static constexpr int recent_count = 10;
    QStringList recent_stories() const;
    void note_recent(const QString &path);

    // The view's size in columns and rows of the text font, as the core
    // gets it (measured on each resize and font change).
    int view_columns() const;
    int view_rows() const;
    void measure_view(bool fonts = false);

    // The reading column: at most reading_columns columns (widths of the
    // text face's 0) wide, about 70 characters of running text by
    // default; its lines line_spacing times the face's spacing apart.
    int reading_columns = 66;
    static constexpr qreal line_spacing = 1.3;

    // The start page and the game's page, one of them shown.
    QStackedWidget *pages = nullptr;
    QWidget *start_page = nullptr;
    QWidget *game_page = nullptr;
    QPushButton *open_button = nullptr;
    QListWidget *recent_list = nullptr;
    QLabel *start_title = nullptr;
    QLabel *recent_title = nullptr;
    QLabel *start_message = nullptr;        // why the story picked did not play

    my_view *text_view = nullptr;
    my_status *status_view = nullptr;
    my_grid *grid_view = nullptr;
    std::thread interp_thread;
    // The story to start once the run asked to stop has ended, and whether
    // as a new game (start_run's arguments); empty when none waits.
    std::string story_after_stop;
    bool new_game_after_stop = false;
    QFont status_font;
    QFont text_font;
    QString fixed_family;               // the grid's and fixed text's face
    QString theme_name;                 // "light", "dark", "sepia"; empty: the desktop's
    QFileDialog *file_panel = nullptr;
    // The input the window takes keys for, as the last 'pvop' asked (0 a
    // line, 1 a key) until it is complete (2).
    int input_mode = 2;

    // Where the echo of the line being typed begins: the end of the text
    // when this input was asked for (or where the story's pre-loaded
    // text shows there), so that the prompt, whatever its length, stays
    // in front of it.
    int echo_start = 0;
    // Input requests ('pvop') taken so far, the run of the last one, and
    // runs whose end was shown.
    int input_requests = 0;
    unsigned input_run = 0;
    int runs_ended = 0;
    // Set while the window takes keys for an input whose 'pvop' it has
    // handled: a key queued before that belongs to no input and is lost.
    // A line's time limit leaves it set: what is typed while the story's
    // routine runs goes on into the line.
    bool awaiting_keys = false;

    // The dialogs of the moment, for whoever needs to look at them.
    QPointer<QFileDialog> prompt_dialog;
    QPointer<QMessageBox> question_box;
    QPointer<QMessageBox> error_box;

    // Runs work now, or, while the About box is up, once it has gone: the
    // box holds up the window's messages and the interpreter thread's view
    // accesses, in their order.
    void run_in_order(std::function<void()> work);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void build_menus();
    void show_about();
    void set_text_font(const QFont &font);
    void fill_font_menus();
    void fill_recent_menu();
    void restart_story();
    void zoom(int direction);
    void apply_theme();
    void follow_text();
    void update_more_mark();
    void scrolled();
    bool following = false;             // follow_text moves the view
    void start_run(const char *path, bool new_game);
    bool end_current_run(bool wait);
    void take_input_request(window_message *message);
    void hand_over(typed_key key, bool last);
    void open_file_dialog(window_message *message);
    void run_ended(window_message *message);
    void show_error(const QString &text, const QString &story);
    bool playable(const QString &path);
    void confirm_abandon(std::function<void()> then);
    QSize default_size();
    void fit_on_screen(QSize size);

    bool fonts_measured = false;
    QFont grid_cell_font;
    QMenu *family_menu = nullptr;
    QMenu *fixed_menu = nullptr;
    QMenu *size_menu = nullptr;
    QMenu *recent_menu = nullptr;
    void build_start_page();
    void fit_start_page();
    void fill_start_page();
    QAction *restart_item = nullptr;

    run_style echo_style;
    QWidget *screen_area = nullptr;     // the grid view and the text view
    int about_depth = 0;
    std::deque<std::function<void()>> deferred;
    bool owns_arguments = false;
    bool fresh_start = false;           // the next run starts anew (Restart)
    QString story_shown;

};

#endif
