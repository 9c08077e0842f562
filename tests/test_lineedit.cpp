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
    // Names the table lacks are read as key codes further down, so a new key needs an entry here
    // only if tests should call it by name.
    static const std::map<std::string, int> named = {
        { "L", ZKEY_LEFT },   { "R", ZKEY_RIGHT },    { "UP", ZKEY_UP },          { "DN", ZKEY_DOWN },
        { "HOME", EDIT_HOME }, { "END", EDIT_END },   { "BS", ZKEY_DELETE },      { "DEL", EDIT_DELETE_FORWARD },
        { "K", EDIT_KILL_END }, { "U", EDIT_KILL_START }, { "W", EDIT_KILL_WORD }, { "ENTER", ZKEY_ENTER },
    };
    std::vector<int> out;
    for (size_t i = 0; i < typing.size(); i++) {
        if (typing[i] != '{') {
            // The cast keeps bytes above 127 as codes 128 to 255; where char is signed they would
            // otherwise turn into negative keys.
            out.push_back((unsigned char)typing[i]);
            continue;
        }
        // Every opening brace needs its closing one, and a brace meant as a typed character has to
        // be given by its code, {123}. In "a{UP}" i is 1 and end is 4, so the name is the two
        // characters from index 2.
        size_t end = typing.find('}', i);
        std::string name = typing.substr(i + 1, end - i - 1);
        auto found = named.find(name);
        // A name outside the table must be a number: {155} gives 155, while a misspelling such as
        // {UPP} makes std::stoi throw and fails the test.
        out.push_back(found != named.end() ? found->second : std::stoi(name));
        // Leaves i on the closing brace, which the loop's own increment then steps over.
        i = end;
    }
    return out;
}

// The answers to the keys, one letter each: c changed, d done, b bell.
std::string press(const std::string &typing)
{
    std::string answers;
    // The result of edit_key indexes the string, so this depends on changed being 0, done 1 and
    // bell 2. Keys after a "d" are still sent.
    for (int key : keys(typing))
        answers.push_back("cdb"[edit_key(key)]);
    return answers;
}

std::string line_text()
{
    // The length comes from edit_length, not from a closing zero. The bytes are ZSCII, so é reads
    // back as "\xaa", not as UTF-8.
    return std::string((const char *)edit_text, edit_length);
}

// Begins a new read, as a terminal begins the one get_line asks for.
void start(const std::string &preload = "", int max_size = 80, int width = 80)
{
    // Widens char by char without decoding, so the preload must be plain ASCII; ARead passes its é
    // to edit_begin directly.
    std::u32string text(preload.begin(), preload.end());
    // Without a new count edit_begin takes the call as the same read going on and keeps the old
    // line, as ARead shows.
    line_reads++;
    edit_begin(max_size, text.data(), (int)text.size());
    // The width is set after the text is in, so a longer preload survives: "abcdef" at width 3
    // stays whole, but typing more rings.
    edit_fit(width);
}

// A fresh history of the given commands, each typed and entered.
void type_history(const std::vector<std::string> &commands)
{
    edit_clear_history();
    for (const std::string &command : commands) {
        // 126 leaves room for the 100-character commands of the full-history test, which the
        // default of 80 would cut short.
        start("", 126, 126);
        press(command + "{ENTER}");
    }
}

// The history and its size are globals shared by the tests. The destructor puts back 1024 and an
// empty history even when an ASSERT leaves a test early.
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
        // The smaller limit decides: with 3 and 80 the fourth letter rings, with 10 and 2 the
        // third.
        int max_size, width;
        const char *keys;
        // One letter for each key, not for each character of the notation: "abc{HOME}x{END}y" is
        // seven keys.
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
        { "ZSCII's extra characters go in, other codes ring", "", 80, 80, "{155}{7}{133}{128}{0}", "cbbbb", "\x9b", 1 },
        { "Enter ends the line", "", 80, 80, "ab{ENTER}", "ccd", "ab", 2 },
    };
    for (auto &c : table) {
        start(c.preload, c.max_size, c.width);
        // The keys must go in before the text and cursor are checked. For "take the lamp{W}{W}"
        // the first {W} leaves "take the " and the second "take ", with the cursor at 5.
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
        // Oldest first; an empty string stands for Enter on an empty line.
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
        // Holds for every row, since a recalled command is shown with the cursor at its end, ready
        // for more typing.
        EXPECT_EQ(edit_cursor, edit_length) << c.what;
    }
    // An edited recall leaves the history as it was; Enter keeps the edit.
    type_history({ "take lamp" });
    start();
    EXPECT_EQ(press("{UP}{W}box{ENTER}"), "cccccd");
    start();
    // The edited line comes first and the original behind it, so Enter added a command and did not
    // overwrite the recalled one.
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
        // Declared inside the loop so that each pass gets its own buffer size and starts empty.
        fresh_history history(size);
        std::vector<std::string> commands;
        for (int i = 0; i < 25; i++) {
            std::string command = std::to_string(i) + ":";
            // The number in front keeps the commands distinct; identical ones would be dropped as
            // repeats of the newest, and a wrong recall could not be told from a right one.
            command.resize(100, 'x');
            commands.push_back(command);
        }
        type_history(commands);
        start();
        // With 10 kept, i runs from 24 down to 15, and the next step up must ring and leave
        // command 15 showing.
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
        // One step past the newest is the empty line being typed, so this is a change and not yet
        // a bell.
        EXPECT_EQ(edit_key(ZKEY_DOWN), EDIT_CHANGED);
        EXPECT_EQ(line_text(), "");
    }
}

