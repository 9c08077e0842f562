// Line and key input: what a read leaves in the story's text and parse
// buffers, the bounds of the text buffer, the length cut by the screen,
// preloaded text, timed input and single keys. The fixture input_read
// reports each read on a line of its own.
#include <gtest/gtest.h>

#include "harness.h"

using term::key;

using term::timeout;

namespace {

term::input typed(const std::string &text) { return term::line(text); }

std::string probe(int version) { return fixture("input_read.z" + std::to_string(version)); }

// The time limits of the requests made for lines and for keys.
std::vector<std::string> requests(const std::string &operation)
{
    std::vector<std::string> found;
    for (const std::string &entry : term::log)
        if (entry.compare(0, operation.size(), operation) == 0)
            found.push_back(entry);
    return found;
}

} // namespace

TEST(LineInput, TypedLineIsLoweredAndTokenised)
{
    struct {
        int version;
        const char *report;
    } cases[] = {
        { 3, "result 0 [take lamp] words 2: 1:take=take 6:lamp=lamp" },
        { 4, "result 0 [take lamp] words 2: 1:take=take 6:lamp=lamp" },
        { 5, "result 13 count 9 [take lamp] zero words 2: 2:take=take 7:lamp=lamp" },
    };
    for (auto &c : cases) {
        run_result r = run_story(probe(c.version), {}, { typed("n"), typed("Take Lamp") });
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_HAS(r.text, c.report);
        // Versions 1 to 3 redraw the status line before each read.
        EXPECT_EQ(term::count("print_status"), c.version <= 3 ? 3 : 0) << c.version;
    }
}

TEST(LineInput, EmptyLine)
{
    run_result v3 = run_story(probe(3), {}, { typed("n"), typed("") });
    EXPECT_HAS(v3.text, "result 0 [] words 0:\n");
    run_result v5 = run_story(probe(5), {}, { typed("n"), typed("") });
    EXPECT_HAS(v5.text, "result 13 count 0 [] zero words 0:\n");
}

// A small buffer is never overrun: in versions 1 to 4 byte 0 counts the
// terminating zero, from version 5 on the zero is written only inside the
// buffer. The two guard bytes after the buffer keep their value 170.
TEST(LineInput, SmallBufferBounds)
{
    struct {
        int version;
        const char *typed;
        const char *report;
    } cases[] = {
        { 3, "abcdefghij", "result 0 [abcd] words 1: 1:abcd=0\nguard 170 170" },
        { 4, "abcdefghij", "result 0 [abcd] words 1: 1:abcd=0\nguard 170 170" },
        { 3, "abcd", "result 0 [abcd] words 1: 1:abcd=0\nguard 170 170" },
        { 5, "abcdefghij", "result 13 count 5 [abcde] words 1: 2:abcde=0\nguard 170 170" },
        { 5, "abcde", "result 13 count 5 [abcde] words 1: 2:abcde=0\nguard 170 170" },
        { 5, "abc", "result 13 count 3 [abc] zero words 1: 2:abc=0\nguard 170 170" },
    };
    for (auto &c : cases) {
        run_result r = run_story(probe(c.version), {}, { typed("s"), typed(c.typed) });
        EXPECT_HAS(r.text, c.report);
        std::vector<std::string> reads = requests("input_line");
        ASSERT_EQ(reads.size(), 3u);
        EXPECT_EQ(reads[1], c.version <= 4 ? "input_line 4 0" : "input_line 5 0") << c.version;
    }
}

// The most characters accepted: min(screen width, 127) - 1 - right margin,
// or byte 0 when that is smaller (the large buffer allows 250).
TEST(LineInput, MaximumCutByScreenWidthAndMargin)
{
    struct {
        std::vector<std::string> options;
        int max;
    } cases[] = {
        { {}, 79 }, { { "-c", "20" }, 19 }, { { "-c", "20", "-r", "5" }, 14 },
        { { "-c", "200" }, 126 }, { { "-c", "127" }, 126 }, { { "-c", "128" }, 126 },
    };
    std::string long_line(200, 'x');
    for (auto &c : cases) {
        run_result r = run_story(probe(5), c.options, { typed("n"), typed(long_line) });
        std::vector<std::string> reads = requests("input_line");
        ASSERT_EQ(reads.size(), 3u);
        EXPECT_EQ(reads[1], "input_line " + std::to_string(c.max) + " 0");
        // The report may be wrapped at the screen's width.
        std::string report;
        for (char ch : r.text)
            if (ch != ' ' && ch != '\n')
                report += ch;
        EXPECT_HAS(report, "count" + std::to_string(c.max) + "[" + std::string(c.max, 'x') + "]zero");
    }
}

TEST(LineInput, ParseBufferOperandZeroLeavesItAlone)
{
    run_result r = run_story(probe(5), {}, { typed("z"), typed("xyz") });
    EXPECT_HAS(r.text, "count 3 [xyz] zero\nparse count 99");
}

