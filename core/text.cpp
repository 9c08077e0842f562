// The Z-character text codec, the table of characters (ZSCII and Unicode
// both ways) and the output streams: every printed character passes
// write_char.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extern.h"

const zbyte_t v1_lookup_table[78] = {
    'a','b','c','d','e','f','g','h','i','j','k','l','m','n','o','p','q','r','s','t','u','v','w','x','y','z',
    'A','B','C','D','E','F','G','H','I','J','K','L','M','N','O','P','Q','R','S','T','U','V','W','X','Y','Z',
    ' ','0','1','2','3','4','5','6','7','8','9','.',',','!','?','_','#','\'','"','/','\\','<','-',':','(',')',
};

const zbyte_t v3_lookup_table[78] = {
    'a','b','c','d','e','f','g','h','i','j','k','l','m','n','o','p','q','r','s','t','u','v','w','x','y','z',
    'A','B','C','D','E','F','G','H','I','J','K','L','M','N','O','P','Q','R','S','T','U','V','W','X','Y','Z',
    ' ','\n','0','1','2','3','4','5','6','7','8','9','.',',','!','?','_','#','\'','"','/','\\','-',':','(',')',
};

// ---------------------------------------------------------------- decoding

enum { MAX_ABBREVIATION_DEPTH = 16 };
static unsigned long decode_budget;     // words the current top-level string may still take

// Stream 3 to a table: the character goes to story memory as it is.
static inline void table_char(int ch)
{
    check_data_write(story_pos, 1);
    datap[story_pos++] = (zbyte_t)ch;
    story_count++;
}

static inline bool to_table()
{
    return redirecting && !status_redirect;
}

// ---------------------------------------------------------------- decoded strings

// What decoding a string gave, kept for its next print: the codes the
// decoder emitted, LINE_BREAK for a line break. A string is kept when
// every byte of datap its decoding read could be marked (mark_read), so
// that a write there empties the cache; bytes past datap never change.
// Bounded: TEXT_CODES codes in all, TEXT_LONGEST for one string.
enum { TEXT_SLOTS = 4096, TEXT_CODES = 1 << 18, TEXT_LONGEST = 4096, LINE_BREAK = 0x100 };
struct text_slot {
    uint32_t address;
    uint32_t end;                       // the address just past the string
    uint32_t first;                     // in text_codes
    uint32_t length;
    unsigned long generation;           // text_generation when it was kept
};
static text_slot text_slots[TEXT_SLOTS];
static zword_t *text_codes;
static unsigned long text_used;
static unsigned long text_generation = 1;

// The string being decoded for keeping: its codes go to text_codes from
// text_used on. Null while no string is being kept.
static zword_t *keeping;
static unsigned long kept_length;
static bool keep_ok;                // no byte read yet that a write could change unseen

void flush_text_cache()
{
    text_generation++;
    text_used = 0;
}

void free_text_cache()
{
    free(text_codes);
    text_codes = nullptr;
    flush_text_cache();
}

static inline void keep_code(unsigned int code)
{
    if (LIKELY(kept_length < TEXT_LONGEST))
        keeping[kept_length++] = (zword_t)code;
    else
        keep_ok = false;
}

// A word of the string read at *address, marked when it is kept.
static inline unsigned int text_word(unsigned long *address)
{
    if (UNLIKELY(keeping != nullptr))
        keep_ok &= mark_read(*address) & mark_read(*address + 1);
    return read_data_word(address);
}

// A character of decoded text: printable ones straight on, the rest
// through write_zchar.
static ALWAYS_INLINE void emit(int c)
{
    if (UNLIKELY(keeping != nullptr))
        keep_code((unsigned int)c);
    if (LIKELY(c >= 32 && c <= 126)) {
        if (UNLIKELY(to_table()))
            table_char(c);
        else
            write_char(c);
    } else {
        write_zchar(c);
    }
}

static void line_break()
{
    if (UNLIKELY(keeping != nullptr))
        keep_code(LINE_BREAK);
    new_line();
}

#if defined(__GNUC__)
#define ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define ALWAYS_INLINE_LAMBDA
#endif

// What the next Z-character of a string completes.
enum { PLAIN = 0, BANK_1 = 1, BANK_3 = 3, ESCAPE_HIGH = 4, ESCAPE_LOW = 5 };

