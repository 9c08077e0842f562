// Option parsing, the fatal-error exit, the file-name prompt, and the
// writing of the player's files.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extern.h"

static const char option_letters[] = "mbvhpl:c:k:r:s:t:";

// The usage text: on standard error after a wrong command line; on
// standard output, with the long options, for --help.
static void print_usage(const char *argv0, bool help = false)
{
    FILE *out = help ? stdout : stderr;
    if (standalone_game)
        fprintf(out, "usage: %s [options...]\n\n", argv0);
    else
        fprintf(out, "usage: %s [options...] story-file\n\n", argv0);
    fprintf(out, "QUIB - an Infocom story file interpreter.\n");
    fprintf(out, "      Version %s by the BeQuib authors.\n", QUIB_VERSION);
    fprintf(out, "      Based on version 2.0 of an earlier interpreter by the BeQuib authors.\n");
    fprintf(out, "      Plays type 1 to 5, 7 and 8 Infocom games.\n\n");
    fprintf(out, "\t-l n lines in display\n");
    fprintf(out, "\t-c n columns in display\n");
    fprintf(out, "\t-r n text right margin (default = %d)\n", 0);
    fprintf(out, "\t-t n text top margin (default = %d)\n", 0);
    fprintf(out, "\t-k n set the size of the command history buffer to n bytes\n");
    fprintf(out, "\t     (Default is %d bytes.  Maximum is %d bytes.)\n", HISTORY_DEFAULT, HISTORY_MAX);
    fprintf(out, "\t-p   plain text on a terminal too (no full-screen display)\n");
    fprintf(out, "\t-s n seed the random number generator with n (up to 4294967295),\n");
    fprintf(out, "\t     so that the same commands play the same game (0: from the clock)\n");
    fprintf(out, "\t-v   display version information\n");
    if (help) {
        fprintf(out, "\t--help     display this help and exit\n");
        fprintf(out, "\t--version  output version information and exit\n");
    }
    fprintf(out, "\n");
}

static void print_version(const char *argv0)
{
    fprintf(stderr, "\nQUIB - An Infocom Z-code Interpreter Program \n");
    fprintf(stderr, "       %s %s\n", QUIB_VERSION, QUIB_RELEASE_DATE);
    if (standalone_game)
        fprintf(stderr, "       Standalone game: %s\n", argv0);
    fprintf(stderr, "---------------------------------------------------------\n");
    fprintf(stderr, "Written by the BeQuib authors.\n");
    fprintf(stderr, "Based on version 2.0 of an earlier interpreter by the BeQuib authors.\n");
    fprintf(stderr, "Bugs: Please report bugs and portability bugs to the maintainer.");
    fprintf(stderr, "\n\nInterpreter:\n\n");
    fprintf(stderr, "\tThis interpreter will run all Infocom V1 to V5 games. It includes\n");
    fprintf(stderr, "\tsupport for timeouts in Border Zone, screen displays in Beyond Zork\n");
    fprintf(stderr, "\tand implements the #record debugging function, etc.\n\n");
    fprintf(stderr, "\tThe patches allow this interpreter to correctly handle the form\n");
    fprintf(stderr, "\tin Bureaucracy (on UNIX platforms), to generate slightly more\n");
    fprintf(stderr, "\trandom numbers (eliminating a bug in Balances on UNIX platforms),\n");
    fprintf(stderr, "\tand the interpreter can now play Inform V8 games, as described\n");
    fprintf(stderr, "\tin the documentation of Inform 5.5 beta.\n\n");
    fprintf(stderr, "\tThis interpreter also supports command line editing.\n\n");
}

// A decimal option value within [low, high]; false for anything else.
static bool option_number(const char *text, long low, long high, long *value)
{
    char *end;
    errno = 0;
    long n = strtol(text, &end, 10);
    if (end == text || *end != 0 || errno == ERANGE || n < low || n > high)
        return false;
    *value = n;
    return true;
}

// The program file of a standalone game. A program started through PATH
// has an argv[0] that names no file; the running executable is then found
// through the process's own link.
static const char *own_program_file(const char *argv0, char *buffer, size_t size)
{
    if (strchr(argv0, '/') != nullptr) {
        FILE *f = fopen(argv0, "rb");
        if (f) {
            fclose(f);
            return argv0;
        }
    }
    ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    if (n <= 0)
        return argv0;
    buffer[n] = 0;
    return buffer;
}

