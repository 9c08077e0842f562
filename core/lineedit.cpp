// The line editor and the command history, for terminals: the line being
// typed, its cursor, the keys that edit it, and the commands typed before,
// walked with Up and Down. No terminal and no window in it; each draws
// what the editor holds.
#include <cstring>

#include "extern.h"

zbyte_t edit_text[EDIT_SIZE];
int edit_length;
int edit_cursor;
int edit_limit;

// The history: the newest commands that fit in hist_buf_size bytes, oldest
// first, each followed by a 0 byte (which no line holds), so a command
// takes its length + 1 bytes. A command that no longer fits pushes the
// oldest out.
static zbyte_t history[HISTORY_MAX];
static int history_used;

// Where Up and Down have got to: the start of the command shown, or
// history_used while the line is the one being typed, which draft keeps
// meanwhile.
static int browse;
static zbyte_t draft[EDIT_SIZE];
static int draft_length;

// The read in progress: line_reads when it began, and whether it is
// open (begun and not finished); the key that ended it.
static unsigned long read_number;
static bool read_open;
static int terminator;

static bool insertable(int key)
{
    return (key >= 32 && key <= 126) || (key >= 155 && key <= 251);
}

void edit_clear_history()
{
    history_used = 0;
    browse = 0;
    edit_length = edit_cursor = edit_limit = 0;
    read_open = false;
}

bool edit_begin(int max_size, const char32_t *buffer, int read_size)
{
    if (read_open && read_number == line_reads)
        return true;
    read_open = true;
    read_number = line_reads;
    terminator = ZKEY_ENTER;
    int limit = max_size < EDIT_SIZE - 1 ? max_size : EDIT_SIZE - 1;
    edit_limit = limit > 0 ? limit : 0;
    int keep = read_size < edit_limit ? read_size : edit_limit;
    if (keep < 0)
        keep = 0;
    for (int i = 0; i < keep; i++)
        edit_text[i] = (zbyte_t)zscii_input(buffer[i]);
    edit_length = edit_cursor = keep;
    browse = history_used;
    return false;
}

void edit_fit(int width)
{
    if (width < edit_limit)
        edit_limit = width > 0 ? width : 0;
}

int edit_finish(char32_t *buffer, int *read_size)
{
    read_open = false;
    for (int i = 0; i < edit_length; i++)
        buffer[i] = zscii_to_unicode(edit_text[i]);
    *read_size = edit_length;
    return terminator;
}

// Removes the characters from..to - 1 of the line; the cursor goes to from.
static int remove_span(int from, int to)
{
    if (from >= to)
        return EDIT_BELL;
    memmove(edit_text + from, edit_text + to, edit_length - to);
    edit_length -= to - from;
    edit_cursor = from;
    return EDIT_CHANGED;
}

static int insert(int key)
{
    if (edit_length >= edit_limit)
        return EDIT_BELL;
    memmove(edit_text + edit_cursor + 1, edit_text + edit_cursor, edit_length - edit_cursor);
    edit_text[edit_cursor++] = (zbyte_t)key;
    edit_length++;
    return EDIT_CHANGED;
}

// Shows the length characters at text as the line, the cursor at the end.
static void show(const zbyte_t *text, int length)
{
    memcpy(edit_text, text, length);
    edit_length = edit_cursor = length;
}

static int entry_length(int start)
{
    return (int)strlen((const char *)history + start);
}

static int older()
{
    if (browse == 0)
        return EDIT_BELL;
    if (browse == history_used) {
        memcpy(draft, edit_text, edit_length);
        draft_length = edit_length;
    }
    int start = browse - 1;             // the 0 byte that ends the older command
    while (start > 0 && history[start - 1] != 0)
        start--;
    browse = start;
    show(history + start, entry_length(start));
    return EDIT_CHANGED;
}

static int newer()
{
    if (browse == history_used)
        return EDIT_BELL;
    browse += entry_length(browse) + 1;
    if (browse == history_used)
        show(draft, draft_length);
    else
        show(history + browse, entry_length(browse));
    return EDIT_CHANGED;
}

// The finished line joins the history, unless it is empty or repeats the
// newest command.
static void remember()
{
    int size = hist_buf_size < (int)sizeof history ? hist_buf_size : (int)sizeof history;
    int need = edit_length + 1;
    if (edit_length == 0 || need > size)
        return;
    if (history_used > 0) {
        int newest = history_used - 1;
        while (newest > 0 && history[newest - 1] != 0)
            newest--;
        if (history_used - 1 - newest == edit_length &&
            memcmp(history + newest, edit_text, edit_length) == 0)
            return;
    }
    int drop = 0;
    while (history_used - drop + need > size)
        drop += entry_length(drop) + 1;
    memmove(history, history + drop, history_used - drop);
    history_used -= drop;
    memcpy(history + history_used, edit_text, edit_length);
    history[history_used + edit_length] = 0;
    history_used += need;
}

int edit_key(int key)
{
    if (key >= 0xa0)
        key = zscii_input((char32_t)key);
    if (insertable(key))
        return insert(key);
    if (key >= 0 && key <= 255 && line_terminators[key]) {
        terminator = key;
        return EDIT_DONE;
    }
    if (key >= ZKEY_KEYPAD_0 && key <= ZKEY_KEYPAD_9)
        return insert('0' + key - ZKEY_KEYPAD_0);
    switch (key) {
    case ZKEY_ENTER:
    case 10:
        remember();
        browse = history_used;
        terminator = ZKEY_ENTER;
        return EDIT_DONE;
    case ZKEY_ESCAPE:
        if (edit_length == 0)
            return EDIT_BELL;
        edit_length = edit_cursor = 0;
        return EDIT_CHANGED;
    case ZKEY_CLICK:
    case ZKEY_DOUBLE_CLICK:
        return EDIT_CHANGED;            // a click that does not end the line does nothing
    case ZKEY_DELETE:
        return edit_cursor == 0 ? EDIT_BELL : remove_span(edit_cursor - 1, edit_cursor);
    case EDIT_DELETE_FORWARD:
        return edit_cursor == edit_length ? EDIT_BELL : remove_span(edit_cursor, edit_cursor + 1);
    case ZKEY_LEFT:
        if (edit_cursor == 0)
            return EDIT_BELL;
        edit_cursor--;
        return EDIT_CHANGED;
    case ZKEY_RIGHT:
        if (edit_cursor == edit_length)
            return EDIT_BELL;
        edit_cursor++;
        return EDIT_CHANGED;
    case EDIT_HOME:
        edit_cursor = 0;
        return EDIT_CHANGED;
    case EDIT_END:
        edit_cursor = edit_length;
        return EDIT_CHANGED;
    case EDIT_KILL_END:
        edit_length = edit_cursor;
        return EDIT_CHANGED;
    case EDIT_KILL_START:
        remove_span(0, edit_cursor);
        return EDIT_CHANGED;
    case EDIT_KILL_WORD: {
        // The word before the cursor and the spaces after it.
        int from = edit_cursor;
        while (from > 0 && edit_text[from - 1] == ' ')
            from--;
        while (from > 0 && edit_text[from - 1] != ' ')
            from--;
        return remove_span(from, edit_cursor);
    }
    case ZKEY_UP:
        return older();
    case ZKEY_DOWN:
        return newer();
    default:
        return EDIT_BELL;
    }
}
