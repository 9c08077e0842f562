// Replays inputs kept from fuzzing through a fuzz target, without
// libFuzzer: each file named on the command line, or each file in a
// directory named there. Every run must end as a run of the core ends,
// with status 0 or 1, and leave nothing allocated. Each input runs in a
// child process of its own, so that a crash names its input and the
// others still run.
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// LeakSanitizer's check, where the program is built with it.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

enum { BAD_STATUS = 3, LEAKED = 4 };

// Runs one input in a child process; its exit code is 0, BAD_STATUS or
// LEAKED unless it crashed.
void replay(const std::string &content, int *status)
{
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        LLVMFuzzerTestOneInput((const uint8_t *)content.data(), content.size());
        int code = fuzz::last_status == 0 || fuzz::last_status == 1 ? 0 : BAD_STATUS;
        if (code == 0 && __lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0)
            code = LEAKED;
        fflush(stdout);
        fflush(stderr);
        _exit(code);                    // the sandbox stays for the next input
    }
    if (child < 0 || waitpid(child, status, 0) != child)
        *status = -1;
}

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
        int status;
        replay(content, &status);
        if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            printf("%s: ended\n", path.c_str());
            continue;
        }
        failures++;
        if (status < 0)
            printf("%s: FAILED, could not run it\n", path.c_str());
        else if (WIFSIGNALED(status))
            printf("%s: FAILED, signal %d\n", path.c_str(), WTERMSIG(status));
        else if (WEXITSTATUS(status) == BAD_STATUS)
            printf("%s: FAILED, the run did not end with status 0 or 1\n", path.c_str());
        else if (WEXITSTATUS(status) == LEAKED)
            printf("%s: FAILED, memory left allocated\n", path.c_str());
        else
            printf("%s: FAILED, exit code %d\n", path.c_str(), WEXITSTATUS(status));
    }
    printf("%zu inputs replayed, %d failed\n", cases.size(), failures);
    return failures > 0;
}
