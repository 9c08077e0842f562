// Start-up: options, usage and version texts, the header check, opening
// the story and its default names, and two runs in one process.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"

namespace {

// A copy of a fixture with some bytes changed.
std::string patched(const std::string &name, std::vector<std::pair<long, int>> bytes,
                    const std::string &copy_name)
{
    std::string content = read_file(fixture(name));
    // Offsets count from the start of the story and must lie inside it, since operator[] does not
    // check them. The pairs are applied in order, so a later pair for the same offset wins.
    for (auto &[at, value] : bytes)
        content[at] = (char)value;
    return work_copy(copy_name, content);
}

} // namespace

TEST(Startup, NoStoryPrintsUsage)
{
    run_result r = run_story("");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("usage: quib [options...] story-file"), std::string::npos);
    EXPECT_NE(r.errors.find("QUIB - an Infocom story file interpreter."), std::string::npos);
    EXPECT_NE(r.errors.find("the BeQuib authors"), std::string::npos);
    EXPECT_HAS(r.errors, "      Plays type 1 to 5, 7 and 8 Infocom games.\n\n");
}

TEST(Startup, UsageErrors)
{
    // An option can fail for a missing value ("-l" alone), text that is no number ("abc", "12x")
    // or a number out of range. 4294967296 is 2^32, one more than the largest seed that
    // RandomSeedOption accepts.
    const std::vector<std::vector<std::string>> cases = {
        { "-h" }, { "-x" }, { "-l" }, { "-l", "abc" }, { "-c", "256" }, { "-l", "-1" },
        { "-r", "80" }, { "-t", "23" }, { "-k", "12x" }, { "-s" }, { "-s", "x" }, { "-s", "-1" },
        { "-s", "4294967296" },
    };
    for (const auto &options : cases) {
        run_result r = run_story(fixture("minimal.z5"), options);
        EXPECT_EQ(r.status, 1) << options[0];
        EXPECT_NE(r.errors.find("usage:"), std::string::npos) << options[0];
    }
    // Both story names travel in the option list, because run_story takes a single story. Two
    // names must be refused even though each file exists.
    run_result two = run_story("", { fixture("minimal.z5"), fixture("minimal.z3") });
    EXPECT_EQ(two.status, 1);
}

TEST(Startup, VersionTextEndsWithoutPlaying)
{
    run_result r = run_story(fixture("minimal.z5"), { "-v" });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.errors.find("QUIB - An Infocom Z-code Interpreter Program"), std::string::npos);
    EXPECT_NE(r.errors.find("QUIB V2.0.1g Tue, 5 Dec 1995"), std::string::npos);
    EXPECT_EQ(r.errors.find("Standalone game"), std::string::npos);
    // The minimal stories greet with "Hello from version", so a text without "Hello" shows that
    // play never began.
    EXPECT_EQ(r.text.find("Hello"), std::string::npos);
}

TEST(Startup, HistoryBufferSize)
{
    // The size has a floor of 1024 and a ceiling of 16384: 100 becomes 1024 and 50000 becomes
    // 16384. A second, smaller -k does not shrink it, so 2000 followed by 1500 stays 2000. As the
    // 2000 case comes after the 16384 one, each run must also start afresh from the floor.
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        { {}, 1024 }, { { "-k", "100" }, 1024 }, { { "-k", "50000" }, 16384 },
        { { "-k", "2000", "-k", "1500" }, 2000 },
    };
    for (const auto &[options, expected] : cases) {
        run_story(fixture("minimal.z5"), options);
        EXPECT_EQ(hist_buf_size, expected);
    }
}

TEST(Startup, PlainOption)
{
    for (auto [options, expected] : { std::pair{ std::vector<std::string>{}, 0 },
                                      std::pair{ std::vector<std::string>{ "-p" }, 1 } }) {
        run_result r = run_story(fixture("minimal.z5"), options);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(plain_screen, expected);
    }
    EXPECT_NE(run_story("").errors.find("\t-p   plain text on a terminal too"), std::string::npos);
}