void print_program_version(const char *program)
{
    printf("%s %s\n", program, BEQUIB_VERSION);
    printf("Copyright (C) 2026 the BeQuib authors.\n");
    printf("This is free software: you are free to use, copy and change it.\n");
    printf("There is NO WARRANTY, to the extent permitted by law.\n");
}

// --help or --version, wherever it stands before "--" and is not the value
// of an option; null for neither.
static const char *long_option(int argc, char *argv[])
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--") == 0)
            break;
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "--version") == 0)
            return arg;
        if (arg[0] != '-' || arg[1] == '-')
            continue;
        for (const char *p = arg + 1; *p; p++) {
            const char *letter = strchr(option_letters, *p);
            if (letter && letter[1] == ':') {
                i += p[1] == 0;         // the value is the next argument
                break;
            }
        }
    }
    return nullptr;
}

void process_arguments(int argc, char *argv[])
{
    int errflg = 0, infoflg = 0, c;
    long n;

    monochrome = 0;
    hist_buf_size = HISTORY_DEFAULT;
    bigscreen = 0;
    plain_screen = 0;
    program_name = argc > 0 && argv[0] ? argv[0] : "";
    standalone_game = magic[16] == 0;

#ifdef __GLIBC__
    optind = 0;     // getopt starts afresh for every run in the process
#else
    optind = 1;
#endif
    if (const char *option = long_option(argc, argv)) {
        if (strcmp(option, "--help") == 0) {
            print_usage(program_name, true);
        } else {
            print_program_version("quib (BeQuib)");
            if (standalone_game)
                printf("Standalone game: %s\n", program_name);
        }
        end_run(0);
    }
    while ((c = getopt(argc, argv, option_letters)) != EOF) {
        switch (c) {
        case 'm': monochrome = 1; break;
        case 'b': bigscreen = 1; break;
        case 'p': plain_screen = 1; break;
        case 'v':
            print_version(program_name);
            infoflg = 1;
            break;
        case 'l':
            if (option_number(optarg, 0, 255, &n)) screen_rows = (int)n; else errflg++;
            break;
        case 'c':
            if (option_number(optarg, 0, 255, &n)) screen_cols = (int)n; else errflg++;
            break;
        case 'r':
            if (option_number(optarg, 0, 255, &n)) right_margin = (int)n; else errflg++;
            break;
        case 't':
            if (option_number(optarg, 0, 255, &n)) top_margin = (int)n; else errflg++;
            break;
        case 's':
            if (option_number(optarg, 0, 4294967295L, &n)) random_seed = n; else errflg++;
            break;
        case 'k': {
            char *end;
            long k = strtol(optarg, &end, 10);      // out of range: LONG_MIN or LONG_MAX
            if (end == optarg || *end != 0)
                errflg++;
            else if (k > hist_buf_size)
                hist_buf_size = k > HISTORY_MAX ? HISTORY_MAX : (int)k;
            break;
        }
        default:
            errflg++;
            break;
        }
    }

    if (infoflg)
        end_run(0);

    int wanted = standalone_game ? 0 : 1;
    if (errflg == 0 && argc - optind == wanted) {
        if (standalone_game) {
            if (program_name[0] == 0)
                fatal("Sorry, this program will not run on this platform.");
            static char own_path[4096];
            open_story(own_program_file(program_name, own_path, sizeof own_path));
            set_names(program_name);
        } else {
            open_story(argv[optind]);
        }
        return;
    }
    print_usage(program_name);
    end_run(1);
}

// Settles the screen size once the terminal has started: at most 255 by
// 255 (the header's bytes, and the grid's size). A terminal too small for
// any text (one row, or no column) is taken as the smallest screen the
// core works with, as a resize to it is; a margin given that leaves no
// room for text is a usage error.
void check_screen_settings()
{
    if (screen_rows > GRID_ROWS)
        screen_rows = GRID_ROWS;
    if (screen_cols > GRID_COLUMNS)
        screen_cols = GRID_COLUMNS;
    if (right_margin == 0 && top_margin == 0)
        clamp_screen_size(&screen_rows, &screen_cols);
    if (right_margin >= screen_cols || top_margin >= screen_rows - 1) {
        reset_screen();                 // a full screen gives the terminal back first
        print_usage(program_name);
        end_run(1);
    }
}

void fatal_report(char *out, size_t size, const char *message)
{
    if (story_started)
        snprintf(out, size, "Fatal error: %s (PC = %lx)", message, pc);
    else
        snprintf(out, size, "Fatal error: %s", message);
}

