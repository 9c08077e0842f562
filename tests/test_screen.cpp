// The screen model: the status line of versions 1 to 3, paging with
// "[MORE]", and the screen instructions (split_window, set_window,
// erase_window, erase_line, set_cursor, print_table, set_colour, set_font,
// get_cursor, nop).
#include <algorithm>
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// One drawing of the status window: its characters and, for each, the
// attribute it was drawn with ('0' + style).
struct drawing {
    std::string text, attr;
};

// Every stretch of output to the status window, from its selection to the
// selection of the text window.
std::vector<drawing> status_drawings()
{
    std::vector<drawing> found;
    bool inside = false;
    int attribute = 0;
    for (const std::string &entry : term::log) {
        if (entry.rfind("set_attribute ", 0) == 0)
            attribute = std::stoi(entry.substr(14));
        if (entry == "select_status_window") {
            inside = true;
            found.push_back({});
        } else if (entry == "select_text_window") {
            inside = false;
        } else if (inside && entry.rfind("display_char ", 0) == 0) {
            found.back().text.push_back((char)std::stoi(entry.substr(13)));
            found.back().attr.push_back((char)('0' + attribute));
        }
    }
    return found;
}

// A line of width spaces with the given texts placed at 0-based positions.
std::string line_with(int width, std::vector<std::pair<int, std::string>> parts)
{
    std::string s(width, ' ');
    for (auto &[at, text] : parts)
        s.replace(at, text.size(), text);
    return s.substr(0, width);
}

// The log after the story's choice of case: after its first input request.
std::vector<std::string> after_choice()
{
    for (size_t i = 0; i < term::log.size(); i++)
        if (term::log[i].rfind("input_line", 0) == 0 || term::log[i].rfind("input_character", 0) == 0)
            return std::vector<std::string>(term::log.begin() + i + 1, term::log.end());
    return {};
}

int count_in(const std::vector<std::string> &entries, const std::string &entry)
{
    int n = 0;
    for (const std::string &e : entries)
        n += e == entry;
    return n;
}

bool has(const std::vector<std::string> &entries, const std::string &entry)
{
    return count_in(entries, entry) > 0;
}

// Runs a screen_windows fixture on one case.
run_result windows_case(int version, char which)
{
    std::string story = fixture("screen_windows.z" + std::to_string(version));
    term::input choice = version == 3 ? term::line(std::string(1, which)) : term::key(which);
    return run_story(story, {}, { choice });
}

const std::string far_name = "A location whose name is far too long to fit in its field on the line";

} // namespace

TEST(StatusLine, ScoreGameAtEightyColumns)
{
    run_result r = run_story(fixture("screen_status.z3"));
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<drawing> drawn = status_drawings();
    // The blank bar of restart, then one line per show_status.
    ASSERT_EQ(drawn.size(), 10u);
    EXPECT_EQ(drawn[0].text, std::string(80, ' '));
    const std::string expected[] = {
        // Name from column 2, " Score: " from column 50, " Moves: " from column 66.
        line_with(80, { { 1, "West of House" }, { 49, " Score: 0" }, { 65, " Moves: 1" } }),
        // No location: the field stays empty.
        line_with(80, { { 49, " Score: 0" }, { 65, " Moves: 1" } }),
        // A name that reaches the score field is cut there.
        line_with(80, { { 1, far_name.substr(0, 48) }, { 49, " Score: -5" }, { 65, " Moves: 32767" } }),
        line_with(80, { { 1, "Bell" }, { 49, " Score: 13" }, { 65, " Moves: 5" } }),
    };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(drawn[i + 1].text, expected[i]) << "line " << i;
        EXPECT_EQ(drawn[i + 1].attr, std::string(80, '1')) << "line " << i;
    }
    // A line end in a name stays on the line: the grid holds the last line
    // in reverse video and nothing below it.
    EXPECT_EQ(term::status_grid[0], line_with(80, { { 1, "Two lines" }, { 49, " Score: 23" }, { 65, " Moves: 59" } }));
    EXPECT_EQ(term::status_attr[0], std::string(80, '1'));
    EXPECT_EQ(term::status_grid[1], std::string(80, ' '));
    // Each field is handed to print_status first.
    EXPECT_EQ(term::count("print_status 3"), 9);
    EXPECT_TRUE(has(term::log, "print_status 3 [West of House] [ Score: 0] [ Moves: 1]"));
}

