// The screen model: two windows, the upper one kept as a grid of cells,
// the current style, the status line of versions 1 to 3, paging with
// "[MORE]", and the screen instructions.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "extern.h"

// ---------------------------------------------------------------- the upper window's grid

// Puts a character into a cell with the current style and colours, and
// marks the row with the window's height when the cell changes.
static void set_cell(int row, int column, char32_t ch, int style)
{
    grid_cell next = { ch, (zbyte_t)style, (signed char)text_foreground, (signed char)text_background };
    grid_cell &cell = grid[row - 1][column - 1];
    if (!same_cell(cell, next)) {
        cell = next;
        grid_changed[row - 1] = (zbyte_t)(status_size > 1 ? status_size : 1);
    }
}

static inline int grid_width()
{
    return screen_cols < GRID_COLUMNS ? screen_cols : GRID_COLUMNS;
}

// Blanks the cells of row from column to the end of the row.
static void blank_row(int row, int column)
{
    if (row < 1 || row > screen_rows || row > GRID_ROWS)
        return;
    for (int c = column < 1 ? 1 : column; c <= grid_width(); c++)
        set_cell(row, c, ' ', STYLE_ROMAN);
}

static void blank_rows(int first, int last)
{
    for (int r = first; r <= last; r++)
        blank_row(r, 1);
}

// Puts a character into a cell, and keeps whole the wide characters
// around it: the other half of one it overwrites is blanked.
static void overwrite_cell(int row, int column, char32_t ch, int style)
{
    const grid_cell *cells = grid[row - 1];
    if (cells[column - 1].ch == WIDE_RIGHT_HALF && column > 1)
        set_cell(row, column - 1, ' ', cells[column - 2].style);
    if (column < grid_width() && cells[column].ch == WIDE_RIGHT_HALF && ch != WIDE_RIGHT_HALF)
        set_cell(row, column + 1, ' ', cells[column].style);
    set_cell(row, column, ch, style);
}

// The cursor one column on, and from the last column to column 1 of the
// next row, but on the window's last row.
static void grid_advance()
{
    if (grid_column < grid_width() || grid_row == status_size) {
        grid_column++;
    } else {
        grid_row++;
        grid_column = 1;
    }
}

// A character written to the upper window (the rules are extern.h's). Out
// of line, so that the lower window's characters take the short way.
[[gnu::noinline]] static void grid_char(int c)
{
    if (c == 0)
        return;
    if (c == 10) {
        if (grid_row <= GRID_ROWS)
            grid_row++;
        grid_column = 1;
        return;
    }
    if (grid_row < 1 || grid_row > status_size || grid_column < 1 || grid_column > grid_width())
        return;
    bool wide = c >= 0x1100 && character_columns((char32_t)c) == 2;
    if (wide && grid_column == grid_width()) {
        // Its halves would fall on two rows: it starts the next one.
        grid_advance();
        if (grid_column > grid_width())
            return;
    }
    overwrite_cell(grid_row, grid_column, (char32_t)c, text_style);
    grid_advance();
    if (wide) {
        overwrite_cell(grid_row, grid_column, WIDE_RIGHT_HALF, text_style);
        grid_advance();
    }
}

void grid_clear_changes()
{
    memset(grid_changed, 0, sizeof grid_changed);
}

// The terminal calls of the screen model, each with its change to the grid
// and the style made first.

static inline void screen_char(int c)
{
    if (UNLIKELY(grid_selected))
        grid_char(c);
    display_char(c);
}

static void screen_move(int row, int column)
{
    if (grid_selected) {
        grid_row = row;
        grid_column = column;
    }
    move_cursor(row, column);
}

// The upper window's cursor is the grid's; only the lower window's comes
// from the terminal.
static void screen_cursor(int *row, int *column)
{
    if (grid_selected) {
        *row = grid_row;
        *column = grid_column;
    } else {
        get_cursor_position(row, column);
    }
}

static void screen_clear_line()
{
    if (grid_selected && grid_row <= status_size)
        blank_row(grid_row, grid_column);
    clear_line();
}

static void select_upper(int upper)
{
    grid_selected = upper;
    if (upper)
        select_status_window();
    else
        select_text_window();
}

