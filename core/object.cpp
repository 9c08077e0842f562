// The object tree and attributes. Records live in the resident area; every
// record address is checked against it before use. Object 0 is nothing:
// it has no parent, sibling or child and no attributes, and changes to it
// are ignored.
#include "extern.h"

enum { PARENT = OBJECT_PARENT, SIBLING = OBJECT_SIBLING, CHILD = OBJECT_CHILD };

static inline unsigned long record_size()
{
    return h_type < 4 ? 9 : 14;
}

// Where the record of obj would lie, modulo 65536, inside the data area or not.
static inline unsigned long record_address(unsigned int obj)
{
    if (h_type < 4)
        return (h_objects_offset + 62 + 9 * (obj - 1)) & 0xffff;
    return (h_objects_offset + 126 + 14 * (obj - 1)) & 0xffff;
}

unsigned long get_object_address(unsigned int obj)
{
    unsigned long address = record_address(obj);
    if (UNLIKELY(address + record_size() > data_size))
        fatal("Object number out of range");
    return address;
}

// Whether obj can be an object without any instruction naming it: not 0,
// at most 255 in versions 1 to 3 (their tree links objects by a byte), and
// with its record inside the data area.
int is_object(unsigned int obj)
{
    obj &= 0xffff;
    if (obj == 0 || (h_type < 4 && obj > 255))
        return 0;
    return record_address(obj) + record_size() <= data_size;
}

unsigned int read_object(unsigned long address, int which)
{
    if (h_type < 4)
        return datap[address + 4 + which];
    return get_word(address + 6 + 2 * which);
}

void write_object(unsigned long address, int which, unsigned int value)
{
    if (h_type < 4) {
        check_data_write(address + 4 + which, 1);
        datap[address + 4 + which] = (zbyte_t)value;
    } else {
        check_data_write(address + 6 + 2 * which, 2);
        set_word(address + 6 + 2 * which, value);
    }
}

unsigned long object_property_pointer(unsigned int obj)
{
    return get_object_address(obj) + (h_type < 4 ? 7 : 12);
}

unsigned long object_property_table(unsigned int obj)
{
    return get_word(object_property_pointer(obj));
}

void init_objects()
{
    unsigned long first = (unsigned long)h_objects_offset + (h_type < 4 ? 62 : 126);
    object_size = (unsigned int)record_size();
    object_offset = first - object_size;
    object_count = first + object_size <= data_size ? (data_size - first) / object_size : 0;
}

// The tree readers and the attributes for the objects the fast paths
// leave: object 0, and numbers whose record is not wholly inside datap.
unsigned int load_object_link_checked(unsigned int obj, int which)
{
    return obj == 0 ? 0 : read_object(get_object_address(obj), which);
}

// Detaches obj from its parent's child list. A chain that ends without
// reaching obj stops there; a chain longer than the object table can hold
// has a loop in it.
static void detach(unsigned int obj, unsigned long address)
{
    unsigned int parent = read_object(address, PARENT);
    if (parent == 0)
        return;
    unsigned long parent_address = get_object_address(parent);
    unsigned int sibling = read_object(address, SIBLING);
    unsigned int child = read_object(parent_address, CHILD);
    if (child == obj) {
        write_object(parent_address, CHILD, sibling);
    } else {
        unsigned long limit = data_size / record_size();
        unsigned int x = child;
        while (x != 0) {
            unsigned long x_address = get_object_address(x);
            unsigned int next = read_object(x_address, SIBLING);
            if (next == obj) {
                write_object(x_address, SIBLING, sibling);
                break;
            }
            if (UNLIKELY(limit-- == 0))
                fatal("Object sibling chain loops");
            x = next;
        }
    }
    write_object(address, PARENT, 0);
    write_object(address, SIBLING, 0);
}

void insert_object(unsigned int obj, unsigned int dest)
{
    if (obj == 0 || dest == 0)
        return;
    unsigned long address = get_object_address(obj);
    unsigned long dest_address = get_object_address(dest);
    detach(obj, address);
    write_object(address, PARENT, dest);
    unsigned int first = read_object(dest_address, CHILD);
    write_object(dest_address, CHILD, obj);
    if (first != 0)
        write_object(address, SIBLING, first);
}

void remove_object(unsigned int obj)
{
    if (obj != 0)
        detach(obj, get_object_address(obj));
}

// The byte holding attribute attr of obj, checked against the data area.
static inline unsigned long attribute_byte(unsigned int obj, unsigned int attr)
{
    unsigned long address = (get_object_address(obj) + (attr & 0xffff) / 8) & 0xffff;
    if (UNLIKELY(address >= data_size))
        fatal("Attribute number out of range");
    return address;
}

int test_attr_checked(unsigned int obj, unsigned int attr)
{
    return obj != 0 && (datap[attribute_byte(obj, attr)] & (0x80 >> (attr & 7))) != 0;
}

void set_attr_checked(unsigned int obj, unsigned int attr, int on)
{
    if (obj != 0) {
        unsigned long address = attribute_byte(obj, attr);
        check_data_write(address, 1);
        if (on)
            datap[address] |= (zbyte_t)(0x80 >> (attr & 7));
        else
            datap[address] &= (zbyte_t)~(0x80 >> (attr & 7));
    }
}
