// The terminal interface of the window program and its platform hooks.
// The core calls them on the interpreter thread; every view access is
// handed to the window's thread and waited for, so the window shows
// output in the order the core made it.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QProcess>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <unordered_map>
#include <unistd.h>
#include <utility>

#include "beio.h"
#include "extern.h"
#include "my_autosave.h"
#include "my_grid.h"
#include "my_window.h"

my_window *win;
int my_argc;
char *my_argv[2];

char output_buffer[OUTPUT_BUFFER_SIZE + 2];
int buffer_idx;
bool in_status_window;
run_style text_now;

QMutex metrics_lock;
view_metrics metrics;
std::atomic<unsigned> metrics_generation{ 0 };

QSemaphore input_ready(0);
namespace {
QMutex answer_lock;
dialog_answer answer_given;     // under answer_lock
} // namespace
QMutex key_lock;
QWaitCondition key_arrived;
key_queue typed_keys;
std::atomic<unsigned> input_timeouts{ 0 };
QSemaphore call_done(0);
std::atomic<bool> run_abandoned{ false };
unsigned run_number;
std::atomic<bool> run_active{ false };
std::atomic<int> run_end_status{ -1 };
int exit_status;

bool run_style::fixed() const
{
    return (style & STYLE_FIXED) || font == 3 || font == 4 || header_fixed;
}

int run_style::variant() const
{
    return ((style & STYLE_BOLD) ? 1 : 0) | ((style & STYLE_ITALIC) ? 2 : 0) | (fixed() ? 4 : 0);
}