TEST(StatusLine, TimeGameAtEightyColumns)
{
    run_result r = run_story(fixture("screen_time.z3"));
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<drawing> drawn = status_drawings();
    ASSERT_EQ(drawn.size(), 10u);
    // " Time: " from column 60; hours 0 to 23 on a 12-hour clock.
    const std::pair<std::string, std::string> expected[] = {
        { "West of House", " Time: 12:01 am" },
        { "", " Time: 12:01 am" },
        { far_name.substr(0, 58), " Time:  -5:32767 am" },  // signed, as it comes
        { "Bell", " Time:  1:05 pm" },
        { "Bell", " Time: 12:00 am" },
        { "Bell", " Time: 12:30 pm" },
        { "Bell", " Time:  9:07 am" },
        { "Bell", " Time: 11:59 pm" },
    };
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(drawn[i + 1].text, line_with(80, { { 1, expected[i].first }, { 59, expected[i].second } }))
            << "line " << i;
        EXPECT_EQ(drawn[i + 1].attr, std::string(80, '1')) << "line " << i;
    }
    EXPECT_EQ(term::count("print_status 2"), 9);
    EXPECT_EQ(term::status_grid[1], std::string(80, ' '));
    EXPECT_TRUE(has(term::log, "print_status 2 [Bell] [ Time:  1:05 pm]"));
}

TEST(StatusLine, NarrowScreensStayInsideTheLine)
{
    for (const char *story : { "screen_status.z3", "screen_time.z3" }) {
        for (int width : { 1, 2, 5, 14, 15, 16, 20, 21, 22, 31, 32, 40 }) {
            run_result r = run_story(fixture(story), { "-c", std::to_string(width) });
            ASSERT_EQ(r.status, 0) << story << " -c " << width << r.errors;
            std::vector<drawing> drawn = status_drawings();
            ASSERT_EQ(drawn.size(), 10u) << story << " -c " << width;
            for (const drawing &d : drawn) {
                EXPECT_EQ(d.text.size(), (size_t)width) << story << " -c " << width << ": " << d.text;
                EXPECT_EQ(d.attr, std::string(width, '1')) << story << " -c " << width;
            }
            EXPECT_EQ(term::status_grid[0].size(), (size_t)width);
        }
    }
    // At 40 columns every field still fits after a short name.
    run_story(fixture("screen_status.z3"), { "-c", "40" });
    EXPECT_EQ(status_drawings()[4].text, line_with(40, { { 1, "Bell" }, { 9, " Score: 13" }, { 25, " Moves: 5" } }));
}

TEST(StatusLine, NarrowScreensKeepTheNameWhole)
{
    // A name that reaches the fields' columns keeps them at the right edge,
    // then with short labels; one too long for both is cut as at 80.
    struct {
        const char *story;
        int width;
        int line;                       // the drawing: 1 West of House, 3 the long name
        std::vector<std::pair<int, std::string>> parts;
    } table[] = {
        { "screen_status.z3", 40, 1, { { 1, "West of House" }, { 22, " Score: 0 Moves: 1" } } },
        { "screen_status.z3", 32, 1, { { 1, "West of House" }, { 14, " Score: 0 Moves: 1" } } },
        { "screen_status.z3", 28, 1, { { 1, "West of House" }, { 18, " S: 0 M: 1" } } },
        { "screen_status.z3", 40, 3, { { 1, far_name.substr(0, 8) }, { 9, " Score: -5" }, { 25, " Moves: 32767" } } },
        { "screen_time.z3", 40, 1, { { 1, "West of House" }, { 19, " Time: 12:01 am" } } },
        { "screen_time.z3", 28, 1, { { 1, "West of House" }, { 19, " 12:01 am" } } },
    };
    for (auto &c : table) {
        run_story(fixture(c.story), { "-c", std::to_string(c.width) });
        EXPECT_EQ(status_drawings().at(c.line).text, line_with(c.width, c.parts)) << c.story << " " << c.width;
    }
    // The fields reach print_status as ever, each ending at its own end.
    run_story(fixture("screen_status.z3"), { "-c", "40" });
    EXPECT_TRUE(has(term::log, "print_status 3 [West of House] [ Score: 0] [Moves: 1]"));
}

