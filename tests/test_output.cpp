// The output path: word wrap, the replacements of print_char, print_num,
// text styles, output stream 3 into a table, and the screen deselected
// while a transcript still records.
#include <algorithm>
#include <map>
#include <optional>
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// The log entries from the first one equal to from up to and including
// the first one equal to to after it.
std::vector<std::string> log_between(const std::string &from, const std::string &to)
{
    std::vector<std::string> part;
    bool inside = false;
    for (const std::string &entry : term::log) {
        if (!inside && entry == from)
            inside = true;
        if (inside) {
            part.push_back(entry);
            if (entry == to && part.size() > 1)
                break;
        }
    }
    return part;
}

} // namespace

TEST(Output, WordWrapAtTenColumns)
{
    struct {
        std::vector<term::input> keys;
        const char *shown;
    } table[] = {
        { { term::key('a') }, "hello\nworld\nagain\n" },
        // A word longer than the line is broken at the width.
        { { term::key('b') }, "abcdefghij\nklmno\n" },
        // A space that arrives when the line is full ends it and is dropped.
        { { term::key('c') }, "abcdefghij\nklm\n" },
        // Three style codes take three places of the line buffer.
        { { term::key('d') }, "abcdefg\nhij klm\n" },
        // A key read flushes the line with 0: the columns used stay counted.
        { { term::key('e'), term::key(' ') }, "abcdefghij\nk\n" },
    };
    // The width is the screen's less the right margin.
    const std::vector<std::string> widths[] = { { "-c", "10" }, { "-c", "30", "-r", "20" } };
    for (const std::vector<std::string> &options : widths) {
        for (auto &c : table) {
            run_result r = run_story(fixture("output_wrap.z5"), options, c.keys);
            EXPECT_EQ(r.status, 0) << r.errors;
            EXPECT_EQ(r.text.substr(0, std::string(c.shown).size()), c.shown)
                << (char)c.keys[0].key << " " << options[1];
        }
    }
    run_result styled = run_story(fixture("output_wrap.z5"), { "-c", "10" }, { term::key('d') });
    std::vector<std::string> styles;
    for (const std::string &entry : log_between("input_character 0", "display_char 104"))
        if (entry.rfind("set_attribute", 0) == 0)
            styles.push_back(entry);
    EXPECT_EQ(styles, (std::vector<std::string>{ "set_attribute 2", "set_attribute 0", "set_attribute 2" }));
}

// A terminal that wraps for itself gets each paragraph whole, spaces
// and style codes as printed, with one line end, whatever the width; a
// paragraph longer than the pending line reaches it in pieces.
TEST(Output, TerminalThatWrapsGetsParagraphs)
{
    std::string long_paragraph;
    for (int i = 0; i < 60; i++)
        long_paragraph += "word ";
    struct {
        std::vector<term::input> keys;
        std::string shown;
    } table[] = {
        { { term::key('a') }, "hello world again\n" },
        { { term::key('b') }, "abcdefghijklmno\n" },
        { { term::key('c') }, "abcdefghij klm\n" },
        { { term::key('d') }, "abcdefghij klm\n" },
        { { term::key('e'), term::key(' ') }, "abcdefghijk\n" },
        { { term::key('f') }, long_paragraph + "\n" },
    };
    for (auto &c : table) {
        term::wraps = true;
        run_result r = run_story(fixture("output_wrap.z5"), { "-c", "10" }, c.keys);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.text.substr(0, c.shown.size()), c.shown) << (char)c.keys[0].key;
    }
}

