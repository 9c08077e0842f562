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
static zbyte_t history[16384];
static int history_used;

// Where Up and Down have got to: the start of the command shown, or
// history_used while the line is the one being typed, which draft keeps
// meanwhile.
static int browse;
static zbyte_t draft[EDIT_SIZE];
static int draft_length;

static bool insertable(int key)
{
    return (key >= 32 && key <= 126) || (key >= 155 && key <= 251);
}

void edit_clear_history()
{
    history_used = 0;
    browse = 0;
    edit_length = edit_cursor = edit_limit = 0;
}

void edit_start(const zbyte_t *text, int length, int max_size, int width)
{
    int limit = max_size < width ? max_size : width;
    if (limit > EDIT_SIZE - 1)
        limit = EDIT_SIZE - 1;
    if (limit < 0)
        limit = 0;
    edit_limit = limit;
    int keep = length < max_size ? length : max_size;
    if (keep > EDIT_SIZE - 1)
        keep = EDIT_SIZE - 1;
    if (keep < 0)
        keep = 0;
    if (keep > 0)
        memcpy(edit_text, text, keep);
    edit_length = edit_cursor = keep;
    browse = history_used;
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
    if (insertable(key))
        return insert(key);
    switch (key) {
    case ZKEY_ENTER:
    case 10:
        remember();
        browse = history_used;
        return EDIT_DONE;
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