TEST(Paging, MoreAfterAFullPage)
{
    struct {
        const char *story;
        std::vector<std::string> options;
        int page;
    } table[] = {
        { "screen_more.z3", {}, 22 },       // 24 rows less the status line and the prompt's
        { "screen_more.z5", {}, 23 },
        { "screen_more.z5", { "-l", "10" }, 9 },
        { "screen_more.z5", { "-t", "3" }, 20 },
        { "screen_more.z3", { "-l", "12", "-t", "1" }, 9 },
    };
    for (auto &c : table) {
        bool v3 = std::string(c.story) == "screen_more.z3";
        std::vector<term::input> inputs = { v3 ? term::line("a") : term::key('a') };
        for (int i = 0; i < 10; i++)
            inputs.push_back(term::key(' '));
        run_result r = run_story(fixture(c.story), c.options, inputs);
        ASSERT_EQ(r.status, 0) << c.story << r.errors;

        // Where each pause comes: the lines scrolled before it. The
        // terminal is told of it; the core writes no prompt of its own.
        std::vector<std::string> log = after_choice();
        std::vector<int> pauses;
        int scrolled = 0;
        for (const std::string &entry : log) {
            scrolled += entry == "scroll_line";
            if (entry == "more_prompt")
                pauses.push_back(scrolled);
        }
        EXPECT_EQ(count_in(log, "input_character 0"), 0) << c.story;
        std::vector<int> expected;
        for (int n = c.page; n <= 50; n += c.page)
            expected.push_back(n);
        EXPECT_EQ(pauses, expected) << c.story << " page " << c.page;

        // Every line is there in order, and no prompt among them.
        std::string lines;
        for (int i = 1; i <= 50; i++)
            lines += "line " + std::to_string(i) + "\n";
        EXPECT_NE(r.text.find(lines), std::string::npos) << c.story << r.text;
        EXPECT_EQ(r.text.find("[MORE]"), std::string::npos);
    }
}

TEST(Paging, AStoryPrintingMoreGetsItsKey)
{
    run_result r = run_story(fixture("screen_more.z5"), {}, { term::key('m'), term::key('x') });
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, "[MORE]\nkey 120\n");
    EXPECT_EQ(term::count("more_prompt"), 0);
}

TEST(Paging, RemovingTheUpperWindowStartsAPage)
{
    // Version 5: split_window 0 after 20 lines starts the count again;
    // version 3 keeps its status line row, and its count.
    const std::pair<const char *, std::vector<int>> table[] = {
        { "screen_more.z5", { 43 } },
        { "screen_more.z3", { 22, 44 } },
    };
    for (auto &[story, expected] : table) {
        bool v3 = std::string(story) == "screen_more.z3";
        std::vector<term::input> inputs = { v3 ? term::line("e") : term::key('e') };
        for (int i = 0; i < 5; i++)
            inputs.push_back(term::key(' '));
        run_result r = run_story(fixture(story), {}, inputs);
        ASSERT_EQ(r.status, 0) << story << r.errors;
        std::vector<int> pauses;
        int scrolled = 0;
        for (const std::string &entry : after_choice()) {
            scrolled += entry == "scroll_line";
            if (entry == "more_prompt")
                pauses.push_back(scrolled);
        }
        EXPECT_EQ(pauses, expected) << story;
    }
}

TEST(Paging, Version3RedrawsTheStatusLineAtEachPause)
{
    // Global 0 is 0 ("a"), or a number that is no object, which the story
    // never asked to print: the location field stays empty and the run
    // goes on ("f" -32560, "g" 255, "h" above 255 with the header for a
    // record).
    for (const char *which : { "a", "f", "g", "h" }) {
        std::vector<term::input> inputs = { term::line(which), term::key(' '), term::key(' ') };
        run_result r = run_story(fixture("screen_more.z3"), {}, inputs);
        EXPECT_EQ(r.status, 0) << which << r.errors;
        EXPECT_NE(r.text.find("line 50\n"), std::string::npos) << which;
        std::vector<std::string> log = after_choice();
        int drawn_since_pause = 0, pauses = 0;
        for (const std::string &entry : log) {
            if (entry.rfind("print_status", 0) == 0) {
                drawn_since_pause++;
                EXPECT_EQ(entry.rfind("print_status 3 [] [ Score: ", 0), 0u) << which << ": " << entry;
            }
            if (entry == "more_prompt") {
                EXPECT_EQ(drawn_since_pause, 1) << which;
                drawn_since_pause = 0;
                pauses++;
            }
        }
        EXPECT_EQ(pauses, 2) << which;
    }
}

