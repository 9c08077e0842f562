// Save, restore and undo; the transcript, command records and playback;
// story verification.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "extern.h"

// ---------------------------------------------------------------- machine state

enum { STACK_IMAGE = 2 * STACK_SIZE };

// The state (pc and fp) goes on top of the stack while its image is taken,
// in the cells of a call frame with the release number in the place of the
// frame word; word 0 of the image is the stack pointer below them.
static void push_state()
{
    if (sp < FRAME_CELLS)
        stack_overflow();
    write_frame(stack + sp, pc, fp, h_version);
    sp -= FRAME_CELLS;
    stack[0] = (zword_t)sp;
}

static void pop_state()
{
    sp += FRAME_CELLS;
}

// Checks a stack image: its state cells lie inside it and name this story.
static bool stack_image_valid(const zword_t *image)
{
    unsigned int s = image[0];
    return s >= 1 && s + 3 < STACK_SIZE && image[s - 1 + FRAME_WORD] == h_version &&
           image[s - 1 + FRAME_CALLER] < STACK_SIZE;
}

// Takes sp, fp and pc from a stack image that stack_image_valid passed.
static void resume_from_stack()
{
    unsigned int f = stack[0] - 1u;
    pc = pop_frame(f, stack[f + FRAME_CALLER]);
}

// ---------------------------------------------------------------- save and restore

static int transcript_bit()
{
    return datap[H_FLAGS + 1] & SCRIPTING_FLAG;
}

static void set_transcript_bit(int on)
{
    note_data_write(H_FLAGS + 1, 1);
    if (on)
        datap[H_FLAGS + 1] |= SCRIPTING_FLAG;
    else
        datap[H_FLAGS + 1] &= (zbyte_t)~SCRIPTING_FLAG;
}

// Writes the game to a new file beside name and renames it over name only
// once every byte is written, so a failing save never destroys a file.
static int save_game(const char *name)
{
    char temporary[NAME_SIZE + 8];
    snprintf(temporary, sizeof temporary, "%s.XXXXXX", name);
    int fd = mkstemp(temporary);
    FILE *f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) {
            close(fd);
            unlink(temporary);
        }
        output_line("Cannot open SAVE file");
        return 1;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    int bit = transcript_bit();
    set_transcript_bit(0);
    push_state();
    zbyte_t image[STACK_IMAGE];
    for (int i = 0; i < STACK_SIZE; i++) {
        image[2 * i] = (zbyte_t)(stack[i] >> 8);
        image[2 * i + 1] = (zbyte_t)stack[i];
    }
    pop_state();
    bool ok = fwrite(image, STACK_IMAGE, 1, f) == 1;
    if (ok && h_restart_size > 0)
        ok = fwrite(datap, h_restart_size, 1, f) == 1;
    ok = fclose(f) == 0 && ok;
    set_transcript_bit(bit);

    if (!ok || rename(temporary, name) != 0) {
        unlink(temporary);
        output_line("Write to SAVE file failed");
        return 1;
    }
    return 0;
}

// Whether the header in a memory image names the running story: its
// release, serial number and checksum.
static bool same_story(const zbyte_t *memory)
{
    return ((memory[H_RELEASE] << 8) | memory[H_RELEASE + 1]) == h_version &&
           memcmp(memory + H_SERIAL, h_serial, sizeof h_serial) == 0 &&
           ((memory[H_CHECKSUM] << 8) | memory[H_CHECKSUM + 1]) == h_checksum;
}

// Reads the whole file and checks it before anything changes. A file
// whose header names another story, or of the wrong length, or with a
// stack image that cannot be ours, is of another game or version; a file
// of this story that ends early is a failed read.
static int restore_game(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (f == nullptr) {
        output_line("Cannot open SAVE file");
        return 1;
    }
    size_t expected = STACK_IMAGE + (size_t)h_restart_size;
    zbyte_t *image = (zbyte_t *)malloc(expected + 1);
    if (image == nullptr) {
        fclose(f);
        output_line("Read from SAVE file failed");
        return 1;
    }
    size_t got = fread(image, 1, expected + 1, f);
    fclose(f);

    const zbyte_t *memory = image + STACK_IMAGE;
    zword_t words[STACK_SIZE];
    const char *refusal = nullptr;
    const size_t header_end = (size_t)H_CHECKSUM + 2;
    bool header_read = h_restart_size >= header_end && got >= STACK_IMAGE + header_end;
    if (header_read && !same_story(memory))
        refusal = "Wrong game or version";
    else if (got < expected)
        refusal = "Read from SAVE file failed";
    else if (got > expected)
        refusal = "Wrong game or version";
    if (refusal == nullptr) {
        for (int i = 0; i < STACK_SIZE; i++)
            words[i] = (zword_t)((image[2 * i] << 8) | image[2 * i + 1]);
        if (!stack_image_valid(words))
            refusal = "Wrong game or version";
    }
    if (refusal != nullptr) {
        free(image);
        output_line(refusal);
        return 1;
    }

    int bit = transcript_bit();
    memcpy(stack, words, sizeof words);
    resume_from_stack();
    memcpy(datap, memory, h_restart_size);
    flush_lookup_caches();
    free(image);
    set_transcript_bit(bit);
    write_interpreter_header();
    if (h_type < 4) {
        set_status_size(0);
        blank_status_line();
    }
    return 0;
}