// -s seeds the generator at every restart: the same seed draws the same
// numbers, in a new run and after a restart; another seed others.
TEST(Startup, RandomSeedOption)
{
    for (const char *story : { "random_draws.z3", "random_draws.z5" }) {
        std::string draws[3];
        const char *seeds[3] = { "42", "42", "43" };
        for (int i = 0; i < 3; i++) {
            // Typing "restart" makes the story draw its numbers a second time within one run, and
            // the empty line then lets it end.
            run_result r = run_story(fixture(story), { "-s", seeds[i] }, lines({ "restart", "" }));
            EXPECT_EQ(r.status, 0) << story << r.errors;
            draws[i] = tagged_cases(r.text)["r"];
            // The bracketed draw must appear twice, once before and once after the restart. Had
            // the generator run on instead of being seeded again, the second list would differ and
            // the count would be 1.
            EXPECT_EQ(occurrences(r.text, "<r>[" + draws[i] + "]"), 2) << story << ": " << r.text;
        }
        // Seven blanks prove that numbers were really printed; without this check the equality
        // below would also pass on two empty strings.
        EXPECT_EQ(std::count(draws[0].begin(), draws[0].end(), ' '), 7) << draws[0];
        EXPECT_EQ(draws[0], draws[1]) << story;
        EXPECT_NE(draws[0], draws[2]) << story;
        EXPECT_EQ(random_seed, 43);
        // The largest seed is taken as it is.
        run_story(fixture(story), { "-s", "4294967295" }, lines({ "" }));
        EXPECT_EQ(random_seed, 4294967295L);
    }
    // The seed is a global that outlives a run, so it is put back to 0 here rather than left at
    // 4294967295 for the tests that follow.
    random_seed = 0;
    run_result usage = run_story("");
    EXPECT_HAS(usage.errors, "\t-s n seed the random number generator with n");
}

// Version 6, the one the program does not play, is refused in words that
// say which version the story is and which are played.
TEST(Startup, Version6Refused)
{
    run_result r = run_story(fixture("minimal.z6"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "\nFatal error: This story is for version 6 of the Z-machine; this program plays "
                        "versions 1 to 5, 7 and 8.\n");
    EXPECT_EQ(r.text, "");
}

TEST(Startup, EveryVersionRuns)
{
    for (const char *name : { "minimal.z3", "minimal.z4", "minimal.z5", "minimal.z7", "minimal.z8" }) {
        run_result r = run_story(fixture(name));
        EXPECT_EQ(r.status, 0) << name << r.errors;
        EXPECT_NE(r.text.find("Hello from version"), std::string::npos) << name;
    }
    run_result v8 = run_story(fixture("minimal.z8"));
    EXPECT_NE(v8.text.find("version 8."), std::string::npos);
    EXPECT_EQ(h_type, 5);
    EXPECT_EQ(story_scaler, 8u);
    EXPECT_EQ(GLOBALVER, 8);
}

TEST(Startup, HeaderChecks)
{
    struct {
        int byte0, byte1;
        const char *message;
    } cases[] = {
        { 0, 0, "Wrong game or version" }, { 9, 0, "Wrong game or version" },
        { 5, 1, "Wrong game or version" }, { 3, 1, "Wrong game or version" },
    };
    for (auto &test : cases) {
        std::string story = patched("minimal.z5", { { 0, test.byte0 }, { 1, test.byte1 } }, "patched.z5");
        run_result r = run_story(story);
        EXPECT_EQ(r.status, 1) << test.byte0;
        EXPECT_NE(r.errors.find(std::string("\nFatal error: ") + test.message + "\n"), std::string::npos)
            << test.byte0 << ": " << r.errors;
    }
}

// A fatal error before the story's first instruction (the file, its
// header, its memory) is reported without a pc, which would mean nothing
// to the player; once the story runs, the pc says where, in lower-case
// hexadecimal.
TEST(Startup, ErrorsBeforeTheFirstInstructionHaveNoPc)
{
    std::string minimal = read_file(fixture("minimal.z5"));
    std::string globals_outside = minimal;
    set_word_at(globals_outside, 12, 0xfe00);
    std::string start_outside = minimal;
    set_word_at(start_outside, 6, 0xfffa);
    struct {
        const char *name;
        std::string story;          // empty: no such file
        const char *report;
    } cases[] = {
        { "no such file", "", "\nFatal error: Game file not found\n" },
        { "no header", minimal.substr(0, 40), "\nFatal error: Game file read error\n" },
        { "shorter than its header says", minimal.substr(0, 1000), "\nFatal error: Game file read error\n" },
        { "globals outside memory", globals_outside, "\nFatal error: Global variables lie outside the data area\n" },
        { "code past the file", start_outside, "\nFatal error: Game file read error (PC = fffa)\n" },
    };
    for (auto &c : cases) {
        pc = 0xabc;
        std::string path = c.story.empty() ? work_file("no-such-story.z5") : work_copy("startup_error.z5", c.story);
        run_result r = run_story(path);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_HAS(r.errors, c.report) << c.name;
    }
}

TEST(Startup, DefaultNames)
{
    // The names go beside the story when its directory can be written.
    mkdir(work_file("dir.d").c_str(), 0755);
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "zork1.dat", "zork1" }, { "my.story.z3", "my.story" }, { "zork1", "zork1" },
        { "dir.d/zork1", "dir.d/zork1" },
    };
    for (const auto &[name, base] : cases) {
        set_names(name.c_str());
        EXPECT_EQ(std::string(save_name), base + ".sav");
        EXPECT_EQ(std::string(script_name), base + ".scr");
        EXPECT_EQ(std::string(record_name), base + ".rec");
    }
}

