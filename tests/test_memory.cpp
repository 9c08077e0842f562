// The story file, the resident area and the page cache: partial last
// pages, short files, the boundary between resident and cached memory,
// the dictionary bit, a capped cache, and code above 64K and across pages
// (fixtures vm_high and vm_dict).
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// The start-up steps of a run up to a built memory, without restart.
// Returns false, with the run's state released, if a fatal error ended it.
bool load(const std::string &path)
{
    term::reset();
    try {
        reset_core_state();
        open_story(path.c_str());
        configure(1, 8);
        initialize_screen();
        load_cache();
        return true;
    } catch (...) {
        reset_core_state();
        return false;
    }
}

void unload()
{
    try {
        unload_cache();
        close_story();
    } catch (...) {
    }
    reset_core_state();
}

int cache_length()
{
    int n = 0;
    for (cache_block *block = cache; block; block = block->flink)
        n++;
    return n;
}

// A fixed sequence of addresses that jumps between pages.
struct walk {
    unsigned long state = 12345;
    unsigned long next(unsigned long limit)
    {
        state = state * 1103515245 + 12345;
        return (state >> 8) % limit;
    }
};

const char *const whole_stories[] = {
    SHARED_DIR "/stories/czech/czech.z5",
    SHARED_DIR "/bench/bench_core.z3",
};

} // namespace

// Code above address 65535 returns there exactly, and a long run of
// varied instructions across page boundaries (and across 64K) computes
// what compact code computes, with the whole story cached and with two
// or three cache blocks.
TEST(Memory, CodeAboveSixtyFourKAndAcrossPages)
{
    const std::pair<const char *, const char *> cases[] = {
        { "vm_high.z3", "high: 4 passed, 0 failed" },
        { "vm_high.z5", "high: 6 passed, 0 failed" },
        { "vm_high.z8", "high: 6 passed, 0 failed" },
    };
    for (const auto &[story, summary] : cases) {
        std::string bytes = read_file(fixture(story));
        EXPECT_GT(bytes.find(hex("805a40c1")), 65535u) << story << ": HighCaller is not above 64K";
        // The 80 blocks of Run, each starting with add acc 1000 -> acc.
        std::vector<size_t> blocks;
        for (size_t i = 0; i + 6 <= bytes.size(); i++)
            if (bytes.compare(i, 2, hex("d48f")) == 0 && bytes.compare(i + 3, 2, hex("03e8")) == 0 &&
                bytes[i + 2] == bytes[i + 5])
                blocks.push_back(i);
        ASSERT_EQ(blocks.size(), 80u) << story;
        EXPECT_GE(blocks.back() / 512 - blocks.front() / 512, 8u) << story;

        run_result full = run_story(fixture(story));
        EXPECT_EQ(full.status, 0) << story << full.errors;
        EXPECT_NE(full.text.find("acc 4385\n"), std::string::npos) << story << full.text;
        EXPECT_NE(full.text.find(summary), std::string::npos) << story << full.text;
        for (unsigned long blocks_allowed : { 2ul, 3ul }) {
            cache_cap cap(blocks_allowed);
            run_result capped = run_story(fixture(story));
            EXPECT_EQ(capped.status, 0) << story << capped.errors;
            EXPECT_EQ(capped.text, full.text) << story << " with " << blocks_allowed << " blocks";
        }
    }
}

// A file that ends with the story, whose length is not a multiple of 512,
// plays as the padded file does.
TEST(Memory, PartialLastPage)
{
    for (const char *story : { "minimal.z3", "minimal.z5", "minimal.z8", "vm_high.z5" }) {
        std::string bytes = read_file(fixture(story));
        unsigned long length = header_length(bytes);
        ASSERT_LT(length, bytes.size()) << story;
        ASSERT_NE(length % 512, 0u) << story;
        std::string path = work_copy(std::string("cut_") + story, bytes.substr(0, length));
        run_result padded = run_story(fixture(story));
        run_result cut = run_story(path);
        EXPECT_EQ(cut.status, 0) << story << cut.errors;
        EXPECT_EQ(cut.text, padded.text) << story;
        EXPECT_FALSE(cut.text.empty()) << story;
    }
}