TEST(Paging, NoMoreWithoutBufferedLowerWindowText)
{
    // b: buffering off; c: the upper window; d: window 2.
    struct {
        const char *story;
        char which;
    } table[] = {
        { "screen_more.z5", 'b' }, { "screen_more.z5", 'c' }, { "screen_more.z5", 'd' },
        { "screen_more.z3", 'c' }, { "screen_more.z3", 'd' },
    };
    for (auto &c : table) {
        bool v3 = std::string(c.story) == "screen_more.z3";
        term::input choice = v3 ? term::line(std::string(1, c.which)) : term::key(c.which);
        run_result r = run_story(fixture(c.story), {}, { choice, term::key(' '), term::key(' ') });
        EXPECT_EQ(r.status, 0) << c.story << " " << c.which << r.errors;
        std::vector<std::string> log = after_choice();
        EXPECT_EQ(count_in(log, "more_prompt"), 0) << c.story << " " << c.which;
        EXPECT_EQ(count_in(log, "scroll_line"), 0) << c.story << " " << c.which;
    }
}

TEST(Windows, EraseWindow)
{
    // -1 clears the screen and unsplits it: the upper window is gone and
    // the lower window's cursor is at (1, 1).
    windows_case(5, 'a');
    std::vector<std::string> log = after_choice();
    EXPECT_TRUE(has(log, "clear_screen"));
    EXPECT_TRUE(has(log, "delete_status_window"));
    EXPECT_EQ(status_size, 0);

    // -2 clears the screen and keeps the split; the cursor goes to (1, 1)
    // in version 5, to the bottom row in version 4.
    for (int version : { 4, 5 }) {
        windows_case(version, 'b');
        log = after_choice();
        EXPECT_EQ(log.at(0), "clear_screen") << version;
        EXPECT_EQ(log.at(1), version == 5 ? "move_cursor 1 1" : "move_cursor 24 1");
        EXPECT_FALSE(has(log, "delete_status_window")) << version;
    }

    // 1 clears the upper window and leaves the cursor.
    windows_case(5, 'c');
    log = after_choice();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.at(0), "clear_status_window");
    EXPECT_EQ(log.at(1), "scroll_line");
}

TEST(Windows, EraseLineOnlyForOne)
{
    windows_case(5, 'd');
    EXPECT_EQ(count_in(after_choice(), "clear_line"), 1);
}

TEST(Windows, SetCursorOnlyInTheUpperWindow)
{
    windows_case(5, 'e');
    std::vector<std::string> log = after_choice();
    EXPECT_FALSE(has(log, "move_cursor 5 7"));
    EXPECT_TRUE(has(log, "move_cursor 6 8"));
}

TEST(Windows, SetWindowMovesTheCursor)
{
    // The upper window starts below the status line in version 3.
    for (int version : { 3, 4, 5 }) {
        windows_case(version, 'q');
        std::vector<std::string> log = after_choice();
        log.erase(log.begin(), std::find(log.begin(), log.end(), "select_status_window"));
        const std::vector<std::string> expected = {
            "select_status_window", version == 3 ? "move_cursor 2 1" : "move_cursor 1 1",
            "set_attribute 0",      "select_text_window",
        };
        ASSERT_GE(log.size(), expected.size()) << version;
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4), expected) << version;
    }
}

TEST(Windows, SplitWindow)
{
    // At most screen_rows - 1 rows: the lower window starts at row 24.
    for (int version : { 3, 4, 5 }) {
        windows_case(version, 'n');
        EXPECT_EQ(status_size, 23) << version;
        EXPECT_TRUE(has(after_choice(), "move_cursor 24 1")) << version;
    }
    // 0 removes the upper window from version 4 on; version 3 keeps its
    // status line row and clears it.
    windows_case(5, 'o');
    std::vector<std::string> log = after_choice();
    EXPECT_EQ(status_size, 0);
    EXPECT_TRUE(has(log, "delete_status_window"));
    windows_case(3, 'o');
    log = after_choice();
    EXPECT_EQ(status_size, 1);
    EXPECT_FALSE(has(log, "delete_status_window"));
    EXPECT_EQ(count_in(log, "create_status_window"), 2);
    EXPECT_TRUE(has(log, "clear_status_window"));
}

