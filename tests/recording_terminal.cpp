// The tests' terminal: it keeps the contract of the terminal interface,
// records every call, shows the core's grid of the upper window as rows of
// text, and reads its input from a script.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "harness.h"

namespace term {

std::deque<input> inputs;
std::vector<std::string> log;
std::string text;
// The three views of the upper window stay empty until read_grid fills them; run_story does that
// once the run has ended.
std::vector<std::string> status_grid;
std::vector<std::u32string> status_cells;
std::vector<std::string> status_attr;
std::vector<std::string> marks;
bool shows_unicode = true, reads_unicode = true;
// While this is set, display_char and clear_line leave text alone, because the upper window's
// contents are taken from the core's grid instead.
bool in_status;
int row = 1, column = 1, attribute;
int fit_line_calls;
std::vector<int> timeouts;
std::vector<unsigned long> line_read_counts;
std::atomic<int> lines_scrolled;
// Dialog answers, capabilities, wraps and colours are set before run_story is called and serve one
// run: run_story puts them back afterwards, and reset leaves them alone because it runs after they
// are set.
std::deque<dialog_answer> dialogs;
int capabilities;
bool wraps;
int colours[2];

input line(const std::string &t) { return { input::LINE, t, 0 }; }
input key(int code) { return { input::KEY, "", code }; }
input timeout() { return { input::TIMEOUT, "", 0 }; }
// The column count travels as decimal text and the row count in key; next_input turns the text
// back into a number.
input resize(int rows, int columns) { return { input::RESIZE, std::to_string(columns), rows }; }
input edit(const std::vector<int> &keys) { return { input::EDIT, "", 0, keys }; }
input click(int row, int column, bool twice)
{
    return { input::CLICK, std::to_string(column), row, { twice ? 2 : 1 } };
}

// A click's key, its cell where the core reads it.
static int clicked(const input &c)
{
    // The cell is stored before the key code is handed back, so it is in place when the core acts
    // on the click.
    click_row = c.key;
    click_column = std::stoi(c.text);
    return c.keys[0] == 2 ? DOUBLE_CLICK_KEY : CLICK_KEY;
}

void reset()
{
    inputs.clear();
    log.clear();
    text.clear();
    status_grid.clear();
    status_cells.clear();
    status_attr.clear();
    marks.clear();
    in_status = false;
    row = column = 1;
    attribute = 0;
    fit_line_calls = 0;
    timeouts.clear();
    line_read_counts.clear();
    lines_scrolled = 0;
}

// Counts entries that equal operation or go on with a space after it, so "set_attribute 1" does
// not match "set_attribute 10", while "move_cursor 1" matches "move_cursor 1 5".
int count(const std::string &operation)
{
    int n = 0;
    for (const std::string &entry : log)
        if (entry == operation || entry.compare(0, operation.size() + 1, operation + " ") == 0)
            n++;
    return n;
}

static void note(const std::string &entry)
{
    log.push_back(entry);
}

static void note(const char *operation, int x)
{
    log.push_back(std::string(operation) + " " + std::to_string(x));
}

static void note(const char *operation, int x, int y)
{
    log.push_back(std::string(operation) + " " + std::to_string(x) + " " + std::to_string(y));
}

// The core's grid as rows of text (a character beyond ASCII shown as
// '?'), of code points, and of '0' + style.
void read_grid()
{
    // Every row gets the full screen size first, so cells of a screen larger than the core's grid
    // read as blanks with style '0'.
    status_grid.assign(screen_rows, std::string(screen_cols, ' '));
    status_cells.assign(screen_rows, std::u32string(screen_cols, U' '));
    status_attr.assign(screen_rows, std::string(screen_cols, '0'));
    for (int r = 0; r < screen_rows && r < GRID_ROWS; r++)
        for (int c = 0; c < screen_cols && c < GRID_COLUMNS; c++) {
            char32_t ch = grid[r][c].ch;
            status_grid[r][c] = ch < 0x80 ? (char)ch : '?';
            status_cells[r][c] = ch;
            status_attr[r][c] = (char)('0' + grid[r][c].style);
        }
}

// Where the text window's last line begins in text.
static size_t current_line_start()
{
    size_t nl = text.rfind('\n');
    return nl == std::string::npos ? 0 : nl + 1;
}

// The characters of text from a byte offset on (UTF-8 sequences counted once).
static int characters_from(size_t start)
{
    int n = 0;
    for (size_t i = start; i < text.size(); i++)
        if (((unsigned char)text[i] & 0xc0) != 0x80)
            n++;
    return n;
}

static void append_utf8(std::string &out, char32_t c)
{
    char bytes[4];
    out.append(bytes, utf8_encode(c, bytes));
}

std::string utf8(const std::u32string &characters)
{
    std::string out;
    for (char32_t c : characters)
        append_utf8(out, c);
    return out;
}

} // namespace term

