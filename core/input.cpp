// Line and key input, the tokeniser and dictionary lookup.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "extern.h"

enum { MAX_LINE = 255 };

static constexpr char builtin_separators[] = " \t\n\f.,?";

// What each character is to the tokeniser before the dictionary adds its
// own separators: 2 for a built-in separator, 0 for the rest.
struct separator_kinds {
    zbyte_t kind[256] = {};
    constexpr separator_kinds()
    {
        for (const char *s = builtin_separators; *s; s++)
            kind[(unsigned char)*s] = 2;
    }
};
static constexpr separator_kinds builtin_kinds;
static int line_was_replayed;           // the last get_line came from a command file

// Checks that a text buffer of the story lies inside the data area and
// returns its address there. In versions 1 to 4 it holds byte 0 characters
// counting the terminating zero, from version 5 on byte 0 characters after
// the two length bytes.
static zbyte_t *text_buffer(unsigned int address)
{
    unsigned long start = address & 0xffff;
    if (start >= data_size)
        fatal("Text buffer outside the data area");
    unsigned long length = h_type > 4 ? datap[start] + 2UL : (datap[start] > 0 ? datap[start] : 1) + 1UL;
    if (start + length > data_size)
        fatal("Text buffer outside the data area");
    check_data_write(start, length);
    return datap + start;
}

// Runs the timed-input routine, with no arguments as the Z-machine calls
// it (its locals start as the routine says, as at any call without
// arguments); true when the read is to be abandoned (the routine returned
// true, or quit).
static bool timer_routine_stops(unsigned int routine)
{
    zword_t args[1] = { (zword_t)routine };
    timer_routines++;
    unsigned int value = call(1, args, CALL_NESTED);
    timer_routines--;
    return value != 0 || halt;
}

int timer_routines;
input_read read_waiting;

// Notes the read an instruction waits in, until it returns.
struct read_in_progress {
    read_in_progress(int kind, int count, const zword_t *operand)
    {
        read_waiting.kind = kind;
        read_waiting.count = count;
        memcpy(read_waiting.operand, operand, sizeof read_waiting.operand);
    }
    ~read_in_progress() { read_waiting.kind = 0; }
};

void resume_read(const input_read &read)
{
    zword_t operand[4];
    memcpy(operand, read.operand, sizeof operand);
    if (read.kind == 1)
        read_line(read.count, operand);
    else if (read.kind == 2)
        read_character(read.count, operand);
}

int drop_control_characters(char32_t *text, int from, int length)
{
    int kept = from;
    for (int i = from; i < length; i++) {
        char32_t c = text[i];
        if (c >= 32 && c != 127)
            text[kept++] = c;
    }
    return kept;
}

static bool is_click(int zscii)
{
    return zscii == ZKEY_CLICK || zscii == ZKEY_DOUBLE_CLICK;
}

// A click tells the story where it was, in header extension words 1 (the
// column) and 2 (the row).
static void tell_click()
{
    set_header_extension_word(1, (unsigned int)click_column & 0xffff);
    set_header_extension_word(2, (unsigned int)click_row & 0xffff);
}

static bool function_key(unsigned int key)
{
    return (key >= ZKEY_UP && key <= ZKEY_KEYPAD_9) || (key >= 252 && key <= ZKEY_CLICK);
}

// The story's terminating characters, for the line about to be read: the
// function keys its list names (255 for all of them), nothing else.
static void find_line_terminators()
{
    memset(line_terminators, 0, sizeof line_terminators);
    if (h_type < 5)
        return;
    unsigned long at = get_word(0x2e);
    for (int n = 0; at != 0 && at < story_size && n < 256; n++) {
        unsigned int key = read_data_byte(&at);
        if (key == 0)
            break;
        if (key == 255) {
            for (unsigned int k = 0; k < 256; k++)
                line_terminators[k] = function_key(k);
        } else if (function_key(key)) {
            line_terminators[key] = true;
        }
    }
}