static void screen_style(int style)
{
    text_style = style;
    set_attribute(style);
}

// Colours 0 (the current one) and -1 (the one under the cursor, which
// only version 6 knows) leave a colour as it is.
static void screen_colours(int foreground, int background)
{
    if (foreground >= 1)
        text_foreground = foreground;
    if (background >= 1)
        text_background = background;
    set_colours(foreground, background);
}

void reset_style()
{
    screen_colours(1, 1);
    screen_style(STYLE_ROMAN);
}

// ---------------------------------------------------------------- status line

// The story's own output stream 3 may be selected when the line is drawn
// (show_status, or a line input, while it redirects): the line's
// redirection into status_line goes inside the story's, which goes on
// afterwards as it was, into its table or status_line.
struct story_redirection {
    int on, to_status_line, position;
};

static story_redirection status_prologue()
{
    story_redirection story = { redirecting, status_redirect, status_pos };
    flush_buffer(0);
    screen_window = 1;
    formatting = 0;
    scripting_disable = 1;
    select_upper(1);
    screen_move(h_type < 4 ? 2 : 1, 1);
    screen_style(STYLE_ROMAN);
    screen_move(1, 1);
    screen_style(STYLE_REVERSE);
    set_print_modes(3, 0);
    return story;
}

static void status_epilogue(story_redirection story)
{
    int row, column;
    screen_style(STYLE_ROMAN);
    flush_buffer(0);
    screen_window = 0;
    select_upper(0);
    scripting_disable = 0;
    formatting = 1;
    screen_cursor(&row, &column);
    if (row <= status_size)
        screen_move(status_size + 1, 1);
    screen_style(STYLE_ROMAN);
    if (story.on) {
        // Buffering comes back on when the story's redirection ends.
        saved_formatting = formatting;
        formatting = 0;
        redirecting = 1;
        status_redirect = story.to_status_line;
        status_pos = story.position;
    }
}

// Puts a character into status_line at the write position, inside the
// screen_cols characters the buffer holds.
static void status_put(int position, char ch)
{
    if (position >= 0 && position < screen_cols)
        status_line[position] = ch;
}

// Pads with spaces up to column, then moves the write position there; a
// longer field before it is cut at column. Columns of fields that a narrow
// screen cannot hold are kept at 1 or more so that the location stays first.
static int status_field(int column)
{
    if (column < 1)
        column = 1;
    while (status_pos < column)
        write_char(' ');
    status_pos = column;
    return column;
}

// Ends the field at the write position with a NUL and goes on one further.
static int end_field()
{
    int position = status_pos;
    status_put(position, 0);
    status_pos++;
    return position;
}

// The fields after the location, with their labels (short ones: "S:",
// "M:" and none for the time), each after a space.
struct right_fields {
    int count;
    char text[2][32];
    int columns[2];                     // where each starts
    bool together;                      // each right after the one before it
};

static right_fields status_fields(bool short_labels)
{
    right_fields f;
    if (h_config & CONFIG_TIME_GAME) {
        char time[TIME_TEXT_SIZE];
        format_time((int)load_variable(17), (int)load_variable(18), time);
        f.count = 1;
        snprintf(f.text[0], sizeof f.text[0], " %s%s", short_labels ? "" : "Time: ", time);
    } else {
        f.count = 2;
        snprintf(f.text[0], sizeof f.text[0], " %s%d", short_labels ? "S: " : "Score: ", (short)load_variable(17));
        snprintf(f.text[1], sizeof f.text[1], " %s%d", short_labels ? "M: " : "Moves: ", (short)load_variable(18));
    }
    return f;
}

// Where the fields after the location start: at their columns (31, 15 or
// 21 from the right edge) while the location's name ends before them;
// otherwise together at the right edge, with short labels if the long
// ones do not leave the name whole; at their columns again, cutting the
// name, when nothing leaves it whole.
static right_fields place_status_fields(int name_end, int width)
{
    right_fields f = status_fields(false);
    int standard = f.count == 1 ? width - 21 : width - 31;
    if (name_end > standard) {
        for (bool short_labels : { false, true }) {
            right_fields g = status_fields(short_labels);
            int start = width - (int)strlen(g.text[0]) - (g.count == 2 ? (int)strlen(g.text[1]) : 0);
            if (start >= name_end) {
                g.columns[0] = start;
                g.columns[1] = start + (int)strlen(g.text[0]);
                g.together = true;
                return g;
            }
        }
    }
    f.columns[0] = standard;
    f.columns[1] = width - 15;
    f.together = false;
    return f;
}