// A file shorter than its header says ends the run when the missing page
// is read: at start-up when the page is preloaded, or when it is first
// needed if the cache had no block to preload it into.
TEST(Memory, ShortFileIsAReadError)
{
    std::string minimal = read_file(fixture("minimal.z5"));
    for (unsigned long length : { 3300ul, 3072ul, 2000ul, 1000ul }) {
        run_result r = run_story(work_copy("short.z5", minimal.substr(0, length)));
        EXPECT_EQ(r.status, 1) << length;
        EXPECT_NE(r.errors.find("\nFatal error: Game file read error\n"), std::string::npos)
            << length << ": " << r.errors;
        EXPECT_EQ(r.text.find("Hello"), std::string::npos) << length;
    }

    // Main prints before it runs the code beyond the cut.
    std::string high = read_file(fixture("vm_high.z5"));
    std::string path = work_copy("short_high.z5", high.substr(0, 66000));
    run_result preloaded = run_story(path);
    EXPECT_EQ(preloaded.status, 1);
    EXPECT_NE(preloaded.errors.find("\nFatal error: Game file read error\n"), std::string::npos) << preloaded.errors;
    EXPECT_EQ(preloaded.text, "");
    cache_cap cap(2);
    run_result later = run_story(path);
    EXPECT_EQ(later.status, 1);
    EXPECT_NE(later.errors.find("\nFatal error: Game file read error (PC = "), std::string::npos) << later.errors;
    EXPECT_EQ(later.text.find("start\n"), 0u) << later.text;
}

// The last resident byte comes from the resident area, with the story's
// writes; the next byte from the page cache, which holds the file's bytes.
// Code is read the same way: the resident area as it is now.
TEST(Memory, ResidentAreaEndsAtDataSize)
{
    std::string file = read_file(fixture("vm_high.z5"));
    ASSERT_TRUE(load(fixture("vm_high.z5")));
    ASSERT_EQ(data_size % 512, 0u);
    ASSERT_GE(data_size, (unsigned long)word_at(file, 4));
    ASSERT_LT(data_size, story_size);
    EXPECT_EQ(data_size, (word_at(file, 4) + 511ul) / 512 * 512);

    unsigned long last = data_size - 1;
    zbyte_t written = (zbyte_t)~file[last];
    datap[last] = written;
    unsigned long a = last;
    EXPECT_EQ(read_data_byte(&a), written);
    EXPECT_EQ(a, data_size);
    EXPECT_EQ(current_data_page, NO_PAGE);      // no cache read yet
    EXPECT_EQ(read_data_byte(&a), (zbyte_t)file[data_size]);
    EXPECT_EQ(a, data_size + 1);
    EXPECT_EQ(current_data_page, data_size / 512);
    ASSERT_NE(current_data_cachep, nullptr);
    EXPECT_EQ(current_data_cachep->page_number, data_size / 512);

    a = last;
    EXPECT_EQ(read_data_word(&a), ((unsigned int)written << 8) | (zbyte_t)file[data_size]);
    pc = last;
    EXPECT_EQ(read_code_byte(), written);
    EXPECT_EQ(read_code_byte(), (zbyte_t)file[data_size]);
    EXPECT_EQ(pc, data_size + 1);
    unload();
}

