// The main loop: fetch, decode the operands once, dispatch.
#include "extern.h"

// Dispatch index of an instruction: 2OP numbers 0x00-0x1f (long and
// variable form), VAR 0x20-0x3f, 1OP 0x40-0x4f, 0OP 0x50-0x5f, EXT 0x60-0x9f.
enum { OP_1OP = 0x40, OP_0OP = 0x50, OP_EXT = 0x60, OP_COUNT = 0xa0 };

// Facts of an instruction for the main loop's fast path. PURE: its handler
// reads neither pc nor count and cannot end the run, so that with the
// arena the loop sets neither. ARRAY: its handler takes the operand array
// and the count rather than its first operands alone. ARGS: a call that
// takes the array, in which the arguments the instruction did not supply
// must read as 0 (see clear_unsupplied).
enum { PURE = 1, ARRAY = 2, ARGS = 4 | ARRAY };

// The opcode table: dispatch index, standard name, kind, facts, and what
// the instruction does. Kinds: STORE, the value is stored through the store
// byte; BRANCH, the value decides the branch; STORE_BRANCH, the value is
// stored and the branch taken when it is not 0; CALL, a routine call of
// the given call type (count and operand are its arguments); RET, a return
// with the value; JUMP, a jump by the offset; SIMPLE, the handler has no
// store or branch and leaves pc and the run state alone (or ends the run
// with a fatal error); DO, the handler does everything itself, store and
// branch included. Indexes not listed end the run with "Illegal operation".
#define OPCODES_2OP(X)                                                                    \
    X(0x01, je,              BRANCH,       ARRAY, compare_je(count, operand))             \
    X(0x02, jl,              BRANCH,       PURE,  compare_jl(a, b))                       \
    X(0x03, jg,              BRANCH,       PURE,  compare_jg(a, b))                       \
    X(0x04, dec_chk,         BRANCH,       0,     decrement_check(a, b))                  \
    X(0x05, inc_chk,         BRANCH,       0,     increment_check(a, b))                  \
    X(0x06, jin,             BRANCH,       0,     compare_parent_object(a, b))            \
    X(0x07, test,            BRANCH,       PURE,  test(a, b))                             \
    X(0x08, or,              STORE,        PURE,  Or(a, b))                               \
    X(0x09, and,             STORE,        PURE,  And(a, b))                              \
    X(0x0a, test_attr,       BRANCH,       0,     test_attr(a, b))                        \
    X(0x0b, set_attr,        SIMPLE,       0,     set_attr(a, b))                         \
    X(0x0c, clear_attr,      SIMPLE,       0,     clear_attr(a, b))                       \
    X(0x0d, store,           SIMPLE,       0,     store_variable_checked(a, b))           \
    X(0x0e, insert_obj,      SIMPLE,       0,     insert_object(a, b))                    \
    X(0x0f, loadw,           STORE,        0,     load_word(a, b))                        \
    X(0x10, loadb,           STORE,        0,     load_byte(a, b))                        \
    X(0x11, get_prop,        STORE,        0,     load_property(a, b))                    \
    X(0x12, get_prop_addr,   STORE,        0,     load_property_address(a, b))            \
    X(0x13, get_next_prop,   STORE,        0,     load_next_property(a, b))               \
    X(0x14, add,             STORE,        PURE,  add(a, b))                              \
    X(0x15, sub,             STORE,        PURE,  subtract(a, b))                         \
    X(0x16, mul,             STORE,        PURE,  multiply(a, b))                         \
    X(0x17, div,             STORE,        0,     divide(a, b))                           \
    X(0x18, mod,             STORE,        0,     remainder(a, b))                        \
    X(0x19, call_2s,         CALL,         ARGS,  CALL_STORE)                             \
    X(0x1a, call_2n,         CALL,         ARGS,  CALL_DISCARD)                           \
    X(0x1b, set_colour,      DO,           0,     set_colour_attribute(a, b))             \
    X(0x1c, throw,           DO,           0,     unwind(a, b))