TEST(Windows, PrintTable)
{
    // Two rows of four at (2, 3); then two operands: one row, at (5, 1).
    windows_case(5, 'f');
    EXPECT_EQ(term::status_grid[1].substr(0, 8), "  abcd  ");
    EXPECT_EQ(term::status_grid[2].substr(0, 8), "  efgh  ");
    EXPECT_EQ(term::status_grid[4].substr(0, 5), "abc  ");
    EXPECT_EQ(term::status_grid[5].substr(0, 5), "     ");
    EXPECT_TRUE(has(after_choice(), "move_cursor 3 3"));

    // A width or a height of 0 prints nothing.
    windows_case(5, 'g');
    std::vector<std::string> log = after_choice();
    for (const std::string &entry : log)        // 10: the new line at the end of the run
        EXPECT_TRUE(entry.rfind("display_char", 0) != 0 || entry == "display_char 10") << entry;
    EXPECT_FALSE(has(log, "get_cursor_position"));
}

TEST(Windows, SetColour)
{
    run_result ok = windows_case(5, 'h');
    EXPECT_EQ(ok.status, 0) << ok.errors;
    EXPECT_TRUE(has(after_choice(), "set_colours 9 -1"));
    EXPECT_NE(ok.text.find("accepted"), std::string::npos);
    for (char which : { 'i', 'j' }) {
        run_result bad = windows_case(5, which);
        EXPECT_EQ(bad.status, 1) << which;
        EXPECT_NE(bad.errors.find("Fatal error: Bad colour! (PC = "), std::string::npos) << bad.errors;
        EXPECT_EQ(bad.text.find("accepted"), std::string::npos);
    }
}

TEST(Windows, GreysAndTrueColoursAsTheNearestColours)
{
    // Light and medium grey show as white, dark grey as black.
    windows_case(5, 's');
    std::vector<std::string> log = after_choice();
    EXPECT_TRUE(has(log, "set_colours 9 2"));
    EXPECT_TRUE(has(log, "set_colours 9 1"));
    // set_true_colour: red and magenta as they are in the table, the
    // default and the current colour, then the colours nearest cyan-ish
    // and almost black.
    windows_case(5, 't');
    log = after_choice();
    EXPECT_TRUE(has(log, "set_colours 3 7"));
    EXPECT_TRUE(has(log, "set_colours 1 0"));
    EXPECT_TRUE(has(log, "set_colours 8 2"));
}

TEST(Windows, SetFontStoresThePreviousFont)
{
    // 4, 1, 1; 0 asks; 2 (pictures) and 5 are not there and store 0; 3;
    // 1 again.
    run_result r = windows_case(5, 'k');
    EXPECT_HAS(r.text, "1 4 1 1 0 1 0 3 3\n");
    std::vector<std::string> log = after_choice();
    EXPECT_EQ(count_in(log, "set_font 4"), 1);
    EXPECT_EQ(count_in(log, "set_font 1"), 2);
    EXPECT_EQ(count_in(log, "set_font 3"), 1);
    for (const char *never : { "set_font 0", "set_font 2", "set_font 5" })
        EXPECT_FALSE(has(log, never)) << never;
}

TEST(Windows, GetCursorStoresRowAndColumn)
{
    for (int version : { 4, 5 }) {
        run_result r = windows_case(version, 'l');
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.text.find("3 7\n"), std::string::npos) << version << r.text;
    }
}

TEST(Windows, SoundEffectsBeep)
{
    // Sounds 1 and 2, started (effect 2, also without an effect), beep;
    // stopping one (effect 3) and the sampled sounds from 3 on do not.
    for (int version : { 3, 5 }) {
        windows_case(version, 'r');
        std::vector<std::string> log = after_choice();
        EXPECT_EQ(term::count("sound"), 6) << version;
        EXPECT_EQ(count_in(log, "display_char 7"), 3) << version;
    }
}

TEST(Windows, NopDoesNothing)
{
    for (int version : { 3, 4, 5 }) {
        run_result r = windows_case(version, 'm');
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.text.find("after nop\n"), std::string::npos) << version;
    }
}