// Fills the text buffer (laid out as the story's) with a line from the
// command file or the terminal. What was typed loses its control
// characters (codes below 32 and 127), which no story reads and which
// would act on a terminal when shown again; a replayed line has lost
// them already. Returns the terminating key, or -1 when the timed-input
// routine cut the read short.
int get_line(zbyte_t *buffer, int timeout, unsigned int routine)
{
    int screen_max = (screen_cols < 127 ? screen_cols : 127) - 1 - right_margin;
    int capacity = h_type > 4 ? buffer[0] : buffer[0] - 1;
    int max = capacity < screen_max ? capacity : screen_max;
    if (max < 0)
        max = 0;
    zbyte_t *text = buffer + (h_type > 4 ? 2 : 1);
    int count = h_type > 4 ? buffer[1] : 0;
    if (count > max)
        count = max;

    // The terminal and the command file deal in Unicode; the buffer holds
    // ZSCII, through the one table both ways.
    char32_t local[MAX_LINE + 1];
    for (int i = 0; i < count; i++)
        local[i] = zscii_to_unicode(text[i]);
    int preloaded = count;
    line_reads++;
    find_line_terminators();
    line_was_replayed = 0;
    int r = playback_line(max + 1, local, &count);
    if (r != -1) {
        line_was_replayed = 1;
    } else {
        upper_input_begin(local, count);
        for (;;) {
            r = input_line(max, local, timeout, &count);
            if (r != -1 || halt)
                break;
            if (routine != 0) {
                if (timer_routine_stops(routine)) {
                    count = 0;
                    r = -1;
                    break;
                }
                flush_buffer(0);        // what the routine printed shows while we wait
            }
        }
    }
    memset(line_terminators, 0, sizeof line_terminators);
    if (is_click(r))
        tell_click();
    if (count > max)
        count = max;
    if (count < 0)
        count = 0;
    if (!line_was_replayed)
        count = drop_control_characters(local, preloaded < count ? preloaded : count, count);

    for (int i = 0; i < count; i++)
        text[i] = (zbyte_t)zscii_input(local[i]);
    if (!line_was_replayed)
        upper_input_end(text, count);
    if (h_type > 4) {
        if (count < buffer[0])
            text[count] = 0;
        buffer[1] = (zbyte_t)count;
    } else {
        text[count] = 0;
    }
    return r;
}

void read_line(int count, zword_t *operand)
{
    flush_player_files();
    if (h_type < 4)
        display_status_line();
    flush_buffer(1);
    lines_written = 0;

    zbyte_t *buffer = text_buffer(operand[0]);
    int first = h_type > 4 ? 2 : 1;
    int initial = h_type > 4 ? buffer[1] : 0;
    int terminator;
    {
        read_in_progress waiting(1, count, operand);
        terminator = get_line(buffer, operand[2], operand[3]);
    }
    // text_buffer checked the whole buffer against the data area.
    note_data_write(buffer - datap, h_type > 4 ? buffer[0] + 2UL : (buffer[0] > 0 ? buffer[0] : 1) + 1UL);
    if (halt)
        return;                         // input has ended: nothing was typed

    int length = h_type > 4 ? buffer[1] : (int)strlen((char *)buffer + first);
    char typed[4 * MAX_LINE + 1];
    zscii_to_utf8(buffer + first, length, typed, sizeof typed);
    script_line(typed);
    if (!line_was_replayed)
        record_line(typed);

    for (int i = initial; i < length; i++)
        buffer[first + i] = (zbyte_t)lower_zscii(buffer[first + i]);

    if (operand[1] != 0)
        tokenise_line(operand[0], operand[1], h_words_offset, 0);

    if (h_type > 4)
        store_operand(terminator == -1 ? 0 : (unsigned int)terminator & 0xffff);
}

void read_character(int count, zword_t *operand)
{
    flush_player_files();
    flush_buffer(0);
    lines_written = 0;
    if (operand[0] != 1) {
        store_operand(0);
        return;
    }
    int key = playback_key();
    if (key != -1) {
        store_operand((unsigned int)key & 0xffff);
        return;
    }
    int timeout = operand[1];
    unsigned int routine = operand[2];
    for (;;) {
        {
            read_in_progress waiting(2, count, operand);
            key = input_character(timeout);
        }
        if (halt) {
            store_operand(0);
            return;
        }
        if (key != -1) {
            key = zscii_input((char32_t)key);
            if (is_click(key)) {
                if (!story_reads_clicks())
                    continue;
                tell_click();
            }
            record_key(key);
            store_operand((unsigned int)key & 0xffff);
            return;
        }
        if (routine != 0) {
            if (timer_routine_stops(routine)) {
                store_operand(0);
                return;
            }
            flush_buffer(0);
        }
    }
}

