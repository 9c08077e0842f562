// Fuzz target: arbitrary bytes as a command file, replayed by a small
// story through input stream 1.
//
// Bit 0 of the first byte chooses the story's version (0: 5, 1: 3). The
// bytes after it, up to the first 0 byte, are the command file ('/'
// becomes '_'); those after that 0 byte are the keyboard's script, which
// follows the line that names the command file. The story
// (fuzz_record.inf) replays the file and runs the commands it reads: saves,
// restores, undo, transcripts, records, further replays and keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int version = size > 0 && (data[0] & 1) ? 3 : 5;
    const uint8_t *record = data + (size > 0);
    size_t left = size - (size > 0);
    const uint8_t *zero = (const uint8_t *)memchr(record, 0, left);
    size_t record_size = zero ? (size_t)(zero - record) : left;
    std::string commands((const char *)record, record_size);
    for (char &c : commands)
        if (c == '/')
            c = '_';
    static std::string script;
    script = "game.rec\n";
    if (zero)
        script.append((const char *)zero + 1, left - record_size - 1);

    const std::string &story = fuzz::fixture_story("fuzz_record.z" + std::to_string(version));
    fuzz::clean_sandbox();
    std::string path = fuzz::sandbox_file("record.z" + std::to_string(version));
    fuzz::write_file(path, (const uint8_t *)story.data(), story.size());
    fuzz::write_file(fuzz::sandbox_file("game.rec"), (const uint8_t *)commands.data(), commands.size());
    fuzz::set_script((const uint8_t *)script.data(), script.size());
    fuzz::run({ path });
    return 0;
}
