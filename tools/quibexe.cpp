// quibexe: joins an interpreter executable and a story file into one
// standalone game, and extracts the story from such a game again.
//
// A standalone game is the interpreter's program file, byte for byte, with
// the flag byte after the magic set to 0 and the three bytes after it set to
// the story's offset (least significant first), followed by the story file
// (from a Blorb file, the story inside it).
//
// The output is written to a new file beside it and renamed over it only
// when complete, so a run that fails leaves every file as it was.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    NAME_LENGTH = 200,              // longest file name accepted
    BLOCK_SIZE = 16384,             // the one copy buffer
    MAGIC_LENGTH = 16,              // compared part of the record
    RECORD_TAIL = 4,                // flag byte and 24-bit offset
};

static const unsigned long OFFSET_LIMIT = 1UL << 24;

// Only the first MAGIC_LENGTH characters are compared; the record as the
// interpreter carries it goes on with the flag and the offset.
static const char magic[] = "Quib/magic (kra)~~~~";

static char output_name[NAME_LENGTH + 1];   // file being written, or empty
static char input_name[NAME_LENGTH + 1];    // file last opened for reading
static unsigned char *copy_buffer;
static FILE *output_file;                   // open output, closed on abort

// Where the output goes: its name with the symbolic links followed, and
// the new file written until it is renamed there (empty when the output
// is a device or FIFO written in place, or once renamed).
enum { PATH_LENGTH = 4096 };
static char output_target[PATH_LENGTH];
static char output_temporary[PATH_LENGTH];
static bool output_existed;                 // output_target was there before the run

// The usage text: on standard error for a wrong command line, on standard
// output for --help.
static void usage(bool help = false)
{
    FILE *out = help ? stdout : stderr;
    fprintf(out, "Quibexe Ver. 1.1 - creates standalone Infocom-format games for MS-DOS.\n");
    fprintf(out, "Copyright (c) 2026 the BeQuib authors.\n");
    fprintf(out, "\n");
    fprintf(out, "Usage: quibexe story_file\n");
    fprintf(out, "       quibexe story_file quib_file\n");
    fprintf(out, "\n");
    fprintf(out, "These two commands create a standalone game from an Infocom story file.\n");
    fprintf(out, "In the first case, it is assumed that the Quib interpreter is called quib.exe\n");
    fprintf(out, "and resides in the current directory.\n");
    fprintf(out, "\n");
    fprintf(out, "       quibexe -x game.exe\n");
    fprintf(out, "\n");
    fprintf(out, "This command extracts the Z code from a standalone executable and creates\n");
    fprintf(out, "a story file that can be played with Quib or any other interpreter.\n");
    fprintf(out, "Note that the extension '.exe' of the game file must be given.\n");
    if (help) {
        fprintf(out, "\n");
        fprintf(out, "       quibexe --help     display this help and exit\n");
        fprintf(out, "       quibexe --version  output version information and exit\n");
    }
}

static void version()
{
    printf("quibexe (BeQuib) %s\n", BEQUIB_VERSION);
    printf("Copyright (C) 2026 the BeQuib authors.\n");
    printf("This is free software: you are free to use, copy and change it.\n");
    printf("There is NO WARRANTY, to the extent permitted by law.\n");
}

// Ends the program. The new file of the current operation, once made, is
// deleted; whatever was at the output's name is left as it was.
[[noreturn]] static void cleanup_and_exit(int status)
{
    fprintf(stderr, "\nProgram aborted.\n");
    if (output_file) {
        fclose(output_file);
        output_file = nullptr;
    }
    if (output_temporary[0])
        unlink(output_temporary);
    exit(status);
}

static void close_output()
{
    if (output_file)
        fclose(output_file);
    output_file = nullptr;
}

static void copy_name(char *buffer, const char *name)
{
    strncpy(buffer, name, NAME_LENGTH);
    buffer[NAME_LENGTH] = 0;
}

