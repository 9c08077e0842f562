// The bridge between the interpreter core and the window: the state that
// the interpreter thread and the window's thread share, and the Be_
// functions through which the terminal interface reaches the window.
#ifndef BEQUIB_BEIO_H
#define BEQUIB_BEIO_H

#include <QFont>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <vector>

#include "extern.h"

class my_window;

// The one main window, for the program's whole life.
extern my_window *win;

// The argument vector of the current run: {"", story path}.
extern int my_argc;
extern char *my_argv[2];

// How lower-window text looks: the story's text-style bits (STYLE_), its
// colours (the Z-machine's numbers: 1 the default, 2 to 9 black, red,
// green, yellow, blue, magenta, cyan, white), its font (3 and 4 are
// fixed pitch) and the header's fixed-pitch bit.
struct run_style {
    int style = 0;
    int foreground = 1;
    int background = 1;
    int font = 1;
    bool header_fixed = false;  // the header's bit asks for fixed pitch

    bool fixed() const;
    // The font variant the style is drawn in: bit 0 bold, 1 italic, 2 fixed.
    int variant() const;
    bool operator==(const run_style &other) const = default;
};

// The pending text line (interpreter thread only, except between runs):
// up to 256 characters in UTF-8, all in text_now's style.
enum { OUTPUT_BUFFER_SIZE = 4 * 256 };
extern char output_buffer[OUTPUT_BUFFER_SIZE + 2];
extern int buffer_idx;
extern bool in_status_window;
extern run_style text_now;

// A copy of the rows of the core's upper window that the window shows,
// taken on the interpreter thread and handed to the window's. Rows 1 to
// rows: the upper window, and below it rows that a taller one drew (a
// quote box), kept until the player's next input.
struct grid_snapshot {
    int rows = 0;
    int columns = 0;
    bool status_line = false;           // row 1 is the status line (versions 1 to 3)
    int cursor_row = 0, cursor_column = 0;  // where a key is read in the upper window; 0: elsewhere
    std::vector<grid_cell> cells;       // rows * columns, row by row

    const grid_cell &at(int row, int column) const { return cells[(size_t)(row - 1) * columns + column - 1]; }
};

// What the text view can hold, measured by the window's thread whenever
// its size or font changes, for the interpreter thread's screen size.
struct view_metrics {
    qreal width = 0;            // pixels a line of text may take
    int columns = 80, rows = 24;
    bool proportional = true;   // the text face
    QFont text_font;            // the text face itself
    int foreground = 0, background = 0;     // the view's colours as the story's numbers

    bool operator==(const view_metrics &) const = default;
};
extern QMutex metrics_lock;
extern view_metrics metrics;
extern std::atomic<unsigned> metrics_generation;     // counts the changes

// One-shot hand-off of a file dialog's answer from the window's thread to
// the interpreter thread; starts at 0 and is released once per request
// (answer_dialog), and to wake a run that is given up.
extern QSemaphore input_ready;

// The answer of a file dialog: a file name chosen, or none (cancelled).
struct dialog_answer {
    bool chosen = false;
    QByteArray name;
};
// Hands the answer to the interpreter thread waiting for it (window's thread).
void answer_dialog(const dialog_answer &answer);

// The keys typed for the input the window takes them for: the window's
// thread adds them, the interpreter thread takes them in order. A request
// counts the input requests of the interpreter thread; keys belong to
// request accepting (the one whose 'pvop' the window has handled), and a
// new request leaves the keys of the ones before it behind. Both under
// key_lock; key_arrived wakes the interpreter thread.
struct typed_key {
    int key = 0;                        // my_view::key_code's
    int row = 0, column = 0;            // a click's cell (CLICK_KEY, DOUBLE_CLICK_KEY)
};
struct key_queue {
    std::deque<typed_key> keys;
    unsigned accepting = 0;
};
extern QMutex key_lock;
extern QWaitCondition key_arrived;
extern key_queue typed_keys;
// Time limits that ran out (for the tests to follow a timed read).
extern std::atomic<unsigned> input_timeouts;

// Completion of a view access made on behalf of the interpreter thread.
extern QSemaphore call_done;

// Set by the window's thread to make the current run unwind at its next
// terminal call (or at once when it waits).
extern std::atomic<bool> run_abandoned;

// Counts the runs started; written by the window's thread only while no
// interpreter thread runs. Work queued by an older run is dropped.
extern unsigned run_number;

// True from the start of an interpreter thread to the end of its body.
extern std::atomic<bool> run_active;

// The status the last run ended with (end_run), -1 when it was abandoned.
extern std::atomic<int> run_end_status;

// The program's exit status (window's thread): 1 after a fatal error,
// until another story starts; 0 otherwise.
extern int exit_status;

// Thrown on the interpreter thread to unwind through the core.
struct run_abandon {};
struct run_end {
    int status;
};

// The interpreter thread's body: one run of the core.
int thread_func(void *data);

// Throws run_abandon when the window's thread has given this run up.
void check_abandoned();

// A story file checked as a run would start it, in a process of its own
// (the program started again to check it), so that a game in progress is
// left alone: an empty string when it would start, else the core's
// message. probe_request is the story to check when the program was
// started so (argc and argv as main has them), else null; probe_story is
// that process's whole work.
QString check_story(const QString &path);
const char *probe_request(int argc, char **argv);
int probe_story(const char *path);

// Output bridge (interpreter thread).
void Be_display_char(int c);
void Be_scroll_line();
void Be_select_status_window();
void Be_select_text_window();
void Be_move_cursor(int row, int column);
void Be_clear_screen(int first_row);
void Be_set_style(const run_style &style);
int Be_fit_line(const char32_t *line_buffer, int length, int max_width);
// Hands the window the upper window's rows when they or its size have
// changed since it last had them; with key_cursor, and the upper window
// selected, the cursor shows in it.
void Be_paint_grid(bool key_cursor);
// The upper window has taken rows from the lower one: while the lower
// window's text since the last erase has not scrolled, the grid shows it
// in its rows, and the text view holds it no more.
void Be_take_lower_rows();
// Hands the window all the story has printed, the core's pending line
// too.
void Be_flush_text();
// Shows the last screenful of a game taken up again, under a line that
// says so.
void Be_show_kept_screen(const QString &text);

// Input bridge (interpreter thread).
int Be_input_line(int max_size, char32_t *buffer, int timeout, int *read_size);
int Be_input_character(int timeout);
int Be_file_dialog(char *result, const char *default_name, int kind);

// Empties the pending line and directs output to the text window; called
// by the window's thread between two runs.
void Be_reset_output();

#endif
