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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int version = size > 0 && (data[0] & 1) ? 3 : 5;
    const std::string &story = fuzz::fixture_story("fuzz_restore.z" + std::to_string(version));
    fuzz::clean_sandbox();
    std::string path = fuzz::sandbox_file("restore.z" + std::to_string(version));
    fuzz::write_file(path, (const uint8_t *)story.data(), story.size());
    fuzz::write_file(fuzz::sandbox_file("game.sav"), data + (size > 0), size - (size > 0));
    static const char script[] = "r\ngame.sav\n";
    fuzz::set_script((const uint8_t *)script, sizeof script - 1);
    fuzz::run({ path });
    return 0;
}
