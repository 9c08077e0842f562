// BeQuib: plays a Z-machine story in a window. Takes at most one story path.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "beio.h"
#include "extern.h"
#include "my_app.h"

int main(int argc, char *argv[])
{
    open_standard_streams();
    if (const char *story = probe_request(argc, argv))
        return probe_story(story);
    if (argc > 2) {
        puts("Usage - BeQuib [file.dat]");
        return 0;
    }
    std::string story = argc == 2 ? argv[1] : "";
    auto *app = new my_app(argc, argv, argc == 2 ? story.c_str() : nullptr);
    app->exec();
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
