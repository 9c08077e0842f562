// Instruction decoding and dispatch, run as story code (fixture
// vm_dispatch): version-dependent opcodes, type bytes, branch offsets,
// stores, and the opcodes that have no handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "harness.h"

namespace {

// The instructions the compiler cannot emit, put in place of the ones the
// fixture marks with $5A5x.
const std::pair<const char *, const char *> rewrites[] = {
    { "f8 3f 5a5d 00", "f8 df 00 b4 b4" },            // not, type byte $DF: no operand
    { "d4 1f 5a5b 4d 00", "d4 3f 5a5b 00 b4" },       // add with one operand
    { "80 5a5c 40", "90 b0 3fff" },                   // jz $B0, branch on false to -1
    { "c1 0f 5a5e 5a5e c1", "c1 3f 5a5e c1 b4 b4" },  // je with one operand
    { "c1 0f 5a5f 5a5f 41", "c1 3f 5a5f 41 b4 b4" },
};

// Version 5 only: call_vs2 whose first type byte ends the operand list
// gets a second type byte that is not all omitted.
const std::pair<const char *, const char *> v5_rewrites[] = {
    { "ec 17 ff", "ec 17 5f" },
};

// The fixture with the rewrites made, written to the work directory.
std::string rewritten(const std::string &story)
{
    std::string bytes = read_file(fixture(story));
    std::vector<std::pair<const char *, const char *>> all(std::begin(rewrites), std::end(rewrites));
    if (bytes[0] == 5)
        all.insert(all.end(), std::begin(v5_rewrites), std::end(v5_rewrites));
    for (const auto &[from, to] : all) {
        std::string f = hex(from), t = hex(to);
        EXPECT_EQ(occurrences(bytes, f), 1) << story << ": " << from;
        size_t at = bytes.find(f);
        if (at != std::string::npos)
            bytes.replace(at, f.size(), t);
    }
    std::string path = work_file("rewritten_" + story);
    write_file(path, bytes);
    return path;
}

} // namespace

TEST(Dispatch, StoryChecksPass)
{
    expect_checks_pass({
        { rewritten("vm_dispatch.z3"), "dispatch: 41 passed, 0 failed" },
        { rewritten("vm_dispatch.z5"), "dispatch: 50 passed, 0 failed" },
    });
}

// The version-dependent opcode bytes really are in the fixtures.
TEST(Dispatch, FixturesHoldTheOpcodes)
{
    std::string v3 = read_file(fixture("vm_dispatch.z3"));
    EXPECT_EQ(occurrences(v3, hex("8f 5555")), 1);          // not $5555
    EXPECT_EQ(occurrences(v3, hex("e8 7f 02 b9")), 1);      // push 2; pop
    EXPECT_EQ(occurrences(v3, hex("f8 5f 07 09")), 1);      // not 7 9
    EXPECT_EQ(occurrences(v3, hex("f8 3f 1234")), 1);
    std::string v5 = read_file(fixture("vm_dispatch.z5"));
    EXPECT_EQ(occurrences(v5, hex("ec 15 55")), 1);         // call_vs2 with eight operands
    EXPECT_EQ(occurrences(v5, hex("fa 15 55")), 1);         // call_vn2
    EXPECT_EQ(occurrences(v5, hex("90 00 c2")), 1);         // jz 0 with branch offset 2
}