// The file that writing to name reaches: the name with its symbolic links
// followed to the end. False for a chain too long or a name too long.
static bool final_target(const char *name, char *target, size_t size)
{
    if (strlen(name) >= size)
        return false;
    strcpy(target, name);
    for (int links = 0; links < 40; links++) {
        struct stat status;
        if (lstat(target, &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        char link[PATH_LENGTH];
        ssize_t n = readlink(target, link, sizeof link - 1);
        if (n <= 0)
            return false;
        link[n] = 0;
        char *slash = strrchr(target, '/');
        size_t directory = link[0] == '/' || slash == nullptr ? 0 : (size_t)(slash - target) + 1;
        if (directory + (size_t)n >= size)
            return false;
        memcpy(target + directory, link, (size_t)n + 1);
    }
    return false;
}

// A new file beside target, mode 0666 less the umask; its descriptor or -1.
static int create_beside(const char *target)
{
    static unsigned long counter;
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned long stamp = ((unsigned long)getpid() * 40503UL) ^ (unsigned long)time(nullptr) ^
                              (++counter * 2654435761UL);
        if ((size_t)snprintf(output_temporary, sizeof output_temporary, "%s.%06lx", target,
                             stamp & 0xffffff) >= sizeof output_temporary)
            break;
        int fd = open(output_temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    output_temporary[0] = 0;
    return -1;
}

// Opens the output: a new file beside its final target, with the
// permission bits of the file it replaces; a device or FIFO in place; a
// directory never. Returns null on failure.
static FILE *open_output(const char *name)
{
    output_temporary[0] = 0;
    output_existed = false;
    if (!final_target(name, output_target, sizeof output_target))
        return nullptr;
    struct stat status;
    output_existed = stat(output_target, &status) == 0;
    int fd;
    if (output_existed && S_ISDIR(status.st_mode)) {
        return nullptr;
    } else if (output_existed && !S_ISREG(status.st_mode)) {
        fd = open(output_target, O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        fd = create_beside(output_target);
        if (fd < 0)
            return nullptr;
        if (output_existed) {
            if (fchown(fd, status.st_uid, status.st_gid) != 0) {
            }
            fchmod(fd, status.st_mode & 07777);
        }
    }
    FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        if (output_temporary[0])
            unlink(output_temporary);
        output_temporary[0] = 0;
    }
    return f;
}

// Opens name for reading or for writing; aborts on failure.
static FILE *open_or_abort(const char *name, bool reading)
{
    FILE *f;
    if (reading) {
        copy_name(input_name, name);
        f = fopen(input_name, "rb");
    } else {
        copy_name(output_name, name);
        f = open_output(output_name);
        output_file = f;
    }
    if (f == nullptr) {
        fprintf(stderr, "Error opening file %s\n", name);
        if (!reading)
            output_name[0] = 0;
        cleanup_and_exit(1);
    }
    return f;
}

// input, if not null, is closed with the output.
[[noreturn]] static void write_error(FILE *input)
{
    fprintf(stderr, "Write error on file %s\n", output_name);
    if (input)
        fclose(input);
    close_output();
    cleanup_and_exit(1);
}

// One step of the magic search. The first magic character occurs nowhere
// else in the magic, so a mismatch can only restart a match at that byte.
static int match_magic(int matched, int c)
{
    if (c == (unsigned char)magic[matched])
        return matched + 1;
    return c == (unsigned char)magic[0] ? 1 : 0;
}

// Copies the interpreter to the output. On return *length is the
// interpreter's length and *position the offset just after the one magic,
// or 0 when there was none.
static void copy_interpreter(FILE *interpreter, FILE *output, unsigned long *length,
                             unsigned long *position)
{
    unsigned long count = 0, found = 0;
    int matched = 0;
    size_t n;
    while ((n = fread(copy_buffer, 1, BLOCK_SIZE, interpreter)) > 0) {
        for (size_t k = 0; k < n; k++) {
            matched = match_magic(matched, copy_buffer[k]);
            if (matched == MAGIC_LENGTH) {
                if (found) {
                    fprintf(stderr, "Found more than one instance of the magic string.\n");
                    fclose(interpreter);
                    close_output();
                    cleanup_and_exit(1);
                }
                found = count + k + 1;
                matched = 0;
            }
        }
        count += n;
        // The story offset has 24 bits: a longer interpreter cannot be
        // recorded, so the copy stops as soon as that is certain.
        if (count >= OFFSET_LIMIT) {
            fprintf(stderr, "Error: interpreter file %s is 16 MiB or larger; "
                    "the story offset cannot be recorded.\n", input_name);
            fclose(interpreter);
            close_output();
            cleanup_and_exit(1);
        }
        if (fwrite(copy_buffer, 1, n, output) != n)
            write_error(interpreter);
    }
    *length = count;
    *position = found;
}

// Copies the rest of input to output.
static void copy_rest(FILE *input, FILE *output)
{
    unsigned long count = 0;
    size_t n;
    while ((n = fread(copy_buffer, 1, BLOCK_SIZE, input)) > 0) {
        if (fwrite(copy_buffer, 1, n, output) != n)
            write_error(input);
        count += n;
    }
    if (count == 0)
        fprintf(stderr, "Nothing read from file %s - probably an error.\n", input_name);
}

// Reads n bytes at offset of file; false when they are not all there.
static bool read_at(FILE *file, unsigned long offset, unsigned char *buffer, size_t n)
{
    return fseek(file, (long)offset, SEEK_SET) == 0 && fread(buffer, n, 1, file) == 1;
}

static unsigned long get32(const unsigned char *p)
{
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

[[noreturn]] static void blorb_error(const char *what)
{
    fprintf(stderr, "Error: Blorb file %s %s.\n", input_name, what);
    cleanup_and_exit(1);
}

// A Blorb file (IFF: "FORM", its length, "IFRS", then chunks, the first
// the resource index "RIdx") holds its story as the chunk that the index
// names as resource "Exec" 0 (or, without one numbered 0, the first
// Exec), a "ZCOD" chunk. For a Blorb, sets *offset and *length to the
// chunk's data and returns true; false for any other file. A Blorb with no
// story, another system's, or lengths that run past the file aborts.
static bool find_blorb_story(FILE *file, unsigned long *offset, unsigned long *length)
{
    unsigned char header[12];
    if (!read_at(file, 0, header, sizeof header) || memcmp(header, "FORM", 4) != 0 ||
        memcmp(header + 8, "IFRS", 4) != 0)
        return false;
    if (fseek(file, 0, SEEK_END) != 0)
        blorb_error("cannot be read");
    long size = ftell(file);
    unsigned long end = 8 + get32(header + 4);
    if (size < 0 || end > (unsigned long)size)
        blorb_error("is damaged: it is shorter than its FORM length");
    unsigned char index[12];
    if (end < 24 || !read_at(file, 12, index, sizeof index) || memcmp(index, "RIdx", 4) != 0)
        blorb_error("is damaged: it has no resource index");
    unsigned long index_length = get32(index + 4), entries = get32(index + 8);
    if (index_length > end - 20 || index_length < 4 || entries > (index_length - 4) / 12)
        blorb_error("is damaged: its resource index runs past the end");
    unsigned long start = 0;
    bool found = false;
    for (unsigned long i = 0; i < entries; i++) {
        unsigned char entry[12];
        if (fread(entry, sizeof entry, 1, file) != 1)
            blorb_error("cannot be read");
        if (memcmp(entry, "Exec", 4) != 0)
            continue;
        bool zero = get32(entry + 4) == 0;
        if (!found || zero)
            start = get32(entry + 8);
        found = true;
        if (zero)
            break;
    }
    if (!found)
        blorb_error("holds no story, only resources");
    unsigned char chunk[8];
    if (start > end || end - start < 8 || !read_at(file, start, chunk, sizeof chunk))
        blorb_error("is damaged: its resource index points outside the file");
    if (memcmp(chunk, "ZCOD", 4) != 0)
        blorb_error("holds a story that is not Z-code");
    *offset = start + 8;
    *length = get32(chunk + 4);
    if (*length > end - *offset)
        blorb_error("is damaged: its story chunk runs past the end");
    if (*length < 64)
        blorb_error("is damaged: its story chunk is too short to hold a story");
    return true;
}

// The interpreter's checks of a story before it runs it, made here on
// the length bytes of file at offset (a Blorb's story chunk; length 0: to
// the end of the file), so that a game that could not start is never
// made. A story the interpreter would refuse aborts with the
// interpreter's own message.
[[noreturn]] static void refuse_story(const char *message)
{
    fprintf(stderr, "Error: story file %s cannot be played: %s\n", input_name, message);
    cleanup_and_exit(1);
}

static void check_story(FILE *file, unsigned long offset, unsigned long length, bool blorb)
{
    if (length == 0) {
        long end = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
        length = end > (long)offset ? (unsigned long)end - offset : 0;
    }
    unsigned char header[64];
    if (length < sizeof header || !read_at(file, offset, header, sizeof header))
        refuse_story("Game file read error");
    int version = header[0];
    if (version < 1 || version > 8 || (header[1] & 1))
        refuse_story("Wrong game or version");
    if (version == 6)
        refuse_story("This story is for version 6 of the Z-machine; this program plays versions 1 to 5, 7 and 8.");

    auto word = [&](int at) { return (unsigned long)header[at] << 8 | header[at + 1]; };
    // The story's length: the header's, in its version's unit, or with 0
    // there the file's, rounded up to the unit; all of it must be there.
    unsigned long unit = version <= 3 ? 2 : version <= 5 ? 4 : 8;
    unsigned long size = word(26) != 0 ? word(26) * unit : (length + unit - 1) / unit * unit;
    if (size > length)
        refuse_story(blorb ? "Damaged Blorb file: the story is shorter than its header says" : "Game file read error");

    // The resident memory, in pages of 512 bytes, must hold the global
    // variables: dynamic memory and the base of high memory, or with bit 2
    // of the first flags byte the dictionary too.
    unsigned long resident = word(4) > word(14) ? word(4) : word(14);
    if (header[1] & 4) {
        unsigned char count[1], entry[3];
        unsigned long at = word(8);
        if (at + 1 > size || !read_at(file, offset + at, count, 1))
            refuse_story("Game file read error");
        at += 1 + count[0];
        if (at + 3 > size || !read_at(file, offset + at, entry, 3))
            refuse_story("Game file read error");
        unsigned long end = at + 3 + (unsigned long)entry[0] * ((unsigned long)entry[1] << 8 | entry[2]);
        if (end > resident)
            resident = end;
    }
    if (word(12) + 480 > (resident + 511) / 512 * 512)
        refuse_story("Global variables lie outside the data area");
}

// Copies length bytes of input, from where it stands, to output.
static void copy_part(FILE *input, FILE *output, unsigned long length)
{
    while (length > 0) {
        size_t want = length < BLOCK_SIZE ? (size_t)length : (size_t)BLOCK_SIZE;
        if (fread(copy_buffer, 1, want, input) != want)
            blorb_error("cannot be read");
        if (fwrite(copy_buffer, 1, want, output) != want)
            write_error(input);
        length -= want;
    }
}

// The story offset recorded after the first magic in game, or -1 when the
// file ends inside the record.
static long read_standalone_offset(FILE *game)
{
    int matched = 0;
    while (matched < MAGIC_LENGTH) {
        int c = fgetc(game);
        if (c == EOF) {
            fprintf(stderr, "Couldn't find magic string.");
            cleanup_and_exit(1);
        }
        matched = match_magic(matched, c);
    }
    if (fgetc(game) != 0) {
        fprintf(stderr, "Error: standalone flag != 0\n");
        cleanup_and_exit(1);
    }
    int b0 = fgetc(game), b1 = fgetc(game), b2 = fgetc(game);
    if (b0 == EOF || b1 == EOF || b2 == EOF)
        return -1;
    return b0 + 256L * b1 + 65536L * b2;
}

// Writes the flag byte and the story offset at position in output. What
// the copies left buffered is written out first, and checked.
static void patch_record(FILE *output, unsigned long position, unsigned long offset)
{
    if (fflush(output) != 0)
        write_error(nullptr);
    if (fseek(output, (long)position, SEEK_SET) != 0) {
        fprintf(stderr, "Seek error on file %s\n", output_name);
        close_output();
        cleanup_and_exit(1);
    }
    if (fputc(0, output) == EOF || fputc((int)(offset & 0xff), output) == EOF ||
        fputc((int)((offset >> 8) & 0xff), output) == EOF || fputc((int)((offset >> 16) & 0xff), output) == EOF)
        write_error(nullptr);
}

// Completes the output: every byte written out and the file closed without
// error, then the new file renamed over the target. A new file that
// replaces nothing gets new_mode when it is not 0.
static void finish_output(FILE *input, mode_t new_mode)
{
    FILE *output = output_file;
    bool ok = fflush(output) == 0 && !ferror(output);
    if (ok && output_temporary[0]) {
        if (!output_existed && new_mode != 0)
            fchmod(fileno(output), new_mode);
        ok = fsync(fileno(output)) == 0;
    }
    output_file = nullptr;
    ok = fclose(output) == 0 && ok;
    if (ok && output_temporary[0])
        ok = rename(output_temporary, output_target) == 0;
    if (!ok)
        write_error(input);
    output_temporary[0] = 0;
    output_name[0] = 0;
}

// name with everything from the last '.' of its file-name part replaced by
// ending, into result (NAME_LENGTH + 1 bytes); false if it does not fit.
static bool derive_name(char *result, const char *name, const char *ending)
{
    const char *slash = strrchr(name, '/');
    const char *dot = strrchr(slash ? slash + 1 : name, '.');
    size_t base = dot ? (size_t)(dot - name) : strlen(name);
    if (base + strlen(ending) > NAME_LENGTH)
        return false;
    memcpy(result, name, base);
    strcpy(result + base, ending);
    return true;
}

[[noreturn]] static void too_long()
{
    fprintf(stderr, "Filename too long.\n");
    cleanup_and_exit(1);
}

// The output replaces its file, so it must not be one of the inputs under
// any name: the same device and inode, through any link.
static void check_not_input(const char *output, const char *input)
{
    struct stat a, b;
    if (strcmp(output, input) == 0 ||
        (stat(output, &a) == 0 && stat(input, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)) {
        fprintf(stderr, "Error: output file %s is also an input file.\n", output);
        cleanup_and_exit(1);
    }
}

// A new standalone game may be run like the interpreter it was made from,
// so it takes the interpreter's permission bits.
static mode_t permissions_of(FILE *file)
{
    struct stat status;
    return fstat(fileno(file), &status) == 0 ? status.st_mode & 07777 : 0;
}

static void create_standalone(const char *story_name, const char *interpreter_name)
{
    output_name[0] = 0;
    input_name[0] = 0;
    char game_name[NAME_LENGTH + 1];
    if (strlen(story_name) > NAME_LENGTH || strlen(interpreter_name) > NAME_LENGTH ||
        !derive_name(game_name, story_name, ".exe"))
        too_long();
    check_not_input(game_name, story_name);
    check_not_input(game_name, interpreter_name);

    printf("Creating standalone story %s\n", game_name);
    FILE *output = open_or_abort(game_name, false);

    printf("Copying Quib interpreter (%s).\n", interpreter_name);
    FILE *interpreter = open_or_abort(interpreter_name, true);
    mode_t mode = permissions_of(interpreter);
    unsigned long length, position;
    copy_interpreter(interpreter, output, &length, &position);
    fclose(interpreter);
    // A magic at the very end has no room for the record behind it.
    if (position == 0 || position + RECORD_TAIL > length) {
        fprintf(stderr, "Error: couldn't find magic string.\n");
        fprintf(stderr, "Check that you have the right version of Quib.\n");
        cleanup_and_exit(1);
    }

    // From a Blorb, the story inside it.
    printf("Copying story file %s.\n", story_name);
    FILE *story = open_or_abort(story_name, true);
    unsigned long story_offset, story_length;
    bool blorb = find_blorb_story(story, &story_offset, &story_length);
    if (!blorb)
        story_offset = story_length = 0;
    check_story(story, story_offset, story_length, blorb);
    if (blorb) {
        if (fseek(story, (long)story_offset, SEEK_SET) != 0)
            blorb_error("cannot be read");
        copy_part(story, output, story_length);
    } else {
        rewind(story);
        copy_rest(story, output);
    }
    fclose(story);

    printf("Patching interpreter.\n");
    patch_record(output, position, length);
    finish_output(nullptr, mode);
    printf("Done!\n");
}

static void extract_story(const char *game_name)
{
    output_name[0] = 0;
    input_name[0] = 0;
    if (strlen(game_name) > NAME_LENGTH)
        too_long();

    FILE *game = open_or_abort(game_name, true);
    long offset = read_standalone_offset(game);
    int version = -1;
    if (offset >= 0 && fseek(game, offset, SEEK_SET) == 0)
        version = fgetc(game);
    if (version < 1 || version > 8) {
        fprintf(stderr, "Unsupported Z code version: %d\n", version);
        cleanup_and_exit(1);
    }

    char story_name[NAME_LENGTH + 1];
    char ending[4] = { '.', 'z', (char)('0' + version), 0 };
    if (!derive_name(story_name, game_name, ending))
        too_long();
    check_not_input(story_name, game_name);
    printf("Extracting Z code to story file %s\n", story_name);
    FILE *output = open_or_abort(story_name, false);
    if (fputc(version, output) == EOF)
        write_error(game);
    copy_rest(game, output);
    finish_output(game, 0);
    fclose(game);
}

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
// the output never takes the place of standard output.
static void open_standard_streams()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened < 0 || dup2(opened, fd) != fd)
                _exit(1);
            close(opened);
        }
    }
}

// -x is an option only as the first of two arguments (alone it is a story
// name); any other argument that starts with '-' asks for the usage text,
// --help and --version (before any "--") for their texts on standard output.
int main(int argc, char *argv[])
{
    open_standard_streams();
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--help") == 0) {
            usage(true);
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            version();
            return 0;
        }
    }
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && !(i == 1 && strcmp(argv[i], "-x") == 0)) {
            usage();
            return 0;
        }
    }
    copy_buffer = (unsigned char *)malloc(BLOCK_SIZE);
    if (copy_buffer == nullptr) {
        fprintf(stderr, "Not enough memory for the copy buffer.\n");
        cleanup_and_exit(1);
    }
    if (argc == 2)
        create_standalone(argv[1], "quib.exe");
    else if (argc == 3 && strcmp(argv[1], "-x") == 0)
        extract_story(argv[2]);
    else if (argc == 3)
        create_standalone(argv[1], argv[2]);
    else
        usage();
    free(copy_buffer);
    return 0;
}
