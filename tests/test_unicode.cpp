// Characters beyond ASCII: the default table and a story's own on the
// screen, print_unicode and check_unicode, stream 3, the status line and
// the upper window, the transcript and the command record, and typed text
// coming back as ZSCII to the tokeniser and read_char.
#include <optional>
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// The default table, ZSCII 155 to 223, as the standard gives it, and its
// fallback column.
const std::string default_table = "äöüÄÖÜß»«ëïÿËÏáéíóúýÁÉÍÓÚÝàèìòùÀÈÌÒÙâêîôûÂÊÎÔÛåÅøØãñõÃÑÕæÆçÇþðÞÐ£œŒ¡¿";
const std::string fallback_column = "aeoeueAeOeUess>><<eiyEIaeiouyAEIOUYaeiouAEIOUaeiouAEIOUaAoOanoANOaeAEcCththThThLoeOE!?";

// What the terminal can do, for the runs of one case.
enum terminal_kind { UNICODE, ASCII, ASCII_READS_UNICODE };

struct limited_terminal {
    std::optional<ascii_terminal> limit;
    explicit limited_terminal(terminal_kind kind)
    {
        if (kind != UNICODE)
            limit.emplace(kind == ASCII_READS_UNICODE);
    }
};

// Whether any character beyond ASCII reached display_char.
bool displayed_beyond_ascii()
{
    for (const std::string &entry : term::log)
        if (entry.rfind("display_char ", 0) == 0 && std::stoi(entry.substr(13)) >= 0x80)
            return true;
    return false;
}

} // namespace

TEST(Unicode, DefaultTableOnTheScreen)
{
    struct {
        terminal_kind kind;
        std::string table, string, unicode, checks;
    } cases[] = {
        { UNICODE, default_table, "café naïve Straße «»", "é☺A?œ", "3,3,1,0,0,1," },
        // Only ASCII: the fallback column; é prints as e, so it can be
        // printed, but ☺ and ć have no substitute.
        { ASCII, fallback_column, "cafe naive Strasse <<>>", "e?A?oe", "3,1,0,0,0,0," },
        { ASCII_READS_UNICODE, fallback_column, "cafe naive Strasse <<>>", "e?A?oe", "3,3,0,0,0,0," },
    };
    for (const auto &c : cases) {
        for (int version : { 3, 5, 8 }) {
            limited_terminal terminal(c.kind);
            std::string story = "unicode_output.z" + std::to_string(version);
            run_result r = run_story(fixture(story), { "-c", "120" }, { term::line("") });
            ASSERT_EQ(r.status, 0) << story << r.errors;
            std::map<std::string, std::string> got = tagged_cases(r.text);
            // 224 and 251 are not in the default table.
            EXPECT_EQ(got["d"], c.table + "??") << story << " " << c.kind;
            EXPECT_EQ(got["s"], c.string) << story << " " << c.kind;
            EXPECT_EQ(displayed_beyond_ascii(), c.kind == UNICODE) << story;
            if (version == 3)
                continue;
            EXPECT_EQ(got["u"], c.unicode) << story << " " << c.kind;
            EXPECT_EQ(got["c"], c.checks) << story << " " << c.kind;
            // Stream 3 keeps ZSCII: é is 170, ☺ has no code and is '?'.
            EXPECT_EQ(got["3"], "170 63 155 99 97 102 170") << story << " " << c.kind;
        }
    }
}

TEST(Unicode, StoryTable)
{
    for (terminal_kind kind : { UNICODE, ASCII }) {
        for (const char *story : { "unicode_table.z5", "unicode_table.z8" }) {
            limited_terminal terminal(kind);
            run_result r = run_story(fixture(story), {}, { term::line("quit") });
            ASSERT_EQ(r.status, 0) << story << r.errors;
            std::map<std::string, std::string> got = tagged_cases(r.text);
            // 155 holds a control character and 163 on are beyond the
            // table, so all three print as '?'; the default table's ä has
            // moved to 160 and its old place 223 means nothing here.
            EXPECT_EQ(got["t"], kind == UNICODE ? "?ćĆš☺äЖж??" : "?????ae????") << story;
            EXPECT_EQ(got["s"], kind == UNICODE ? "ćĆš☺äЖж" : "????ae??") << story;
            // é has no code in this table: it shows, but stream 3 stores '?'.
            EXPECT_EQ(got["u"], kind == UNICODE ? "éćA" : "e?A") << story;
            EXPECT_EQ(got["3"], "63 156 161") << story;
            EXPECT_EQ(got["c"], kind == UNICODE ? "1,3,3," : "1,0,1,") << story;
        }
    }
}

