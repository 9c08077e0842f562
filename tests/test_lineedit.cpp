// The line editor and the command history (core/lineedit.cpp), driven key
// by key as a terminal drives it.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Keys from a line of text, with names in braces for the others: {L} {R}
// {UP} {DN} {HOME} {END} {BS} {DEL} {K} {U} {W} {ENTER}, and {n} for the
// key code n.
std::vector<int> keys(const std::string &typing)
{
    static const std::map<std::string, int> named = {
        { "L", ZKEY_LEFT },   { "R", ZKEY_RIGHT },    { "UP", ZKEY_UP },          { "DN", ZKEY_DOWN },
        { "HOME", EDIT_HOME }, { "END", EDIT_END },   { "BS", ZKEY_DELETE },      { "DEL", EDIT_DELETE_FORWARD },
        { "K", EDIT_KILL_END }, { "U", EDIT_KILL_START }, { "W", EDIT_KILL_WORD }, { "ENTER", ZKEY_ENTER },
    };
    std::vector<int> out;
    for (size_t i = 0; i < typing.size(); i++) {
        if (typing[i] != '{') {
            out.push_back((unsigned char)typing[i]);
            continue;
        }
        size_t end = typing.find('}', i);
        std::string name = typing.substr(i + 1, end - i - 1);
        auto found = named.find(name);
        out.push_back(found != named.end() ? found->second : std::stoi(name));
        i = end;
    }
    return out;
}

// The answers to the keys, one letter each: c changed, d done, b bell.
std::string press(const std::string &typing)
{
    std::string answers;
    for (int key : keys(typing))
        answers.push_back("cdb"[edit_key(key)]);
    return answers;
}

std::string line_text()
{
    return std::string((const char *)edit_text, edit_length);
}

void start(const std::string &preload = "", int max_size = 80, int width = 80)
{
    edit_start((const zbyte_t *)preload.data(), (int)preload.size(), max_size, width);
}

// A fresh history of the given commands, each typed and entered.
void type_history(const std::vector<std::string> &commands)
{
    edit_clear_history();
    for (const std::string &command : commands) {
        start("", 126, 126);
        press(command + "{ENTER}");
    }
}

struct fresh_history {
    explicit fresh_history(int size = 1024)
    {
        hist_buf_size = size;
        edit_clear_history();
    }
    ~fresh_history()
    {
        hist_buf_size = 1024;
        edit_clear_history();
    }
};

} // namespace

TEST(LineEdit, Keys)
{
    fresh_history history;
    struct {
        const char *what;
        std::string preload;
        int max_size, width;
        const char *keys;
        const char *answers;
        const char *text;
        int cursor;
    } table[] = {
        { "typing", "", 80, 80, "abc", "ccc", "abc", 3 },
        { "insert before the cursor", "", 80, 80, "ac{L}b", "cccc", "abc", 2 },
        { "left at the start", "", 80, 80, "a{L}{L}", "ccb", "a", 0 },
        { "right at the end", "", 80, 80, "ab{L}{R}{R}", "ccccb", "ab", 2 },
        { "home and end", "", 80, 80, "abc{HOME}x{END}y", "cccccc" "c", "xabcy", 5 },
        { "backspace", "", 80, 80, "abc{L}{BS}", "ccccc", "ac", 1 },
        { "backspace at the start", "", 80, 80, "a{HOME}{BS}", "ccb", "a", 0 },
        { "delete", "", 80, 80, "abc{HOME}{DEL}", "ccccc", "bc", 0 },
        { "delete at the end", "", 80, 80, "ab{DEL}", "ccb", "ab", 2 },
        { "kill to the end", "", 80, 80, "abcd{L}{L}{K}", "ccccccc", "ab", 2 },
        { "kill to the start", "", 80, 80, "abcd{L}{U}", "cccccc", "d", 0 },
        { "kill a word and its spaces", "", 80, 80, "go north  {W}", "cccccccccc" "c", "go ", 3 },
        { "kill two words", "", 80, 80, "take the lamp{W}{W}", "ccccccccccccc" "cc", "take ", 5 },
        { "kill a word before the cursor", "", 80, 80, "ab cd{L}{L}{W}", "ccccc" "ccc", "cd", 0 },
        { "kill a word at the start", "", 80, 80, "ab{HOME}{W}", "cccb", "ab", 0 },
        { "the story's buffer size", "", 3, 80, "abcd", "cccb", "abc", 3 },
        { "the screen's width", "", 10, 2, "abc", "ccb", "ab", 2 },
        { "pre-loaded text is edited like typed text", "look", 80, 80, "{HOME}{DEL}{END}s", "cccc", "ooks", 4 },
        { "pre-loaded text past the width is kept", "abcdef", 80, 3, "x{BS}", "bc", "abcde", 5 },
        { "pre-loaded text past the buffer size is cut", "abcdef", 4, 80, "x", "b", "abcd", 4 },
        { "ZSCII's extra characters go in, other codes ring", "", 80, 80, "{155}{7}{133}{252}{0}", "cbbbb", "\x9b", 1 },
        { "Enter ends the line", "", 80, 80, "ab{ENTER}", "ccd", "ab", 2 },
    };
    for (auto &c : table) {
        start(c.preload, c.max_size, c.width);
        EXPECT_EQ(press(c.keys), c.answers) << c.what;
        EXPECT_EQ(line_text(), c.text) << c.what;
        EXPECT_EQ(edit_cursor, c.cursor) << c.what;
    }
}

