// The console's two terminals: plain mode (console.cpp), text line by
// line on standard output, and full screen (curses.cpp), the screen model
// painted with ncurses. terminal.cpp is the terminal interface the core
// calls; it forwards each call to the mode chosen at start-up.
#ifndef QUIB_CONSOLE_H
#define QUIB_CONSOLE_H

#include "extern.h"

// Whether standard input and output are a terminal that can take the full
// screen (main finds out; -p can still keep the console plain), and
// whether it was taken (initialize_screen decides).
extern bool full_screen_possible;
extern bool full_screen;

namespace plain {

// The lower window's current text line, not yet written (UTF-8): the
// interface's display_char appends ASCII here itself while direct is set,
// which it is in plain mode while the lower window is selected and never
// in full screen.
enum { PENDING_LIMIT = 4096 };
extern char pending[PENDING_LIMIT + 4];
extern size_t pending_length;
extern bool direct;
void write_pending();
void display_other(int c);              // what display_char does not append itself; 10 ends the line

void initialize_screen();
void reset_screen();
void select_status_window();
void select_text_window();
void move_cursor(int row, int column);
void get_cursor_position(int *row, int *column);
int input_line(int max_size, char32_t *buffer, int timeout, int *read_size);
int input_character(int timeout);
void more_prompt();
int codes_to_text(int code, char *text);
[[noreturn]] void end_run(int status);

} // namespace plain

namespace full {

// Takes the screen: false when the terminal cannot be set up, and the
// console stays plain.
bool initialize_screen();
void reset_screen();
void display_char(int c);
void scroll_line();
void clear_line();
void clear_screen();
void clear_status_window();
void clear_text_window();
void create_status_window();
void delete_status_window();
void select_status_window();
void select_text_window();
void move_cursor(int row, int column);
void get_cursor_position(int *row, int *column);
int input_line(int max_size, char32_t *buffer, int timeout, int *read_size);
int input_character(int timeout);
void more_prompt();
int codes_to_text(int code, char *text);
void end_run(int status);              // gives the terminal back; plain mode's ends the process

} // namespace full

#endif
