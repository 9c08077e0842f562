// Properties, and the instructions that read, write, copy and search
// tables. Property lists are read in the resident area, each byte checked
// against it; walks over them are bounded by its size.
#include "extern.h"

#include <cstdlib>
#include <cstring>

void data_write_outside()
{
    fatal("Attempted write out of data area");
}

static inline unsigned int property_byte(unsigned long address)
{
    if (UNLIKELY(address >= data_size))
        fatal("Property table outside the data area");
    return datap[address];
}

// One entry of a property list: its number, the address of its data and
// its size. A long-form size field of 0 means 64 bytes.
struct property_entry {
    unsigned int number;
    unsigned long data;
    unsigned int size;
};

static property_entry read_entry(unsigned long position)
{
    property_entry entry;
    unsigned int header = property_byte(position);
    entry.number = header & property_mask;
    if (h_type < 4) {
        entry.size = ((header & property_size_mask) >> 5) + 1;
        entry.data = (position + 1) & 0xffff;
    } else if (header & 0x80) {
        entry.size = property_byte((position + 1) & 0xffff) & 0x3f;
        if (entry.size == 0)
            entry.size = 64;
        entry.data = (position + 2) & 0xffff;
    } else {
        entry.size = (header & 0x40) ? 2 : 1;
        entry.data = (position + 1) & 0xffff;
    }
    return entry;
}

static inline unsigned long next_entry(const property_entry &entry)
{
    return (entry.data + entry.size) & 0xffff;
}

// The first entry of a property table: past its name-length byte and the name.
static unsigned long first_entry_of(unsigned long table)
{
    return (table + 1 + 2 * property_byte(table)) & 0xffff;
}

static unsigned long first_entry(unsigned int obj)
{
    return first_entry_of(object_property_table(obj));
}

// ------------------------------------------------------------ lookup caches

zbyte_t *lookup_marks;

// The marks set since the last flush, so that a flush clears just those
// (all of them once more were set than the log holds).
enum { MARK_LOG = 4096 };
static uint32_t mark_log[MARK_LOG];
static unsigned long marks_set;

bool mark_read(unsigned long position)
{
    if (position >= data_size)
        return true;
    if (!(lookup_marks[position] & MARK_READ)) {
        lookup_marks[position] |= MARK_READ;
        if (marks_set < MARK_LOG)
            mark_log[marks_set] = (uint32_t)position;
        marks_set++;
    }
    return position - h_globals_offset >= 480;
}

// Emptying the property cache is a new generation in the slots' keys (0
// is never one, so that the slots start empty).
property_slot property_slots[PROPERTY_SLOTS];
uint32_t property_generation = 1u << 24;

static void flush_property_cache()
{
    property_generation += 1u << 24;
    if (property_generation == 0) {
        memset(property_slots, 0, sizeof property_slots);
        property_generation = 1u << 24;
    }
}

// Flags 2's low byte stays marked, so that a write to it comes to
// marked_byte_written.
static void mark_header_flags()
{
    if (data_size > H_FLAGS + 1)
        lookup_marks[H_FLAGS + 1] |= MARK_FLAGS;
}

void init_lookup_caches()
{
    free(lookup_marks);
    // Two spare marks: a write is checked byte by byte up to data_size.
    lookup_marks = (zbyte_t *)calloc(data_size + 2, 1);
    if (lookup_marks == nullptr)
        fatal("Insufficient memory to play game");
    marks_set = 0;
    mark_header_flags();
    flush_property_cache();
    flush_text_cache();
    flush_dictionary_cache();
}

void free_lookup_caches()
{
    free(lookup_marks);
    lookup_marks = nullptr;
    marks_set = 0;
    flush_property_cache();
    free_text_cache();
    free_dictionary_cache();
}

void flush_lookup_caches()
{
    if (lookup_marks != nullptr) {
        if (marks_set > MARK_LOG)
            memset(lookup_marks, 0, data_size + 2);
        else
            for (unsigned long i = 0; i < marks_set; i++)
                lookup_marks[mark_log[i]] = 0;
        mark_header_flags();
    }
    marks_set = 0;
    flush_property_cache();
    flush_text_cache();
    flush_dictionary_cache();
}

NOINLINE void marked_byte_written(unsigned long address)
{
    zbyte_t mark = lookup_marks[address];
    if (mark & MARK_FLAGS)
        flags_written();
    if (mark & MARK_READ)
        flush_lookup_caches();
}

// Walks obj's list to the first entry whose number is not above prop (low
// eight bits); found tells whether it is prop itself. Every byte read is
// checked against the data area, and every byte the result depends on is
// marked (see mark_read): the table pointer, the name length and each
// entry's header and size bytes up to the one found.
static property_entry walk_properties(unsigned int obj, unsigned int prop, bool *found,
                                      bool *keep)
{
    unsigned long limit = data_size;
    unsigned long pointer = object_property_pointer(obj);
    unsigned long table = get_word(pointer);
    *keep = mark_read(pointer) & mark_read(pointer + 1);
    unsigned long position = first_entry_of(table);
    *keep &= mark_read(table);
    for (;;) {
        property_entry entry = read_entry(position);
        *keep &= mark_read(position);
        if (h_type >= 4 && (datap[position] & 0x80))
            *keep &= mark_read((position + 1) & 0xffff);
        if (entry.number <= prop) {
            *found = entry.number == prop;
            return entry;
        }
        if (UNLIKELY(limit-- == 0))
            fatal("Property list has no end");
        position = next_entry(entry);
    }
}

