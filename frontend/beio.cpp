// The terminal interface of the window program and its platform hooks.
// The core calls them on the interpreter thread; every view access is
// handed to the window's thread and waited for, so the window shows
// output in the order the core made it.
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <utility>

#include "beio.h"
#include "extern.h"
#include "my_window.h"

my_window *win;
int my_argc;
char *my_argv[2];

char output_buffer[258];
int buffer_idx;
char32_t status_buffer[257];
int status_idx;
bool in_status_window;

QSemaphore input_ready(0);
QSemaphore call_done(0);
std::atomic<bool> run_abandoned{ false };
unsigned run_number;
std::atomic<bool> run_active{ false };
std::atomic<int> run_end_status{ -1 };
bool be_unwind_at_end;

namespace {

// At program start the status line holds 61 spaces.
const bool status_buffer_set = (std::fill(status_buffer, status_buffer + 61, U' '), true);

void write_line(const char *text)
{
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// Runs work on the window's thread and waits until it is done. Work left
// queued by a run that has since been abandoned is dropped there.
template <class F> void on_window(F work)
{
    check_abandoned();
    unsigned run = run_number;
    QMetaObject::invokeMethod(
        win,
        [run, work = std::move(work)] {
            if (run != run_number)
                return;
            win->run_in_order([run, work] {
                if (run != run_number)
                    return;
                work();
                call_done.release();
            });
        },
        Qt::QueuedConnection);
    call_done.acquire();
    check_abandoned();
}

// Hands the rest of the pending text line (terminated) to the text view.
void flush_pending()
{
    output_buffer[buffer_idx] = 0;
    std::string text(output_buffer);
    buffer_idx = 0;
    if (!text.empty())
        on_window([text] { win->add_line(text.c_str(), false); });
}

void show_status_buffer()
{
    std::string text = QString::fromUcs4(status_buffer).toStdString();
    on_window([text] { win->show_status(text.c_str()); });
}

// Asks the window for input (mode 0 a line, 1 a key) and waits for it.
void wait_for_input(int mode)
{
    check_abandoned();
    win->input_mode = mode;
    QCoreApplication::postEvent(win, new window_message(MSG_PREVIEW_INPUT, {}, run_number));
    input_ready.acquire();
    check_abandoned();
}

} // namespace

void check_abandoned()
{
    if (run_abandoned.load())
        throw run_abandon{};
}

int thread_func(void *data)
{
    (void)data;
    pthread_setname_np(pthread_self(), "BeQuib");
    try {
        old_main(my_argc, my_argv);
    } catch (const run_abandon &) {
        run_end_status = -1;
    } catch (const run_end &end) {
        run_end_status = end.status;
    }
    run_active = false;
    return 0;
}

// ---------------------------------------------------------------- output bridge

// The text line holds UTF-8, the status line one character per column.
void Be_display_char(int c)
{
    if (in_status_window) {
        if (status_idx >= 0 && status_idx <= 255)
            status_buffer[status_idx++] = (char32_t)c;
    } else {
        char bytes[4];
        int n = utf8_encode((char32_t)c, bytes);
        if (buffer_idx + n <= 256) {
            memcpy(output_buffer + buffer_idx, bytes, n);
            buffer_idx += n;
        }
    }
}

void Be_scroll_line()
{
    output_buffer[buffer_idx] = 10;
    output_buffer[buffer_idx + 1] = 0;
    if (!in_status_window) {
        buffer_idx++;
        flush_pending();
        return;
    }
    // The line end stays pending, within the line's 256 characters.
    if (buffer_idx < 256)
        buffer_idx++;
    show_status_buffer();
    in_status_window = false;
}

void Be_select_status_window()
{
    in_status_window = true;
    flush_pending();
}

void Be_select_text_window()
{
    in_status_window = false;
    show_status_buffer();
}

void Be_move_cursor(int row, int column)
{
    status_idx = column;
    win->cursor_column = column;
    win->cursor_row = row;
}

void Be_clear_screen()
{
    if (win && win->text_view)
        on_window([] { win->clear_text(); });
}

void Be_reset_output()
{
    buffer_idx = 0;
    in_status_window = false;
}

// ---------------------------------------------------------------- input bridge

int Be_input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    check_abandoned();
    if (*read_size != 0)
        write_line("*read_size != 0");
    if (timeout != 0)
        write_line("Ignoring timeout 8^(");
    flush_pending();
    wait_for_input(0);
    on_window([] { win->add_line("\n", false); });
    // Typed characters follow the preloaded ones; together they fit max_size.
    int room = max_size - *read_size;
    int n = std::min(win->line_length, room > 0 ? room : 0);
    for (int i = 0; i < n; i++)
        buffer[*read_size + i] = (unsigned char)win->line_buffer[i];
    *read_size += n;
    return 10;
}

