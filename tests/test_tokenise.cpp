// The tokeniser: separators of the dictionary and built-in ones, sorted,
// unsorted and empty dictionaries, the flag, too many words, and the
// text's length from byte 1. The fixture input_tokenise builds each
// dictionary in story memory from words of its main dictionary and
// prints the parse entries as position:text=word (0: not found; keep:
// the address bytes were left alone).
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Tokenises typed with the dictionary picked by mode; returns the screen text.
std::string tokenised(const std::string &mode, const std::string &typed)
{
    std::vector<term::input> inputs = { term::line(mode) };
    if (mode != "l" && mode != "s")
        inputs.push_back(term::line(typed));
    run_result r = run_story(fixture("input_tokenise.z5"), { "-c", "250" }, inputs);
    EXPECT_EQ(r.status, 0) << r.errors;
    return r.text;
}

// A line typed in a mode, and the report of its parse that must follow it.
struct tokenise_case {
    const char *mode, *typed, *report;
};

void expect_reports(const std::vector<tokenise_case> &cases)
{
    for (const tokenise_case &c : cases)
        EXPECT_HAS(tokenised(c.mode, c.typed), std::string(c.typed) + c.report) << c.mode << " " << c.typed;
}

} // namespace

TEST(Tokenise, Separators)
{
    expect_reports({
        // The main dictionary lists . , and ": a comma is a word of its own.
        { "m", "drop lamp,sword", "words 4: 2:drop=drop 7:lamp=lamp 11:,=0 12:sword=sword\n" },
        { "x", "x.y a?b", "words 5: 2:x=0 3:.=0 4:y=0 6:a=0 8:b=0\n" },
        { "x", "say \"hello\"", "words 4: 2:say=0 6:\"=0 7:hello=0 12:\"=0\n" },
        // Not listed: full stop, comma and question mark separate like a space.
        { "o", "x.y a?b charlie,delta", "words 6: 2:x=0 4:y=0 6:a=0 8:b=0 10:charlie=charlie 18:delta=delta\n" },
        // Tab and form feed too, in text the story wrote itself (typed,
        // they never reach the buffer).
        { "s", "", "words 2: 4:alpha=alpha 10:bravo=bravo\n" },
        { "o", "  alpha\tbravo\f  ", "words 1: 4:alphabravo=0\n" },
        { "?", "a?b.c", "words 4: 2:a=0 3:?=0 4:b=0 6:c=0\n" },
        { "?", "??", "words 2: 2:?=0 3:?=0\n" },
        // Twenty separators: the 16th to the 20th count as well as the first.
        { "w", "a[b]c^d_e|f.g", "words 12: 2:a=0 3:[=0 4:b=0 5:]=0 6:c=0 7:^=0 8:d=0 9:_=0 10:e=0 11:|=0 12:f=0 14:g=0\n" },
        { "w", "alpha!bravo", "words 3: 2:alpha=alpha 7:!=0 8:bravo=bravo\n" },
        { "m", "", "words 0:\n" },
        { "m", " , ", "words 1: 3:,=0\n" },
    });
}

TEST(Tokenise, DictionaryKinds)
{
    expect_reports({
        { "x", "india alpha echo zulu", "words 4: 2:india=india 8:alpha=alpha 14:echo=echo 19:zulu=0\n" },
        // A negative count: searched entry by entry.
        { "u", "alpha india echo zulu", "words 4: 2:alpha=alpha 8:india=india 14:echo=echo 19:zulu=0\n" },
        // A count of 0: every word gets 0, though entries follow.
        { "e", "alpha, india", "words 3: 2:alpha=0 7:,=0 9:india=0\n" },
        // Two operands: the main dictionary.
        { "m", "golf sword", "words 2: 2:golf=golf 7:sword=sword\n" },
        // The flag leaves the address of an unknown word alone.
        { "xf", "alpha beta india", "words 3: 2:alpha=alpha 8:beta=keep 13:india=india\n" },
        { "x", "alpha beta india", "words 3: 2:alpha=alpha 8:beta=0 13:india=india\n" },
        { "ef", "alpha", "words 1: 2:alpha=keep\n" },
    });
}

