// The Z-character codec: decoding in every version (shifts, A2 character
// 7, abbreviations, escapes, the story's own alphabet), encoding, and the
// bounds that keep malformed text from hanging the interpreter.
#include <map>
#include <gtest/gtest.h>

#include "harness.h"

namespace {

struct encoding {
    int version;
    const char *story;
    std::string text;
    zword_t words[3];
};

} // namespace

TEST(Codec, DecodingInEveryVersion)
{
    // Case numbers as in text_codec.inf; expected text for versions 1, 2, 3 and 5.
    struct {
        const char *name;
        const char *v1, *v2, *v3, *v5;
    } table[] = {
        { "1", " A", " A", " A", " A" },                    // 4 0 6: the shift survives the space
        { "2", " A", " A", "qa", "qa" },                    // 2 0 6: v1/v2 single shift; v3 bank 2
        { "3", "0", "\n", "\n", "\n" },                     // A2 character 7
        { "4", "\n   ", "p  ", "pqr", "pqr" },              // 1 0 2 0 3 0: banks by version
        { "5", "a", "a", "a", "a" },                        // escape 11 1 = 353: low 8 bits, 'a'
        { "6", "", "", "", "" },                            // escape unfinished at the end
        { "7", "a", "a", "a", "a" },                        // escape begun in the last place
        { "8", "AB1Da", "AB0Da", "Ab   d", "Ab   d" },      // shift locks and single shifts
        { "9", "\n", "\n", "\n", "\n" },                    // an escaped 13 ends the line
        { "10", "\n\n", "ap", "ap", "ap" },                 // an abbreviation inside one
        { "11", "\n A", "pA", "pa", "pa" },                 // after an abbreviation: the locked alphabet
        { "12", "\n \n", "p", "p", "p" },                   // a bank pending at the end is dropped
    };
    const char *stories[] = { "text_codec.z1", "text_codec.z2", "text_codec.z3", "text_codec.z5" };
    for (int v = 0; v < 4; v++) {
        run_result r = run_story(fixture(stories[v]), {}, { term::line("") });
        ASSERT_EQ(r.status, 0) << stories[v] << r.errors;
        std::map<std::string, std::string> got = tagged_cases(r.text);
        for (auto &c : table) {
            const char *want[] = { c.v1, c.v2, c.v3, c.v5 };
            EXPECT_EQ(got[c.name], want[v]) << stories[v] << " case " << c.name;
        }
        EXPECT_EQ(got.count("x"), 1u) << stories[v];
        // No raw carriage return reaches the screen: 13 is a line end.
        EXPECT_EQ(term::count("display_char 13"), 0) << stories[v];
    }
}

TEST(Codec, AlphabetTableFromHeader)
{
    for (const char *name : { "text_alphabet.z1", "text_alphabet.z3", "text_alphabet.z5" }) {
        run_result plain = run_story(fixture(name));
        EXPECT_NE(plain.text.find("[abcA]"), std::string::npos) << name << plain.errors;

        std::string story = read_file(fixture(name));
        size_t table = story.find("zyxwvutsrqponmlkjihgfedcba");
        ASSERT_NE(table, std::string::npos);
        set_word_at(story, 0x34, (unsigned)table);
        run_result own = run_story(work_copy(std::string("alphabet-") + name, story));
        EXPECT_EQ(own.status, 0) << name << own.errors;
        EXPECT_NE(own.text.find("[zyxZ]"), std::string::npos) << name << own.text;

        // Encoding uses the same table: z is now A0 position 0.
        zword_t coded[3];
        encode_text(1, "z", coded);
        EXPECT_EQ(coded[0], 0x18A5) << name;
        encode_text(1, "a", coded);
        EXPECT_EQ(coded[0], (31 << 10 | 5 << 5 | 5)) << name;
    }
}

TEST(Codec, Encoding)
{
    const encoding table[] = {
        { 3, "minimal.z3", "a", { 0x18A5, 0x94A5, 0x14A5 } },
        { 5, "minimal.z5", "a", { 0x18A5, 0x14A5, 0x94A5 } },
        { 3, "minimal.z3", "Hello", { 0x11AA, 0xC634, 0x14A5 } },       // 4 13 10 17 17 20
        { 3, "minimal.z3", " ", { 0x14C1, 0x80A5, 0x14A5 } },           // 5 6 1 0, filler
        { 2, "minimal.z2", "12a3", { 0x152A, 0x88CB, 0x14A5 } },        // 5 9 10 2 6 11
        { 1, "minimal.z1", "0", { 0x0CE5, 0x94A5, 0x14A5 } },           // 3 7: v1's A2 has 0 at 7
        { 5, "minimal.z5", "[", { 0x14C2, 0x6CA5, 0x94A5 } },           // 5 6 2 27: escaped
        { 5, "minimal.z5", "abcdefghi", { 0x18E8, 0x254B, 0xB1AE } },
        { 5, "minimal.z5", "abcdefghijk", { 0x18E8, 0x254B, 0xB1AE } }, // nine Z-characters at most
        { 5, "minimal.z5", "abcdefgh[", { 0x18E8, 0x254B, 0xB1A5 } },   // the escape cut off
    };
    for (const encoding &e : table) {
        run_story(fixture(e.story));
        ASSERT_EQ(h_type, e.version);
        zword_t coded[3];
        encode_text((int)e.text.size(), e.text.c_str(), coded);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(coded[i], e.words[i]) << "v" << e.version << " \"" << e.text << "\" word " << i;
    }
}

