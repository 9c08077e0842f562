// The fuzz terminal: every terminal operation at next to no cost, input
// from a script, and runs of the core that unwind instead of ending the
// process.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "extern.h"
#include "fuzz.h"

#ifndef FUZZ_STORY_DIR
#define FUZZ_STORY_DIR "stories"
#endif

// In fuzzing builds the core's file operations go through a guard that
// keeps them inside the sandbox (fuzz_files.cpp); this file uses the real
// ones.
#if QUIB_FUZZING
#include "fuzz_files.h"
#undef fopen
#undef rename
#undef unlink
#undef mkstemp
#endif

namespace fuzz {

int last_status = -1;

namespace {

const uint8_t *script;
size_t script_left;

// The text window's characters since its last line end, up to 8 of them,
// which give the cursor's column.
char tail[8];
int tail_length;
bool in_status;

// QUIB_FUZZ_ECHO set: the text window's characters, the lines typed and
// the keys go to standard output, to follow a run by eye.
const bool echo = getenv("QUIB_FUZZ_ECHO") != nullptr;

struct run_ended {
    int status;
};

std::string sandbox_path;

#if QUIB_FUZZING
// Some single instructions cost much more than others (a tokenise against
// a dictionary of 30000 entries, say), so the instruction bound alone does
// not bound a run's time: a run also stops at its next instruction once it
// has used CPU_LIMIT seconds of processor time. libFuzzer's own -timeout
// then catches only work that never reaches the next instruction.
enum { CPU_LIMIT = 2 };

void out_of_time(int)
{
    instruction_limit = 0;
}

void set_cpu_timer(int seconds)
{
    static bool handled;
    if (!handled) {
        struct sigaction action = {};
        action.sa_handler = out_of_time;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGVTALRM, &action, nullptr);
        handled = true;
    }
    itimerval timer = {};
    timer.it_value.tv_sec = seconds;
    setitimer(ITIMER_VIRTUAL, &timer, nullptr);
}
#endif

void remove_sandbox()
{
    if (sandbox_path.empty())
        return;
    clean_sandbox();
    rmdir(sandbox_path.c_str());
}

// Takes one byte of the script; false when it is used up (the run stops).
bool next_byte(int *byte)
{
    if (script_left == 0) {
        stop_run();
        return false;
    }
    *byte = *script++;
    script_left--;
    return true;
}

} // namespace

void set_script(const uint8_t *data, size_t size)
{
    script = data;
    script_left = size;
}

const std::string &sandbox()
{
    if (sandbox_path.empty()) {
        const char *base = getenv("QUIB_FUZZ_WORK");
        if (base == nullptr || *base == 0)
            base = getenv("TMPDIR");
        if (base == nullptr || *base == 0)
            base = "/tmp";
        mkdir(base, 0777);
        std::string pattern = std::string(base) + "/quib-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data()) == nullptr) {
            fprintf(stderr, "cannot make a directory in %s: %s\n", base, strerror(errno));
            abort();
        }
        sandbox_path = name.data();
        atexit(remove_sandbox);
#if QUIB_FUZZING
        quib_fuzz_sandbox = sandbox_path.c_str();
#endif
    }
    return sandbox_path;
}

std::string sandbox_file(const std::string &name)
{
    return sandbox() + "/" + name;
}

void clean_sandbox()
{
    DIR *dir = opendir(sandbox().c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string &name : names)
        unlink(sandbox_file(name).c_str());
}

void write_file(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr || (size > 0 && fwrite(data, size, 1, f) != 1) || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        abort();
    }
}

std::string read_file(const std::string &path)
{
    std::string content;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return content;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        content.append(chunk, n);
    fclose(f);
    return content;
}

const std::string &fixture_story(const std::string &name)
{
    static std::map<std::string, std::string> stories;
    std::string &story = stories[name];
    if (story.empty()) {
        std::string path = std::string(FUZZ_STORY_DIR) + "/" + name;
        story = read_file(path);
        if (story.empty()) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            abort();
        }
    }
    return story;
}