// Decodes the Z-string at *address, leaving *address just past it. Each
// abbreviation gets fresh decoder state. A string ends inside the story,
// and nesting and the total length of a string with its abbreviations are
// bounded, so no story text can hang.
static void decode_string(unsigned long *address, int depth)
{
    int current = 0, locked = 0;        // alphabets 0 to 2
    int pending = PLAIN, high = 0;
    unsigned int word;

    auto step = [&](int z) ALWAYS_INLINE_LAMBDA {
        if (LIKELY(pending == PLAIN)) {
            if (LIKELY(z >= 6)) {
                if (LIKELY(current != 2))
                    emit(lookup_table[current * 26 + z - 6]);
                else if (z == 6)
                    pending = ESCAPE_HIGH;
                else if (z == 7 && h_type >= 2)
                    line_break();
                else
                    emit(lookup_table[52 + z - 6]);
                current = locked;
            } else if (z == 0) {
                emit(' ');
            } else if (h_type >= 3) {
                if (z <= 3)
                    pending = z;
                else
                    current = z - 3;
            } else {
                switch (z) {
                case 1:
                    if (h_type == 1)
                        line_break();
                    else
                        pending = BANK_1;
                    break;
                case 2: current = (locked + 1) % 3; break;
                case 3: current = (locked + 2) % 3; break;
                case 4: locked = current = (locked + 1) % 3; break;
                case 5: locked = current = (locked + 2) % 3; break;
                }
            }
        } else if (pending <= BANK_3) {
            unsigned long entry = h_synonyms_offset + (pending - 1) * 64 + 2 * z;
            unsigned long text = 2UL * text_word(&entry);
            if (UNLIKELY(depth >= MAX_ABBREVIATION_DEPTH))
                fatal("Abbreviations nested too deeply");
            decode_string(&text, depth + 1);
            pending = PLAIN;
            current = locked;
        } else if (pending == ESCAPE_HIGH) {
            high = z;
            pending = ESCAPE_LOW;
        } else {
            emit((high * 32 + z) & 0xff);
            pending = PLAIN;
        }
    };

    do {
        if (UNLIKELY(decode_budget-- == 0 || *address >= story_size))
            fatal("Text string has no end");
        word = text_word(address);
        step((word >> 10) & 31);
        step((word >> 5) & 31);
        step(word & 31);
    } while (!(word & 0x8000));
}

// Prints the string at *address and leaves *address just past it: from
// the codes kept for it, or decoded (and kept, if it can be). A string
// printed while another is being decoded or printed from its codes (the
// status line drawn at a "[MORE]" pause) has a budget of its own, is not
// kept, and leaves the outer one's state alone.
void decode_text(unsigned long *address)
{
    unsigned long start = *address;
    text_slot &slot = text_slots[((uint32_t)start * 2654435761u) >> 20];
    zword_t *outer_keeping = keeping;
    unsigned long outer_length = kept_length;
    bool outer_ok = keep_ok;
    keeping = nullptr;
    if (slot.address == start && slot.generation == text_generation) {
        // Copied out first: what the codes print may empty the cache.
        zword_t codes[TEXT_LONGEST];
        unsigned long length = slot.length;
        memcpy(codes, text_codes + slot.first, length * sizeof *codes);
        *address = slot.end;
        for (unsigned long i = 0; i < length; i++) {
            if (codes[i] == LINE_BREAK)
                new_line();
            else
                emit(codes[i]);
        }
    } else {
        if (outer_keeping == nullptr) {
            if (text_used + TEXT_LONGEST > TEXT_CODES)
                flush_text_cache();
            if (text_codes == nullptr)
                text_codes = (zword_t *)malloc(TEXT_CODES * sizeof *text_codes);
            keeping = text_codes ? text_codes + text_used : nullptr;
        }
        kept_length = 0;
        keep_ok = true;
        unsigned long generation = text_generation;
        unsigned long outer = decode_budget;
        decode_budget = story_size * 8 + 65536;
        decode_string(address, 0);
        decode_budget = outer;
        if (keeping != nullptr && keep_ok && generation == text_generation) {
            slot.address = (uint32_t)start;
            slot.end = (uint32_t)*address;
            slot.first = (uint32_t)text_used;
            slot.length = (uint32_t)kept_length;
            slot.generation = text_generation;
            text_used += kept_length;
        }
    }
    keeping = outer_keeping;
    kept_length = outer_length;
    keep_ok = outer_ok;
}

// Whether write_char puts a character into the status line (stream 3 in
// versions 1 to 3 with table 0), which, like a table, keeps ZSCII.
static inline bool to_status_line()
{
    return redirecting && status_redirect && !(formatting && screen_window == 0);
}

// A character beyond ASCII as the screen shows it. An East Asian wide
// one takes two columns of the lower window's line: it starts the next
// line when this one has room for one only.
static void write_shown(char32_t c)
{
    if (c < 0x1100 || character_columns(c) == 1 || !(formatting && screen_window == 0)) {
        write_char((int)c);
        return;
    }
    if (char_count < 2)
        char_count = 0;
    write_char((int)c);
    char_count--;
}

// Characters beyond ASCII: stream 3 keeps the ZSCII code; the screen and
// the transcript get its Unicode character as the terminal shows it.
void write_zchar(int ch)
{
    int c = ch & 0xff;
    if (c == 13) {
        new_line();
        return;
    }
    if (to_table()) {
        if (c != 0)
            table_char(c);
        return;
    }
    if ((c <= 126 && (c < 24 || c > 27)) || to_status_line()) {
        write_char(c);
        return;
    }
    char32_t shown[2];
    int n = 1;
    if (c >= 24 && c <= 27)
        shown[0] = (char32_t)"\\/+-"[c - 24];
    else
        n = shown_characters(zscii_to_unicode(c), shown);
    for (int i = 0; i < n; i++)
        write_shown(shown[i]);
}

// ---------------------------------------------------------------- encoding

// Where each character lies in the current alphabets: (alphabet << 5) |
// position, the last match winning; characters in none are escaped (A2, 0).
static zbyte_t encode_position[256];

void build_encode_table()
{
    memset(encode_position, 2 << 5, sizeof encode_position);
    for (int i = 0; i < 78; i++)
        encode_position[lookup_table[i]] = (zbyte_t)(((i / 26) << 5) | (i % 26));
}

