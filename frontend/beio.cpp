// The terminal interface of the window program and its platform hooks.
// The core calls them on the interpreter thread; every view access is
// handed to the window's thread and waited for, so the window shows
// output in the order the core made it.
#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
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

char output_buffer[OUTPUT_BUFFER_SIZE + 2];
int buffer_idx;
char32_t status_buffer[257];
int status_idx;
bool in_status_window;
run_style text_now;

QMutex metrics_lock;
view_metrics metrics;
std::atomic<unsigned> metrics_generation{ 0 };

QSemaphore input_ready(0);
QSemaphore call_done(0);
std::atomic<bool> run_abandoned{ false };
unsigned run_number;
std::atomic<bool> run_active{ false };
std::atomic<int> run_end_status{ -1 };
int exit_status;

bool run_style::fixed() const
{
    return (style & STYLE_FIXED) || font == 4;
}

int run_style::variant() const
{
    return ((style & STYLE_BOLD) ? 1 : 0) | ((style & STYLE_ITALIC) ? 2 : 0) | (fixed() ? 4 : 0);
}

namespace {

// At program start the status line holds 61 spaces.
const bool status_buffer_set = (std::fill(status_buffer, status_buffer + 61, U' '), true);

// Set in the process that only checks a story (probe_story).
bool probing;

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

// ---------------------------------------------------------------- measuring

// The interpreter thread's copy of the view's metrics, and the change it
// last applied to the screen's size.
view_metrics measured;
unsigned measured_generation = ~0u;
unsigned applied_generation = ~0u;

void take_metrics()
{
    unsigned generation = metrics_generation.load();
    if (generation == measured_generation)
        return;
    QMutexLocker lock(&metrics_lock);
    measured = metrics;
    measured_generation = metrics_generation.load();
}

// The style a style code of the text stream (1 to 9) leaves: roman clears
// every style, the others add theirs.
int next_style(int style, int attribute)
{
    return attribute == STYLE_ROMAN ? STYLE_ROMAN : style | attribute;
}

// The characters already on the text view's current line (shown or
// pending), with the font variant of each, and their width as far as it
// has been added up.
std::string screen_chars, screen_variants;
size_t screen_measured;
qreal screen_width;
unsigned screen_generation;

void new_screen_line()
{
    screen_chars.clear();
    screen_variants.clear();
    screen_measured = 0;
    screen_width = 0;
}

qreal screen_line_width()
{
    if (screen_generation != measured_generation) {
        screen_generation = measured_generation;
        screen_measured = 0;
        screen_width = 0;
    }
    for (; screen_measured < screen_chars.size(); screen_measured++)
        screen_width += measured.advance[(int)screen_variants[screen_measured]]
                                        [(unsigned char)screen_chars[screen_measured]];
    return screen_width;
}

// The width of the core's pending line, as fit_line is asked about it one
// character further each time: what was measured of it is kept while the
// line only grows.
struct line_measure {
    int length = 0;
    qreal width = 0;
    int style = 0;
    char32_t last = 0;
    unsigned generation = ~0u;
} fitted;

qreal pending_line_width(const char32_t *line_text, int length, int *variant)
{
    if (length == 0 || length < fitted.length || fitted.generation != measured_generation ||
        (fitted.length > 0 && line_text[fitted.length - 1] != fitted.last)) {
        fitted = line_measure{};
        fitted.style = text_now.style;
        fitted.generation = measured_generation;
    }
    run_style style = text_now;
    for (int i = fitted.length; i < length; i++) {
        char32_t c = line_text[i];
        if (c >= 1 && c <= 9) {
            fitted.style = next_style(fitted.style, c - 1);
            continue;
        }
        style.style = fitted.style;
        fitted.width += measured.advance[style.variant()][c < 256 ? c : '?'];
    }
    fitted.length = length;
    fitted.last = length > 0 ? line_text[length - 1] : 0;
    style.style = fitted.style;
    *variant = style.variant();
    return fitted.width;
}

// ---------------------------------------------------------------- output

// Hands the pending text line, in its style, to the text view.
void flush_pending()
{
    std::string text(output_buffer, buffer_idx);
    buffer_idx = 0;
    if (text.empty())
        return;
    run_style style = text_now;
    on_window([text, style] { win->add_text(text, style); });
}

void show_status_buffer()
{
    std::string text = QString::fromUcs4(status_buffer).toStdString();
    on_window([text] { win->show_status(text.c_str()); });
}

// ---------------------------------------------------------------- input

// The mode of the last input request when its time limit ran out: the
// next request of that mode goes on with what was typed for it.
int timed_out_mode = -1;

// The size of the view, told to the core when it has changed.
void apply_screen_size()
{
    take_metrics();
    if (applied_generation == measured_generation)
        return;
    applied_generation = measured_generation;
    if (measured.columns != screen_cols || measured.rows != screen_rows)
        resize_screen(measured.rows, measured.columns);
}

// Asks the window for input (mode 0 a line, 1 a key) with a time limit in
// tenths of a second, and waits for it. Returns the window's result: the
// key, Enter for a line, -1 when the time ran out.
int wait_for_input(int mode, int timeout)
{
    check_abandoned();
    bool keep = timed_out_mode == mode;
    timed_out_mode = -1;
    if (!keep)
        win->input_mode = mode;
    QVariantMap fields{ { "mode", mode }, { "keep", keep }, { "timeout", timeout },
                        { "style", text_now.style }, { "foreground", text_now.foreground },
                        { "background", text_now.background }, { "font", text_now.font } };
    QCoreApplication::postEvent(win, new window_message(MSG_PREVIEW_INPUT, fields, run_number));
    input_ready.acquire();
    check_abandoned();
    int result = win->input_result;
    if (result == -1)
        timed_out_mode = mode;
    return result;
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
    int status = -1;
    try {
        old_main(my_argc, my_argv);
    } catch (const run_abandon &) {
        status = -1;
    } catch (const run_end &end) {
        status = end.status;
    }
    run_end_status = status;
    if (status >= 0) {
        QString message;
        if (status != 0 && fatal_message)
            message = QString::asprintf("Fatal error: %s (PC = %lx)", fatal_message, pc);
        QCoreApplication::postEvent(
            win, new window_message(MSG_RUN_ENDED, { { "status", status }, { "message", message } }, run_number));
    }
    run_active = false;
    return 0;
}

QString check_story(const QString &path)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BEQUIB_PROBE", "1");
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), { path });
    if (!probe.waitForFinished(30000)) {
        // A check that takes this long leaves it to the run itself.
        probe.kill();
        probe.waitForFinished();
        return QString();
    }
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return QString();
    QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    int at = errors.indexOf("Fatal error: ");
    if (probe.exitStatus() != QProcess::NormalExit || at < 0)
        return "The story file could not be checked.";
    return errors.mid(at).section('\n', 0, 0);
}