#define OPCODES_VAR(X)                                                                    \
    X(0x20, call_vs,         CALL,         ARGS,  CALL_STORE)                             \
    X(0x21, storew,          SIMPLE,       0,     store_word(a, b, c))                    \
    X(0x22, storeb,          SIMPLE,       0,     store_byte(a, b, c))                    \
    X(0x23, put_prop,        SIMPLE,       0,     store_property(a, b, c))                \
    X(0x24, sread,           DO,           ARRAY, read_line(count, operand))              \
    X(0x25, print_char,      DO,           0,     print_character(a))                     \
    X(0x26, print_num,       DO,           0,     print_number(a))                        \
    X(0x27, random,          STORE,        0,     vop_random(a))                          \
    X(0x28, push,            SIMPLE,       0,     push_var(a))                            \
    X(0x29, pull,            SIMPLE,       0,     pop_var(a))                             \
    X(0x2a, split_window,    DO,           0,     set_status_size(a))                     \
    X(0x2b, set_window,      DO,           0,     select_window(a))                       \
    X(0x2c, call_vs2,        CALL,         ARRAY, CALL_STORE)                             \
    X(0x2d, erase_window,    DO,           0,     erase_window(a))                        \
    X(0x2e, erase_line,      DO,           0,     erase_line(a))                          \
    X(0x2f, set_cursor,      DO,           0,     set_cursor_position(a, b))              \
    X(0x30, get_cursor,      DO,           0,     get_cursor(a))                          \
    X(0x31, set_text_style,  DO,           0,     set_video_attribute(a))                 \
    X(0x32, buffer_mode,     DO,           0,     set_format_mode(a))                     \
    X(0x33, output_stream,   DO,           0,     set_print_modes(a, b))                  \
    X(0x34, input_stream,    DO,           0,     open_playback(a))                       \
    X(0x35, sound_effect,    DO,           ARRAY, sound(count, operand))                  \
    X(0x36, read_char,       DO,           ARRAY, read_character(count, operand))         \
    X(0x37, scan_table,      DO,           ARRAY, scan_data(count, operand))              \
    X(0x38, not_v5,          STORE,        0,     Not(a))                                 \
    X(0x39, call_vn,         CALL,         ARGS,  CALL_DISCARD)                           \
    X(0x3a, call_vn2,        CALL,         ARRAY, CALL_DISCARD)                           \
    X(0x3b, tokenise,        DO,           ARRAY, tokenise(count, operand))               \
    X(0x3c, encode_text,     DO,           0,     encode(a, b, c, d))                     \
    X(0x3d, copy_table,      SIMPLE,       0,     move_data(a, b, c))                     \
    X(0x3e, print_table,     DO,           ARRAY, print_window(count, operand))           \
    X(0x3f, check_arg_count, BRANCH,       0,     check_argument(a))

#define OPCODES_1OP(X)                                                                    \
    X(0x40, jz,              BRANCH,       PURE,  compare_zero(a))                        \
    X(0x41, get_sibling,     STORE_BRANCH, 0,     load_next_object(a))                    \
    X(0x42, get_child,       STORE_BRANCH, 0,     load_child_object(a))                   \
    X(0x43, get_parent,      STORE,        0,     load_parent_object(a))                  \
    X(0x44, get_prop_len,    STORE,        0,     load_property_length(a))                \
    X(0x45, inc,             SIMPLE,       0,     increment(a))                           \
    X(0x46, dec,             SIMPLE,       0,     decrement(a))                           \
    X(0x47, print_addr,      DO,           0,     print_offset(a))                        \
    X(0x48, call_1s,         CALL,         ARGS,  CALL_STORE)                             \
    X(0x49, remove_obj,      SIMPLE,       0,     remove_object(a))                       \
    X(0x4a, print_obj,       DO,           0,     print_object(a))                        \
    X(0x4b, ret,             RET,          0,     a)                                      \
    X(0x4c, jump,            JUMP,         0,     a)                                      \
    X(0x4d, print_paddr,     DO,           0,     print_address(a))                       \
    X(0x4e, load,            STORE,        0,     load(a))                                \
    X(0x4f, not_call_1n,     DO,           ARRAY, if (h_type < 5) store_operand(Not(a));  \
                                                  else call(1, operand, CALL_DISCARD))

