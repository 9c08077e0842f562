// The full-screen console: the core's screen model on a terminal, through
// ncurses (its wide-character library). The core wraps, pages, keeps the
// upper window's grid and edits the typed line; this file only paints and
// reads keys.
//
// The upper window is painted from the core's grid, cell by cell as the
// story writes it: each character the story puts there lands at the
// grid's cursor as it stood before the character (the grid's rules), so
// only the cells written change on the screen and the text of the lower
// window around them stays. The lower window is the rows below the upper
// window; its cursor is kept here (the core asks for it) and it scrolls
// within those rows. Nothing reaches the terminal until the console waits
// for a key; curses then writes what changed.
//
// Signals are caught from the moment the screen is taken: SIGINT
// (Ctrl-C), SIGTERM, SIGHUP and SIGQUIT end the run, SIGTSTP (Ctrl-Z)
// suspends it, SIGWINCH resizes. While the console waits for a key each is
// handled in the wait: the run ends as quit ends it, the terminal is given
// back for the suspension, the core is told the new size. Outside a wait
// (the story is busy) a suspension is made at once; Ctrl-C, SIGTERM and
// SIGHUP ask the main loop to stop (stop_requested), which it does as at
// quit; SIGQUIT, or a second ending signal before the stop, gives the
// terminal back and ends the process at once.
#define NCURSES_WIDECHAR 1

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include "console.h"