// Nine Z-characters packed five bits each, the first in the highest bits,
// then split into the three words.
static inline void pack_words(unsigned long long bits, int n, zword_t *coded)
{
    static const unsigned long long fives[10] = {   // k Z-characters 5, the padding
        0, 05, 0245, 012245, 0512245, 024512245, 01224512245, 051224512245,
        02451224512245, 0122451224512245,
    };
    bits = (bits << (5 * (9 - n))) | fives[9 - n];
    coded[0] = (zword_t)((bits >> 30) & 0x7fff);
    coded[1] = (zword_t)((bits >> 15) & 0x7fff);
    coded[2] = (zword_t)(bits & 0x7fff);
    if (h_type <= 3)
        coded[1] |= 0x8000;
    else
        coded[2] |= 0x8000;
}

void encode_text(int length, const char *text, zword_t *coded)
{
    unsigned long long bits = 0;
    int n = 0;
    auto emit = [&](unsigned int value) {
        if (n < 9) {
            bits = (bits << 5) | value;
            n++;
        }
    };

    if (h_type >= 3) {
        // A shift before every character outside A0; no locks.
        for (int i = 0; i < length && n < 9; i++) {
            unsigned char ch = (unsigned char)text[i];
            unsigned int where = encode_position[ch];
            if (where >> 5)
                emit(3 + (where >> 5));
            emit((where & 31) + 6);
            if (where == (2 << 5)) {
                emit(ch >> 5);
                emit(ch & 31);
            }
        }
        pack_words(bits, n, coded);
        return;
    }

    int locked = 0;
    for (int i = 0; i < length && n < 9; i++) {
        unsigned char ch = (unsigned char)text[i];
        int alphabet = encode_position[ch] >> 5, position = encode_position[ch] & 31;
        if (alphabet != locked) {
            int steps = (alphabet - locked + 3) % 3;
            int next = i + 1 < length ? encode_position[(unsigned char)text[i + 1]] >> 5 : 0;
            if (next == alphabet) {
                emit(steps + 3);
                locked = alphabet;
            } else {
                emit(steps + 1);
            }
        }
        emit(position + 6);
        if (alphabet == 2 && position == 0) {
            emit(ch >> 5);
            emit(ch & 31);
        }
    }
    pack_words(bits, n, coded);
}

// encode_text: once nine Z-characters are held nothing further can change
// the result, so at most ten characters are read.
void encode(unsigned int text, unsigned int length, unsigned int from, unsigned int coded)
{
    char word[10];
    int n = length > 10 ? 10 : (int)length;
    unsigned long address = (unsigned long)(text & 0xffff) + (from & 0xffff);
    for (int i = 0; i < n; i++)
        word[i] = (char)read_data_byte(&address);
    zword_t values[3];
    encode_text(n, word, values);
    for (int i = 0; i < 3; i++) {
        unsigned long at = (coded + 2 * i) & 0xffff;
        check_data_write(at, 2);
        set_word(at, values[i]);
    }
}

// ---------------------------------------------------------------- characters

// The default table of ZSCII 155 to 223, and the fallback column: what a
// terminal that cannot show the character gets instead.
struct default_character {
    char16_t unicode;
    char fallback[3];
};
static const default_character default_table[] = {
    { 0xe4, "ae" }, { 0xf6, "oe" }, { 0xfc, "ue" }, { 0xc4, "Ae" }, { 0xd6, "Oe" }, { 0xdc, "Ue" },
    { 0xdf, "ss" }, { 0xbb, ">>" }, { 0xab, "<<" }, { 0xeb, "e" }, { 0xef, "i" }, { 0xff, "y" },
    { 0xcb, "E" }, { 0xcf, "I" }, { 0xe1, "a" }, { 0xe9, "e" }, { 0xed, "i" }, { 0xf3, "o" },
    { 0xfa, "u" }, { 0xfd, "y" }, { 0xc1, "A" }, { 0xc9, "E" }, { 0xcd, "I" }, { 0xd3, "O" },
    { 0xda, "U" }, { 0xdd, "Y" }, { 0xe0, "a" }, { 0xe8, "e" }, { 0xec, "i" }, { 0xf2, "o" },
    { 0xf9, "u" }, { 0xc0, "A" }, { 0xc8, "E" }, { 0xcc, "I" }, { 0xd2, "O" }, { 0xd9, "U" },
    { 0xe2, "a" }, { 0xea, "e" }, { 0xee, "i" }, { 0xf4, "o" }, { 0xfb, "u" }, { 0xc2, "A" },
    { 0xca, "E" }, { 0xce, "I" }, { 0xd4, "O" }, { 0xdb, "U" }, { 0xe5, "a" }, { 0xc5, "A" },
    { 0xf8, "o" }, { 0xd8, "O" }, { 0xe3, "a" }, { 0xf1, "n" }, { 0xf5, "o" }, { 0xc3, "A" },
    { 0xd1, "N" }, { 0xd5, "O" }, { 0xe6, "ae" }, { 0xc6, "AE" }, { 0xe7, "c" }, { 0xc7, "C" },
    { 0xfe, "th" }, { 0xf0, "th" }, { 0xde, "Th" }, { 0xd0, "Th" }, { 0xa3, "L" }, { 0x153, "oe" },
    { 0x152, "OE" }, { 0xa1, "!" }, { 0xbf, "?" },
};
enum { DEFAULT_EXTRAS = sizeof default_table / sizeof default_table[0] };