#define OPCODES_0OP(X)                                                                    \
    X(0x50, rtrue,           RET,          0,     1)                                      \
    X(0x51, rfalse,          RET,          0,     0)                                      \
    X(0x52, print,           DO,           0,     print_literal())                        \
    X(0x53, print_ret,       DO,           0,     println_return())                       \
    X(0x54, nop,             SIMPLE,       0,     (void)0)                                \
    X(0x55, save,            DO,           0,     save())                                 \
    X(0x56, restore,         DO,           0,     restore())                              \
    X(0x57, restart,         DO,           0,     restart())                              \
    X(0x58, ret_popped,      RET,          0,     pop())                                  \
    X(0x59, pop_catch,       DO,           0,     get_fp())                               \
    X(0x5a, quit,            DO,           0,     quit())                                 \
    X(0x5b, new_line,        DO,           0,     new_line())                             \
    X(0x5c, show_status,     DO,           0,     display_status_line())                  \
    X(0x5d, verify,          DO,           0,     verify())                               \
    X(0x5f, branch_true,     BRANCH,       0,     1)

#define OPCODES_EXT(X)                                                                    \
    X(0x60, save_ext,        DO,           0,     save())                                 \
    X(0x61, restore_ext,     DO,           0,     restore())                              \
    X(0x62, log_shift,       STORE,        0,     shift(a, b))                            \
    X(0x63, art_shift,       STORE,        0,     arith_shift(a, b))                      \
    X(0x64, set_font,        DO,           0,     set_font_attribute(a))                  \
    X(0x69, save_undo,       DO,           0,     undo_save())                            \
    X(0x6a, restore_undo,    DO,           0,     undo_restore())                         \
    X(0x6b, print_unicode,   DO,           0,     print_unicode(a))                       \
    X(0x6c, check_unicode,   DO,           0,     store_operand(check_unicode(a)))

#define OPCODES(X) OPCODES_2OP(X) OPCODES_VAR(X) OPCODES_1OP(X) OPCODES_0OP(X) OPCODES_EXT(X)

// How each kind finishes an instruction when its store and branch bytes
// are read through pc.
#define RUN_STORE(e) store_operand(e)
#define RUN_BRANCH(e) conditional_jump(e)
#define RUN_STORE_BRANCH(e)          \
    {                                \
        unsigned int value_ = (e);   \
        store_operand(value_);       \
        conditional_jump(value_ != 0); \
    }
#define RUN_CALL(e) call(count, operand, e)
#define RUN_RET(e) ret(e)
#define RUN_JUMP(e) jump(e)
#define RUN_SIMPLE(e) e
#define RUN_DO(e) e

// Instruction bytes are read through a pointer into the current code page
// when the whole instruction lies inside it, and through pc otherwise.
struct page_reader {
    const zbyte_t *p;
    ALWAYS_INLINE unsigned int byte() { return *p++; }
    ALWAYS_INLINE unsigned int word()
    {
        unsigned int value = ((unsigned int)p[0] << 8) | p[1];
        p += 2;
        return value;
    }
};

struct pc_reader {
    ALWAYS_INLINE unsigned int byte() { return read_code_byte(); }
    ALWAYS_INLINE unsigned int word() { return read_code_word(); }
};

static ALWAYS_INLINE unsigned int variable_operand(unsigned int v)
{
    return v == 0 ? pop() : load_variable(v);
}

template <class R>
ALWAYS_INLINE unsigned int fetch_operand(R &r, unsigned int type)
{
    if (type == 1)
        return r.byte();
    if (type == 0)
        return r.word();
    return variable_operand(r.byte());
}

// Up to four operands from a type byte, most significant pair first, up
// to the first omitted one. Operands 0 to 3 read as 0 when not supplied.
template <class R>
ALWAYS_INLINE int fetch_operands(R &r, unsigned int types, zword_t *operand)
{
    operand[0] = operand[1] = operand[2] = operand[3] = 0;
    if ((types & 0xc0) == 0xc0)
        return 0;
    operand[0] = (zword_t)fetch_operand(r, types >> 6);
    if ((types & 0x30) == 0x30)
        return 1;
    operand[1] = (zword_t)fetch_operand(r, (types >> 4) & 3);
    if ((types & 0x0c) == 0x0c)
        return 2;
    operand[2] = (zword_t)fetch_operand(r, (types >> 2) & 3);
    if ((types & 0x03) == 0x03)
        return 3;
    operand[3] = (zword_t)fetch_operand(r, types & 3);
    return 4;
}

// The up to eight operands of call_vs2 and call_vn2, from their two type
// bytes (the second counts only when the first names four operands).
template <class R>
ALWAYS_INLINE int fetch_double_operands(R &r, unsigned int first, unsigned int second,
                                        zword_t *operand)
{
    int count = fetch_operands(r, first, operand);
    operand[4] = operand[5] = operand[6] = operand[7] = 0;
    if (count == 4)
        count += fetch_operands(r, second, operand + 4);
    return count;
}