TEST(Windows, ShowStatusOnlyBeforeVersion4)
{
    windows_case(5, 'p');
    EXPECT_FALSE(has(after_choice(), "select_status_window"));
    EXPECT_EQ(term::count("print_status"), 0);
    windows_case(3, 'p');
    EXPECT_TRUE(has(after_choice(), "select_status_window"));
}

namespace {

// Runs a screen_grid case; the first rows of the grid afterwards.
run_result grid_case(char which, std::vector<term::input> more = {})
{
    std::vector<term::input> inputs = { term::key(which) };
    inputs.insert(inputs.end(), more.begin(), more.end());
    return run_story(fixture("screen_grid.z5"), {}, inputs);
}

std::vector<std::string> first_rows(int n)
{
    return std::vector<std::string>(term::status_grid.begin(), term::status_grid.begin() + n);
}

const std::string blank(80, ' ');

} // namespace

TEST(Grid, WhereCharactersLand)
{
    struct {
        char which;
        const char *cursor;             // get_cursor after the text
        std::vector<std::string> rows;  // rows 1 to 4
    } table[] = {
        // Past the last column the text goes on at the next row.
        { 'w', "2 4", { line_with(80, { { 77, "abc" } }), line_with(80, { { 0, "def" } }), blank, blank } },
        // The window's last row keeps what fits, and never scrolls.
        { 'c', "2 81", { blank, line_with(80, { { 77, "abc" } }), blank, blank } },
        // A cursor put below the window makes the window reach down to it.
        { 'o', "3 4", { blank, blank, line_with(80, { { 0, "xyz" } }), blank } },
        // A line end goes to the next row; past the last one nothing lands.
        { 'n', "4 1", { line_with(80, { { 4, "ab" } }), line_with(80, { { 0, "cd" } }),
                        line_with(80, { { 0, "ef" } }), blank } },
    };
    for (auto &c : table) {
        run_result r = grid_case(c.which);
        ASSERT_EQ(r.status, 0) << c.which << r.errors;
        EXPECT_EQ(tagged_cases(r.text)[std::string(1, c.which)], c.cursor) << c.which;
        EXPECT_EQ(first_rows(4), c.rows) << c.which;
        EXPECT_EQ(term::status_attr[0], std::string(80, '0')) << c.which;
    }
}

TEST(Grid, Erasing)
{
    // Rows 1 and 2 are the window, shrunk from three rows; row 3 still
    // shows what the window drew there. erase_line blanked row 1 from
    // column 3.
    const std::string ab = line_with(80, { { 0, "ab" } }), row2 = line_with(80, { { 0, "row2" } }),
                      row3 = line_with(80, { { 0, "row3" } });
    const std::pair<char, std::vector<std::string>> table[] = {
        { 'e', { blank, blank, row3 } },    // erase_window 1: the upper window
        { 'f', { ab, row2, blank } },       // erase_window 0: the rest of the screen
        { 'g', { blank, blank, blank } },   // erase_window -1: all
    };
    for (auto &[which, rows] : table) {
        run_result r = grid_case(which);
        ASSERT_EQ(r.status, 0) << which << r.errors;
        EXPECT_EQ(first_rows(3), rows) << which;
    }
}

TEST(Grid, StylesAddUpInTheCells)
{
    run_result r = grid_case('s');
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(term::status_grid[0].substr(0, 8), "BIRFNbn ");
    // Bold, then italic added, reverse added, fixed added (15, shown as
    // '0' + 15); roman; bold alone; a window change is roman.
    EXPECT_EQ(term::status_attr[0].substr(0, 8), "267?0200");
    std::vector<std::string> styles;
    for (const std::string &entry : after_choice())
        if (entry.rfind("set_attribute ", 0) == 0)
            styles.push_back(entry.substr(14));
    EXPECT_EQ(styles, (std::vector<std::string>{ "0", "2", "6", "7", "15", "0", "2", "0", "0" }));
}

TEST(Grid, ColoursInTheCells)
{
    run_result r = grid_case('k');
    ASSERT_EQ(r.status, 0) << r.errors;
    // 0 keeps a colour as it is, 1 is the default; the terminal is handed
    // the story's numbers as they are.
    const int expected[3][2] = { { 3, 4 }, { 3, 5 }, { 1, 1 } };
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(grid[0][c].foreground, expected[c][0]) << c;
        EXPECT_EQ(grid[0][c].background, expected[c][1]) << c;
    }
    EXPECT_EQ(term::status_grid[0].substr(0, 3), "abc");
    EXPECT_TRUE(has(after_choice(), "set_colours 0 5"));
    EXPECT_EQ(text_foreground, 1);
    EXPECT_EQ(text_background, 1);
}