TEST(Startup, StoryFoundThroughInfocomPath)
{
    std::string dir = std::string(STORY_DIR);
    // The story's directory stands between two that do not exist, so the search must go on past a
    // failed entry.
    std::string path = "/nonexistent-a:" + dir + ":/nonexistent-c";
    setenv("INFOCOM_PATH", path.c_str(), 1);
    run_result r = run_story("minimal.z5");
    // The variable is removed before the checks, so that neither the second run below nor a later
    // test finds stories through it.
    unsetenv("INFOCOM_PATH");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.text.find("Hello from version 5."), std::string::npos);
    // The default names come from the name as given, not from the directory where the story was
    // found.
    EXPECT_EQ(std::string(save_name), "minimal.sav");

    run_result missing = run_story("minimal.z5");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("Game file not found"), std::string::npos);
}

TEST(Startup, NameTooLongForDefaultNames)
{
    // Even 260 letters, before any ".sav" is added, must end in the ordinary not-found error.
    std::string name(260, 'a');
    run_result r = run_story(name);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("Game file not found"), std::string::npos);
}

TEST(Startup, HeaderBytesWrittenByInterpreter)
{
    run_story(fixture("minimal.z3"), { "-l", "30", "-c", "70" });
    // The run has ended; its last restart wrote these into story memory,
    // which load_cache's successor in the next run replaces.
    EXPECT_EQ(screen_rows, 30);
    EXPECT_EQ(screen_cols, 70);
    // Zero is accepted, unlike -1, and means the default size. The 30 by 70 of the run before must
    // not carry over.
    run_result defaults = run_story(fixture("minimal.z5"), { "-l", "0", "-c", "0" });
    EXPECT_EQ(defaults.status, 0);
    EXPECT_EQ(screen_rows, 24);
    EXPECT_EQ(screen_cols, 80);
}