// Reads an instruction's opcode and operands; returns its dispatch index.
template <class R>
ALWAYS_INLINE unsigned int decode(R &r, zword_t *operand, int &count)
{
    unsigned int opcode = r.byte();
    if (opcode < 0x80) {
        operand[0] = (zword_t)((opcode & 0x40) ? fetch_operand(r, 2) : r.byte());
        operand[1] = (zword_t)((opcode & 0x20) ? fetch_operand(r, 2) : r.byte());
        count = 2;
        return opcode & 0x1f;
    }
    if (opcode < 0xb0) {
        operand[0] = (zword_t)fetch_operand(r, (opcode >> 4) & 3);
        count = 1;
        return OP_1OP + (opcode & 0x0f);
    }
    if (opcode < 0xc0) {
        count = 0;
        if (opcode == 0xbe && h_type >= 5) {
            unsigned int index = OP_EXT + (r.byte() & 0x3f);
            count = fetch_operands(r, r.byte(), operand);
            return index;
        }
        return OP_0OP + (opcode & 0x0f);
    }
    if (opcode == 0xec || opcode == 0xfa) {
        unsigned int first = r.byte(), second = r.byte();
        count = fetch_double_operands(r, first, second, operand);
    } else {
        count = fetch_operands(r, r.byte(), operand);
    }
    return opcode & 0x3f;
}

#if QUIB_COMPUTED_GOTO
// Store and branch bytes read through the pointer at them, while the code
// page they were decoded from is still current (without the arena, a
// handler's data read can make its block give way when the cache is short
// of blocks; with it, the pointer always stays good: PAGED is false). off
// is the window offset of the byte the pointer points to, and becomes that
// of the next instruction. They return 1 when pc has become the place to go
// on from instead: the page was no longer current, or a branch returned.
template <bool PAGED>
static ALWAYS_INLINE int finish_store(unsigned int value, const zbyte_t *ip, unsigned long page,
                                      unsigned long &off)
{
    if (PAGED && UNLIKELY(current_code_page != page)) {
        store_operand(value);
        return 1;
    }
    unsigned int v = *ip;
    off += 1;
    if (v == 0)
        push(value);
    else
        store_variable(v, value);
    return 0;
}

template <bool PAGED>
static ALWAYS_INLINE int finish_branch(int flag, const zbyte_t *ip, unsigned long page,
                                       unsigned long &off, unsigned long base, unsigned long limit)
{
    if (PAGED && UNLIKELY(current_code_page != page)) {
        conditional_jump(flag);
        return 1;
    }
    unsigned int r = ip[0];
    int offset = r & 0x3f;
    unsigned long after = off + 1;
    if (!(r & 0x40)) {
        offset = long_branch_offset(r, ip[1]);
        after++;
    }
    if (((r & 0x80) != 0) != (flag != 0)) {
        off = after;
    } else if (UNLIKELY(offset == 0 || offset == 1)) {
        pc = base + after;
        ret((unsigned int)offset);
        return 1;
    } else {
        off = after + (unsigned long)(offset - 2);
        if (!PAGED && UNLIKELY(off > limit)) {
            pc = base + off;
            return 1;
        }
    }
    return 0;
}

// Store and branch handlers never end the loop themselves, so they go
// straight to the next instruction unless pc took over.
#define FAST_STORE(e)                                         \
    if (finish_store<PAGED>((e), ip, page, off))              \
        goto synchronise;                                     \
    goto head;
#define FAST_BRANCH(e)                                        \
    if (finish_branch<PAGED>((e), ip, page, off, base, limit)) \
        goto synchronise;                                     \
    goto head;
#define FAST_STORE_BRANCH(e)                                  \
    {                                                         \
        unsigned int value_ = (e);                            \
        if (finish_store<PAGED>(value_, ip, page, off)) {     \
            conditional_jump(value_ != 0);                    \
            goto synchronise;                                 \
        }                                                     \
        if (finish_branch<PAGED>(value_ != 0, ip, page, off, base, limit)) \
            goto synchronise;                                 \
    }                                                         \
    goto head;