int save_restore(const char *name, int kind)
{
    switch (kind) {
    case GAME_RESTORE:
        return restore_game(name);
    case GAME_SAVE:
        return save_game(name);
    case UNDO_SAVE: {
        // A new snapshot; the oldest gives way when the stack of snapshots
        // is full or memory for another one runs out.
        if (undo_count == 0)
            undo_first = 0;
        if (undo_count == UNDO_DEPTH) {
            undo_first = (undo_first + 1) % UNDO_DEPTH;
            undo_count--;
        }
        int slot = (undo_first + undo_count) % UNDO_DEPTH;
        if (undo_memory[slot] == nullptr)
            undo_memory[slot] = (zbyte_t *)malloc(data_size);
        if (undo_memory[slot] == nullptr) {
            zbyte_t *oldest = undo_memory[undo_first];
            undo_memory[undo_first] = nullptr;
            undo_memory[slot] = oldest;
            undo_first = (undo_first + 1) % UNDO_DEPTH;
            undo_count--;
        }
        push_state();
        memcpy(undo_stacks[slot], stack, sizeof undo_stacks[slot]);
        pop_state();
        memcpy(undo_memory[slot], datap, h_restart_size);
        undo_count++;
        return 0;
    }
    default: {
        if (undo_count == 0)
            return 1;
        int slot = (undo_first + undo_count - 1) % UNDO_DEPTH;
        if (!stack_image_valid(undo_stacks[slot]))
            fatal("Wrong game or version");
        memcpy(stack, undo_stacks[slot], sizeof undo_stacks[slot]);
        resume_from_stack();
        memcpy(datap, undo_memory[slot], h_restart_size);
        flush_lookup_caches();
        undo_count--;
        return 0;
    }
    }
}

// Asks for the file name and saves or restores; on success the name
// becomes the next default. Then the instruction's result: a branch in
// versions 1 to 3, stored otherwise (success for restore is the value 2,
// which the restored game's save instruction receives, since pc is back
// there).
static void save_or_restore(int kind, unsigned int success)
{
    char name[NAME_SIZE];
    int status = 1;
    if (get_file_name(name, save_name, kind) == 0) {
        status = save_restore(name, kind);
        if (status == 0) {
            file_cleanup(name, 1);
            strcpy(save_name, name);
        }
    }
    if (h_type < 4)
        conditional_jump(status == 0);
    else
        store_operand(status == 0 ? success : 0);
}

void save()
{
    save_or_restore(GAME_SAVE, 1);
}

void restore()
{
    save_or_restore(GAME_RESTORE, 2);
}

void undo_save()
{
    if (undo_datap == nullptr) {
        store_operand(0xffff);
        return;
    }
    save_restore(nullptr, UNDO_SAVE);
    store_operand(1);
}

void undo_restore()
{
    if (undo_datap == nullptr) {
        store_operand(0xffff);
        return;
    }
    store_operand(save_restore(nullptr, UNDO_RESTORE) == 0 ? 2 : 0);
}

void free_undo()
{
    for (zbyte_t *&memory : undo_memory) {
        free(memory);
        memory = nullptr;
    }
    undo_datap = nullptr;
    undo_first = undo_count = 0;
}

// ---------------------------------------------------------------- transcript

static int opening_script;              // the transcript's own prompt is running
static int following_bit;               // open_script was called from inside output

void open_script()
{
    if (!scripting) {
        opening_script = 1;
        // Text before the prompt shows first, unless the prompt comes in
        // the middle of showing it.
        if (!following_bit)
            flush_buffer(0);
        if (script_file_valid) {
            sfp = fopen(script_name, "a");
            if (sfp)
                scripting = 1;
            else
                output_line("Script file open failed");
        } else {
            char name[NAME_SIZE];
            if (get_file_name(name, script_name, GAME_SCRIPT) == 0) {
                sfp = fopen(name, "w");
                if (sfp) {
                    script_file_valid = 1;
                    strcpy(script_name, name);
                    scripting = 1;
                } else {
                    output_line("Script file create failed");
                }
            }
        }
        opening_script = 0;
    }
    set_transcript_bit(scripting);
}

void close_script()
{
    if (scripting) {
        fclose(sfp);
        sfp = nullptr;
        scripting = 0;
    }
    if (datap)
        set_transcript_bit(0);
}

// Brings the transcript into line with the story's transcript bit. Text
// of the upper window and the status line leaves it alone, so the name
// prompt never lands there.
static inline void follow_transcript_bit()
{
    if (opening_script || scripting_disable)
        return;
    if (transcript_bit()) {
        if (!scripting) {
            following_bit = 1;
            open_script();
            following_bit = 0;
        }
    } else if (scripting) {
        close_script();
    }
}

static inline void put_script_char(int ch)
{
    if (scripting && !scripting_disable && (ch == '\n' || (ch >= 32 && ch <= 126)))
        fputc(ch, sfp);
}

