// Properties and the table instructions, run as story code (fixture
// vm_props, whose property tables are built byte by byte).
#include <gtest/gtest.h>

#include "harness.h"

// Every property header form (version 5: the long form with size 6 and
// with size field 0 meaning 64), get_prop, get_prop_addr, get_prop_len
// (of 0 too), get_next_prop, defaults, put_prop into sizes 1, 2 and more;
// storeb and storew at the end of the data area, index $FFFF, copy_table
// zeroing and copying with overlap both ways, and scan_table; and lookups
// made again after a write to a header, a table pointer or a name length
// (storeb, storew, copy_table, stream 3, restore_undo).
TEST(Properties, StoryChecksPass)
{
    expect_checks_pass(
        {
            { fixture("vm_props.z3"), "props: 110 passed, 0 failed" },
            { fixture("vm_props.z5"), "props: 130 passed, 0 failed" },
        },
        // The story's idea of the data area is the interpreter's.
        [](const std::string &story, const run_result &r) {
            EXPECT_NE(r.text.find("ds " + std::to_string(data_size) + "\n"), std::string::npos)
                << story << ": data_size " << data_size << "\n" << r.text;
        });
}

TEST(Properties, FatalErrors)
{
    expect_fatal_errors("vm_props", {
        { 0x01, "No such property" },                       // put_prop of an absent property
        { 0x02, "No such property" },                       // get_next_prop of one
        { 0x03, "Attempted write out of data area" },       // storeb at data_size
        { 0x04, "Attempted write out of data area" },       // storew at data_size - 1
        { 0x05, "Attempted write out of data area" },       // storew 1 $FFFF: at $FFFF
        { 0x06, "Attempted write out of data area" },       // copy_table across the end
        { 0x07, "Attempted write out of data area" },       // copy_table zeroing 65533 bytes
        { 0x08, "Property table outside the data area" },   // table address $FFF0
        { 0x09, "Property table outside the data area" },   // a list that runs off the end
    });
}