#define FAST_CALL(e) call_type = (e); goto enter_routine;
#define FAST_RET(e) return_value = (e); goto leave_routine;
#define FAST_JUMP(e)                                          \
    off += (unsigned long)((long)(short)(e) - 2);             \
    if (!PAGED && UNLIKELY(off > limit))                      \
        goto general;                                         \
    goto head;
#define FAST_SIMPLE(e) e; goto head;
#define FAST_DO(e) e; goto synchronise;
#endif

// Builds for fuzzing bound the number of instructions a run may execute
// (instruction_limit, counted down; the run stops as at quit when it
// reaches 0). Other builds have no counter at all.
#if QUIB_INSTRUCTION_LIMIT
unsigned long instruction_limit;
#define INSTRUCTION_LIMIT_CHECK(done)      \
    do {                                   \
        if (instruction_limit-- == 0) {    \
            stop_run();                    \
            goto done;                     \
        }                                  \
    } while (0)
#else
#define INSTRUCTION_LIMIT_CHECK(done) do {} while (0)
#endif

// Executes the instruction at pc through pc: decoded by the general
// decoder, dispatched by its index, its store and branch bytes read by the
// handler. The main loop sends here what its fast path does not take.
static void general_instruction()
{
    zword_t operand[8];
    int count;
    unsigned int index;
    unsigned long offset = pc & PAGE_MASK;
    if (LIKELY((pc >> PAGE_SHIFT) == current_code_page && offset <= PAGE_SIZE - MAX_INSTRUCTION_BYTES)) {
        const zbyte_t *start = current_code_cachep->data + offset;
        page_reader r{start};
        index = decode(r, operand, count);
        pc += (unsigned long)(r.p - start);
    } else {
        pc_reader r;
        index = decode(r, operand, count);
    }
    // The handlers' expressions name the first four operands a to d.
    unsigned int a = operand[0], b = operand[1], c = operand[2], d = operand[3];
    switch (index) {
#define SWITCH_CASE(n, name, kind, facts, e) case n: RUN_##kind(e); break;
        OPCODES(SWITCH_CASE)
    default:
        fatal("Illegal operation");
    }
}

#if QUIB_COMPUTED_GOTO
// For the calls, the arguments the instruction did not supply read as 0
// in the operand array up to operand 7, so that the main loop's fast call
// can take local i from operand i. What is left to clear follows from the
// form: the long form of a two-operand instruction gives operands 0 and 1
// alone, fetch_operands has cleared operands 0 to 3 and
// fetch_double_operands (which no ARGS instruction uses) all eight.
static ALWAYS_INLINE void clear_unsupplied(unsigned int index, int count, zword_t *operand)
{
    if (index < 0x20) {
        if (count <= 2)
            operand[2] = operand[3] = 0;
    } else if (index >= OP_1OP) {
        operand[1] = operand[2] = operand[3] = 0;
    }
    operand[4] = operand[5] = operand[6] = operand[7] = 0;
}


