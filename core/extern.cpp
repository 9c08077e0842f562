// The shared globals of the core, and the one routine that brings them back
// to the state of a fresh process.
#include <cstdlib>
#include <cstring>

#include "extern.h"

zbyte_t h_type;
zbyte_t h_config;
zword_t h_version;
zword_t h_data_size;
zword_t h_start_pc;
zword_t h_words_offset;
zword_t h_objects_offset;
zword_t h_globals_offset;
zword_t h_restart_size;
zword_t h_flags;
zword_t h_synonyms_offset;
zword_t h_file_size;
zword_t h_checksum;
zword_t h_alternate_alphabet_offset;
zbyte_t h_serial[6];

unsigned long story_scaler;
unsigned long routine_offset;
unsigned long string_offset;
unsigned long length_unit;
unsigned long property_mask;
unsigned long property_size_mask;
int GLOBALVER;

unsigned long pc;
unsigned int sp = STACK_SIZE;
unsigned int fp = STACK_SIZE - 1;
static zword_t stack_cells[16 + STACK_SIZE + FRAME_CELLS];
zword_t *const stack = stack_cells + 16;
zword_t *fp_locals = stack_cells + 16 + STACK_SIZE;

int interpreter_state = 1;
int interpreter_status = 1;
int halt;
const char *fatal_message;
int story_started;

zbyte_t *datap;
unsigned long data_size;
unsigned long static_base;
zbyte_t *undo_datap;
zbyte_t *globals_base;
unsigned long story_size;

int screen_rows;
int screen_cols;
int right_margin;
int top_margin;
zbyte_t monochrome;
zbyte_t bigscreen;
int hist_buf_size = HISTORY_DEFAULT;
int plain_screen;
int screen_capabilities;
bool terminal_wraps;
int default_foreground, default_background;
long random_seed;

FILE *gfp;
long story_offset;
unsigned long story_length;

// The standalone marker record. quibexe finds it by its first 16
// characters in the program file and patches the flag and the offset that
// follow; the program reads them back at run time through a volatile
// pointer, so the compiler cannot fold the reads into constants. These
// characters must occur nowhere else in any program file.
extern const char magic_record[];
const char magic_record[21] = "Quib/magic (kra)~~~~";
const volatile char *magic = magic_record;

// The default file names are given by reset_core_state, before each run.
char save_name[NAME_SIZE];
char script_name[NAME_SIZE];
char record_name[NAME_SIZE];
char aux_name[NAME_SIZE];
char default_directory[NAME_SIZE];
int standalone_game;
const char *program_name = "";

cache_block *cache;
unsigned long current_code_page = NO_PAGE;
cache_block *current_code_cachep;
unsigned long current_data_page = NO_PAGE;
cache_block *current_data_cachep;
unsigned long cache_block_limit;
zbyte_t *cache_arena;

zbyte_t lookup_table[78];

char32_t *line;
char *status_line;
int line_pos;
int line_shown;
int char_count;
int formatting = 1;
int outputting = 1;
int redirecting;
int saved_formatting = 1;
unsigned long story_buffer;
unsigned long story_pos;
int story_count;
int status_redirect;

int screen_window;
int status_size;
int status_pos;
int lines_written;
int font = 1;
int scripting_disable;

constinit grid_cell grid[GRID_ROWS][GRID_COLUMNS];     // made at compile time: see grid_cell
zbyte_t grid_changed[GRID_ROWS];
int grid_row = 1, grid_column = 1;
int grid_selected;
int text_style;
int text_foreground = 1, text_background = 1;

unsigned long object_offset;
unsigned long object_count;
unsigned int object_size;

int entry_size;
int dictionary_size;
unsigned long dictionary_offset;
zbyte_t dictionary_separators[256];
int separator_count;
unsigned long line_reads;
bool line_terminators[256];
int click_row, click_column;

zbyte_t *undo_memory[UNDO_DEPTH];
zword_t undo_stacks[UNDO_DEPTH][STACK_SIZE];
int undo_first;
int undo_count;

int scripting;
FILE *sfp;
int script_file_valid;
int recording;
int replaying;
FILE *rfp;

void reset_core_state()
{
    // What a previous run still holds: files first, then memory.
    if (gfp)
        fclose(gfp);
    gfp = nullptr;
    release_player_files();
    free(line);
    free(status_line);
    free(datap);
    free_undo();
    free_lookup_caches();
    free_cache();
    line = nullptr;
    status_line = nullptr;
    datap = undo_datap = globals_base = nullptr;

    h_type = h_config = 0;
    h_version = h_data_size = h_start_pc = h_words_offset = h_objects_offset = 0;
    h_globals_offset = h_restart_size = h_flags = h_synonyms_offset = 0;
    h_file_size = h_checksum = h_alternate_alphabet_offset = 0;
    memset(h_serial, 0, sizeof h_serial);
    story_scaler = property_mask = property_size_mask = 0;
    routine_offset = string_offset = length_unit = 0;
    GLOBALVER = 0;

    pc = 0;
    sp = STACK_SIZE;
    set_fp(STACK_SIZE - 1);
    memset(stack_cells, 0, sizeof stack_cells);
    interpreter_state = interpreter_status = 1;
    halt = 0;
    timer_routines = 0;
    read_waiting = input_read{};
    stop_requested.store(false, std::memory_order_relaxed);
    fatal_message = nullptr;
    story_started = 0;
    data_size = static_base = story_size = 0;

    // The grid's cells as far as the last run's screen reached; restart
    // blanks the new screen's before anything reads them.
    for (int r = 0; r < screen_rows && r < GRID_ROWS; r++)
        for (int c = 0; c < screen_cols && c < GRID_COLUMNS; c++)
            grid[r][c] = grid_cell{ ' ', STYLE_ROMAN, 1, 1 };
    memset(grid_changed, 0, sizeof grid_changed);
    grid_row = grid_column = 1;
    grid_selected = 0;
    text_style = STYLE_ROMAN;
    text_foreground = text_background = 1;
    edit_clear_history();

    screen_rows = screen_cols = right_margin = top_margin = 0;
    monochrome = bigscreen = 0;
    hist_buf_size = HISTORY_DEFAULT;
    plain_screen = 0;
    screen_capabilities = 0;
    terminal_wraps = false;
    default_foreground = default_background = 0;

    story_offset = 0;
    story_length = 0;
    strcpy(save_name, "story.sav");
    strcpy(script_name, "script.scr");
    strcpy(record_name, "commands.rec");
    strcpy(aux_name, "story.aux");
    default_directory[0] = 0;
    standalone_game = 0;
    program_name = "";

    memset(lookup_table, 0, sizeof lookup_table);

    line_pos = line_shown = char_count = 0;
    formatting = outputting = 1;
    redirecting = 0;
    saved_formatting = 1;
    story_buffer = story_pos = 0;
    story_count = 0;
    status_redirect = 0;
    reset_streams();

    screen_window = status_size = status_pos = lines_written = 0;
    font = 1;
    scripting_disable = 0;

    object_offset = object_count = 0;
    object_size = 0;
    entry_size = dictionary_size = 0;
    dictionary_offset = 0;
    separator_count = 0;
    line_reads = 0;
    memset(line_terminators, 0, sizeof line_terminators);
    click_row = click_column = 0;

    undo_first = undo_count = 0;
    scripting = script_file_valid = recording = replaying = 0;
}
