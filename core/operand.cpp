// The decoder and the record store: decode_instruction reads an
// instruction's bytes; the store keeps the records of code outside dynamic
// memory, decoded a session at a time, and the routine entries; the rest
// runs from scratch records. Then the stack's and the variables' fatal
// errors (fetching operands, storing results and taking branches are in
// the main loop and inline in the header).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decoded.h"

// An instruction as decode_instruction reads it.
struct instruction {
    unsigned int index;             // dispatch index
    int count;                      // operands supplied
    zbyte_t type[8];                // of each: 0 a word, 1 a byte, 2 a variable
    zword_t value[8];               // the constants, and the numbers of the variables
    int store;                      // the store variable, or -1
    int branch;                     // -1 none; else the sense: 1 branch on true, 0 on false
    int offset;                     // of the branch: 0 and 1 return false and true
    unsigned long end;              // after the opcode and operands, where store and branch bytes begin
    unsigned long next;             // after the store and branch bytes (a DO handler reads its own)
};

// The code bytes at an address: in the resident area the story's memory as
// it is now, past it the arena where it holds them and the page cache as
// read_code_byte reads them otherwise.
static unsigned long arena_end;

struct code_reader {
    unsigned long address;
    ALWAYS_INLINE unsigned int byte()
    {
        unsigned long at = address++;
        if (at < data_size)
            return datap[at];
        if (LIKELY(at < arena_end))
            return cache_arena[at];
        return read_code_byte_at(at);
    }
    ALWAYS_INLINE unsigned int word()
    {
        unsigned int high = byte();
        return (high << 8) | byte();
    }
};

// Four operand types from a type byte, most significant pair first.
static inline void unpack_types(unsigned int types, zbyte_t *type)
{
    type[0] = (zbyte_t)(types >> 6);
    type[1] = (zbyte_t)((types >> 4) & 3);
    type[2] = (zbyte_t)((types >> 2) & 3);
    type[3] = (zbyte_t)(types & 3);
}

// Reads the instruction at address: its form, opcode and operands up to
// the first omitted one, then the store and branch bytes its kind has.
// Nothing else changes but the page cache's registers.
static void decode_instruction(unsigned long address, instruction &in)
{
    code_reader r{address};
    zbyte_t type[8];
    int listed = 0;
    unsigned int opcode = r.byte();
    if (opcode < 0x80) {
        type[0] = (opcode & 0x40) ? 2 : 1;
        type[1] = (opcode & 0x20) ? 2 : 1;
        listed = 2;
        in.index = opcode & 0x1f;
    } else if (opcode < 0xb0) {
        type[0] = (zbyte_t)((opcode >> 4) & 3);
        listed = 1;
        in.index = OP_1OP + (opcode & 0x0f);
        if (in.index == OP_1OP + 0x0f && h_type >= 5)
            in.index = OP_CALL_1N;
    } else if (opcode < 0xc0) {
        if (opcode == 0xbe && h_type >= 5) {
            in.index = OP_EXT + (r.byte() & 0x3f);
            unpack_types(r.byte(), type);
            listed = 4;
        } else {
            in.index = OP_0OP + (opcode & 0x0f);
        }
    } else {
        in.index = opcode & 0x3f;
        unpack_types(r.byte(), type);
        listed = 4;
        // call_vs2 and call_vn2: a second type byte, which counts only
        // when the first names four operands.
        if (opcodes.facts[in.index] & WIDE) {
            unpack_types(r.byte(), type + 4);
            listed = 8;
        }
    }
    in.count = 0;
    for (int i = 0; i < listed && type[i] != 3; i++) {
        in.type[i] = type[i];
        in.value[i] = (zword_t)(type[i] == 0 ? r.word() : r.byte());
        in.count++;
    }
    in.end = r.address;
    unsigned int kind = opcodes.kind[in.index];
    in.store = opcodes.stores[in.index] ? (int)r.byte() : -1;
    in.branch = -1;
    if (kind == K_BRANCH || kind == K_STORE_BRANCH) {
        unsigned int first = r.byte();
        in.branch = first >> 7;
        in.offset = (first & 0x40) ? (int)(first & 0x3f) : long_branch_offset(first, r.byte());
    }
    in.next = r.address;
}

// ---------------------------------------------------------------- records

