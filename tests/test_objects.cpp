// The object tree and attributes, run as story code (fixture vm_objects).
#include <gtest/gtest.h>

#include "harness.h"

namespace {

std::string marker(int n)
{
    char digits[16];
    snprintf(digits, sizeof digits, "805a%02xc1", n);
    return hex(digits);
}

} // namespace

// Inserting and removing (first, middle and last children, objects with
// children of their own, an object already in place, an object with no
// parent), the store and branch of get_sibling and get_child, jin,
// attribute bits at both ends of the record, and object 0.
TEST(Objects, StoryChecksPass)
{
    const std::pair<const char *, const char *> cases[] = {
        { "vm_objects.z3", "objects: 92 passed, 0 failed" },
        { "vm_objects.z5", "objects: 98 passed, 0 failed" },
    };
    for (const auto &[story, summary] : cases) {
        run_result r = run_story(fixture(story));
        EXPECT_EQ(r.status, 0) << story << r.errors;
        EXPECT_NE(r.text.find(summary), std::string::npos) << story << "\n" << r.text;
    }
}

// Accesses that would fall outside the data area, and a sibling chain
// that loops, end the run instead of reading or writing outside memory
// or walking for ever.
TEST(Objects, FatalErrors)
{
    const struct {
        int marker;
        int versions;           // 3, 5, or 0 for both
        const char *message;
    } cases[] = {
        { 0x01, 0, "Object number out of range" },      // get_parent
        { 0x02, 0, "Object number out of range" },      // insert_obj into it
        { 0x03, 0, "Object number out of range" },      // remove_obj
        { 0x04, 0, "Object number out of range" },      // jin
        { 0x05, 0, "Attribute number out of range" },   // test_attr 60000
        { 0x06, 0, "Attribute number out of range" },   // set_attr 60000
        { 0x07, 0, "Attribute number out of range" },   // clear_attr 60000
        { 0x08, 5, "Object number out of range" },      // remove_obj of a child of it
        { 0x09, 0, "Object sibling chain loops" },
    };
    for (int version : { 3, 5 }) {
        std::string story = version == 3 ? "vm_objects.z3" : "vm_objects.z5";
        for (const auto &c : cases) {
            if (c.versions != 0 && c.versions != version)
                continue;
            run_result r = run_from(fixture(story), marker(c.marker));
            EXPECT_EQ(r.status, 1) << story << " case " << c.marker << r.errors;
            EXPECT_NE(r.errors.find(std::string("\nFatal error: ") + c.message + " (PC = "),
                      std::string::npos)
                << story << " case " << c.marker << ": " << r.errors;
            EXPECT_EQ(r.text.find("not reached"), std::string::npos) << story << " case " << c.marker;
        }
    }
}