// The table in use: ZSCII 155 + i is extra_unicode[i] (0: undefined), with
// its fallback text; the inverse lists the defined codes by Unicode value,
// the lowest code first where a story's table repeats a character.
enum { FIRST_EXTRA = 155, EXTRAS = 251 - FIRST_EXTRA + 1 };
static char32_t extra_unicode[EXTRAS];
static const char *extra_fallback[EXTRAS];
struct inverse_entry {
    char32_t unicode;
    zbyte_t zscii;
};
static inverse_entry inverse_table[EXTRAS];
static int inverse_count;
static zbyte_t lower_table[256];

// Font 3, the character graphics: codes 32 to 126 as the nearest Unicode
// characters to the font's pictures, and a character of ASCII for a
// terminal that cannot show them. Lines and corners join at the middle
// of their cells, as box drawing does; fills are block elements; the
// letters are runes, falling back to the letters they stand for.
// What the rows rest on. A frame drawn in the font reads, code by code
// as ASCII, "/''''0" over ")" and "(" sides over ".&&&&1": 47 and 48 are
// its upper corners, 46 and 49 its lower ones, 39 its top and 38 its
// bottom, 41 its left side and 40 its right side. A map reads "$ D8A
// :6=&": rooms three cells wide, one as 68 56 65 and the current one as
// 58 54 61, a path 38 on, a diagonal 36. A help line says "Use the \ and
// ] keys" for the arrows 92 and 93. The rest follows from those: 33 to
// 53 complete the arrows, diagonals and line junctions; 54 to 68 are the
// fifteen ways of filling some of a cell's quarters, the rooms' middles
// (54 full, 56 the lower half) and ends (58 and 61 the right and left
// halves, 68 and 65 the lower right and lower left quarters) among them;
// 97 to 122 are the runes for a to z. Codes 69 to 91, 94 to 96 and 123
// to 126 are a best guess: thin edges, shades, fills by eighths,
// crossings and half cells cut diagonally, the third and the diagonal
// arrows, a square and a question mark.
static const default_character font3_table[] = {
    { 0x0020, " " },   //  32 space
    { 0x2190, "<" },   //  33 arrow left
    { 0x2192, ">" },   //  34 arrow right
    { 0x2571, "/" },   //  35 diagonal, lower left to upper right
    { 0x2572, "\\" },  //  36 diagonal, upper left to lower right
    { 0x0020, " " },   //  37 blank
    { 0x2500, "-" },   //  38 horizontal line (a box's bottom)
    { 0x2500, "-" },   //  39 horizontal line (a box's top)
    { 0x2502, "|" },   //  40 vertical line (a box's right side)
    { 0x2502, "|" },   //  41 vertical line (a box's left side)
    { 0x2534, "+" },   //  42 line with a branch up
    { 0x252c, "+" },   //  43 line with a branch down
    { 0x251c, "+" },   //  44 line with a branch right
    { 0x2524, "+" },   //  45 line with a branch left
    { 0x2514, "+" },   //  46 corner, lower left
    { 0x250c, "+" },   //  47 corner, upper left
    { 0x2510, "+" },   //  48 corner, upper right
    { 0x2518, "+" },   //  49 corner, lower right
    { 0x2514, "+" },   //  50 corner, lower left (inside)
    { 0x250c, "+" },   //  51 corner, upper left (inside)
    { 0x2510, "+" },   //  52 corner, upper right (inside)
    { 0x2518, "+" },   //  53 corner, lower right (inside)
    { 0x2588, "#" },   //  54 full block (a current room's middle)
    { 0x2580, "#" },   //  55 upper half
    { 0x2584, "#" },   //  56 lower half (a room's middle)
    { 0x2599, "#" },   //  57 three quarters, but upper right
    { 0x2590, "#" },   //  58 right half (a current room's left end)
    { 0x2598, "'" },   //  59 upper left quarter
    { 0x259d, "'" },   //  60 upper right quarter
    { 0x258c, "#" },   //  61 left half (a current room's right end)
    { 0x259e, "#" },   //  62 upper right and lower left quarters
    { 0x259b, "#" },   //  63 three quarters, but lower right
    { 0x259c, "#" },   //  64 three quarters, but lower left
    { 0x2596, "." },   //  65 lower left quarter (a room's right end)
    { 0x259f, "#" },   //  66 three quarters, but upper left
    { 0x259a, "#" },   //  67 upper left and lower right quarters
    { 0x2597, "." },   //  68 lower right quarter (a room's left end)
    { 0x2594, "-" },   //  69 line along the top edge
    { 0x2581, "_" },   //  70 line along the bottom edge
    { 0x258f, "|" },   //  71 line along the left edge
    { 0x2595, "|" },   //  72 line along the right edge
    { 0x2591, ":" },   //  73 light shade
    { 0x2592, "%" },   //  74 medium shade
    { 0x2593, "#" },   //  75 dark shade
    { 0x2582, "_" },   //  76 filled from the bottom: a quarter
    { 0x2583, "_" },   //  77 three eighths
    { 0x2585, "#" },   //  78 five eighths
    { 0x2586, "#" },   //  79 three quarters
    { 0x2587, "#" },   //  80 seven eighths
    { 0x258e, "|" },   //  81 filled from the left: a quarter
    { 0x258d, "|" },   //  82 three eighths
    { 0x258b, "#" },   //  83 five eighths
    { 0x258a, "#" },   //  84 three quarters
    { 0x2589, "#" },   //  85 seven eighths
    { 0x253c, "+" },   //  86 crossing lines
    { 0x2573, "X" },   //  87 crossing diagonals
    { 0x25e2, "/" },   //  88 lower right half, cut diagonally
    { 0x25e3, "\\" },  //  89 lower left half, cut diagonally
    { 0x25e4, "/" },   //  90 upper left half, cut diagonally
    { 0x25e5, "\\" },  //  91 upper right half, cut diagonally
    { 0x2191, "^" },   //  92 arrow up
    { 0x2193, "v" },   //  93 arrow down
    { 0x2195, "|" },   //  94 arrow up and down
    { 0x25a1, "#" },   //  95 square
    { 0x003f, "?" },   //  96 question mark
    { 0x16aa, "a" },   //  97 rune ac
    { 0x16d2, "b" },   //  98 rune beorc
    { 0x16b3, "c" },   //  99 rune cen
    { 0x16de, "d" },   // 100 rune daeg
    { 0x16d6, "e" },   // 101 rune eh
    { 0x16a0, "f" },   // 102 rune feoh
    { 0x16b7, "g" },   // 103 rune gyfu
    { 0x16bb, "h" },   // 104 rune haegl
    { 0x16c1, "i" },   // 105 rune is
    { 0x16c3, "j" },   // 106 rune jeran
    { 0x16b2, "k" },   // 107 rune kauna
    { 0x16da, "l" },   // 108 rune lagu
    { 0x16d7, "m" },   // 109 rune man
    { 0x16be, "n" },   // 110 rune nyd
    { 0x16df, "o" },   // 111 rune ethel
    { 0x16c8, "p" },   // 112 rune peorth
    { 0x16e9, "q" },   // 113 rune q
    { 0x16b1, "r" },   // 114 rune rad
    { 0x16cb, "s" },   // 115 rune sigel
    { 0x16cf, "t" },   // 116 rune tir
    { 0x16a2, "u" },   // 117 rune ur
    { 0x16a1, "v" },   // 118 rune v
    { 0x16b9, "w" },   // 119 rune wynn
    { 0x16ea, "x" },   // 120 rune x
    { 0x16e6, "y" },   // 121 rune yr
    { 0x16c9, "z" },   // 122 rune eolhx
    { 0x2196, "\\" },  // 123 arrow up and left
    { 0x2197, "/" },   // 124 arrow up and right
    { 0x2198, "\\" },  // 125 arrow down and right
    { 0x2199, "/" },   // 126 arrow down and left
};
static_assert(sizeof font3_table / sizeof font3_table[0] == 126 - 32 + 1, "one row per code 32 to 126");