namespace full {

namespace {

bool active;                            // the screen is ours
bool rows_fixed, columns_fixed;         // -l and -c chose the size
bool utf8;                              // the locale's character set is UTF-8
bool colours, default_colours, italic;
bool mouse;                             // the terminal reports clicks
bool mouse_on;                          // and is asked to now

bool upper;                             // the upper window is selected
int before_row, before_column;          // the grid's cursor after the last call
int lower_row, lower_column;            // the lower window's cursor, 1-based

// The lower window's first row that the player has not seen: the row of
// its cursor when the last key was read, moved up as the text scrolls.
// What lies from there to the cursor is written to the terminal again
// once it is given back, so that a story's last words stay in view.
int unseen_row;

// The cursor shown while the console waits for a key, 0-based.
int shown_row, shown_column;

// A colour pair for each pair of the story's colours (1 to 9); 0 while
// none is made (pair 0 is the terminal's own colours).
short pair_numbers[10][10];
short pairs_made;

int self_pipe[2] = { -1, -1 };
const int caught[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT };
struct sigaction previous[sizeof caught / sizeof caught[0]];

volatile sig_atomic_t waiting;          // in the key wait, which handles signals itself
volatile sig_atomic_t interrupted;      // Ctrl-C: end as quit does
volatile sig_atomic_t ending_signal;    // SIGTERM, SIGHUP or SIGQUIT: end, then die of it
volatile sig_atomic_t suspend_wanted;
volatile sig_atomic_t resized;
volatile sig_atomic_t redraw_wanted;    // continued after a stop: draw everything again

// ---------------------------------------------------------------- geometry

// The rows and columns shown: the screen's, inside the terminal.
int bottom()
{
    return screen_rows < LINES ? screen_rows : LINES;
}

int width()
{
    return screen_cols < COLS ? screen_cols : COLS;
}

// The upper window's rows on the screen; the lower window keeps one.
int upper_rows()
{
    int most = bottom() - 1;
    return status_size < most ? status_size : most;
}

int character_width(char32_t c)
{
    int w = wcwidth((wchar_t)c);
    return w < 1 ? 1 : w;
}

// ---------------------------------------------------------------- painting

attr_t attributes(int style)
{
    attr_t a = A_NORMAL;
    if (style & STYLE_REVERSE)
        a |= A_REVERSE;
    if (style & STYLE_BOLD)
        a |= A_BOLD;
    if (style & STYLE_ITALIC)
        a |= italic ? A_ITALIC : A_UNDERLINE;
    return a;
}

short curses_colour(int colour, bool foreground)
{
    static const short table[] = { COLOR_BLACK, COLOR_RED, COLOR_GREEN, COLOR_YELLOW,
                                   COLOR_BLUE, COLOR_MAGENTA, COLOR_CYAN, COLOR_WHITE };
    if (colour >= 2 && colour <= 9)
        return table[colour - 2];
    if (default_colours)
        return -1;
    return foreground ? COLOR_WHITE : COLOR_BLACK;
}

// The colour pair of the story's colours, made on first use; the
// terminal's own colours once the terminal has no pair left.
short colour_pair(int foreground, int background)
{
    if (!colours)
        return 0;
    if (foreground < 1 || foreground > 9)
        foreground = 1;
    if (background < 1 || background > 9)
        background = 1;
    if (foreground == 1 && background == 1 && default_colours)
        return 0;
    short &pair = pair_numbers[foreground][background];
    if (pair == 0 && pairs_made + 1 < COLOR_PAIRS) {
        short number = (short)(pairs_made + 1);
        if (init_pair(number, curses_colour(foreground, true), curses_colour(background, false)) == OK) {
            pairs_made = number;
            pair = number;
        }
    }
    return pair;
}

void put(int row, int column, char32_t c, attr_t a, short pair)
{
    if (c < 32 || c == 127)
        c = ' ';
    wchar_t text[2] = { (wchar_t)c, 0 };
    cchar_t cell;
    setcchar(&cell, text, a, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cell);
}

// Whether the screen shows a wide character from cell (row, column) on.
bool wide_on_screen(int row, int column)
{
    cchar_t cell;
    wchar_t shown[CCHARW_MAX + 1];
    attr_t a;
    short pair;
    return column >= 1 && mvwin_wch(stdscr, row - 1, column - 1, &cell) != ERR &&
           getcchar(&cell, shown, &a, &pair, nullptr) != ERR && wcwidth(shown[0]) == 2;
}

// Paints cell (row, column) of the grid, 1-based, where the screen shows it.
void paint_cell(int row, int column)
{
    if (row < 1 || row > upper_rows() || column < 1 || column > width() || column > GRID_COLUMNS)
        return;
    const grid_cell &cell = grid[row - 1][column - 1];
    if (cell.ch == WIDE_RIGHT_HALF || cell.taken)
        return;                         // the wide character before it, or the lower window's, shows there
    put(row - 1, column - 1, cell.ch, attributes(cell.style), colour_pair(cell.foreground, cell.background));
}

void paint_row(int row, int from)
{
    for (int c = from; c <= width(); c++)
        paint_cell(row, c);
}

void paint_upper_window()
{
    for (int r = 1; r <= upper_rows(); r++)
        paint_row(r, 1);
}

// Erasing and scrolling fill with the current background.
void with_background(void (*erase)(int), int argument)
{
    cchar_t blank;
    wchar_t space[2] = { L' ', 0 };
    setcchar(&blank, space, A_NORMAL, colour_pair(text_foreground, text_background), nullptr);
    wbkgrndset(stdscr, &blank);
    erase(argument);
    setcchar(&blank, space, A_NORMAL, 0, nullptr);
    wbkgrndset(stdscr, &blank);
}

void erase_to_end(int row)              // from the cursor, on row (0-based)
{
    (void)row;
    wclrtoeol(stdscr);
}

void erase_all(int)
{
    werase(stdscr);
}

void scroll_by(int lines)
{
    int top = upper_rows(), last = bottom() - 1;
    if (top >= last) {
        wmove(stdscr, last, 0);
        wclrtoeol(stdscr);
        return;
    }
    wsetscrreg(stdscr, top, last);
    scrollok(stdscr, TRUE);
    wscrl(stdscr, lines);
    scrollok(stdscr, FALSE);
    unseen_row = unseen_row - lines > top + 1 ? unseen_row - lines : top + 1;
}

// The lower window's cursor stays in its rows: below the upper window,
// inside the screen.
void keep_lower_cursor_in_window()
{
    if (lower_row <= upper_rows()) {
        lower_row = upper_rows() + 1;
        lower_column = 1;
    }
    if (lower_row > bottom())
        lower_row = bottom();
}

void lower_new_line()
{
    keep_lower_cursor_in_window();
    lower_column = 1;
    if (lower_row < bottom())
        lower_row++;
    else
        with_background(scroll_by, 1);
}

// A character of the lower window at its cursor, in the current style; a
// character the width has no room for goes to the next line first.
void lower_char(char32_t c, attr_t a, short pair)
{
    keep_lower_cursor_in_window();
    int w = character_width(c);
    if (lower_column + w - 1 > width() && lower_column > 1)
        lower_new_line();
    put(lower_row - 1, lower_column - 1, c, a, pair);
    lower_column += w;
}

void note_grid_cursor()
{
    before_row = grid_row;
    before_column = grid_column;
}

// The screen drawn anew from what curses holds: after a stop, or when the
// terminal may show something else.
void redraw_everything()
{
    clearok(curscr, TRUE);
}

// ---------------------------------------------------------------- signals

// Delivers the signal with its default action, now (a handler blocks it).
void raise_default(int signal_number)
{
    signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
}

void emergency_end(int signal_number)
{
    remove_save_temporary();
    endwin();
    raise_default(signal_number);
    _exit(1);
}

// Stops the process with the terminal given back; on return it goes on.
void stop_here()
{
    endwin();
    struct sigaction ours;
    sigaction(SIGTSTP, nullptr, &ours);
    raise_default(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}

void wake_wait()
{
    if (self_pipe[1] >= 0) {
        ssize_t ignored = write(self_pipe[1], "", 1);
        (void)ignored;
    }
}

void on_signal(int signal_number)
{
    int saved_errno = errno;
    switch (signal_number) {
    case SIGWINCH:
        resized = 1;
        break;
    case SIGCONT:
        redraw_wanted = 1;
        break;
    case SIGTSTP:
        if (waiting) {
            suspend_wanted = 1;
        } else {
            stop_here();
            redraw_wanted = 1;
            resized = 1;                // the terminal may have changed meanwhile
        }
        break;
    case SIGINT:
        if (!waiting && interrupted)
            emergency_end(signal_number);
        interrupted = 1;
        if (!waiting)
            stop_requested.store(true, std::memory_order_relaxed);
        break;
    default:
        // A busy story is stopped (within a few instructions) and the
        // process dies of the signal once the terminal is back; SIGQUIT,
        // or a second signal before the stop, ends it at once.
        if (!waiting && (signal_number == SIGQUIT || ending_signal))
            emergency_end(signal_number);
        ending_signal = signal_number;
        if (!waiting)
            stop_requested.store(true, std::memory_order_relaxed);
        break;
    }
    wake_wait();
    errno = saved_errno;
}

void catch_signals()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int s : caught)
        sigaddset(&action.sa_mask, s);
    for (size_t i = 0; i < sizeof caught / sizeof caught[0]; i++)
        sigaction(caught[i], &action, &previous[i]);
}

void release_signals()
{
    for (size_t i = 0; i < sizeof caught / sizeof caught[0]; i++)
        sigaction(caught[i], &previous[i], nullptr);
}

// ---------------------------------------------------------------- resizing

// The terminal's size now, or false when it does not say.
bool terminal_size(int *rows, int *columns)
{
    struct winsize size;
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return false;
    *rows = size.ws_row;
    *columns = size.ws_col;
    return true;
}

// The new size goes to curses, the core (the header, the width of new
// text) and the screen: the lower window keeps its cursor in view, the
// upper window is painted again, and before version 4 the status line is
// drawn for the new width. False when the size is as it was; *moved is
// the rows the lower window's text went up to keep its cursor in view.
bool resize(int *moved)
{
    *moved = 0;
    int rows, columns;
    if (!terminal_size(&rows, &columns) || (rows == LINES && columns == COLS))
        return false;
    int new_bottom = rows_fixed && screen_rows < rows ? screen_rows : rows;
    if (lower_row > new_bottom) {
        *moved = lower_row - new_bottom;
        with_background(scroll_by, *moved);
        lower_row = new_bottom;
    }
    resizeterm(rows, columns);
    resize_screen(rows_fixed ? screen_rows : rows, columns_fixed ? screen_cols : columns);
    keep_lower_cursor_in_window();
    if (lower_column > width() + 1)
        lower_column = width() + 1;
    paint_upper_window();
    if (h_type < 4)
        display_status_line();
    return true;
}

// ---------------------------------------------------------------- keys

enum { GOT_CHARACTER, GOT_KEY, TIMED_OUT, STOPPED, REDRAW };

// The keypad in application mode (which curses asks of the terminal)
// sends ESC O and a letter for each key: p to y the digits 0 to 9, then
// + - * / . and Enter. Curses knows a few of them by the terminal's
// description; all of them get codes of ours past its own.
const char keypad_letters[] = "pqrstuvwxykmjonM";
const char keypad_characters[] = "0123456789+-*/.\r";
enum { KEYPAD_CODE = KEY_MAX + 1, KEYPAD_KEYS = sizeof keypad_letters - 1 };

void define_keypad()
{
    for (int i = 0; i < KEYPAD_KEYS; i++) {
        char sequence[4] = { '\033', 'O', keypad_letters[i], 0 };
        define_key(sequence, KEYPAD_CODE + i);
    }
}

// The character a keypad key types, or 0 for another key.
int keypad_character(wint_t key)
{
    switch (key) {
    case KEY_C1: return '1';
    case KEY_C3: return '3';
    case KEY_B2: return '5';
    case KEY_A1: return '7';
    case KEY_A3: return '9';
    default:
        if (key >= (wint_t)KEYPAD_CODE && key < (wint_t)(KEYPAD_CODE + KEYPAD_KEYS))
            return keypad_characters[key - KEYPAD_CODE];
        return 0;
    }
}

long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

void drain_pipe()
{
    char bytes[64];
    while (read(self_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

// The signals' work, in the wait. Returns STOPPED, REDRAW or -1.
int handle_signals(int *moved)
{
    *moved = 0;
    if (interrupted || ending_signal) {
        stop_run();
        return STOPPED;
    }
    int result = -1;
    if (suspend_wanted) {
        suspend_wanted = 0;
        stop_here();
        redraw_wanted = 1;
        resized = 1;
    }
    if (resized) {
        resized = 0;
        if (resize(moved))
            result = REDRAW;
    }
    if (redraw_wanted) {
        redraw_wanted = 0;
        redraw_everything();
        result = REDRAW;
    }
    return result;
}

// Waits for a key until deadline (now_ms's clock; 0 for no limit), showing
// the screen meanwhile with the cursor at shown_row and shown_column.
// GOT_CHARACTER or GOT_KEY with the key in *key; TIMED_OUT; STOPPED when
// the run is to end (the input has ended, or a signal ends it); REDRAW
// after a resize or a suspension, when *moved says how many rows the lower
// window went up.
int next_key(long deadline, wint_t *key, int *moved)
{
    int idle_polls = 0;
    bool wanted = mouse && story_reads_clicks();
    if (wanted != mouse_on) {
        mousemask(wanted ? BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED : 0, nullptr);
        mouse_on = wanted;
    }
    waiting = 1;
    for (;;) {
        int r = handle_signals(moved);
        if (r >= 0) {
            waiting = 0;
            return r;
        }
        r = wget_wch(stdscr, key);
        if (r == OK || (r == KEY_CODE_YES && *key != KEY_RESIZE)) {
            waiting = 0;
            unseen_row = lower_row;
            return r == OK ? GOT_CHARACTER : GOT_KEY;
        }
        if (r == KEY_CODE_YES)
            continue;
        wmove(stdscr, shown_row, shown_column);
        wrefresh(stdscr);
        int wait = -1;
        if (deadline != 0) {
            long left = deadline - now_ms();
            if (left <= 0) {
                waiting = 0;
                return TIMED_OUT;
            }
            wait = (int)left;
        }
        struct pollfd p[2] = { { 0, POLLIN, 0 }, { self_pipe[0], POLLIN, 0 } };
        int n = poll(p, 2, wait);
        if (n < 0 && errno != EINTR)
            n = 0;
        if (p[1].revents)
            drain_pipe();
        // A terminal that has gone away reads as ready with nothing in it.
        if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) ||
            ((p[0].revents & POLLIN) && ++idle_polls > 100)) {
            waiting = 0;
            stop_run();
            return STOPPED;
        }
        if (!(p[0].revents & POLLIN))
            idle_polls = 0;
    }
}

// A click of the first button, as the key the core gets for it, with
// its cell in click_row and click_column; -1 for another mouse event.
int mouse_key()
{
    MEVENT event;
    if (getmouse(&event) != OK)
        return -1;
    click_row = event.y + 1;
    click_column = event.x + 1;
    if (event.bstate & BUTTON1_DOUBLE_CLICKED)
        return DOUBLE_CLICK_KEY;
    return (event.bstate & BUTTON1_CLICKED) ? CLICK_KEY : -1;
}

// A key of read_char in the Z-machine's codes; -1 for one it has none for.
int single_key(int got, wint_t key)
{
    if (got == GOT_CHARACTER) {
        switch (key) {
        case '\r':
        case '\n':
            return ZKEY_ENTER;
        case 127:
        case 8:
            return ZKEY_DELETE;
        case 27:
            return ZKEY_ESCAPE;
        case '\t':
            return ZKEY_TAB;
        default:
            return key < 32 || (key >= 127 && key < 0xa0) ? -1 : (int)key;
        }
    }
    switch (key) {
    case KEY_ENTER: return ZKEY_ENTER;
    case KEY_BACKSPACE:
    case KEY_DC: return ZKEY_DELETE;
    case KEY_UP: return ZKEY_UP;
    case KEY_DOWN: return ZKEY_DOWN;
    case KEY_LEFT: return ZKEY_LEFT;
    case KEY_RIGHT: return ZKEY_RIGHT;
    case KEY_MOUSE: return mouse_key();
    default:
        if (key >= (wint_t)KEY_F(1) && key <= (wint_t)KEY_F(12))
            return ZKEY_F1 + (int)(key - KEY_F(1));
        // The keypad's digits have codes of their own; its other keys
        // are the characters they type.
        if (int c = keypad_character(key)) {
            if (c >= '0' && c <= '9')
                return ZKEY_KEYPAD_0 + (c - '0');
            return c == '\r' ? ZKEY_ENTER : c;
        }
        return -1;
    }
}

// A key for the line editor: read_char's, with the editor's own for
// Home, End and the forward Delete; -1 for one it does not take.
int editing_key(int got, wint_t key)
{
    if (got == GOT_CHARACTER) {
        switch (key) {
        case EDIT_HOME:
        case EDIT_END:
        case EDIT_DELETE_FORWARD:
        case EDIT_KILL_END:
        case EDIT_KILL_START:
        case EDIT_KILL_WORD:
            return (int)key;
        }
    } else {
        switch (key) {
        case KEY_DC: return EDIT_DELETE_FORWARD;
        case KEY_HOME: return EDIT_HOME;
        case KEY_END: return EDIT_END;
        }
    }
    return single_key(got, key);
}

// ---------------------------------------------------------------- the line being typed

// Where the line starts on the screen.
int line_row, line_column;

// A character of the line as the screen shows it: one or two characters.
int shown_text(zbyte_t zscii, char32_t *out)
{
    return shown_characters(zscii_to_unicode(zscii), out);
}

int text_width(const zbyte_t *text, int count);

// Draws the line from line_row and line_column, the cursor where the
// editor has it; a line longer than the width is cut at the edge. When
// the cursor would be past the edge (a file name longer than the row),
// the line scrolls: it shows the characters that end at the cursor.
// In the upper window the line is drawn over the window's cells, and the
// cells after it show as the grid has them.
void draw_line()
{
    attr_t a = attributes(text_style);
    short pair = colour_pair(text_foreground, text_background);
    if (upper) {
        paint_row(line_row, line_column);
    } else {
        wmove(stdscr, line_row - 1, line_column - 1);
        with_background(erase_to_end, line_row - 1);
    }
    int room = width() - line_column;   // columns before the last, which the cursor may take
    int first = 0;
    if (text_width(edit_text, edit_cursor) > room) {
        first = edit_cursor;
        for (int used = 0; first > 0 && (used += text_width(edit_text + first - 1, 1)) <= room;)
            first--;
    }
    int column = line_column;
    shown_row = line_row - 1;
    shown_column = column - 1;
    for (int i = first; i < edit_length; i++) {
        char32_t out[2];
        int n = shown_text(edit_text[i], out);
        for (int k = 0; k < n; k++) {
            int w = character_width(out[k]);
            if (column + w - 1 <= width())
                put(line_row - 1, column - 1, out[k], a, pair);
            column += w;
        }
        if (i + 1 == edit_cursor)
            shown_column = column - 1;
    }
    if (shown_column > width() - 1)
        shown_column = width() - 1;
    if (!upper) {
        lower_row = line_row;
        lower_column = column;
    }
}

// The columns count characters (ZSCII) take on the screen.
int text_width(const zbyte_t *text, int count)
{
    int columns = 0;
    for (int i = 0; i < count; i++) {
        char32_t out[2];
        int n = shown_text(text[i], out);
        for (int k = 0; k < n; k++)
            columns += character_width(out[k]);
    }
    return columns;
}

// Whether the screen shows the count characters of text from row and
// column (1-based) on.
bool shown_before(const zbyte_t *text, int count, int row, int column)
{
    if (column < 1)
        return false;
    for (int i = 0; i < count; i++) {
        char32_t out[2];
        int n = shown_text(text[i], out);
        for (int k = 0; k < n; k++) {
            cchar_t cell;
            wchar_t shown[CCHARW_MAX + 1];
            attr_t a;
            short pair;
            if (mvwin_wch(stdscr, row - 1, column - 1, &cell) == ERR ||
                getcchar(&cell, shown, &a, &pair, nullptr) == ERR || (char32_t)shown[0] != out[k])
                return false;
            column += character_width(out[k]);
        }
    }
    return true;
}

void show_lower_cursor()
{
    if (upper) {
        shown_row = grid_row - 1;
        shown_column = grid_column - 1;
    } else {
        keep_lower_cursor_in_window();
        shown_row = lower_row - 1;
        shown_column = lower_column - 1;
    }
    if (shown_row < 0)
        shown_row = 0;
    if (shown_row > LINES - 1)
        shown_row = LINES - 1;
    if (shown_column < 0)
        shown_column = 0;
    if (shown_column > COLS - 1)
        shown_column = COLS - 1;
}

// The rows of the lower window from unseen_row to its cursor, as lines
// in the locale's encoding without their trailing spaces.
std::string unseen_text()
{
    std::string text;
    int last = lower_column > 1 ? lower_row : lower_row - 1;
    int first = unseen_row > upper_rows() ? unseen_row : upper_rows() + 1;
    for (int r = first; r <= last && r <= bottom(); r++) {
        std::string row;
        size_t kept = 0;
        for (int c = 0; c < COLS; c++) {
            cchar_t cell;
            wchar_t shown[CCHARW_MAX + 1];
            attr_t a;
            short pair;
            if (mvwin_wch(stdscr, r - 1, c, &cell) == ERR || getcchar(&cell, shown, &a, &pair, nullptr) == ERR)
                break;
            char bytes[MB_LEN_MAX];
            mbstate_t state = {};
            for (int k = 0; shown[k] != 0 && k < CCHARW_MAX; k++) {
                size_t n = wcrtomb(bytes, shown[k], &state);
                if (n != (size_t)-1)
                    row.append(bytes, n);
            }
            if (shown[0] != L' ')
                kept = row.size();
        }
        row.resize(kept);
        text += row + '\n';
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------- the terminal interface

bool initialize_screen()
{
    rows_fixed = screen_rows != 0;
    columns_fixed = screen_cols != 0;
    if (pipe(self_pipe) != 0)
        return false;
    for (int fd : self_pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Ours before curses starts, so that curses leaves them to us.
    catch_signals();
    SCREEN *screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        release_signals();
        close(self_pipe[0]);
        close(self_pipe[1]);
        self_pipe[0] = self_pipe[1] = -1;
        return false;
    }
    set_term(screen);
    active = true;
    utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    define_keypad();
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(50);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);

    colours = false;
    if (has_colors() && !monochrome && start_color() == OK) {
        colours = true;
        default_colours = use_default_colors() == OK;
    }
    memset(pair_numbers, 0, sizeof pair_numbers);
    pairs_made = 0;
    auto has = [](const char *name) {
        char *s = tigetstr(name);
        return s != nullptr && s != (char *)-1;
    };
    italic = has("sitm");
    screen_capabilities = TERM_SPLIT | TERM_FIXED | TERM_TIMED_INPUT;
    if (colours)
        screen_capabilities |= TERM_COLOUR;
    if (has("bold"))
        screen_capabilities |= TERM_BOLD;
    if (italic || has("smul"))
        screen_capabilities |= TERM_ITALIC;
    // Clicks are asked of the terminal only while the story reads them,
    // so that selecting text with the mouse works otherwise.
    mouse = mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED, nullptr) != 0 && has_mouse();
    mousemask(0, nullptr);
    mouse_on = false;
    mouseinterval(300);
    if (mouse)
        screen_capabilities |= TERM_MOUSE;

    if (!rows_fixed)
        screen_rows = LINES;
    if (!columns_fixed)
        screen_cols = COLS;
    upper = false;
    lower_row = screen_rows < LINES ? screen_rows : LINES;
    lower_column = 1;
    unseen_row = lower_row;
    interrupted = 0;
    ending_signal = 0;
    suspend_wanted = 0;
    resized = 0;
    redraw_wanted = 0;
    werase(stdscr);
    return true;
}

void reset_screen()
{
    if (!active)
        return;
    active = false;
    std::string unseen = unseen_text();
    if (mouse_on)
        mousemask(0, nullptr);
    endwin();
    release_signals();
    fputs(unseen.c_str(), stdout);
    fflush(stdout);
}

void display_char(int c)
{
    if (!active)
        return;
    if (c == 7) {
        beep();
    } else if (upper) {
        // The character landed at the grid's cursor as it stood before it
        // when the cursor has moved on since; a line end moves it too. A
        // wide one may have started the next row; the other half of a wide
        // one it lands on is blank now.
        int row = before_row, column = before_column;
        bool landed = c != 10 && (grid_row != row || grid_column != column);
        note_grid_cursor();
        if (landed && c >= 0x1100 && character_columns((char32_t)c) == 2) {
            for (int r = row; r <= grid_row; r++)
                paint_row(r, 1);
        } else if (landed) {
            bool left = wide_on_screen(row, column - 1), right = wide_on_screen(row, column);
            paint_cell(row, column);
            if (left)
                paint_cell(row, column - 1);
            if (right)
                paint_cell(row, column + 1);
        }
    } else if (c == 10) {
        lower_new_line();
    } else if (c != 0) {
        lower_char((char32_t)c, attributes(text_style), colour_pair(text_foreground, text_background));
    }
}

void scroll_line()
{
    if (active)
        lower_new_line();
}

void clear_line()
{
    if (!active)
        return;
    if (upper) {
        note_grid_cursor();
        if (grid_row <= status_size)
            paint_row(grid_row, grid_column);
        return;
    }
    keep_lower_cursor_in_window();
    if (lower_column <= width()) {
        wmove(stdscr, lower_row - 1, lower_column - 1);
        with_background(erase_to_end, lower_row - 1);
    }
}

void clear_screen()
{
    if (!active)
        return;
    with_background(erase_all, 0);
    unseen_row = 1;
}

void clear_status_window()
{
    if (active)
        paint_upper_window();
}

void clear_text_window()
{
    if (!active)
        return;
    for (int r = upper_rows(); r < bottom(); r++) {
        wmove(stdscr, r, 0);
        with_background(erase_to_end, r);
    }
    unseen_row = 1;
}

// A split changes nothing on the screen: what is shown stays until
// written over, erased or scrolled away.
void create_status_window()
{
}

void delete_status_window()
{
}

void select_status_window()
{
    upper = true;
    note_grid_cursor();
}

void select_text_window()
{
    upper = false;
}

void move_cursor(int row, int column)
{
    if (upper) {
        note_grid_cursor();
        return;
    }
    lower_row = row < 1 ? 1 : row;
    lower_column = column < 1 ? 1 : column;
    if (lower_row > bottom())
        lower_row = bottom();
    if (active && lower_column > width() + 1)
        lower_column = width() + 1;
    if (lower_row < unseen_row)
        unseen_row = lower_row;
}

void get_cursor_position(int *row, int *column)
{
    if (upper) {
        *row = grid_row;
        *column = grid_column;
    } else {
        *row = lower_row;
        *column = lower_column;
    }
}

int input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    if (!active) {
        stop_run();
        return ZKEY_ENTER;
    }
    if (upper) {
        // Typed at the upper window's cursor, within its row; the core
        // writes the line into the window when it is done.
        line_row = grid_row;
        line_column = grid_column;
    } else {
        keep_lower_cursor_in_window();
        line_row = lower_row;
        line_column = lower_column;
    }
    bool resumed = edit_begin(max_size, buffer, *read_size);
    if (!resumed && upper) {
        edit_fit(width() - line_column + 1);
    } else if (!resumed) {
        // A story that printed its pre-loaded characters itself has them
        // just before the cursor: the line then starts where they do.
        int before = text_width(edit_text, edit_length);
        if (edit_length > 0 && shown_before(edit_text, edit_length, line_row, line_column - before))
            line_column -= before;
        // A prompt that leaves no room puts the line on a row of its own.
        if (width() - line_column < 1) {
            lower_new_line();
            line_row = lower_row;
            line_column = 1;
        }
        // A file name is not held to the row: it scrolls.
        if (max_size <= width())
            edit_fit(width() - line_column);
    }
    draw_line();
    long deadline = timeout > 0 ? now_ms() + timeout * 100L : 0;
    for (;;) {
        wint_t key;
        int moved;
        int got = next_key(deadline, &key, &moved);
        if (got == STOPPED) {
            edit_finish(buffer, read_size);
            return ZKEY_ENTER;
        }
        if (got == TIMED_OUT) {
            // The line leaves the screen while the story's routine runs;
            // the next call draws it again after what the routine printed.
            if (upper) {
                paint_row(line_row, line_column);
                return -1;
            }
            wmove(stdscr, line_row - 1, line_column - 1);
            with_background(erase_to_end, line_row - 1);
            lower_row = line_row;
            lower_column = line_column;
            return -1;
        }
        if (got == REDRAW) {
            if (!upper)
                line_row = std::clamp(line_row - moved, upper_rows() + 1, bottom());
            draw_line();
            continue;
        }
        int k = editing_key(got, key);
        if (k < 0)
            continue;
        int r = edit_key(k);
        if (r == EDIT_BELL) {
            beep();
        } else if (r == EDIT_CHANGED) {
            draw_line();
        } else {
            edit_cursor = edit_length;
            draw_line();
            int terminator = edit_finish(buffer, read_size);
            if (terminator == ZKEY_ENTER && !upper)
                lower_new_line();
            return terminator;
        }
    }
}

int input_character(int timeout)
{
    if (!active) {
        stop_run();
        return ZKEY_ENTER;
    }
    long deadline = timeout > 0 ? now_ms() + timeout * 100L : 0;
    for (;;) {
        show_lower_cursor();
        wint_t key;
        int moved;
        int got = next_key(deadline, &key, &moved);
        if (got == STOPPED)
            return ZKEY_ENTER;
        if (got == TIMED_OUT)
            return -1;
        if (got == REDRAW)
            continue;
        int k = single_key(got, key);
        if (k >= 0)
            return k;
    }
}

// The paging prompt shows in reverse video at the lower window's cursor,
// and any key goes on.
void more_prompt()
{
    if (!active)
        return;
    keep_lower_cursor_in_window();
    int row = lower_row, column = lower_column;
    for (;;) {
        for (int i = 0; i < MORE_PROMPT_LENGTH && column + i <= width(); i++)
            put(row - 1, column - 1 + i, (char32_t)MORE_PROMPT[i], A_REVERSE, 0);
        shown_row = row - 1;
        shown_column = std::min(column - 1 + MORE_PROMPT_LENGTH, COLS - 1);
        wint_t key;
        int moved;
        if (next_key(0, &key, &moved) != REDRAW)
            break;
        row = std::clamp(row - moved, upper_rows() + 1, bottom());
    }
    wmove(stdscr, row - 1, column - 1);
    with_background(erase_to_end, row - 1);
    lower_row = row;
    lower_column = column;
}

// Characters beyond ASCII show as themselves where the locale is UTF-8 and
// the terminal gives them a width; any can be typed.
int codes_to_text(int code, char *text)
{
    (void)text;
    bool shows = utf8 && wcwidth((wchar_t)code) >= 1;
    return (shows ? SHOWS_CHARACTER : 0) | READS_CHARACTER;
}

// After a signal that ends the run, the process dies of it once the
// terminal is back.
void end_run(int status)
{
    (void)status;
    reset_screen();
    if (ending_signal != 0) {
        fflush(stdout);
        raise_default(ending_signal);
    }
}

} // namespace full
