// The machine: every global of the interpreter core and every procedure the
// core's files share, grouped by the file that defines them. A handler file
// includes this header and nothing of any front end.
//
// Contents: constants; extern.cpp (the globals, by subsystem); quib.cpp;
// osdepend.cpp; memory.cpp (the code and data readers); interpre.cpp (the
// opcode table and the main loop, the stop request); control.cpp (the call
// frame and its layout); operand.cpp (the decoder and the record store of
// decoded code; the stack, inline); math.cpp; variable.cpp; object.cpp; property.cpp (and the
// checked data write); text.cpp; screen.cpp; input.cpp; fileio.cpp; for
// terminals: the screen model's grid and style (screen.cpp) and the line
// editor (lineedit.cpp); iff.cpp (chunks of Blorb and Quetzal files); the
// terminal interface, which each program implements once.
#ifndef QUIB_EXTERN_H
#define QUIB_EXTERN_H

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>

typedef unsigned char zbyte_t;
typedef unsigned short zword_t;

#if defined(__GNUC__)
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#define ALWAYS_INLINE inline __attribute__((always_inline))
#define NOINLINE __attribute__((noinline))
#define UNREACHABLE() __builtin_unreachable()
#else
#define LIKELY(x) (x)
#define UNLIKELY(x) (x)
#define ALWAYS_INLINE inline
#define NOINLINE
#define UNREACHABLE() ((void)0)
#endif

// ---------------------------------------------------------------- constants

enum { PAGE_SIZE = 512, PAGE_MASK = 511, PAGE_SHIFT = 9 };
// The most bytes an instruction can take apart from inline text: 0xbe, the
// extended number, a type word, eight large constants, a store byte and
// two branch bytes.
const unsigned long MAX_INSTRUCTION_BYTES = 24;
// Zero bytes after the arena's last page (see load_arena): room for the
// longest instruction and the first byte of the next.
const unsigned long ARENA_PADDING = 2 * MAX_INSTRUCTION_BYTES;
enum { STACK_SIZE = 1024 };
enum { TOP_FRAME = STACK_SIZE - 5 };    // the highest fp with a whole frame (four cells) above it
// A file's path, the longest the file system takes (with its NUL), and
// the file names the core keeps and asks for (defaults, typed names).
enum { FILE_PATH_SIZE = 4096, NAME_SIZE = FILE_PATH_SIZE };
enum { MAX_SCREEN_COLS = 255 };         // the widest screen a terminal may set (a header byte)

enum { CALL_STORE = 0x000, CALL_DISCARD = 0x100, CALL_NESTED = 0x200 };

// File-name prompt kinds (get_file_name) and save_restore kinds.
enum { GAME_RESTORE = 0, GAME_SAVE = 1, GAME_SCRIPT = 2, GAME_RECORD = 3, GAME_PLAYBACK = 4,
       UNDO_SAVE = 5, UNDO_RESTORE = 6 };

// Header byte offsets used outside configure.
enum { H_CONFIG = 1, H_RELEASE = 2, H_FLAGS = 16, H_SERIAL = 18, H_CHECKSUM = 28,
       H_INTERPRETER = 30, H_INTERPRETER_VERSION = 31, H_SCREEN_ROWS = 32,
       H_SCREEN_COLUMNS = 33, H_SCREEN_WIDTH = 34, H_SCREEN_HEIGHT = 36,
       H_FONT_WIDTH = 38, H_FONT_HEIGHT = 39,
       H_DEFAULT_BACKGROUND = 44, H_DEFAULT_FOREGROUND = 45, H_STANDARD_REVISION = 50 };
// Words of the header extension table that the interpreter writes.
enum { EXT_FLAGS_3 = 4, EXT_TRUE_FOREGROUND = 5, EXT_TRUE_BACKGROUND = 6 };
enum { SCRIPTING_FLAG = 0x01,           // bit 0 of header byte 17
       FIXED_PITCH_FLAG = 0x02,         // bit 1
       PICTURES_FLAG = 0x08,            // bit 3: the story wants pictures (version 5 on)
       MOUSE_FLAG = 0x20,               // bit 5: the story reads clicks (version 5 on)
       SOUNDS_FLAG = 0x80 };            // bit 7: the story wants sound effects
// Header byte 1 (h_config): the story's bits, and what the interpreter
// says of the terminal there (before version 4, then from version 4 on).
enum { CONFIG_REFUSED = 0x01,           // bit 0: never set in a story this program plays
       CONFIG_TIME_GAME = 0x02,         // bit 1, versions 1 to 3: the status line shows the time
       CONFIG_DICTIONARY_RESIDENT = 0x04,   // bit 2: the resident area covers the dictionary
       CONFIG_SPLIT = 0x20,             // versions 1 to 3: the screen can be split
       CONFIG_PROPORTIONAL = 0x40,      // and the default font is proportional
       CONFIG_COLOUR = 0x01,            // version 5 on: colours
       CONFIG_BOLD = 0x04,              // version 4 on: bold,
       CONFIG_ITALIC = 0x08,            // italic,
       CONFIG_FIXED = 0x10,             // a fixed-pitch font,
       CONFIG_TIMED_INPUT = 0x80 };     // timed input

// Input key codes that terminals hand to the core (read_char's keys and
// the terminating keys of a line). ZKEY_, not KEY_: curses takes those.
enum { ZKEY_TAB = 9, ZKEY_DELETE = 8, ZKEY_ENTER = 13, ZKEY_ESCAPE = 27,
       ZKEY_UP = 129, ZKEY_DOWN = 130, ZKEY_LEFT = 131, ZKEY_RIGHT = 132,
       ZKEY_F1 = 133, ZKEY_F12 = 144, ZKEY_KEYPAD_0 = 145, ZKEY_KEYPAD_9 = 154,
       ZKEY_DOUBLE_CLICK = 253, ZKEY_CLICK = 254 };
// A terminal hands a mouse click to the core as these, past the last
// character, since 253 and 254 are characters there (ý and þ); the story
// gets ZKEY_CLICK and ZKEY_DOUBLE_CLICK.
enum { CLICK_KEY = 0x110000 + ZKEY_CLICK, DOUBLE_CLICK_KEY = 0x110000 + ZKEY_DOUBLE_CLICK };

// Text-style bits of set_text_style and of set_attribute (0 is roman).
enum { STYLE_ROMAN = 0, STYLE_REVERSE = 1, STYLE_BOLD = 2, STYLE_ITALIC = 4, STYLE_FIXED = 8 };

// What a terminal can show (screen_capabilities), told to the story in the
// header's first flags byte.
enum { TERM_COLOUR = 1, TERM_BOLD = 2, TERM_ITALIC = 4, TERM_FIXED = 8, TERM_TIMED_INPUT = 16,
       TERM_SPLIT = 32, TERM_PROPORTIONAL = 64, TERM_MOUSE = 128 };

// The paging prompt, for the terminals that show it at a pause (more_prompt).
inline constexpr char MORE_PROMPT[] = "[MORE]";
inline constexpr int MORE_PROMPT_LENGTH = sizeof MORE_PROMPT - 1;

#define QUIB_VERSION "QUIB V2.0.1g"
#define QUIB_RELEASE_DATE "Tue, 5 Dec 1995"

// A page of the story held in the cache. page_number NO_PAGE marks an empty
// block (page 0 is always resident, but a broken story may still run code
// there, so 0 cannot double as the empty mark). data is the block's own
// PAGE_SIZE bytes, or its page's place in cache_arena.
struct cache_block {
    cache_block *flink;
    unsigned long page_number;
    zbyte_t *data;
};
const unsigned long NO_PAGE = ~0UL;

// ---------------------------------------------------------------- extern.cpp

// Story header fields, copied by configure.
extern zbyte_t h_type;                  // 1 to 5; a story of version 7 or 8 is recorded as 5
extern zbyte_t h_config;
extern zword_t h_version;               // release number
extern zword_t h_data_size;
extern zword_t h_start_pc;
extern zword_t h_words_offset;
extern zword_t h_objects_offset;
extern zword_t h_globals_offset;
extern zword_t h_restart_size;
extern zword_t h_flags;
extern zword_t h_synonyms_offset;
extern zword_t h_file_size;
extern zword_t h_checksum;
extern zword_t h_alternate_alphabet_offset;
extern zbyte_t h_serial[6];             // serial number, compared by restore