namespace {

// Set in the process that only checks a story (probe_story).
bool probing;

// Runs work on the window's thread, after everything asked of it before,
// and (wait) until it is done. Work left queued by a run that has since
// been abandoned is dropped there.
template <class F> void to_window(F work, bool wait)
{
    check_abandoned();
    unsigned run = run_number;
    QMetaObject::invokeMethod(
        win,
        [run, wait, work = std::move(work)] {
            if (run != run_number)
                return;
            win->run_in_order([run, wait, work] {
                if (run != run_number)
                    return;
                work();
                if (wait)
                    call_done.release();
            });
        },
        Qt::QueuedConnection);
    if (!wait)
        return;
    call_done.acquire();
    check_abandoned();
}

template <class F> void on_window(F work)
{
    to_window(std::move(work), true);
}

// Drawing the line being edited need not wait: what follows it is done
// after it all the same.
template <class F> void later_on_window(F work)
{
    to_window(std::move(work), false);
}

// ---------------------------------------------------------------- measuring

// The interpreter thread's copy of the view's metrics, and the change it
// last applied to the screen's size.
view_metrics measured;
unsigned measured_generation = ~0u;
unsigned applied_generation = ~0u;

// Whether the text font, or a font it falls back on, has each character
// asked about beyond the first 256, found as it first appears.
std::unordered_map<char32_t, bool> glyphs_found;

void take_metrics()
{
    unsigned generation = metrics_generation.load();
    if (generation == measured_generation)
        return;
    QMutexLocker lock(&metrics_lock);
    measured = metrics;
    measured_generation = metrics_generation.load();
    glyphs_found.clear();
}

bool has_glyph(char32_t c)
{
    if (c < 256)
        return true;
    take_metrics();
    auto found = glyphs_found.find(c);
    if (found != glyphs_found.end())
        return found->second;
    bool has = QFontMetricsF(measured.text_font).inFontUcs4(c);
    glyphs_found.emplace(c, has);
    return has;
}

// The characters on the text view's current paragraph since its last
// line end (shown or pending): the lower window's cursor column.
int screen_column;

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

// The lower window's cursor row (the upper window's cursor is the grid's).
int text_row = 1;

// ---------------------------------------------------------------- the lower window's cells

// What the lower window shows on a screen of screen_rows by screen_cols
// cells, its characters laid one a cell from its cursor on, as a terminal
// lays them: the cells of the upper window that it took from the lower
// one (grid_cell::taken) show these, so that a whole-screen game's field,
// printed in the lower window, shows under what it draws in the upper.
constinit grid_cell lower_cells[GRID_ROWS][GRID_COLUMNS];
int lower_row = 1, lower_column = 1;

// The lower window's text since the screen was last erased, while none of
// it has scrolled (lower_fresh): the last row it reached. When the upper
// window takes rows from it, that screenful is a whole-screen game's
// drawing: the grid shows its rows (lower_shown_rows of them, below the
// upper window too), and the text view lets it go, since it would show
// it a second time. Lower-window text printed after that flows in the
// text view; a scroll or an erase gives the rows back to it.
bool lower_fresh;
int lower_last_row;
int lower_shown_rows;

int lower_height() { return std::min(screen_rows, (int)GRID_ROWS); }
int lower_width() { return std::min(screen_cols, (int)GRID_COLUMNS); }

// Erasing fills with the current colours.
void lower_blank(int first_row, int last_row)
{
    grid_cell blank = { ' ', STYLE_ROMAN, (signed char)text_foreground, (signed char)text_background };
    for (int r = std::max(first_row, 1); r <= last_row; r++)
        std::fill(lower_cells[r - 1], lower_cells[r - 1] + GRID_COLUMNS, blank);
}

// A line end: the next row, or the lower window's rows scroll up one.
void lower_new_line()
{
    lower_column = 1;
    if (lower_row < lower_height()) {
        lower_row++;
        return;
    }
    lower_fresh = false;
    lower_shown_rows = 0;
    int top = std::clamp(status_size + 1, 1, lower_height());
    for (int r = top; r < lower_height(); r++)
        std::copy(lower_cells[r], lower_cells[r] + GRID_COLUMNS, lower_cells[r - 1]);
    lower_blank(lower_height(), lower_height());
}

void lower_put(int c)
{
    if (c == 10) {
        lower_new_line();
        return;
    }
    if (lower_column > lower_width())
        lower_new_line();
    if (lower_row >= 1 && lower_row <= lower_height() && lower_column >= 1) {
        lower_cells[lower_row - 1][lower_column - 1] = { (char32_t)c, (zbyte_t)text_style,
                                                         (signed char)text_foreground,
                                                         (signed char)text_background };
        lower_last_row = std::max(lower_last_row, lower_row);
    }
    lower_column++;
}

// ---------------------------------------------------------------- the upper window

// What the window last got of the grid (its rows, cells aside), and the
// rows it shows beyond the upper window: those that a taller window drew
// stay (a quote box drawn before the window shrinks back to a status
// line) until the player's next input, as on a terminal until the text
// scrolls over them.
grid_snapshot grid_sent;
bool grid_was_sent;
int kept_rows;

bool blank_cell(const grid_cell &cell)
{
    return (cell.ch == ' ' || cell.ch == 0) && !(cell.style & STYLE_REVERSE) && cell.background == 1;
}

bool blank_row(int row, int columns)
{
    for (int c = 0; c < columns; c++)
        if (!blank_cell(grid[row - 1][c]))
            return false;
    return true;
}

// After the player's input the rows kept beyond the window go.
void input_taken()
{
    kept_rows = 0;
    Be_paint_grid(false);
}

// ---------------------------------------------------------------- input

// The input requests made, the one in progress, and whether a key read
// was left when its time ran out (it goes on when the next key is asked
// for; a line read goes on as the line editor says).
unsigned requests_made;
unsigned current_request;
bool key_timed_out;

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

// The line being edited as the view shows it.
QString edited_line()
{
    QString text;
    for (int i = 0; i < edit_length; i++) {
        char32_t c = zscii_to_unicode(edit_text[i]);
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

// The characters of the edited line before its cursor, as the view counts them.
int edited_cursor()
{
    QString before;
    for (int i = 0; i < edit_cursor; i++) {
        char32_t c = zscii_to_unicode(edit_text[i]);
        before += QString::fromUcs4(&c, 1);
    }
    return (int)before.size();
}

// Asks the window for input (mode 0 a line, 1 a key): a new request, or
// (keep) the one whose time limit ran out, taken up again with the keys
// typed meanwhile.
void request_input(int mode, bool keep, int timeout, bool grid_cursor, int preloaded)
{
    check_abandoned();
    if (!keep) {
        QMutexLocker lock(&key_lock);
        current_request = ++requests_made;
    }
    input_request asked;
    asked.mode = mode;
    asked.keep = keep;
    asked.timeout = timeout;
    asked.request = current_request;
    asked.grid_cursor = grid_cursor;
    asked.style = text_now;
    if (mode == 0) {
        asked.line = edited_line();
        asked.cursor = edited_cursor();
        asked.preloaded = preloaded;
    }
    QCoreApplication::postEvent(win, new window_message(MSG_PREVIEW_INPUT, std::move(asked), run_number));
}

// The next key typed for the current request, waiting for it until the
// deadline; false when the time ran out first.
bool next_key(int *key, const QDeadlineTimer &deadline)
{
    QMutexLocker lock(&key_lock);
    for (;;) {
        check_abandoned();
        if (typed_keys.accepting == current_request && !typed_keys.keys.empty()) {
            typed_key typed = typed_keys.keys.front();
            typed_keys.keys.pop_front();
            *key = typed.key;
            if (typed.key == CLICK_KEY || typed.key == DOUBLE_CLICK_KEY) {
                click_row = typed.row;
                click_column = typed.column;
            }
            return true;
        }
        waiting_for_key = true;
        bool woken = key_arrived.wait(&key_lock, deadline);
        waiting_for_key = false;
        if (!woken && deadline.hasExpired()) {
            check_abandoned();
            if (typed_keys.accepting == current_request && !typed_keys.keys.empty())
                continue;
            input_timeouts++;
            return false;
        }
    }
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
        before_first_instruction = take_up_kept_game;
        after_last_instruction = park_for_keep;
        input_ran_out = false;
        old_main(my_argc, my_argv);
    } catch (const run_abandon &) {
        status = -1;
    } catch (const run_end &end) {
        status = end.status;
    }
    // A story that has come to its end keeps no game (a run that a stop
    // request ended has not).
    if (status == 0 && !run_abandoned.load() && !stop_requested.load())
        forget_kept_game();
    // A run given up ends as abandoned, however the core came to its end
    // (a stop request ends it as quit does).
    if (run_abandoned.load())
        status = -1;
    run_end_status = status;
    QString message;
    if (status > 0 && fatal_message) {
        char report[512];
        fatal_report(report, sizeof report, fatal_message);
        message = QString::fromUtf8(report);
    }
    QCoreApplication::postEvent(win, new window_message(MSG_RUN_ENDED, run_result{ status, message }, run_number));
    run_active = false;
    return 0;
}

namespace {

const char probe_option[] = "--check-story-for=";

// The program's own file, its links resolved.
std::string own_path()
{
    char found[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", found, sizeof found - 1);
    if (n <= 0)
        return std::string();
    found[n] = 0;
    return found;
}

} // namespace

// The check is asked for by an option that names the program's own file,
// which only the program itself passes: nothing in the environment or on
// a player's command line by chance starts it.
QString check_story(const QString &path)
{
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(),
                { probe_option + QString::fromStdString(own_path()), path });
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

const char *probe_request(int argc, char **argv)
{
    if (argc != 3 || strncmp(argv[1], probe_option, sizeof probe_option - 1) != 0)
        return nullptr;
    std::string self = own_path();
    if (self.empty() || self != argv[1] + sizeof probe_option - 1)
        return nullptr;
    return argv[2];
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

// Text of the lower window; what goes to the upper window is in the
// core's grid already.
void Be_display_char(int c)
{
    if (in_status_window)
        return;
    // The header's fixed-pitch bit holds from the next character on: the
    // core sends the text still pending before the story writes Flags 2.
    bool header_fixed = datap && (datap[H_FLAGS + 1] & FIXED_PITCH_FLAG);
    if (header_fixed != text_now.header_fixed) {
        run_style style = text_now;
        style.header_fixed = header_fixed;
        Be_set_style(style);
    }
    char bytes[4];
    int n = utf8_encode((char32_t)c, bytes);
    if (buffer_idx + n <= OUTPUT_BUFFER_SIZE) {
        memcpy(output_buffer + buffer_idx, bytes, n);
        buffer_idx += n;
    }
    screen_column = c == 10 ? 0 : screen_column + 1;
    lower_put(c);
}

void Be_scroll_line()
{
    output_buffer[buffer_idx] = 10;
    output_buffer[buffer_idx + 1] = 0;
    if (text_row < screen_rows)
        text_row++;
    lower_new_line();
    if (!in_status_window) {
        buffer_idx++;
        screen_column = 0;
        flush_pending();
        return;
    }
    // The line end stays pending, within the line's 256 characters.
    if (buffer_idx < OUTPUT_BUFFER_SIZE)
        buffer_idx++;
    screen_column = 0;
    in_status_window = false;
    Be_paint_grid(false);
}

void Be_select_status_window()
{
    in_status_window = true;
    flush_pending();
}

// Every return to the lower window shows what the upper window now holds.
void Be_select_text_window()
{
    in_status_window = false;
    Be_paint_grid(false);
}

void Be_move_cursor(int row, int column)
{
    if (!in_status_window) {
        text_row = row;
        lower_row = row;
        lower_column = column;
    }
}

// Rows first_row on of the lower window's cells are erased too; the
// screen's blank space takes the background colour erased in.
void Be_clear_screen(int first_row)
{
    lower_blank(first_row, GRID_ROWS);
    lower_fresh = true;
    lower_last_row = lower_shown_rows = 0;
    if (win && win->text_view) {
        screen_column = 0;
        int background = text_background;
        on_window([background] {
            win->clear_text();
            win->paint_screen(background);
        });
    }
}

void Be_take_lower_rows()
{
    if (!lower_fresh || lower_last_row == 0 || !win || !win->text_view)
        return;
    lower_shown_rows = lower_last_row;
    buffer_idx = 0;
    on_window([] { win->clear_text(); });
}

void Be_flush_text()
{
    flush_buffer(0);
    flush_pending();
}

void Be_show_kept_screen(const QString &text)
{
    screen_column = (int)(text.size() - 1 - text.lastIndexOf('\n'));
    on_window([text] { win->show_kept_screen(text); });
}

// The line being typed in the upper window, drawn over the window's cells
// from where it starts while it is typed (the core writes it into the
// window once it has been read).
bool upper_line_shown;
int upper_line_row, upper_line_column;

void Be_paint_grid(bool key_cursor)
{
    if (!win)
        return;                         // a story check has no window
    int height = std::min(screen_rows, (int)GRID_ROWS);
    int columns = std::min(screen_cols, (int)GRID_COLUMNS);
    int size = std::clamp(status_size, 0, height);
    bool changed = false;
    for (int r = 1; r <= height; r++) {
        int mark = grid_changed[r - 1];
        if (mark == 0)
            continue;
        changed = true;
        // A row below the window that changed while the window held it.
        if (r > size && mark >= r)
            kept_rows = std::max(kept_rows, r);
    }
    kept_rows = std::min(kept_rows, height);
    while (kept_rows > size && blank_row(kept_rows, columns))
        kept_rows--;
    if (kept_rows <= size)
        kept_rows = 0;
    grid_snapshot next;
    // The upper window's own rows; below them, those of the lower window's
    // screenful that it took over.
    int own_rows = std::max(size, kept_rows);
    next.rows = std::max(own_rows, std::min(lower_shown_rows, height));
    next.columns = columns;
    next.status_line = h_type < 4;
    if (key_cursor && grid_selected && grid_row >= 1 && grid_row <= size && grid_column >= 1 &&
        grid_column <= columns) {
        next.cursor_row = grid_row;
        next.cursor_column = grid_column;
    }
    if (upper_line_shown) {
        next.cursor_row = upper_line_row;
        next.cursor_column = upper_line_column + edit_cursor;
        changed = true;
    }
    if (grid_was_sent && !changed && next.rows == grid_sent.rows && next.columns == grid_sent.columns &&
        next.status_line == grid_sent.status_line && next.cursor_row == grid_sent.cursor_row &&
        next.cursor_column == grid_sent.cursor_column) {
        kept_rows = own_rows;
        return;
    }
    next.cells.reserve((size_t)next.rows * columns);
    for (int r = 0; r < next.rows; r++)
        for (int c = 0; c < columns; c++)
            next.cells.push_back(grid[r][c].taken || r >= own_rows ? lower_cells[r][c] : grid[r][c]);
    if (upper_line_shown && upper_line_row >= 1 && upper_line_row <= next.rows) {
        for (int i = 0; i < edit_length && upper_line_column + i <= columns; i++) {
            if (upper_line_column + i < 1)
                continue;
            grid_cell &cell = next.cells[(size_t)(upper_line_row - 1) * columns + upper_line_column + i - 1];
            cell = { zscii_to_unicode(edit_text[i]), (zbyte_t)text_style, (signed char)text_foreground,
                     (signed char)text_background };
        }
    }
    grid_clear_changes();
    kept_rows = own_rows;
    grid_sent = next;
    grid_sent.cells.clear();
    grid_was_sent = true;
    on_window([next = std::move(next)] { win->show_grid(next); });
}

// Text written so far keeps the style it was written in.
void Be_set_style(const run_style &style)
{
    if (style == text_now)
        return;
    flush_pending();
    text_now = style;
}

// The view wraps the lower window's paragraphs itself: the core's line
// only says when its buffer is full.
int Be_fit_line(const char32_t *line_buffer, int length, int max_width)
{
    (void)line_buffer;
    return length < max_width ? 1 : 0;
}

// The bridge's state as a run starts (the window's thread between runs,
// the interpreter thread at the start of one).
void Be_reset_output()
{
    buffer_idx = 0;
    in_status_window = false;
    text_now = run_style{};
    screen_column = 0;
    text_row = 1;
    lower_blank(1, GRID_ROWS);
    lower_row = lower_column = 1;
    lower_fresh = false;
    lower_last_row = lower_shown_rows = 0;
    grid_sent = grid_snapshot{};
    grid_was_sent = false;
    kept_rows = 0;
    upper_line_shown = false;
    key_timed_out = false;
}

// ---------------------------------------------------------------- input bridge

// A line read by the core's line editor, driven on this thread with the
// keys the window hands over; the window draws what the editor holds.
// The read ends with Enter, which ends the text's line too, or with one of
// the story's terminating keys, after which the story goes on writing on
// the same line.
int Be_input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    check_abandoned();
    input_ran_out = false;
    apply_screen_size();
    flush_pending();
    bool keep = edit_begin(max_size, buffer, *read_size);
    // A line typed in the upper window shows there, at its cursor.
    bool upper = in_status_window;
    if (upper) {
        upper_line_shown = true;
        upper_line_row = grid_row;
        upper_line_column = grid_column;
        edit_fit(std::min(screen_cols, (int)GRID_COLUMNS) - grid_column + 1);
    }
    Be_paint_grid(false);
    request_input(0, keep, timeout, upper, keep ? 0 : edit_length);
    QDeadlineTimer deadline = timeout > 0 ? QDeadlineTimer(timeout * 100) : QDeadlineTimer(QDeadlineTimer::Forever);
    for (;;) {
        int key;
        if (!next_key(&key, deadline)) {
            upper_line_shown = false;
            if (upper)
                Be_paint_grid(false);
            else
                on_window([] { win->hide_echo(); });
            apply_screen_size();
            input_ran_out = true;
            return -1;
        }
        int result = edit_key(key);
        if (result == EDIT_BELL) {
            later_on_window([] { win->bell(); });
            continue;
        }
        if (upper) {
            Be_paint_grid(false);
        } else {
            QString line = edited_line();
            int cursor = edited_cursor();
            later_on_window([line, cursor] { win->show_echo(line, cursor); });
        }
        if (result == EDIT_DONE)
            break;
    }
    apply_screen_size();
    upper_line_shown = false;
    int terminator = edit_finish(buffer, read_size);
    // In the upper window the core writes the line into the window (the
    // window shows it as typed until then). The text's line ends with
    // Enter, and goes on after another key.
    if (!upper && terminator == ZKEY_ENTER) {
        screen_column = 0;
        run_style style = text_now;
        on_window([style] { win->add_text("\n", style); });
    } else if (!upper) {
        screen_column += *read_size;
    }
    input_taken();
    return terminator;
}

int Be_input_character(int timeout)
{
    check_abandoned();
    apply_screen_size();
    flush_pending();
    bool keep = key_timed_out;
    key_timed_out = false;
    input_ran_out = false;
    Be_paint_grid(true);
    request_input(1, keep, timeout, grid_sent.cursor_row != 0, 0);
    QDeadlineTimer deadline = timeout > 0 ? QDeadlineTimer(timeout * 100) : QDeadlineTimer(QDeadlineTimer::Forever);
    int key;
    bool typed = next_key(&key, deadline);
    apply_screen_size();
    if (!typed) {
        key_timed_out = true;
        input_ran_out = true;
        return -1;
    }
    input_taken();
    Be_paint_grid(false);
    return key;
}

int Be_file_dialog(char *result, const char *default_name, int kind)
{
    check_abandoned();
    flush_pending();
    QCoreApplication::postEvent(
        win, new window_message(MSG_FILE_DIALOG, dialog_request{ kind, QByteArray(default_name) }, run_number));
    input_ready.acquire();
    check_abandoned();
    dialog_answer answer;
    {
        QMutexLocker lock(&answer_lock);
        answer = std::exchange(answer_given, dialog_answer{});
    }
    if (!answer.chosen)
        return 1;
    snprintf(result, NAME_SIZE, "%s", answer.name.constData());
    return 0;
}

void answer_dialog(const dialog_answer &answer)
{
    {
        QMutexLocker lock(&answer_lock);
        answer_given = answer;
    }
    input_ready.release();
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
    screen_capabilities =
        TERM_COLOUR | TERM_BOLD | TERM_ITALIC | TERM_FIXED | TERM_TIMED_INPUT | TERM_SPLIT | TERM_MOUSE;
    if (measured.proportional)
        screen_capabilities |= TERM_PROPORTIONAL;
    terminal_wraps = true;
    default_foreground = measured.foreground;
    default_background = measured.background;
    Be_reset_output();
}

// The last of the run shows: its text and its upper window.
void reset_screen()
{
    check_abandoned();
    flush_pending();
    Be_paint_grid(false);
}

void restart_screen()
{
    check_abandoned();
    Be_clear_screen(1);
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
    Be_clear_screen(1);
}

void clear_status_window() { check_abandoned(); }

// The lower window erased alone: the text view empties, the upper window
// (the core's grid) stays.
void clear_text_window()
{
    check_abandoned();
    Be_clear_screen(status_size + 1);
}
// The upper window grows; rows it takes from the lower one (set_cursor
// below it) take the lower window's screenful with them.
void create_status_window()
{
    check_abandoned();
    if (status_size >= 1 && status_size <= GRID_ROWS && grid[status_size - 1][0].taken)
        Be_take_lower_rows();
}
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

// The lower window's cursor (the core asks for no other): the row of its
// last move, the column after the characters on its current line.
void get_cursor_position(int *row, int *column)
{
    check_abandoned();
    *row = text_row;
    *column = screen_column + 1;
}

void save_cursor_position() { check_abandoned(); }
void restore_cursor_position() { check_abandoned(); }

// The core gives the whole set of styles in force.
void set_attribute(int attribute)
{
    check_abandoned();
    run_style style = text_now;
    style.style = attribute;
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

// A page never waits in the window: its text scrolls on.
void more_prompt()
{
    check_abandoned();
}

// ---------------------------------------------------------------- platform hooks

// The window shows the characters its fonts have; the core shows its
// substitutes for the others. Every character can be typed.
int codes_to_text(int code, char *text)
{
    (void)text;
    check_abandoned();
    // The upper window's grid draws its character graphics itself.
    bool shows = has_glyph((char32_t)code) || (screen_window == 1 && grid_draws((char32_t)code));
    return (shows ? SHOWS_CHARACTER : 0) | READS_CHARACTER;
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

// The beeps are the sounds the window plays: the desktop's.
void sound(int count, zword_t *operand)
{
    check_abandoned();
    if (sound_is_bell(count, operand))
        later_on_window([] { win->bell(); });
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
    Be_paint_grid(false);
    throw run_end{ status };
}