// Only the characters typed after the preloaded ones are lowered.
TEST(LineInput, PreloadedTextKeepsItsCase)
{
    run_result r = run_story(probe(5), {}, { typed("p"), typed("DeF") });
    EXPECT_HAS(r.text, "result 13 count 6 [ABCdef] zero words 1: 2:ABCdef=0");
}

TEST(LineInput, TooManyWordsMessagePerExtraWord)
{
    run_result three = run_story(probe(3), {}, { typed("w"), typed("a b c") });
    EXPECT_EQ(occurrences(three.text, "Too many words typed, discarding: "), 1);
    EXPECT_HAS(three.text, "Too many words typed, discarding: c\n");
    EXPECT_HAS(three.text, "words 2: 1:a=a 3:b=b");

    run_result four = run_story(probe(5), {}, { typed("w"), typed("a b c d") });
    EXPECT_EQ(occurrences(four.text, "Too many words typed, discarding: "), 2);
    EXPECT_HAS(four.text, "Too many words typed, discarding: c d\nToo many words typed, discarding: d\n");
    EXPECT_HAS(four.text, "words 2: 2:a=a 4:b=b");
}

TEST(LineInput, TypedLineGoesToTranscriptAndRecord)
{
    std::string script = fresh("input_typed.scr"), record = fresh("input_typed.rec");
    run_result r = run_story(probe(3), {},
                             { typed("r"), typed(record), typed("o"), typed(script), typed("n"), typed("Take Lamp") });
    EXPECT_HAS(r.text, "[take lamp]");
    if (rfp)
        fflush(rfp);        // the run ended with the record still open
    EXPECT_EQ(read_file(record), "o\n" + script + "\nn\nTake Lamp\n");
    std::string transcript = read_file(script);
    EXPECT_HAS(transcript, "mode? n\n");
    EXPECT_HAS(transcript, "Take Lamp\nresult 0 [take lamp]");
}

// ---------------------------------------------------------------- timed input

// A read that times out calls the routine with no arguments (its local
// reads 0, whatever the limit); true cuts the read short (an empty line;
// from version 5 on the result 0), false waits again with the same limit.
TEST(TimedInput, LineReads)
{
    struct {
        int version;
        const char *mode;
        std::vector<term::input> inputs;
        const char *report;
        int limit, requests;
    } cases[] = {
        { 5, "t", { timeout(), timeout() }, "tick 0 tick 0 result 0 count 0 [] zero words 0:", 10, 2 },
        { 4, "t", { timeout(), timeout() }, "tick 0 tick 0 result 0 [] words 0:", 10, 2 },
        { 5, "v", { timeout() }, "tick 0 result 0 count 0 [] zero words 0:", 25, 1 },
        { 5, "f", { timeout(), timeout(), typed("go") }, "tick 0 tick 0 goresult 13 count 2 [go]", 10, 3 },
        { 5, "u", { timeout(), timeout(), typed("go") }, "goresult 13 count 2 [go]", 10, 3 },
        { 5, "t", { typed("Go") }, "result 13 count 2 [go] zero words 1: 2:go=0", 10, 1 },
    };
    for (auto &c : cases) {
        std::vector<term::input> inputs = { typed(c.mode) };
        inputs.insert(inputs.end(), c.inputs.begin(), c.inputs.end());
        run_result r = run_story(probe(c.version), {}, inputs);
        EXPECT_HAS(r.text, c.report);
        std::vector<std::string> reads = requests("input_line");
        ASSERT_EQ((int)reads.size(), c.requests + 2) << c.mode;
        for (int i = 1; i <= c.requests; i++)
            EXPECT_EQ(reads[i], "input_line 79 " + std::to_string(c.limit)) << c.mode;
    }
    // A routine that returns false, then a line: the line is read as usual.
    run_result r = run_story(probe(5), {}, { typed("f"), timeout(), typed("Go") });
    EXPECT_HAS(r.text, "tick 0 Goresult 13 count 2 [go] zero words 1: 2:go=0");
}

// A read asked for again after its time limit keeps its count of line
// reads, for the terminal to go on with the line it was editing; a read
// cut short by the routine does not, nor does the next one.
TEST(TimedInput, AReadAskedForAgainKeepsItsCount)
{
    const std::pair<const char *, std::vector<term::input>> cases[] = {
        { "f", { timeout(), timeout(), typed("go") } },
        { "t", { timeout(), timeout() } },
    };
    for (auto &[mode, more] : cases) {
        std::vector<term::input> inputs = { typed(mode) };
        inputs.insert(inputs.end(), more.begin(), more.end());
        run_story(probe(5), {}, inputs);
        const std::vector<unsigned long> &n = term::line_read_counts;
        ASSERT_EQ(n.size(), more.size() + 2) << mode;
        std::vector<unsigned long> expected(n.size(), n[1]);
        expected.front() = n[1] - 1;
        expected.back() = n[1] + 1;
        EXPECT_EQ(n, expected) << mode;
    }
}

