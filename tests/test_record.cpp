// Command records and playback: the record file's lines and key records,
// a replay that gives the same transcript, how line and key requests meet
// the records, no "[MORE]" during playback, file names replayed into
// prompts, the already-active messages, and the ways playback ends.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Replays the record file at path, then takes the inputs from the keyboard.
run_result replay(const std::string &path, std::vector<term::input> after = {},
                  const std::vector<std::string> &options = { "-l", "200" })
{
    std::vector<term::input> inputs = lines({ "replay", path });
    inputs.insert(inputs.end(), after.begin(), after.end());
    return run_story(save_game(5), options, inputs);
}

// A run closes an open record when it ends; nothing is left to flush.
void finish_record()
{
    EXPECT_EQ(rfp, nullptr);
}

} // namespace

// Recording writes each line as typed and each key as <octal>; replaying
// the record gives the same transcript.
TEST(Record, ReplayGivesTheSameTranscript)
{
    std::string record = fresh("record_same.rec"), saved = fresh("record_same.sav");
    std::string first = fresh("record_same_1.scr"), second = fresh("record_same_2.scr");
    std::vector<term::input> inputs = lines({ "script", first, "record", record, "inc", "Take Lamp", "key" });
    inputs.push_back(term::key(13));
    for (const std::string &t : { std::string("save"), saved, std::string("inc"), std::string("unrecord"),
                                  std::string("quit") })
        inputs.push_back(term::line(t));
    run_result recorded = run_story(save_game(5), {}, inputs);
    EXPECT_HAS(recorded.text, "key 13\n");
    EXPECT_EQ(read_file(record), "inc\nTake Lamp\nkey\n<15>\nsave\n" + saved + "\ninc\nunrecord\n");
    EXPECT_EQ(term::count("file_cleanup " + record + " 3"), 1);

    remove(saved.c_str());
    run_result replayed = run_story(save_game(5), {}, lines({ "script", second, "replay", record, "quit" }));
    EXPECT_EQ(replayed.status, 0);
    EXPECT_HAS(replayed.text, "key 13\n");
    EXPECT_HAS(replayed.text, ">Take Lamp\nunknown [take lamp]\n");
    EXPECT_EQ(term::count("more_prompt"), 0);
    EXPECT_EQ(term::count("file_cleanup " + record + " 4"), 1);
    EXPECT_EQ(read_file(saved).size(), 2048u + word_at(read_file(save_game(5)), 14));

    std::string one = read_file(first), two = read_file(second);
    size_t from1 = one.find(">inc\n"), from2 = two.find(">inc\n");
    ASSERT_NE(from1, std::string::npos) << one;
    ASSERT_NE(from2, std::string::npos) << two;
    EXPECT_EQ(one.substr(from1), two.substr(from2));
    EXPECT_HAS(one.substr(from1), ">unrecord\nnot recording\n>quit\n");
}

TEST(Record, KeyRecords)
{
    struct {
        int key;
        const char *record;
    } cases[] = { { 13, "<15>" }, { 'A', "<101>" }, { 129, "<201>" }, { 8, "<10>" }, { 9, "<11>" }, { 0, "<0>" } };
    for (auto &c : cases) {
        std::string path = fresh("record_key.rec");
        std::vector<term::input> inputs = lines({ "record", path, "key" });
        inputs.push_back(term::key(c.key));
        inputs.push_back(term::line("unrecord"));
        run_story(save_game(5), {}, inputs);
        EXPECT_EQ(read_file(path), std::string("key\n") + c.record + "\nunrecord\n");
    }
}

// How requests meet records. A key record eats the white space after it;
// a key request that meets a line record leaves it for the next line
// request and is answered by the keyboard; a line request that meets a key
// record takes it as the typed line.
TEST(Record, RequestsMeetingRecords)
{
    struct {
        const char *name, *records;
        std::vector<term::input> keyboard;
        const char *shown;
    } cases[] = {
        { "blank line after a key record", "key\n<101>\n\n  \nshow\n", {}, ">key\nkey 65\n>show\ncounter 0\n" },
        { "key request meets a line record", "key\ninc\n", { term::key('z') }, ">key\nkey 122\n>inc\ncounter 1\n" },
        { "line request meets a key record", "<15>\nshow\n", {}, "><15>\nunknown [<15>]\n>show\ncounter 0\n" },
        { "a line without its line end", "inc", {}, ">inc\ncounter 1\n" },
        { "a key record at the end of the file", "key\n<60>", {}, "key 48\n" },
        { "the keyboard after the end", "inc\n", { term::line("show") }, ">inc\ncounter 1\n>showcounter 1\n" },
    };
    for (auto &c : cases) {
        std::string path = work_copy("record_meet.rec", c.records);
        run_result r = replay(path, c.keyboard);
        EXPECT_HAS(r.text, c.shown) << c.name;
        EXPECT_EQ(term::count("input_character"), (int)(std::string(c.name) == "key request meets a line record"))
            << c.name;
    }
}

