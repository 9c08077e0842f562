// The main loop. An instruction outside dynamic memory is decoded once into
// a record and runs from the record each time after that; code in dynamic
// memory, and what the record store cannot hold, runs from scratch records
// decoded each time from the story's memory as it is then. Both decode with
// decode_instruction and run through the same labels, those of the one
// opcode table. This file holds the table and the loop; the decoder and
// the record store are in operand.cpp, what the two share in decoded.h.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decoded.h"

// The opcode table: dispatch index, standard name, kind, facts, shape and
// what the instruction does. Kinds: STORE, the value is stored through the store
// byte; BRANCH, the value decides the branch; STORE_BRANCH, the value is
// stored and the branch taken when it is not 0; CALL, a routine call of
// the given call type (count and operand are its arguments); RET, a return
// with the value; JUMP, a jump by the offset; SIMPLE, the handler has no
// store or branch and leaves pc and the run state alone (or ends the run
// with a fatal error); DO, the handler does everything itself, store and
// branch included: it reads its own store and branch bytes where pc is
// when it has done its work (store_operand, conditional_jump), because
// that place is part of the work: save, restore and undo answer through
// the instruction of the state they leave in place, and the reads may
// call a routine (a time limit) or stop for input before they store.
// Shapes, the decoded path's labels for it: ALL, one for
// each kind of its first two operands (see VARIANTS); LOOP, the same, and
// for a branch back too (the tests that head loops); ANY, one label that
// fetches the operands by the kinds in the record (instructions whose
// handler costs far more than that). Indexes not listed end the run with
// "Illegal operation".
#define OPCODES_2OP(X)                                                                    \
    X(0x01, je,              BRANCH,       ARRAY,              LOOP, compare_je(count, operand))       \
    X(0x02, jl,              BRANCH,       PURE,               LOOP, compare_jl(a, b))                 \
    X(0x03, jg,              BRANCH,       PURE,               LOOP, compare_jg(a, b))                 \
    X(0x04, dec_chk,         BRANCH,       NAMES_AS(dec_chk),  ALL,  decrement_check(a, b))            \
    X(0x05, inc_chk,         BRANCH,       NAMES_AS(inc_chk),  ALL,  increment_check(a, b))            \
    X(0x06, jin,             BRANCH,       0,                  LOOP, compare_parent_object(a, b))      \
    X(0x07, test,            BRANCH,       PURE,               LOOP, test(a, b))                       \
    X(0x08, or,              STORE,        PURE,               ALL,  Or(a, b))                         \
    X(0x09, and,             STORE,        PURE,               ALL,  And(a, b))                        \
    X(0x0a, test_attr,       BRANCH,       0,                  LOOP, test_attr(a, b))                  \
    X(0x0b, set_attr,        SIMPLE,       0,                  ALL,  set_attr(a, b))                   \
    X(0x0c, clear_attr,      SIMPLE,       0,                  ALL,  clear_attr(a, b))                 \
    X(0x0d, store,           SIMPLE,       NAMES_AS(store),    ALL,  store_variable_checked(a, b))     \
    X(0x0e, insert_obj,      SIMPLE,       0,                  ALL,  insert_object(a, b))              \
    X(0x0f, loadw,           STORE,        0,                  ALL,  load_word(a, b))                  \
    X(0x10, loadb,           STORE,        0,                  ALL,  load_byte(a, b))                  \
    X(0x11, get_prop,        STORE,        0,                  ALL,  load_property(a, b))              \
    X(0x12, get_prop_addr,   STORE,        0,                  ALL,  load_property_address(a, b))      \
    X(0x13, get_next_prop,   STORE,        0,                  ALL,  load_next_property(a, b))         \
    X(0x14, add,             STORE,        PURE,               ALL,  add(a, b))                        \
    X(0x15, sub,             STORE,        PURE,               ALL,  subtract(a, b))                   \
    X(0x16, mul,             STORE,        PURE,               ALL,  multiply(a, b))                   \
    X(0x17, div,             STORE,        0,                  ALL,  divide(a, b))                     \
    X(0x18, mod,             STORE,        0,                  ALL,  remainder(a, b))                  \
    X(0x19, call_2s,         CALL,         ARRAY,              ALL,  CALL_STORE)                       \
    X(0x1a, call_2n,         CALL,         ARRAY,              ALL,  CALL_DISCARD)                     \
    X(0x1b, set_colour,      DO,           0,                  ANY,  set_colour_attribute(a, b))       \
    X(0x1c, throw,           DO,           0,                  ANY,  unwind(a, b))