TEST(Unicode, StatusLineAndUpperWindowReceiveCharacters)
{
    // The status line is built in ZSCII (print_status gets its fields so)
    // and reaches the status window as Unicode.
    run_story(fixture("unicode_output.z3"), {}, { term::line("") });
    EXPECT_EQ(term::status_cells[0].substr(0, 6), U" Café ");
    EXPECT_EQ(term::status_grid[0].substr(0, 6), " Caf? ");
    bool fields = false;
    for (const std::string &entry : term::log)
        fields = fields || entry.rfind("print_status 3 [Caf\xaa] [ Score: 0] [ Moves: 1]", 0) == 0;
    EXPECT_TRUE(fields);

    for (const char *story : { "unicode_output.z5", "unicode_output.z8" }) {
        run_story(fixture(story), {}, { term::line("") });
        EXPECT_EQ(term::status_cells[0].substr(0, 9), U"  Zürich ") << story;
    }
}

TEST(Unicode, TranscriptHoldsWhatTheScreenShows)
{
    struct {
        terminal_kind kind;
        const char *story, *transcript;
    } cases[] = {
        { UNICODE, "unicode_output.z3", "café ß\n" },
        { UNICODE, "unicode_output.z5", "café ß\n☺é\n" },     // the second line from print_unicode
        { ASCII, "unicode_output.z3", "cafe ss\n" },
        { ASCII, "unicode_output.z5", "cafe ss\n?e\n" },
    };
    for (const auto &c : cases) {
        limited_terminal terminal(c.kind);
        std::string script = fresh(std::string("unicode-") + c.story + (c.kind == UNICODE ? ".u" : ".a") + ".scr");
        run_result r = run_story(fixture(c.story), {}, { term::line("t"), term::line(script) });
        EXPECT_EQ(r.status, 0) << c.story << r.errors;
        EXPECT_EQ(read_file(script), c.transcript) << c.story << " " << c.kind;
    }
    // A typed command goes to the transcript as it shows, and to the
    // command record as it was typed, in UTF-8; replayed, it is typed
    // again. The files' names, typed with an accent, are UTF-8 too.
    for (terminal_kind kind : { UNICODE, ASCII }) {
        limited_terminal terminal(kind);
        std::string tag = kind == UNICODE ? "u" : "a";
        std::string script = fresh("unicode-typé-" + tag + ".scr"), record = fresh("unicode-typé-" + tag + ".rec");
        run_result r = run_story(save_game(5), {},
                                 lines({ "stream", script, "record", record, "Café Ŋ", "unrecord", "unstream",
                                         "replay", record, "quit" }));
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(record), "Café ?\nunrecord\n");
        std::string transcript = read_file(script);
        EXPECT_HAS(transcript, kind == UNICODE ? ">Café ?\nunknown [café ?]\n" : ">Cafe ?\nunknown [cafe ?]\n");
        std::string shown = kind == UNICODE ? "Café ?\nunknown [café ?]" : "Cafe ?\nunknown [cafe ?]";
        EXPECT_EQ(occurrences(r.text, shown), 1) << r.text;    // the replay
    }
}