void script_char(int ch)
{
    follow_transcript_bit();
    put_script_char(ch);
}

void script_string(const char *s)
{
    if (*s == 0)
        return;
    follow_transcript_bit();
    while (*s)
        put_script_char((unsigned char)*s++);
}

void script_line(const char *s)
{
    script_string(s);
    script_new_line();
}

void script_new_line()
{
    script_char('\n');
}

// ---------------------------------------------------------------- command records

void open_record()
{
    if (recording || replaying) {
        output_line("Recording or playback are already active.");
        return;
    }
    char name[NAME_SIZE];
    if (get_file_name(name, record_name, GAME_RECORD) != 0)
        return;
    rfp = fopen(name, "w");
    if (rfp == nullptr) {
        output_line("Record file create failed");
        return;
    }
    strcpy(record_name, name);
    recording = 1;
}

void close_record()
{
    if (rfp) {
        fclose(rfp);
        rfp = nullptr;
        file_cleanup(record_name, recording ? 3 : 4);
    }
    recording = 0;
    replaying = 0;
}

void record_line(const char *s)
{
    if (recording && !replaying)
        fprintf(rfp, "%s\n", s);
}

void record_key(int key)
{
    if (recording && !replaying)
        fprintf(rfp, "<%o>\n", (unsigned int)key);
}

// input_stream: 0 is the keyboard (a running playback ends), 1 a command
// file; other streams do nothing.
void open_playback(unsigned int operand)
{
    if ((operand & 0xffff) == 0) {
        if (replaying)
            close_record();
        return;
    }
    if ((operand & 0xffff) != 1)
        return;
    if (recording || replaying) {
        output_line("Recording or replaying is already active.");
        return;
    }
    char name[NAME_SIZE];
    if (get_file_name(name, record_name, GAME_PLAYBACK) != 0)
        return;
    rfp = fopen(name, "r");
    if (rfp == nullptr) {
        output_line("Record file open failed");
        return;
    }
    strcpy(record_name, name);
    replaying = 1;
}

int playback_line(int size, char *buffer, int *length)
{
    if (!replaying || recording)
        return -1;
    if (size < 2)
        size = 2;
    if (fgets(buffer, size, rfp) == nullptr) {
        close_record();
        return -1;
    }
    char *end = strrchr(buffer, '\n');
    if (end)
        *end = 0;
    *length = (int)strlen(buffer);
    output_line(buffer);
    return 10;
}

// A key record is "<octal>" and the white space after it. Anything else is
// left for the next line request, and the keyboard answers this one.
int playback_key()
{
    if (!replaying || recording)
        return -1;
    long start = ftell(rfp);
    int c = fgetc(rfp);
    if (c == EOF) {
        close_record();
        return -1;
    }
    unsigned int key = 0;
    int digits = 0;
    if (c == '<') {
        while ((c = fgetc(rfp)) >= '0' && c <= '7') {
            key = (key * 8 + (unsigned int)(c - '0')) & 0xffff;
            digits++;
        }
    }
    if (digits == 0 || c != '>') {
        fseek(rfp, start, SEEK_SET);
        return -1;
    }
    while ((c = fgetc(rfp)) != EOF && isspace(c))
        ;
    if (c != EOF)
        ungetc(c, rfp);
    return (int)key;
}

// ---------------------------------------------------------------- verification

static const int interpreter_id = 0;

static const char *interpreter_name(int id)
{
    switch (id) {
    case 0: return "Generic";
    case 3: return "Macintosh";
    case 4: return "Amiga";
    case 5: return "Atari ST";
    case 6: return "DOS";
    case 11: return "Tandy";
    case 12: return "UNIX";
    case 13: return "VMS";
    default: return "";
    }
}

// Prints the identification, then sums the story file's bytes after the
// header (not story memory, which play has changed) and branches if the
// sum is the header's checksum.
void verify()
{
    new_line();
    write_string("Running on ");
    write_string(QUIB_VERSION);
    write_string(" (");
    write_string(interpreter_name(interpreter_id));
    write_string(").");
    new_line();
    write_string("Release ");
    write_string(QUIB_RELEASE_DATE);
    new_line();
    write_string("Playing a Version ");
    print_number((unsigned int)GLOBALVER);
    write_string(" Story.");
    new_line();
    new_line();

    unsigned long n = story_size;
    unsigned int sum = 0;
    zbyte_t page[PAGE_SIZE];
    for (unsigned long k = 0; k * PAGE_SIZE < n; k++) {
        long offset = story_offset + (long)(k * PAGE_SIZE);
        unsigned long count = n - k * PAGE_SIZE < (unsigned long)PAGE_SIZE ? n - k * PAGE_SIZE : (unsigned long)PAGE_SIZE;
        if (fseek(gfp, offset, SEEK_SET) != 0 || fread(page, count, 1, gfp) != 1)
            fatal("Game file read error");
        for (unsigned long i = k == 0 ? 64 : 0; i < count; i++)
            sum += page[i];
    }
    conditional_jump((sum & 0xffff) == h_checksum);
}