void fatal(const char *message)
{
    fatal_message = message;
    reset_screen();
    fflush(stdout);
    char report[512];
    fatal_report(report, sizeof report, message);
    fprintf(stderr, "\n%s\n", report);
    release_player_files();
    end_run(1);
}

static const char *const default_names[] = {
    "story.sav", "story.sav", "story.scr", "story.rec", "story.rec"
};

// The name typed at the file-name prompt, into result (NAME_SIZE bytes,
// UTF-8): a line from the command file or the terminal as long as a path
// can be, whatever the screen's width, its control characters dropped.
static void read_file_name(char *result)
{
    static char32_t typed[NAME_SIZE];
    int count = 0;
    line_reads++;
    if (playback_line(NAME_SIZE, typed, &count) == -1) {
        count = 0;
        input_line(NAME_SIZE - 1, typed, 0, &count);
        count = drop_control_characters(typed, 0, count < 0 ? 0 : count);
    }
    size_t used = 0;
    for (int i = 0; i < count; i++) {
        char bytes[4];
        int n = utf8_encode(typed[i], bytes);
        if (used + n >= NAME_SIZE)
            break;
        memcpy(result + used, bytes, n);
        used += n;
    }
    result[used] = 0;
}

// Asks the player for a file name, offering the name in default_buffer.
// result must hold NAME_SIZE bytes. Returns 0 to go ahead, 1 if the player
// declined to overwrite an existing file (or input has ended).
int get_file_name(char *result, char *default_buffer, int kind)
{
    if (default_buffer[0] == 0)
        strcpy(default_buffer, default_names[kind]);
    // A terminal's own dialog answers the whole prompt; a command file
    // being replayed holds the names typed, so it answers instead.
    int chosen = replaying ? -1 : file_dialog(result, default_buffer, kind);
    if (chosen >= 0) {
        if (chosen == 0)
            record_line(result);
        return chosen;
    }

    // The transcript's prompt may come in the middle of showing a line;
    // open_script shows pending text itself when it can.
    if (kind != GAME_SCRIPT)
        flush_buffer(0);
    output_line("Enter a file name.");
    output_string("(Default is \"");
    output_string(default_buffer);
    output_string("\"): ");

    read_file_name(result);
    if (halt)
        return 1;
    if (result[0] == 0)
        strcpy(result, default_buffer);

    // Anything at the name counts as existing, readable or not (opening a
    // FIFO to find out would wait for a writer).
    struct stat status;
    if ((kind == GAME_SAVE || kind == GAME_SCRIPT || kind == GAME_RECORD) && stat(result, &status) == 0 &&
        confirm_overwrite() != 0)
        return 1;
    record_line(result);
    return 0;
}

int confirm_overwrite()
{
    output_line("You are about to write over an existing file.");
    output_string("Proceed? (Y/N) ");
    int key;
    do {
        key = input_character(0);
        if (key >= 0 && key < 128)
            key = toupper(key);
    } while (key != 'Y' && key != 'N' && !halt);
    if (halt)
        return 1;
    output_char(key);
    output_new_line();
    return key == 'N';
}

// ---------------------------------------------------------------- writing files

void open_standard_streams()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower descriptors are open, so this one is the lowest free.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened < 0 || dup2(opened, fd) != fd)
                _exit(1);
            close(opened);
        }
    }
}