void tokenise(int count, zword_t *operand)
{
    (void)count;
    unsigned long dictionary = operand[2] != 0 ? operand[2] : h_words_offset;
    tokenise_line(operand[0], operand[1], dictionary, operand[3]);
}

// ---------------------------------------------------------------- dictionary indexes

// A dictionary's entries by their encoded words, made the first time the
// dictionary is searched (its header just read into dictionary_offset,
// entry_size and dictionary_size) and kept while the bytes it was made
// from are as they were: they are marked, and a write to one empties the
// lookup caches. A lookup gives what searching the entries gives: a sorted
// dictionary is indexed only when its entries are in strictly increasing
// order, where the binary search finds every word it holds and no other,
// and an unsorted one keeps the first of equal entries, as the scan does.
// An index that cannot be relied on (entries out of order, a byte among
// the global variables) sends the lookups to the search.
struct dictionary_index {
    unsigned long address;              // of the dictionary's header
    bool made;                          // this slot holds an index
    bool usable;
    unsigned long mask;
    uint64_t *slots;                    // encoded word << 16 | entry number + 1; 0 empty
};
enum { INDEXES = 2 };
static dictionary_index indexes[INDEXES];
static int next_index;
static const dictionary_index *current_index;

// The encoded word of the entry at address, its values high first.
static uint64_t entry_key(unsigned long address, int values)
{
    uint64_t key = 0;
    for (int i = 0; i < values; i++)
        key = key << 16 | read_data_word(&address);
    return key;
}

static inline unsigned long key_hash(uint64_t key)
{
    return (unsigned long)((key * 0x9e3779b97f4a7c15ull) >> 32);
}

static void make_index(dictionary_index &index, unsigned long dictionary)
{
    index.address = dictionary;
    index.made = true;
    index.usable = false;
    int values = h_type < 4 ? 2 : 3;
    unsigned long count = (unsigned long)(dictionary_size < 0 ? -dictionary_size : dictionary_size);
    if (count == 0)
        return;
    bool marked = true;
    for (unsigned long at = dictionary; at < dictionary_offset; at++)
        marked &= mark_read(at);
    unsigned long size = 4;
    while (size < 2 * count)
        size *= 2;
    free(index.slots);
    index.slots = (uint64_t *)calloc(size, sizeof *index.slots);
    if (index.slots == nullptr)
        return;
    index.mask = size - 1;
    // Signed order of the values, as the search compares them: unsigned
    // order once each value's sign bit is flipped.
    const uint64_t signs = values == 2 ? 0x80008000ull : 0x800080008000ull;
    uint64_t previous = 0;
    for (unsigned long i = 0; i < count; i++) {
        unsigned long address = dictionary_offset + i * (unsigned long)entry_size;
        for (unsigned long b = 0; b < 2UL * values; b++)
            marked &= mark_read(address + b);
        uint64_t key = entry_key(address, values);
        if (dictionary_size > 0) {
            if (i > 0 && (key ^ signs) <= previous)
                return;
            previous = key ^ signs;
        }
        unsigned long h = key_hash(key) & index.mask;
        while (index.slots[h] != 0 && index.slots[h] >> 16 != key)
            h = (h + 1) & index.mask;
        if (index.slots[h] == 0)
            index.slots[h] = key << 16 | (i + 1);
    }
    index.usable = marked;
}

static const dictionary_index *index_for(unsigned long dictionary)
{
    for (const dictionary_index &index : indexes)
        if (index.made && index.address == dictionary)
            return &index;
    dictionary_index &index = indexes[next_index];
    next_index = (next_index + 1) % INDEXES;
    make_index(index, dictionary);
    return &index;
}