TEST(Grid, RowsAreMarkedWhenTheyChange)
{
    run_result r = grid_case('m', { term::key(' '), term::key(' ') });
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(term::marks.size(), 3u);
    // Rows 1 and 2 drawn in a three-row window; then row 1 written again
    // as it was (no mark), row 2 changed, and row 1 changed in a one-row
    // window.
    EXPECT_EQ(term::marks[1], "1:3 2:3");
    EXPECT_EQ(term::marks[2], "1:1 2:3");
}

namespace {

run_result whole_case(char which, std::vector<term::input> more = {},
                      const std::vector<std::string> &options = {})
{
    std::vector<term::input> inputs = { term::key(which) };
    inputs.insert(inputs.end(), more.begin(), more.end());
    return run_story(fixture("screen_whole.z5"), options, inputs);
}

} // namespace

TEST(WholeScreen, EraseWindowMinusOneSelectsTheLowerWindow)
{
    // Erased from the upper window, the menu is the lower window's text.
    run_result r = whole_case('m', { term::key(' ') });
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, "         Z-GAME\n\n         Return - New Game\n              Q - Quit\n");
    EXPECT_EQ(status_size, 0);
    EXPECT_EQ(screen_window, 0);
}

TEST(WholeScreen, HelpTextWrapsAndPagesInTheLowerWindow)
{
    // A 40-column screen of 24 rows: each help line wraps at a word's end,
    // all forty are there, and a page of 23 lines brings "[MORE]".
    std::vector<term::input> keys(8, term::key(' '));
    run_result r = whole_case('h', keys, { "-c", "40" });
    ASSERT_EQ(r.status, 0) << r.errors;
    for (int i : { 1, 23, 40 })
        EXPECT_HAS(r.text, "Help line " + std::to_string(i) +
                               " has words enough to wrap at\na word's end on a narrow screen.\n");
    EXPECT_EQ(count_in(after_choice(), "more_prompt"), 80 / 23) << "three pages";
}

TEST(WholeScreen, DrawingsWithNoSplitShow)
{
    // The drawings land where set_cursor put them; each time limit redraws
    // the tick count; the cursor keys move the marker.
    run_result r = whole_case('p', { term::timeout(), term::timeout(), term::key(ZKEY_RIGHT),
                                     term::key(ZKEY_DOWN), term::timeout(), term::key('q') });
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, "SCORE:0\n..........\n");
    EXPECT_EQ(term::status_grid[1].substr(0, 7), "tick 3 ");
    EXPECT_EQ(term::status_grid[2][14], '+');
    EXPECT_EQ(term::status_grid[11][18], ' ');
    EXPECT_EQ(term::status_grid[12][19], '@');
    EXPECT_EQ(status_size, 13);
    // The rows the window reached down over are the lower window's where
    // nothing was drawn since: the field's cells, and the one the marker
    // left (written blank), are not.
    EXPECT_TRUE(grid[11][0].taken);
    EXPECT_TRUE(grid[0][0].taken);
    EXPECT_FALSE(grid[2][14].taken);
    EXPECT_FALSE(grid[11][18].taken);
    EXPECT_FALSE(grid[1][0].taken) << "the tick count";
    EXPECT_FALSE(grid[13][0].taken) << "below the window";
}

TEST(WholeScreen, EraseWindowMinusTwoKeepsTheSplit)
{
    run_result r = whole_case('s', { term::key(' ') });
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> log = after_choice();
    EXPECT_TRUE(has(log, "clear_screen"));
    EXPECT_FALSE(has(log, "delete_status_window"));
    EXPECT_EQ(status_size, 3);
    EXPECT_EQ(term::status_grid[0], blank);
    EXPECT_HAS(r.text, "after\n");
}

