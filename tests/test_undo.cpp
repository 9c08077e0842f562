// Undo: a stack of up to 64 snapshots. save_undo stores 1; restore_undo
// goes back to the newest snapshot, drops it, and stores 2 at its
// save_undo; with none left it stores 0. The fixture's snap command takes
// a snapshot inside a routine with a local set and a value on the stack.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

run_result play(const std::vector<std::string> &typed)
{
    return run_story(save_game(5), { "-l", "250" }, lines(typed));
}

std::string undone(int counter)
{
    return "save_undo=2 a=44 pulled=55 counter " + std::to_string(counter) + "\n";
}

} // namespace

TEST(Undo, SaveThenRestore)
{
    run_result r = play({ "inc", "snap", "inc", "inc", "back", "show", "back", "inc" });
    EXPECT_HAS(r.text, "snapsave_undo=1 a=44 pulled=55 counter 1\n");
    EXPECT_HAS(r.text, "backsave_undo=2 a=44 pulled=55 counter 1\n>showcounter 1\n");
    // The one snapshot is used up: the second restore_undo fails and play goes on.
    EXPECT_HAS(r.text, ">backrestore_undo=0 counter 1\n>inccounter 2\n");
}

TEST(Undo, NothingToUndo)
{
    run_result r = play({ "inc", "back", "show" });
    EXPECT_HAS(r.text, "backrestore_undo=0 counter 1\n>showcounter 1\n");
}

// Snapshots come back newest first, each once, until none is left.
TEST(Undo, StackOfSnapshots)
{
    run_result r = play({ "snap", "inc", "snap", "inc", "snap", "inc", "back", "back", "back", "back" });
    EXPECT_HAS(r.text, ">back" + undone(2) + ">back" + undone(1) + ">back" + undone(0) +
                           ">backrestore_undo=0 counter 0\n");
}

// 65 snapshots keep the newest 64: undoing all of them reaches the second.
TEST(Undo, SixtyFiveSnapshotsKeepTheNewest64)
{
    std::vector<std::string> typed;
    for (int i = 1; i <= 65; i++) {
        typed.push_back("inc");
        typed.push_back("snap");
    }
    for (int i = 1; i <= 65; i++)
        typed.push_back("back");
    run_result r = play(typed);
    std::string expected;
    for (int counter = 65; counter >= 2; counter--)
        expected += ">back" + undone(counter);
    expected += ">backrestore_undo=0 counter 2\n";
    EXPECT_HAS(r.text, expected);
}

// A snapshot taken, then a save and a restore: the snapshot is still there.
TEST(Undo, SnapshotOutlivesRestore)
{
    std::string path = fresh("undo_restore.sav");
    run_result r = play({ "snap", "inc", "save", path, "inc", "restore", path, "back" });
    EXPECT_HAS(r.text, "save=2 a=11 b=22 pulled=33 counter 1\n>back" + undone(0));
}
