// Routine calls, frames, catch and throw, restart and the stack's limits,
// run as story code (fixture vm_calls).
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// The version-3 fixture with initial values 5, 6 and 7 in the header of
// its routine Three.
std::string three_with_initial_values()
{
    std::string bytes = read_file(fixture("vm_calls.z3"));
    std::string from = hex("03 0000 0000 0000 805a20c1"), to = hex("03 0005 0006 0007 805a20c1");
    EXPECT_EQ(occurrences(bytes, from), 1);
    size_t at = bytes.find(from);
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    std::string path = work_file("vm_calls_locals.z3");
    write_file(path, bytes);
    return path;
}

} // namespace

// Routine 0, locals from arguments and from the routine header, arguments
// beyond the locals, check_arg_count, the call forms of version 5, values
// left on the stack, ret_popped, and (version 5) catch and throw.
TEST(Calls, StoryChecksPass)
{
    expect_checks_pass({
        { three_with_initial_values(), "calls: 28 passed, 0 failed" },
        { fixture("vm_calls.z5"), "calls: 51 passed, 0 failed" },
    });
}

// Restart from inside a routine: memory is the story file's again (but
// for the transcript bit and the interpreter's header bytes), the header
// carries the screen size, and the stack is empty, so the pull that ends
// the second pass underflows. The transcript that setting the bit started
// (under its default name) goes on after the restart.
TEST(Calls, RestartResetsTheMachine)
{
    for (const char *story : { "vm_calls.z3", "vm_calls.z5" }) {
        std::string transcript = fresh(start_at_name(std::string(story).replace(8, 3, ".scr")));
        run_result r = run_from(fixture(story), marker(0x30), { "-l", "30", "-c", "70" },
                                { term::key('x'), term::line("") });
        EXPECT_EQ(r.status, 1) << story;
        EXPECT_NE(r.errors.find("Fatal error: Stack underflow"), std::string::npos) << story << r.errors;
        EXPECT_NE(r.text.find("restarted 6 66 30 70 70 30 1 1\n"), std::string::npos) << story << r.text;
        EXPECT_NE(r.text.find("memory 555 11 22 1\n"), std::string::npos) << story << r.text;
        if (std::string(story) == "vm_calls.z5") {
            EXPECT_NE(r.text.find("fp 1023\n"), std::string::npos) << r.text;
        }
        EXPECT_EQ(r.text.find("not re"), std::string::npos) << story << r.text;
        if (sfp)
            fflush(sfp);    // a fatal error leaves the process to flush it
        EXPECT_NE(read_file(transcript).find("restarted 6 66"), std::string::npos) << transcript;

        // The run ended with its memory in place.
        std::string file = start_at(read_file(fixture(story)), marker(0x30));
        ASSERT_NE(datap, nullptr);
        ASSERT_LE((size_t)h_restart_size, file.size());
        int differences = 0;
        for (unsigned long i = 0; i < h_restart_size; i++) {
            zbyte_t expected = (zbyte_t)file[i];
            if (i == 17)
                expected |= 1;
            if ((i >= 30 && i < 40) || i == 50 || i == 51)
                continue;               // the interpreter's, and the standard's revision
            if (datap[i] != expected && differences++ < 5)
                ADD_FAILURE() << story << ": byte " << i << " is " << (int)datap[i] << ", file has "
                              << (int)expected;
        }
        EXPECT_EQ(differences, 0) << story;
    }
}

TEST(Calls, FatalErrors)
{
    expect_fatal_errors("vm_calls", {
        { 0x01, "Stack overflow" },          // endless recursion
        { 0x02, "Stack overflow" },          // 2000 pushes
        { 0x03, "Stack underflow" },         // pull with nothing pushed
        { 0x04, "Return with no routine" },  // rtrue at the top level
        { 0x05, "Argument test with no routine" },
        { 0x06, "Stack underflow", 3 },      // pop with nothing pushed
        { 0x07, "Stack underflow" },         // ret_popped with nothing pushed
        { 0x08, "Return with no routine" },  // a branch with offset 1 at the top level
        { 0x09, "Bad frame for unwind" },    // throw to 1023, where no frame fits
        { 0x0a, "Bad frame for unwind" },    // throw to 0, below the frame pointer
        { 0x0b, "Bad frame for unwind", 5 }, // throw to a frame that has returned
        { 0x0c, "Bad frame for unwind", 5 }, // throw to the frame pointer + 1
        { 0x0d, "Bad frame for unwind", 5 }, // throw to the caller's frame pointer + 1
        { 0x0e, "Corrupt routine frame", 5 }, // a frame's cells those of no call, caller 0
    });
}