// Version switches. A packed address P is the byte address P *
// story_scaler, plus in version 7 the routine or string offset (8 times
// header word 0x28 or 0x2a); length_unit is the unit of h_file_size,
// story_scaler but for version 7's 8.
extern unsigned long story_scaler;
extern unsigned long routine_offset;
extern unsigned long string_offset;
extern unsigned long length_unit;
extern unsigned long property_mask;
extern unsigned long property_size_mask;
extern int GLOBALVER;                   // version byte as in the file

inline unsigned long routine_address(unsigned int packed)
{
    return (unsigned long)packed * story_scaler + routine_offset;
}

inline unsigned long string_address(unsigned int packed)
{
    return (unsigned long)packed * story_scaler + string_offset;
}

// Registers and the evaluation stack. stack[-16..-1] are guard cells that a
// local beyond a frame near the bottom may read, and the four cells after
// the last are what a frame at fp 1023 (none) reads as its frame cells;
// none of them is ever written or saved.
extern unsigned long pc;
extern unsigned int sp;
extern unsigned int fp;
extern zword_t *const stack;
extern zword_t *fp_locals;              // FRAME_locals(fp): local n is fp_locals[-n]

// Run state.
extern int interpreter_state;
extern int interpreter_status;
extern int halt;                        // quit: ends every main loop (see stop_run)
extern const char *fatal_message;       // the last fatal error's message, for terminals that show it
// Set once the story's first instruction is about to run: a fatal error
// before it (the story file, its header, memory) has no pc worth showing.
extern int story_started;

// Memory image.
extern zbyte_t *datap;
extern unsigned long data_size;
extern unsigned long static_base;      // the static memory base (h_restart_size): every write
                                        // the story makes lies below it
extern zbyte_t *undo_datap;
extern zbyte_t *globals_base;           // datap + h_globals_offset - 32: variable n at 2n
extern unsigned long story_size;        // h_file_size * length_unit, in bytes

// Screen geometry and option settings.
extern int screen_rows;
extern int screen_cols;
extern int right_margin;
extern int top_margin;
extern zbyte_t monochrome;
extern zbyte_t bigscreen;
// -k: the command history's size in bytes, HISTORY_DEFAULT unless asked,
// at most HISTORY_MAX.
enum { HISTORY_DEFAULT = 1024, HISTORY_MAX = 16384 };
extern int hist_buf_size;
extern int plain_screen;                // -p: a terminal stays in plain mode
extern int screen_capabilities;         // TERM_ bits; initialize_screen sets them, restart tells the story
// Set by initialize_screen of a terminal that breaks the lower window's
// lines for itself, at its own width: the core then hands it paragraphs
// (text up to a line end, in pieces when the pending line fills) and
// wraps nothing; otherwise the core wraps at screen_cols.
extern bool terminal_wraps;
// The terminal's own colours as the story's numbers (2 to 9), told to a
// story of version 5 on in the header; 0 while the terminal says none.
extern int default_foreground, default_background;
extern long random_seed;                // non-zero: restart seeds with it (-s, tests)

// Story file.
extern FILE *gfp;
extern long story_offset;
extern unsigned long story_length;      // the story's bytes in its file (a Blorb's chunk); 0: to the end
extern const volatile char *magic;
extern char save_name[NAME_SIZE];
extern char script_name[NAME_SIZE];
extern char record_name[NAME_SIZE];
extern char aux_name[NAME_SIZE];        // the story's own data file when it names none
// The directory of the default names, as they begin: "" (the current
// directory) or a path ending in '/'. set_names chooses it.
extern char default_directory[NAME_SIZE];
extern int standalone_game;             // set by process_arguments
extern const char *program_name;        // argv[0] of the run

// Page cache.
extern cache_block *cache;
extern unsigned long current_code_page;
extern cache_block *current_code_cachep;
extern unsigned long current_data_page;
extern cache_block *current_data_cachep;
extern unsigned long cache_block_limit; // tests: at most this many blocks (0: no limit)
// When every page of the story has a block, the blocks' pages lie in one
// array in page order and no page ever gives way; null otherwise.
extern zbyte_t *cache_arena;

// Alphabets.
extern zbyte_t lookup_table[78];
extern const zbyte_t v1_lookup_table[78];
extern const zbyte_t v3_lookup_table[78];

// Output streams (text.cpp). line is the lower window's pending line, in
// the characters the screen will show (Unicode, with the style codes 1 to
// 9); status_line the status line's text, in ZSCII: screen_cols + 1 cells
// each, allocated by load_cache.
extern char32_t *line;
extern char *status_line;
extern int line_pos;
extern int line_shown;                  // of those, the first ones a terminal that wraps has been given
extern int char_count;
extern int formatting;
extern int outputting;
extern int redirecting;
extern int saved_formatting;
extern unsigned long story_buffer;
extern unsigned long story_pos;
extern int story_count;
extern int status_redirect;             // stream 3 is the status line's own (table 0, v1-3)

// Screen model (screen.cpp).
extern int screen_window;
extern int status_size;
extern int status_pos;
extern int lines_written;
extern int font;
extern int scripting_disable;

// Objects (object.cpp): object n, from 1 to object_count, lies at datap +
// object_offset + n * object_size, wholly inside datap; object_count is 0
// until load_cache.
extern unsigned long object_offset;
extern unsigned long object_count;
extern unsigned int object_size;            // 9, or 14 from version 4 on

// Input (input.cpp).
extern int entry_size;
extern int dictionary_size;
extern unsigned long dictionary_offset;
extern zbyte_t dictionary_separators[256];
extern int separator_count;
// Line reads begun, counted by get_line. An input_line call with the
// count of the call before it resumes a read after its time limit ran
// out; a terminal then goes on with the line it was editing.
extern unsigned long line_reads;
// The keys that end the line being read besides Enter, the story's
// terminating characters (from version 5 on, the list at header word
// 0x2e, 255 there standing for every function key): set by get_line.
extern bool line_terminators[256];

// Undo (fileio.cpp).
enum { UNDO_DEPTH = 64 };
extern zbyte_t *undo_memory[UNDO_DEPTH];    // undo_memory[0] is undo_datap
extern zword_t undo_stacks[UNDO_DEPTH][STACK_SIZE];
extern int undo_first;                  // slot of the oldest snapshot
extern int undo_count;                  // snapshots held

// Transcript and command records (fileio.cpp).
extern int scripting;
extern FILE *sfp;
extern int script_file_valid;
extern int recording;
extern int replaying;
extern FILE *rfp;

// Brings every global above back to its value in a fresh process and
// releases what a previous run left open or allocated.
void reset_core_state();

// ---------------------------------------------------------------- quib.cpp

// Entry of the core. Ends the run through end_run; never returns.
[[noreturn]] void old_main(int argc, char *argv[]);
// Called by old_main, when set, once the story is ready and before its
// first instruction (the window takes up a game kept on close there).
extern void (*before_first_instruction)();
// Called by old_main, when set, as soon as the story's main loop has
// ended (quit or a stop request), the machine still as the loop left it
// (the window keeps a game stopped on close there).
extern void (*after_last_instruction)();
// The start of old_main, up to the story's first instruction: opens and
// checks the story, starts the terminal and loads the story's memory.
// Every fatal error a story file meets before it runs happens here.
void start_story(int argc, char *argv[]);
void configure(int min_version, int max_version);

// ---------------------------------------------------------------- osdepend.cpp

void process_arguments(int argc, char *argv[]);
void check_screen_settings();
[[noreturn]] void fatal(const char *message);
// The line a fatal error reports, without a line end: the message, and
// where the story was when it came after the story started.
void fatal_report(char *out, size_t size, const char *message);
int get_file_name(char *result, char *default_buffer, int kind);
// The question before writing over an existing file: 0 when the player
// answers Y, 1 for N (or when input has ended).
int confirm_overwrite();
void open_standard_streams();           // first thing in main: 0, 1, 2 never left closed
// --version's text: "PROGRAM VERSION", then the copyright and warranty.
void print_program_version(const char *program);