// The records, and for each page of code an index: per byte address the
// record number + 1 of the instruction there, or with ROUTINE_SLOT that of
// the routine entry whose header is there. When the records are used up,
// everything is forgotten (flush_decoded) and decoding starts again.
// The store has room for a record for every two bytes of the story's code
// (code takes about one for every three or four), so that all of it fits
// and nothing is forgotten; never fewer than MIN_RECORDS, never more than
// MAX_RECORDS (10 MB, more than the largest story needs). Only code that
// decodes far more (jumps into the middle of instructions) fills it.
enum { MIN_RECORDS = 1 << 16,           // 2.5 MB
       MAX_RECORDS = 1 << 18,
       SESSION_RECORDS = 4096 };        // the most one session may add
const uint32_t ROUTINE_SLOT = 0x80000000u;
static decoded *records;
static unsigned long record_count, record_capacity;
static uint32_t **page_slots;
static unsigned long slot_pages;
unsigned long decode_generation;
int decoded_code = 1;

// Instructions that start at code_start (the end of dynamic memory) or
// later, and at least MAX_INSTRUCTION_BYTES before the end of the pages
// the file has, are decoded; no read of their bytes can fail.
static unsigned long code_start, code_end;

static ALWAYS_INLINE bool decodable(unsigned long address)
{
    return address >= code_start && address < code_end;
}

void init_decoded()
{
    free_decoded();
    unsigned long story_pages = (story_size + PAGE_SIZE - 1) / PAGE_SIZE;
    arena_end = cache_arena ? story_pages * PAGE_SIZE : 0;
    if (!decoded_code)
        return;
    unsigned long end = readable_end();
    slot_pages = (end + PAGE_SIZE - 1) / PAGE_SIZE;
    page_slots = (uint32_t **)calloc(slot_pages + 1, sizeof *page_slots);
    unsigned long code_bytes = end > h_restart_size ? end - h_restart_size : 0;
    record_capacity = code_bytes / 2;
    if (record_capacity < MIN_RECORDS)
        record_capacity = MIN_RECORDS;
    if (record_capacity > MAX_RECORDS)
        record_capacity = MAX_RECORDS;
    records = (decoded *)malloc(record_capacity * sizeof *records);
    if (page_slots == nullptr || records == nullptr) {
        free_decoded();
        return;
    }
    code_start = h_restart_size;
    code_end = end >= MAX_INSTRUCTION_BYTES ? end - MAX_INSTRUCTION_BYTES + 1 : 0;
}

void flush_decoded()
{
    for (unsigned long page = 0; page < slot_pages; page++)
        if (page_slots[page])
            memset(page_slots[page], 0, PAGE_SIZE * sizeof **page_slots);
    record_count = 0;
    decode_generation++;
    clear_return_points();
}

void free_decoded()
{
    // Only calls of records write return points.
    if (records != nullptr)
        clear_return_points();
    for (unsigned long page = 0; page < slot_pages; page++)
        free(page_slots[page]);
    free(page_slots);
    free(records);
    page_slots = nullptr;
    records = nullptr;
    slot_pages = record_count = 0;
    code_start = code_end = 0;
    arena_end = 0;
    decode_generation++;
}

// Room for n more records, after a flush if need be.
static bool reserve(unsigned long n)
{
    if (records == nullptr)
        return false;
    if (record_count + n > record_capacity)
        flush_decoded();
    return true;
}

static decoded *new_record()
{
    decoded *r = &records[record_count++];
    memset(r, 0, sizeof *r);
    return r;
}

static ALWAYS_INLINE uint32_t slot_at(unsigned long address)
{
    const uint32_t *slots = page_slots[address >> PAGE_SHIFT];
    return slots ? slots[address & PAGE_MASK] : 0;
}

// The page's index, made on first use; null when memory is short.
static uint32_t *slots_for(unsigned long address)
{
    uint32_t *&slots = page_slots[address >> PAGE_SHIFT];
    if (slots == nullptr)
        slots = (uint32_t *)calloc(PAGE_SIZE, sizeof *slots);
    return slots;
}

// The record of the instruction at a decodable address, if it has one.
static ALWAYS_INLINE decoded *indexed(unsigned long address)
{
    uint32_t slot = slot_at(address);
    return slot != 0 && !(slot & ROUTINE_SLOT) ? records + slot - 1 : nullptr;
}

// A record that goes on at address through pc (code not decoded yet, or
// not decodable: a scratch record takes it).
static void set_lookup(decoded *r, unsigned long address)
{
    r->run = RUN_OF(RUN_LOOKUP);
    r->address = address;
}

static decoded *lookup_record(unsigned long address)
{
    decoded *r = new_record();
    set_lookup(r, address);
    return r;
}

static void set_operand(decoded *r, int i, unsigned int type, unsigned int value)
{
    unsigned int kind = K_CONST;
    if (type == 2) {
        kind = value == 0 ? K_STACK : value < 16 ? K_LOCAL : K_GLOBAL;
        value = value == 0 ? 0 : value < 16 ? (unsigned int)-(int)value : 2 * value;
    }
    r->operand[i] = (zword_t)value;
    r->kinds |= (zbyte_t)(kind << (2 * i));
}

