// The main window: menus, the status line, the story text, the
// interpreter thread and the hand-off of typed input.
#ifndef BEQUIB_MY_WINDOW_H
#define BEQUIB_MY_WINDOW_H

#include <QEvent>
#include <QFont>
#include <QMainWindow>
#include <QVariantMap>
#include <atomic>
#include <deque>
#include <functional>
#include <thread>

class QFileDialog;
class QLabel;
class my_view;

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
};

// A message for the window, posted to it and handled on its thread in
// posting order. Fields: "key" (int, one byte), "family" (string), "size"
// (int), "refs" (list of file paths). run is the run that posted it, for
// messages of the interpreter thread (0 for others).
class window_message : public QEvent {
public:
    explicit window_message(quint32 what, QVariantMap fields = {}, unsigned run = 0);
    static QEvent::Type type();

    quint32 what;
    QVariantMap fields;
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

    // Appends text (UTF-8) to the text view; with replace_input it first
    // removes the echo of the line being typed. Window's thread only.
    void add_line(const char *text, bool replace_input);
    // Shows text (UTF-8, up to the first zero) in the status view.
    void show_status(const char *text);
    // Empties the text view.
    void clear_text();

    my_view *text_view = nullptr;
    QLabel *status_view = nullptr;
    std::thread interp_thread;
    QFont status_font;
    QFont text_font;
    QFileDialog *file_panel = nullptr;
    char line_buffer[260];
    int line_length = 0;
    std::atomic<int> input_mode{2};
    int cursor_column = 1;
    int cursor_row = 1;

    // Where the echo of the line being typed begins: the end of the text
    // when this input was asked for, so that the prompt, whatever its
    // length, stays in front of it.
    int echo_start = 0;
    // Input requests ('pvop') taken so far.
    int input_requests = 0;
    // Set while the window takes keys for an input whose 'pvop' it has
    // handled: a key queued before that belongs to no input and is lost,
    // even when the interpreter thread has already changed input_mode.
    bool awaiting_keys = false;

    // Runs work now, or, while the About box is up, once it has gone: the
    // box holds up the window's messages and the interpreter thread's view
    // accesses, in their order.
    void run_in_order(std::function<void()> work);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build_menus();
    void show_about();
    void set_text_font(const QFont &font);
    void start_run(const char *path, bool new_game);
    void end_current_run();

    int about_depth = 0;
    std::deque<std::function<void()>> deferred;
};

#endif