// A terminal may change the screen's size while the story runs: the
// header says the new size from the next instruction on and the lower
// window wraps at the new width, narrower or wider.
TEST(Output, ResizedScreenWrapsAtTheNewWidth)
{
    struct {
        int columns, resized;
    } cases[] = { { 80, 40 }, { 30, 60 } };
    for (auto &c : cases) {
        std::vector<term::input> inputs = lines({ "#h", "#l" });
        inputs.push_back(term::resize(100, c.resized));
        for (const char *typed : { "#h", "#l" })
            inputs.push_back(term::line(typed));
        run_result r = run_story(fixture("window.z5"), { "-l", "90", "-c", std::to_string(c.columns) }, inputs);
        EXPECT_EQ(r.status, 0) << r.errors;
        size_t resized = r.text.find("rows 100 cols " + std::to_string(c.resized) + "\n");
        ASSERT_NE(resized, std::string::npos) << r.text;
        EXPECT_HAS(r.text.substr(0, resized), "rows 90 cols " + std::to_string(c.columns) + "\n");
        // The paragraph's lines before and after: each as long as it may be.
        for (int part = 0; part < 2; part++) {
            std::string text = part == 0 ? r.text.substr(0, resized) : r.text.substr(resized);
            size_t start = text.find("Words of");
            ASSERT_NE(start, std::string::npos);
            size_t end = text.find(">", start);
            int width = part == 0 ? c.columns : c.resized, longest = 0;
            for (size_t at = start; at < end;) {
                size_t nl = text.find('\n', at);
                longest = std::max(longest, (int)(nl - at));
                at = nl + 1;
            }
            EXPECT_LE(longest, width) << text;
            EXPECT_GT(longest, width - 12) << text;
        }
    }
}

TEST(Output, CharactersOnTheirWayToTheScreen)
{
    // print_char of each code, then a comma: 24 to 27 replaced, codes that
    // are no output characters (127 to 154, 224 to 255 without a story
    // table) as "?", the default table's characters as themselves, or on a
    // terminal that shows only ASCII as the table's fallback column.
    const std::string shown = "\\,/,+,-,?,?,ä,ö,ü,Ä,Ö,Ü,ß,»,«,ë,Ó,Ú,Ý,À,Â,Û,ã,Ð,£,œ,¡,¿,?,?,?,?,A,,";
    const std::string ascii = "\\,/,+,-,?,?,ae,oe,ue,Ae,Oe,Ue,ss,>>,<<,e,O,U,Y,A,A,U,a,Th,L,oe,!,?,?,?,?,?,A,,";
    for (bool unicode : { true, false }) {
        for (const char *story : { "output_chars.z3", "output_chars.z5" }) {
            std::optional<ascii_terminal> limited;
            if (!unicode)
                limited.emplace();
            run_result r = run_story(fixture(story), { "-c", "120" }, { term::line("") });
            EXPECT_EQ(r.status, 0) << story << r.errors;
            EXPECT_EQ(tagged_cases(r.text)["s"], unicode ? shown : ascii) << story;
            // The terminal gets code points, never ZSCII beyond ASCII.
            EXPECT_EQ(term::count("display_char 155"), 0) << story;
            EXPECT_EQ(term::count("display_char 228"), unicode ? 1 : 0) << story;
        }
    }
    for (const char *story : { "output_chars.z3", "output_chars.z5" }) {
        run_result r = run_story(fixture(story), {}, { term::line("") });
        EXPECT_EQ(r.status, 0) << story << r.errors;
        std::map<std::string, std::string> got = tagged_cases(r.text);
        EXPECT_EQ(got["n"], "-32768 -1 0 32767") << story;
        // print_char 13 ends the line; no raw carriage return is shown.
        EXPECT_EQ(got["r"], "x\ny") << story;
        EXPECT_EQ(term::count("display_char 13"), 0) << story;
        EXPECT_EQ(term::count("display_char 0"), 0) << story;
    }
}

TEST(Output, TextStylesAboveEightDoNothing)
{
    run_result r = run_story(fixture("output_chars.z5"), {}, { term::line("") });
    ASSERT_EQ(tagged_cases(r.text)["t"], "abcd");
    std::vector<std::string> shown = log_between("display_char 116", "display_char 100");  // t ... d
    std::vector<std::string> from_a(std::find(shown.begin(), shown.end(), "display_char 97"), shown.end());
    EXPECT_EQ(from_a, (std::vector<std::string>{ "display_char 97", "display_char 98", "display_char 99",
                                                 "set_attribute 0", "display_char 100" }));
}