using namespace term;

void initialize_screen()
{
    // A size that is already set, as by the -l and -c options, is kept; 80 by 24 stands in for a
    // missing one.
    if (screen_cols == 0)
        screen_cols = 80;
    if (screen_rows == 0)
        screen_rows = 24;
    screen_capabilities = capabilities;
    terminal_wraps = wraps;
    default_background = colours[0];
    default_foreground = colours[1];
    note("initialize_screen");
}

void reset_screen() { note("reset_screen"); }
void restart_screen() { note("restart_screen"); }

void display_char(int c)
{
    // Logged before the window is tested, so characters for the upper window still appear in log
    // though not in text.
    note("display_char", c);
    if (in_status)
        return;
    append_utf8(text, (char32_t)c);
    column = c == 10 ? 1 : column + 1;
}

void scroll_line()
{
    note("scroll_line");
    text.push_back('\n');
    lines_scrolled++;
    column = 1;
}

void clear_line()
{
    note("clear_line");
    if (!in_status) {
        // Cut the line after column - 1 characters.
        size_t at = current_line_start();
        // Each pass steps over one lead byte and its continuation bytes. With column 4 and the
        // line "añbcd", at moves 0, 1, 3, 4, and the cut leaves "añb". A column past the end of
        // the line cuts nothing.
        for (int n = 1; n < column && at < text.size(); n++)
            for (at++; at < text.size() && ((unsigned char)text[at] & 0xc0) == 0x80; at++)
                ;
        if (column >= 1 && at < text.size())
            text.resize(at);
    }
}

void clear_screen() { note("clear_screen"); }
void clear_status_window() { note("clear_status_window"); }

void clear_text_window() { note("clear_text_window"); }
void create_status_window() { note("create_status_window"); }
void delete_status_window() { note("delete_status_window"); }

void select_status_window()
{
    note("select_status_window");
    in_status = true;
}

void select_text_window()
{
    note("select_text_window");
    in_status = false;
}

void move_cursor(int r, int c)
{
    note("move_cursor", r, c);
    row = r;
    column = c;
}

// Asked only for the text window: the row last moved to, and the column
// after the text of the current line.
void get_cursor_position(int *r, int *c)
{
    note("get_cursor_position");
    // Recomputed from text, replacing whatever move_cursor or display_char left there; an empty
    // line gives column 1.
    column = characters_from(current_line_start()) + 1;
    *r = row;
    *c = column;
}

void save_cursor_position() { note("save_cursor_position"); }
void restore_cursor_position() { note("restore_cursor_position"); }

void set_attribute(int a)
{
    note("set_attribute", a);
    attribute = a;
}

