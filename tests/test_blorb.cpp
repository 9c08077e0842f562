// Blorb files given as the story: the story is played from its chunk where
// it lies, as the same story file plays (save, restore, verify, restart,
// the default file names from the Blorb's name, a page cache too small to
// hold it); a Blorb with no story, or another system's story, or damaged
// anywhere, ends the run with a message that says so. The fixtures are
// blorb_game wrapped by the build (tests/tools/blorb.cpp): "first" with
// the story as the chunk after the resource index, "later" after an
// annotation of odd length and a picture.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

std::string be32(unsigned long n)
{
    return std::string{ (char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n };
}

unsigned long get32(const std::string &s, size_t at)
{
    return (unsigned long)(unsigned char)s[at] << 24 | (unsigned long)(unsigned char)s[at + 1] << 16 |
           (unsigned long)(unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
}

const std::vector<std::string> commands = { "inc", "save", "", "inc", "restore", "", "show",
                                            "verify", "restart", "show", "quit" };

// Where a fixture's resource index puts the Exec entry's start field, and
// the ZCOD chunk it points at.
size_t exec_start_field(const std::string &blorb)
{
    unsigned long entries = get32(blorb, 20);
    for (unsigned long i = 0; i < entries; i++)
        if (blorb.compare(24 + 12 * i, 4, "Exec") == 0)
            return 24 + 12 * i + 8;
    return 0;
}

} // namespace

// The same commands give the same text from the Blorb as from the story
// file, but for the default file name, which comes from the Blorb's name.
TEST(Blorb, PlaysAsTheStoryFileDoes)
{
    for (int version : { 3, 5, 8 }) {
        std::string v = std::to_string(version);
        std::string plain = work_copy("blorb_plain.z" + v, read_file(fixture("blorb_game.z" + v)));
        fresh("blorb_plain.sav");
        run_result expected = run_story(plain, {}, lines(commands));
        ASSERT_EQ(expected.status, 0) << expected.errors;
        EXPECT_HAS(expected.text, "verify ok\n");
        EXPECT_HAS(expected.text, ">restart" "Blorb fixture, version " + v + "\n>show" "counter 0\n");
        for (const char *layout : { "first", "later" }) {
            std::string name = std::string("blorb_") + layout + "_z" + v;
            std::string blorb = work_copy(name + ".zblorb", read_file(fixture(name + ".zblorb")));
            for (unsigned long blocks : { 0UL, 2UL }) {
                std::string save = fresh(name + ".sav");
                cache_cap cap(blocks);
                run_result r = run_story(blorb, {}, lines(commands));
                EXPECT_EQ(r.status, 0) << name << r.errors;
                std::string text = r.text;
                for (size_t at; (at = text.find(name)) != std::string::npos;)
                    text.replace(at, name.size(), "blorb_plain");
                EXPECT_EQ(text, expected.text) << name << " with " << blocks << " blocks";
                EXPECT_HAS(r.text, "(Default is \"" + name + ".sav\"): ");   // save, from the current directory
                EXPECT_EQ(read_file(save).size(), 2048 + word_at(read_file(plain), 14)) << name;
            }
        }
    }
}

// A writer that leaves out the annotation's pad byte puts the story at an
// odd offset; the index still finds it, and it plays from there, through
// a page cache of two blocks as well.
TEST(Blorb, PlaysAStoryAtAnOddOffset)
{
    std::string blorb = read_file(fixture("blorb_later_z5.zblorb"));
    ASSERT_EQ(blorb.substr(48, 4), "ANNO");
    ASSERT_EQ(get32(blorb, 52), 13u);
    blorb.erase(48 + 8 + 13, 1);
    blorb.replace(4, 4, be32(get32(blorb, 4) - 1));
    blorb.replace(32, 4, be32(get32(blorb, 32) - 1));
    blorb.replace(44, 4, be32(get32(blorb, 44) - 1));
    ASSERT_EQ(blorb.substr(get32(blorb, 44), 4), "ZCOD");
    ASSERT_EQ(get32(blorb, 44) % 2, 1u);
    std::string path = work_copy("blorb_odd.zblorb", blorb);
    run_result plain = run_story(fixture("blorb_game.z5"), {}, lines({ "inc", "verify", "restart", "show", "quit" }));
    for (unsigned long blocks : { 0UL, 2UL }) {
        cache_cap cap(blocks);
        run_result r = run_story(path, {}, lines({ "inc", "verify", "restart", "show", "quit" }));
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.text, plain.text) << blocks << " blocks";
    }
    EXPECT_HAS(plain.text, "verify ok\n");
}

// A save made from the Blorb is a save of its story: the story file
// restores it, and the other way round.
TEST(Blorb, SavesAreTheStorysSaves)
{
    std::string blorb = fixture("blorb_later_z5.zblorb"), story = fixture("blorb_game.z5");
    std::string path = fresh("blorb_exchange.sav");
    run_story(blorb, {}, lines({ "inc", "inc", "save", path, "quit" }));
    run_result r = run_story(story, {}, lines({ "restore", path, "show" }));
    EXPECT_HAS(r.text, "save=2 a=7 pulled=33 counter 2\n>showcounter 2\n");
    run_story(story, {}, lines({ "inc", "save", fresh("blorb_exchange_2.sav"), "quit" }));
    run_result back = run_story(blorb, {}, lines({ "restore", work_file("blorb_exchange_2.sav"), "show" }));
    EXPECT_HAS(back.text, "save=2 a=7 pulled=33 counter 1\n>showcounter 1\n");
}