// The first flags byte tells the story what the terminal can show; the
// story's own bits stay, and a terminal that shows nothing adds none.
TEST(Startup, HeaderFlagsSayWhatTheTerminalShows)
{
    // Runs the story with the given capabilities and returns the number it prints after "flags "
    // in answer to "#h", or -1 if there is none. The 6 skips the word and its blank. The
    // capabilities are a global and stay set after the call.
    auto flags = [](const char *story, int capabilities) {
        term::capabilities = capabilities;
        run_result r = run_story(fixture(story), {}, lines({ "#h" }));
        size_t at = r.text.find("flags ");
        return at == std::string::npos ? -1 : std::stoi(r.text.substr(at + 6));
    };
    const int all = TERM_COLOUR | TERM_BOLD | TERM_ITALIC | TERM_FIXED | TERM_TIMED_INPUT | TERM_SPLIT |
                    TERM_PROPORTIONAL;
    // The same byte has other meanings by version. With everything on, version 5 gains 0x9D and
    // version 3 gains 0x60; a capability without a bit in that version adds nothing.
    struct {
        const char *story;
        int capabilities, bits;
    } cases[] = {
        { "window.z5", all, 0x01 | 0x04 | 0x08 | 0x10 | 0x80 },
        { "window.z5", TERM_BOLD | TERM_TIMED_INPUT, 0x04 | 0x80 },
        { "window.z5", TERM_SPLIT | TERM_PROPORTIONAL, 0 },
        { "window.z3", all, 0x20 | 0x40 },
        { "window.z3", TERM_COLOUR | TERM_BOLD | TERM_TIMED_INPUT, 0 },
    };
    for (auto &c : cases) {
        // The run without capabilities yields the story's own bits. They are joined with OR, so a
        // bit that the story already sets is not counted twice.
        int own = flags(c.story, 0);
        ASSERT_GE(own, 0) << c.story;
        EXPECT_EQ(flags(c.story, c.capabilities), own | c.bits) << c.story << " " << c.capabilities;
    }
}

// A terminal that tells its default colours has them in the header from
// version 5 on; one that tells none leaves the story's bytes as they are.
TEST(Startup, HeaderHoldsTheTerminalsDefaultColours)
{
    struct {
        const char *story;
        int background, foreground;
        const char *report;
    } cases[] = {
        { "window.z5", 9, 2, "colours 9 2\n" },
        { "window.z5", 4, 8, "colours 4 8\n" },
        { "window.z5", 0, 0, "colours 0 0\n" },
        { "window.z3", 9, 2, "colours 0 0\n" },
    };
    for (auto &c : cases) {
        term::colours[0] = c.background;
        term::colours[1] = c.foreground;
        run_result r = run_story(fixture(c.story), {}, lines({ "#h" }));
        // The line end in the report matters: without it "colours 4 8" would also match "colours 4
        // 80".
        EXPECT_NE(r.text.find(c.report), std::string::npos) << c.story << "\n" << r.text;
    }
}

// Revision 1.1 of the standard in every version; from version 5 on, the
// bits of Flags 2 for what no front end has (pictures, sound effects) and
// the mouse where the terminal has none are cleared, flags 3 (version 6's
// transparency) too, and the default colours are there as true colours
// (white on black where the terminal tells none).
TEST(Startup, HeaderRevisionAndWhatTheStoryAsksFor)
{
    struct {
        const char *story;
        int capabilities, background, foreground;
        const char *report;
    } cases[] = {
        { "header_revision.z3", TERM_MOUSE, 0, 0, "revision 1.1 flags2 168\n" },
        { "header_revision.z5", 0, 0, 0, "revision 1.1 flags2 0 words 6 flags3 0 true 32767 0\n" },
        { "header_revision.z8", TERM_MOUSE, 8, 4, "revision 1.1 flags2 32 words 6 flags3 0 true 832 30624\n" },
    };
    for (auto &c : cases) {
        term::capabilities = c.capabilities;
        term::colours[0] = c.background;
        term::colours[1] = c.foreground;
        run_result r = run_story(fixture(c.story));
        term::capabilities = 0;
        term::colours[0] = term::colours[1] = 0;
        EXPECT_EQ(r.text, std::string(c.report) + "\n") << c.story;   // and the run's last line end
    }
}

TEST(Startup, TwoRunsInOneProcess)
{
    run_result a = run_story(fixture("minimal.z3"), { "-c", "60" });
    // The name is copied now, because the second run overwrites the global save_name.
    std::string a_name = save_name;
    run_result b = run_story(fixture("minimal.z5"));
    EXPECT_NE(a.text.find("version 3."), std::string::npos);
    EXPECT_NE(b.text.find("version 5."), std::string::npos);
    EXPECT_EQ(b.text.find("version 3."), std::string::npos);
    // The first run asked for 60 columns; 80 shows that its option did not leak into the second.
    EXPECT_EQ(screen_cols, 80);
    EXPECT_EQ(a_name, fixture("minimal.sav"));
    EXPECT_EQ(h_type, 5);
}
