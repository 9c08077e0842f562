// The harness's helpers for story files and work files, and the checks
// that several tests share.
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "harness.h"

bool have_shared()
{
    struct stat info;
    // A plain file of that name does not count; only a directory makes the shared material
    // present.
    return stat(SHARED_DIR "/stories", &info) == 0 && S_ISDIR(info.st_mode);
}

bool missing_shared(const std::string &path)
{
    // sizeof counts the terminating zero of the literal, so 1 is taken off to compare the prefix
    // alone. The match is on the text of the path, which must begin exactly as SHARED_DIR is
    // spelled.
    return path.compare(0, sizeof SHARED_DIR - 1, SHARED_DIR) == 0 && !have_shared();
}

std::string fixture(const std::string &name)
{
    return std::string(STORY_DIR) + "/" + name;
}

std::string work_file(const std::string &name)
{
    return std::string(WORK_DIR) + "/" + name;
}

std::string read_file(const std::string &path)
{
    std::string content;
    FILE *f = fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, the same as an empty file. In run_from that
    // ends as a marker not found, since start_at finds nothing in it.
    if (!f)
        return content;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        content.append(chunk, n);
    fclose(f);
    return content;
}

void write_file(const std::string &path, const std::string &content)
{
    FILE *f = fopen(path.c_str(), "wb");
    // Unlike read_file this throws, so a test stops here and does not go on to run a missing or
    // stale file.
    if (!f)
        throw std::runtime_error("cannot write " + path);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

std::string hex(const std::string &digits)
{
    std::string bytes, pair;
    for (char ch : digits) {
        // The half-built pair survives a space, so digits may be grouped in any way: "80 5a01 c1"
        // gives the four bytes 80, 5a, 01 and c1.
        if (ch == ' ')
            continue;
        pair.push_back(ch);
        if (pair.size() == 2) {
            bytes.push_back((char)std::stoi(pair, nullptr, 16));
            pair.clear();
        }
    }
    return bytes;
}

int occurrences(const std::string &haystack, const std::string &needle)
{
    int n = 0;
    // The search goes on one byte after each hit, so overlapping occurrences count too: "aa" is
    // found twice in "aaa".
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        n++;
    return n;
}

unsigned word_at(const std::string &bytes, unsigned long at)
{
    // Without the casts a byte from 80 hex up would be sign-extended where char is signed, and
    // spoil the word. The caller makes sure that at + 1 lies inside bytes.
    return ((unsigned char)bytes[at] << 8) | (unsigned char)bytes[at + 1];
}

void set_word_at(std::string &bytes, unsigned long at, unsigned value)
{
    bytes[at] = (char)(value >> 8);
    bytes[at + 1] = (char)value;
}

unsigned long header_length(const std::string &story)
{
    // The first byte is the version, which sets the unit of the length word: a word of 1000 hex
    // means 8192 bytes in version 3 and 16384 in version 5.
    unsigned long scale = story[0] <= 3 ? 2 : story[0] <= 5 ? 4 : 8;
    return word_at(story, 26) * scale;
}

std::string start_at(const std::string &story, const std::string &marker)
{
    size_t at = story.find(marker);
    // The start pc is a 16-bit word, so a marker beyond ffff hex cannot be reached, and a story
    // shorter than its 64-byte header has no proper place for it.
    if (at == std::string::npos || occurrences(story, marker) != 1 || at > 0xffff || story.size() < 64)
        return "";
    std::string copy = story;
    copy[6] = (char)(at >> 8);
    copy[7] = (char)at;
    return copy;
}

// The suite's tests run as separate processes at the same time, so the
// copy is named after the running test as well as the story.
std::string start_at_name(const std::string &story)
{
    std::string test = "test";
    // gtest gives null when no test is running; the name then stays "test".
    if (const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would otherwise be taken for
    // directories in the path.
    for (char &ch : test)
        if (ch == '/')
            ch = '_';
    return test + ".start_at_" + story;
}

run_result run_from(const std::string &path, const std::string &marker,
                    const std::vector<std::string> &options, const std::vector<term::input> &inputs)
{
    std::string story = start_at(read_file(path), marker);
    if (story.empty())
        return { -1, "", "marker not found once in " + path };
    size_t slash = path.rfind('/');
    std::string copy = work_file(start_at_name(path.substr(slash == std::string::npos ? 0 : slash + 1)));
    write_file(copy, story);
    return run_story(copy, options, inputs);
}

std::vector<term::input> lines(const std::vector<std::string> &typed)
{
    std::vector<term::input> inputs;
    for (const std::string &t : typed)
        inputs.push_back(term::line(t));
    return inputs;
}

std::string fresh(const std::string &name)
{
    std::string path = work_file(name);
    remove(path.c_str());
    return path;
}

std::string work_copy(const std::string &name, const std::string &content)
{
    std::string path = work_file(name);
    write_file(path, content);
    return path;
}

std::string save_game(int version)
{
    return fixture("save_game.z" + std::to_string(version));
}

std::map<std::string, std::string> tagged_cases(const std::string &text)
{
    std::map<std::string, std::string> found;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        size_t close = text.find('>', at);
        if (close == std::string::npos)
            break;
        std::string name = text.substr(at + 1, close - at - 1);
        if (close + 1 < text.size() && text[close + 1] == '[') {
            // Bracketed text may span lines. In "<a>[x y]" close is 2 and end is 7, so three
            // characters are taken from offset 4.
            size_t end = text.find(']', close + 2);
            if (end == std::string::npos)
                break;
            found[name] = text.substr(close + 2, end - close - 2);
            // Going on from the bracket's end keeps a '<' inside the text from starting a case.
            at = end;
        } else {
            // On a last line with no line end, end is npos and substr stops at the end of the
            // text.
            size_t end = text.find('\n', close);
            found[name] = text.substr(close + 1, end - close - 1);
            at = close;
        }
    }
    return found;
}

std::string marker(int n)
{
    char digits[16];
    // n must fit two hex digits, 0 to 255, to keep the marker at four bytes: 5 gives 80 5a 05 c1.
    snprintf(digits, sizeof digits, "805a%02xc1", n);
    return hex(digits);
}

void expect_checks_pass(const std::vector<story_checks> &cases,
                        const std::function<void(const std::string &, const run_result &)> &also)
{
    for (const auto &[story, summary] : cases) {
        run_result r = run_story(story);
        EXPECT_EQ(r.status, 0) << story << r.errors;
        EXPECT_NE(r.text.find(summary), std::string::npos) << story << "\n" << r.text;
        // An empty std::function throws when called, and the default is empty.
        if (also)
            also(story, r);
    }
}

void expect_fatal_errors(const std::string &name, const std::vector<fatal_case> &cases)
{
    for (int version : { 3, 5 }) {
        std::string story = name + ".z" + std::to_string(version);
        for (const fatal_case &c : cases) {
            if (c.versions != 0 && c.versions != version)
                continue;
            // Each case needs its own run, as the fatal error ends it. A missing marker gives
            // status -1 and so fails the first check, with the reason shown.
            run_result r = run_from(fixture(story), marker(c.marker));
            EXPECT_EQ(r.status, 1) << story << " case " << c.marker << r.errors;
            // The line end in front and the " (PC = " behind pin the whole message, so a longer
            // one that merely contains it does not pass.
            EXPECT_NE(r.errors.find(std::string("\nFatal error: ") + c.message + " (PC = "),
                      std::string::npos)
                << story << " case " << c.marker << ": " << r.errors;
            EXPECT_EQ(r.text.find("not reached"), std::string::npos) << story << " case " << c.marker;
        }
    }
}
