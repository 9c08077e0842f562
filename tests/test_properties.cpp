// Properties and the table instructions, run as story code (fixture
// vm_props, whose property tables are built byte by byte).
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

// Every property header form (version 5: the long form with size 6 and
// with size field 0 meaning 64), get_prop, get_prop_addr, get_prop_len
// (of 0 too), get_next_prop, defaults, put_prop into sizes 1, 2 and more;
// storeb and storew at the end of dynamic memory, index $FFFF, copy_table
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
        { 0x03, "Attempted write out of data area" },       // storeb at the static memory base
        { 0x04, "Attempted write out of data area" },       // storew at the base - 1
        { 0x05, "Attempted write out of data area" },       // storew 1 $FFFF: at $FFFF
        { 0x06, "Attempted write out of data area" },       // copy_table across the base
        { 0x07, "Attempted write out of data area" },       // copy_table zeroing 65533 bytes
        { 0x08, "Property table outside the data area" },   // table address $FFF0
    });
    // A list that runs off the end: the last 64 bytes of the data area (in
    // static memory, where the story cannot write) made a name of length 0
    // and headers of property 31 and more.
    for (const char *name : { "vm_props.z3", "vm_props.z5" }) {
        std::string bytes = read_file(fixture(name));
        unsigned long base = std::max(word_at(bytes, 4), word_at(bytes, 14));
        unsigned long end = (base + 511) / 512 * 512;
        ASSERT_LE(end, bytes.size());
        bytes.replace(end - 64, 64, std::string(64, '\x3f'));
        bytes[end - 64] = 0;
        run_result r = run_from(work_copy(std::string("walk_off_") + name, bytes), marker(0x09));
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_HAS(r.errors, "\nFatal error: Property table outside the data area (PC = ");
    }
}

// Every instruction that writes memory ends the run with "Attempted write
// out of data area" when the write reaches the static memory base (header
// word $0E) or beyond, though the resident area goes on past it: storeb,
// storew, copy_table, put_prop's target (a property table in static
// memory), a stream 3 table, read's text and parse buffers, tokenise's
// parse buffer, encode_text's result and get_cursor's table (fixture
// vm_static). The last byte below the base takes a write.
TEST(Properties, NoWriteAtOrAboveStaticMemory)
{
    const struct {
        int marker;
        bool from_v5;
        const char *what;
    } cases[] = {
        { 0x01, false, "storeb at the base" },    { 0x02, false, "storew across the base" },
        { 0x03, false, "storeb below, then at" }, { 0x04, false, "copy_table" },
        { 0x05, false, "put_prop" },              { 0x06, false, "stream 3" },
        { 0x07, false, "read's text buffer" },    { 0x08, false, "read's parse buffer" },
        { 0x09, true, "tokenise" },               { 0x0a, true, "encode_text" },
        { 0x0b, true, "get_cursor" },
    };
    for (int version : { 3, 5, 8 }) {
        std::string story = fixture("vm_static.z" + std::to_string(version));
        std::string bytes = read_file(story);
        ASSERT_LT(word_at(bytes, 14) + 64, (word_at(bytes, 14) + 511) / 512 * 512) << "the resident area goes on";
        for (const auto &c : cases) {
            if (c.from_v5 && version < 5)
                continue;
            run_result r = run_from(story, marker(c.marker), {}, lines({ "a" }));
            SCOPED_TRACE(story + ": " + c.what);
            EXPECT_EQ(r.status, 1) << r.errors;
            EXPECT_HAS(r.errors, "\nFatal error: Attempted write out of data area (PC = ");
            EXPECT_LACKS(r.text, "not reached");
            if (c.marker == 0x03) {
                EXPECT_HAS(r.text, "below");
            }
        }
    }
}
