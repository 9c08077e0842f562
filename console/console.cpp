// The console terminal: the terminal interface over standard input and
// output, line by line (plain mode). Text of the lower window is written as
// the core sends it; what the story draws in an upper window of two rows or
// more is printed from the core's grid, as lines of text, when the story
// next waits for input.
//
// Plain mode serves pipes, files, and terminals that -p keeps plain (or
// that cannot take the full screen).
//
// Output is UTF-8 when the locale's character set is (main sets the
// locale), ASCII otherwise; input is read as UTF-8 either way.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "console.h"

namespace plain {

// The current text line is written out at a line end, before input, and
// once it reaches PENDING_LIMIT bytes.
char pending[PENDING_LIMIT + 4];
size_t pending_length;
bool direct;                            // the lower window is selected

namespace {

int text_row = 1;                       // the lower window's cursor row
bool line_open;                         // what was written last does not end a line
bool input_is_terminal, output_is_terminal;
bool utf8_output;                       // the locale's character set is UTF-8

// Standard input, read through our own buffer so that a time limit can be
// kept with poll.
char input_buffer[4096];
size_t input_start, input_end;
bool input_ended;

// Waits at most timeout tenths of a second (0: without limit) for input.
// Returns false when the time ran out.
bool wait_for_input(int timeout)
{
    if (timeout <= 0)
        return true;
    struct pollfd p = { 0, POLLIN, 0 };
    int r;
    do {
        r = poll(&p, 1, timeout * 100);
    } while (r < 0 && errno == EINTR);
    return r != 0;
}

// Reads one line (without its line end) into line_text. Returns 1 for a
// line, 0 when the time limit ran out, -1 at the end of input with nothing
// left. A partial last line at the end of input counts as a line.
int read_input_line(std::string &line_text, int timeout)
{
    line_text.clear();
    for (;;) {
        for (size_t i = input_start; i < input_end; i++) {
            if (input_buffer[i] == '\n') {
                line_text.append(input_buffer + input_start, i - input_start);
                input_start = i + 1;
                if (!line_text.empty() && line_text.back() == '\r')
                    line_text.pop_back();
                return 1;
            }
        }
        // Keep the partial line and make room for more.
        memmove(input_buffer, input_buffer + input_start, input_end - input_start);
        input_end -= input_start;
        input_start = 0;
        if (input_end == sizeof input_buffer) {
            line_text.append(input_buffer, input_end);
            input_end = 0;
        }
        if (input_ended) {
            if (input_end == 0 && line_text.empty())
                return -1;
            line_text.append(input_buffer, input_end);
            input_end = 0;
            return 1;
        }
        if (!wait_for_input(timeout))
            return 0;
        ssize_t n;
        do {
            n = read(0, input_buffer + input_end, sizeof input_buffer - input_end);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            input_ended = true;
        else
            input_end += (size_t)n;
    }
}

// The end of standard input ends the run as if the story had quit.
void input_has_ended()
{
    stop_run();
}

// The characters of a typed line, at most max of them.
std::u32string decoded(const std::string &text, size_t max)
{
    std::u32string characters;
    for (size_t at = 0, used; at < text.size() && characters.size() < max; at += used)
        characters.push_back(utf8_decode(text.data() + at, text.size() - at, &used));
    return characters;
}

// A character as standard output gets it, in at most 4 bytes: in UTF-8,
// or in ASCII with the core's substitutes for the rest. Returns the count.
int character_bytes(char32_t c, char *out)
{
    if (utf8_output || c < 0x80)
        return utf8_encode(c, out);
    const char *substitute = unicode_fallback(c);
    size_t n = strlen(substitute);
    memcpy(out, substitute, n);
    return (int)n;
}

// The rows of the upper window that changed since the last input, as lines
// of text without their trailing spaces, before the pending prompt; blank
// rows only between rows with text. A row is printed when it last changed
// in an upper window of two rows or more (a window that has since shrunk
// included: its rows are still on the screen); a one-row window is a
// status line, and so is row 1 before version 4. The change marks are
// cleared at every input.
void print_upper_window()
{
    int first = h_type < 4 ? 2 : 1;
    std::string rows;
    std::string blanks;                 // blank changed rows not yet known to lie between text
    for (int r = first; r <= screen_rows; r++) {
        if (grid_changed[r - 1] < 2)
            continue;
        std::string text;
        for (int c = 1; c <= screen_cols; c++) {
            char bytes[4];
            if (grid[r - 1][c - 1].ch != WIDE_RIGHT_HALF)
                text.append(bytes, character_bytes(grid[r - 1][c - 1].ch, bytes));
        }
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.empty()) {
            if (!rows.empty())
                blanks += '\n';
            continue;
        }
        rows += blanks + text + '\n';
        blanks.clear();
    }
    grid_clear_changes();
    if (rows.empty())
        return;
    if (line_open)
        fputc('\n', stdout);
    fwrite(rows.data(), 1, rows.size(), stdout);
    line_open = false;
}

int key_of_line(const std::string &text)
{
    if (text.empty())
        return ZKEY_ENTER;
    unsigned char c = (unsigned char)text[0];
    if (c >= 0x80)
        return (int)decoded(text, 1)[0];
    if (c == 27 && text.size() >= 3 && (text[1] == '[' || text[1] == 'O')) {
        switch (text[2]) {
        case 'A': return ZKEY_UP;
        case 'B': return ZKEY_DOWN;
        case 'C': return ZKEY_RIGHT;
        case 'D': return ZKEY_LEFT;
        case '3':
            if (text.size() >= 4 && text[3] == '~')
                return ZKEY_DELETE;      // Delete
            break;
        }
    }
    if (c == 127 || c == 8)
        return ZKEY_DELETE;
    return c;
}

} // namespace

void write_pending()
{
    if (pending_length > 0) {
        fwrite(pending, 1, pending_length, stdout);
        line_open = pending[pending_length - 1] != '\n';
        pending_length = 0;
    }
}

void initialize_screen()
{
    if (screen_cols == 0)
        screen_cols = 80;
    if (screen_rows == 0)
        screen_rows = 24;
    input_is_terminal = isatty(0);
    output_is_terminal = isatty(1);
    utf8_output = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    direct = true;
    text_row = screen_rows;
    pending_length = 0;
    line_open = false;
    input_start = input_end = 0;
    input_ended = false;
}

void reset_screen()
{
    write_pending();
    fflush(stdout);
}

// Everything but ASCII text of the lower window.
void display_other(int c)
{
    if (!direct)
        return;
    if (c == 0)
        return;
    pending_length += character_bytes((char32_t)c, pending + pending_length);
    if (c == 10) {
        write_pending();
        if (text_row < screen_rows)
            text_row++;
    } else if (pending_length >= PENDING_LIMIT) {
        write_pending();
    }
}

void select_status_window()
{
    direct = false;
}

void select_text_window()
{
    direct = true;
}

void move_cursor(int row, int column)
{
    (void)column;
    if (direct)
        text_row = row;
}

// The core asks only for the lower window's position; the upper window's
// is its grid's.
void get_cursor_position(int *row, int *column)
{
    *row = text_row;
    *column = 1;
    for (size_t i = 0; i < pending_length; i++)
        if (((unsigned char)pending[i] & 0xc0) != 0x80)
            (*column)++;
}

int input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    print_upper_window();
    write_pending();
    fflush(stdout);
    std::string typed;
    int r = read_input_line(typed, timeout);
    if (r == 0)
        return -1;
    if (r < 0) {
        input_has_ended();
        return ZKEY_ENTER;
    }
    // Control characters go before the line is cut and before it is
    // shown: an escape sequence from a command file never reaches the
    // terminal.
    std::u32string characters = decoded(typed, typed.size());
    characters.resize(drop_control_characters(characters.data(), 0, (int)characters.size()));
    int room = max_size - *read_size;
    if ((int)characters.size() > room)
        characters.resize(room > 0 ? room : 0);
    std::copy(characters.begin(), characters.end(), buffer + *read_size);
    *read_size += (int)characters.size();
    if (!input_is_terminal) {
        std::string echo;
        for (char32_t c : characters) {
            char bytes[4];
            echo.append(bytes, character_bytes(c, bytes));
        }
        echo.push_back('\n');
        fwrite(echo.data(), 1, echo.size(), stdout);
    }
    line_open = false;
    text_row = screen_rows;
    return ZKEY_ENTER;
}

// Only a person at a terminal is asked to go on after a page; the prompt
// goes again once the line is typed.
void more_prompt()
{
    if (!input_is_terminal || input_ended)
        return;
    write_pending();
    fputs(MORE_PROMPT, stdout);
    fflush(stdout);
    std::string ignored;
    if (read_input_line(ignored, 0) < 0)
        input_has_ended();
    if (output_is_terminal)
        fputs("\033[A\r\033[K", stdout);
}

int input_character(int timeout)
{
    print_upper_window();
    write_pending();
    fflush(stdout);
    std::string typed;
    int r = read_input_line(typed, timeout);
    if (r == 0)
        return -1;
    if (r < 0) {
        input_has_ended();
        return ZKEY_ENTER;
    }
    if (input_is_terminal)
        line_open = false;              // the key came with its Enter, echoed
    return key_of_line(typed);
}

// Anything can be typed or piped in UTF-8; only a UTF-8 locale shows more
// than ASCII.
int codes_to_text(int code, char *text)
{
    (void)code;
    (void)text;
    return (utf8_output ? SHOWS_CHARACTER : 0) | READS_CHARACTER;
}

void end_run(int status)
{
    write_pending();
    fflush(stdout);
    exit(status);
}

} // namespace plain