int run(const std::vector<std::string> &arguments)
{
    std::vector<std::string> words = { "quib" };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    random_seed = RANDOM_SEED;
#if QUIB_FUZZING
    static const char *limit = getenv("QUIB_FUZZ_LIMIT");
    instruction_limit = limit ? strtoul(limit, nullptr, 10) : INSTRUCTION_LIMIT;
    set_cpu_timer(CPU_LIMIT);
#endif
    tail_length = 0;
    in_status = false;
    last_status = -1;
    try {
        old_main((int)words.size(), argv.data());
    } catch (const run_ended &end) {
        last_status = end.status;
    }
#if QUIB_FUZZING
    set_cpu_timer(0);
#endif
    reset_core_state();
    return last_status;
}

} // namespace fuzz

using namespace fuzz;

void initialize_screen()
{
    if (screen_cols == 0)
        screen_cols = 80;
    if (screen_rows == 0)
        screen_rows = 24;
}

void reset_screen() {}
void restart_screen() {}

void display_char(int c)
{
    if (echo && !in_status)
        putchar(c < 0x80 ? c : '?');
    if (in_status)
        return;
    if (c == 10) {
        tail_length = 0;
        return;
    }
    if (tail_length == (int)sizeof tail) {
        memmove(tail, tail + 1, sizeof tail - 1);
        tail_length--;
    }
    tail[tail_length++] = (char)c;
}

void scroll_line()
{
    if (echo)
        putchar('\n');
    tail_length = 0;
}
void clear_line() { tail_length = 0; }
void clear_screen() { tail_length = 0; }
void clear_status_window() {}
void clear_text_window() { tail_length = 0; }
void create_status_window() {}
void delete_status_window() {}
void select_status_window() { in_status = true; }
void select_text_window() { in_status = false; }

void move_cursor(int, int) {}

// Asked only for the text window (the upper window's cursor is the core's
// grid's): the bottom row, and the length of the current line as far as
// the tail tells it.
void get_cursor_position(int *row, int *column)
{
    *row = screen_rows;
    *column = tail_length + 1;
}

void save_cursor_position() {}
void restore_cursor_position() {}
void set_attribute(int) {}

int input_line(int max_size, char32_t *buffer, int timeout, int *read_size)
{
    tail_length = 0;
    int byte;
    if (!next_byte(&byte))
        return 13;
    if (byte == 0xff && timeout != 0)
        return -1;
    int terminator = 13;
    if (byte == 0xfe) {
        if (!next_byte(&byte))
            return 13;
        terminator = byte;
        if (!next_byte(&byte))
            return terminator;
    }
    int count = *read_size;
    while (byte != '\n' && byte != '\r') {
        if (count < max_size)
            buffer[count++] = (char32_t)(byte == '/' ? '_' : byte);
        if (script_left == 0)
            break;                      // the last line needs no line end
        byte = *script++;
        script_left--;
    }
    if (echo) {
        for (int i = *read_size; i < count; i++)
            putchar((int)buffer[i] < 0x80 ? (int)buffer[i] : '?');
        putchar('\n');
    }
    *read_size = count;
    return terminator;
}

void more_prompt() {}

int input_character(int timeout)
{
    tail_length = 0;
    int byte;
    for (;;) {
        if (!next_byte(&byte))
            return 13;
        if (byte != 0xff) {
            if (echo)
                printf("<key %d>", byte);
            return byte;
        }
        if (timeout != 0)
            return -1;
    }
}

// Latin-1 shows as itself, the rest through the core's substitutes, so
// that runs take both ways; every character can be typed.
int codes_to_text(int code, char *)
{
    return (code < 0x100 ? SHOWS_CHARACTER : 0) | READS_CHARACTER;
}

int fit_line(const char32_t *, int length, int max_width)
{
    return length < max_width;
}

int print_status(int, char *[]) { return 0; }
void set_colours(int, int) {}
void set_font(int) {}

void sound(int count, zword_t *operand)
{
    if (sound_is_bell(count, operand))
        display_char(7);
}

void file_cleanup(const char *, int) {}
int file_dialog(char *, const char *, int) { return -1; }

void end_run(int status)
{
    throw run_ended{ status };
}
