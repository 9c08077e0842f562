// Replays inputs kept from fuzzing through a fuzz target, without
// libFuzzer: each file named on the command line, or each file in a
// directory named there. Every run must end as a run of the core ends,
// with status 0 or 1; a crash or a sanitizer report ends the program.
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool is_directory(const std::string &path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::vector<std::string> files_in(const std::string &directory)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(directory.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string path = directory + "/" + entry->d_name;
            struct stat s;
            if (entry->d_name[0] != '.' && stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode))
                names.push_back(path);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s file-or-directory...\n", argv[0]);
        return 2;
    }
    // Every case is read first: the runs then take place in the fuzz
    // directory, where the names a story makes up land.
    std::vector<std::pair<std::string, std::string>> cases;
    for (int i = 1; i < argc; i++) {
        std::vector<std::string> paths = is_directory(argv[i]) ? files_in(argv[i])
                                                               : std::vector<std::string>{ argv[i] };
        for (const std::string &path : paths) {
            std::string content = fuzz::read_file(path);
            if (content.empty() && access(path.c_str(), R_OK) != 0) {
                fprintf(stderr, "cannot read %s\n", path.c_str());
                return 2;
            }
            cases.emplace_back(path, content);
        }
    }
    if (cases.empty()) {
        fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    if (chdir(fuzz::sandbox().c_str()) != 0) {
        perror(fuzz::sandbox().c_str());
        return 2;
    }

    int failures = 0;
    for (const auto &[path, content] : cases) {
        LLVMFuzzerTestOneInput((const uint8_t *)content.data(), content.size());
        bool ok = fuzz::last_status == 0 || fuzz::last_status == 1;
        printf("%s: %s %d\n", path.c_str(), ok ? "status" : "FAILED, status", fuzz::last_status);
        failures += !ok;
    }
    printf("%zu inputs replayed, %d failed\n", cases.size(), failures);
    return failures > 0;
}
