// Packed addresses of routines and strings in versions 5, 7 and 8 (fixture
// vm_packed), and version 7's offsets and length unit.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const std::string passed = "packed: 10 passed, 0 failed";

// The version 7 fixture with bytes zero bytes put in after its start
// code (call_vs Main, quit), which moves the routines and the strings
// that far up: both offsets and the length follow (the sum verify makes
// does not change). bytes is a multiple of 8. Empty when the start code
// is not as expected.
std::string moved_up(unsigned long bytes)
{
    std::string story = read_file(fixture("vm_packed.z7"));
    unsigned long start = word_at(story, 6);
    if ((unsigned char)story[start] != 0xe0 || (unsigned char)story[start + 5] != 0xba)
        return "";
    story.insert((start + 6 + 7) / 8 * 8, bytes, '\0');
    set_word_at(story, 0x28, (unsigned)(word_at(story, 0x28) + bytes / 8));
    set_word_at(story, 0x2a, (unsigned)(word_at(story, 0x2a) + bytes / 8));
    set_word_at(story, 26, (unsigned)(word_at(story, 26) + bytes / 8));
    return story;
}

} // namespace

TEST(Packed, RoutinesAndStringsInEveryVersion)
{
    for (const char *name : { "vm_packed.z5", "vm_packed.z7", "vm_packed.z8" }) {
        run_result r = run_story(fixture(name), {}, { term::timeout() });
        EXPECT_EQ(r.status, 0) << name << r.errors;
        EXPECT_HAS(r.text, passed) << name;
        EXPECT_HAS(r.text, "a string in a variable\na label in a property\n") << name;
        EXPECT_HAS(r.text, std::string("version ") + name[11] + "\n") << name;
    }
    EXPECT_EQ(h_type, 5);
    EXPECT_EQ(GLOBALVER, 8);
}

// Past 256K, where a version 5 story cannot reach, the code and the
// strings are found through the offsets alone; the length in units of 8
// takes verify to the story's end.
TEST(Packed, Version7CodeAndStringsAbove256K)
{
    std::string story = moved_up(320 * 1024);
    ASSERT_FALSE(story.empty());
    ASSERT_GT(header_length(story), 256ul * 1024);
    run_result r = run_story(work_copy("vm_packed_high.z7", story), {}, { term::timeout() });
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, passed);
    EXPECT_HAS(r.text, "Playing a Version 7 Story.");
    EXPECT_EQ(story_size, header_length(story));
    EXPECT_EQ(h_type, 5);
    EXPECT_EQ(GLOBALVER, 7);
}

// Each offset moves only its own kind of address: with the string offset
// 8 bytes on, the calls still find their routines and the strings come
// out changed; the routine offset moved makes the calls go wrong.
TEST(Packed, Version7OffsetsApartFromEachOther)
{
    std::string story = read_file(fixture("vm_packed.z7"));
    ASSERT_EQ(story[0], 7);
    std::string strings_moved = story, routines_moved = story;
    set_word_at(strings_moved, 0x2a, word_at(story, 0x2a) + 1);
    set_word_at(routines_moved, 0x28, word_at(story, 0x28) + 1);

    run_result s = run_story(work_copy("vm_packed_strings.z7", strings_moved), {}, { term::timeout() });
    EXPECT_EQ(s.status, 0) << s.errors;
    EXPECT_HAS(s.text, "fail 7: got ");
    EXPECT_HAS(s.text, "fail 8: got ");
    EXPECT_HAS(s.text, "packed: 8 passed, 2 failed");

    run_result c = run_story(work_copy("vm_packed_routines.z7", routines_moved), {}, { term::timeout() });
    EXPECT_EQ(c.status, 1);
    EXPECT_LACKS(c.text, "packed: ");
}