// A file the player asked for (save, transcript, command record), written
// so that a failure leaves every file that was there as it was. Links are
// followed to their final target; a device or FIFO is written in place. A
// save, or a stream that replaces a regular file, goes to a new file
// beside the target, renamed over it on closing; a stream under a new
// name is written in place (a failure keeps what its last commit wrote);
// appending is in place, cut back to the old length on failure. On
// failure each call has already abandoned the file, and returns 1.
enum { SAFE_WHOLE = 0, SAFE_STREAM = 1, SAFE_APPEND = 2 };
struct safe_file {
    FILE *fp;                           // null while closed
    char target[FILE_PATH_SIZE];        // the name with its links followed
    char temporary[FILE_PATH_SIZE];     // the new file until it is renamed; else empty
    long kept;                          // what a failure cuts a regular target back to; -1: nothing
    int created;                        // the target is a file this one made
};
int open_safe_file(safe_file *f, const char *name, int how);
int commit_safe_file(safe_file *f);     // everything so far written out
int close_safe_file(safe_file *f);      // written out, closed without error, in place
void abandon_safe_file(safe_file *f);   // what was there before stays
int is_open_file(const char *name, FILE *file);    // the same device and inode
// Removes the new file of a save being written, if there is one. While a
// save is written, SIGTERM and SIGHUP with their default action remove it
// before the program ends; a terminal whose handler of them ends the
// program at once calls this first (it is async-signal-safe).
void remove_save_temporary();

// ---------------------------------------------------------------- memory.cpp

void open_story(const char *name);
void set_names(const char *name);
int analyze_exefile();
void analyze_blorb();                   // a Blorb given as the story: finds the story in it
void close_story();
zword_t get_story_size();
int read_page(unsigned long page, void *buffer);
void load_cache();
unsigned long calc_data_pages();
void unload_cache();
cache_block *update_cache(unsigned long page);
void switch_code_page(unsigned long page);
void free_cache();

// Word n (from 1) of the header extension table, from version 5 on (its
// address is header word 0x36). 0 where there is no such word: no table,
// a table of fewer words, or a word outside the story (a table that
// points outside it counts as none, and the story plays on).
unsigned int header_extension_word(unsigned int n);
// Writes word n of the table when the table has it in dynamic memory.
void set_header_extension_word(unsigned int n, unsigned int value);

// The end of the story's pages that can be read from its file (the
// story's last page may be partial, or missing from a short file).
unsigned long readable_end();

// Code and data readers: the same-page case inline, the cache walk out of line.
ALWAYS_INLINE unsigned int read_code_byte_at(unsigned long address)
{
    unsigned long page = address >> PAGE_SHIFT;
    if (UNLIKELY(page != current_code_page))
        switch_code_page(page);
    return current_code_cachep->data[address & PAGE_MASK];
}

ALWAYS_INLINE unsigned int read_code_byte()
{
    unsigned int value = read_code_byte_at(pc);
    pc++;
    return value;
}

ALWAYS_INLINE unsigned int read_code_word()
{
    unsigned int high = read_code_byte();
    return (high << 8) | read_code_byte();
}

inline unsigned int read_data_byte(unsigned long *address)
{
    unsigned long a = *address;
    *address = a + 1;
    if (a < data_size)
        return datap[a];
    unsigned long page = a >> PAGE_SHIFT;
    if (UNLIKELY(page != current_data_page)) {
        current_data_cachep = update_cache(page);
        current_data_page = page;
    }
    return current_data_cachep->data[a & PAGE_MASK];
}

inline unsigned int read_data_word(unsigned long *address)
{
    unsigned int high = read_data_byte(address);
    return (high << 8) | read_data_byte(address);
}

// Words of the resident area, for callers that checked the address.
inline unsigned int get_word(unsigned long address)
{
    return ((unsigned int)datap[address] << 8) | datap[address + 1];
}
inline void set_word(unsigned long address, unsigned int value)
{
    datap[address] = (zbyte_t)(value >> 8);
    datap[address + 1] = (zbyte_t)value;
}

// ---------------------------------------------------------------- interpre.cpp

int interpret();
// A request that the run end, as at quit: set by another thread or a
// signal handler (a relaxed store), seen by the main loop within a bounded
// number of instructions (at every backward jump or branch and wherever it
// goes on from pc), which then calls stop_run between two instructions:
// pc is the next instruction, sp and fp the truth. Whoever set it clears
// it once the run has ended; reset_core_state clears it too.
extern std::atomic<bool> stop_requested;
#if QUIB_INSTRUCTION_LIMIT
extern unsigned long instruction_limit;     // fuzzing builds: instructions left
#endif

// ---------------------------------------------------------------- control.cpp

// A call frame: FRAME_CELLS cells just above fp, with the caller's stack
// above them and the routine's locals (local n at fp_locals[-n]) and its
// evaluation stack below. A save image and an undo snapshot keep the
// machine's state in the same four cells.
enum { FRAME_WORD = 1,                  // arguments supplied | call type | locals (frame_word)
       FRAME_CALLER = 2,                // the caller's fp
       FRAME_PC_OFFSET = 3,             // the return address: offset in its page
       FRAME_PC_PAGE = 4,               // and page
       FRAME_CELLS = 4 };

// The base of the locals of the frame at f: local n is FRAME_locals(f)[-n],
// the cells below the frame word.
ALWAYS_INLINE zword_t *FRAME_locals(unsigned int f)
{
    return stack + f + FRAME_WORD;
}

// fp changes only here, so that fp_locals follows it.
ALWAYS_INLINE void set_fp(unsigned int f)
{
    fp = f;
    fp_locals = FRAME_locals(f);
}

// The frame word: the number of arguments supplied in the low byte, the
// call type in bits 8 to 11, the routine's number of locals in bits 12 to
// 15 (where its locals end and its evaluation stack begins, which a
// Quetzal save needs).
enum { FRAME_ARGUMENTS = 0x00ff, FRAME_TYPE = 0x0f00, FRAME_LOCALS_SHIFT = 12 };
ALWAYS_INLINE unsigned int frame_word(unsigned int supplied, unsigned int type, unsigned int locals)
{
    return supplied | type | locals << FRAME_LOCALS_SHIFT;
}

// Writes a frame's cells just below top, top being stack + sp before them.
ALWAYS_INLINE void write_frame(zword_t *top, unsigned long return_pc, unsigned int caller,
                               unsigned int word)
{
    zword_t *frame = top - FRAME_CELLS - 1;
    frame[FRAME_PC_PAGE] = (zword_t)(return_pc / PAGE_SIZE);
    frame[FRAME_PC_OFFSET] = (zword_t)(return_pc % PAGE_SIZE);
    frame[FRAME_CALLER] = (zword_t)caller;
    frame[FRAME_WORD] = (zword_t)word;
}

// The four cells of a frame as one 64-bit word, the frame word lowest,
// then the caller's fp, the return address's offset and page: what the
// decoded path writes and compares in one go (copied to and from
// stack + fp + 1, the FRAME_WORD cell). The cell order above and a
// little-endian machine make it so.
static_assert(FRAME_WORD == 1 && FRAME_CALLER == 2 && FRAME_PC_OFFSET == 3 && FRAME_PC_PAGE == 4 &&
                  FRAME_CELLS == 4,
              "the frame's cells as one word follow this order");
static_assert(std::endian::native == std::endian::little, "a frame's cells are read as one little-endian word");

// The return address's two cells as the high half of the frame's word.
ALWAYS_INLINE uint32_t FRAME_return_cells(unsigned long return_pc)
{
    return (uint32_t)(return_pc % PAGE_SIZE) | (uint32_t)(return_pc / PAGE_SIZE) << 16;
}

ALWAYS_INLINE uint64_t FRAME_cells(unsigned int word, unsigned int caller, uint32_t return_cells)
{
    return (uint64_t)return_cells << 32 | (uint64_t)caller << 16 | word;
}

ALWAYS_INLINE unsigned int FRAME_cells_caller(uint64_t cells)
{
    return (unsigned int)(cells >> 16) & 0xffff;
}

ALWAYS_INLINE unsigned int FRAME_cells_type(uint64_t cells)
{
    return (unsigned int)cells & FRAME_TYPE;
}

// The frame's cells at frame (stack + fp), read and written as one word.
ALWAYS_INLINE uint64_t FRAME_read_cells(const zword_t *frame)
{
    uint64_t cells;
    memcpy(&cells, frame + FRAME_WORD, sizeof cells);
    return cells;
}

ALWAYS_INLINE void FRAME_write_cells(zword_t *frame, uint64_t cells)
{
    memcpy(frame + FRAME_WORD, &cells, sizeof cells);
}