void display_status_line()
{
    if (h_type >= 4)
        return;
    const int width = screen_cols;
    int starts[3], ends[3], count = 0;

    story_redirection story = status_prologue();
    write_char(' ');
    starts[count] = 1;
    // The line is drawn at "[MORE]" pauses too, whatever global 0 holds
    // then: a number that cannot be an object leaves the field empty, as
    // 0 does, rather than ending the run.
    unsigned int location = load_variable(16);
    if (is_object(location))
        print_object(location);
    right_fields fields = place_status_fields(status_pos, width);
    ends[count++] = end_field();
    for (int i = 0; i < fields.count; i++) {
        // A field right after the one before it has that one's end, which
        // turns back into a space, for its own space.
        int skip = fields.together && status_pos > fields.columns[i] ? 1 : 0;
        starts[count] = status_field(fields.columns[i] + skip);
        write_string(fields.text[i] + skip);
        ends[count++] = end_field();
    }
    while (status_pos < width)
        write_char(' ');
    status_pos = width;
    set_print_modes((unsigned int)-3, 0);

    char *items[3];
    for (int i = 0; i < count; i++)
        items[i] = status_line + (starts[i] < width ? starts[i] : width);
    status_line[width] = 0;
    if (print_status(count, items) == 0) {
        for (int i = 0; i < count; i++)
            if (ends[i] < width && status_line[ends[i]] == 0)
                status_line[ends[i]] = ' ';
        status_line[width] = 0;
        write_string(status_line);
    }
    status_epilogue(story);
}

void blank_status_line()
{
    if (h_type >= 4)
        return;
    story_redirection story = status_prologue();
    status_pos = 0;
    while (status_pos < screen_cols)
        write_char(' ');
    status_line[screen_cols] = 0;
    set_print_modes((unsigned int)-3, 0);
    write_string(status_line);
    status_epilogue(story);
}

// ---------------------------------------------------------------- screen output

// A character as the screen shows it (Unicode), or a style code 1 to 9
// (next_text_style).
void output_char(int ch)
{
    if (!outputting)
        return;
    if (ch >= 1 && ch <= 9)
        screen_style(next_text_style(text_style, ch));
    else
        screen_char(ch);
}

void output_string(const char32_t *s)
{
    while (*s)
        output_char((int)*s++);
}

// Text of the interpreter's own (messages, file names, replayed lines):
// each character beyond ASCII as the terminal can show it.
void output_string(const char *s)
{
    size_t left = strlen(s);
    while (left > 0) {
        size_t used;
        char32_t c = utf8_decode(s, left, &used);
        s += used;
        left -= used;
        if (c < 0x7f) {
            output_char((int)c);
            continue;
        }
        char32_t shown[2];
        int n = shown_characters(c, shown);
        for (int i = 0; i < n; i++)
            output_char((int)shown[i]);
    }
}

void output_line(const char *s)
{
    output_string(s);
    output_new_line();
}

// Ends a line on the screen. Buffered lower-window lines are counted, and
// a full page brings the terminal's pause (never while replaying a
// command file).
void output_new_line()
{
    if (!outputting)
        return;
    if (!(formatting && screen_window == 0)) {
        screen_char(10);
        return;
    }
    scroll_line();
    if (++lines_written < screen_rows - top_margin - status_size - 1)
        return;
    if (h_type < 4)
        display_status_line();
    lines_written = 0;
    if (!replaying)
        more_prompt();
}

// ---------------------------------------------------------------- a line typed in the upper window

// A line read while the upper window is selected is typed at the window's
// cursor: the terminal draws the line being edited there, and once it has
// been read the core writes it into the window. Pre-loaded text that the
// story printed just before the cursor is where the line starts.
void upper_input_begin(const char32_t *text, int count)
{
    if (!grid_selected || count <= 0 || grid_row < 1 || grid_row > status_size)
        return;
    int column = grid_column - count;
    if (column < 1)
        return;
    for (int i = 0; i < count; i++)
        if (grid[grid_row - 1][column - 1 + i].ch != text[i])
            return;
    screen_move(grid_row, column);
}