int Be_input_character()
{
    check_abandoned();
    int start = buffer_idx;
    while (start > 0 && output_buffer[start - 1] != 10)
        start--;
    if (buffer_idx - start == MORE_PROMPT_LENGTH &&
        memcmp(output_buffer + start, MORE_PROMPT, MORE_PROMPT_LENGTH) == 0) {
        buffer_idx = start;
        return 10;
    }
    wait_for_input(1);
    return (unsigned char)win->line_buffer[0];
}

// ---------------------------------------------------------------- terminal interface

void initialize_screen()
{
    check_abandoned();
    if (screen_cols == 0)
        screen_cols = 80;
    if (screen_rows == 0)
        screen_rows = 24;
}

void reset_screen() { check_abandoned(); }

void restart_screen()
{
    check_abandoned();
    Be_clear_screen();
}

void display_char(int c)
{
    check_abandoned();
    Be_display_char(c);
}

void scroll_line()
{
    check_abandoned();
    Be_scroll_line();
}

void clear_line() { check_abandoned(); }

void clear_screen()
{
    check_abandoned();
    Be_clear_screen();
}

void clear_status_window() { check_abandoned(); }
void clear_text_window() { check_abandoned(); }
void create_status_window() { check_abandoned(); }
void delete_status_window() { check_abandoned(); }

void select_status_window()
{
    check_abandoned();
    Be_select_status_window();
}

void select_text_window()
{
    check_abandoned();
    Be_select_text_window();
}

void move_cursor(int row, int column)
{
    check_abandoned();
    Be_move_cursor(row, column);
}

// The row of the last cursor move and the status line's write position.
void get_cursor_position(int *row, int *column)
{
    check_abandoned();
    *row = win->cursor_row;
    *column = status_idx >= 1 ? status_idx : 1;
}

void save_cursor_position() { check_abandoned(); }
void restore_cursor_position() { check_abandoned(); }

void set_attribute(int attribute)
{
    (void)attribute;
    check_abandoned();
}

int input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    check_abandoned();
    return Be_input_line(max_size, buffer, timeout, read_size);
}

int input_character(int timeout)
{
    (void)timeout;
    check_abandoned();
    return Be_input_character();
}

// ---------------------------------------------------------------- platform hooks

// The window shows every character; keys beyond ASCII are not typed yet.
int codes_to_text(int code, char *text)
{
    (void)code;
    (void)text;
    check_abandoned();
    return SHOWS_CHARACTER;
}

int fit_line(const char32_t *line_buffer, int length, int max_width)
{
    (void)line_buffer;
    check_abandoned();
    return length < max_width ? 1 : 0;
}

int print_status(int count, char *items[])
{
    (void)count;
    (void)items;
    check_abandoned();
    return 0;
}

void set_colours(int foreground, int background)
{
    (void)foreground;
    (void)background;
    check_abandoned();
}

void set_font(int font_number)
{
    (void)font_number;
    check_abandoned();
}

// The bell is the one sound the window plays.
void sound(int count, zword_t *operand)
{
    check_abandoned();
    if (sound_is_bell(count, operand))
        display_char(7);
}

void file_cleanup(const char *file_name, int kind)
{
    (void)file_name;
    (void)kind;
    check_abandoned();
}

// The story's end ends the process; under tests the run unwinds instead.
void end_run(int status)
{
    check_abandoned();
    if (be_unwind_at_end)
        throw run_end{ status };
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}
