// Arithmetic, comparisons, shifts, random numbers and the instructions on
// variables named by number, run as story code (fixture vm_arith).
#include <gtest/gtest.h>

#include "harness.h"

namespace {

std::string marker(int n)
{
    char digits[16];
    snprintf(digits, sizeof digits, "805a%02xc1", n);
    return hex(digits);
}

std::string line_starting(const std::string &text, const std::string &prefix)
{
    size_t at = text.find(prefix);
    if (at == std::string::npos)
        return "";
    return text.substr(at, text.find('\n', at) - at);
}

} // namespace

// Every check of the fixture: the tables of add, sub, mul, signed div and
// mod, and, or, not, jl, jg, jz, test, log_shift and art_shift (version 5),
// inc_chk and dec_chk, random, and variable 0 named by number.
TEST(Arith, StoryChecksPass)
{
    const std::pair<const char *, const char *> cases[] = {
        { "vm_arith.z3", "arith: 164 passed, 0 failed" },
        { "vm_arith.z5", "arith: 208 passed, 0 failed" },
    };
    for (const auto &[story, summary] : cases) {
        run_result r = run_story(fixture(story));
        EXPECT_EQ(r.status, 0) << story << r.errors;
        EXPECT_NE(r.text.find(summary), std::string::npos) << story << "\n" << r.text;
    }
}

// random -42 seeds the generator whatever restart seeded it with, so two
// runs draw the same numbers after it.
TEST(Arith, SeededRandomRepeatsAcrossRuns)
{
    std::string lines[2];
    for (int i = 0; i < 2; i++) {
        random_seed = 1000 + i;
        run_result r = run_story(fixture("vm_arith.z5"));
        lines[i] = line_starting(r.text, "random ");
    }
    random_seed = 0;
    EXPECT_FALSE(lines[0].empty());
    EXPECT_EQ(lines[0], lines[1]);
}

TEST(Arith, FatalErrors)
{
    const struct {
        int marker;
        const char *message;
    } cases[] = {
        { 1, "Division by zero" },    // div 1 0
        { 2, "Division by zero" },    // mod -7 0
        { 3, "Division by zero" },    // div 0 0 from variables
        { 4, "Bad variable number" }, // inc 256
        { 5, "Bad variable number" }, // dec [g] with g = 1000
        { 6, "Bad variable number" }, // store 300 1
        { 7, "Bad variable number" }, // load $FFFF
        { 8, "Bad variable number" }, // pull 256
        { 9, "Bad variable number" }, // inc_chk 256 1
        { 10, "Bad variable number" }, // dec_chk 256 1
    };
    for (const char *story : { "vm_arith.z3", "vm_arith.z5" }) {
        for (const auto &c : cases) {
            run_result r = run_from(fixture(story), marker(c.marker));
            EXPECT_EQ(r.status, 1) << story << " case " << c.marker << r.errors;
            EXPECT_NE(r.errors.find(std::string("\nFatal error: ") + c.message + " (PC = "),
                      std::string::npos)
                << story << " case " << c.marker << ": " << r.errors;
            EXPECT_EQ(r.text.find("not reached"), std::string::npos) << story << " case " << c.marker;
        }
    }
}