// The return address in the frame at frame (stack + fp).
ALWAYS_INLINE unsigned long FRAME_return_address(const zword_t *frame)
{
    return (unsigned long)frame[FRAME_PC_PAGE] * PAGE_SIZE + frame[FRAME_PC_OFFSET];
}

// A new frame for a call from fp below stack cell s (the caller checked
// there is room): fp becomes the new frame's. Returns the stack pointer
// below it, where the locals go.
ALWAYS_INLINE unsigned int push_frame(unsigned int s, unsigned long return_pc, unsigned int word)
{
    write_frame(stack + s, return_pc, fp, word);
    s -= FRAME_CELLS;
    set_fp(s - 1);
    return s;
}

// Whether caller can be the caller's fp of the frame at f: inside the
// stack and above the frame (so that every walk up the chain ends).
ALWAYS_INLINE bool caller_frame_valid(unsigned int f, unsigned int caller)
{
    return caller < STACK_SIZE && caller >= f + FRAME_CELLS;
}

ALWAYS_INLINE unsigned int frame_call_type(unsigned int f)
{
    return stack[f + FRAME_WORD] & FRAME_TYPE;
}

ALWAYS_INLINE unsigned int frame_locals(unsigned int f)
{
    return stack[f + FRAME_WORD] >> FRAME_LOCALS_SHIFT;
}

// Leaves the frame at f for the caller's, caller being its checked
// FRAME_CALLER cell: sp and fp are the caller's again. Returns the return
// address.
ALWAYS_INLINE unsigned long pop_frame(unsigned int f, unsigned int caller)
{
    sp = f + FRAME_CELLS + 1;
    set_fp(caller);
    return FRAME_return_address(stack + f);
}

unsigned int call(int argc, zword_t *args, int type);

// Arguments 1 to n (n at most 7) into the new frame's first n locals,
// local i being cell[-i].
ALWAYS_INLINE void write_arguments(zword_t *cell, const zword_t *args, unsigned int n)
{
    switch (n) {
    case 7: cell[-7] = args[7]; [[fallthrough]];
    case 6: cell[-6] = args[6]; [[fallthrough]];
    case 5: cell[-5] = args[5]; [[fallthrough]];
    case 4: cell[-4] = args[4]; [[fallthrough]];
    case 3: cell[-3] = args[3]; [[fallthrough]];
    case 2: cell[-2] = args[2]; [[fallthrough]];
    case 1: cell[-1] = args[1]; [[fallthrough]];
    default: break;
    }
}

// A routine's locals_from: its locals, or before version 5 LOCALS_INITIAL
// plus its locals, when they start from the initial values it gives.
enum { LOCALS_INITIAL = 16 };

// The locals of a new frame, local i being cell[-i], for every way into a
// routine: from version 5 on, argument i up to 7 (b, c and d the first
// three, args[4] to args[7] the rest, 0 where none was supplied) and 0
// beyond; before, initial[i - 1] (the routine's initial values) with the
// supplied arguments written over the first ones (through args, whose
// cells 1 to 3 get b, c and d). Only the routine's own cells are written:
// a broken story may read a local past them. The number of arguments
// supplied comes from supplied_count, called only where it is needed: the
// main loop reads it from its record, which the copies of the initial
// values might (for all the compiler knows) change, so that a count read
// before them would cost every call.
template <typename Count>
ALWAYS_INLINE void write_locals(zword_t *cell, unsigned int locals_from, const zword_t *initial,
                                unsigned int locals, unsigned int b, unsigned int c, unsigned int d,
                                zword_t *args, Count supplied_count)
{
    switch (locals_from) {
#define INITIAL_LOCAL(n)                                                          \
    case LOCALS_INITIAL + n:                                                      \
        memcpy(cell - n, initial + (n - 1), sizeof *cell);                        \
        [[fallthrough]];
    INITIAL_LOCAL(15) INITIAL_LOCAL(14) INITIAL_LOCAL(13) INITIAL_LOCAL(12)
    INITIAL_LOCAL(11) INITIAL_LOCAL(10) INITIAL_LOCAL(9) INITIAL_LOCAL(8)
    INITIAL_LOCAL(7) INITIAL_LOCAL(6) INITIAL_LOCAL(5) INITIAL_LOCAL(4)
    INITIAL_LOCAL(3) INITIAL_LOCAL(2) INITIAL_LOCAL(1)
#undef INITIAL_LOCAL
    case LOCALS_INITIAL:
        args[1] = (zword_t)b;
        args[2] = (zword_t)c;
        args[3] = (zword_t)d;
        {
            unsigned int supplied = supplied_count();
            write_arguments(cell, args, supplied < locals ? supplied : locals);
        }
        break;
    case 15: cell[-15] = 0; [[fallthrough]];
    case 14: cell[-14] = 0; [[fallthrough]];
    case 13: cell[-13] = 0; [[fallthrough]];
    case 12: cell[-12] = 0; [[fallthrough]];
    case 11: cell[-11] = 0; [[fallthrough]];
    case 10: cell[-10] = 0; [[fallthrough]];
    case 9: cell[-9] = 0; [[fallthrough]];
    case 8: cell[-8] = 0; [[fallthrough]];
    case 7: cell[-7] = args[7]; [[fallthrough]];
    case 6: cell[-6] = args[6]; [[fallthrough]];
    case 5: cell[-5] = args[5]; [[fallthrough]];
    case 4: cell[-4] = args[4]; [[fallthrough]];
    case 3: cell[-3] = (zword_t)d; [[fallthrough]];
    case 2: cell[-2] = (zword_t)c; [[fallthrough]];
    case 1: cell[-1] = (zword_t)b; [[fallthrough]];
    case 0: break;
    default: UNREACHABLE();             // no routine has more than 15 locals
    }
}
void ret(unsigned int value);
void restart();
void write_interpreter_header();
// A terminal whose screen changed size (a window resized) gives the new
// size here, on the core's thread between two instructions: the header
// says it from then on and the lower window wraps at the new width.
void resize_screen(int rows, int columns);
// A size the core can work with: at most 255 by 255, a column beyond the
// right margin, a row beyond the top margin and the status line.
void clamp_screen_size(int *rows, int *columns);
int check_argument(unsigned int n);
void get_fp();
void unwind(unsigned int value, unsigned int frame);
void quit();
void stop_run();                        // ends every running main loop, as quit does

// ---------------------------------------------------------------- operand.cpp

// Decoded code: an instruction outside dynamic memory is decoded once
// into a record, with the code its branches reach, and runs from the
// record after that; code in dynamic memory runs from scratch records,
// decoded from the story's memory as it is each time it runs. Records
// hold only what the story file's bytes say, never a pointer into a cache
// page, so restart, restore and undo keep them. The records themselves
// are the main loop's and the decoder's alone (decoded.h).
extern int decoded_code;                // 0: every instruction from scratch records (tests)
void init_decoded();                    // once load_cache has read the story
void free_decoded();
void flush_decoded();                   // forgets every record

// The stack.
[[noreturn]] void stack_overflow();
[[noreturn]] void stack_underflow();

ALWAYS_INLINE void push(unsigned int value)
{
    if (UNLIKELY(sp == 0))
        stack_overflow();
    stack[--sp] = (zword_t)value;
}

ALWAYS_INLINE unsigned int pop()
{
    if (UNLIKELY(sp >= STACK_SIZE))
        stack_underflow();
    return stack[sp++];
}

// Variable 0 is the top of the stack, read and written in place.
ALWAYS_INLINE unsigned int load_variable(unsigned int n)
{
    if (n >= 16)
        return ((unsigned int)globals_base[2 * n] << 8) | globals_base[2 * n + 1];
    if (n == 0) {
        if (UNLIKELY(sp >= STACK_SIZE))
            stack_underflow();
        return stack[sp];
    }
    return fp_locals[-(long)n];
}

ALWAYS_INLINE void store_variable(unsigned int n, unsigned int value)
{
    if (n >= 16) {
        globals_base[2 * n] = (zbyte_t)(value >> 8);
        globals_base[2 * n + 1] = (zbyte_t)value;
    } else if (n == 0) {
        if (UNLIKELY(sp >= STACK_SIZE))
            stack_underflow();
        stack[sp] = (zword_t)value;
    } else {
        fp_locals[-(long)n] = (zword_t)value;
    }
}

ALWAYS_INLINE void store_operand(unsigned int value)
{
    unsigned int v = read_code_byte();
    if (v == 0)
        push(value);
    else
        store_variable(v, value);
}

