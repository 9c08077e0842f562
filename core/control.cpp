// Routine calls and returns, catch and throw, jumps and restart.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "extern.h"


// Runs the routine just entered to its end in a main loop of its own and
// returns its value (or 1 when quit ended the loop first).
static unsigned int run_nested()
{
    unsigned int value = (unsigned int)interpret();
    interpreter_state = !halt;
    interpreter_status = 1;
    return value;
}

// Calls the routine at packed address args[0] with args[1..argc-1]. On
// return pc is at the routine's first instruction; with CALL_NESTED the
// routine has already run to its end and its value is returned.
unsigned int call(int argc, zword_t *args, int type)
{
    if (args[0] == 0) {
        if (type == CALL_STORE)
            store_operand(0);
        return 0;
    }

    // The frame, and room for fp to index local 1 (it must stay >= 0).
    unsigned int s = sp;
    if (UNLIKELY(s < FRAME_CELLS + 1))
        stack_overflow();
    s = push_frame(s, pc, frame_word((unsigned int)(argc - 1), (unsigned int)type, 0));

    pc = routine_address(args[0]);
    unsigned int locals = read_code_byte();
    if (UNLIKELY(locals > 15))
        fatal("Routine has more than 15 local variables");
    stack[fp + FRAME_WORD] |= (zword_t)(locals << FRAME_LOCALS_SHIFT);
    if (UNLIKELY(s < locals))
        stack_overflow();
    unsigned int supplied = (unsigned int)argc - 1;
    if (supplied > locals)
        supplied = locals;
    // The arguments with 0 where none was supplied, and before version 5
    // the initial values of the locals no argument sets.
    zword_t given[8] = {}, initial[15] = {};
    memcpy(given, args, (argc < 8 ? (unsigned int)argc : 8u) * sizeof *given);
    unsigned int locals_from = locals;
    if (h_type < 5) {
        pc += 2 * supplied;
        for (unsigned int i = supplied + 1; i <= locals; i++)
            initial[i - 1] = (zword_t)read_code_word();
        locals_from = LOCALS_INITIAL + locals;
    }
    write_locals(stack + s, locals_from, initial, locals, given[1], given[2], given[3], given,
                 [supplied] { return supplied; });
    sp = s - locals;

    if (LIKELY(type != CALL_NESTED))
        return 0;
    return run_nested();
}

// Pops the current frame, restores the caller and delivers value as the
// frame's call type says.
void ret(unsigned int value)
{
    unsigned int f = fp;
    if (UNLIKELY(f > TOP_FRAME))
        fatal("Return with no routine");
    // A story that popped into its own frame cannot send fp outside the stack.
    unsigned int caller = stack[f + FRAME_CALLER];
    if (UNLIKELY(!caller_frame_valid(f, caller)))
        fatal("Corrupt routine frame");
    unsigned int type = frame_call_type(f);
    pc = pop_frame(f, caller);

    switch (type) {
    case CALL_STORE:
        store_operand(value);
        break;
    case CALL_NESTED:
        interpreter_state = 0;
        interpreter_status = (zword_t)value;
        break;
    default:
        break;
    }
}

// The condition of check_arg_count: argument n was supplied.
int check_argument(unsigned int n)
{
    if (UNLIKELY(fp > TOP_FRAME))
        fatal("Argument test with no routine");
    return n <= (stack[fp + FRAME_WORD] & FRAME_ARGUMENTS);
}

void get_fp()
{
    if (h_type > 4)
        store_operand(fp);
    else
        pop();
}

// throw: frame must be the frame pointer of the current routine or of one
// of its callers; the walk up the chain is bounded because each caller's
// frame lies strictly above its callee's.
void unwind(unsigned int value, unsigned int frame)
{
    unsigned int f = fp;
    for (;;) {
        if (f > TOP_FRAME)
            fatal("Bad frame for unwind");
        if (f == frame)
            break;
        unsigned int caller = stack[f + FRAME_CALLER];
        if (!caller_frame_valid(f, caller))
            fatal("Bad frame for unwind");
        f = caller;
    }
    set_fp(frame);
    ret(value);
}

void quit()
{
    stop_run();
}

void stop_run()
{
    halt = 1;
    interpreter_state = 0;
}

// The header bytes this interpreter writes: its number and version, the
// screen size and the font size, and (version 5 on) the terminal's
// default colours when it has told them.
static void write_screen_size()
{
    note_data_write(H_SCREEN_ROWS, H_SCREEN_HEIGHT + 2 - H_SCREEN_ROWS);
    datap[H_SCREEN_ROWS] = (zbyte_t)screen_rows;
    datap[H_SCREEN_COLUMNS] = (zbyte_t)screen_cols;
    set_word(H_SCREEN_WIDTH, (zbyte_t)screen_cols);
    set_word(H_SCREEN_HEIGHT, (zbyte_t)screen_rows);
}