// An opcode with no handler ends the run with "Illegal operation"; the pc
// shown is the one after the opcode and its operands.
TEST(Dispatch, IllegalOperations)
{
    const struct {
        int marker;
        int versions;           // 3, 5, or 0 for both
        const char *opcode;     // the first bytes after the marker
        size_t length;          // of the instruction
    } cases[] = {
        { 0x01, 3, "be", 1 },       { 0x02, 3, "f0 7f 01", 3 },  // 0OP 14; get_cursor before version 4
        { 0x03, 5, "be 05 ff", 3 }, { 0x04, 5, "be 06 ff", 3 },  // EXT 5 to 8
        { 0x05, 5, "be 07 ff", 3 }, { 0x06, 5, "be 08 ff", 3 },
        { 0x07, 5, "be 0f ff", 3 }, { 0x08, 5, "be 0e ff", 3 },  // EXT 14 and above
        { 0x09, 5, "be 1d ff", 3 }, { 0x0a, 5, "be 3f ff", 3 },
        { 0x0b, 0, "00 01 02", 3 },                              // 2OP 0, long forms
        { 0x0c, 0, "20 01", 3 },    { 0x0d, 0, "40", 3 },    { 0x0e, 0, "60", 3 },
        { 0x0f, 0, "c0 1f 03e8 02", 5 },                         // 2OP 0 and 29 to 31, variable form
        { 0x10, 0, "dd 1f 03e8 02", 5 }, { 0x11, 0, "de 1f 03e8 02", 5 },
        { 0x12, 0, "df 1f 03e8 02", 5 },
        { 0x13, 0, "1d 01 02", 3 }, { 0x14, 0, "3e 01", 3 }, { 0x15, 0, "7f", 3 },  // 29 to 31, long
    };
    for (int version : { 3, 5 }) {
        std::string story = version == 3 ? "vm_dispatch.z3" : "vm_dispatch.z5";
        std::string bytes = read_file(fixture(story));
        for (const auto &c : cases) {
            if (c.versions != 0 && c.versions != version)
                continue;
            std::string m = marker(c.marker);
            size_t at = bytes.find(m);
            ASSERT_NE(at, std::string::npos) << story << " case " << c.marker;
            std::string opcode = hex(c.opcode);
            ASSERT_EQ(bytes.substr(at + m.size(), opcode.size()), opcode) << story << " case " << c.marker;
            run_result r = run_from(fixture(story), m);
            char expected[80];
            snprintf(expected, sizeof expected, "\nFatal error: Illegal operation (PC = %lx)\n",
                     (unsigned long)(at + m.size() + c.length));
            EXPECT_EQ(r.status, 1) << story << " case " << c.marker;
            EXPECT_NE(r.errors.find(expected), std::string::npos)
                << story << " case " << c.marker << ": " << r.errors << " wanted " << expected;
            EXPECT_EQ(r.text.find("not reached"), std::string::npos);
        }
    }
}

