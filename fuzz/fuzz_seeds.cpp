// Writes seed inputs for the restore target: the save files the restore
// fixture makes of itself in versions 5 and 3, in this interpreter's
// format and in Quetzal's, each after its version byte. Usage: fuzz_seeds
// DIRECTORY.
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
        for (std::string file : { "game.sav", "game.qzl" }) {
            std::string name = "fuzz_restore.z" + std::to_string(version);
            const std::string &story = fuzz::fixture_story(name);
            fuzz::clean_sandbox();
            std::string path = fuzz::sandbox_file(name);
            fuzz::write_file(path, (const uint8_t *)story.data(), story.size());
            std::string script = "s\n" + file + "\n";
            fuzz::set_script((const uint8_t *)script.data(), script.size());
            fuzz::run({ path });
            std::string save = fuzz::read_file(fuzz::sandbox_file(file));
            if (save.empty()) {
                fprintf(stderr, "%s made no save file %s\n", name.c_str(), file.c_str());
                return 1;
            }
            save.insert(save.begin(), (char)(version == 3));
            std::string seed = std::string(argv[1]) + (file == "game.sav" ? "/save-z" : "/quetzal-z") +
                               std::to_string(version);
            fuzz::write_file(seed, (const uint8_t *)save.data(), save.size());
        }
    }
    return 0;
}
