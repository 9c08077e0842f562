// verify: the identification lines before every check, and the checksum
// over the story file's bytes from 64 to its length.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

std::string identification(int version)
{
    return "\nRunning on QUIB V2.0.1g (Generic).\nRelease Tue, 5 Dec 1995\nPlaying a Version " +
           std::to_string(version) + " Story.\n\n";
}

} // namespace

TEST(Verify, IdentifiesItselfAndChecksEveryTime)
{
    const std::pair<const char *, int> table[] = {
        { "verify_check.z1", 1 }, { "verify_check.z3", 3 }, { "verify_check.z5", 5 }, { "verify_check.z8", 8 },
    };
    for (auto &[name, version] : table) {
        run_result r = run_story(fixture(name));
        EXPECT_EQ(r.status, 0) << name << r.errors;
        // The second check follows a change of dynamic memory.
        EXPECT_EQ(r.text.substr(0, 2 * (identification(version).size() + 3)),
                  identification(version) + "ok\n" + identification(version) + "ok\n")
            << name;
    }
}

TEST(Verify, Checksum)
{
    for (const char *name : { "verify_check.z3", "verify_check.z5", "verify_check.z8" }) {
        const std::string story = read_file(fixture(name));
        const unsigned long length = header_length(story);
        ASSERT_LE(length, story.size());
        struct variant {
            const char *what;
            std::string content;
            const char *result;
        };
        std::vector<variant> variants;

        std::string wrong_sum = story;
        wrong_sum[29] ^= 1;
        variants.push_back({ "wrong checksum", wrong_sum, "bad" });

        // A byte at 64 is counted; adding one there and to the checksum agrees.
        std::string byte_changed = story;
        byte_changed[0x41] = (char)(byte_changed[0x41] + 1);
        variants.push_back({ "byte changed", byte_changed, "bad" });
        std::string both_changed = byte_changed;
        set_word_at(both_changed, 28, word_at(story, 28) + 1);
        variants.push_back({ "byte and checksum changed", both_changed, "ok" });

        // The header itself is not counted.
        std::string header_changed = story;
        header_changed[0x3e] ^= 0x55;
        variants.push_back({ "header changed", header_changed, "ok" });

        // Bytes past the length are neither counted nor needed.
        if (length < story.size()) {
            std::string padding_changed = story;
            padding_changed[length] ^= 0x55;
            variants.push_back({ "padding changed", padding_changed, "ok" });
            variants.push_back({ "cut at its length", story.substr(0, length), "ok" });
        }

        for (const variant &v : variants) {
            run_result r = run_story(work_copy(std::string("verify-") + name, v.content));
            EXPECT_EQ(r.status, 0) << name << " " << v.what << r.errors;
            std::string line = std::string(v.result) + "\n";
            size_t first = r.text.find(" Story.\n\n" + line);
            EXPECT_NE(first, std::string::npos) << name << " " << v.what << ": " << r.text;
            EXPECT_NE(r.text.find(" Story.\n\n" + line, first + 1), std::string::npos)
                << name << " " << v.what << ": " << r.text;
        }
    }
}
