// The transcript: started and stopped by the story's transcript bit or by
// output stream 2, appended to after the first start, holding the story's
// lower-window text and each typed command after its prompt, with no
// status line and no style codes.
#include <gtest/gtest.h>

#include "harness.h"

// Setting the bit asks for a name at the next output; clearing it stops
// the transcript; setting it again appends without asking.
TEST(Transcript, FollowsTheBit)
{
    for (int version : { 3, 5 }) {
        std::string script = fresh("transcript_bit_v" + std::to_string(version) + ".scr");
        run_result r = run_story(save_game(version), {},
                                 lines({ "script", script, "inc", "unscript", "inc", "script", "show", "quit" }));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(occurrences(r.text, "Enter a file name."), 1) << r.text;
        EXPECT_HAS(r.text, ">scriptEnter a file name.\n(Default is \"");
        // The line being shown when the prompt came is shown once.
        EXPECT_EQ(occurrences(r.text, "bit set"), 2) << r.text;
        EXPECT_EQ(read_file(script), "bit set\n>inc\ncounter 1\n>unscript\n"
                                     "bit set\n>show\ncounter 2\n>quit\n") << version;
    }
}

// A bit set with nothing printed: the prompt comes with the next output,
// here the story's prompt for a command.
TEST(Transcript, PromptAtNextOutput)
{
    std::string script = fresh("transcript_hush.scr");
    run_result r = run_story(save_game(3), {}, lines({ "hush", script, "inc", "quit" }));
    EXPECT_HAS(r.text, ">hushEnter a file name.\n");
    EXPECT_EQ(read_file(script), ">inc\ncounter 1\n>quit\n");
}

TEST(Transcript, OutputStreamTwo)
{
    std::string script = fresh("transcript_stream.scr");
    run_result r = run_story(save_game(5), {},
                             lines({ "stream", script, "bit", "inc", "unstream", "bit", "stream", "show" }));
    EXPECT_EQ(occurrences(r.text, "Enter a file name."), 1);
    EXPECT_HAS(r.text, ">bitbit 1\n");
    EXPECT_HAS(r.text, ">bitbit 0\n");
    if (sfp)
        fflush(sfp);        // the run ended with the transcript open
    EXPECT_EQ(read_file(script), "stream on\n>bit\nbit 1\n>inc\ncounter 1\n>unstream\n"
                                 "stream on\n>show\ncounter 1\n>");
}

// Neither the status line (versions 1 to 3) nor style codes reach the
// transcript.
TEST(Transcript, NoStatusLineNoStyleCodes)
{
    std::string v3 = fresh("transcript_status.scr");
    run_story(save_game(3), {}, lines({ "script", v3, "inc", "quit" }));
    EXPECT_GT(term::count("print_status"), 0);
    std::string text3 = read_file(v3);
    EXPECT_LACKS(text3, "Score");
    EXPECT_LACKS(text3, "Moves");

    std::string v5 = fresh("transcript_styles.scr");
    run_result r = run_story(save_game(5), {}, lines({ "script", v5, "styled", "quit" }));
    EXPECT_GT(term::count("set_attribute 2"), 0);
    std::string text5 = read_file(v5);
    EXPECT_HAS(text5, ">styled\nbold plain\n");
    for (char ch : text5)
        EXPECT_TRUE(ch == '\n' || (ch >= 32 && ch <= 126)) << (int)ch;
}

// Declining to overwrite an existing file, or a file that cannot be
// created, leaves no transcript and the bit clear.
TEST(Transcript, NotStarted)
{
    std::string existing = work_copy("transcript_existing.scr", "precious");
    std::vector<term::input> inputs = lines({ "script", existing });
    inputs.push_back(term::key('n'));
    for (const char *t : { "bit", "inc" })
        inputs.push_back(term::line(t));
    run_result declined = run_story(save_game(5), {}, inputs);
    EXPECT_HAS(declined.text, "You are about to write over an existing file.\nProceed? (Y/N) N\n");
    EXPECT_HAS(declined.text, ">bitbit 0\n>inccounter 1\n");
    EXPECT_EQ(occurrences(declined.text, "Enter a file name."), 1);
    EXPECT_EQ(read_file(existing), "precious");

    run_result failed = run_story(save_game(5), {}, lines({ "script", work_file("transcript_no_dir/x.scr"), "bit" }));
    EXPECT_HAS(failed.text, "Script file create failed\n");
    EXPECT_HAS(failed.text, ">bitbit 0\n");
}
