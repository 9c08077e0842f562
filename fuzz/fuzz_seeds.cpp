// Writes seed inputs for the restore target: the save files the restore
// fixture makes of itself in versions 5 and 3, each after its version
// byte. Usage: fuzz_seeds DIRECTORY.
#include <cstdio>
#include <string>

#include "extern.h"
#include "fuzz.h"

int main(int argc, char *argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 2;
    }
    for (int version : { 5, 3 }) {
        std::string name = "fuzz_restore.z" + std::to_string(version);
        const std::string &story = fuzz::fixture_story(name);
        fuzz::clean_sandbox();
        std::string path = fuzz::sandbox_file(name);
        fuzz::write_file(path, (const uint8_t *)story.data(), story.size());
        static const char script[] = "s\ngame.sav\n";
        fuzz::set_script((const uint8_t *)script, sizeof script - 1);
        fuzz::run({ path });
        std::string save = fuzz::read_file(fuzz::sandbox_file("game.sav"));
        if (save.empty()) {
            fprintf(stderr, "%s made no save file\n", name.c_str());
            return 1;
        }
        save.insert(save.begin(), (char)(version == 3));
        std::string seed = std::string(argv[1]) + "/save-z" + std::to_string(version);
        fuzz::write_file(seed, (const uint8_t *)save.data(), save.size());
    }
    return 0;
}