#define OPCODES_VAR(X)                                                                    \
    X(0x20, call_vs,         CALL,         ARRAY,              ALL,  CALL_STORE)                       \
    X(0x21, storew,          SIMPLE,       0,                  ANY,  store_word(a, b, c))              \
    X(0x22, storeb,          SIMPLE,       0,                  ANY,  store_byte(a, b, c))              \
    X(0x23, put_prop,        SIMPLE,       0,                  ANY,  store_property(a, b, c))          \
    X(0x24, sread,           DO,           ARRAY,              ANY,  read_line(count, operand))        \
    X(0x25, print_char,      DO,           0,                  ALL,  print_character(a))               \
    X(0x26, print_num,       DO,           0,                  ALL,  print_number(a))                  \
    X(0x27, random,          STORE,        0,                  ALL,  vop_random(a))                    \
    X(0x28, push,            SIMPLE,       STACK,              ALL,  push_var(a))                      \
    X(0x29, pull,            SIMPLE,       NAMES_AS(pull),     ALL,  pop_var(a))                       \
    X(0x2a, split_window,    DO,           0,                  ANY,  set_status_size(a))               \
    X(0x2b, set_window,      DO,           0,                  ANY,  select_window(a))                 \
    X(0x2c, call_vs2,        CALL,         ARRAY | WIDE,       ANY,  CALL_STORE)                       \
    X(0x2d, erase_window,    DO,           0,                  ANY,  erase_window(a))                  \
    X(0x2e, erase_line,      DO,           0,                  ANY,  erase_line(a))                    \
    X(0x2f, set_cursor,      DO,           0,                  ANY,  set_cursor_position(a, b))        \
    X(0x30, get_cursor,      DO,           0,                  ANY,  get_cursor(a))                    \
    X(0x31, set_text_style,  DO,           0,                  ANY,  set_video_attribute(a))           \
    X(0x32, buffer_mode,     DO,           0,                  ANY,  set_format_mode(a))               \
    X(0x33, output_stream,   DO,           0,                  ANY,  set_print_modes(a, b))            \
    X(0x34, input_stream,    DO,           0,                  ANY,  open_playback(a))                 \
    X(0x35, sound_effect,    DO,           ARRAY,              ANY,  sound(count, operand))            \
    X(0x36, read_char,       DO,           ARRAY,              ANY,  read_character(count, operand))   \
    X(0x37, scan_table,      DO,           ARRAY,              ANY,  scan_data(count, operand))        \
    X(0x38, not_v5,          STORE,        0,                  ALL,  Not(a))                           \
    X(0x39, call_vn,         CALL,         ARRAY,              ALL,  CALL_DISCARD)                     \
    X(0x3a, call_vn2,        CALL,         ARRAY | WIDE,       ANY,  CALL_DISCARD)                     \
    X(0x3b, tokenise,        DO,           ARRAY,              ANY,  tokenise(count, operand))         \
    X(0x3c, encode_text,     DO,           0,                  ANY,  encode(a, b, c, d))               \
    X(0x3d, copy_table,      SIMPLE,       0,                  ANY,  move_data(a, b, c))               \
    X(0x3e, print_table,     DO,           ARRAY,              ANY,  print_window(count, operand))     \
    X(0x3f, check_arg_count, BRANCH,       STACK,              ALL,  check_argument(a))

#define OPCODES_1OP(X)                                                                    \
    X(0x40, jz,              BRANCH,       PURE,               LOOP, compare_zero(a))                  \
    X(0x41, get_sibling,     STORE_BRANCH, 0,                  ALL,  load_next_object(a))              \
    X(0x42, get_child,       STORE_BRANCH, 0,                  ALL,  load_child_object(a))             \
    X(0x43, get_parent,      STORE,        0,                  ALL,  load_parent_object(a))            \
    X(0x44, get_prop_len,    STORE,        0,                  ALL,  load_property_length(a))          \
    X(0x45, inc,             SIMPLE,       NAMES_AS(inc),      ALL,  increment(a))                     \
    X(0x46, dec,             SIMPLE,       NAMES_AS(dec),      ALL,  decrement(a))                     \
    X(0x47, print_addr,      DO,           0,                  ALL,  print_offset(a))                  \
    X(0x48, call_1s,         CALL,         ARRAY,              ALL,  CALL_STORE)                       \
    X(0x49, remove_obj,      SIMPLE,       0,                  ALL,  remove_object(a))                 \
    X(0x4a, print_obj,       DO,           0,                  ALL,  print_object(a))                  \
    X(0x4b, ret,             RET,          0,                  ALL,  a)                                \
    X(0x4c, jump,            JUMP,         0,                  ALL,  a)                                \
    X(0x4d, print_paddr,     DO,           0,                  ALL,  print_address(a))                 \
    X(0x4e, load,            STORE,        NAMES_AS(load),     ALL,  load(a))                          \
    X(0x4f, not_v1,          STORE,        PURE,               ALL,  Not(a))                           \
    X(0xa0, call_1n,         CALL,         ARRAY,              ALL,  CALL_DISCARD)