// The cache list is kept most recently used first, and the least recently
// used page is the one that gives way.
TEST(Memory, CacheKeepsTheMostRecentPageFirst)
{
    cache_cap cap(3);
    ASSERT_TRUE(load(fixture("vm_high.z5")));
    unsigned long first = data_size / 512;
    ASSERT_GT(story_size / 512, first + 3);
    auto read_page_byte = [](unsigned long page) {
        unsigned long a = page * 512 + 7;
        read_data_byte(&a);
    };
    auto pages = []() {
        std::vector<unsigned long> list;
        for (cache_block *block = cache; block; block = block->flink)
            list.push_back(block->page_number);
        return list;
    };
    typedef std::vector<unsigned long> list;
    // Preloaded: the higher page first, then the spare block, still empty.
    EXPECT_EQ(pages(), (list{ first + 1, first, NO_PAGE }));
    read_page_byte(first + 2);
    EXPECT_EQ(pages(), (list{ first + 2, first + 1, first }));
    read_page_byte(first);
    EXPECT_EQ(pages(), (list{ first, first + 2, first + 1 }));
    read_page_byte(first + 3);      // first + 1 was the least recently used
    EXPECT_EQ(pages(), (list{ first + 3, first, first + 2 }));
    pc = (first + 2) * 512;
    read_code_byte();
    EXPECT_EQ(pages(), (list{ first + 2, first + 3, first }));
    unload();
}

// With bit 2 of header byte 1 set, the resident area reaches past the end
// of the dictionary even where the header's base of high memory lies
// before it; the story plays the same either way.
TEST(Memory, DictionaryBitExtendsResidentArea)
{
    for (const char *story : { "vm_dict.z3", "vm_dict.z5" }) {
        std::string bytes = read_file(fixture(story));
        unsigned long words = word_at(bytes, 8);
        unsigned int separators = (unsigned char)bytes[words];
        unsigned int entry = (unsigned char)bytes[words + 1 + separators];
        unsigned long end = words + separators + 4 + word_at(bytes, words + 2 + separators) * entry;
        unsigned long static_base = word_at(bytes, 14);

        std::string lowered = bytes;
        set_word_at(lowered, 4, static_base);
        std::string with_bit = lowered;
        with_bit[1] = (char)(with_bit[1] | 4);

        unsigned long without = (static_base + 511) / 512 * 512;
        ASSERT_LT(without, end) << story << ": the dictionary must lie beyond the lowered base";
        const std::pair<std::string, unsigned long> cases[] = {
            { work_copy(std::string("lowered_") + story, lowered), without },
            { work_copy(std::string("bit_") + story, with_bit), (end + 511) / 512 * 512 },
        };
        run_result plain = run_story(fixture(story));
        EXPECT_NE(plain.text.find("dictionary 100: "), std::string::npos) << plain.text;
        for (const auto &[path, expected] : cases) {
            ASSERT_TRUE(load(path)) << path;
            EXPECT_EQ(data_size, expected) << path;
            unload();
            run_result r = run_story(path);
            EXPECT_EQ(r.status, 0) << path << r.errors;
            EXPECT_EQ(r.text, plain.text) << path;
        }
    }
}