// A Blorb with no story, with another system's story, or damaged: a
// fatal error that says which, never "Wrong game or version".
TEST(Blorb, RefusesBlorbsWithoutAPlayableStory)
{
    const std::string good = read_file(fixture("blorb_later_z5.zblorb"));
    const size_t exec = exec_start_field(good);
    ASSERT_NE(exec, 0u);
    const unsigned long zcod = get32(good, exec);
    ASSERT_EQ(good.substr(zcod, 4), "ZCOD");
    const unsigned long story_length = get32(good, zcod + 4);
    auto with32 = [&](size_t at, unsigned long value) {
        std::string copy = good;
        copy.replace(at, 4, be32(value));
        return copy;
    };
    auto with_id = [&](size_t at, const char *id) {
        std::string copy = good;
        copy.replace(at, 4, id);
        return copy;
    };
    const std::string damaged = "Damaged Blorb file: ";
    struct {
        const char *name;
        std::string file;
        std::string message;
    } cases[] = {
        { "resources only", read_file(fixture("resources.blorb")),
          "No story in this Blorb file: it holds only resources" },
        { "Exec renamed", with_id(exec - 8, "Data"), "No story in this Blorb file: it holds only resources" },
        { "Glulx story", with_id(zcod, "GLUL"), "The story in this Blorb file is not Z-code" },
        { "Exec at the annotation", with32(exec, 48), "The story in this Blorb file is not Z-code" },
        { "cut inside the story", good.substr(0, zcod + 8 + 1000), damaged + "it is shorter than its FORM length" },
        { "FORM longer than the file", with32(4, get32(good, 4) + 2), damaged + "it is shorter than its FORM length" },
        { "FORM length 0xffffffff", with32(4, 0xffffffffUL), damaged + "it is shorter than its FORM length" },
        { "FORM length 3", with32(4, 3), damaged + "its FORM length leaves no room for its type" },
        { "FORM and nothing in it", "FORM" + be32(4) + "IFRS", damaged + "the resource index runs past the end" },
        { "no resource index first", with_id(12, "RIdy"), damaged + "no resource index at its start" },
        { "index length past the end", with32(16, 0x7fffffffUL), damaged + "the resource index runs past the end" },
        { "index shorter than its count", with32(16, 16), damaged + "the resource index runs past the end" },
        { "index count 0xffffffff", with32(20, 0xffffffffUL), damaged + "the resource index runs past the end" },
        { "index with no count", with32(16, 0), damaged + "the resource index runs past the end" },
        { "Exec past the file", with32(exec, (unsigned long)good.size()), damaged + "the resource index points outside the file" },
        { "Exec at 0xffffffff", with32(exec, 0xffffffffUL), damaged + "the resource index points outside the file" },
        { "Exec inside the last chunk header", with32(exec, (unsigned long)good.size() - 4),
          damaged + "the resource index points outside the file" },
        { "story chunk past the end", with32(zcod + 4, story_length + 1), damaged + "the story chunk runs past the end" },
        { "story chunk 0xffffffff long", with32(zcod + 4, 0xffffffffUL), damaged + "the story chunk runs past the end" },
        { "story shorter than its header", with32(zcod + 4, story_length - 512),
          damaged + "the story is shorter than its header says" },
        { "story shorter than a header", with32(zcod + 4, 40), damaged + "the story is shorter than its header says" },
        { "empty story chunk", with32(zcod + 4, 0), damaged + "the story is shorter than its header says" },
    };
    std::string path = work_file("blorb_damaged.zblorb");
    for (auto &c : cases) {
        write_file(path, c.file);
        run_result r = run_story(path, {}, lines({ "show", "quit" }));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_HAS(r.errors, "\nFatal error: " + c.message + "\n");
        EXPECT_LACKS(r.text, "Blorb fixture");
    }
}

// An index whose Exec resource is not numbered 0 still names the story;
// with two, number 0 is played.
TEST(Blorb, FindsTheExecResource)
{
    const std::string good = read_file(fixture("blorb_later_z5.zblorb"));
    const size_t exec = exec_start_field(good);
    std::string numbered = good;
    numbered.replace(exec - 4, 4, be32(3));
    run_result r = run_story(work_copy("blorb_exec_3.zblorb", numbered), {}, lines({ "quit" }));
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, "Blorb fixture, version 5\n");

    // The picture's entry, first in the index, becomes an Exec numbered 1
    // that points at the annotation (at 48): the entry numbered 0 wins.
    std::string two = good;
    two.replace(24, 4, "Exec");
    two.replace(28, 4, be32(1));
    two.replace(32, 4, be32(48));
    run_result t = run_story(work_copy("blorb_exec_two.zblorb", two), {}, lines({ "quit" }));
    EXPECT_EQ(t.status, 0) << t.errors;
    EXPECT_HAS(t.text, "Blorb fixture, version 5\n");
}
