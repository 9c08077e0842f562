// Decoded code, for the main loop (interpre.cpp) and the decoder and
// record store (operand.cpp) alone: the dispatch indexes and the facts of
// the opcode table, the decoded record, and the numbers of what runs one.
// No handler sees a record: this header is not part of extern.h.
#ifndef QUIB_DECODED_H
#define QUIB_DECODED_H

#include "extern.h"

// Dispatch index of an instruction: 2OP numbers 0x00-0x1f (long and
// variable form), VAR 0x20-0x3f, 1OP 0x40-0x4f, 0OP 0x50-0x5f, EXT 0x60-0x9f;
// 1OP 15 is OP_CALL_1N from version 5 on.
enum { OP_1OP = 0x40, OP_0OP = 0x50, OP_EXT = 0x60, OP_CALL_1N = 0xa0, OP_COUNT = 0xa1 };

// Facts of an instruction for the decoded path. PURE: its handler reads
// neither pc nor count and cannot end the run, so that pc is not set for
// it. ARRAY: its handler takes the operand array and the count rather than
// its first operands alone (operands not supplied read as 0). NAMES: its
// first operand is the number of the variable it works on (see
// variable_reference), which may be the top of the stack; NAMES_AS below
// says which labels it then gets. STACK: its handler pushes, pops or reads
// fp. Only these and the kinds that go on through pc have sp, fp and
// fp_locals set for them. JUMPS: its handler may take pc back to code run
// before (restart, restore, undo), so that the loop looks at the stop
// request after it. WIDE: a call that may have eight operands (a second
// type byte).
enum { PURE = 1, ARRAY = 2, NAMES = 4, STACK = 8, JUMPS = 16, WIDE = 32 };

// The labels of the instructions that name their variable by a constant
// (see variable_reference), each for a local and for a global: an
// instruction marked NAMES_AS(its label) in the opcode table has them.
// inc_chk and dec_chk have four each: the branch on a false condition,
// on a true one (two further on), and the same with a constant limit
// (four further on), which variable_reference adds.
#define REFERENCES(X, W)                                                          \
    X(inc, W) X(dec, W) X(store, W) X(load, W) X(pull, W)                         \
    X(inc_chk, W) X(dec_chk, W) X(inc_chk_true, W) X(dec_chk_true, W)             \
    X(inc_chk_const, W) X(dec_chk_const, W) X(inc_chk_true_const, W) X(dec_chk_true_const, W)
#define REFERENCE_ENUM(name, W) REF_##name,
enum { REFERENCES(REFERENCE_ENUM, ) REFERENCE_COUNT };
#define NAMES_AS(name) (NAMES | REF_##name << 8)
enum { REFERENCE_LOCAL, REFERENCE_GLOBAL };

enum { K_ILLEGAL, K_STORE, K_BRANCH, K_STORE_BRANCH, K_CALL, K_RET, K_JUMP, K_SIMPLE, K_DO };
enum { SHAPE_ALL, SHAPE_LOOP, SHAPE_ANY };

// What runs a record: a label of the main loop (computed goto), or the
// number of one (switch), picked from its dispatch index and the kinds of
// its operands.
#if QUIB_COMPUTED_GOTO
typedef const void *run_t;
#else
typedef unsigned short run_t;
#endif

// Kinds of a record's operands, and what the operand holds for each: the
// value; minus the local's number (local n is fp_locals[-n]); the global's
// offset from globals_base; nothing (a pop).
enum { K_CONST = 0, K_LOCAL = 1, K_GLOBAL = 2, K_STACK = 3 };

// Record flags.
enum { F_SENSE = 1,                     // the branch is taken when the condition is true
       F_PENDING = 2,                   // while its session lasts: target is yet to be found
       F_WIDE = 4,                      // operands 4 to 7 are in the record before it
       F_BACK = 8 };                    // a branch back whose label does not look at the stop request

// A decoded instruction: everything its handler needs, so that running it
// never reads the story's bytes again. A lookup record and a routine entry
// are records too, with fields of their own where an instruction's are of
// no use to them.
struct decoded {
    run_t run;
    decoded *target;                    // the taken branch, the jump or link, the routine called,
                                        // a routine entry's first instruction
    union {
        zword_t operand[4];             // unsupplied ones are constants 0
        uint64_t address;               // a lookup's: where it goes on
        zword_t locals_field;           // a routine entry's: the locals' field of its frame word
    };
    uint32_t end;                       // after the opcode and operands (pc for the handler)
    union {
        int32_t to;                     // while pending: the target's address less end
        uint32_t return_cells;          // a call's: FRAME_return_cells of its return address
    };
    zbyte_t index;                      // dispatch index
    union {
        zbyte_t count;                  // operands supplied
        zbyte_t locals;                 // a routine entry's
    };
    union {
        zbyte_t kinds;                  // of operands 0 to 3, two bits each, operand 0 lowest
        zbyte_t locals_from;            // a routine entry's: locals (zeros and the arguments),
                                        // or LOCALS_INITIAL plus locals
    };
    zbyte_t store;                      // the store variable
    zbyte_t length;                     // bytes of the opcode and operands
    zbyte_t flags;
    zword_t routine;                    // a call: the packed address target was found for
};