int probe_story(const char *path)
{
    probing = true;
    my_argc = 2;
    my_argv[0] = static_cast<char *>(calloc(10, 1));
    my_argv[1] = strdup(path);
    start_story(my_argc, my_argv);
    return 0;
}

// ---------------------------------------------------------------- output bridge

// The text line holds UTF-8, the status line one character per column.
void Be_display_char(int c)
{
    if (in_status_window) {
        if (status_idx >= 0 && status_idx <= 255)
            status_buffer[status_idx++] = (char32_t)c;
        return;
    }
    char bytes[4];
    int n = utf8_encode((char32_t)c, bytes);
    if (buffer_idx + n <= OUTPUT_BUFFER_SIZE) {
        memcpy(output_buffer + buffer_idx, bytes, n);
        buffer_idx += n;
    }
    if (c == 10) {
        new_screen_line();
    } else if (screen_chars.size() < 1024) {
        // Measured as a character of the font's first 256 (beyond them,
        // as a question mark).
        screen_chars.push_back((char)(c < 256 ? c : '?'));
        screen_variants.push_back((char)text_now.variant());
    }
}

void Be_scroll_line()
{
    output_buffer[buffer_idx] = 10;
    output_buffer[buffer_idx + 1] = 0;
    if (!in_status_window) {
        buffer_idx++;
        new_screen_line();
        flush_pending();
        return;
    }
    // The line end stays pending, within the line's 256 characters.
    if (buffer_idx < OUTPUT_BUFFER_SIZE)
        buffer_idx++;
    new_screen_line();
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
    if (win && win->text_view) {
        new_screen_line();
        on_window([] { win->clear_text(); });
    }
}

// Text written so far keeps the style it was written in.
void Be_set_style(const run_style &style)
{
    if (style == text_now)
        return;
    flush_pending();
    text_now = style;
}

// A line fits while it and the widest character after it fit the view:
// the characters already on the view's current line, then the core's
// line with the styles it changes to. The core's own count of columns
// (max_width) holds as well; before the view has been measured it alone
// decides.
int Be_fit_line(const char32_t *line_buffer, int length, int max_width)
{
    if (length >= max_width)
        return 0;
    take_metrics();
    if (measured.width <= 0)
        return 1;
    int variant = 0;
    qreal used = screen_line_width() + pending_line_width(line_buffer, length, &variant);
    qreal room = measured.width - right_margin * measured.advance[0][(unsigned char)'0'];
    return used + measured.widest[variant] <= room ? 1 : 0;
}