TEST(Output, Stream3FillsTheTableInEveryVersion)
{
    for (const char *story : { "output_stream3.z3", "output_stream3.z5" }) {
        run_result r = run_story(fixture(story), {}, { term::line("") });
        EXPECT_EQ(r.status, 0) << story << r.errors;
        // Nothing redirected reached the screen.
        EXPECT_EQ(r.text.substr(0, 4), "<1>[") << story;
        std::map<std::string, std::string> got = tagged_cases(r.text);
        // The count word, then the codes; a new line stores 13.
        EXPECT_EQ(got["1"], "4:97 98 99 13") << story;
        // No style codes, nothing for 0, no replacement for 155 and 24.
        EXPECT_EQ(got["2"], "4:155 24 13 120") << story;
        // Deselecting when not selected leaves the table, and in version 5
        // the buffering that buffer_mode turned off.
        std::string letters(100, 'a');
        // In version 3, after "<3>[4660", 72 letters fill the line.
        std::string expected = h_type == 5 ? "4660" + letters
                                           : "4660" + letters.substr(0, 72) + "\n" + letters.substr(72);
        EXPECT_EQ(got["3"], expected) << story;
        if (h_type == 3) {
            EXPECT_EQ(got["4"], "kept");
            // show_status in the middle: the line reached the status
            // window, and the table holds all the text.
            EXPECT_EQ(got["5"], "6:97 98 99 100 101 102");
            EXPECT_EQ(r.text.find("def"), std::string::npos) << r.text;
            EXPECT_EQ(term::count("print_status 3"), 2);
        }
        EXPECT_EQ(got.count("x"), 1u) << story;
    }
    // No style change reached the terminal while the table was selected.
    run_story(fixture("output_stream3.z5"), {}, { term::line("") });
    EXPECT_EQ(term::count("set_attribute 1"), 0);
}

TEST(Output, Stream3PastTheDataArea)
{
    for (const char *story : { "output_stream3.z3", "output_stream3.z5" }) {
        for (const char *input : { "over", "high" }) {
            run_result r = run_story(fixture(story), {}, { term::line(input) });
            EXPECT_EQ(r.status, 1) << story << " " << input;
            EXPECT_NE(r.errors.find("Fatal error: Attempted write out of data area"), std::string::npos)
                << story << " " << input << ": " << r.errors;
            EXPECT_EQ(tagged_cases(r.text).count("x"), 0u);
        }
    }
}

TEST(Output, TranscriptGoesOnWithTheScreenDeselected)
{
    for (const char *story : { "output_chars.z3", "output_chars.z5" }) {
        std::string script = fresh(std::string("deselected-") + story + ".scr");
        run_result r = run_story(fixture(story), {}, { term::line("s"), term::line(script) });
        EXPECT_EQ(r.status, 0) << story << r.errors;
        std::string recorded = read_file(script);
        EXPECT_NE(recorded.find("shown\nhidden\nagain\n"), std::string::npos) << story << ": " << recorded;
        EXPECT_EQ(recorded.find("after"), std::string::npos) << story;
        EXPECT_NE(r.text.find("shown\nagain\nafter\n"), std::string::npos) << story << ": " << r.text;
        EXPECT_EQ(r.text.find("hidden"), std::string::npos) << story;
    }
}

TEST(Output, Streams)
{
    const std::pair<char, const char *> table[] = {
        // Text written with the screen deselected never shows, though the
        // line it joined goes on before and after.
        { 'h', "ab\ncd\n" },
        // An inner table of stream 3 inside an outer one, whose text goes
        // on after the inner one closes.
        { 'n', "11 [outer again] 5 [inner]\n" },
        // Sixteen tables, each inside the one before.
        { 'd', "2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 [Aa] 2 [Pp]\n" },
    };
    for (auto &[which, text] : table) {
        run_result r = run_story(fixture("output_streams.z5"), {}, { term::key(which) });
        EXPECT_EQ(r.status, 0) << which << r.errors;
        EXPECT_EQ(r.text, std::string(text) + "\n") << which;    // the run's last line end
    }
    // A seventeenth is one too many.
    run_result r = run_story(fixture("output_streams.z5"), {}, { term::key('o') });
    EXPECT_EQ(r.status, 1);
    EXPECT_HAS(r.errors, "Fatal error: Output stream 3 nested too deeply (PC = ");
    EXPECT_LACKS(r.text, "not reached");
}