// The file that writing to name reaches: the name with its symbolic links
// followed to the end (a link to nothing gives the name it points to).
// False for a chain of links too long or a name that does not fit.
static bool final_target(const char *name, char *target, size_t size)
{
    if (strlen(name) >= size)
        return false;
    strcpy(target, name);
    for (int links = 0; links < 40; links++) {
        struct stat status;
        if (lstat(target, &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        char link[FILE_PATH_SIZE];
        ssize_t n = readlink(target, link, sizeof link - 1);
        if (n <= 0)
            return false;
        link[n] = 0;
        // A relative link is read from the directory that holds it.
        char *slash = strrchr(target, '/');
        size_t directory = link[0] == '/' || slash == nullptr ? 0 : (size_t)(slash - target) + 1;
        if (directory + (size_t)n >= size)
            return false;
        memcpy(target + directory, link, (size_t)n + 1);
    }
    return false;
}

// ---------------------------------------------------------------- temporary files
//
// A new file is written under the name of its target, ".bequib-" and six
// lower-case hexadecimal digits, beside it, and renamed over it when
// complete. Its writer holds a lock on it for as long as it has the file
// open, so that a temporary file nobody holds is one whose writer ended
// without removing it (SIGKILL, a power cut): the next new file for the
// same target removes such files. A save's temporary file is also
// removed when SIGTERM or SIGHUP ends the program while it is written
// (see remove_save_temporary).

enum { TEMPORARY_DIGITS = 6 };

// A lock on the whole file that belongs to this open file alone (another
// open of it, in this process too, does not share it), held until the
// file is closed. False when another holds one.
static bool lock_file(int fd)
{
#ifdef F_OFD_SETLK
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
}

static const char TEMPORARY_MARK[] = ".bequib-";

// Whether name is one of target's temporary files: the file part of
// target, then the mark and the digits.
static bool temporary_of(const char *name, const char *file, size_t length)
{
    const size_t mark = sizeof TEMPORARY_MARK - 1;
    if (strncmp(name, file, length) != 0 || strncmp(name + length, TEMPORARY_MARK, mark) != 0 ||
        strlen(name + length + mark) != TEMPORARY_DIGITS)
        return false;
    for (const char *c = name + length + mark; *c; c++)
        if (!isdigit((unsigned char)*c) && !(*c >= 'a' && *c <= 'f'))
            return false;
    return true;
}

// Removes the temporary files of target that no living writer holds
// (and that are the player's own).
static void remove_stale_temporaries(const char *target)
{
    const char *slash = strrchr(target, '/');
    const char *file = slash ? slash + 1 : target;
    size_t directory_length = slash ? (size_t)(slash - target) + 1 : 0;
    char directory[FILE_PATH_SIZE], path[FILE_PATH_SIZE];
    memcpy(directory, target, directory_length);
    directory[directory_length] = 0;
    DIR *d = opendir(directory_length ? directory : ".");
    if (d == nullptr)
        return;
    size_t length = strlen(file);
    while (dirent *entry = readdir(d)) {
        if (!temporary_of(entry->d_name, file, length) ||
            (size_t)snprintf(path, sizeof path, "%s%s", directory, entry->d_name) >= sizeof path)
            continue;
        int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() && lock_file(fd) &&
            lstat(path, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlink(path);
        close(fd);
    }
    closedir(d);
}

// The save being written, for the ending signals: the path is ready
// before the file exists, so that removing it needs nothing but unlink.
static char signal_temporary[FILE_PATH_SIZE];
static volatile sig_atomic_t signal_temporary_set;
static const int ending_signals[] = { SIGTERM, SIGHUP };
static struct sigaction before_saving[2];
static bool watching_signals;

void remove_save_temporary()
{
    if (signal_temporary_set) {
        unlink(signal_temporary);
        signal_temporary_set = 0;
    }
}

// Does what was to be done before the save: the handler that was there
// (a front end's, which ends the program after the save, or removes the
// file itself when it ends it at once), or the default action, the end
// of the program, once the save's file is removed.
static void end_of_save(int signal_number, siginfo_t *info, void *context)
{
    const struct sigaction &previous = before_saving[signal_number == SIGTERM ? 0 : 1];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal_number, info, context);
    } else if (previous.sa_handler != SIG_DFL) {
        previous.sa_handler(signal_number);
    } else {
        remove_save_temporary();
        sigaction(signal_number, &previous, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal_number);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(signal_number);
    }
}

// While a save's temporary file may exist, an ending signal with its
// default action removes it first; a signal the program ignores stays
// ignored.
static void watch_signals()
{
    struct sigaction ours = {};
    ours.sa_sigaction = end_of_save;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    for (int s : ending_signals)
        sigaddset(&ours.sa_mask, s);
    for (int i = 0; i < 2; i++) {
        sigaction(ending_signals[i], nullptr, &before_saving[i]);
        if (before_saving[i].sa_handler != SIG_IGN || (before_saving[i].sa_flags & SA_SIGINFO))
            sigaction(ending_signals[i], &ours, nullptr);
    }
    watching_signals = true;
}

static void unwatch_signals()
{
    signal_temporary_set = 0;
    if (!watching_signals)
        return;
    for (int i = 0; i < 2; i++)
        if (before_saving[i].sa_handler != SIG_IGN || (before_saving[i].sa_flags & SA_SIGINFO))
            sigaction(ending_signals[i], &before_saving[i], nullptr);
    watching_signals = false;
}

// Creates a new file named after target in its directory, with the mode
// 0666 less the umask, and locks it. Returns its descriptor, or -1. For
// a save (watched), the ending signals remove it from its creation on.
static int create_beside(const char *target, char *temporary, size_t size, bool watched)
{
    static unsigned long counter;
    remove_stale_temporaries(target);
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned long stamp = ((unsigned long)getpid() * 40503UL) ^ (unsigned long)time(nullptr) ^
                              (++counter * 2654435761UL);
        if ((size_t)snprintf(temporary, size, "%s%s%0*lx", target, TEMPORARY_MARK, (int)TEMPORARY_DIGITS,
                             stamp & 0xffffff) >= size)
            break;
        if (watched) {
            signal_temporary_set = 0;
            strcpy(signal_temporary, temporary);
            signal_temporary_set = 1;
        }
        int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            lock_file(fd);
            return fd;
        }
        signal_temporary_set = 0;
        if (errno != EEXIST)
            break;
    }
    temporary[0] = 0;
    return -1;
}