TEST(Unicode, TypedTextArrivesAsZscii)
{
    // The typed line, as ZSCII in the buffer (lowered through the table),
    // and the dictionary words found for it. A character without a code
    // arrives as '?', which separates words.
    struct {
        const char *story, *typed, *buffer, *words;
    } cases[] = {
        { "unicode_input.z5", "examine café", "101 120 97 109 105 110 101 32 99 97 102 170", "examine café" },
        { "unicode_input.z5", "ÜBER Straße NAÏVE", "157 98 101 114 32 115 116 114 97 161 101 32 110 97 165 118 101",
          "über straße naïve" },
        { "unicode_input.z5", "☺x Ŋ", "63 120 32 63", "0" },
        // Version 3 dictionaries hold six Z-characters: "café" is "caf"
        // and an escape cut short, and the typed word is cut the same way.
        { "unicode_input.z3", "examine CAFÉ über", "101 120 97 109 105 110 101 32 99 97 102 170 32 157 98 101 114",
          "examin caf übe" },
        // The story's table: Ć lowers to ć (through Unicode), Ж to ж; Š
        // is not in the table.
        { "unicode_table.z5", "ĆŠ ЖAR ćš", "156 63 32 162 97 114 32 156 158", "0 жar ćš" },
        { "unicode_table.z8", "Жar", "162 97 114", "жar" },
    };
    for (const auto &c : cases) {
        run_result r = run_story(fixture(c.story), {}, lines({ c.typed }));
        ASSERT_EQ(r.status, 0) << c.story << r.errors;
        std::map<std::string, std::string> got = tagged_cases(r.text);
        EXPECT_EQ(got["b"], c.buffer) << c.story << " " << c.typed;
        EXPECT_EQ(got["w"], c.words) << c.story << " " << c.typed;
    }
}

TEST(Unicode, KeysArriveAsZscii)
{
    struct {
        term::input key;
        const char *code;
    } cases[] = {
        { term::key(0xe9), "170" },     // é
        { term::key(0xc4), "158" },     // Ä keeps its case
        { term::key(0x263a), "63" },    // ☺: no code
        { term::line("ü"), "157" },
        { term::key(ZKEY_UP), "129" },  // key codes as they are
        { term::key('A'), "65" },
    };
    for (const auto &c : cases) {
        run_result r = run_story(fixture("unicode_input.z5"), {}, { term::line("key"), c.key });
        EXPECT_EQ(tagged_cases(r.text)["k"], c.code) << c.key.key << c.key.text;
    }
    // The command record holds the key's ZSCII code, as replay gives it back.
    std::string record = fresh("unicode-key.rec");
    run_story(save_game(5), {}, lines({ "record", record, "key", "é", "unrecord", "quit" }));
    EXPECT_EQ(read_file(record), "key\n<252>\nunrecord\n");
}

TEST(Unicode, TooManyWordsShowsTheRestAsTyped)
{
    run_result r = run_story(fixture("unicode_input.z5"), {}, lines({ "a b c d e f über café" }));
    EXPECT_HAS(r.text, "Too many words typed, discarding: über café\nToo many words typed, discarding: café\n");
}

// A header extension table or a Unicode table that does not lie inside
// the story counts as none: the story plays with the default table. The
// tables that run past the story's end are placed on its last bytes, as
// they are.
TEST(Unicode, StoryTablesOutsideTheStoryAreAbsent)
{
    std::string story = read_file(fixture("unicode_table.z5"));
    unsigned extension = word_at(story, 0x36), end = (unsigned)header_length(story);
    ASSERT_LT(end, 0xfff0u);
    // An extension whose count says it has word 3, which lies past the end;
    // a Unicode table whose count takes it past the end.
    unsigned long long_extension = 0, long_table = 0;
    for (unsigned at = end - 7; at <= end - 2; at++)
        if (word_at(story, at) >= 3)
            long_extension = at;
    for (unsigned at = end - 1; at > end - 64 && long_table == 0; at--)
        if ((unsigned char)story[at] != 0 && at + 1 + 2 * (unsigned char)story[at] > end)
            long_table = at;
    ASSERT_NE(long_extension, 0u);
    ASSERT_NE(long_table, 0u);
    struct {
        const char *name;
        unsigned at, value;
    } cases[] = {
        { "extension outside", 0x36, 0xfff0 },
        { "extension at the end", 0x36, end },
        { "extension's word 3 past the end", 0x36, (unsigned)long_extension },
        { "table outside", extension + 6, 0xfff0 },
        { "table at the end", extension + 6, end },
        { "table's characters past the end", extension + 6, (unsigned)long_table },
        { "short", extension, 2 },          // no word 3
        { "zero", extension + 6, 0 },       // word 3 is 0
    };
    for (const auto &c : cases) {
        std::string broken = story;
        set_word_at(broken, c.at, c.value);
        run_result r = run_story(work_copy("unicode-outside.z5", broken), {}, { term::line("quit") });
        EXPECT_EQ(r.status, 0) << c.name << r.errors;
        EXPECT_EQ(tagged_cases(r.text)["t"], "äöüÄÖÜß»«¿") << c.name;
    }
}