// The signed 14-bit offset of a branch in the long form, from its two
// bytes: bit 5 of the first moved to the sign bit and back.
ALWAYS_INLINE int long_branch_offset(unsigned int first, unsigned int second)
{
    return ((int)(first << 26) >> 18) | (int)second;
}

// Reads the branch data after an instruction and branches when flag
// agrees with its sense bit. Offsets 0 and 1 return false and true.
ALWAYS_INLINE void conditional_jump(int flag)
{
    unsigned int r = read_code_byte();
    int offset = r & 0x3f;
    if (!(r & 0x40))
        offset = long_branch_offset(r, read_code_byte());
    if (((r & 0x80) != 0) != (flag != 0))
        return;
    if (UNLIKELY(offset == 0 || offset == 1))
        ret((unsigned int)offset);
    else
        pc += (unsigned long)(offset - 2);
}
[[noreturn]] void bad_variable();

// A variable named by an operand value rather than by an instruction byte.
ALWAYS_INLINE unsigned int check_variable(unsigned int n)
{
    if (UNLIKELY(n > 255))
        bad_variable();
    return n;
}

ALWAYS_INLINE void store_variable_checked(unsigned int n, unsigned int value)
{
    store_variable(check_variable(n), value);
}

// ---------------------------------------------------------------- math.cpp
// Handlers of instructions that store return the value to store; those
// that branch return the condition. The main loop stores and branches.

unsigned int add(unsigned int a, unsigned int b);
unsigned int subtract(unsigned int a, unsigned int b);
unsigned int multiply(unsigned int a, unsigned int b);
unsigned int divide(unsigned int a, unsigned int b);
unsigned int remainder(unsigned int a, unsigned int b);
unsigned int And(unsigned int a, unsigned int b);
unsigned int Or(unsigned int a, unsigned int b);
unsigned int Not(unsigned int a);
int compare_zero(unsigned int a);
int compare_je(int count, zword_t *operand);
int compare_jl(unsigned int a, unsigned int b);
int compare_jg(unsigned int a, unsigned int b);
int test(unsigned int bitmap, unsigned int flags);
unsigned int shift(unsigned int value, unsigned int places);
unsigned int arith_shift(unsigned int value, unsigned int places);
unsigned int vop_random(unsigned int range);

// ---------------------------------------------------------------- variable.cpp

// Instructions that work on a variable named by number, inline for the
// main loop. Variable 0 is the top of the stack, changed in place. The
// checking forms return the condition of their branch, load the value it
// stores.
ALWAYS_INLINE void increment(unsigned int n)
{
    n = check_variable(n);
    store_variable(n, (load_variable(n) + 1) & 0xffff);
}

ALWAYS_INLINE void decrement(unsigned int n)
{
    n = check_variable(n);
    store_variable(n, (load_variable(n) - 1) & 0xffff);
}

// inc_chk (step 1) and dec_chk (step -1) on a value: the value stepped,
// and whether it has passed the limit, signed. The main loop's own forms
// for a variable named by a constant use it too.
ALWAYS_INLINE bool step_check(unsigned int &value, int step, unsigned int limit)
{
    value = (value + (unsigned int)step) & 0xffff;
    return step > 0 ? (short)value > (short)limit : (short)value < (short)limit;
}

ALWAYS_INLINE int increment_check(unsigned int n, unsigned int limit)
{
    n = check_variable(n);
    unsigned int value = load_variable(n);
    bool passed = step_check(value, 1, limit);
    store_variable(n, value);
    return passed;
}

ALWAYS_INLINE int decrement_check(unsigned int n, unsigned int limit)
{
    n = check_variable(n);
    unsigned int value = load_variable(n);
    bool passed = step_check(value, -1, limit);
    store_variable(n, value);
    return passed;
}

ALWAYS_INLINE unsigned int load(unsigned int n)
{
    return load_variable(check_variable(n));
}
void push_var(unsigned int value);
void pop_var(unsigned int n);

// ---------------------------------------------------------------- object.cpp

unsigned long get_object_address(unsigned int obj);
int is_object(unsigned int obj);            // for the status line: never fatal
unsigned int read_object(unsigned long address, int which);
void write_object(unsigned long address, int which, unsigned int value);
unsigned long object_property_pointer(unsigned int obj);   // where the table's address is
unsigned long object_property_table(unsigned int obj);
void insert_object(unsigned int obj, unsigned int dest);
void remove_object(unsigned int obj);
void init_objects();                        // load_cache: the fast paths' view of the records

// The fast paths below read the objects from 1 to object_count (see
// extern.cpp's); any other goes through the checked procedures, which
// give object 0's answers and report the errors.
unsigned int load_object_link_checked(unsigned int obj, int which);
int test_attr_checked(unsigned int obj, unsigned int attr);
void set_attr_checked(unsigned int obj, unsigned int attr, int on);
ALWAYS_INLINE void note_data_write(unsigned long address, unsigned long length);
ALWAYS_INLINE void check_data_write(unsigned long address, unsigned long length);

enum { OBJECT_PARENT = 0, OBJECT_SIBLING = 1, OBJECT_CHILD = 2 };

// The tree readers return the object they store (get_sibling and
// get_child also branch when it is not 0); jin and test_attr return the
// condition of their branch.
ALWAYS_INLINE unsigned int load_object_link(unsigned int obj, int which)
{
    if (UNLIKELY(obj - 1 >= object_count))
        return load_object_link_checked(obj, which);
    const zbyte_t *record = datap + object_offset + (unsigned long)obj * object_size;
    if (h_type < 4)
        return record[4 + which];
    return ((unsigned int)record[6 + 2 * which] << 8) | record[7 + 2 * which];
}

ALWAYS_INLINE unsigned int load_parent_object(unsigned int obj)
{
    return load_object_link(obj, OBJECT_PARENT);
}

ALWAYS_INLINE unsigned int load_next_object(unsigned int obj)
{
    return load_object_link(obj, OBJECT_SIBLING);
}

ALWAYS_INLINE unsigned int load_child_object(unsigned int obj)
{
    return load_object_link(obj, OBJECT_CHILD);
}

// Object 0's parent reads as 0, as get_parent gives it, so object 0 is in 0.
ALWAYS_INLINE int compare_parent_object(unsigned int obj, unsigned int p)
{
    return load_parent_object(obj) == (p & 0xffff);
}

// Attributes inside the record (32, or 48 from version 4 on).
ALWAYS_INLINE bool attribute_in_record(unsigned int obj, unsigned int attr)
{
    return obj - 1 < object_count && attr < (h_type < 4 ? 32u : 48u);
}

ALWAYS_INLINE int test_attr(unsigned int obj, unsigned int attr)
{
    if (UNLIKELY(!attribute_in_record(obj, attr)))
        return test_attr_checked(obj, attr);
    const zbyte_t *record = datap + object_offset + (unsigned long)obj * object_size;
    return (record[attr >> 3] >> (7 - (attr & 7))) & 1;
}

// Sets (on) or clears the attribute.
ALWAYS_INLINE void write_attr(unsigned int obj, unsigned int attr, int on)
{
    if (UNLIKELY(!attribute_in_record(obj, attr))) {
        set_attr_checked(obj, attr, on);
        return;
    }
    unsigned long address = object_offset + (unsigned long)obj * object_size + (attr >> 3);
    check_data_write(address, 1);
    zbyte_t bit = (zbyte_t)(0x80 >> (attr & 7));
    if (on)
        datap[address] |= bit;
    else
        datap[address] &= (zbyte_t)~bit;
}

ALWAYS_INLINE void set_attr(unsigned int obj, unsigned int attr)
{
    write_attr(obj, attr, 1);
}

ALWAYS_INLINE void clear_attr(unsigned int obj, unsigned int attr)
{
    write_attr(obj, attr, 0);
}

// ---------------------------------------------------------------- property.cpp

unsigned int load_property_length(unsigned int addr);
void move_data(unsigned int first, unsigned int second, unsigned int size);
void scan_data(int count, zword_t *operand);