// Takes the next scripted input for a request with the given time limit;
// false when the script is used up, which stops the run. The grid's change
// marks are noted and cleared first, as a terminal that prints them does.
static bool next_input(int timeout_value, input *next)
{
    // One string is pushed per request, even when no row changed: marks of 2 on row 1 and 40 on
    // row 3 give "1:2 3:40", and no marks give "".
    std::string marked;
    for (int r = 1; r <= screen_rows && r <= GRID_ROWS; r++) {
        if (!grid_changed[r - 1])
            continue;
        char entry[16];
        snprintf(entry, sizeof entry, "%s%d:%d", marked.empty() ? "" : " ", r, grid_changed[r - 1]);
        marked += entry;
    }
    marks.push_back(marked);
    grid_clear_changes();
    timeouts.push_back(timeout_value);
    // Resizes at the front are carried out without answering the request, so the input after them
    // does that. Marks were taken above, so any that a resize makes show up at the next request.
    while (!inputs.empty() && inputs.front().what == input::RESIZE) {
        note("resize_screen", inputs.front().key, std::stoi(inputs.front().text));
        resize_screen(inputs.front().key, std::stoi(inputs.front().text));
        inputs.pop_front();
    }
    // next stays untouched here; input_line and input_character then return 13, as if the return
    // key had ended the input.
    if (inputs.empty()) {
        stop_run();
        return false;
    }
    *next = inputs.front();
    inputs.pop_front();
    return true;
}

// The script's lines are UTF-8; the core gets their characters.
static std::u32string characters_of(const std::string &line_text)
{
    std::u32string characters;
    // utf8_decode sets used before the loop's step adds it to at, so used needs no starting value.
    for (size_t at = 0, used; at < line_text.size(); at += used)
        characters.push_back(utf8_decode(line_text.data() + at, line_text.size() - at, &used));
    return characters;
}

int input_line(int max_size, char32_t *buffer, int timeout_value, int *read_size)
{
    note("input_line", max_size, timeout_value);
    // One entry per line request, whereas timeouts also gains entries from input_character and
    // more_prompt.
    line_read_counts.push_back(line_reads);
    input next;
    if (!next_input(timeout_value, &next))
        return 13;
    if (next.what == input::TIMEOUT)
        return -1;
    // A click becomes a one-key edit, so the core's line editor decides whether it ends the line.
    if (next.what == input::CLICK)
        next.keys = { clicked(next) };
    if (next.what == input::EDIT || next.what == input::CLICK) {
        edit_begin(max_size, buffer, *read_size);
        for (int k : next.keys) {
            // Keys after the one that finishes the line are dropped.
            if (edit_key(k) != EDIT_DONE)
                continue;
            // Must come before text is extended, since the line and its length are read from
            // buffer and read_size afterwards.
            int terminator = edit_finish(buffer, read_size);
            text += utf8(std::u32string(buffer, buffer + *read_size));
            return terminator;
        }
        // The keys ran out with the line unfinished, which is reported the same way as a timeout.
        return -1;
    }
    std::u32string typed = next.what == input::LINE ? characters_of(next.text)
                                                     : std::u32string(1, (char32_t)next.key);
    // Characters already in the buffer count against the limit: with max_size 10 and 8 present,
    // "north" is cut to "no". A negative room becomes 0, as resize would take it for a huge
    // unsigned size.
    int room = max_size - *read_size;
    if ((int)typed.size() > room)
        typed.resize(room < 0 ? 0 : room);
    for (size_t i = 0; i < typed.size(); i++)
        buffer[*read_size + i] = typed[i];
    *read_size += (int)typed.size();
    // Adds just the newly typed characters, while the editing path above adds the whole buffer,
    // including what was there beforehand.
    text += utf8(typed);
    return 13;
}

int input_character(int timeout_value)
{
    note("input_character", timeout_value);
    input next;
    if (!next_input(timeout_value, &next))
        return 13;
    if (next.what == input::TIMEOUT)
        return -1;
    // Just the first character of a scripted line is used and the rest is discarded; an empty line
    // stands for the return key.
    if (next.what == input::LINE)
        return next.text.empty() ? 13 : (int)characters_of(next.text)[0];
    if (next.what == input::CLICK)
        return clicked(next);
    return next.key;
}