TEST(LineEdit, History)
{
    fresh_history history;
    struct {
        const char *what;
        std::vector<std::string> commands;
        const char *keys;
        const char *answers;
        const char *text;
    } table[] = {
        { "up shows the newest", { "north", "south" }, "{UP}", "c", "south" },
        { "and then the older", { "north", "south" }, "{UP}{UP}", "cc", "north" },
        { "no older than the oldest", { "north", "south" }, "{UP}{UP}{UP}", "ccb", "north" },
        { "down comes back to the line being typed", { "north", "south" }, "xy{UP}{UP}{DN}{DN}", "cccccc", "xy" },
        { "no newer than the line being typed", { "north" }, "x{DN}", "cb", "x" },
        { "no history", {}, "{UP}", "b", "" },
        { "a recalled command is edited like typed text", { "take lamp" }, "{UP}{W}box", "ccccc", "take box" },
        { "an empty line is not kept", { "north", "" }, "{UP}{UP}", "cb", "north" },
        { "nor the newest again", { "look", "look" }, "{UP}{UP}", "cb", "look" },
        { "an older repeat is kept", { "look", "wait", "look" }, "{UP}{UP}{UP}", "ccc", "look" },
    };
    for (auto &c : table) {
        type_history(c.commands);
        start();
        EXPECT_EQ(press(c.keys), c.answers) << c.what;
        EXPECT_EQ(line_text(), c.text) << c.what;
        EXPECT_EQ(edit_cursor, edit_length) << c.what;
    }
    // An edited recall leaves the history as it was; Enter keeps the edit.
    type_history({ "take lamp" });
    start();
    EXPECT_EQ(press("{UP}{W}box{ENTER}"), "cccccd");
    start();
    EXPECT_EQ(press("{UP}"), "c");
    EXPECT_EQ(line_text(), "take box");
    EXPECT_EQ(press("{UP}"), "c");
    EXPECT_EQ(line_text(), "take lamp");
}

TEST(LineEdit, TheOldestCommandsDropOutWhenTheHistoryIsFull)
{
    // Each command takes its length and one byte: 100 characters take 101,
    // so 1024 bytes keep the newest 10 and 2048 the newest 20.
    for (auto [size, kept] : { std::pair{ 1024, 10 }, std::pair{ 2048, 20 } }) {
        fresh_history history(size);
        std::vector<std::string> commands;
        for (int i = 0; i < 25; i++) {
            std::string command = std::to_string(i) + ":";
            command.resize(100, 'x');
            commands.push_back(command);
        }
        type_history(commands);
        start();
        for (int i = 24; i >= 25 - kept; i--) {
            ASSERT_EQ(edit_key(ZKEY_UP), EDIT_CHANGED) << size << " " << i;
            EXPECT_EQ(line_text(), commands[i]) << size;
        }
        EXPECT_EQ(edit_key(ZKEY_UP), EDIT_BELL) << size;
        EXPECT_EQ(line_text(), commands[25 - kept]) << size;
        for (int i = 25 - kept + 1; i <= 24; i++) {
            ASSERT_EQ(edit_key(ZKEY_DOWN), EDIT_CHANGED) << size << " " << i;
            EXPECT_EQ(line_text(), commands[i]) << size;
        }
        EXPECT_EQ(edit_key(ZKEY_DOWN), EDIT_CHANGED);
        EXPECT_EQ(line_text(), "");
    }
}

TEST(LineEdit, ARunStartsWithoutHistory)
{
    fresh_history history;
    type_history({ "north" });
    run_story(fixture("minimal.z5"));
    start();
    EXPECT_EQ(edit_key(ZKEY_UP), EDIT_BELL);
}
