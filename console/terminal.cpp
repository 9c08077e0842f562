// The console's terminal interface: each call goes to plain mode or to
// full screen, whichever initialize_screen chose. Before that (usage and
// story-file errors) and after reset_screen the console is plain.
#include "console.h"

bool full_screen_possible;
bool full_screen;

void initialize_screen()
{
    full_screen = full_screen_possible && !plain_screen && full::initialize_screen();
    if (!full_screen)
        plain::initialize_screen();
}

void reset_screen()
{
    if (full_screen)
        full::reset_screen();
    else
        plain::reset_screen();
}

void restart_screen()
{
}

static NOINLINE void display_other(int c)
{
    if (full_screen)
        full::display_char(c);
    else
        plain::display_other(c);
}

// The text path. Plain mode's ASCII in the lower window goes straight into
// the pending line; plain::direct is never set in full screen, so that the
// choice of mode costs this path nothing.
void display_char(int c)
{
    if (UNLIKELY(!plain::direct || c < 32 || c >= 0x80)) {
        display_other(c);
        return;
    }
    plain::pending[plain::pending_length++] = (char)c;
    if (UNLIKELY(plain::pending_length >= plain::PENDING_LIMIT))
        plain::write_pending();
}

void scroll_line()
{
    if (full_screen)
        full::scroll_line();
    else
        plain::display_other(10);
}

// Plain mode erases nothing: what it wrote stays above.
void clear_line()
{
    if (full_screen)
        full::clear_line();
}

void clear_screen()
{
    if (full_screen)
        full::clear_screen();
}

void clear_status_window()
{
    if (full_screen)
        full::clear_status_window();
}

void clear_text_window()
{
    if (full_screen)
        full::clear_text_window();
}

void create_status_window()
{
    if (full_screen)
        full::create_status_window();
}

void delete_status_window()
{
    if (full_screen)
        full::delete_status_window();
}

void select_status_window()
{
    if (full_screen)
        full::select_status_window();
    else
        plain::select_status_window();
}

void select_text_window()
{
    if (full_screen)
        full::select_text_window();
    else
        plain::select_text_window();
}

void move_cursor(int row, int column)
{
    if (full_screen)
        full::move_cursor(row, column);
    else
        plain::move_cursor(row, column);
}

void get_cursor_position(int *row, int *column)
{
    if (full_screen)
        full::get_cursor_position(row, column);
    else
        plain::get_cursor_position(row, column);
}

void save_cursor_position()
{
}

void restore_cursor_position()
{
}

// Both modes take the style and colours from the core's text_style and
// text_foreground/background when they show text.
void set_attribute(int attribute)
{
    (void)attribute;
}

void set_colours(int foreground, int background)
{
    (void)foreground;
    (void)background;
}

int input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    if (full_screen)
        return full::input_line(max_size, buffer, timeout, read_size);
    return plain::input_line(max_size, buffer, timeout, read_size);
}

int input_character(int timeout)
{
    if (full_screen)
        return full::input_character(timeout);
    return plain::input_character(timeout);
}

void more_prompt()
{
    if (full_screen)
        full::more_prompt();
    else
        plain::more_prompt();
}

int codes_to_text(int code, char *text)
{
    if (full_screen)
        return full::codes_to_text(code, text);
    return plain::codes_to_text(code, text);
}

// Every character takes one column, in both modes: the core wraps by
// count. (Full screen wraps a line it cannot show in the width itself.)
int fit_line(const char32_t *line_buffer, int length, int max_width)
{
    (void)line_buffer;
    return length < max_width;
}

int print_status(int count, char *items[])
{
    (void)count;
    (void)items;
    return 0;
}

void set_font(int font_number)
{
    (void)font_number;
}

// The bell is the one sound the console plays.
void sound(int count, zword_t *operand)
{
    if (sound_is_bell(count, operand))
        display_char(7);
}

void file_cleanup(const char *file_name, int kind)
{
    (void)file_name;
    (void)kind;
}

// The console has no dialog: the core asks for file names on the screen.
int file_dialog(char *result, const char *default_name, int kind)
{
    (void)result;
    (void)default_name;
    (void)kind;
    return -1;
}

void end_run(int status)
{
    if (full_screen)
        full::end_run(status);
    plain::end_run(status);
}