// An instruction that names the variable it works on by a constant number
// from 1 to 255 (inc, dec, inc_chk, dec_chk, store, load, pull) runs by a
// label of its own for a local or a global, the number made the place in
// operand 0 as for an operand of that kind. Other numbers (0 names the top
// of the stack, in place) and variables holding the number take its
// ordinary entries. Returns the label's number, or 0.
static unsigned int variable_reference(const instruction &in, decoded *r)
{
    if (!(opcodes.facts[in.index] & NAMES) || in.type[0] == 2 || in.value[0] == 0 || in.value[0] > 255)
        return 0;
    unsigned int n = in.value[0], which = opcodes.facts[in.index] >> 8;
    r->operand[0] = (zword_t)(n < 16 ? (unsigned int)-(int)n : 2 * n);
    if (which == REF_inc_chk || which == REF_dec_chk)
        which += (in.branch > 0 ? 2 : 0) + (in.type[1] != 2 ? 4 : 0);
    return RUN_REFERENCE + 2 * which + (n < 16 ? REFERENCE_LOCAL : REFERENCE_GLOBAL);
}

// The spare records after a jump back (see invert_loop).
enum { LOOP_SPARES = 3 };

// A pending record's target address.
static ALWAYS_INLINE unsigned long target_address(const decoded *r)
{
    return r->end + (unsigned long)(long)r->to;
}

// The variant of an instruction's record: see instruction_run.
static unsigned int record_variant(const decoded *r)
{
    return r->count > 2 ? VARIANT_ANY : (r->kinds & 3) * 4 + ((r->kinds >> 2) & 3);
}

// Fills r, all zeros, with the instruction decoded at address, and the
// record before it with its operands 4 to 7 if it has more than four (a
// link to r). A branch or jump target is left pending.
static void fill_instruction(const instruction &in, unsigned long address, decoded *r)
{
    if (in.count > 4) {
        decoded *more = r - 1;
        more->run = RUN_OF(RUN_LINK);
        for (int i = 4; i < in.count; i++)
            set_operand(more, i - 4, in.type[i], in.value[i]);
        more->target = r;
        r->flags |= F_WIDE;
    }
    r->index = (zbyte_t)in.index;
    r->count = (zbyte_t)in.count;
    r->end = (uint32_t)in.end;
    r->length = (zbyte_t)(in.end - address);
    r->store = (zbyte_t)(in.store >= 0 ? in.store : 0);
    for (int i = 0; i < in.count && i < 4; i++)
        set_operand(r, i, in.type[i], in.value[i]);
    unsigned int code;
    unsigned int kind = opcodes.kind[in.index];
    if (kind == K_ILLEGAL) {
        code = RUN_ILLEGAL;
    } else if (kind == K_JUMP && in.type[0] != 2) {
        r->to = (short)in.value[0] - 2;
        r->flags |= F_PENDING;
        code = target_address(r) <= address ? RUN_JUMP_BACK : RUN_JUMP_TO;
    } else if ((code = variable_reference(in, r)) != 0) {
    } else {
        bool back = in.branch >= 0 && in.offset != 0 && in.offset != 1 &&
                    in.next + (unsigned long)(in.offset - 2) <= address;
        unsigned int shape = opcodes.shape[in.index];
        // A branch back with no labels of its own takes a stop check on
        // its way (see decode_session).
        if (back && shape != SHAPE_LOOP) {
            r->flags |= F_BACK;
            back = false;
        }
        unsigned int variant = shape == SHAPE_ANY ? VARIANT_ANY : record_variant(r);
        code = opcodes.instruction_run(in.branch > 0 ? 1 : 0, back, in.index, variant);
        // A call's frame cells of the return address.
        if (kind == K_CALL)
            r->return_cells = FRAME_return_cells(in.end);
    }
    if (in.branch >= 0) {
        if (in.branch)
            r->flags |= F_SENSE;
        if (in.offset == 0 || in.offset == 1) {
            r->target = &return_records[in.offset];
        } else {
            r->to = (int32_t)(in.next - in.end) + in.offset - 2;
            r->flags |= F_PENDING;
        }
    }
    r->run = RUN_OF(code);
}

// The record of an instruction decoded at address, in the store (after
// the record of its operands 4 to 7, if it has more than four).
static decoded *add_instruction(const instruction &in, unsigned long address)
{
    if (in.count > 4)
        new_record();
    decoded *r = new_record();
    fill_instruction(in, address, r);
    return r;
}

