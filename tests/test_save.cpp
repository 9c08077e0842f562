// Save and restore: the save-file layout, round trips in versions 3 to 5,
// files that restore refuses with the game going on, the overwrite
// question, the default name, and saves that fail without destroying an
// existing file. The fixture save_game is a small command loop whose save
// command saves inside a routine with two locals and a value on the stack.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"

namespace {

run_result play(const std::string &story, const std::vector<std::string> &typed)
{
    return run_story(story, { "-l", "200" }, lines(typed));
}

// R: the size of dynamic memory, header word 14 of the story file.
size_t dynamic_size(const std::string &story) { return word_at(read_file(story), 14); }

// A fresh save of the fixture with the counter at 1, in path.
std::string make_save(int version, const std::string &path)
{
    remove(path.c_str());
    play(save_game(version), { "inc", "save", path });
    return read_file(path);
}

// The reports the save command prints, after a save and after a restore.
std::string saved_report(int version, int counter)
{
    std::string tail = " a=11 b=22 pulled=33 counter " + std::to_string(counter) + "\n";
    return version <= 3 ? "save ok" + tail : "save=1" + tail;
}

std::string restored_report(int version, int counter)
{
    std::string tail = " a=11 b=22 pulled=33 counter " + std::to_string(counter) + "\n";
    return version <= 3 ? "save ok" + tail : "save=2" + tail;
}

std::string refused_report(int version, int counter)
{
    return version <= 3 ? "restore failed counter " + std::to_string(counter) + "\n"
                        : "restore=0 counter " + std::to_string(counter) + "\n";
}

// Names in the work directory that start with prefix.
std::vector<std::string> work_names(const std::string &prefix)
{
    std::vector<std::string> names;
    DIR *d = opendir(WORK_DIR);
    if (d == nullptr)
        return names;
    while (dirent *e = readdir(d))
        if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

} // namespace

// 2048 bytes of stack image, then R bytes of dynamic memory. Word 0 is the
// stack pointer s, high byte first; words s to s + 3 are the release
// number, fp and the pc in two parts, pointing just past the save
// instruction's operands.
TEST(Save, FileLayout)
{
    for (int version : { 3, 4, 5 }) {
        std::string path = work_file("save_layout_v" + std::to_string(version) + ".sav");
        std::string file = make_save(version, path);
        std::string story = read_file(save_game(version));
        size_t r = dynamic_size(save_game(version));
        ASSERT_EQ(file.size(), 2048 + r) << version;

        unsigned s = word_at(file, 0);
        ASSERT_GE(s, 1u);
        ASSERT_LE(s, 1020u);
        EXPECT_EQ(word_at(file, 2 * s), 7u) << "release number at word s";
        EXPECT_LT(word_at(file, 2 * s + 2), 1024u) << "fp";
        unsigned long pc = word_at(file, 2 * s + 4) + 512UL * word_at(file, 2 * s + 6);
        EXPECT_LT(word_at(file, 2 * s + 4), 512u);
        EXPECT_GT(pc, r);
        EXPECT_LT(pc, story.size());
        // The value 33 that the routine pushed lies just above the state words.
        EXPECT_EQ(word_at(file, 2 * s + 8), 33u);
        // The memory image starts with the story's header.
        EXPECT_EQ(file[2048], (char)version);
        EXPECT_EQ(file.substr(2048 + 18, 6), "260104");
        EXPECT_EQ(word_at(file, 2048 + 2), 7u);
    }
}

TEST(Save, RoundTripInOneRun)
{
    for (int version : { 3, 4, 5 }) {
        std::string path = fresh("save_trip_v" + std::to_string(version) + ".sav");
        run_result r = play(save_game(version), { "inc", "save", path, "inc", "inc", "restore", path, "show" });
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_HAS(r.text, saved_report(version, 1));
        EXPECT_HAS(r.text, "counter 3\n");
        EXPECT_HAS(r.text, restored_report(version, 1) + ">showcounter 1\n");
        EXPECT_EQ(term::count("file_cleanup " + path + " 1"), 2) << version;
    }
}

// The extended save with a table, its length and a name saves those
// bytes to that name beside the story, not the game (the tests of
// test_story_data.cpp go further).
TEST(Save, SaveWithTableOperands)
{
    std::string story = work_copy("save_table.z5", read_file(save_game(5)));
    std::string path = fresh("x.sv");
    run_result r = play(story, { "inc", "tsave", "show" });
    EXPECT_LACKS(r.text, "Enter a file name.");
    EXPECT_HAS(r.text, "save=4 a=11 b=22 pulled=33 counter 1\n");
    EXPECT_EQ(read_file(path).size(), 4u);
}

TEST(Save, RestoreInAnotherRun)
{
    for (int version : { 3, 5 }) {
        std::string path = fresh("save_later_v" + std::to_string(version) + ".sav");
        play(save_game(version), { "inc", "inc", "save", path, "quit" });
        run_result r = play(save_game(version), { "restore", path, "inc" });
        EXPECT_HAS(r.text, restored_report(version, 2) + ">inccounter 3\n");
    }
}

// Restore reads and checks the whole file first: a file of another game or
// version, or of the wrong length, shows "Wrong game or version"; a short
// one "Read from SAVE file failed"; the story sees a failed restore and
// goes on with nothing changed.
TEST(Save, RestoreRefusesForeignAndDamagedFiles)
{
    // A save of the same fixture with another serial number in its header.
    std::string story = read_file(save_game(5));
    story.replace(18, 6, "991231");
    std::string other = work_file("save_other_story.z5");
    write_file(other, story);
    std::string other_save = fresh("save_other_story.sav");
    play(other, { "save", other_save });

    std::string good = make_save(5, work_file("save_good.sav"));
    std::string v3_save = make_save(3, work_file("save_good_v3.sav"));
    ASSERT_FALSE(good.empty());
    unsigned s = word_at(good, 0);
    auto changed = [&](size_t at, int value) {
        std::string copy = good;
        copy[at] = (char)value;
        return copy;
    };
    auto with_sp = [&](unsigned value) {
        std::string copy = good;
        set_word_at(copy, 0, value);
        return copy;
    };
    struct {
        const char *name;
        std::string content;
        const char *message;
    } cases[] = {
        { "other story", read_file(other_save), "Wrong game or version" },
        { "other story, cut short", read_file(other_save).substr(0, 2100), "Wrong game or version" },
        { "release in the stack image", changed(2 * s + 1, 8), "Wrong game or version" },
        { "release in memory", changed(2048 + 3, 8), "Wrong game or version" },
        { "serial number", changed(2048 + 23, '5'), "Wrong game or version" },
        { "checksum", changed(2048 + 29, good[2048 + 29] ^ 1), "Wrong game or version" },
        { "one byte too long", good + "x", "Wrong game or version" },
        { "version 3 save", v3_save, "Wrong game or version" },
        { "stack pointer 0", with_sp(0), "Wrong game or version" },
        { "stack pointer 1021", with_sp(1021), "Wrong game or version" },
        { "stack pointer 1023", with_sp(1023), "Wrong game or version" },
        { "stack pointer 65535", with_sp(65535), "Wrong game or version" },
        { "short memory image", good.substr(0, good.size() - 1), "Read from SAVE file failed" },
        { "short stack image", good.substr(0, 1000), "Read from SAVE file failed" },
        { "empty", "", "Read from SAVE file failed" },
    };
    std::string path = work_file("save_damaged.sav");
    for (auto &c : cases) {
        write_file(path, c.content);
        run_result r = play(save_game(5), { "inc", "restore", path, "inc" });
        EXPECT_EQ(r.status, 0) << c.name << r.errors;
        EXPECT_HAS(r.text, std::string(c.message) + "\n" + refused_report(5, 1) + ">inccounter 2\n");
        EXPECT_EQ(term::count("file_cleanup"), 0) << c.name;
    }

    // Version 3: the restore does not branch, and play goes on.
    write_file(path, good);
    run_result r3 = play(save_game(3), { "inc", "restore", path, "inc" });
    EXPECT_HAS(r3.text, "Wrong game or version\n" + refused_report(3, 1) + ">inccounter 2\n");

    remove(path.c_str());
    run_result missing = play(save_game(5), { "inc", "restore", path, "show" });
    EXPECT_HAS(missing.text, "Cannot open SAVE file\n" + refused_report(5, 1));
}

// While a transcript runs the saved copy of header byte 17 has bit 0
// clear; the running game keeps its bit, and a restore keeps the bit and
// the transcript, whatever the file holds.
TEST(Save, TranscriptBitClearInSavedMemory)
{
    for (int version : { 3, 5 }) {
        std::string v = std::to_string(version);
        std::string path = fresh("save_bit_v" + v + ".sav");
        std::string script = fresh("save_bit_v" + v + ".scr");
        run_result r = play(save_game(version), { "script", script, "save", path, "bit", "inc",
                                             "restore", path, "bit", "show" });
        std::string file = read_file(path);
        ASSERT_EQ(file.size(), 2048 + dynamic_size(save_game(version)));
        EXPECT_EQ(file[2048 + 17] & 1, 0) << version;
        EXPECT_HAS(r.text, "bit 1\n>inc");
        EXPECT_HAS(r.text, restored_report(version, 0) + ">bitbit 1\n");
        std::string transcript = read_file(script);
        EXPECT_HAS(transcript, restored_report(version, 0));
        EXPECT_HAS(transcript, ">show\ncounter 0\n");
    }
}

// Saving over an existing file asks; keys other than y and n are ignored;
// n cancels and the story sees a failed save. Restore never asks.
TEST(Save, OverwriteQuestion)
{
    std::string path = work_file("save_overwrite.sav");
    struct {
        std::vector<int> keys;
        bool written;
        const char *answer;
    } cases[] = {
        { { 'x', '1', 13, 'n' }, false, "Proceed? (Y/N) N\n" },
        { { 'N' }, false, "Proceed? (Y/N) N\n" },
        { { 'q', 'y' }, true, "Proceed? (Y/N) Y\n" },
        { { 'Y' }, true, "Proceed? (Y/N) Y\n" },
    };
    for (auto &c : cases) {
        write_file(path, "precious");
        std::vector<term::input> inputs = lines({ "save", path });
        for (int k : c.keys)
            inputs.push_back(term::key(k));
        inputs.push_back(term::line("show"));
        run_result r = run_story(save_game(5), { "-l", "200" }, inputs);
        EXPECT_HAS(r.text, "You are about to write over an existing file.\n");
        EXPECT_HAS(r.text, c.answer);
        EXPECT_EQ(term::count("input_character 0"), (int)c.keys.size());
        if (c.written) {
            EXPECT_HAS(r.text, c.answer + saved_report(5, 0));
            EXPECT_EQ(read_file(path).size(), 2048 + dynamic_size(save_game(5)));
        } else {
            EXPECT_HAS(r.text, std::string(c.answer) + "save=0 a=11 b=22 pulled=33 counter 0\n");
            EXPECT_EQ(read_file(path), "precious");
        }
    }
    make_save(5, path);
    run_result restore = play(save_game(5), { "restore", path });
    EXPECT_LACKS(restore.text, "Proceed?");
    EXPECT_HAS(restore.text, restored_report(5, 1));
}

// An empty line takes the name offered; after a save under another name
// the next prompt offers that name. A default inside the current
// directory (the story's, given by its whole path) is offered from there.
TEST(Save, DefaultName)
{
    std::string story = work_file("save_default.z5");
    write_file(story, read_file(save_game(5)));
    std::string first = fresh("save_default.sav"), second = fresh("save_default_2.sav");
    run_result r = play(story, { "inc", "save", "", "save", second, "inc", "restore", "" });
    EXPECT_HAS(r.text, "Enter a file name.\n(Default is \"save_default.sav\"): ");
    EXPECT_HAS(r.text, "(Default is \"" + second + "\"): ");
    EXPECT_EQ(read_file(first).size(), 2048 + dynamic_size(story));
    EXPECT_HAS(r.text, ">restore");
    EXPECT_HAS(r.text, restored_report(5, 1));
}

// A name longer than the screen is wide, and than a file name may be (it
// goes through directories), is taken whole: typed, and replayed from a
// command file.
TEST(Save, LongFileNameIsNeverCut)
{
    std::string directory = work_file("save_long_" + std::string(200, 'd'));
    mkdir(directory.c_str(), 0777);
    std::string path = directory + "/" + std::string(150, 'n') + ".sav";
    ASSERT_GT(path.size(), 4 * 80u);
    remove(path.c_str());
    run_result typed = run_story(save_game(5), { "-c", "80" }, lines({ "inc", "save", path, "show" }));
    EXPECT_HAS(typed.text, saved_report(5, 1));
    EXPECT_EQ(read_file(path).size(), 2048 + dynamic_size(save_game(5)));

    remove(path.c_str());
    std::string record = work_copy("save_long.rec", "save\n" + path + "\n");
    run_result replayed = run_story(save_game(5), { "-c", "80" }, lines({ "replay", record, "show" }));
    EXPECT_HAS(replayed.text, saved_report(5, 0));
    EXPECT_EQ(read_file(path).size(), 2048 + dynamic_size(save_game(5)));
}

// A save that fails leaves an existing file as it was and no temporary
// file behind: the target is a directory (it cannot be opened for
// writing), or a name in a directory that does not exist.
TEST(Save, FailingSaveKeepsExistingFile)
{
    std::string dir = work_file("save_target_dir");
    mkdir(dir.c_str(), 0777);
    std::string inside = dir + "/kept";
    write_file(inside, "kept");
    std::vector<term::input> inputs = lines({ "inc", "save", dir });
    inputs.push_back(term::key('y'));
    inputs.push_back(term::line("show"));
    run_result r = run_story(save_game(5), { "-l", "200" }, inputs);
    EXPECT_HAS(r.text, "Cannot open SAVE file\nsave=0 a=11 b=22 pulled=33 counter 1\n>showcounter 1\n");
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(read_file(inside), "kept");
    EXPECT_EQ(work_names("save_target_dir").size(), 1u) << "a temporary file was left";
    EXPECT_EQ(term::count("file_cleanup"), 0);

    std::string nowhere = work_file("save_no_such_dir/game.sav");
    run_result n = play(save_game(3), { "save", nowhere, "show" });
    EXPECT_HAS(n.text, "Cannot open SAVE file\nsave failed a=11 b=22 pulled=33 counter 0\n");
    EXPECT_TRUE(work_names("save_no_such_dir").empty());
}

// A terminal with a file dialog answers the prompt: nothing is asked on
// the screen, the name chosen is used (over an existing file, which the
// dialog has asked about) and recorded, and Cancel fails the save or
// restore. While a command file replays, its names answer instead.
TEST(Save, FileDialogAnswersThePrompt)
{
    std::string story = work_file("save_dialog.z5");
    write_file(story, read_file(save_game(5)));
    std::string path = work_file("save_dialog_chosen.sav");
    write_file(path, "precious");

    term::dialogs = { { 0, path }, { 1, "" }, { 0, path } };
    run_result r = play(story, { "inc", "save", "save", "inc", "restore", "show" });
    EXPECT_LACKS(r.text, "Enter a file name.");
    EXPECT_LACKS(r.text, "Proceed?");
    EXPECT_HAS(r.text, ">save" + saved_report(5, 1) + ">savesave=0 a=11 b=22 pulled=33 counter 1\n");
    EXPECT_HAS(r.text, ">restore" + restored_report(5, 1) + ">showcounter 1\n");
    EXPECT_EQ(read_file(path).size(), 2048 + dynamic_size(story));
    EXPECT_EQ(term::count("file_dialog 1 save_dialog.sav"), 1);
    // The name chosen in the first save is the default of the next prompts.
    EXPECT_EQ(term::count("file_dialog 1 " + path), 1);
    EXPECT_EQ(term::count("file_dialog 0 " + path), 1);
    EXPECT_EQ(term::count("input_character"), 0);

    // A record holds the names chosen; its replay answers the prompts
    // without the dialog.
    std::string record = fresh("save_dialog.rec"), replayed = fresh("save_dialog_replayed.sav");
    term::dialogs = { { 0, record }, { 0, replayed } };
    run_result recorded = play(story, { "record", "save", "unrecord" });
    EXPECT_EQ(read_file(record), "save\n" + replayed + "\nunrecord\n");
    remove(replayed.c_str());
    term::dialogs = { { 0, record }, { 1, "" } };
    run_result again = play(story, { "replay", "show" });
    EXPECT_HAS(again.text, "): " + replayed + "\n" + saved_report(5, 0));
    EXPECT_EQ(read_file(replayed).size(), 2048 + dynamic_size(story));
    EXPECT_EQ(term::count("file_dialog"), 1);
}
