// The bridge between the interpreter core and the window: the state that
// the interpreter thread and the window's thread share, and the Be_
// functions through which the terminal interface reaches the window.
#ifndef BEQUIB_BEIO_H
#define BEQUIB_BEIO_H

#include <QSemaphore>
#include <atomic>

class my_window;

// The one main window, for the program's whole life.
extern my_window *win;

// The argument vector of the current run: {"", story path}.
extern int my_argc;
extern char *my_argv[2];

// The pending text line (UTF-8) and the status line (a character per
// column), interpreter thread only, except between runs.
extern char output_buffer[258];
extern int buffer_idx;
extern char32_t status_buffer[257];
extern int status_idx;
extern bool in_status_window;

// One-shot hand-off of a finished line or key from the window's thread to
// the interpreter thread; starts at 0 and is released once per input.
extern QSemaphore input_ready;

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

// Tests: end_run unwinds the interpreter thread instead of ending the
// process, so that a run simply ends and the window stays to be looked at.
extern bool be_unwind_at_end;

// Thrown on the interpreter thread to unwind through the core.
struct run_abandon {};
struct run_end {
    int status;
};

// The interpreter thread's body: one run of the core.
int thread_func(void *data);

// Throws run_abandon when the window's thread has given this run up.
void check_abandoned();

// Output bridge (interpreter thread).
void Be_display_char(int c);
void Be_scroll_line();
void Be_select_status_window();
void Be_select_text_window();
void Be_move_cursor(int row, int column);
void Be_clear_screen();

// Input bridge (interpreter thread).
int Be_input_line(int max_size, char32_t *buffer, int timeout, int *read_size);
int Be_input_character();

// Empties the pending line and directs output to the text window; called
// by the window's thread between two runs.
void Be_reset_output();

#endif