void Be_reset_output()
{
    buffer_idx = 0;
    in_status_window = false;
    text_now = run_style{};
    new_screen_line();
    timed_out_mode = -1;
}

// ---------------------------------------------------------------- input bridge

int Be_input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    check_abandoned();
    if (*read_size != 0)
        write_line("*read_size != 0");
    apply_screen_size();
    flush_pending();
    int result = wait_for_input(0, timeout);
    apply_screen_size();
    if (result == -1)
        return -1;
    new_screen_line();
    run_style style = text_now;
    on_window([style] { win->add_text("\n", style); });
    // Typed characters follow the preloaded ones; together they fit max_size.
    int room = max_size - *read_size;
    int n = std::min(win->line_length, room > 0 ? room : 0);
    for (int i = 0; i < n; i++)
        buffer[*read_size + i] = (unsigned char)win->line_buffer[i];
    *read_size += n;
    return ZKEY_ENTER;
}

// The paging prompt never waits: the window scrolls.
int Be_input_character(int timeout)
{
    check_abandoned();
    int start = buffer_idx;
    while (start > 0 && output_buffer[start - 1] != 10)
        start--;
    if (buffer_idx - start == MORE_PROMPT_LENGTH &&
        memcmp(output_buffer + start, MORE_PROMPT, MORE_PROMPT_LENGTH) == 0) {
        buffer_idx = start;
        return ZKEY_ENTER;
    }
    apply_screen_size();
    flush_pending();
    int result = wait_for_input(1, timeout);
    apply_screen_size();
    return result;
}

int Be_file_dialog(char *result, const char *default_name, int kind)
{
    check_abandoned();
    flush_pending();
    QCoreApplication::postEvent(
        win, new window_message(MSG_FILE_DIALOG, { { "kind", kind }, { "default", QByteArray(default_name) } },
                                run_number));
    input_ready.acquire();
    check_abandoned();
    if (win->dialog_answer == 0)
        snprintf(result, NAME_SIZE, "%s", win->dialog_name.constData());
    return win->dialog_answer;
}

// ---------------------------------------------------------------- terminal interface

void initialize_screen()
{
    check_abandoned();
    take_metrics();
    applied_generation = measured_generation;
    if (screen_cols == 0)
        screen_cols = measured.columns;
    if (screen_rows == 0)
        screen_rows = measured.rows;
    screen_capabilities = TERM_COLOUR | TERM_BOLD | TERM_ITALIC | TERM_FIXED | TERM_TIMED_INPUT;
    if (measured.advance[0][(unsigned char)'i'] != measured.advance[0][(unsigned char)'m'])
        screen_capabilities |= TERM_PROPORTIONAL;
    text_now = run_style{};
    new_screen_line();
    timed_out_mode = -1;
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

// One style for the whole screen, as the core keeps it: roman clears the
// styles, every other adds its own.
void set_attribute(int attribute)
{
    check_abandoned();
    run_style style = text_now;
    style.style = next_style(style.style, attribute);
    Be_set_style(style);
}

int input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    check_abandoned();
    return Be_input_line(max_size, buffer, timeout, read_size);
}

int input_character(int timeout)
{
    check_abandoned();
    return Be_input_character(timeout);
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
    check_abandoned();
    return Be_fit_line(line_buffer, length, max_width);
}

int print_status(int count, char *items[])
{
    (void)count;
    (void)items;
    check_abandoned();
    return 0;
}

// 0 (and -1, the colour under the cursor) keep the colour as it is.
void set_colours(int foreground, int background)
{
    check_abandoned();
    run_style style = text_now;
    if (foreground >= 1)
        style.foreground = foreground;
    if (background >= 1)
        style.background = background;
    Be_set_style(style);
}

void set_font(int font_number)
{
    check_abandoned();
    run_style style = text_now;
    style.font = font_number;
    Be_set_style(style);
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

int file_dialog(char *result, const char *default_name, int kind)
{
    check_abandoned();
    return Be_file_dialog(result, default_name, kind);
}

// The story's end leaves the window up with its last words shown: the
// run unwinds and the window is told. A story check only ends.
void end_run(int status)
{
    if (probing) {
        fflush(stdout);
        fflush(stderr);
        _exit(status);
    }
    check_abandoned();
    flush_pending();
    throw run_end{ status };
}