// Lookups are cached: properties by (object, property), decoded strings by
// address, dictionary entries by their encoded words. A byte of datap that a kept result depended on has its mark set
// in lookup_marks (mark_read), and a write to a marked byte empties every
// cache. A result that depended on a byte among the global variables,
// which are written without this check, is not kept. Restart, restore and
// undo empty the caches too.
extern zbyte_t *lookup_marks;
enum { MARK_READ = 1, MARK_FLAGS = 2 };  // a cache read the byte; the byte is Flags 2's low one
void init_lookup_caches();
void free_lookup_caches();
void flush_lookup_caches();
// A write to a marked byte: the caches empty when one read it; Flags 2's
// low byte is always marked, for the fixed-pitch bit (see property.cpp).
void marked_byte_written(unsigned long address);
// Marks a byte read for a result to be kept; false when the byte is one
// of a global variable's. Bytes past datap never change and need no mark.
bool mark_read(unsigned long address);
[[noreturn]] void data_write_outside();

// Every write a handler makes into datap (but a global variable's) comes
// through check_data_write: fatal unless below the static memory base
// (globals lie below it too), and the caches see it.
ALWAYS_INLINE void note_data_write(unsigned long address, unsigned long length)
{
    for (unsigned long i = 0; i < length; i++)
        if (UNLIKELY(lookup_marks[address + i]))
            marked_byte_written(address + i);
}

// The property cache, read by the fast paths below: one slot per (obj,
// prop) hash, direct mapped. key is obj << 8 | prop (prop's low eight
// bits) with property_generation in its top byte; number is that of the
// entry the walk stopped at, which is prop's own when the object has it.
// What the cache lacks, and object 0, go through the checked procedures,
// which walk, keep and report the errors.
struct property_slot {
    uint32_t key;
    zword_t data;
    zbyte_t size;
    zbyte_t number;
};
enum { PROPERTY_SLOTS = 16384 };
extern property_slot property_slots[PROPERTY_SLOTS];
extern uint32_t property_generation;
unsigned int load_property_checked(unsigned int obj, unsigned int prop);
void store_property_checked(unsigned int obj, unsigned int prop, unsigned int value);
unsigned int load_next_property_checked(unsigned int obj, unsigned int prop);
unsigned int load_property_address_checked(unsigned int obj, unsigned int prop);

// The slot that holds obj's own entry for prop, or null.
ALWAYS_INLINE const property_slot *cached_property(unsigned int obj, unsigned int prop)
{
    prop &= 0xff;
    const property_slot *slot = &property_slots[(obj * 64 + prop) & (PROPERTY_SLOTS - 1)];
    if (slot->key == ((obj << 8 | prop) | property_generation) && slot->number == prop)
        return slot;
    return nullptr;
}

// The readers return the value the instruction stores.
ALWAYS_INLINE unsigned int load_property(unsigned int obj, unsigned int prop)
{
    const property_slot *slot = cached_property(obj, prop);
    if (LIKELY(slot != nullptr && slot->data + 2UL <= data_size)) {
        const zbyte_t *value = datap + slot->data;
        return slot->size == 1 ? value[0] : ((unsigned int)value[0] << 8) | value[1];
    }
    return load_property_checked(obj, prop);
}

ALWAYS_INLINE unsigned int load_property_address(unsigned int obj, unsigned int prop)
{
    const property_slot *slot = cached_property(obj, prop);
    return LIKELY(slot != nullptr) ? slot->data : load_property_address_checked(obj, prop);
}

ALWAYS_INLINE unsigned int load_next_property(unsigned int obj, unsigned int prop)
{
    const property_slot *slot = cached_property(obj, prop);
    if (LIKELY(slot != nullptr && (prop & 0xff) != 0)) {
        // The next entry's header, and a size byte after it, inside datap.
        unsigned long next = (slot->data + (unsigned long)slot->size) & 0xffff;
        if (LIKELY(next + 1 < data_size))
            return datap[next] & property_mask;
    }
    return load_next_property_checked(obj, prop);
}

ALWAYS_INLINE void store_property(unsigned int obj, unsigned int prop, unsigned int value)
{
    const property_slot *slot = cached_property(obj, prop);
    if (UNLIKELY(slot == nullptr)) {
        store_property_checked(obj, prop, value);
    } else if (slot->size == 1) {
        check_data_write(slot->data, 1);
        datap[slot->data] = (zbyte_t)value;
    } else {
        check_data_write(slot->data, 2);
        set_word(slot->data, value);
    }
}

ALWAYS_INLINE void check_data_write(unsigned long address, unsigned long length)
{
    if (UNLIKELY(address + length > static_base))
        data_write_outside();
    note_data_write(address, length);
}

// The table instructions' reads and writes, modulo 65536.
ALWAYS_INLINE unsigned int load_byte(unsigned int array, unsigned int index)
{
    unsigned long address = (array + index) & 0xffff;
    return read_data_byte(&address);
}

ALWAYS_INLINE unsigned int load_word(unsigned int array, unsigned int index)
{
    unsigned long address = (array + 2 * index) & 0xffff;
    if (LIKELY(address + 1 < data_size))
        return get_word(address);
    return read_data_word(&address);
}

ALWAYS_INLINE void store_byte(unsigned int array, unsigned int index, unsigned int value)
{
    unsigned long address = (array + index) & 0xffff;
    check_data_write(address, 1);
    datap[address] = (zbyte_t)value;
}

ALWAYS_INLINE void store_word(unsigned int array, unsigned int index, unsigned int value)
{
    unsigned long address = (array + 2 * index) & 0xffff;
    check_data_write(address, 2);
    set_word(address, value);
}

// ---------------------------------------------------------------- text.cpp
// Text inside the core is ZSCII in story memory, in the status line and in
// the strings write_string takes; the characters on their way to a
// terminal (the pending line, write_char beyond stream 3, output_char) are
// Unicode; the char strings of messages, file names and the lines copied
// to the transcript and the command record are UTF-8.

void decode_text(unsigned long *address);
void flush_text_cache();
void free_text_cache();
void write_zchar(int ch);
void encode_text(int length, const char *text, zword_t *coded);
void encode(unsigned int text, unsigned int length, unsigned int from, unsigned int coded);
void build_encode_table();

// The characters: ZSCII 155 to 251 and Unicode, one table each way, built
// at restart from the default table or (version 5 on) the story's own.
void build_unicode_table();
char32_t zscii_to_unicode(int zscii);           // ASCII as itself; '?' for an undefined code
int unicode_to_zscii(char32_t c);               // 0 when the character has no ZSCII code
int zscii_input(char32_t c);                    // a typed character or key as ZSCII
int lower_zscii(int zscii);                     // lower case, through Unicode for the extras
// What the screen and the transcript get for Unicode c: c itself where the
// terminal shows it (codes_to_text), else its ASCII substitute, else '?'.
// out holds 2; returns the number of characters.
int shown_characters(char32_t c, char32_t *out);
// The columns c takes on a fixed-pitch screen: 2 for an East Asian wide
// character, 1 for the others.
int character_columns(char32_t c);
// The ASCII substitute of the fallback column for c ("?" when it has none).
const char *unicode_fallback(char32_t c);
// What code (32 to 126) of font 3, the character graphics, shows as.
char32_t font3_character(int code);
void print_unicode(unsigned int code);
unsigned int check_unicode(unsigned int code);

// UTF-8, for the core's files and for terminals. utf8_encode writes 1 to 4
// bytes (no NUL) and returns their number; utf8_decode reads the character
// at s (length > 0 bytes left) and sets *used to its bytes: U+FFFD, one
// byte used, for a malformed sequence. zscii_to_utf8 converts length ZSCII
// codes into a NUL-terminated string of at most size bytes.
// utf8_sequence_length is the bytes a sequence starting with lead takes (1
// for a byte that starts none).
int utf8_encode(char32_t c, char *out);
int utf8_sequence_length(unsigned char lead);
char32_t utf8_decode(const char *s, size_t length, size_t *used);
void zscii_to_utf8(const zbyte_t *zscii, int length, char *out, size_t size);

void write_char(int ch);
void new_line();
void flush_buffer(int reset);
void flags_written();                   // the story writes Flags 2: the pending text goes out first
void write_string(const char *s);
void print_time(int hours, int minutes);
// The time as print_time shows it, into text (TIME_TEXT_SIZE bytes).
enum { TIME_TEXT_SIZE = 24 };
void format_time(int hours, int minutes, char *text);
void print_literal();
void println_return();
void print_offset(unsigned int addr);
void print_address(unsigned int paddr);
void print_object(unsigned int obj);
void print_character(unsigned int ch);
void print_number(unsigned int n);
void set_video_attribute(unsigned int style);
void set_format_mode(unsigned int mode);
void set_print_modes(unsigned int stream, unsigned int table);
void reset_streams();                   // no table of stream 3 open (restart)