// The encoding of the words typed, kept by their first ten characters
// (no later one can change it), which with the length make the key.
enum { WORD_SLOTS = 4096, WORD_KEPT = 10 };
struct word_slot {
    uint64_t first, rest;               // the characters, eight and then two and the length
    unsigned long generation;
    zword_t code[3];
};
static word_slot word_slots[WORD_SLOTS];
static unsigned long word_generation = 1;

// word may be read 16 bytes on, whatever its length.
static void encode_word(int length, const char *word, zword_t *code)
{
    int n = length < WORD_KEPT ? length : WORD_KEPT;
    uint64_t first, rest;
    memcpy(&first, word, 8);
    memcpy(&rest, word + 8, 8);
    // The characters past the word's tenth, or its end, read as 0.
    if (n < 8) {
        first &= ~(~0ull << (8 * n));
        rest = 0;
    } else {
        rest &= ~(~0ull << (8 * (n - 8)));
    }
    rest |= (uint64_t)n << 16;
    uint64_t h = (first ^ (rest * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
    word_slot &slot = word_slots[h >> 52];
    if (slot.first != first || slot.rest != rest || slot.generation != word_generation) {
        encode_text(n, word, slot.code);
        slot.first = first;
        slot.rest = rest;
        slot.generation = word_generation;
    }
    memcpy(code, slot.code, sizeof slot.code);
}

void flush_dictionary_cache()
{
    for (dictionary_index &index : indexes)
        index.made = false;
    current_index = nullptr;
    word_generation++;
}

void free_dictionary_cache()
{
    for (dictionary_index &index : indexes) {
        free(index.slots);
        index.slots = nullptr;
        index.made = false;
    }
    current_index = nullptr;
    next_index = 0;
    word_generation++;
}

// Splits the text of a text buffer into words and fills the parse buffer
// with their dictionary entries, lengths and positions. The text's length
// is byte 1 from version 5 on; before, it ends at a zero byte.
void tokenise_line(unsigned long text, unsigned long parse, unsigned long dictionary, int flag)
{
    // Room past the text for encode_word's two eight-byte reads.
    char chars[MAX_LINE + 1 + 16];
    int length = 0;
    int first = h_type > 4 ? 2 : 1;
    unsigned long address = (text & 0xffff) + first;
    if (h_type > 4) {
        unsigned long count_at = (text & 0xffff) + 1;
        length = (int)read_data_byte(&count_at);
        if (address + length <= data_size) {
            memcpy(chars, datap + address, length);
        } else {
            for (int i = 0; i < length; i++)
                chars[i] = (char)read_data_byte(&address);
        }
    } else {
        while (length < MAX_LINE) {
            int ch = (int)read_data_byte(&address);
            if (ch == 0)
                break;
            chars[length++] = (char)ch;
        }
    }
    chars[length] = 0;

    // The dictionary header: separators, entry length, signed entry count.
    unsigned long at = dictionary & 0xffff;
    zbyte_t kind[256];                  // 1 dictionary separator, 2 built-in
    memcpy(kind, builtin_kinds.kind, sizeof kind);
    separator_count = (int)read_data_byte(&at);
    for (int i = 0; i < separator_count; i++) {
        dictionary_separators[i] = (zbyte_t)read_data_byte(&at);
        kind[dictionary_separators[i]] = 1;
    }
    entry_size = (int)read_data_byte(&at);
    dictionary_size = (short)read_data_word(&at);
    dictionary_offset = at;
    current_index = index_for(dictionary & 0xffff);
    int chop = 0;
    if (dictionary_size > 0)
        for (chop = 2; chop * 2 <= dictionary_size; chop *= 2)
            ;

    unsigned long parse_at = parse & 0xffff;
    if (parse_at + 2 > data_size)
        fatal("Parse buffer outside the data area");
    int max_words = datap[parse_at];
    int words = 0;
    int position = 0;
    for (;;) {
        // The next word: a dictionary separator is a word of its own, a
        // built-in separator only ends a word.
        int start = 0, word_length = 0;
        while (position < length) {
            int ch = (unsigned char)chars[position];
            if (kind[ch] == 1) {
                if (word_length == 0) {
                    start = position++;
                    word_length = 1;
                }
                break;
            }
            if (kind[ch] == 2) {
                position++;
                if (word_length > 0)
                    break;
                continue;
            }
            if (word_length++ == 0)
                start = position;
            position++;
        }
        if (word_length == 0)
            break;

        if (words >= max_words) {
            char rest[4 * MAX_LINE + 1];
            zscii_to_utf8((const zbyte_t *)chars + start, length - start, rest, sizeof rest);
            output_string("Too many words typed, discarding: ");
            output_line(rest);
            continue;
        }
        unsigned long found = find_word(word_length, chars + start, chop);
        unsigned long entry = parse_at + 2 + 4UL * words;
        check_data_write(entry, 4);
        if (found != 0 || flag == 0)
            set_word(entry, (unsigned int)found);
        datap[entry + 2] = (zbyte_t)word_length;
        datap[entry + 3] = (zbyte_t)(start + first);
        words++;
    }
    check_data_write(parse_at + 1, 1);
    datap[parse_at + 1] = (zbyte_t)words;
}

// Compares the encoded word with the dictionary entry at address, value by
// value as signed numbers.
static ALWAYS_INLINE int compare_entry(const zword_t *code, int values, unsigned long address)
{
    if (LIKELY(address + 2 * (unsigned long)values <= data_size)) {
        const zbyte_t *entry = datap + address;
        for (int i = 0; i < values; i++, entry += 2) {
            int value = (short)((entry[0] << 8) | entry[1]);
            int word = (short)code[i];
            if (word != value)
                return word < value ? -1 : 1;
        }
        return 0;
    }
    for (int i = 0; i < values; i++) {
        int entry = (short)read_data_word(&address);
        int word = (short)code[i];
        if (word != entry)
            return word < entry ? -1 : 1;
    }
    return 0;
}

unsigned long find_word(int length, const char *word, int chop)
{
    if (dictionary_size == 0)
        return 0;
    zword_t code[3];
    encode_word(length, word, code);
    int values = h_type < 4 ? 2 : 3;

    if (current_index != nullptr && current_index->usable) {
        uint64_t key = values == 2 ? (uint64_t)code[0] << 16 | code[1]
                                   : (uint64_t)code[0] << 32 | (uint64_t)code[1] << 16 | code[2];
        const dictionary_index &index = *current_index;
        for (unsigned long h = key_hash(key) & index.mask; index.slots[h] != 0; h = (h + 1) & index.mask)
            if (index.slots[h] >> 16 == key)
                return (dictionary_offset + ((index.slots[h] & 0xffff) - 1) * (unsigned long)entry_size) & 0xffff;
        return 0;
    }

    if (dictionary_size > 0) {
        long count = dictionary_size, pos = chop - 1;
        for (;;) {
            chop /= 2;
            if (pos > count - 1)
                pos = count - 1;
            unsigned long entry = dictionary_offset + (unsigned long)pos * entry_size;
            int order = compare_entry(code, values, entry);
            if (order == 0)
                return entry & 0xffff;
            if (order > 0) {
                pos += chop;
                if (pos > count - 1)
                    pos = count - 1;
            } else {
                pos -= chop;
                if (pos < 0)
                    pos = 0;
            }
            if (chop == 0)
                return 0;
        }
    }
    long count = -(long)dictionary_size;
    unsigned long end = dictionary_offset + (unsigned long)count * entry_size;
    if (entry_size >= 2 * values && end <= data_size) {
        // An unsorted dictionary the story built in its own memory: scanned
        // in place, the first byte of each entry tested first.
        zbyte_t key[6];
        for (int i = 0; i < values; i++) {
            key[2 * i] = (zbyte_t)(code[i] >> 8);
            key[2 * i + 1] = (zbyte_t)code[i];
        }
        const zbyte_t *entry = datap + dictionary_offset;
        for (long i = 0; i < count; i++, entry += entry_size)
            if (entry[0] == key[0] && memcmp(entry, key, 2 * values) == 0)
                return (unsigned long)(entry - datap) & 0xffff;
        return 0;
    }
    for (long i = 0; i < count; i++) {
        unsigned long entry = dictionary_offset + (unsigned long)i * entry_size;
        if (compare_entry(code, values, entry) == 0)
            return entry & 0xffff;
    }
    return 0;
}
