// A story's own data files: the extended save and restore with a table, its
// length and a name (fixture save_aux) write and read those bytes beside
// the story, with no question unless another file is in the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "harness.h"

namespace {

const std::string filled = "table 10 11 12 13 14 15 16 17\n";
const std::string zeros = "table 0 0 0 0 0 0 0 0\n";

// A copy of the fixture in a directory of its own in the work directory,
// with nothing else there; returns the directory.
std::string story_in(const std::string &directory)
{
    std::string path = work_file(directory);
    std::string command = "rm -rf '" + path + "' && mkdir -p '" + path + "'";
    if (system(command.c_str()) != 0)
        return "";
    write_file(path + "/save_aux.z5", read_file(fixture("save_aux.z5")));
    return path;
}

run_result play(const std::string &directory, const std::vector<term::input> &inputs)
{
    return run_story(directory + "/save_aux.z5", {}, inputs);
}

bool exists(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

} // namespace

// The bytes go to the named file beside the story, and come back, in the
// same run and the next; no name is asked and nothing else is written.
TEST(StoryData, SavedAndRestoredBesideTheStory)
{
    std::string dir = story_in("aux_beside");
    ASSERT_FALSE(dir.empty());
    run_result r = play(dir, lines({ "fill", "wsave", "zero", "wrest", "zero", "wlong", "wdot", "wnone" }));
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, ">wsavewsave=8\n");
    EXPECT_HAS(r.text, ">wrestwrest=8\n" + filled);
    // More asked for than the file holds: what it holds.
    EXPECT_HAS(r.text, ">wlongwlong=8\n" + filled);
    EXPECT_HAS(r.text, ">wdotwdot=8\n");
    EXPECT_HAS(r.text, ">wnonewnone=8\n");
    EXPECT_LACKS(r.text, "Enter a file name.");
    EXPECT_LACKS(r.text, "Proceed?");
    EXPECT_EQ(read_file(dir + "/scores.aux"), "\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11");
    EXPECT_EQ(read_file(dir + "/hi.dat"), read_file(dir + "/scores.aux"));       // its own ending kept
    EXPECT_EQ(read_file(dir + "/save_aux.aux"), read_file(dir + "/scores.aux"));  // no name: the story's
    EXPECT_EQ(term::count("input_character"), 0);

    run_result later = play(dir, lines({ "wrest" }));
    EXPECT_HAS(later.text, ">wrestwrest=8\n" + filled);
}

// A file in the way that this story did not write (the player's own, or
// another story's data) is written over only when the player agrees; one
// this story wrote is replaced without a word.
TEST(StoryData, AsksBeforeWritingOverAnotherFile)
{
    std::string dir = story_in("aux_other");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/scores.aux";
    const struct {
        const char *name;
        const char *mark;       // the file's mark, or null for none
        int answer;
        bool written;
    } cases[] = {
        { "the player's file, kept", nullptr, 'n', false },
        { "the player's file, written over", nullptr, 'y', true },
        { "another story's data", "2.260110.1234", 'n', false },
    };
    for (const auto &c : cases) {
        write_file(path, "precious");
        if (c.mark) {
            ASSERT_EQ(setxattr(path.c_str(), "user.bequib.story", c.mark, strlen(c.mark), 0), 0) << c.name;
        }
        std::vector<term::input> inputs = lines({ "fill", "wsave" });
        inputs.push_back(term::key(c.answer));
        inputs.push_back(term::line("show"));
        run_result r = play(dir, inputs);
        EXPECT_HAS(r.text, "You are about to write over an existing file.\nProceed? (Y/N) ") << c.name;
        EXPECT_HAS(r.text, c.written ? "wsave=8\n" : "wsave=0\n") << c.name;
        EXPECT_EQ(read_file(path) == "precious", !c.written) << c.name;
        EXPECT_HAS(r.text, ">show" + filled) << c.name;
    }
    // A file this story wrote: no question.
    remove(path.c_str());
    run_result again = play(dir, lines({ "fill", "wsave", "zero", "wsave" }));
    EXPECT_LACKS(again.text, "Proceed?");
    EXPECT_EQ(occurrences(again.text, "wsave=8\n"), 2);
    EXPECT_EQ(read_file(path), std::string(8, '\0'));
}

// A name that is no plain file name, or a file that is not there: a
// message, 0 to the story, the table as it was, and the game goes on. A
// table that does not lie in dynamic memory is the story's own error.
TEST(StoryData, FailuresAreMessagesAndTheGameGoesOn)
{
    std::string dir = story_in("aux_failures");
    ASSERT_FALSE(dir.empty());
    run_result r = play(dir, lines({ "fill", "wbad", "wmissing", "wrest", "show" }));
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, ">wbadCannot open SAVE file\nwbad=0\n");
    EXPECT_HAS(r.text, ">wmissingCannot open SAVE file\nwmissing=0\n" + filled);
    EXPECT_HAS(r.text, ">wrestCannot open SAVE file\nwrest=0\n" + filled);
    EXPECT_HAS(r.text, ">show" + filled);
    EXPECT_FALSE(exists(dir + "/a"));

    run_result far = play(dir, lines({ "wfar" }));
    EXPECT_EQ(far.status, 1);
    EXPECT_HAS(far.errors, "Fatal error: Attempted write out of data area (PC = ");
}

// With the prompt flag the player names the file, the story's offered.
TEST(StoryData, PromptFlagAsksForTheName)
{
    std::string dir = story_in("aux_prompt");
    ASSERT_FALSE(dir.empty());
    std::string chosen = dir + "/chosen.bin";
    run_result r = play(dir, lines({ "fill", "wask", chosen }));
    EXPECT_HAS(r.text, "Enter a file name.\n(Default is \"aux_prompt/scores.aux\"): ");
    EXPECT_HAS(r.text, "wask=8\n");
    EXPECT_EQ(read_file(chosen).size(), 8u);
    EXPECT_FALSE(exists(dir + "/scores.aux"));
}

// Without operands the extended save saves the whole game, through the
// name prompt.
TEST(StoryData, WithoutOperandsTheWholeGame)
{
    std::string dir = story_in("aux_whole");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/whole.sav";
    run_result r = play(dir, lines({ "whole", path }));
    EXPECT_HAS(r.text, "Enter a file name.\n(Default is \"aux_whole/save_aux.sav\"): ");
    EXPECT_HAS(r.text, "whole=1\n");
    EXPECT_EQ(read_file(path).size(), 2048 + word_at(read_file(fixture("save_aux.z5")), 14));
}