void upper_input_end(const zbyte_t *text, int count)
{
    if (!grid_selected)
        return;
    for (int i = 0; i < count; i++) {
        char32_t shown[2];
        int n = shown_characters(zscii_to_unicode(text[i]), shown);
        for (int k = 0; k < n; k++)
            output_char((int)shown[k]);
    }
}

// ---------------------------------------------------------------- screen instructions

// The upper window goes (split_window 0, erase_window -1): the terminal's
// lower window is selected, whatever the story has selected.
static void unsplit()
{
    status_size = 0;
    lines_written = 0;
    delete_status_window();
    select_upper(0);
}

void erase_line(unsigned int v)
{
    if ((v & 0xffff) == 1)
        screen_clear_line();
}

void erase_window(unsigned int w)
{
    flush_buffer(1);
    switch (w & 0xff) {
    case 0xff:
        unsplit();
        if (screen_window != 0)
            select_window(0);
        [[fallthrough]];
    case 0xfe:
        blank_rows(1, screen_rows);
        clear_screen();
        break;
    case 0:
        blank_rows(status_size + 1, screen_rows);
        clear_text_window();
        break;
    case 1:
        blank_rows(1, status_size);
        clear_status_window();
        return;
    default:
        break;
    }
    if (h_type >= 5)
        screen_move(1, 1);
    else
        screen_move(screen_rows, 1);
}

void print_window(int count, zword_t *operand)
{
    unsigned long address = operand[0];
    unsigned int width = operand[1];
    unsigned int height = count < 3 ? 1 : operand[2];
    if (width == 0 || height == 0)
        return;
    int row, column;
    screen_cursor(&row, &column);
    for (unsigned int r = 0; r < height; r++) {
        for (unsigned int i = 0; i < width; i++) {
            int c = (int)read_data_byte(&address);
            if (c > 126)
                write_zchar(c);
            else
                write_char(c);
        }
        if (r + 1 < height)
            screen_move(++row, column);
    }
}

void select_window(unsigned int w)
{
    flush_buffer(0);
    screen_window = (int)(w & 0xffff);
    if (screen_window == 1) {
        formatting = 0;
        scripting_disable = 1;
        select_upper(1);
        screen_move(h_type < 4 ? 2 : 1, 1);
    } else {
        select_upper(0);
        scripting_disable = 0;
        formatting = 1;
        int row, column;
        screen_cursor(&row, &column);
        if (row <= status_size)
            screen_move(status_size + 1, 1);
    }
    screen_style(STYLE_ROMAN);
}

// A whole-screen game may draw with no split, or below the upper window:
// a cursor put on a row of the screen below the window makes the window
// reach down to that row, so that what is drawn there shows. The rows
// drawn before belong to the taller window now, and are marked so; the
// rows added are taken from the lower window, whose drawing (a field
// printed there) shows in them until the story draws over it.
void set_cursor_position(unsigned int row, unsigned int column)
{
    if (formatting != 0 || screen_window != 1)
        return;
    int r = (int)(row & 0xffff);
    if (r > status_size && status_size < screen_rows - 1) {
        int added = status_size + 1;
        status_size = r < screen_rows - 1 ? r : screen_rows - 1;
        for (int a = added; a <= status_size && a <= GRID_ROWS; a++) {
            for (int c = 1; c <= grid_width(); c++)
                grid[a - 1][c - 1].taken = true;
        }
        for (zbyte_t &mark : grid_changed)
            if (mark != 0 && mark < status_size)
                mark = (zbyte_t)status_size;
        create_status_window();
    }
    screen_move(r, (int)(column & 0xffff));
}

void get_cursor(unsigned int table)
{
    if (h_type < 4)
        fatal("Illegal operation");
    int row, column;
    screen_cursor(&row, &column);
    unsigned long address = table & 0xffff;
    check_data_write(address, 4);
    set_word(address, (unsigned int)row & 0xffff);
    set_word(address + 2, (unsigned int)column & 0xffff);
}