// The record cache changes nothing a story does: run from its records
// and run with none (every instruction from a scratch record), each story
// gives the same terminal calls, text, status and errors, the first with
// the whole story cached and with three cache blocks. In builds that count instructions (the sanitizer build), both
// run the same number of them, and a run cut off after any number of
// instructions has shown the same up to there.
TEST(Dispatch, DecodedAndGeneralPathsAgree)
{
    std::vector<term::input> walkthrough;
    {
        std::string commands = read_file(GAMES_DIR "/walkthrough.txt"), line;
        for (char ch : commands) {
            if (ch != '\n') {
                line += ch;
                continue;
            }
            walkthrough.push_back(term::line(line));
            line.clear();
        }
        ASSERT_GT(walkthrough.size(), 20u);
    }
    const struct {
        std::string story;
        std::vector<term::input> inputs;
    } cases[] = {
        { SHARED_DIR "/stories/czech/czech.z3", {} },
        { SHARED_DIR "/stories/czech/czech.z5", {} },
        { SHARED_DIR "/stories/czech/czech.z8", {} },
        { SHARED_DIR "/stories/praxix/praxix.z5", lines({ "all", "quit" }) },
        { SHARED_DIR "/stories/etude/etude.z5",
          lines({ "6", "13", "x", "x", "8", "A", ".", "9", "Hello There", ".", "", "." }) },
        { fixture("lighthouse.z5"), walkthrough },
        { fixture("lighthouse.z3"), walkthrough },
        { fixture("vm_calls.z3"), {} },
        { fixture("vm_calls.z5"), {} },
        { fixture("vm_high.z8"), {} },
    };
    const std::vector<std::string> options = { "-l", "255" };
    auto run = [&](const std::string &story, const std::vector<term::input> &inputs, int decoded,
                   unsigned long blocks, std::vector<std::string> *log) {
        decoded_code = decoded;
        cache_block_limit = blocks;
        random_seed = 1;
        run_result r = run_story(story, options, inputs);
        random_seed = 0;
        cache_block_limit = 0;
        decoded_code = 1;
        *log = term::log;
        return r;
    };
    for (const auto &c : cases) {
        if (missing_shared(c.story))
            continue;
        std::vector<std::string> general_log, decoded_log, capped_log;
#if QUIB_INSTRUCTION_LIMIT
        instruction_limit = ~0UL;
#endif
        run_result general = run(c.story, c.inputs, 0, 0, &general_log);
#if QUIB_INSTRUCTION_LIMIT
        unsigned long general_count = ~0UL - instruction_limit;
        instruction_limit = ~0UL;
#endif
        run_result decoded = run(c.story, c.inputs, 1, 0, &decoded_log);
#if QUIB_INSTRUCTION_LIMIT
        unsigned long decoded_count = ~0UL - instruction_limit;
        EXPECT_EQ(decoded_count, general_count) << c.story;
#endif
        run_result capped = run(c.story, c.inputs, 1, 3, &capped_log);
        EXPECT_EQ(general.status, 0) << c.story << general.errors;
        EXPECT_FALSE(general.text.empty()) << c.story;
        for (const run_result *r : { &decoded, &capped }) {
            EXPECT_EQ(r->status, general.status) << c.story;
            EXPECT_EQ(r->text, general.text) << c.story;
            EXPECT_EQ(r->errors, general.errors) << c.story;
        }
        EXPECT_EQ(decoded_log, general_log) << c.story;
        EXPECT_EQ(capped_log, general_log) << c.story;
#if QUIB_INSTRUCTION_LIMIT
        for (int cut = 1; cut < 12; cut++) {
            unsigned long limit = general_count * cut / 12 + cut;
            instruction_limit = limit;
            run_result g = run(c.story, c.inputs, 0, 0, &general_log);
            instruction_limit = limit;
            run_result d = run(c.story, c.inputs, 1, 0, &decoded_log);
            EXPECT_EQ(d.text, g.text) << c.story << " cut after " << limit;
            EXPECT_EQ(decoded_log, general_log) << c.story << " cut after " << limit;
        }
        instruction_limit = ~0UL;
#endif
    }
}

// A stop request from another thread ends a story that loops for ever
// without input, as quit would, between two instructions: pc is then one
// of the loop's instructions. Each case of the fixture vm_loops prints
// "busy" and then loops; the other thread asks for the stop once that
// line is out. From records and from scratch records alike.
TEST(Dispatch, StopRequestEndsLoops)
{
    const struct {
        int marker;
        const char *loop;                 // its bytes, after "busy"
        std::vector<int> starts;          // of its instructions, from the loop's first byte
                                          // (and of one before it, which may be next when
                                          // the stop is seen at once)
        bool calls;                       // its first instruction calls Id (which then may run)
    } cases[] = {
        { 1, "8c ffff", { 0 }, false },                                   // jump to itself
        { 2, "54 00 01 00 90 00 bffa", { -3, 0, 4 }, false },             // (push), add, jz back
        { 3, "e0 1f", { 0, 6 }, true },                                   // call_vs Id, jump back
        { 4, "42 10 01 49 49 10 00 10 8c fff7", { 0, 4, 8 }, false },     // jl, and, jump back
        { 5, "49 10 00 10 42 10 01 45 8c fff7", { 0, 4, 8 }, false },     // and, jl, jump back
        { 6, "c5 4f 10 7fff 3ffb", { 0 }, false },                        // inc_chk back
    };
    const unsigned long busy_length = 5;  // print "busy^" after the marker
    for (int version : { 3, 5, 8 }) {
        std::string story = "vm_loops.z" + std::to_string(version);
        std::string bytes = read_file(fixture(story));
        for (const auto &c : cases) {
            std::string m = marker(c.marker), loop = hex(c.loop);
            size_t at = bytes.find(m);
            ASSERT_NE(at, std::string::npos) << story << " case " << c.marker;
            unsigned long start = at + m.size() + busy_length;
            if (c.marker == 2)
                start += 3;                 // push 0 comes first
            ASSERT_EQ(bytes.substr(start, loop.size()), loop) << story << " case " << c.marker;
            std::vector<unsigned long> boundaries;
            for (int s : c.starts)
                boundaries.push_back(start + s);
            if (c.calls) {
                // Id's first instruction, after its header of one local.
                unsigned long id = word_at(bytes, start + 2) * (version == 3 ? 2 : version == 5 ? 4 : 8);
                boundaries.push_back(id + 1 + (version < 5 ? 2 : 0));
            }
            for (int decoded : { 1, 0 }) {
                decoded_code = decoded;
                term::lines_scrolled = 0;
                std::atomic<bool> ended{ false };
                std::thread stopper([&ended] {
                    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (term::lines_scrolled == 0 && !ended)
                        std::this_thread::yield();
                    stop_requested.store(true, std::memory_order_relaxed);
                    while (!ended) {
                        if (std::chrono::steady_clock::now() > deadline) {
                            puts("the run did not stop");  // stderr is the run's
                            fflush(stdout);
                            abort();
                        }
                        std::this_thread::yield();
                    }
                });
                run_result r = run_from(fixture(story), m);
                ended = true;
                stopper.join();
                stop_requested = false;
                decoded_code = 1;
                SCOPED_TRACE(story + " case " + std::to_string(c.marker) + (decoded ? " decoded" : " scratch"));
                EXPECT_EQ(r.status, 0) << r.errors;
                EXPECT_EQ(r.text.substr(0, 5), "busy\n");
                EXPECT_LACKS(r.text, "not reached");
                EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), pc), boundaries.end()) << "pc " << std::hex << pc;
            }
        }
    }
}