// During playback a full page makes no "[MORE]" pause; from the keyboard
// it does.
TEST(Record, NoMorePauseDuringPlayback)
{
    std::string path = work_copy("record_more.rec", "long\nshow\n");
    run_result r = replay(path, {}, {});
    EXPECT_HAS(r.text, "line 60\n>show\ncounter 0\n");
    EXPECT_LACKS(r.text, "[MORE]");
    EXPECT_EQ(term::count("input_character"), 0);

    std::vector<term::input> inputs = lines({ "long" });
    for (int i = 0; i < 5; i++)
        inputs.push_back(term::key(13));
    run_result typed = run_story(save_game(5), {}, inputs);
    EXPECT_GT(term::count("more_prompt"), 0);
    EXPECT_HAS(typed.text, "line 60\n");
}

// File names typed at the save and restore prompts are replayed into
// them; the answer to the overwrite question comes from the keyboard.
TEST(Record, FileNamesReplayedIntoPrompts)
{
    std::string saved = fresh("record_names.sav");
    std::string path = work_copy("record_names.rec", "inc\nsave\n" + saved + "\ninc\nrestore\n" + saved + "\nshow\n");
    run_result r = replay(path);
    EXPECT_HAS(r.text, "save=1 a=11 b=22 pulled=33 counter 1\n");
    EXPECT_HAS(r.text, "save=2 a=11 b=22 pulled=33 counter 1\n>show\ncounter 1\n");

    run_result again = replay(path, { term::key('y') });
    EXPECT_HAS(again.text, "Proceed? (Y/N) Y\nsave=1 a=11 b=22 pulled=33 counter 1\n");
    EXPECT_HAS(again.text, "save=2 a=11 b=22 pulled=33 counter 1\n>show\ncounter 1\n");
    EXPECT_EQ(term::count("input_character 0"), 1);
}

TEST(Record, AlreadyActive)
{
    std::string record = fresh("record_active.rec");
    run_result recording = run_story(save_game(5), {}, lines({ "record", record, "record", "replay", "show" }));
    EXPECT_HAS(recording.text, ">recordRecording or playback are already active.\nrecording\n");
    EXPECT_HAS(recording.text, ">replayRecording or replaying is already active.\nreplaying\n");
    EXPECT_EQ(term::count("file_cleanup"), 1);     // the record closed once, when the run ended
    finish_record();
    EXPECT_EQ(read_file(record), "record\nreplay\nshow\n");

    std::string path = work_copy("record_active_play.rec", "record\nreplay\nshow\n");
    run_result replaying = replay(path);
    EXPECT_HAS(replaying.text, ">record\nRecording or playback are already active.\nrecording\n");
    EXPECT_HAS(replaying.text, ">replay\nRecording or replaying is already active.\nreplaying\n");
    EXPECT_HAS(replaying.text, ">show\ncounter 0\n");
}

// input_stream 0 and output_stream -4 end a playback; the keyboard answers
// the next request. input_stream 2 does nothing.
TEST(Record, PlaybackEnds)
{
    struct {
        const char *records, *shown;
    } cases[] = {
        { "keyboard\ninc\n", ">keyboard\nkeyboard\n>showcounter 0\n" },
        { "unrecord\ninc\n", ">unrecord\nnot recording\n>showcounter 0\n" },
        { "other\ninc\n", ">other\nother stream\n>inc\ncounter 1\n>showcounter 1\n" },
    };
    for (auto &c : cases) {
        std::string path = work_copy("record_ends.rec", c.records);
        run_result r = replay(path, lines({ "show" }));
        EXPECT_HAS(r.text, c.shown);
    }
}

TEST(Record, FilesThatCannotBeOpened)
{
    run_result create = run_story(save_game(5), {}, lines({ "record", work_file("record_no_dir/x.rec"), "inc" }));
    EXPECT_HAS(create.text, "Record file create failed\nrecording\n>inccounter 1\n");
    run_result open = replay(work_file("record_no_such.rec"), lines({ "inc" }));
    EXPECT_HAS(open.text, "Record file open failed\nreplaying\n>inccounter 1\n");
}

// Recording over an existing file asks first; playback never asks.
TEST(Record, OverwriteQuestionForRecordOnly)
{
    std::string path = work_copy("record_exists.rec", "show\n");
    std::vector<term::input> inputs = lines({ "record", path });
    inputs.push_back(term::key('n'));
    inputs.push_back(term::line("inc"));
    run_result declined = run_story(save_game(5), {}, inputs);
    EXPECT_HAS(declined.text, "Proceed? (Y/N) N\nrecording\n");
    finish_record();
    EXPECT_EQ(read_file(path), "show\n");

    run_result played = replay(path);
    EXPECT_LACKS(played.text, "Proceed?");
    EXPECT_HAS(played.text, ">show\ncounter 0\n");
}