static int nearest_colour(unsigned int value);

// The greys (10 to 12) show as the nearest of the eight colours.
void set_colour_attribute(unsigned int fg, unsigned int bg)
{
    int foreground = (short)fg, background = (short)bg;
    if (foreground < -1 || foreground > 12 || background < -1 || background > 12)
        fatal("Bad colour!");
    flush_buffer(0);
    if (foreground >= 10)
        foreground = nearest_colour(true_colour(foreground));
    if (background >= 10)
        background = nearest_colour(true_colour(background));
    screen_colours(foreground, background);
}

// Fonts 1 (normal), 3 (character graphics) and 4 (fixed pitch) are
// there; font 2 (pictures) and any other is not, and stays unselected
// (0 is stored). Font 0 asks for the current font.
// The colours 2 to 12 as true colours (15 bits: blue, green, red, five
// bits each, red lowest): black, red, green, yellow, blue, magenta, cyan,
// white, and light, medium and dark grey.
static const zword_t true_colours[] = { 0x0000, 0x001d, 0x0340, 0x03bd, 0x59a0, 0x7c1f,
                                        0x77a0, 0x7fff, 0x5ad6, 0x4631, 0x2d6b };

unsigned int true_colour(int colour)
{
    return colour >= 2 && colour <= 12 ? true_colours[colour - 2] : 0;
}

// A true colour as the colour (2 to 9) nearest to it, a grey as black or
// white; -1 is the default
// (1), -2 the current (0), -3 the one under the cursor (-1, which only
// version 6 knows); below that, the current.
static int nearest_colour(unsigned int value)
{
    int signed_value = (short)value;
    if (signed_value < 0)
        return signed_value >= -3 ? signed_value + 2 : 0;
    auto part = [](unsigned int c, int shift) { return (int)(c >> shift) & 31; };
    // A grey is black or white, by its brightness.
    int red = part(value, 0), green = part(value, 5), blue = part(value, 10);
    if (std::max({ red, green, blue }) - std::min({ red, green, blue }) < 8)
        return red + green + blue >= 3 * 16 ? 9 : 2;
    int best = 2;
    long nearest = -1;
    for (int colour = 2; colour <= 9; colour++) {
        long distance = 0;
        for (int shift : { 0, 5, 10 }) {
            long d = part(value, shift) - part(true_colours[colour - 2], shift);
            distance += d * d;
        }
        if (nearest < 0 || distance < nearest) {
            nearest = distance;
            best = colour;
        }
    }
    return best;
}

// The terminals show the eight colours; a true colour is shown as the
// nearest of them.
void set_true_colour(unsigned int fg, unsigned int bg)
{
    flush_buffer(0);
    screen_colours(nearest_colour(fg & 0xffff), nearest_colour(bg & 0xffff));
}

void set_font_attribute(unsigned int f)
{
    int asked = (int)(f & 0xffff);
    int previous = font;
    if (asked != 0 && asked != 1 && asked != 3 && asked != 4) {
        store_operand(0);
        return;
    }
    if (asked != 0 && asked != font) {
        font = asked;
        set_font(font);
    }
    store_operand((unsigned int)previous);
}

void set_status_size(unsigned int n)
{
    int k = (int)(n & 0xff) + (h_type < 4 ? 1 : 0);
    if (k > 0) {
        status_size = k < screen_rows - 1 ? k : screen_rows - 1;
        create_status_window();
        if (h_type < 4)
            erase_window(1);
    } else {
        unsplit();
    }
}

// The sound instruction's missing operands, filled in as it defines them
// (effect 2, volume 255, no routine); true when the request is a beep:
// sound 1 or 2 (the high and the low one), or none, started (effect 2,
// as without an effect). The sampled sounds from 3 on are not played.
// Terminals call this from their sound hook and beep when it says so.
int sound_is_bell(int count, zword_t *operand)
{
    if (count <= 3)
        operand[3] = 0;
    if (count <= 2)
        operand[2] = 255;
    if (count <= 1)
        operand[1] = 2;
    if (count == 0)
        return 1;
    return (operand[0] == 1 || operand[0] == 2) && operand[1] == 2;
}