TEST(Font3, CodesShowAsTheirPictures)
{
    // The fixture puts code c at row 1 + (c - 32) / 16, column 1 + (c - 32) % 16.
    struct {
        int code;
        char32_t shown;
        char ascii;                     // on a terminal that shows nothing beyond ASCII
    } table[] = {
        { 33, U'←', '<' }, { 36, U'╲', '\\' }, { 39, U'─', '-' },  { 41, U'│', '|' },
        { 45, U'┤', '+' }, { 49, U'┘', '+' },  { 54, U'█', '#' },  { 73, U'░', ':' },
        { 92, U'↑', '^' }, { 93, U'↓', 'v' },  { 97, U'ᚪ', 'a' },  { 122, U'ᛉ', 'z' },
        { 126, U'↙', '/' },
        // A map's rooms: the current one (58 54 61) and another (68 56 65).
        { 58, U'▐', '#' }, { 61, U'▌', '#' },  { 68, U'▗', '.' },  { 56, U'▄', '#' },
        { 65, U'▖', '.' },
    };
    auto cell = [](const std::vector<std::u32string> &rows, int code) {
        return rows.at((code - 32) / 16).at((code - 32) % 16);
    };
    run_result r = run_story(fixture("screen_font3.z5"), {}, { term::key(' ') });
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_HAS(r.text, "font 1\nᚱᚢᚾᛖ\nKey: ");
    std::vector<std::u32string> shown = term::status_cells;
    {
        ascii_terminal ascii;
        r = run_story(fixture("screen_font3.z5"), {}, { term::key(' ') });
        EXPECT_HAS(r.text, "font 1\nrune\nKey: ");
    }
    for (auto &c : table) {
        EXPECT_EQ(cell(shown, c.code), c.shown) << c.code;
        EXPECT_EQ(cell(term::status_cells, c.code), (char32_t)c.ascii) << c.code;
    }
    // Every code but the blanks and the question mark is a picture; each
    // has a character of ASCII in its place on a terminal that shows no more.
    for (int code = 32; code <= 126; code++) {
        if (code != 32 && code != 37 && code != 96) {
            EXPECT_GE(cell(shown, code), 0x16a0u) << code;
        }
        char32_t ascii = cell(term::status_cells, code);
        EXPECT_TRUE(ascii >= 32 && ascii <= 126 && (ascii != '?' || code == 96)) << code;
    }
    // A frame of lines and corners.
    EXPECT_EQ(term::status_cells[0].substr(29, 8), U"+------+");
    EXPECT_EQ(shown[0].substr(29, 8), U"┌──────┐");
    EXPECT_EQ(shown[3].substr(29, 8), U"└──────┘");
}

TEST(WholeScreen, LineTypedInTheUpperWindow)
{
    // The line goes into the upper window where it was typed, after the
    // prompt; pre-loaded text the story printed before the cursor is
    // where the line starts (the cursor goes back to it, column 6).
    run_result r = run_story(fixture("screen_upper_line.z5"), {},
                             { term::line("bob"), term::line("1"), term::key('x') });
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(term::status_grid[1].substr(0, 8), "Key: F1 ");
    EXPECT_EQ(term::status_grid[2].substr(0, 20), "         Name: bob  ");
    EXPECT_EQ(term::status_grid[3].substr(0, 20), "         got [bob]  ");
    EXPECT_EQ(term::status_grid[4].substr(0, 20), "         got [F1]   ");
    std::vector<std::string> moves;
    for (const std::string &entry : term::log)
        if (entry.rfind("move_cursor", 0) == 0)
            moves.push_back(entry);
    EXPECT_TRUE(std::find(moves.begin(), moves.end(), "move_cursor 2 6") != moves.end());
}

TEST(Grid, WideCharactersTakeTwoCells)
{
    run_result r = run_story(fixture("screen_wide.z5"), {}, { term::key('x') });
    ASSERT_EQ(r.status, 0) << r.errors;
    // The lower window: 3 + 38 * 2 columns, then the two that do not fit.
    std::u32string first = U"abc" + std::u32string(38, U'中');
    EXPECT_HAS(r.text, term::utf8(first) + "\n中中\nKey: ");
    // The upper window: the second of two at column 78 starts row 2.
    const std::vector<std::u32string> &cells = term::status_cells;
    EXPECT_EQ(cells[0].substr(77), std::u32string(U"中") + (char32_t)WIDE_RIGHT_HALF + U" ");
    EXPECT_EQ(cells[1].substr(0, 4), std::u32string(U"中") + (char32_t)WIDE_RIGHT_HALF + U"x ");
    // A character over a wide one's right half blanks its left.
    EXPECT_EQ(cells[2].substr(0, 3), U" y ");
}