// A terminal that waits at a pause takes an input there, as a player's
// key to go on.
void more_prompt()
{
    note("more_prompt");
    input next;
    // The input is used up whatever its kind, so a script needs one extra entry for each pause. An
    // exhausted script stops the run here too.
    next_input(0, &next);
}

int codes_to_text(int, char *)
{
    // The same answer for any character, set by the two flags; neither argument is looked at.
    return (shows_unicode ? SHOWS_CHARACTER : 0) | (reads_unicode ? READS_CHARACTER : 0);
}

int fit_line(const char32_t *, int length, int max_width)
{
    fit_line_calls++;
    // The comparison is strict: with a width of 80, a length of 79 fits and 80 does not. Calls are
    // counted in fit_line_calls and do not appear in log.
    return length < max_width;
}

int print_status(int count_, char *items[])
{
    std::string entry = "print_status " + std::to_string(count_);
    for (int i = 0; i < count_; i++)
        entry += std::string(" [") + items[i] + "]";
    note(entry);
    return 0;
}

void set_colours(int fg, int bg) { note("set_colours", fg, bg); }
void set_font(int f) { note("set_font", f); }

void sound(int count_, zword_t *operand)
{
    note("sound", count_);
    // A bell goes through display_char, so log shows "display_char 7" after the sound entry, and
    // text gains that character when the text window is selected.
    if (sound_is_bell(count_, operand))
        display_char(7);
}

void file_cleanup(const char *name, int kind)
{
    note(std::string("file_cleanup ") + name + " " + std::to_string(kind));
}

int file_dialog(char *result, const char *default_name, int kind)
{
    note(std::string("file_dialog ") + std::to_string(kind) + " " + default_name);
    if (dialogs.empty())
        return -1;
    dialog_answer next = dialogs.front();
    dialogs.pop_front();
    // result is written just for answer 0, cut to NAME_SIZE - 1 characters; with other answers, or
    // no scripted answer, it is left as it was.
    if (next.answer == 0)
        snprintf(result, NAME_SIZE, "%s", next.name.c_str());
    return next.answer;
}

// A run ends by unwinding back to run_story.
struct run_ended {
    int status;
};

// Does not return to its caller: the exception passes through old_main to run_story, so the
// process and the core's global state outlive the run and tests can inspect them.
void end_run(int status)
{
    note("end_run", status);
    throw run_ended{ status };
}

run_result run_story(const std::string &story, const std::vector<std::string> &options,
                     const std::vector<term::input> &script)
{
    // Has to precede the assignment of the script, because reset empties inputs.
    term::reset();
    term::inputs.assign(script.begin(), script.end());
    std::vector<std::string> words = { "quib" };
    words.insert(words.end(), options.begin(), options.end());
    if (!story.empty())
        words.push_back(story);
    // The pointers are taken after the last word is added, since growing the vector could move the
    // strings and leave them dangling.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // Sends out anything already buffered, so that it does not land in this run's captured errors.
    fflush(stderr);
    FILE *captured = tmpfile();
    fflush(stderr);
    int saved = dup(fileno(stderr));
    dup2(fileno(captured), fileno(stderr));
    // Status -1 remains when old_main returns without going through end_run.
    run_result result{ -1, "", "" };
    try {
        old_main((int)words.size(), argv.data());
    } catch (const run_ended &end) {
        result.status = end.status;
    }
    term::read_grid();
    term::dialogs.clear();
    term::capabilities = 0;
    term::wraps = false;
    term::colours[0] = term::colours[1] = 0;
    // Flushed while stderr still leads to the temporary file; after the dup2 below, buffered
    // messages would go to the real stderr and be missing from errors.
    fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    // The duplicated descriptor shares its file position with captured, which therefore stands
    // after the last message written.
    rewind(captured);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, captured)) > 0)
        result.errors.append(chunk, n);
    fclose(captured);
    result.text = term::text;
    return result;
}