static const char no_fallback[] = "?";

const char *unicode_fallback(char32_t c)
{
    for (const default_character &d : default_table)
        if (d.unicode == c)
            return d.fallback;
    for (const default_character &d : font3_table)
        if (d.unicode == c)
            return d.fallback;
    return no_fallback;
}

char32_t font3_character(int code)
{
    return code >= 32 && code <= 126 ? font3_table[code - 32].unicode : (char32_t)code;
}

// Lower case in the scripts stories' tables hold: Latin-1, Latin
// Extended-A, Greek and Cyrillic.
static char32_t unicode_lower(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7))
        return c + 32;
    if ((c >= 0x100 && c <= 0x137 && c != 0x130) || (c >= 0x14a && c <= 0x177))
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
        return (c & 1) ? c + 1 : c;
    if (c == 0x178)
        return 0xff;
    if ((c >= 0x391 && c <= 0x3a9 && c != 0x3a2) || (c >= 0x410 && c <= 0x42f))
        return c + 32;
    if (c >= 0x400 && c <= 0x40f)
        return c + 80;
    return c;
}

// The story's table: a byte N, then N words (codes 155 on); the
// characters Unicode reserves for control codes are left undefined. False
// for a table that does not lie wholly inside the story, which is then
// taken as absent.
static bool story_unicode_table(unsigned long address)
{
    if (address >= story_size)
        return false;
    unsigned long at = address;
    int n = (int)read_data_byte(&at);
    if (address + 1 + 2UL * n > story_size)
        return false;
    if (n > EXTRAS)
        n = EXTRAS;
    for (int i = 0; i < n; i++) {
        char32_t c = read_data_word(&at);
        extra_unicode[i] = c < 0x20 || (c >= 0x7f && c < 0xa0) ? 0 : c;
    }
    return true;
}