// Reads through two or three cache blocks give the bytes of the file, for
// code and data reads interleaved across the whole story, and the current
// page registers always name the block they point at. Uncapped, every page
// has a block, in one array in page order, from which the decoder reads
// code: it holds the file's bytes before and after the reads.
TEST(Memory, CappedCacheReadsTheSameBytes)
{
    std::vector<std::string> stories = { fixture("vm_high.z5"), fixture("vm_high.z3") };
    stories.insert(stories.end(), std::begin(whole_stories), std::end(whole_stories));
    for (const std::string &story : stories) {
        if (missing_shared(story))
            continue;
        std::string file = read_file(story);
        for (unsigned long blocks : { 0ul, 2ul, 3ul }) {
            cache_cap cap(blocks);
            ASSERT_TRUE(load(story)) << story;
            unsigned long pages = (story_size + 511) / 512;
            int expected_blocks = blocks == 0 ? (int)pages : (int)blocks;
            EXPECT_EQ(cache_length(), expected_blocks) << story;
            EXPECT_EQ(cache_arena != nullptr, blocks == 0) << story;
            if (blocks == 0) {
                ASSERT_GE(file.size(), story_size);
                EXPECT_EQ(memcmp(cache_arena, file.data(), story_size), 0) << story;
            }
            walk w;
            int wrong = 0;
            for (int i = 0; i < 20000 && wrong < 5; i++) {
                unsigned long at = w.next(story_size - 1);
                unsigned int expected = (zbyte_t)file[at];
                unsigned int got;
                if (i % 3 == 0) {
                    pc = at;
                    got = read_code_byte();
                    if (got != expected || pc != at + 1)
                        wrong++;
                } else if (i % 3 == 1) {
                    unsigned long a = at;
                    got = read_data_word(&a);
                    expected = (expected << 8) | (zbyte_t)file[at + 1];
                    if (got != expected || a != at + 2)
                        wrong++;
                } else {
                    unsigned long a = at;
                    got = read_data_byte(&a);
                    if (got != expected)
                        wrong++;
                }
                if (got != expected)
                    ADD_FAILURE() << story << " with " << blocks << " blocks, read " << i << " at "
                                  << at << ": " << got << " instead of " << expected;
                if (current_code_page != NO_PAGE) {
                    EXPECT_EQ(current_code_cachep->page_number, current_code_page);
                }
                if (blocks == 0 && cache_arena[at] != (zbyte_t)file[at])
                    ADD_FAILURE() << story << ": arena byte at " << at;
                if (current_data_page != NO_PAGE) {
                    EXPECT_EQ(current_data_cachep->page_number, current_data_page);
                }
            }
            EXPECT_EQ(cache_length(), expected_blocks) << story;
            EXPECT_EQ(wrong, 0) << story << " with " << blocks << " blocks";
            unload();
        }
    }
}

// A file longer than its header's length: the pages past the length are
// read from the file when code or data there is reached, and with every
// page of the story in one array, none of those pages ever gives way to
// them (the array still holds the file's bytes afterwards).
TEST(Memory, PagesPastTheStoryLength)
{
    std::string file = read_file(fixture("vm_high.z5"));
    std::string shortened = file;
    unsigned long pages = file.size() / 512;
    ASSERT_GT(pages, 6u);
    set_word_at(shortened, 26, (unsigned)((pages - 3) * 512 / 4));
    std::string path = work_copy("shortened_vm_high.z5", shortened);
    for (unsigned long blocks : { 0ul, 3ul }) {
        cache_cap cap(blocks);
        ASSERT_TRUE(load(path));
        ASSERT_EQ(story_size, (pages - 3) * 512);
        EXPECT_EQ(cache_arena != nullptr, blocks == 0);
        walk w;
        int wrong = 0;
        for (int i = 0; i < 3000; i++) {
            unsigned long at = story_size + w.next(3 * 512 - 1);
            unsigned long inside = w.next(story_size);
            pc = at;
            if (read_code_byte() != (zbyte_t)file[at])
                wrong++;
            unsigned long a = inside;
            if (read_data_byte(&a) != (zbyte_t)file[inside])
                wrong++;
            a = at;
            if (read_data_byte(&a) != (zbyte_t)file[at])
                wrong++;
        }
        EXPECT_EQ(wrong, 0) << blocks << " blocks";
        if (cache_arena) {
            EXPECT_EQ(memcmp(cache_arena, shortened.data(), story_size), 0);
        }
        unload();
    }
}