// The entry of (obj, prop) walked for, and kept in its slot if it can be.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static property_entry walk_and_keep(unsigned int obj, unsigned int prop, bool *found,
                                    property_slot &slot, uint32_t key)
{
    bool keep;
    property_entry entry = walk_properties(obj, prop, found, &keep);
    if (keep) {
        slot.key = key;
        slot.number = (zbyte_t)entry.number;
        slot.data = (zword_t)entry.data;
        slot.size = (zbyte_t)entry.size;
    }
    return entry;
}

// The entry of (obj, prop) from the cache, or walked for and kept.
static ALWAYS_INLINE property_entry find_property(unsigned int obj, unsigned int prop, bool *found)
{
    prop &= 0xff;
    uint32_t key = ((uint32_t)obj << 8 | prop) | property_generation;
    property_slot &slot = property_slots[(obj * 64 + prop) & (PROPERTY_SLOTS - 1)];
    if (LIKELY(slot.key == key)) {
        property_entry entry;
        entry.number = slot.number;
        entry.data = slot.data;
        entry.size = slot.size;
        *found = entry.number == prop;
        return entry;
    }
    return walk_and_keep(obj, prop, found, slot, key);
}

static inline unsigned int entry_value(const property_entry &entry)
{
    if (entry.size == 1)
        return property_byte(entry.data);
    return (property_byte(entry.data) << 8) | property_byte((entry.data + 1) & 0xffff);
}

// The readers, which return the value the instruction stores, for what
// the fast paths leave.
unsigned int load_property_checked(unsigned int obj, unsigned int prop)
{
    if (obj == 0)
        return 0;
    bool found;
    property_entry entry = find_property(obj, prop, &found);
    if (found)
        return entry_value(entry);
    unsigned long address = (h_objects_offset + 2 * (prop - 1)) & 0xffff;
    if (UNLIKELY(address + 2 > data_size))
        fatal("Property number out of range");
    return get_word(address);
}

void store_property_checked(unsigned int obj, unsigned int prop, unsigned int value)
{
    if (obj == 0)
        return;
    bool found;
    property_entry entry = find_property(obj, prop, &found);
    if (!found)
        fatal("No such property");
    if (entry.size == 1) {
        check_data_write(entry.data, 1);
        datap[entry.data] = (zbyte_t)value;
    } else {
        check_data_write(entry.data, 2);
        set_word(entry.data, value);
    }
}

unsigned int load_next_property_checked(unsigned int obj, unsigned int prop)
{
    if (obj == 0)
        return 0;
    if ((prop & 0xff) == 0)
        return read_entry(first_entry(obj)).number;
    bool found;
    property_entry entry = find_property(obj, prop, &found);
    if (!found)
        fatal("No such property");
    return read_entry(next_entry(entry)).number;
}

unsigned int load_property_address_checked(unsigned int obj, unsigned int prop)
{
    if (obj == 0)
        return 0;
    bool found;
    property_entry entry = find_property(obj, prop, &found);
    return found ? (unsigned int)entry.data : 0;
}

unsigned int load_property_length(unsigned int addr)
{
    if (addr == 0)
        return 0;
    unsigned long address = (addr - 1) & 0xffff;
    unsigned int header = read_data_byte(&address);
    unsigned int size;
    if (h_type < 4)
        size = (header >> 5) + 1;
    else if (header & 0x80)
        size = (header & 0x3f) == 0 ? 64 : header & 0x3f;
    else
        size = (header & 0x40) ? 2 : 1;
    return size;
}

// copy_table: with second 0 it zeroes; a negative size copies forwards
// whatever the overlap; a positive size copies as if through a buffer.
void move_data(unsigned int first, unsigned int second, unsigned int size)
{
    first &= 0xffff;
    second &= 0xffff;
    size &= 0xffff;
    if (first == second || size == 0)
        return;
    if (second == 0) {
        for (unsigned int i = 0; i < size; i++)
            store_byte(first, i, 0);
        return;
    }
    auto copy_byte = [&](unsigned int i) {
        unsigned long from = first + i;
        store_byte(second, i, read_data_byte(&from));
    };
    int count = (short)size;
    if (count < 0) {
        for (int i = 0; i < -count; i++)
            copy_byte(i);
    } else if (second < first) {
        for (int i = 0; i < count; i++)
            copy_byte(i);
    } else {
        for (int i = count - 1; i >= 0; i--)
            copy_byte(i);
    }
}

void scan_data(int count, zword_t *operand)
{
    unsigned int x = operand[0];
    unsigned long table = operand[1];
    unsigned int length = operand[2];
    unsigned int form = count < 4 ? 0x82 : operand[3];
    unsigned int step = form & 0x7f;
    for (unsigned int i = 0; i < length; i++) {
        unsigned long address = table;
        unsigned int value = (form & 0x80) ? read_data_word(&address) : read_data_byte(&address);
        if (value == x) {
            store_operand(table & 0xffff);
            conditional_jump(1);
            return;
        }
        table = (table + step) & 0xffff;
    }
    store_operand(0);
    conditional_jump(0);
}