void build_unicode_table()
{
    memset(extra_unicode, 0, sizeof extra_unicode);
    unsigned long address = header_extension_word(3);
    bool story_table = address != 0 && story_unicode_table(address);
    // The default table's own fallbacks are its column: only a story's
    // table needs them looked up.
    inverse_count = 0;
    for (int i = 0; i < EXTRAS; i++) {
        if (!story_table && i < DEFAULT_EXTRAS) {
            extra_unicode[i] = default_table[i].unicode;
            extra_fallback[i] = default_table[i].fallback;
        } else {
            extra_fallback[i] = extra_unicode[i] != 0 ? unicode_fallback(extra_unicode[i]) : no_fallback;
        }
        if (extra_unicode[i] != 0)
            inverse_table[inverse_count++] = { extra_unicode[i], (zbyte_t)(FIRST_EXTRA + i) };
    }
    std::stable_sort(inverse_table, inverse_table + inverse_count,
                     [](const inverse_entry &a, const inverse_entry &b) { return a.unicode < b.unicode; });

    for (int z = 0; z < 256; z++)
        lower_table[z] = (zbyte_t)z;
    for (int z = 'A'; z <= 'Z'; z++)
        lower_table[z] = (zbyte_t)(z + 32);
    for (int i = 0; i < EXTRAS; i++) {
        int lower = unicode_to_zscii(unicode_lower(extra_unicode[i]));
        if (extra_unicode[i] != 0 && lower != 0)
            lower_table[FIRST_EXTRA + i] = (zbyte_t)lower;
    }
}

char32_t zscii_to_unicode(int zscii)
{
    if (zscii >= FIRST_EXTRA && zscii < FIRST_EXTRA + EXTRAS)
        return extra_unicode[zscii - FIRST_EXTRA] != 0 ? extra_unicode[zscii - FIRST_EXTRA] : '?';
    return zscii < 127 ? (char32_t)zscii : '?';
}

int unicode_to_zscii(char32_t c)
{
    if (c >= 32 && c <= 126)
        return (int)c;
    int low = 0, high = inverse_count;
    while (low < high) {
        int middle = (low + high) / 2;
        if (inverse_table[middle].unicode < c)
            low = middle + 1;
        else
            high = middle;
    }
    return low < inverse_count && inverse_table[low].unicode == c ? inverse_table[low].zscii : 0;
}

// Below U+00A0 a typed character or key code arrives as it is; from there
// it is a character, which the table has or which becomes '?'.
int zscii_input(char32_t c)
{
    if (c < 0xa0)
        return (int)c;
    if (c == CLICK_KEY || c == DOUBLE_CLICK_KEY)
        return (int)(c - 0x110000);
    int z = unicode_to_zscii(c);
    return z != 0 ? z : '?';
}

int lower_zscii(int zscii)
{
    return lower_table[zscii & 0xff];
}

static bool is_character(char32_t c)
{
    return (c >= 32 && c <= 126) || (c >= 0xa0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff));
}

int shown_characters(char32_t c, char32_t *out)
{
    if (c < 127) {
        out[0] = c >= 32 ? c : '?';
        return 1;
    }
    if (!is_character(c)) {
        out[0] = '?';
        return 1;
    }
    const char *fallback;
    int z = unicode_to_zscii(c);
    fallback = z != 0 ? extra_fallback[z - FIRST_EXTRA] : unicode_fallback(c);
    char text[3];
    strcpy(text, fallback);
    if (codes_to_text((int)c, text) & SHOWS_CHARACTER) {
        out[0] = c;
        return 1;
    }
    int n = 0;
    for (const char *p = text; *p && n < 2; p++)
        out[n++] = *p >= 32 && *p <= 126 ? (char32_t)*p : '?';
    return n;
}

// A character that has a ZSCII code prints as that code does, in every
// stream; one without shows on the screen and goes to stream 3 as '?'.
void print_unicode(unsigned int code)
{
    char32_t c = code & 0xffff;
    int z = unicode_to_zscii(c);
    if (z != 0) {
        write_zchar(z);
        return;
    }
    if (to_table() || to_status_line()) {
        write_zchar('?');
        return;
    }
    char32_t shown[2];
    int n = shown_characters(c, shown);
    for (int i = 0; i < n; i++)
        write_shown(shown[i]);
}

// Bit 0: printing the character shows it or a textual equivalent, not
// "?"; bit 1: the player can type it and it reaches the story as itself.
unsigned int check_unicode(unsigned int code)
{
    char32_t c = code & 0xffff;
    if (c >= 32 && c <= 126)
        return SHOWS_CHARACTER | READS_CHARACTER;
    if (!is_character(c))
        return 0;
    int z = unicode_to_zscii(c);
    const char *fallback = z != 0 ? extra_fallback[z - FIRST_EXTRA] : unicode_fallback(c);
    char text[3];
    strcpy(text, fallback);
    int terminal = codes_to_text((int)c, text);
    unsigned int result = 0;
    if ((terminal & SHOWS_CHARACTER) || fallback != no_fallback || strcmp(text, "?") != 0)
        result |= SHOWS_CHARACTER;
    if ((terminal & READS_CHARACTER) && z != 0)
        result |= READS_CHARACTER;
    return result;
}

int utf8_encode(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xc0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (char)(0xe0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3f));
        out[2] = (char)(0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = (char)(0xf0 | ((c >> 18) & 0x07));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3f));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3f));
    out[3] = (char)(0x80 | (c & 0x3f));
    return 4;
}

int utf8_sequence_length(unsigned char lead)
{
    return lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
         : lead >= 0xf0 && lead <= 0xf4 ? 4 : 1;
}

