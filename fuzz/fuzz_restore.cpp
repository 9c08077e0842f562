// Fuzz target: arbitrary bytes as a save file, restored by a small story.
//
// Bit 0 of the first byte chooses the story's version (0: 5, 1: 3); the
// rest is the save file. The story (fuzz_restore.inf) reads a line, asks
// for the file name, restores and quits; a restore that works runs the
// restored game from its save instruction on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz.h"

#ifndef FUZZ_STORY_DIR
#define FUZZ_STORY_DIR "stories"
#endif

namespace {

const std::string &fixture(int version)
{
    static std::string stories[2];
    std::string &story = stories[version == 3];
    if (story.empty()) {
        std::string path = std::string(FUZZ_STORY_DIR) + "/fuzz_restore.z" + std::to_string(version);
        story = fuzz::read_file(path);
        if (story.empty()) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            abort();
        }
    }
    return story;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int version = size > 0 && (data[0] & 1) ? 3 : 5;
    const std::string &story = fixture(version);
    fuzz::clean_sandbox();
    std::string path = fuzz::sandbox_file("restore.z" + std::to_string(version));
    fuzz::write_file(path, (const uint8_t *)story.data(), story.size());
    fuzz::write_file(fuzz::sandbox_file("game.sav"), data + (size > 0), size - (size > 0));
    static const char script[] = "r\ngame.sav\n";
    fuzz::set_script((const uint8_t *)script, sizeof script - 1);
    fuzz::run({ path });
    return 0;
}