// The main loop with computed goto: an instruction that lies wholly inside
// the code window is dispatched on its opcode byte, each form with its own
// operand decoding, and its store and branch bytes are read through the
// same pointer. Everything else (an instruction that crosses the window's
// end, extended instructions but the shifts, illegal opcodes) goes through
// general_instruction. PAGED: the window is the current code page and
// follows it; otherwise it is the arena and never moves.
template <bool PAGED>
static void run_instructions()
{
    zword_t operand[8];
    int count;
    static const void *byte_labels[256];
    static const void *pair_labels[256];
    const void *handler;
#define PAIR_TYPES(X) X(0, 0) X(0, 1) X(0, 2) X(1, 0) X(1, 1) X(1, 2) X(2, 0) X(2, 1) X(2, 2)
    if (byte_labels[0] == nullptr) {
        for (auto &label : byte_labels)
            label = &&general;
#define SET_2OP(n, name, kind, facts, e)                     \
        byte_labels[0x00 + n] = &&small_small_##name; \
        byte_labels[0x20 + n] = &&small_var_##name;   \
        byte_labels[0x40 + n] = &&var_small_##name;   \
        byte_labels[0x60 + n] = &&var_var_##name;     \
        byte_labels[0xc0 + n] = &&variable_##name;
        OPCODES_2OP(SET_2OP)
#define SET_VAR(n, name, kind, facts, e) byte_labels[0xc0 + n] = &&variable_##name;
        OPCODES_VAR(SET_VAR)
        byte_labels[0xec] = &&double_call_vs2;
        byte_labels[0xfa] = &&double_call_vn2;
        byte_labels[0xbe] = &&extended;
#define SET_1OP(n, name, kind, facts, e)                        \
        byte_labels[0x80 + n - OP_1OP] = &&large_##name; \
        byte_labels[0x90 + n - OP_1OP] = &&small_##name; \
        byte_labels[0xa0 + n - OP_1OP] = &&var_##name;
        OPCODES_1OP(SET_1OP)
#define SET_0OP(n, name, kind, facts, e) byte_labels[0xb0 + n - OP_0OP] = &&none_##name;
        OPCODES_0OP(SET_0OP)
        // The variable form of a two-operand instruction: its usual type
        // bytes (two operands, the rest omitted) decoded each by its own
        // code, any other by fetch_operands.
        for (auto &label : pair_labels)
            label = &&pair_other;
#define SET_PAIR(t1, t2) pair_labels[(t1 << 6) | (t2 << 4) | 0x0f] = &&pair_##t1##t2;
        PAIR_TYPES(SET_PAIR)
    }

    // Between instructions the place to go on from is off, its offset in
    // the code window, whose registers are kept here (and read again after
    // whatever may move it); the handlers see it in pc, which is set before
    // each of them runs.
    //
    // With the arena the window starts at address 0 and never moves, and
    // off is tested against limit only where it can jump (taken branches,
    // jumps, calls, returns, and after whatever went through pc): going on
    // from an instruction that starts at or below limit, the next starts
    // at most MAX_INSTRUCTION_BYTES further, and one that starts past the
    // arena's end reads a 0 of its padding, which is not an instruction
    // of the fast path and goes through pc (see load_arena).
    unsigned long base = PAGED ? code_window_base : 0, limit = code_window_limit;
    const zbyte_t *window = code_window_data;
    unsigned long off = pc - base;
    unsigned long page = 0;
    unsigned int call_type, return_value;
    // The first two operands are kept in a and b, which the compiler can
    // hold in registers; the operand array gets them only for the handlers
    // that take it, and holds operands c and d.
    unsigned int a = 0, b = 0;
    // What the loop reads next, the instruction or (after its operands)
    // its store or branch byte, is always at off in the window: ip is a
    // name for that place, not a variable to keep in step with off.
#define ip (window + off)
    if (!PAGED)
        goto synchronise;
    for (;;) {
        {
        head:
            INSTRUCTION_LIMIT_CHECK(stopped);
            if (PAGED) {
                if (UNLIKELY(off > limit))
                    goto general;
                page = current_code_page;
            }
            goto *byte_labels[ip[0]];
            // The forms: operands decoded from ip, then off moved on to the
            // store or branch byte, and pc set to the same byte. After
            // fetch_operands through r, the registers take the first two
            // operands and off what r has read.
#define AFTER_FETCH(r)                                                           \
            a = operand[0]; b = operand[1];                                      \
            off = (unsigned long)((r).p - window); pc = base + off;
#define FAST_2OP(n, name, kind, facts, e)                                               \
        small_small_##name:                                                      \
            a = ip[1]; b = ip[2];                                                \
            goto fast_2op_##name;                                                \
        small_var_##name:                                                        \
            a = ip[1]; b = (zword_t)variable_operand(ip[2]);                     \
            goto fast_2op_##name;                                                \
        var_small_##name:                                                        \
            a = (zword_t)variable_operand(ip[1]); b = ip[2];                     \
            goto fast_2op_##name;                                                \
        var_var_##name:                                                          \
            a = (zword_t)variable_operand(ip[1]);                                \
            b = (zword_t)variable_operand(ip[2]);                                \
        fast_2op_##name:                                                         \
            off += 3;                                                            \
            if (!((facts) & PURE)) {                                             \
                count = 2; pc = base + off;                                      \
            } else if (PAGED) {                                                  \
                pc = base + off;                                                 \
            }                                                                    \
            goto fast_##name;                                                    \
        variable_##name:                                                         \
            handler = &&fast_##name;                                             \
            goto *pair_labels[ip[1]];
#define FAST_VARIABLE_FORM(name)                                                 \
        variable_##name: {                                                       \
            page_reader r{ip + 2};                                               \
            count = fetch_operands(r, ip[1], operand);                           \
            AFTER_FETCH(r)                                                       \
            goto fast_##name;                                                    \
        }
            OPCODES_2OP(FAST_2OP)
            // Operand types: 0 a word, 1 a byte, 2 a variable.
#define PAIR_OPERAND(t, at)                                                      \
            (t == 0 ? (zword_t)((ip[at] << 8) | ip[at + 1])                      \
                    : t == 1 ? (zword_t)ip[at] : (zword_t)variable_operand(ip[at]))
#define PAIR_LENGTH(t) (t == 0 ? 2 : 1)
#define FAST_PAIR(t1, t2)                                                        \
        pair_##t1##t2:                                                           \
            a = PAIR_OPERAND(t1, 2);                                             \
            b = PAIR_OPERAND(t2, 2 + PAIR_LENGTH(t1));                           \
            count = 2;                                                           \
            off += 2 + PAIR_LENGTH(t1) + PAIR_LENGTH(t2);                        \
            pc = base + off;                                                     \
            goto *handler;
            PAIR_TYPES(FAST_PAIR)
        pair_other: {
            page_reader r{ip + 2};
            count = fetch_operands(r, ip[1], operand);
            AFTER_FETCH(r)
            goto *handler;
        }
#define FAST_VAR(n, name, kind, facts, e) FAST_VARIABLE_FORM(name)
            OPCODES_VAR(FAST_VAR)
#define FAST_1OP(n, name, kind, facts, e)                                               \
        large_##name:                                                            \
            a = (zword_t)((ip[1] << 8) | ip[2]); off += 3;                       \
            goto fast_1op_##name;                                                \
        small_##name:                                                            \
            a = ip[1]; off += 2;                                                 \
            goto fast_1op_##name;                                                \
        var_##name:                                                              \
            a = (zword_t)variable_operand(ip[1]); off += 2;                      \
        fast_1op_##name:                                                         \
            if (!((facts) & PURE)) {                                             \
                count = 1; pc = base + off;                                      \
            } else if (PAGED) {                                                  \
                pc = base + off;                                                 \
            }                                                                    \
            goto fast_##name;
            OPCODES_1OP(FAST_1OP)
#define FAST_0OP(n, name, kind, facts, e)                                               \
        none_##name:                                                             \
            off += 1; pc = base + off; count = 0;                                \
            goto fast_##name;
            OPCODES_0OP(FAST_0OP)

            // call_vs2 and call_vn2: two type bytes, up to eight operands.
#define FAST_DOUBLE(name)                                                        \
        double_##name: {                                                         \
            page_reader r{ip + 3};                                               \
            count = fetch_double_operands(r, ip[1], ip[2], operand);             \
            AFTER_FETCH(r)                                                       \
            goto fast_##name;                                                    \
        }
            FAST_DOUBLE(call_vs2)
            FAST_DOUBLE(call_vn2)

            // Of the extended instructions only the shifts, which
            // arithmetic leans on, come this way; the rest are rare.
        extended: {
            unsigned int number = ip[1];
            if (h_type < 5 || (number != 2 && number != 3))
                goto general;
            page_reader r{ip + 3};
            count = fetch_operands(r, ip[2], operand);
            AFTER_FETCH(r)
            if (number == 2)
                goto fast_log_shift;
            goto fast_art_shift;
        }

            // Calls and returns. With the arena, a call whose routine
            // header and initial values lie inside the window and whose
            // frame fits with room to spare, and a return to a frame that
            // is whole and not a nested call's, are done here on off; the
            // frames are those of call and ret, which do everything else
            // (and report the errors).
        enter_routine:
            if (a == 0) {
                if (call_type == CALL_STORE) {
                    FAST_STORE(0)
                }
                goto head;
            }
            if (!PAGED) {
                unsigned long routine = (unsigned long)a * story_scaler;
                unsigned int s = sp;
                if (LIKELY(routine + 32 <= limit && s >= 20 && window[routine] <= 15)) {
                    unsigned int locals = window[routine];
                    s = push_frame(s, base + off, frame_word((unsigned int)(count - 1), call_type, locals));
                    // The locals: from version 5 on, local i is
                    // operand i up to 7 (0 where no argument was given,
                    // see clear_unsupplied) and 0 beyond; before, the
                    // routine's initial values with the arguments written
                    // over the first ones. Only the routine's own cells
                    // are written: a broken story may read a local past
                    // them.
                    zword_t *cell = stack + s;
                    off = routine + 1 - base;
                    if (h_type >= 5) {
                        switch (locals) {
#define ZERO_LOCAL(n) case n: cell[-n] = 0; [[fallthrough]];
#define ARGUMENT_LOCAL(n) case n: cell[-n] = operand[n]; [[fallthrough]];
                        ZERO_LOCAL(15) ZERO_LOCAL(14) ZERO_LOCAL(13) ZERO_LOCAL(12)
                        ZERO_LOCAL(11) ZERO_LOCAL(10) ZERO_LOCAL(9) ZERO_LOCAL(8)
                        ARGUMENT_LOCAL(7) ARGUMENT_LOCAL(6) ARGUMENT_LOCAL(5)
                        ARGUMENT_LOCAL(4) ARGUMENT_LOCAL(3) ARGUMENT_LOCAL(2)
                        ARGUMENT_LOCAL(1)
                        default: break;
                        }
                    } else {
                        const zbyte_t *initial = window + off;
                        for (unsigned int i = 1; i <= locals; i++)
                            cell[-(int)i] = (zword_t)((initial[2 * i - 2] << 8) | initial[2 * i - 1]);
                        off += 2 * locals;
                        unsigned int supplied = (unsigned int)count - 1;
                        write_arguments(cell, operand, supplied < locals ? supplied : locals);
                    }
                    sp = s - locals;
                    goto head;
                }
            }
            call(count, operand, (int)call_type);
            goto synchronise;

        leave_routine:
            if (!PAGED) {
                unsigned int f = fp;
                if (LIKELY(f <= TOP_FRAME)) {
                    unsigned int type = frame_call_type(f);
                    unsigned int caller = stack[f + FRAME_CALLER];
                    if (LIKELY(caller_frame_valid(f, caller) && type != CALL_NESTED)) {
                        off = pop_frame(f, caller);
                        if (type != CALL_STORE) {
                            if (UNLIKELY(off > limit))
                                goto general;
                            goto head;
                        }
                        if (LIKELY(off <= limit)) {
                            FAST_STORE(return_value)
                        }
                        pc = base + off;
                        store_operand(return_value);
                        goto synchronise;
                    }
                }
            }
            ret(return_value);
            goto synchronise;

            // The handlers, finishing through the pointer.
#define FAST_CASE(n, name, kind, facts, e)                                              \
        fast_##name: {                                                           \
            if ((facts) & ARRAY) {                                               \
                operand[0] = (zword_t)a;                                         \
                operand[1] = (zword_t)b;                                         \
                if (((facts) & ARGS) == ARGS)                                    \
                    clear_unsupplied(n, count, operand);                         \
            }                                                                    \
            [[maybe_unused]] unsigned int c = operand[2], d = operand[3];        \
            FAST_##kind(e)                                                       \
        }
            OPCODES_2OP(FAST_CASE)
            OPCODES_VAR(FAST_CASE)
            OPCODES_1OP(FAST_CASE)
            OPCODES_0OP(FAST_CASE)