// The first flags byte gains the bits of what the terminal can show; the
// story's own bits stay.
static void write_capabilities()
{
    int can = screen_capabilities;
    zbyte_t flags = datap[H_CONFIG];
    if (h_type < 4) {
        if (can & TERM_SPLIT)
            flags |= CONFIG_SPLIT;
        if (can & TERM_PROPORTIONAL)
            flags |= CONFIG_PROPORTIONAL;
    } else {
        if ((can & TERM_COLOUR) && h_type >= 5)
            flags |= CONFIG_COLOUR;
        if (can & TERM_BOLD)
            flags |= CONFIG_BOLD;
        if (can & TERM_ITALIC)
            flags |= CONFIG_ITALIC;
        if (can & TERM_FIXED)
            flags |= CONFIG_FIXED;
        if (can & TERM_TIMED_INPUT)
            flags |= CONFIG_TIMED_INPUT;
    }
    note_data_write(H_CONFIG, 1);
    datap[H_CONFIG] = flags;
    // What the story asks for and the terminal lacks: no pictures, no
    // sound effects but the bleeps, clicks only from a mouse.
    if (h_type >= 5) {
        zbyte_t lacking = PICTURES_FLAG | SOUNDS_FLAG | ((can & TERM_MOUSE) ? 0 : MOUSE_FLAG);
        note_data_write(H_FLAGS + 1, 1);
        datap[H_FLAGS + 1] &= (zbyte_t)~lacking;
    }
}

void write_interpreter_header()
{
    note_data_write(H_INTERPRETER, H_FONT_HEIGHT + 1 - H_INTERPRETER);
    datap[H_INTERPRETER] = 6;
    datap[H_INTERPRETER_VERSION] = 'B';
    write_screen_size();
    datap[H_FONT_WIDTH] = 1;
    datap[H_FONT_HEIGHT] = 1;
    if (h_type >= 5 && default_foreground != 0 && default_background != 0) {
        note_data_write(H_DEFAULT_BACKGROUND, 2);
        datap[H_DEFAULT_BACKGROUND] = (zbyte_t)default_background;
        datap[H_DEFAULT_FOREGROUND] = (zbyte_t)default_foreground;
    }
    write_capabilities();
    // Revision 1.1 of the Z-machine's standard; the header extension's
    // flags 3 with none of the (version 6) features it asks about, and the
    // default colours as true colours (white on black where the terminal
    // does not say).
    note_data_write(H_STANDARD_REVISION, 2);
    datap[H_STANDARD_REVISION] = 1;
    datap[H_STANDARD_REVISION + 1] = 1;
    set_header_extension_word(EXT_FLAGS_3, 0);
    set_header_extension_word(EXT_TRUE_FOREGROUND, default_foreground != 0 ? true_colour(default_foreground) : 0x7fff);
    set_header_extension_word(EXT_TRUE_BACKGROUND, default_background != 0 ? true_colour(default_background) : 0x0000);
}

void clamp_screen_size(int *rows, int *columns)
{
    if (*columns > MAX_SCREEN_COLS)
        *columns = MAX_SCREEN_COLS;
    if (*columns <= right_margin)
        *columns = right_margin + 1;
    if (*rows > 255)
        *rows = 255;
    if (*rows < top_margin + 2)
        *rows = top_margin + 2;
}

// The size stays one the core can work with (clamp_screen_size).
void resize_screen(int rows, int columns)
{
    clamp_screen_size(&rows, &columns);
    // The current line keeps what it has written and may take what the
    // new width adds (or loses).
    char_count += columns - screen_cols;
    screen_cols = columns;
    screen_rows = rows;
    if (datap)
        write_screen_size();
}

void restart()
{
    flush_buffer(1);
    formatting = 1;
    outputting = 1;
    redirecting = 0;
    status_redirect = 0;
    reset_streams();
    scripting_disable = 0;

    srand(random_seed != 0 ? (unsigned int)random_seed : (unsigned int)time(nullptr));

    int scripting_bit = datap[H_FLAGS + 1] & SCRIPTING_FLAG;
    for (unsigned long page = 0; page <= h_restart_size / PAGE_SIZE; page++)
        if (page * PAGE_SIZE < data_size)
            read_page(page, datap + page * PAGE_SIZE);
    flush_lookup_caches();

    set_status_size(0);
    reset_style();
    erase_window(0xff);
    restart_screen();

    if (scripting_bit) {
        note_data_write(H_FLAGS + 1, 1);
        datap[H_FLAGS + 1] |= SCRIPTING_FLAG;
    }
    write_interpreter_header();

    if (h_type < 4) {
        set_status_size(0);
        blank_status_line();
    }

    if (h_alternate_alphabet_offset != 0) {
        unsigned long address = h_alternate_alphabet_offset;
        for (zbyte_t &entry : lookup_table)
            entry = (zbyte_t)read_data_byte(&address);
    } else {
        memcpy(lookup_table, h_type == 1 ? v1_lookup_table : v3_lookup_table, sizeof lookup_table);
    }
    build_encode_table();
    build_unicode_table();

    pc = h_start_pc;
    sp = STACK_SIZE;
    set_fp(STACK_SIZE - 1);
}
