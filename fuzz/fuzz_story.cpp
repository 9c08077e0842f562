// Fuzz target: arbitrary bytes as a story file, run with scripted input.
//
// The input is a story image followed by a script. The story's length is
// the one its header gives (word 26 times the version's scale), and
// whatever follows it is the script; when that length is 0 or more than
// the input holds, the whole input is the story and there is no script.
// The script's first byte chooses options, each bit taking its value from
// the next byte when it needs one: bit 0 -l, bit 1 -c, bit 2 -r, bit 3 -t,
// bit 4 -m, bit 5 -b, bit 6 -k (the byte times 64). The rest is the input
// (fuzz.h).
#include <string>
#include <vector>

#include "fuzz.h"

namespace {

size_t story_length(const uint8_t *data, size_t size)
{
    if (size < 64)
        return size;
    size_t scale = data[0] <= 3 ? 2 : data[0] <= 5 ? 4 : data[0] == 8 ? 8 : 0;
    size_t length = (size_t)((data[26] << 8) | data[27]) * scale;
    return length == 0 || length > size ? size : length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t length = story_length(data, size);
    const uint8_t *script = data + length;
    size_t left = size - length;

    std::vector<std::string> arguments;
    if (left > 0) {
        static const char *const valued[] = { "-l", "-c", "-r", "-t" };
        int flags = *script++;
        left--;
        for (int bit = 0; bit < 7; bit++) {
            if (!(flags & (1 << bit)))
                continue;
            if (bit == 4) {
                arguments.push_back("-m");
            } else if (bit == 5) {
                arguments.push_back("-b");
            } else if (left > 0) {
                int value = *script++;
                left--;
                arguments.push_back(bit == 6 ? "-k" : valued[bit]);
                arguments.push_back(std::to_string(bit == 6 ? value * 64 : value));
            }
        }
    }

    fuzz::clean_sandbox();
    std::string story = fuzz::sandbox_file("story.z");
    fuzz::write_file(story, data, length);
    arguments.push_back(story);
    fuzz::set_script(script, left);
    fuzz::run(arguments);
    return 0;
}
