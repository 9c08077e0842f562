// BeQuib: plays a Z-machine story in a window. Takes at most one story path.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "beio.h"
#include "extern.h"
#include "my_app.h"

// --help and --version, wherever they stand before "--", print their texts
// on standard output and end the program without a window.
static bool long_option(int argc, char *argv[])
{
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--help") == 0) {
            puts("Usage: BeQuib [story-file]");
            puts("Plays a Z-machine story file, or a Blorb file holding one, in a window.");
            puts("With no story-file, it shows a start page: an Open button and the stories played last.");
            puts("");
            puts("      --help     display this help and exit");
            puts("      --version  output version information and exit");
            return true;
        }
        if (strcmp(argv[i], "--version") == 0) {
            print_program_version("BeQuib");
            return true;
        }
    }
    return false;
}

int main(int argc, char *argv[])
{
    open_standard_streams();
    if (const char *story = probe_request(argc, argv))
        return probe_story(story);
    if (long_option(argc, argv))
        return 0;
    if (argc > 2) {
        puts("Usage - BeQuib [file.dat]");
        return 0;
    }
    std::string story = argc == 2 ? argv[1] : "";
    auto *app = new my_app(argc, argv, argc == 2 ? story.c_str() : nullptr);
    app->play();
    // A run still going (typically waiting for input) ends with the process,
    // without taking the window apart under it.
    if (run_active) {
        fflush(stdout);
        fflush(stderr);
        _exit(exit_status);
    }
    delete app;
    return exit_status;
}