// Code in the last bytes of the story: instructions that end exactly at
// the end of its last page run, code past the story's length is read from
// the file, and past the file's end reading code is a read error; the
// same with the whole story in one array and with three cache blocks.
TEST(Memory, CodeAtTheEndOfTheStory)
{
    std::string minimal = read_file(fixture("minimal.z5"));
    unsigned long length = (header_length(minimal) + 511) / 512 * 512 + 512;
    const struct {
        const char *last;       // the story's last bytes, where it starts
        const char *after;      // what the file's next page starts with
        int status;
        const char *text;
        const char *error;
    } cases[] = {
        { "e6 7f 2a ba", "", 0, "42", nullptr },                // print_num 42, quit
        { "e6 7f 2a", "ba", 0, "42", nullptr },                 // quit past the story's length
        { "e6 7f 2a", "", 1, "", "\nFatal error: Game file read error (PC = " },
        { "8c 00 08 00 00 00", "", 1, "", "\nFatal error: Game file read error (PC = " },  // a jump past the end
    };
    for (const auto &c : cases) {
        std::string last = hex(c.last), after = hex(c.after);
        if (!after.empty())
            after.resize(512, '\0');           // pages past the length are read whole
        std::string story = minimal.substr(0, header_length(minimal));
        story.resize(length - last.size(), '\0');
        story += last;
        set_word_at(story, 26, (unsigned)(length / 4));
        set_word_at(story, 6, (unsigned)(length - last.size()));
        std::string path = work_copy("end_of_story.z5", story + after);
        for (unsigned long blocks : { 0ul, 3ul }) {
            cache_cap cap(blocks);
            run_result r = run_story(path);
            EXPECT_EQ(r.status, c.status) << c.last << " with " << blocks << " blocks: " << r.errors;
            EXPECT_NE(r.text.find(c.text), std::string::npos) << c.last << " with " << blocks << " blocks";
            if (c.error) {
                EXPECT_NE(r.errors.find(c.error), std::string::npos) << c.last << ": " << r.errors;
            }
        }
    }
}

// A whole story, and every fixture of the virtual machine tests, plays the
// same with three cache blocks as with the whole story cached; a benchmark
// prints its expected result lines with three blocks.
TEST(Memory, StoriesPlayTheSameWithThreeBlocks)
{
    std::vector<std::string> stories = { whole_stories[0] };
    for (const char *name : { "vm_arith", "vm_calls", "vm_dispatch", "vm_objects", "vm_props", "vm_dict" })
        for (const char *version : { ".z3", ".z5" })
            stories.push_back(fixture(std::string(name) + version));
    // Enough lines that no story pauses for "[MORE]".
    const std::vector<std::string> options = { "-l", "255" };
    for (const std::string &story : stories) {
        if (missing_shared(story))
            continue;
        random_seed = 1;
        run_result full = run_story(story, options);
        run_result capped;
        {
            cache_cap cap(3);
            capped = run_story(story, options);
        }
        random_seed = 0;
        EXPECT_EQ(capped.status, full.status) << story << capped.errors;
        EXPECT_EQ(capped.errors, full.errors) << story;
        EXPECT_EQ(capped.text, full.text) << story;
        EXPECT_FALSE(full.text.empty()) << story;
        if (story == whole_stories[0]) {
            EXPECT_NE(capped.text.find("Failed: 0"), std::string::npos) << capped.text;
            EXPECT_NE(capped.text.find("Didn't crash: hooray!"), std::string::npos);
        }
    }

    if (missing_shared(whole_stories[1]))
        GTEST_SKIP() << "no shared test material at " SHARED_DIR;
    cache_cap cap(3);
    run_result bench = run_story(whole_stories[1], options);
    EXPECT_EQ(bench.status, 0) << bench.errors;
    std::string expected = read_file(SHARED_DIR "/bench/expected.txt");
    int lines = 0;
    for (size_t at = expected.find("bench_core.z3: "); at != std::string::npos;
         at = expected.find("bench_core.z3: ", at + 1)) {
        size_t start = at + 15, end = expected.find('\n', start);
        std::string line = expected.substr(start, end - start) + "\n";
        if (line.compare(0, 6, "screen") == 0)
            continue;
        EXPECT_NE(bench.text.find(line), std::string::npos) << line << bench.text;
        lines++;
    }
    EXPECT_EQ(lines, 2);
}