int open_safe_file(safe_file *f, const char *name, int how)
{
    f->fp = nullptr;
    f->temporary[0] = 0;
    f->kept = -1;
    f->created = 0;
    if (!final_target(name, f->target, sizeof f->target))
        return 1;
    struct stat status;
    bool exists = stat(f->target, &status) == 0;
    int fd = -1;
    if (exists && S_ISDIR(status.st_mode)) {
        return 1;
    } else if (exists && !S_ISREG(status.st_mode)) {
        // A FIFO that nobody reads is refused rather than waited for.
        fd = open(f->target, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (how == SAFE_APPEND ? O_APPEND : 0));
        if (fd < 0)
            return 1;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else if (exists && how == SAFE_APPEND) {
        fd = open(f->target, O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return 1;
        struct stat now;
        f->kept = fstat(fd, &now) == 0 ? (long)now.st_size : (long)status.st_size;
    } else {
        if (!exists && how != SAFE_WHOLE) {
            fd = open(f->target, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd >= 0) {
                f->kept = 0;
                f->created = 1;
            }
        }
        if (fd < 0) {
            if (how == SAFE_WHOLE)
                watch_signals();
            fd = create_beside(f->target, f->temporary, sizeof f->temporary, how == SAFE_WHOLE);
            if (fd < 0) {
                unwatch_signals();
                return 1;
            }
            if (exists) {
                // The new file stands in for the old: its owner where
                // allowed, and its permission bits.
                if (fchown(fd, status.st_uid, status.st_gid) != 0) {
                }
                fchmod(fd, status.st_mode & 07777);
            }
        }
    }
    f->fp = fdopen(fd, how == SAFE_APPEND ? "a" : "w");
    if (f->fp == nullptr) {
        close(fd);
        abandon_safe_file(f);
        return 1;
    }
    return 0;
}

int commit_safe_file(safe_file *f)
{
    if (fflush(f->fp) != 0 || ferror(f->fp)) {
        abandon_safe_file(f);
        return 1;
    }
    if (f->created)
        f->kept = ftell(f->fp);
    return 0;
}

int close_safe_file(safe_file *f)
{
    if (f->fp == nullptr)
        return 0;
    bool ok = fflush(f->fp) == 0 && !ferror(f->fp);
    if (ok && f->temporary[0])
        ok = fsync(fileno(f->fp)) == 0;
    if (!ok) {
        abandon_safe_file(f);
        return 1;
    }
    // A new file keeps its lock until it has its name: a copy of the
    // descriptor holds it past the close.
    int lock = f->temporary[0] ? dup(fileno(f->fp)) : -1;
    ok = fclose(f->fp) == 0;
    f->fp = nullptr;
    if (ok && f->temporary[0])
        ok = rename(f->temporary, f->target) == 0;
    if (lock >= 0)
        close(lock);
    if (!ok) {
        abandon_safe_file(f);
        return 1;
    }
    f->temporary[0] = 0;
    unwatch_signals();
    return 0;
}

void abandon_safe_file(safe_file *f)
{
    if (f->fp)
        fclose(f->fp);
    f->fp = nullptr;
    if (f->temporary[0]) {
        unlink(f->temporary);
        f->temporary[0] = 0;
    } else if (f->created && f->kept == 0) {
        unlink(f->target);
    } else if (f->kept >= 0) {
        if (truncate(f->target, f->kept) != 0) {
        }
    }
    f->kept = -1;
    f->created = 0;
    unwatch_signals();
}

int is_open_file(const char *name, FILE *file)
{
    struct stat a, b;
    return file != nullptr && stat(name, &a) == 0 && fstat(fileno(file), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}