// Code in dynamic memory runs as the story's memory holds it at the time:
// a routine the story lays there with storeb and calls, changes and calls
// again, has changed back by restore_undo (version 5 on), and a loop there
// (fixture vm_selfmod). With records for the rest and without.
TEST(Dispatch, CodeInDynamicMemoryRunsAsWritten)
{
    for (int version : { 3, 5, 8 }) {
        std::string story = fixture("vm_selfmod.z" + std::to_string(version));
        std::string expected = std::string("seven 7\nnine 9\n") + (version >= 5 ? "undone 7\n" : "") +
                               "0 1 2 \nselfmod done\n";
        for (int decoded : { 1, 0 }) {
            decoded_code = decoded;
            run_result r = run_story(story);
            decoded_code = 1;
            EXPECT_EQ(r.status, 0) << story << r.errors;
            EXPECT_EQ(r.text.substr(0, expected.size()), expected) << story << (decoded ? "" : " (no records)");
        }
    }
}

// The same after a restart and a restore: a routine the story file holds
// in dynamic memory is back as the file had it after a restart, and as
// the save had it after a restore (fixture vm_selfmod_reset). Only the
// story's own reports (in brackets) are compared, not the prompts.
TEST(Dispatch, CodeInDynamicMemoryRunsAsRestartedOrRestored)
{
    auto reports = [](const std::string &text) {
        std::string kept;
        for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1))
            kept += text.substr(open, text.find(']', open) + 1 - open);
        return kept;
    };
    for (int version : { 3, 5, 8 }) {
        std::string story = fixture("vm_selfmod_reset.z" + std::to_string(version));
        std::string path = work_file("vm_selfmod_reset_v" + std::to_string(version) + ".sav");
        struct row {
            std::vector<std::string> typed;
            std::string expected;
        } rows[] = {
            { { "run", "nine", "run", "restart", "run", "quit" }, "[started][ran 7][ran 9][started][ran 7]" },
            { { "nine", "save", path, "five", "run", "restore", path, "run", "quit" },
              std::string("[started][saved][ran 5]") + (version <= 3 ? "[saved]" : "[restored]") + "[ran 9]" },
        };
        for (const row &c : rows)
            for (int decoded : { 1, 0 }) {
                remove(path.c_str());
                decoded_code = decoded;
                run_result r = run_story(story, {}, lines(c.typed));
                decoded_code = 1;
                SCOPED_TRACE(story + " after " + c.typed[3] + (decoded ? "" : " (no records)"));
                EXPECT_EQ(r.status, 0) << r.errors;
                EXPECT_EQ(reports(r.text), c.expected) << r.text;
            }
    }
}