// Code that has no record runs from scratch records, decoded from the
// story's memory each time it runs: the instruction (after its operands 4
// to 7), a lookup of the address after it and one of its branch or jump
// target. Their calls go through call, with no return point: the return
// comes back through pc.
decoded scratch[4];

decoded *decode_scratch(unsigned long address)
{
    instruction in;
    decode_instruction(address, in);
    memset(scratch, 0, sizeof scratch);
    decoded *r = &scratch[1];
    fill_instruction(in, address, r);
    set_lookup(&scratch[2], in.next);
    if (r->flags & F_PENDING) {
        r->flags &= (zbyte_t)~F_PENDING;
        set_lookup(&scratch[3], target_address(r));
        r->target = &scratch[3];
    }
    return r;
}

// Decodes the instructions from address on, to the first that does not go
// on to the next (a return, a jump, an illegal one, one whose handler does
// everything itself), or up to one decoded already, or to code that is not
// decodable, or to the session's limit. Branch and jump targets go on
// work; they are found (or decoded) when the session ends. A jump back
// has a spare record after it (see invert_loop).

static void decode_run(unsigned long address, unsigned long limit, unsigned long *work, int &pending)
{
    for (;;) {
        if (record_count + 1 + LOOP_SPARES > limit || !decodable(address)) {
            lookup_record(address);
            return;
        }
        if (decoded *existing = indexed(address)) {
            decoded *link = new_record();
            link->run = RUN_OF(RUN_LINK);
            link->target = existing;
            return;
        }
        uint32_t *slots = slots_for(address);
        if (slots == nullptr) {
            lookup_record(address);
            return;
        }
        instruction in;
        decode_instruction(address, in);
        decoded *r = add_instruction(in, address);
        if (slots[address & PAGE_MASK] == 0)
            slots[address & PAGE_MASK] = (uint32_t)(r - records) + 1;
        if (r->flags & F_PENDING)
            work[pending++] = target_address(r);
        if (r->run == RUN_OF(RUN_JUMP_BACK))
            for (int i = 0; i < LOOP_SPARES; i++)
                new_record()->run = RUN_OF(RUN_ILLEGAL);
        unsigned int kind = opcodes.kind[in.index];
        if (kind == K_ILLEGAL || kind == K_RET || kind == K_JUMP || kind == K_DO)
            return;
        address = in.next;
    }
}

// The address of the instruction a record runs, going through links.
unsigned long record_address(const decoded *r)
{
    while (r->run == RUN_OF(RUN_LINK))
        r = r->target;
    if (r->run == RUN_OF(RUN_LOOKUP))
        return lookup_address(r);
    return r->end - r->length;
}

// Whether a record runs a test that heads loops by its own label (not a
// label of variable_reference, not a link or a lookup).
static bool loop_test(const decoded *r)
{
    if (opcodes.shape[r->index] != SHAPE_LOOP)
        return false;
    unsigned int sense = r->flags & F_SENSE ? 1 : 0, variant = record_variant(r);
    return r->run == RUN_OF(opcodes.instruction_run(sense, 0, r->index, variant)) ||
           r->run == RUN_OF(opcodes.instruction_run(sense, 1, r->index, variant));
}

// A loop that ends in a jump back to a test ("while" and "for" loops), or
// to one or two instructions that store or change a variable (the loop's
// step, the test's operand) and then the test, runs them in the jump's
// place: the jump's record and the spare records after it become copies
// of them, the test's with the opposite sense, its taken branch going on
// after the test (a branch back, which looks at the stop request), then a
// link to where the test branches. This is done only where the test
// branches forward past the jump (or returns), so that the link is no way
// back. One dispatch less each time round pays for the stop check. Builds
// that count instructions keep the jump, which counts as one of its own.
[[maybe_unused]] static void invert_loop(decoded *jump)
{
    // The instructions before the test that move with it.
    const decoded *moved[LOOP_SPARES - 1], *test = jump->target;
    int moves = 0;
    for (; moves < LOOP_SPARES - 1; moves++) {
        unsigned int kind = opcodes.kind[test->index];
        if ((kind != K_STORE && kind != K_SIMPLE) || test->run == RUN_OF(RUN_LINK) ||
            test->run == RUN_OF(RUN_LOOKUP) || (test->flags & F_WIDE))
            break;
        moved[moves] = test;
        for (test++; test->run == RUN_OF(RUN_LINK);)
            test = test->target;
    }
    if (!loop_test(test))
        return;
    const decoded *exit = test->target;
    bool returns = exit >= return_records && exit < return_records + 2;
    if (!returns && record_address(exit) <= jump->end - jump->length)
        return;
    decoded *at = jump;
    for (int i = 0; i < moves; i++)
        *at++ = *moved[i];
    unsigned int sense = test->flags & F_SENSE ? 1 : 0;
    *at = *test;
    at->run = RUN_OF(opcodes.instruction_run(1 - sense, 1, test->index, record_variant(test)));
    at->flags ^= F_SENSE;
    at->target = const_cast<decoded *>(test) + 1;
    at[1].run = RUN_OF(RUN_LINK);
    at[1].target = const_cast<decoded *>(exit);
}