#define OPCODES_0OP(X)                                                                    \
    X(0x50, rtrue,           RET,          0,                  ALL,  1)                                \
    X(0x51, rfalse,          RET,          0,                  ALL,  0)                                \
    X(0x52, print,           DO,           0,                  ALL,  print_literal())                  \
    X(0x53, print_ret,       DO,           0,                  ALL,  println_return())                 \
    X(0x54, nop,             SIMPLE,       0,                  ALL,  (void)0)                          \
    X(0x55, save,            DO,           0,                  ALL,  save())                           \
    X(0x56, restore,         DO,           JUMPS,              ALL,  restore())                        \
    X(0x57, restart,         DO,           JUMPS,              ALL,  restart())                        \
    X(0x58, ret_popped,      RET,          STACK,              ALL,  pop())                            \
    X(0x59, pop_catch,       DO,           0,                  ALL,  get_fp())                         \
    X(0x5a, quit,            DO,           0,                  ALL,  quit())                           \
    X(0x5b, new_line,        DO,           0,                  ALL,  new_line())                       \
    X(0x5c, show_status,     DO,           0,                  ALL,  display_status_line())            \
    X(0x5d, verify,          BRANCH,       0,                  ALL,  verify())                         \
    X(0x5f, branch_true,     BRANCH,       0,                  ALL,  1)

#define OPCODES_EXT(X)                                                                    \
    X(0x60, save_ext,        DO,           ARRAY,              ANY,  save_extended(count, operand))    \
    X(0x61, restore_ext,     DO,           ARRAY | JUMPS,      ANY,  restore_extended(count, operand)) \
    X(0x62, log_shift,       STORE,        0,                  ALL,  shift(a, b))                      \
    X(0x63, art_shift,       STORE,        0,                  ALL,  arith_shift(a, b))                \
    X(0x64, set_font,        DO,           0,                  ANY,  set_font_attribute(a))            \
    X(0x69, save_undo,       DO,           0,                  ANY,  undo_save())                      \
    X(0x6a, restore_undo,    DO,           JUMPS,              ANY,  undo_restore())                   \
    X(0x6b, print_unicode,   DO,           0,                  ANY,  print_unicode(a))                 \
    X(0x6c, check_unicode,   STORE,        0,                  ANY,  check_unicode(a))                 \
    X(0x6d, set_true_colour, DO,           0,                  ANY,  set_true_colour(a, b))

#define OPCODES(X) OPCODES_2OP(X) OPCODES_VAR(X) OPCODES_1OP(X) OPCODES_0OP(X) OPCODES_EXT(X)

// Whether an instruction of a kind has a store byte (a call: by its type).
#define STORES_STORE(e) 1
#define STORES_BRANCH(e) 0
#define STORES_STORE_BRANCH(e) 1
#define STORES_CALL(e) ((e) == CALL_STORE)
#define STORES_RET(e) 0
#define STORES_JUMP(e) 0
#define STORES_SIMPLE(e) 0
#define STORES_DO(e) 0

// The facts of every row, a constant here (see decoded.h).
static constexpr opcode_facts table_facts()
{
    opcode_facts f;
#define SET_FACTS(n, name, k, fa, sh, e) \
    f.kind[n] = K_##k; f.facts[n] = fa; f.stores[n] = STORES_##k(e); f.shape[n] = SHAPE_##sh;
    OPCODES(SET_FACTS)
    for (unsigned int i = 0; i < OP_COUNT; i++)
        if (f.shape[i] == SHAPE_LOOP)
            f.loop_number[i] = (zbyte_t)f.loops++;
    return f;
}
constexpr opcode_facts opcodes = table_facts();

// ---------------------------------------------------------------- counting

// Builds for fuzzing bound the number of instructions a run may execute
// (instruction_limit, counted down; the run stops as at quit when it
// reaches 0), and the sanitizer build counts them from ~0 on. Other builds
// have no counter at all.
#if QUIB_INSTRUCTION_LIMIT
unsigned long instruction_limit = ~0UL;
#endif

// ---------------------------------------------------------------- records

enum { RUN_COUNT = RUN_FIRST_INSTRUCTION + (2 * OP_COUNT + 2 * opcodes.loops) * VARIANTS };
#if QUIB_COMPUTED_GOTO
const void *run_labels[RUN_COUNT];
#endif

decoded return_records[3];

// The stack a decoded call needs: a frame, fifteen locals, and a cell for
// fp to index local 1 (call itself checks for what a routine needs).
enum { CALL_ROOM = FRAME_CELLS + 16 };
static decoded stop_record;             // RUN_STOP: the run ends before stopped_before
static const decoded *stopped_before;

// Where the decoded path goes on after a return from a routine it called:
// the frame's four cells as the call wrote them, and the record after the
// call's (whose store variable the value goes to, when the call stores).
// A frame whose cells are still these returns there; every other frame (a
// nested call's, one call made or a restore brought, one the
// story overwrote) returns through ret. The cells name the return address
// and the call type, and a record holds only what the code there says, so
// an entry is right for any frame whose cells match it. An entry no call
// wrote holds cells of a call that discards its value, and resumes at a
// record that undoes the return and makes it through ret: a frame the
// story wrote those cells into returns as any other, and the return needs
// no test of its own for an empty entry.
struct return_point {
    uint64_t cells;
    decoded *resume;
};
static return_point return_points[STACK_SIZE];

void clear_return_points()
{
    for (auto &point : return_points) {
        point.cells = FRAME_cells(CALL_DISCARD, 0, 0);
        point.resume = &return_records[2];
    }
}

std::atomic<bool> stop_requested{ false };

// ---------------------------------------------------------------- the decoded path