char32_t utf8_decode(const char *s, size_t length, size_t *used)
{
    const unsigned char *u = (const unsigned char *)s;
    *used = 1;
    if (u[0] < 0x80)
        return u[0];
    size_t n = (size_t)utf8_sequence_length(u[0]);
    if (n == 1 || n > length)
        return 0xfffd;
    char32_t c = u[0] & (0x7f >> n);
    for (size_t i = 1; i < n; i++) {
        if ((u[i] & 0xc0) != 0x80)
            return 0xfffd;
        c = (c << 6) | (u[i] & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    static const char32_t least[5] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (c < least[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0xfffd;
    *used = n;
    return c;
}

void zscii_to_utf8(const zbyte_t *zscii, int length, char *out, size_t size)
{
    size_t at = 0;
    for (int i = 0; i < length; i++) {
        char bytes[4];
        int z = zscii[i], n = 1;
        if (z < 127)
            bytes[0] = (char)z;
        else
            n = utf8_encode(zscii_to_unicode(z), bytes);
        if (at + n + 1 > size)
            break;
        memcpy(out + at, bytes, n);
        at += n;
    }
    if (size > 0)
        out[at] = 0;
}

// ---------------------------------------------------------------- output streams

static inline int line_width()
{
    return screen_cols - right_margin;
}

// Visible columns: ASCII from the space, and every character beyond it.
static inline bool printable(int ch)
{
    return (ch >= 32 && ch <= 126) || ch >= 0xa0;
}

// The East Asian wide characters (and the full-width forms), which take
// two columns of a fixed-pitch screen: first and last of each block.
static const char32_t wide_blocks[][2] = {
    { 0x1100, 0x115f },   // Hangul Jamo's initial consonants
    { 0x2e80, 0x303e },   // CJK radicals, ideographic description, CJK symbols and punctuation
    { 0x3041, 0x33ff },   // kana, Bopomofo, Hangul compatibility Jamo, Kanbun, CJK strokes, enclosed and compatibility
    { 0x3400, 0x4dbf },   // CJK unified ideographs extension A
    { 0x4e00, 0x9fff },   // CJK unified ideographs
    { 0xa000, 0xa4cf },   // Yi
    { 0xa960, 0xa97f },   // Hangul Jamo extended A
    { 0xac00, 0xd7a3 },   // Hangul syllables
    { 0xf900, 0xfaff },   // CJK compatibility ideographs
    { 0xfe10, 0xfe19 },   // vertical forms
    { 0xfe30, 0xfe6f },   // CJK compatibility forms, small form variants
    { 0xff00, 0xff60 },   // full-width forms
    { 0xffe0, 0xffe6 },   // full-width signs
    { 0x20000, 0x3fffd }, // the supplementary ideographic planes
};

int character_columns(char32_t c)
{
    for (const auto &block : wide_blocks)
        if (c >= block[0] && c <= block[1])
            return 2;
    return 1;
}

// The pending line is full before ch: it goes out up to its last space,
// which is dropped, and what follows the space starts the next line. A
// space ends the line and is dropped itself (returns true); with no
// space, the word is broken. A terminal that wraps for itself gets the
// pending text as it stands, with no line end, and the space too.
static NOINLINE bool wrap_line(int ch)
{
    if (terminal_wraps) {
        flush_buffer(1);
        return false;
    }
    line[line_pos] = 0;
    if (ch == ' ') {
        new_line();
        return true;
    }
    int after = line_pos;               // just after the last space, or 0
    while (after > 0 && line[after - 1] != ' ')
        after--;
    if (after == 0) {
        new_line();
        return false;
    }
    char32_t carried[256];
    int n = line_pos - after;
    memcpy(carried, line + after, n * sizeof *line);
    line_pos = after - 1;
    new_line();
    memcpy(line, carried, n * sizeof *line);
    line_pos = n;
    return false;
}

// A character on its way to the screen and the transcript (Unicode, or
// a style code): into the pending line of the lower window, into the
// status line, or straight out.
static ALWAYS_INLINE void shown_char(int ch)
{
    if (formatting && screen_window == 0) {
        if (UNLIKELY(!fit_line(line, line_pos, line_width()) || char_count <= 0) && wrap_line(ch))
            return;
        if (ch != 0) {
            line[line_pos++] = (char32_t)ch;
            if (printable(ch))
                char_count--;
        }
    } else if (redirecting) {
        // The status line is one row: a line end in a name shows as a
        // space, and 0 is never stored, as in the lower window.
        if (ch == 0)
            return;
        if (status_pos >= 0 && status_pos < screen_cols)
            status_line[status_pos] = ch == 13 ? ' ' : (char)ch;
        status_pos++;
    } else {
        script_char(ch);
        output_char(ch);
    }
}

// A character of font 3 shows as its picture, or what the terminal shows
// for it; the status line and tables keep the code.
static NOINLINE void graphic_char(int ch)
{
    if (ch < 32 || ch > 126 || to_status_line()) {
        shown_char(ch);
        return;
    }
    char32_t shown[2];
    int n = shown_characters(font3_character(ch), shown);
    for (int i = 0; i < n; i++)
        shown_char((int)shown[i]);
}

// Characters beyond ASCII come here only on their way to the screen, as
// Unicode: write_zchar and print_unicode keep stream 3's ZSCII themselves.
void write_char(int ch)
{
    if (to_table())
        table_char(ch);
    else if (UNLIKELY(font == 3))
        graphic_char(ch);
    else
        shown_char(ch);
}

// A write to Flags 2 may turn the fixed-pitch bit on or off. A terminal
// that wraps for itself, and reads the bit as the text comes, is given the
// text still pending first, so that it shows in the pitch it was printed
// in; the transcript gets the line whole, as ever, when it goes out. (A
// terminal the core wraps for keeps the pending line: it may yet be
// broken at one of its spaces.)
NOINLINE void flags_written()
{
    if (!terminal_wraps || line_pos <= line_shown)
        return;
    line[line_pos] = 0;
    output_string(line + line_shown);
    line_shown = line_pos;
}

void new_line()
{
    if (redirecting) {
        write_char(13);
        return;
    }
    flush_buffer(1);
    script_new_line();
    output_new_line();
}

void flush_buffer(int reset)
{
    line[line_pos] = 0;
    script_string(line);
    output_string(line + (line_shown <= line_pos ? line_shown : 0));
    line_pos = line_shown = 0;
    if (reset)
        char_count = line_width();
}

void write_string(const char *s)
{
    while (*s)
        write_zchar((unsigned char)*s++);
}

static void write_decimal(int n)
{
    char digits[8];
    int i = 0;
    unsigned int u = n < 0 ? -(unsigned int)n : (unsigned int)n;
    if (n < 0)
        write_char('-');
    do {
        digits[i++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    while (i > 0)
        write_char(digits[--i]);
}

void format_time(int hours, int minutes, char *text)
{
    int pm = (short)hours > 11;
    int h = (short)hours % 12;
    if (h == 0)
        h = 12;
    snprintf(text, TIME_TEXT_SIZE, "%s%d:%s%d %s", h <= 9 ? " " : "", h, (short)minutes <= 9 ? "0" : "",
             (short)minutes, pm ? "pm" : "am");
}

void print_time(int hours, int minutes)
{
    char text[TIME_TEXT_SIZE];
    format_time(hours, minutes, text);
    write_string(text);
}

void print_literal()
{
    decode_text(&pc);
}

void println_return()
{
    print_literal();
    new_line();
    ret(1);
}

void print_offset(unsigned int addr)
{
    unsigned long address = addr & 0xffff;
    decode_text(&address);
}

void print_address(unsigned int paddr)
{
    unsigned long address = string_address(paddr & 0xffff);
    decode_text(&address);
}

void print_object(unsigned int obj)
{
    if ((obj & 0xffff) == 0)
        return;
    unsigned long table = object_property_table(obj);
    unsigned long length = table;
    if (read_data_byte(&length) == 0)
        return;
    unsigned long address = table + 1;
    decode_text(&address);
}

void print_character(unsigned int ch)
{
    write_zchar(ch & 0xff);
}

void print_number(unsigned int n)
{
    write_decimal((short)n);
}

void set_video_attribute(unsigned int style)
{
    if ((style & 0xffff) <= 8 && !to_table())
        write_char((int)(style & 0xffff) + 1);
}

void set_format_mode(unsigned int mode)
{
    flush_buffer(0);
    formatting = (mode & 0xffff) != 0;
}

// The tables of stream 3 outside the one being written, innermost last:
// selecting stream 3 while it writes to a table starts a table inside it,
// and deselecting goes back to the one outside. Sixteen in all.
enum { STREAM3_DEPTH = 16 };
struct outer_table {
    unsigned long buffer, pos;
    int count;
};
static outer_table outer_tables[STREAM3_DEPTH - 1];
static int outer_count;

void reset_streams()
{
    outer_count = 0;
}

void set_print_modes(unsigned int stream, unsigned int table)
{
    switch ((short)stream) {
    case 1:
    case -1:
        // What was written before goes out as the stream was then.
        flush_buffer(0);
        outputting = (short)stream == 1;
        break;
    case 2:
        open_script();
        break;
    case 3: {
        // The status line's own redirection (table 0, versions 1 to 3)
        // fills status_line; every other table is story memory.
        bool story_table = h_type >= 4 || (table & 0xffff) != 0;
        if (story_table && to_table()) {
            if (outer_count == STREAM3_DEPTH - 1)
                fatal("Output stream 3 nested too deeply");
            outer_tables[outer_count++] = { story_buffer, story_pos, story_count };
        } else {
            saved_formatting = formatting;
        }
        formatting = 0;
        redirecting = 1;
        if (story_table) {
            status_redirect = 0;
            story_count = 0;
            story_buffer = table & 0xffff;
            story_pos = story_buffer + 2;
        } else {
            status_redirect = 1;
            status_pos = 0;
        }
        break;
    }
    case 4:
        open_record();
        break;
    case -2:
        close_script();
        break;
    case -3:
        if (!redirecting)
            break;
        if (!status_redirect) {
            check_data_write(story_buffer, 2);
            set_word(story_buffer, (unsigned int)story_count);
            if (outer_count > 0) {
                const outer_table &outer = outer_tables[--outer_count];
                story_buffer = outer.buffer;
                story_pos = outer.pos;
                story_count = outer.count;
                break;
            }
        }
        formatting = saved_formatting;
        redirecting = 0;
        status_redirect = 0;
        break;
    case -4:
        close_record();
        break;
    default:
        break;
    }
}