TEST(TimedInput, KeyReads)
{
    struct {
        const char *mode;
        std::vector<term::input> inputs;
        const char *report;
        int limit, requests;
    } cases[] = {
        { "k", { key('A') }, "key 65", 0, 1 },
        { "k", { key(129) }, "key 129", 0, 1 },
        { "k", { key(13) }, "key 13", 0, 1 },
        { "c", { timeout(), timeout() }, "tick 0 tick 0 key 0", 10, 2 },
        { "c", { timeout(), key('B') }, "tick 0 key 66", 10, 2 },
        { "y", { timeout(), timeout(), key('x') }, "key 120", 10, 3 },
    };
    for (auto &c : cases) {
        std::vector<term::input> inputs = { typed(c.mode) };
        inputs.insert(inputs.end(), c.inputs.begin(), c.inputs.end());
        run_result r = run_story(probe(5), {}, inputs);
        EXPECT_HAS(r.text, std::string("mode? ") + c.mode + c.report + "\n");
        std::vector<std::string> keys = requests("input_character");
        ASSERT_EQ((int)keys.size(), c.requests) << c.mode;
        for (const std::string &k : keys)
            EXPECT_EQ(k, "input_character " + std::to_string(c.limit)) << c.mode;
    }
}

TEST(TimedInput, KeyFromAnotherDeviceIsZeroAtOnce)
{
    run_result r = run_story(probe(5), {}, { typed("d"), typed("n"), typed("after") });
    EXPECT_HAS(r.text, "key 0\n");
    EXPECT_HAS(r.text, "[after]");
    EXPECT_EQ(term::count("input_character"), 0);
}

namespace {

std::vector<int> typing(const std::string &text, std::vector<int> then)
{
    std::vector<int> keys(text.begin(), text.end());
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}

} // namespace

TEST(LineInput, TerminatingCharacters)
{
    // The fixture's list: up, down, F1, keypad 0 and a click; then every
    // function key (255); then none. Each read reports "[key] text".
    using term::edit;
    run_result r = run_story(fixture("input_terminators.z5"), {},
                             { edit(typing("no", { ZKEY_UP })), edit(typing("f", { ZKEY_F1 })),
                               edit(typing("", { ZKEY_KEYPAD_0 + 5, ZKEY_KEYPAD_0 })),
                               edit(typing("c", { CLICK_KEY })),
                               edit(typing("x", { ZKEY_F1 + 1, DOUBLE_CLICK_KEY, ZKEY_ENTER })),
                               // A read its time limit cut short goes on.
                               edit(typing("ab", {})), edit(typing("c", { ZKEY_ENTER })),
                               edit(typing("all", { ZKEY_ENTER })), edit(typing("g", { ZKEY_F12 })),
                               edit(typing("h", { DOUBLE_CLICK_KEY })), edit(typing("none", { ZKEY_ENTER })),
                               edit(typing("i", { ZKEY_F1, ZKEY_ENTER })), term::line("quit") });
    ASSERT_EQ(r.status, 0) << r.errors;
    // (The recording terminal shows what was typed, and no line end.)
    EXPECT_HAS(r.text, "> no[129] no\n> f[133] f\n> 5[145] 5\n> c[254] c\n> x[13] x\n> abc[13] abc\n"
                       "> all[13] all\n> g[144] g\n> h[253] h\n> none[13] none\n> i[13] i\n> quit[13] quit\n");
}

TEST(KeyInput, MouseClicks)
{
    // The fixture's file asks for the mouse; a terminal without one clears
    // the header bit, and its clicks go unseen. With one, read_char gets
    // 254 or 253 and the click's column and row in header extension words
    // 1 and 2; a click the story lists as terminating ends a line read.
    std::vector<term::input> inputs = { term::click(2, 7), term::click(5, 1, true), term::key('l'),
                                        term::edit({ 'a', 'b' }), term::click(9, 12), term::key('q') };
    term::capabilities = TERM_MOUSE;
    run_result r = run_story(fixture("screen_mouse.z5"), {}, inputs);
    term::capabilities = 0;
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, "mouse yes words 3\n");
    EXPECT_HAS(r.text, "Key: key 254 at 7 2\nKey: key 253 at 1 5\nKey: \nLine: abline 254 at 12 9\nKey: ");

    r = run_story(fixture("screen_mouse.z5"), {},
                  { term::click(2, 7), term::click(5, 1, true), term::key('x'), term::key('q') });
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, "mouse no words 3\n");
    EXPECT_HAS(r.text, "Key: key 120 at 0 0\nKey: ");
}