// The decoded path keeps the stack pointer, the frame pointer and the
// locals' base in variables of its own, loop_sp, loop_fp and loop_locals,
// between instructions; sp, fp and fp_locals are set from them
// (REGISTERS_OUT) before anything
// else may read them (a handler marked NAMES or STACK, whatever goes
// through pc), and read back after it. Only calls, returns and what goes
// through pc change fp.
//
// Operands of the record being run, by kind. A pop that underflows reports
// the instruction's pc.
static ALWAYS_INLINE unsigned int global_at(unsigned int offset)
{
    return ((unsigned int)globals_base[offset] << 8) | globals_base[offset + 1];
}

static ALWAYS_INLINE unsigned int pop_for(const decoded *rec, unsigned long &loop_sp)
{
    unsigned long s = loop_sp;
    if (UNLIKELY(s >= STACK_SIZE)) {
        pc = rec->end;
        stack_underflow();
    }
    loop_sp = s + 1;
    return stack[s];
}

static ALWAYS_INLINE unsigned int operand_of(const decoded *rec, const decoded *from, int i,
                                             unsigned long &loop_sp, const zword_t *loop_locals)
{
    unsigned int value = from->operand[i], kind = (from->kinds >> (2 * i)) & 3;
    if (kind == K_CONST)
        return value;
    if (kind == K_LOCAL)
        return loop_locals[(short)value];
    if (kind == K_GLOBAL)
        return global_at(value);
    return pop_for(rec, loop_sp);
}

static ALWAYS_INLINE void store_for(const decoded *rec, unsigned int variable, unsigned int value,
                                    unsigned long &loop_sp, zword_t *loop_locals)
{
    if (variable == 0) {
        unsigned long s = loop_sp;
        if (UNLIKELY(s == 0)) {
            pc = rec->end;
            stack_overflow();
        }
        loop_sp = --s;
        stack[s] = (zword_t)value;
    } else if (variable >= 16) {
        globals_base[2 * variable] = (zbyte_t)(value >> 8);
        globals_base[2 * variable + 1] = (zbyte_t)value;
    } else {
        loop_locals[-(long)variable] = (zword_t)value;
    }
}

#define REGISTERS_OUT() (sp = (unsigned int)loop_sp, fp = loop_fp, fp_locals = loop_locals)

#if QUIB_COMPUTED_GOTO
#define DISPATCH() goto *rec->run
#else
#define DISPATCH() goto dispatch
#endif

#if QUIB_INSTRUCTION_LIMIT
#define COUNT_INSTRUCTION()                       \
    if (UNLIKELY(instruction_limit-- == 0)) {     \
        pc = rec->end - rec->length;              \
        REGISTERS_OUT();                          \
        stop_run();                               \
        return;                                   \
    }
#else
#define COUNT_INSTRUCTION()
#endif

// The entries of an instruction: the operands fetched by their kinds, then
// its body. Kind 4 stands for VARIANT_ANY, all four operands fetched by the
// kinds the record gives.
#define FETCH_0(i) ((unsigned int)rec->operand[i])
#define FETCH_1(i) ((unsigned int)loop_locals[(short)rec->operand[i]])
#define FETCH_2(i) global_at(rec->operand[i])
#define FETCH_3(i) pop_for(rec, loop_sp)
#define FETCH_4(i) operand_of(rec, rec, i, loop_sp, loop_locals)
// The operands of a variant: the first two by their kinds, or (ka 4, the
// variant VARIANT_ANY) all four by the kinds in the record.
#define LOAD(ka, kb)                                                              \
    if constexpr ((ka) == 4) {                                                    \
        a = FETCH_4(0); b = FETCH_4(1); c = FETCH_4(2); d = FETCH_4(3);           \
    } else {                                                                      \
        a = FETCH_##ka(0); b = FETCH_##kb(1); c = 0; d = 0;                       \
    }
// An entry's label is run_NAME_KAKB and a suffix for its way of branching
// (w: empty, _true, _back or _true_back; sense and back as in
// instruction_run).
#define ENTRY(w, sense, back, n, name, ka, kb)  \
    run_##name##_##ka##kb##w:                   \
        COUNT_INSTRUCTION()                     \
        LOAD(ka, kb)                            \
        goto body_##name##w;

// The variants each form has: 0OP none, 1OP the kind of its operand, the
// others the kinds of two operands or VARIANT_ANY.
#define KINDS_0(V, w, se, bk, n, name) V(w, se, bk, n, name, 0, 0)
#define KINDS_1(V, w, se, bk, n, name)                                            \
    V(w, se, bk, n, name, 0, 0) V(w, se, bk, n, name, 1, 0)                       \
    V(w, se, bk, n, name, 2, 0) V(w, se, bk, n, name, 3, 0)
#define KINDS_2(V, w, se, bk, n, name)                                            \
    KINDS_1(V, w, se, bk, n, name)                                                \
    V(w, se, bk, n, name, 0, 1) V(w, se, bk, n, name, 1, 1)                       \
    V(w, se, bk, n, name, 2, 1) V(w, se, bk, n, name, 3, 1)                       \
    V(w, se, bk, n, name, 0, 2) V(w, se, bk, n, name, 1, 2)                       \
    V(w, se, bk, n, name, 2, 2) V(w, se, bk, n, name, 3, 2)                       \
    V(w, se, bk, n, name, 0, 3) V(w, se, bk, n, name, 1, 3)                       \
    V(w, se, bk, n, name, 2, 3) V(w, se, bk, n, name, 3, 3)                       \
    V(w, se, bk, n, name, 4, 0)
