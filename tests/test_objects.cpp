// The object tree and attributes, run as story code (fixture vm_objects).
#include <gtest/gtest.h>

#include "harness.h"

// Inserting and removing (first, middle and last children, objects with
// children of their own, an object already in place, an object with no
// parent), the store and branch of get_sibling and get_child, jin,
// attribute bits at both ends of the record, and object 0.
TEST(Objects, StoryChecksPass)
{
    expect_checks_pass({
        { fixture("vm_objects.z3"), "objects: 93 passed, 0 failed" },
        { fixture("vm_objects.z5"), "objects: 99 passed, 0 failed" },
    });
}

// Accesses that would fall outside the data area, and a sibling chain
// that loops, end the run instead of reading or writing outside memory
// or walking for ever.
TEST(Objects, FatalErrors)
{
    expect_fatal_errors("vm_objects", {
        { 0x01, "Object number out of range" },    // get_parent
        { 0x02, "Object number out of range" },    // insert_obj into it
        { 0x03, "Object number out of range" },    // remove_obj
        { 0x04, "Object number out of range" },    // jin
        { 0x05, "Attribute number out of range" }, // test_attr 60000
        { 0x06, "Attribute number out of range" }, // set_attr 60000
        { 0x07, "Attribute number out of range" }, // clear_attr 60000
        { 0x08, "Object number out of range", 5 }, // remove_obj of a child of it
        { 0x09, "Object sibling chain loops" },
    });
}