// The records that are not instructions of the story: the name of each
// one's number (RUN_ and the name) and its label in the main loop.
#define RECORD_RUNS(X)                                                            \
    X(LINK, run_link)                     /* go on with target */                 \
    X(LOOKUP, run_lookup)                 /* go on at the address in operand[]: through pc */ \
    X(JUMP_TO, run_jump_to)               /* a jump by a constant offset: to target */ \
    X(JUMP_BACK, run_jump_back)           /* the same, to an address not after its own */ \
    X(BACK, back_taken)                   /* a branch back's way to target: the stop check */ \
    X(ILLEGAL, run_illegal)                                                       \
    X(STOP, run_stop)                     /* see stop_record */                   \
    X(RET_FALSE, run_ret_false)           /* where a branch with offset 0 or 1 goes */ \
    X(RET_TRUE, run_ret_true)                                                     \
    X(UNKNOWN_RETURN, run_unknown_return) /* a return no call of a record made: through ret */ \
    X(ROUTINE, run_illegal)               /* a routine entry, never run */
#define RUN_ENUM(name, label) RUN_##name,
enum { RECORD_RUNS(RUN_ENUM)
       RUN_REFERENCE,                   // then two for each of REFERENCES: local, global
       RUN_FIRST_INSTRUCTION = RUN_REFERENCE + 2 * REFERENCE_COUNT };

// The facts of every dispatch index, gathered from the opcode table (in
// interpre.cpp, where it is a constant; here, for the decoder, the same
// object read at run time), and the number of what runs a record of an
// instruction: its index times VARIANTS plus its variant, the kinds of its
// first two operands (kind0 * 4 + kind1) when it has at most two, or
// VARIANT_ANY; the instructions that branch have numbers of their own for
// each way of branching: when the condition is true (sense 1) or false,
// and, for the tests that head loops, to an address not after their own
// (back 1: the taken branch looks at the stop request; numbered by
// loop_number after all the others). Every other instruction has the
// numbers of sense 0, back 0. They follow the records that are not
// instructions (RUN_FIRST_INSTRUCTION on).
const unsigned int VARIANTS = 17, VARIANT_ANY = 16;
struct opcode_facts {
    zbyte_t kind[OP_COUNT] = {};
    uint16_t facts[OP_COUNT] = {};
    zbyte_t stores[OP_COUNT] = {};
    zbyte_t shape[OP_COUNT] = {};
    zbyte_t loop_number[OP_COUNT] = {}; // of a LOOP row, counting from 0
    unsigned int loops = 0;
    constexpr unsigned int instruction_run(unsigned int sense, unsigned int back, unsigned int index,
                                           unsigned int variant) const
    {
        if (back)
            return RUN_FIRST_INSTRUCTION + (2 * OP_COUNT + sense * loops + loop_number[index]) * VARIANTS + variant;
        return RUN_FIRST_INSTRUCTION + (sense * OP_COUNT + index) * VARIANTS + variant;
    }
};
extern const opcode_facts opcodes;

#if QUIB_COMPUTED_GOTO
extern const void *run_labels[];          // filled by run_decoded on its first entry
#define RUN_OF(code) run_labels[code]
#else
#define RUN_OF(code) ((run_t)(code))
#endif

// The records the loop keeps: where a branch with offset 0 or 1 goes
// (RUN_RET_FALSE, RUN_RET_TRUE), and where a return no call of a record
// made goes (RUN_UNKNOWN_RETURN); and the loop's return points (see
// interpre.cpp), forgotten with the records.
extern decoded return_records[3];
void clear_return_points();

// The decoder and the record store (operand.cpp).
extern unsigned long decode_generation; // counts the flushes, so that a holder of a record can tell
extern decoded scratch[4];              // see decode_scratch
decoded *find_decoded(unsigned long address);
decoded *find_routine(unsigned int packed);
decoded *decode_scratch(unsigned long address);
unsigned long record_address(const decoded *r);

ALWAYS_INLINE bool is_scratch(const decoded *r)
{
    return r >= scratch && r < scratch + 4;
}

// Where a lookup record goes on.
ALWAYS_INLINE unsigned long lookup_address(const decoded *r)
{
    return (unsigned long)r->address;
}

#endif