// ---------------------------------------------------------------- screen.cpp

void display_status_line();
void blank_status_line();
void output_new_line();
void output_char(int ch);
void output_string(const char *s);              // UTF-8
void output_string(const char32_t *s);          // characters as shown
void output_line(const char *s);
void erase_line(unsigned int v);
void erase_window(unsigned int w);
void print_window(int count, zword_t *operand);
void select_window(unsigned int w);
void set_cursor_position(unsigned int row, unsigned int column);
void get_cursor(unsigned int table);
void set_colour_attribute(unsigned int fg, unsigned int bg);
void set_true_colour(unsigned int fg, unsigned int bg);
unsigned int true_colour(int colour);   // of colour 2 to 12; 0 for another
void set_font_attribute(unsigned int f);
void set_status_size(unsigned int n);
void reset_style();                     // roman and the default colours (restart)
void upper_input_begin(const char32_t *text, int count);   // a line read starts (pre-loaded text)
void upper_input_end(const zbyte_t *text, int count);      // the line read (ZSCII), into the upper window
int sound_is_bell(int count, zword_t *operand);

// ---------------------------------------------------------------- input.cpp

void read_line(int count, zword_t *operand);
void read_character(int count, zword_t *operand);
// The read instruction waiting for the terminal's input (kind 1 a line,
// 2 a key; 0 none), with its operands: the machine is then between
// instructions as a save would leave it (pc at the read's store byte, or
// after the instruction in versions 1 to 3), and resume_read, after that
// state is restored, does the read again and goes on as it would have.
struct input_read {
    int kind = 0;
    int count = 0;
    zword_t operand[4] = {};
};
extern input_read read_waiting;
void resume_read(const input_read &read);
extern int timer_routines;              // timed-input routines running
void tokenise(int count, zword_t *operand);
int get_line(zbyte_t *buffer, int timeout, unsigned int routine);
int drop_control_characters(char32_t *text, int from, int length);   // codes below 32, and 127
void tokenise_line(unsigned long text, unsigned long parse, unsigned long dictionary, int flag);
// word is read up to 16 bytes on, whatever its length.
unsigned long find_word(int length, const char *word, int chop);
void flush_dictionary_cache();
void free_dictionary_cache();

// ---------------------------------------------------------------- fileio.cpp

void save();
void restore();
// The extended forms: without operands as above; with them (table, bytes,
// name, prompt) the story's own data file.
void save_extended(int count, zword_t *operand);
void restore_extended(int count, zword_t *operand);
void undo_save();
void undo_restore();
int save_restore(const char *name, int kind);
// The machine as it stands saved to, or restored from, a Quetzal file of
// that name, without a prompt or a message: null, or why not. Saving is
// refused while a timed-input routine runs (the state is inside a read).
const char *save_state(const char *name);
const char *restore_state(const char *name);
void free_undo();

void open_script();
void close_script();
void script_char(int ch);
void script_string(const char32_t *s);
void script_line(const char *s);                // UTF-8
void script_new_line();
void open_record();
void close_record();
void record_line(const char *s);                // UTF-8
void record_key(int key);
void open_playback(unsigned int operand);
int playback_line(int size, char32_t *buffer, int *length);
int playback_key();
void flush_player_files();              // before each input: written out, failures shown
void release_player_files();            // closes them at once, without a word

int verify();

// ---------------------------------------------------------------- screen.cpp, for terminals
// The screen model's upper window as a grid of cells, and the current
// style, for a terminal to paint or print; the globals are extern.cpp's.
// The core changes them where it makes the matching terminal call, just
// before it: display_char while the upper window is selected, move_cursor,
// clear_line, clear_screen, clear_status_window, clear_text_window,
// select_status_window, select_text_window, set_attribute, set_colours.
// A terminal reads them (the cursor of the upper window included: it keeps
// none of its own) and clears the change marks; it writes nothing else.
//
// The upper window is rows 1 to status_size, columns 1 to screen_cols. A
// character lands at the cursor when that cell is inside it, and is
// dropped otherwise; the cursor then moves one column on, and from the
// last column to column 1 of the next row, except on the window's last
// row, where it stays past the last column and what follows is dropped:
// the upper window never scrolls. A line end (10) goes to column 1 of the
// next row; character 0 shows nothing. An East Asian wide character takes
// two cells, the second holding WIDE_RIGHT_HALF (a terminal paints the
// character over both); one that would fall at a row's last column
// starts the next row instead. Rows below status_size keep what the
// window showed before it shrank, until erased. Rows that a cursor put
// below the window added to it (set_cursor_position) are taken from the
// lower window: their cells are marked taken, and show what the lower
// window showed there, until the story writes or erases them.
enum { GRID_ROWS = 255, GRID_COLUMNS = 255 };  // the largest screen (the header's bytes)
enum : char32_t { WIDE_RIGHT_HALF = 0 };

// Every member has its initializer, so that the grids (globals, constinit)
// are made at compile time, all zero: no constructor runs over their
// 65,025 cells at start-up.
struct grid_cell {
    char32_t ch = 0;                    // as handed to display_char; ' ' when blank
    zbyte_t style = 0;                  // STYLE_ bits
    signed char foreground = 0, background = 0;   // colours: 1 the terminal's default, 2 to 9 the story's
    bool taken = false;                 // shows the lower window's cell; the rest is left as it was
};

inline bool same_cell(const grid_cell &a, const grid_cell &b)
{
    return a.ch == b.ch && a.style == b.style && a.foreground == b.foreground &&
           a.background == b.background && a.taken == b.taken;
}

extern grid_cell grid[GRID_ROWS][GRID_COLUMNS];   // row r, column c: grid[r - 1][c - 1]
// Row r's change mark, grid_changed[r - 1]: 0 while none of its cells
// changed since the marks were last cleared; after a change, the number of
// rows the upper window had at the row's latest change (at least 1), so
// that a printer can tell a status line from a taller window's rows.
extern zbyte_t grid_changed[GRID_ROWS];
extern int grid_row, grid_column;        // the upper window's cursor, 1-based; may lie outside it
extern int grid_selected;                // the terminal's upper window is selected

// The style and colours of text written now, in either window: the STYLE_
// bits set_attribute was last given, and the colours set_colours made
// current (its 0 and -1 keep a colour as it is).
extern int text_style;
extern int text_foreground, text_background;

// Clears every row's change mark.
void grid_clear_changes();

// The style that style code code (1 to 9) of the text stream leaves after
// style: roman ends every other style, and each other style is added to
// those in force. For terminals that measure a pending line's styles.
inline int next_text_style(int style, int code)
{
    return code == 1 ? STYLE_ROMAN : (style | (code - 1));
}

// ---------------------------------------------------------------- lineedit.cpp, for terminals
// The line editor and the command history, for terminals; handlers never
// call it. It owns the whole line read of input_line, as a callback
// interface does: the terminal begins the read with input_line's
// arguments, hands each key to edit_key and draws what edit_text holds
// (ZSCII, the cursor before edit_text[edit_cursor]); when edit_key says
// EDIT_DONE it finishes the read, which gives the line back to the core
// and says which key ended it.
//
// Keys are as a terminal hands them to the core (a character, from
// U+00A0 on, is turned into ZSCII here): characters (32 to 126, ZSCII 155
// to 251), ZKEY_DELETE (Backspace), ZKEY_ENTER, ZKEY_ESCAPE (clears the
// line), the cursor keys (Left and Right move, Up and Down walk the
// history), the function and keypad keys (the keypad's digits type
// digits) and clicks; and the EDIT_ control codes, to which a terminal
// also translates Home (Ctrl-A), End (Ctrl-E) and its forward Delete key
// (Ctrl-D). A key among the story's terminating characters
// (line_terminators) ends the line at once, as Enter does.
enum { EDIT_CHANGED = 0,                // the line or its cursor may have changed: redraw it
       EDIT_DONE = 1,                   // Enter or a terminating key: the line is complete
       EDIT_BELL = 2 };                 // the key could do nothing there; nothing changed
enum { EDIT_HOME = 1, EDIT_DELETE_FORWARD = 4, EDIT_END = 5, EDIT_KILL_END = 11,
       EDIT_KILL_START = 21, EDIT_KILL_WORD = 23 };   // Ctrl-A, D, E, K, U, W