#define FAST_EXT_STORE(name, e) fast_##name: FAST_STORE(e)
#define FAST_EXT_DO(name, e)
#define FAST_EXT(n, name, kind, facts, e) FAST_EXT_##kind(name, e)
            OPCODES_EXT(FAST_EXT)
        }

    general:
        pc = base + off;
        general_instruction();
    synchronise:
        if (PAGED) {
            base = code_window_base;
            limit = code_window_limit;
            window = code_window_data;
        }
        off = pc - base;
        if (UNLIKELY(!interpreter_state))
            break;
        if (!PAGED && UNLIKELY(off > limit))
            goto general;
    }
#if QUIB_INSTRUCTION_LIMIT
stopped:
#endif
    pc = base + off;
}
#endif

#undef ip

// Runs instructions until quit, or until the routine of a nested call
// returns. Each instruction is decoded once, then its handler runs.
int interpret()
{
    interpreter_status = 1;
    interpreter_state = !halt;
    if (halt)
        return interpreter_status;

#if QUIB_COMPUTED_GOTO
    if (cache_arena)
        run_instructions<false>();
    else
        run_instructions<true>();
#else
    do {
        INSTRUCTION_LIMIT_CHECK(stopped);
        general_instruction();
    } while (LIKELY(interpreter_state));
#if QUIB_INSTRUCTION_LIMIT
stopped:
#endif
#endif

    return interpreter_status;
}