#define FORMS(V)                                                                  \
    OPCODES_2OP(V##_2) OPCODES_VAR(V##_2) OPCODES_EXT(V##_2)                      \
    OPCODES_1OP(V##_1) OPCODES_0OP(V##_0)
// What the instructions that branch have besides: the other three ways.
#define IF_BRANCHES_BRANCH(x) x
#define IF_BRANCHES_STORE_BRANCH(x) x
#define IF_BRANCHES_STORE(x)
#define IF_BRANCHES_CALL(x)
#define IF_BRANCHES_RET(x)
#define IF_BRANCHES_JUMP(x)
#define IF_BRANCHES_SIMPLE(x)
#define IF_BRANCHES_DO(x)
#define IF_LOOP_LOOP(x) x
#define IF_LOOP_ALL(x)
#define IF_LOOP_ANY(x)
// The variants of a form (k operands) in a shape.
#define KINDS_2_ALL KINDS_2
#define KINDS_2_LOOP KINDS_2
#define KINDS_2_ANY(V, w, se, bk, n, name) V(w, se, bk, n, name, 4, 0)
#define KINDS_1_ALL KINDS_1
#define KINDS_1_LOOP KINDS_1
#define KINDS_1_ANY KINDS_2_ANY
#define KINDS_0_ALL KINDS_0
#define KINDS_0_LOOP KINDS_0
#define KINDS_0_ANY KINDS_0
// V for every variant and way of an instruction of a form.
#define WAYS(k, V, kind, shape, n, name)                                          \
    KINDS_##k##_##shape(V, , 0, 0, n, name)                                       \
    IF_BRANCHES_##kind(KINDS_##k##_##shape(V, _true, 1, 0, n, name)               \
        IF_LOOP_##shape(KINDS_##k##_##shape(V, _back, 0, 1, n, name)              \
                        KINDS_##k##_##shape(V, _true_back, 1, 1, n, name)))
#define ENTRIES_2(n, name, kind, facts, shape, e) WAYS(2, ENTRY, kind, shape, n, name)
#define ENTRIES_1(n, name, kind, facts, shape, e) WAYS(1, ENTRY, kind, shape, n, name)
#define ENTRIES_0(n, name, kind, facts, shape, e) WAYS(0, ENTRY, kind, shape, n, name)

// How each kind finishes an instruction: stored through the record's store
// variable, a branch to its target, and so on. A DO handler leaves pc where
// the loop goes on. loop_sp is read back after a handler that is not pure.
#define AFTER(facts) if ((facts) & (NAMES | STACK)) loop_sp = sp;
#define DO_STORE(e, facts, sense, back)                 \
    {                                                   \
        unsigned int value_ = (e);                      \
        AFTER(facts)                                    \
        store_for(rec, rec->store, value_, loop_sp, loop_locals);       \
        rec++;                                          \
        DISPATCH();                                     \
    }
// Whether another thread or a signal asked the run to end: a relaxed load
// of the flag. On x86-64 it is one compare with memory, whose flags the
// branch takes (the compiler would load, test and branch: a third more at
// every way back).
static ALWAYS_INLINE bool stop_seen()
{
#if defined(__x86_64__) && defined(__GCC_ASM_FLAG_OUTPUTS__)
    bool set;
    asm volatile("cmpb $0, %1" : "=@ccne"(set) : "m"(stop_requested));
    return set;
#else
    return stop_requested.load(std::memory_order_relaxed);
#endif
}
// Before rec, at a way back: when the run is to stop, rec becomes the
// record that stops it (the way out is a dispatch like any other).
#define STOP_CHECK()                                    \
    if (UNLIKELY(stop_seen())) {                        \
        stopped_before = rec;                           \
        rec = &stop_record;                             \
    }
// A branch taken when the condition is the sense (1 true, 0 false); one
// back looks at the stop request when it is taken.
#define TAKE_BRANCH(flag, sense, back)                  \
    {                                                   \
        bool taken_ = ((flag) != 0) == (sense);         \
        if (back) {                                     \
            if (taken_)                                 \
                goto back_taken;                        \
            rec++;                                      \
        } else {                                        \
            rec = taken_ ? rec->target : rec + 1;       \
        }                                               \
        DISPATCH();                                     \
    }
#define DO_BRANCH(e, facts, sense, back)                \
    {                                                   \
        bool flag_ = (e) != 0;                          \
        AFTER(facts)                                    \
        TAKE_BRANCH(flag_, sense, back)                 \
    }
#define DO_STORE_BRANCH(e, facts, sense, back)          \
    {                                                   \
        unsigned int value_ = (e);                      \
        AFTER(facts)                                    \
        store_for(rec, rec->store, value_, loop_sp, loop_locals);       \
        TAKE_BRANCH(value_, sense, back)                \
    }
#define DO_CALL(e, facts, sense, back) call_type = (e); goto enter_routine;
// A call's operands 4 to 7: from the link before a wide record (call_vs2
// and call_vn2 only can have them), 0 for the others.
#define WIDE_OPERANDS(n)                                                          \
    if ((opcodes.facts[n] & WIDE) && UNLIKELY(rec->flags & F_WIDE)) {               \
        for (int i_ = 0; i_ < 4; i_++)                                            \
            operand[4 + i_] = (zword_t)operand_of(rec, rec - 1, i_, loop_sp, loop_locals);        \
    } else {                                                                      \
        operand[4] = operand[5] = operand[6] = operand[7] = 0;                    \
    }
#define DO_RET(e, facts, sense, back) return_value = (e); AFTER(facts) goto leave_routine;
#define DO_JUMP(e, facts, sense, back) pc = rec->end + (unsigned long)((long)(short)(e) - 2); goto synchronise;
#define DO_SIMPLE(e, facts, sense, back) e; AFTER(facts) rec++; DISPATCH();
#define DO_DO(e, facts, sense, back)                    \
    e;                                                  \
    if ((facts) & JUMPS)                                \
        goto synchronise;                               \
    goto go_on;

// Builds that check the opcode table's facts give pc and sp values no
// handler can use before a handler that the facts say does not read them
// (pc for PURE ones and calls, sp for those not NAMES or STACK), so that a
// wrong fact fails the tests: a pop or a push with that sp, a read or an
// error report at that pc.
#if QUIB_CHECK_FACTS
const unsigned long PC_POISON = 0xdead0000UL;
const unsigned int SP_POISON = 0xdead;
#define POISON(variable, value) ((variable) = (value))
#else
#define POISON(variable, value) ((void)0)
#endif

// Calls set pc and fill the operand array only when they go through call.
#define BODY(n, name, kind, facts, shape, e)                                      \
    BODY_AT(body_##name, n, kind, facts, e, false, false)                         \
    IF_BRANCHES_##kind(BODY_AT(body_##name##_true, n, kind, facts, e, true, false) \
        IF_LOOP_##shape(BODY_AT(body_##name##_back, n, kind, facts, e, false, true) \
                        BODY_AT(body_##name##_true_back, n, kind, facts, e, true, true)))
#define BODY_AT(label, n, kind, facts, e, sense, back)                            \
    label: {                                                                      \
        [[maybe_unused]] int count = rec->count;                                  \
        if (!((facts) & PURE) && K_##kind != K_CALL)                              \
            pc = rec->end;                                                        \
        else                                                                      \
            POISON(pc, PC_POISON);                                                \
        if (((facts) & (NAMES | STACK)) || K_##kind == K_DO || K_##kind == K_JUMP) \
            REGISTERS_OUT();                                                      \
        else                                                                      \
            POISON(sp, SP_POISON);                                                \
        if (((facts) & ARRAY) && K_##kind != K_CALL) {                            \
            operand[0] = (zword_t)a;                                              \
            operand[1] = (zword_t)b;                                              \
            operand[2] = (zword_t)c;                                              \
            operand[3] = (zword_t)d;                                              \
        }                                                                         \
        if (K_##kind == K_CALL) {                                                 \
            WIDE_OPERANDS(n)                                                      \
        }                                                                         \
        DO_##kind(e, facts, sense, back)                                          \
    }

// Runs the instruction at pc and what follows, from records where it can,
// until the run state says stop.
static void run_decoded()
{
#if QUIB_COMPUTED_GOTO
    if (run_labels[RUN_ILLEGAL] == nullptr) {
        for (auto &label : run_labels)
            label = &&run_illegal;
#define SET_LABEL(w, sense, back, n, name, ka, kb) \
        run_labels[opcodes.instruction_run(sense, back, n, (ka) * 4 + (kb))] = &&run_##name##_##ka##kb##w;
#define SET_LABELS_2(n, name, kind, facts, shape, e) WAYS(2, SET_LABEL, kind, shape, n, name)
#define SET_LABELS_1(n, name, kind, facts, shape, e) WAYS(1, SET_LABEL, kind, shape, n, name)
#define SET_LABELS_0(n, name, kind, facts, shape, e) WAYS(0, SET_LABEL, kind, shape, n, name)
        FORMS(SET_LABELS)
#define SET_RUN(name, label) run_labels[RUN_##name] = &&label;
        RECORD_RUNS(SET_RUN)
#define SET_REFERENCE(name, W) \
        run_labels[RUN_REFERENCE + 2 * REF_##name + REFERENCE_##W] = &&reference_##name##_##W;
        REFERENCES(SET_REFERENCE, LOCAL)
        REFERENCES(SET_REFERENCE, GLOBAL)
    }
#endif
    return_records[0].run = RUN_OF(RUN_RET_FALSE);
    return_records[1].run = RUN_OF(RUN_RET_TRUE);
    stop_record.run = RUN_OF(RUN_STOP);
    if (return_records[2].run != RUN_OF(RUN_UNKNOWN_RETURN)) {
        return_records[2].run = RUN_OF(RUN_UNKNOWN_RETURN);
        clear_return_points();
    }

    decoded *rec;
    unsigned long loop_sp = sp;
    unsigned int loop_fp = fp;
    zword_t *loop_locals = fp_locals;
    // The handlers' expressions name the first four operands a to d; those
    // that take the array find all of them in operand.
    unsigned int a, b, c, d;
    zword_t operand[8];
    unsigned int call_type, return_value;
    goto synchronise;

#if !QUIB_COMPUTED_GOTO
dispatch:
    switch (rec->run) {
#define CASE_ENTRY(w, sense, back, n, name, ka, kb) \
    case opcodes.instruction_run(sense, back, n, (ka) * 4 + (kb)): goto run_##name##_##ka##kb##w;
#define CASES_2(n, name, kind, facts, shape, e) WAYS(2, CASE_ENTRY, kind, shape, n, name)
#define CASES_1(n, name, kind, facts, shape, e) WAYS(1, CASE_ENTRY, kind, shape, n, name)
#define CASES_0(n, name, kind, facts, shape, e) WAYS(0, CASE_ENTRY, kind, shape, n, name)
        FORMS(CASES)
#define CASE_RUN(name, label) case RUN_##name: goto label;
        RECORD_RUNS(CASE_RUN)
#define CASE_REFERENCE(name, W) \
    case RUN_REFERENCE + 2 * REF_##name + REFERENCE_##W: goto reference_##name##_##W;
        REFERENCES(CASE_REFERENCE, LOCAL)
        REFERENCES(CASE_REFERENCE, GLOBAL)
    default: goto run_illegal;
    }
#endif

    FORMS(ENTRIES)
    OPCODES(BODY)

run_link:
    rec = rec->target;
    DISPATCH();
run_lookup:
    pc = lookup_address(rec);
    REGISTERS_OUT();
    goto synchronise;
run_jump_to:
    COUNT_INSTRUCTION()
    rec = rec->target;
    DISPATCH();
run_jump_back:
    COUNT_INSTRUCTION()
back_taken:
    rec = rec->target;
    STOP_CHECK();
    DISPATCH();
run_stop:
    pc = record_address(stopped_before);
    REGISTERS_OUT();
    stop_run();
    return;
run_illegal:
    COUNT_INSTRUCTION()
    pc = rec->end;
    fatal("Illegal operation");
run_ret_false:
    return_value = 0;
    goto leave_routine;
run_ret_true:
    return_value = 1;
    goto leave_routine;
run_unknown_return:
    // leave_routine took an empty return point's cells for the frame's:
    // the frame is just below loop_sp again, and ret does the return.
    loop_fp = (unsigned int)loop_sp - FRAME_CELLS - 1;
    loop_locals = FRAME_locals(loop_fp);
    REGISTERS_OUT();
    ret(return_value);
    goto synchronise;

    // The instructions that name their variable by a constant number (see
    // variable_reference), for a local and for a global.
#define READ_LOCAL() ((unsigned int)loop_locals[(short)rec->operand[0]])
#define WRITE_LOCAL(v) loop_locals[(short)rec->operand[0]] = (zword_t)(v);
#define READ_GLOBAL() global_at(rec->operand[0])
#define WRITE_GLOBAL(v)                                                           \
    {                                                                             \
        unsigned int v_ = (v);                                                    \
        zbyte_t *global_ = globals_base + rec->operand[0];                        \
        global_[0] = (zbyte_t)(v_ >> 8);                                          \
        global_[1] = (zbyte_t)v_;                                                 \
    }
// inc_chk and dec_chk count loops: a taken branch looks at the stop
// request, whichever way it goes.
#define REFERENCE_CHECK(name, step, W, suffix, sense, limit)                      \
    reference_##name##suffix##_##W: {                                             \
        COUNT_INSTRUCTION()                                                       \
        b = (limit);                                                              \
        unsigned int value_ = READ_##W();                                         \
        bool passed_ = step_check(value_, step, b);                               \
        WRITE_##W(value_)                                                         \
        TAKE_BRANCH(passed_, sense, true)                                         \
    }
#define REFERENCE_CHECKS(W, suffix, sense, limit)                                 \
    REFERENCE_CHECK(inc_chk, 1, W, suffix, sense, limit)                          \
    REFERENCE_CHECK(dec_chk, -1, W, suffix, sense, limit)
#define REFERENCE_LABELS(W)                                                       \
    reference_inc_##W:                                                            \
        COUNT_INSTRUCTION()                                                       \
        WRITE_##W(READ_##W() + 1)                                                 \
        rec++;                                                                    \
        DISPATCH();                                                               \
    reference_dec_##W:                                                            \
        COUNT_INSTRUCTION()                                                       \
        WRITE_##W(READ_##W() - 1)                                                 \
        rec++;                                                                    \
        DISPATCH();                                                               \
    REFERENCE_CHECKS(W, , false, operand_of(rec, rec, 1, loop_sp, loop_locals))                   \
    REFERENCE_CHECKS(W, _true, true, operand_of(rec, rec, 1, loop_sp, loop_locals))               \
    REFERENCE_CHECKS(W, _const, false, FETCH_0(1))                                \
    REFERENCE_CHECKS(W, _true_const, true, FETCH_0(1))                            \
    reference_store_##W:                                                          \
        COUNT_INSTRUCTION()                                                       \
        b = operand_of(rec, rec, 1, loop_sp, loop_locals);                                        \
        WRITE_##W(b)                                                              \
        rec++;                                                                    \
        DISPATCH();                                                               \
    reference_load_##W:                                                           \
        COUNT_INSTRUCTION()                                                       \
        store_for(rec, rec->store, READ_##W(), loop_sp, loop_locals);                             \
        rec++;                                                                    \
        DISPATCH();                                                               \
    reference_pull_##W:                                                           \
        COUNT_INSTRUCTION()                                                       \
        WRITE_##W(pop_for(rec, loop_sp))                                                \
        rec++;                                                                    \
        DISPATCH();
    REFERENCE_LABELS(LOCAL)
    REFERENCE_LABELS(GLOBAL)

    // A call: a is the packed address of the routine, b to d and operand
    // 4 to 7 the arguments (0 where none was given). The routine's entry
    // record, found for a before, gives its locals; the frame is call's,
    // its cells kept in return_points too. Anything else goes through
    // call_routine first: routine 0, a routine not found yet, little
    // stack left.
enter_routine: {
    decoded *routine = rec->target;
    unsigned long s = loop_sp;
    if (UNLIKELY(routine == nullptr || rec->routine != a || s < CALL_ROOM))
        goto call_routine;
enter_found: {
        unsigned int locals = routine->locals;
        uint64_t cells = FRAME_cells((unsigned int)(rec->count - 1) | call_type | routine->locals_field,
                                     loop_fp, rec->return_cells);
        zword_t *cell = stack + s - FRAME_CELLS;
        unsigned int f = s - FRAME_CELLS - 1;
        FRAME_write_cells(stack + f, cells);
        return_points[f].cells = cells;
        return_points[f].resume = rec + 1;
        loop_fp = f;
        loop_locals = cell;
        // The initial values before version 5 are in the record after
        // the routine's entry.
        write_locals(cell, routine->locals_from, (const zword_t *)(const void *)(routine + 1), locals, b, c,
                     d, operand, [rec] { return (unsigned int)rec->count - 1; });
        loop_sp = s - FRAME_CELLS - locals;
        rec = routine->target;
        DISPATCH();
    }
call_routine:
    if (a == 0) {
        if (call_type == CALL_STORE)
            store_for(rec, rec->store, 0, loop_sp, loop_locals);
        rec++;
        DISPATCH();
    }
    {
        // Finding the routine may forget every record (rec among them):
        // then the call goes through call, from what was taken out first.
        unsigned long return_pc = rec->end;
        int argc = rec->count;
        if (s >= CALL_ROOM && !is_scratch(rec)) {
            unsigned long generation = decode_generation;
            routine = find_routine(a);
            if (routine != nullptr && generation == decode_generation) {
                rec->target = routine;
                rec->routine = (zword_t)a;
                goto enter_found;
            }
        }
        operand[0] = (zword_t)a;
        operand[1] = (zword_t)b;
        operand[2] = (zword_t)c;
        operand[3] = (zword_t)d;
        pc = return_pc;
        REGISTERS_OUT();
        call(argc, operand, (int)call_type);
        goto synchronise;
    }
}

    // A return: to the record after the call when the frame is as that
    // call made it, through ret otherwise. fp is at most 1023, so that
    // the cells read lie inside the stack or the cells after it.
leave_routine: {
    unsigned int f = loop_fp;
    const return_point &point = return_points[f];
    uint64_t cells = FRAME_read_cells(stack + f);
    decoded *resume = point.resume;
    if (LIKELY(cells == point.cells)) {
        loop_sp = f + FRAME_CELLS + 1;
        unsigned int caller = FRAME_cells_caller(cells);
        loop_fp = caller;
        loop_locals = FRAME_locals(caller);
        if (FRAME_cells_type(cells) == CALL_STORE)
            store_for(resume - 1, resume[-1].store, return_value, loop_sp, loop_locals);
        rec = resume;
        DISPATCH();
    }
    REGISTERS_OUT();
    ret(return_value);
    goto synchronise;
}

    // Going on from pc, with sp and fp_locals the truth; from synchronise
    // after the stop request is looked at (lookups, scratch records, calls
    // and returns made through call and ret, whatever may go back), from
    // go_on after a handler that leaves pc after its instruction.
synchronise:
    if (UNLIKELY(stop_seen()))
        stop_run();
go_on:
    loop_sp = sp;
    loop_fp = fp;
    loop_locals = fp_locals;
    if (UNLIKELY(!interpreter_state))
        return;
    rec = find_decoded(pc);
    if (UNLIKELY(rec == nullptr))
        rec = decode_scratch(pc);
    DISPATCH();
}

// Runs instructions until quit, or until the routine of a nested call
// returns.
int interpret()
{
    interpreter_status = 1;
    interpreter_state = !halt;
    if (halt)
        return interpreter_status;
    run_decoded();
    return interpreter_status;
}