enum { EDIT_SIZE = FILE_PATH_SIZE };    // the longest line the core asks for (a file name)

extern zbyte_t edit_text[EDIT_SIZE];    // the line, edit_length characters, not terminated
extern int edit_length;
extern int edit_cursor;                 // 0 to edit_length
extern int edit_limit;                  // the most characters the line may hold

// Begins the read input_line asks for: a line holding the story's
// pre-loaded text (read_size characters of buffer, editable like typed
// text), the cursor at its end, at most max_size characters long. When
// the core asks again for the read a time limit cut short (line_reads as
// it was), the read goes on with the line as it stands instead, and the
// answer is true.
bool edit_begin(int max_size, const char32_t *buffer, int read_size);
// The line holds no more than width characters, the columns it has on the
// screen after its prompt; pre-loaded text beyond width is kept, and
// typing then rings the bell.
void edit_fit(int width);
// Applies one key; EDIT_CHANGED, EDIT_DONE or EDIT_BELL.
int edit_key(int key);
// Ends the read (after EDIT_DONE, or when the run stops): the line goes to
// buffer and *read_size, as input_line gives it back. Returns the key
// that ended it, Enter's 13 or a terminating key. A line ended with Enter
// joins the history.
int edit_finish(char32_t *buffer, int *read_size);
// Forgets every command of the history and any read in progress (a new run).
void edit_clear_history();

// ---------------------------------------------------------------- iff.cpp
// IFF files (Blorb story files, Quetzal saves) over byte buffers. A file
// is one FORM: "FORM", a 32-bit big-endian length (of what follows it),
// the form type, then chunks: a 4-character ID, a 32-bit data length,
// the data, and a zero pad byte after odd data. Readers check every
// length against the FORM and the bytes there are; a damaged file is an
// ordinary failure.

enum { IFF_ID_SIZE = 4, IFF_CHUNK_HEADER = 8, IFF_FORM_HEADER = 12 };
enum { IFF_OK = 0, IFF_END, IFF_SHORT, IFF_NOT_FORM, IFF_DAMAGED };

// A chunk found in a FORM; offsets are from the start of the file.
struct iff_chunk {
    char id[IFF_ID_SIZE + 1];           // the ID, NUL-terminated
    unsigned long data;                 // where the data starts
    unsigned long length;               // the data's length
    unsigned long next;                 // where the next chunk starts
};

unsigned long iff_get32(const zbyte_t *p);
bool iff_is(const zbyte_t *p, const char *id);     // the 4 bytes at p are id

// header: the file's first 12 bytes, of a file of file_size bytes. IFF_OK
// and *end (the FORM's end, from the file's start) when it is a FORM of
// type whose length fits the file; IFF_NOT_FORM for another file,
// IFF_SHORT when the file ends before the FORM does, IFF_DAMAGED for a
// length that leaves no room for the type.
int iff_form(const zbyte_t *header, unsigned long file_size, const char *type, unsigned long *end);

// header: the 8 bytes at offset position of the file. IFF_OK and *chunk
// when the chunk lies wholly before end; IFF_SHORT otherwise.
int iff_chunk_at(const zbyte_t *header, unsigned long position, unsigned long end, iff_chunk *chunk);

// The chunk at *position of the file held in data, *position moved past
// it: IFF_OK, IFF_END at the FORM's end, IFF_SHORT for a chunk that runs
// past it.
int iff_next_chunk(const zbyte_t *data, unsigned long end, unsigned long *position, iff_chunk *chunk);

// Writing into a buffer of fixed capacity: a write that does not fit sets
// overflow, and every later write does nothing.
struct iff_writer {
    zbyte_t *data;
    unsigned long capacity;
    unsigned long size;                 // bytes written
    unsigned long chunk;                // where the open chunk starts
    int overflow;
};
void iff_begin_form(iff_writer *w, zbyte_t *buffer, unsigned long capacity, const char *type);
void iff_begin_chunk(iff_writer *w, const char *id);
void iff_put_byte(iff_writer *w, unsigned int value);
void iff_put_word(iff_writer *w, unsigned int value);      // big-endian
void iff_put_bytes(iff_writer *w, const zbyte_t *bytes, unsigned long n);
void iff_end_chunk(iff_writer *w);      // its length, and the pad byte
int iff_end_form(iff_writer *w);        // the FORM's length; 1 after an overflow

// ---------------------------------------------------------------- terminal interface
// Implemented once per program by its front end (console, window, tests).
//
// Characters cross it as Unicode code points; the core alone knows ZSCII.
// display_char receives one character: below 0x7f as the story printed it
// (10 for a line end where scroll_line is not called, 7 for the bell;
// never the style codes 1 to 9, which come as set_attribute), from U+00A0
// one that codes_to_text said the terminal shows, and nothing between.
// fit_line gets the pending line as those characters; the wrap counts
// each as a column unless fit_line says otherwise. input_line fills an
// array of code points and input_character returns one, or a key code
// (ZKEY_ above: 8, 9, 13, 27, 129 to 154; CLICK_KEY and DOUBLE_CLICK_KEY),
// or -1 when the time ran out; input_line returns the key that ended the
// line (13, or one of line_terminators). The core turns what is typed
// into ZSCII through its table ('?' for a character it lacks). Terminals
// read lines through the line editor (lineedit.cpp), which keeps all of
// that. The one exception is print_status, whose fields
// are the status line's ZSCII. A line the story reads holds fewer
// characters than the screen has columns; a max_size beyond the screen's
// width is the file-name prompt's, whose line is not held to the screen:
// it may run past the edge, and the terminal scrolls or wraps it.

void initialize_screen();
void reset_screen();
void restart_screen();
void display_char(int c);
void scroll_line();
void clear_line();
void clear_screen();
void clear_status_window();
void clear_text_window();
void create_status_window();
void delete_status_window();
void select_status_window();
void select_text_window();
void move_cursor(int row, int column);
void get_cursor_position(int *row, int *column);
void save_cursor_position();
void restore_cursor_position();
void set_attribute(int attribute);
int input_line(int max_size, char32_t *buffer, int timeout, int *read_size);
int input_character(int timeout);
// The lower window has shown a page since the player last read it (the
// core calls this at the start of the next line, its cursor at column
// 1): the terminal lets the player read the page before more comes. A
// terminal that shows MORE_PROMPT there and waits for a key takes it
// away again afterwards; the next line goes where it stood.
void more_prompt();

// Platform hooks.
//
// codes_to_text: how the terminal treats Unicode character code (from
// U+00A0), asked before the character is shown and by check_unicode. text
// arrives holding what the core shows in its place, the ASCII substitute
// of the table's fallback column or "?", and has room for two characters
// and a NUL. The result is a set of the bits below: without
// SHOWS_CHARACTER the text (which the hook may rewrite) is shown instead;
// READS_CHARACTER says the player can type the character.
enum { SHOWS_CHARACTER = 1, READS_CHARACTER = 2 };
int codes_to_text(int code, char *text);
int fit_line(const char32_t *line_buffer, int length, int max_width);
int print_status(int count, char *items[]);
void set_colours(int foreground, int background);
void set_font(int font_number);
void sound(int count, zword_t *operand);
void file_cleanup(const char *file_name, int kind);
// The file-name prompt as a dialog of the terminal's own, offering
// default_name: 0 when the player chose a name (into result, NAME_SIZE
// bytes; for the kinds that write, writing over an existing file has been
// agreed to in the dialog), 1 when the player cancelled, -1 when the
// terminal has no dialog and the core asks on the screen.
int file_dialog(char *result, const char *default_name, int kind);

// Where the last click was, in cells of the screen (row 1, column 1 at
// the top left), set by the terminal before it hands over CLICK_KEY or
// DOUBLE_CLICK_KEY. A terminal that reports clicks says TERM_MOUSE; it
// hands them over only while story_reads_clicks().
extern int click_row, click_column;
inline bool story_reads_clicks()
{
    return h_type >= 5 && datap != nullptr && (datap[H_FLAGS + 1] & MOUSE_FLAG);
}

// Ends the run with an exit status after the core has finished with it:
// 0 after quit, 1 after a fatal error or a usage error. The console ends
// the process; a program that runs several stories may unwind instead.
[[noreturn]] void end_run(int status);

#endif
