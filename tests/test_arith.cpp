// Arithmetic, comparisons, shifts, random numbers and the instructions on
// variables named by number, run as story code (fixture vm_arith).
#include <gtest/gtest.h>

#include "harness.h"

namespace {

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
    expect_checks_pass({
        { fixture("vm_arith.z3"), "arith: 164 passed, 0 failed" },
        { fixture("vm_arith.z5"), "arith: 208 passed, 0 failed" },
    });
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
    expect_fatal_errors("vm_arith", {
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
    });
}