// Decodes the code at a decodable address that has no record yet, and the
// code its branches reach, as far as one session goes; returns the record
// of the instruction at address (null when it cannot have one).
static decoded *decode_session(unsigned long address)
{
    if ((slot_at(address) & ROUTINE_SLOT) || !reserve(SESSION_RECORDS))
        return nullptr;
    static unsigned long work[SESSION_RECORDS];
    unsigned long first = record_count;
    unsigned long limit = first + SESSION_RECORDS / 2;
    int pending = 0;
    work[pending++] = address;
    while (pending > 0) {
        unsigned long at = work[--pending];
        if (!decodable(at) || indexed(at))
            continue;
        if (record_count + 1 + LOOP_SPARES > limit && at != address)
            break;
        decode_run(at, limit, work, pending);
    }
    // Every target found, or a record that looks it up when it is taken.
    unsigned long added = record_count;
    for (unsigned long i = first; i < added; i++) {
        decoded *r = &records[i];
        if (!(r->flags & F_PENDING))
            continue;
        r->flags &= (zbyte_t)~F_PENDING;
        unsigned long to = target_address(r);
        decoded *t = decodable(to) ? indexed(to) : nullptr;
        r->target = t ? t : lookup_record(to);
        if (t != nullptr && (r->flags & F_BACK)) {
            decoded *back = new_record();
            back->run = RUN_OF(RUN_BACK);
            back->target = t;
            r->target = back;
        }
    }
#if !QUIB_INSTRUCTION_LIMIT
    for (unsigned long i = first; i < added; i++)
        if (records[i].run == RUN_OF(RUN_JUMP_BACK))
            invert_loop(&records[i]);
#endif
    return indexed(address);
}

// The record of the instruction at address, decoded now if need be; null
// for code that runs from scratch records.
decoded *find_decoded(unsigned long address)
{
    if (!decodable(address))
        return nullptr;
    if (decoded *r = indexed(address))
        return r;
    return decode_session(address);
}

// The entry of the routine at a packed address, decoded now if need be;
// null when call is to call it (code not decodable, more than
// 15 locals). May flush: a caller holding a record checks decode_generation.
NOINLINE decoded *find_routine(unsigned int packed)
{
    unsigned long address = routine_address(packed);
    if (!decodable(address))
        return nullptr;
    if (uint32_t slot = slot_at(address); slot & ROUTINE_SLOT)
        return records + (slot & ~ROUTINE_SLOT) - 1;
    code_reader r{address};
    unsigned int locals = r.byte();
    if (locals > 15)
        return nullptr;
    unsigned long start = address + 1 + (h_type < 5 ? 2 * locals : 0);
    if (!decodable(start) || !reserve(SESSION_RECORDS + 2))
        return nullptr;
    decoded *entry = new_record();
    entry->run = RUN_OF(RUN_ROUTINE);
    entry->locals = (zbyte_t)locals;
    entry->locals_from = (zbyte_t)locals;
    entry->locals_field = (zword_t)frame_word(0, 0, locals);
    if (h_type < 5) {
        zword_t initial[sizeof(decoded) / sizeof(zword_t)] = {};
        for (unsigned int i = 0; i < locals; i++)
            initial[i] = (zword_t)r.word();
        memcpy((void *)new_record(), initial, sizeof initial);
        entry->locals_from = (zbyte_t)(LOCALS_INITIAL + locals);
    }
    // The room reserved above keeps this from flushing.
    entry->target = find_decoded(start);
    if (entry->target == nullptr)
        return nullptr;
    uint32_t *slots = slot_at(address) == 0 ? slots_for(address) : nullptr;
    if (slots)
        slots[address & PAGE_MASK] = (uint32_t)(entry - records + 1) | ROUTINE_SLOT;
    return entry;
}

// ---------------------------------------------------------------- errors

void stack_overflow()
{
    fatal("Stack overflow");
}

void stack_underflow()
{
    fatal("Stack underflow");
}

void bad_variable()
{
    fatal("Bad variable number");
}