// Sorted dictionaries of 1 to 9 entries: every entry is found, and words
// below the first, between entries and above the last are not.
TEST(Tokenise, SortedSearchFindsEveryEntry)
{
    const std::vector<std::string> words = { "alpha", "bravo", "charlie", "delta", "echo",
                                             "foxtrot", "golf", "hotel", "india" };
    const std::vector<std::string> strangers = { "aa", "alphabet", "b", "c", "d", "e", "f",
                                                 "g", "h", "i", "zulu" };
    std::string typed;
    for (const std::string &w : words)
        typed += w + " ";
    for (const std::string &w : strangers)
        typed += w + " ";
    for (int n = 1; n <= 9; n++) {
        std::string report = "words " + std::to_string(words.size() + strangers.size()) + ":";
        int position = 2;
        for (size_t i = 0; i < words.size(); i++) {
            report += " " + std::to_string(position) + ":" + words[i] + "=" + ((int)i < n ? words[i] : "0");
            position += (int)words[i].size() + 1;
        }
        for (const std::string &w : strangers) {
            report += " " + std::to_string(position) + ":" + w + "=0";
            position += (int)w.size() + 1;
        }
        EXPECT_HAS(tokenised(std::to_string(n), typed), typed + report + "\n") << n;
    }
}

// A parse buffer with room for 2 words keeps the first two; each further
// word shows the message with the rest of the text from that word on.
TEST(Tokenise, TooManyWords)
{
    std::string text = tokenised("ot", "alpha bravo charlie delta");
    EXPECT_HAS(text, "Too many words typed, discarding: charlie delta\n"
                     "Too many words typed, discarding: delta\n"
                     "words 2: 2:alpha=alpha 8:bravo=bravo\n");
    std::string fits = tokenised("ot", "alpha bravo");
    EXPECT_EQ(fits.find("Too many words"), std::string::npos);
}

// From version 5 on the text's length is byte 1, not a zero byte: the
// fixture's buffer holds "abcdef" with no zero and byte 1 says 3.
TEST(Tokenise, LengthFromByteOne)
{
    EXPECT_HAS(tokenised("l", ""), "words 1: 2:abc=0\n");
}

// Dictionaries are looked up through an index of their entries, which
// gives what searching the entries gives: a positive count over entries
// out of order finds only what the binary search finds, a negative count
// the first of equal entries. In one run the fixture builds every
// dictionary at the same address, so each line after the first also
// shows that the index follows the entries rewritten in between (the
// last, one entry alone, and printed as entry numbers so that no string
// printed from an entry marks its bytes as well).
TEST(Tokenise, DictionaryIndexAgreesWithTheSearch)
{
    const tokenise_case rounds[] = {
        { "r", "alpha bravo charlie delta echo foxtrot golf hotel india",
          "words 9: 2:alpha=0 8:bravo=bravo 14:charlie=0 22:delta=0 28:echo=0 33:foxtrot=0 "
          "41:golf=0 46:hotel=0 52:india=0\n" },
        { "dn", "alpha bravo charlie delta", "words 4: 2:alpha=#0 8:bravo=#1 14:charlie=#3 22:delta=0\n" },
        { "x", "india golf", "words 2: 2:india=india 8:golf=golf\n" },
        { "3", "india golf charlie alpha", "words 4: 2:india=0 8:golf=0 13:charlie=charlie 21:alpha=alpha\n" },
        { "u", "india golf", "words 2: 2:india=india 8:golf=golf\n" },
        { "m", "drop india", "words 2: 2:drop=drop 7:india=india\n" },
        { "2", "bravo charlie", "words 2: 2:bravo=bravo 8:charlie=0\n" },
        { "on", "india juliet", "words 2: 2:india=#8 8:juliet=0\n" },
        { "kn", "india juliet", "words 2: 2:india=0 8:juliet=#8\n" },
    };
    std::vector<term::input> inputs;
    for (const tokenise_case &c : rounds) {
        inputs.push_back(term::line(c.mode));
        inputs.push_back(term::line(c.typed));
    }
    inputs.push_back(term::line("q"));
    run_result r = run_story(fixture("input_tokenise.z5"), { "-c", "250" }, inputs);
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const tokenise_case &c : rounds)
        EXPECT_HAS(r.text, std::string(c.typed) + c.report) << c.mode;
}