TEST(LineEdit, ARunStartsWithoutHistory)
{
    fresh_history history;
    // Gives the run something to clear; with an empty history the bell below would prove nothing.
    type_history({ "north" });
    run_story(fixture("minimal.z5"));
    start();
    EXPECT_EQ(edit_key(ZKEY_UP), EDIT_BELL);
}

TEST(LineEdit, ARead)
{
    run_story(fixture("minimal.z5"));   // the default table of characters
    fresh_history history;
    // Pre-loaded text starts the line, cut to the buffer's size; the
    // finished line comes back whole, as characters.
    std::u32string preload = U"lamp\u00e9";
    // edit_finish is not told the buffer's size, so it must hold at least the 10 characters the
    // read allows.
    char32_t buffer[16];
    line_reads++;
    EXPECT_FALSE(edit_begin(10, preload.data(), (int)preload.size()));
    EXPECT_EQ(line_text(), "lamp\xaa");        // é is ZSCII 170
    EXPECT_EQ(press("{HOME}a "), "ccc");
    // The core asks again for the read its time limit cut short: it goes
    // on as it stood.
    EXPECT_TRUE(edit_begin(10, preload.data(), (int)preload.size()));
    // The preload passed again is ignored because line_reads has not moved; otherwise the typed "a
    // " would be lost.
    EXPECT_EQ(line_text(), "a lamp\xaa");
    EXPECT_EQ(press("{ENTER}"), "d");
    int count = 0;
    EXPECT_EQ(edit_finish(buffer, &count), ZKEY_ENTER);
    EXPECT_EQ(std::u32string(buffer, buffer + count), U"a lamp\u00e9");
    // The next read is new.
    line_reads++;
    EXPECT_FALSE(edit_begin(10, preload.data(), 0));
    EXPECT_EQ(line_text(), "");
    // Escape clears the line, and rings at an empty one.
    EXPECT_EQ(press("north{27}{27}"), "cccccc" "b");
    EXPECT_EQ(line_text(), "");
}

TEST(LineEdit, TerminatingKeys)
{
    fresh_history history;
    // line_terminators is global too, so it is cleared on every way out of the test, lest cursor
    // keys end lines in later ones.
    struct restore_terminators {
        ~restore_terminators() { memset(line_terminators, 0, sizeof line_terminators); }
    } restore;
    memset(line_terminators, 0, sizeof line_terminators);
    for (int key : { ZKEY_UP, ZKEY_F1, ZKEY_KEYPAD_0, ZKEY_CLICK })
        line_terminators[key] = true;
    struct {
        const char *what;
        std::vector<int> keys;
        // In the last row the double click answers "c" yet leaves the cursor after x, as the left
        // key that follows does not ring; y then goes in before x.
        const char *answers;
        const char *text;
        // Not always the code pressed: CLICK_KEY is reported as ZKEY_CLICK.
        int terminator;
    } table[] = {
        { "a cursor key ends the line", { 'n', ZKEY_UP }, "cd", "n", ZKEY_UP },
        { "a function key", { 'a', 'b', ZKEY_F1 }, "ccd", "ab", ZKEY_F1 },
        { "a keypad key", { ZKEY_KEYPAD_0 + 5, ZKEY_KEYPAD_0 }, "cd", "5", ZKEY_KEYPAD_0 },
        { "a click", { 'c', CLICK_KEY }, "cd", "c", ZKEY_CLICK },
        { "keys not listed do as they do", { 'x', ZKEY_F1 + 1, DOUBLE_CLICK_KEY, ZKEY_LEFT, 'y', ZKEY_ENTER },
          "cbcccd", "yx", ZKEY_ENTER },
    };
    for (auto &c : table) {
        start();
        std::string answers;
        for (int key : c.keys)
            answers.push_back("cdb"[edit_key(key)]);
        EXPECT_EQ(answers, c.answers) << c.what;
        char32_t buffer[80];
        int count = 0;
        EXPECT_EQ(edit_finish(buffer, &count), c.terminator) << c.what;
        EXPECT_EQ(std::u32string(buffer, buffer + count), std::u32string(c.text, c.text + strlen(c.text))) << c.what;
    }
    // Only Enter's lines join the history.
    start();
    // Up is still a terminator here, so it ends the read and recalls nothing; the table has to be
    // cleared before the history can be looked at.
    EXPECT_EQ(press("{UP}"), "d");
    memset(line_terminators, 0, sizeof line_terminators);
    start();
    // Of the rows above only "yx" ended with Enter, so the second step up finds nothing older and
    // rings.
    EXPECT_EQ(press("{UP}{UP}"), "cb");
    EXPECT_EQ(line_text(), "yx");
}