TEST(Codec, EncodeTextOpcode)
{
    // 11 letters from offset 2 of "xxabcdefghijk": the words of "abcdefghi".
    run_result r = run_story(fixture("text_codec.z5"), {}, { term::line("") });
    EXPECT_EQ(tagged_cases(r.text)["c"], std::to_string(0x18E8) + " " + std::to_string(0x254B) + " " +
                                      std::to_string((short)0xB1AE));
}

TEST(Codec, MalformedTextEndsWithFatalError)
{
    struct {
        const char *input, *message;
    } table[] = {
        { "self", "Abbreviations nested too deeply" },
        { "mutual", "Abbreviations nested too deeply" },
        { "bomb", "Text string has no end" },
        { "noend", "Text string has no end" },
    };
    for (const char *story : { "text_codec.z3", "text_codec.z5" }) {
        for (auto &c : table) {
            run_result r = run_story(fixture(story), {}, { term::line(c.input) });
            EXPECT_EQ(r.status, 1) << story << " " << c.input;
            EXPECT_NE(r.errors.find(std::string("Fatal error: ") + c.message), std::string::npos)
                << story << " " << c.input << ": " << r.errors;
            EXPECT_EQ(tagged_cases(r.text).count("x"), 0u) << story << " " << c.input;
        }
    }
    // Version 1 has no abbreviations, but text still ends at the story's end.
    run_result v1 = run_story(fixture("text_codec.z1"), {}, { term::line("noend") });
    EXPECT_EQ(v1.status, 1);
    EXPECT_NE(v1.errors.find("Text string has no end"), std::string::npos) << v1.errors;
}

// A string's decoded codes are kept between prints (fixture text_kept):
// what changes the string's bytes or an abbreviation it uses shows in the
// next print, stream 3 receives the kept codes, an undo brings the old
// text back, a string too long to keep prints whole, and one that pauses
// for "[MORE]" (the status line's name printed inside it, in version 3)
// prints alike each time.
TEST(Codec, KeptStringsFollowTheirBytes)
{
    const std::pair<const char *, const char *> expected[] = {
        { "1", "abcdef|abcdef|utsdef" },
        { "2", "the lighthouse keeper|the lighthouse keeper|the xy keeper|the lighthouse keeper" },
        { "3", "the lighthouse keeper|utsdef" },
        { "4", "abcdef|ynudef" },
        { "5", "abcdef|utsdef|abcdef" },
        { "6", "4203 97100|4203 97100" },
    };
    std::string lines = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\ntwelve";
    for (const char *story : { "text_kept.z3", "text_kept.z5" }) {
        std::vector<term::input> keys(20, term::key(' '));
        for (const auto &options : { std::vector<std::string>{ "-l", "255" }, std::vector<std::string>{ "-l", "8" } }) {
            run_result r = run_story(fixture(story), options, keys);
            ASSERT_EQ(r.status, 0) << story << r.errors;
            std::string text = r.text;
            for (size_t at; (at = text.find("[MORE]")) != std::string::npos;)
                text.erase(at, 6);
            std::map<std::string, std::string> got = tagged_cases(text);
            for (const auto &[name, want] : expected) {
                if (std::string(name) == "5" && story[sizeof "text_kept.z" - 1] == '3')
                    continue;                   // no save_undo in version 3
                std::string seen = got[name];
                for (char &ch : seen)
                    if (ch == '\n')
                        ch = ' ';               // the wrapped lines of case 2
                EXPECT_EQ(seen, want) << story << " case " << name << " " << options[1];
            }
            EXPECT_EQ(got["7"], lines + "|" + lines) << story << " " << options[1];
            if (options[1] == "8" && story[sizeof "text_kept.z" - 1] == '3') {
                EXPECT_GE(term::count("more_prompt"), 3) << story;
                EXPECT_HAS(term::status_grid[0], "copper kettle");
            }
        }
    }
}
