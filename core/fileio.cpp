// Save, restore and undo (in this interpreter's own save format and in
// Quetzal's); the transcript, command records and playback; story
// verification.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#if defined(__linux__) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define QUIB_EXTENDED_ATTRIBUTES 1
#endif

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
    return s >= 1 && s - 1 + FRAME_CELLS < STACK_SIZE && image[s - 1 + FRAME_WORD] == h_version &&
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

// ---------------------------------------------------------------- Quetzal
//
// A Quetzal save (FORM IFZS) holds the story's identity and the pc in
// IFhd, dynamic memory in CMem (XOR with the story file's own, run-length
// coded) or UMem (plain), and the call frames in Stks, oldest first.
//
// How its frames map onto this machine's. A Quetzal frame holds the
// return PC (the byte after the whole call instruction), a flags byte
// (bit 4: the result is discarded; bits 0 to 3: the number of locals),
// the result variable, the arguments supplied as a mask (1 << n) - 1, a
// count n of evaluation-stack words, the locals (local 1 first) and the
// words (bottom first). A frame here keeps the return address where the
// caller goes on reading (for CALL_STORE the call's store byte, which ret
// hands to store_operand; for CALL_DISCARD the next instruction), the
// caller's fp, and the frame word: arguments supplied, call type and
// number of locals. So, both ways:
//   CALL_STORE, return address a: return PC a + 1, flags without bit 4,
//     result variable the byte at a (read as ret reads it, through the
//     code reader); back, a is the return PC - 1, and the byte there
//     must be the result variable the file gives;
//   CALL_DISCARD, return address a: return PC a, bit 4 set, result
//     variable 0; back, a is the return PC;
//   CALL_NESTED: a routine the interpreter runs inside an instruction (the
//     interrupt of a timed read). Quetzal has no such frame, and interrupt
//     routines may not save (so a file never holds one): a save in
//     Quetzal's format is refused while one runs;
//   locals: the frame word's count, the cells fp down to fp - count + 1;
//   arguments: the frame word's low byte n, the mask (1 << n) - 1; back,
//     a mask that is no such prefix cannot come from a call;
//   evaluation stack: the cells below a routine's locals down to the
//     frame of the routine it called (or down to sp for the routine that
//     saves).
// The first Quetzal frame is a dummy with no locals: the words the code
// at the top level, which runs in no routine, left on the stack (cells
// 1023 down); its other fields mean nothing. Restored, it makes no frame.

enum { QUETZAL_IFHD_LENGTH = 13, QUETZAL_FRAME_HEADER = 8, QUETZAL_DISCARD = 0x10, QUETZAL_LOCALS = 0x0f };
const unsigned long QUETZAL_PC_LIMIT = 1UL << 24;
const int MAX_FRAMES = (int)STACK_SIZE / (int)FRAME_CELLS;      // a frame takes FRAME_CELLS cells at least
// The most a restore reads of a file: far more than any save holds (a
// longer one is refused, unread, as cut short).
const size_t SAVE_READ_LIMIT = 1UL << 24;
static const char WRONG_GAME[] = "Wrong game or version";
static const char READ_FAILED[] = "Read from SAVE file failed";
static const char WRITE_FAILED[] = "Write to SAVE file failed";

static bool quetzal_name(const char *name)
{
    size_t n = strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".qzl") == 0;
}

// The byte at address as the code reader sees it (the story file's, not
// the resident area's); address lies inside the story.
static unsigned int code_byte_at(unsigned long address)
{
    unsigned long saved = pc;
    pc = address;
    unsigned int byte = read_code_byte();
    pc = saved;
    return byte;
}

// Dynamic memory as the story file holds it, into memory (data_size bytes).
static void read_original_memory(zbyte_t *memory)
{
    for (unsigned long page = 0; page * PAGE_SIZE < h_restart_size; page++)
        read_page(page, memory + page * PAGE_SIZE);
}

// The frames from the current routine's up to the outermost: frames[0]
// is fp's, frames[count - 1] the one the top level called. Null, or why
// Quetzal cannot hold them.
static const char *walk_frames(unsigned int *frames, int *count)
{
    *count = 0;
    for (unsigned int f = fp; f != STACK_SIZE - 1;) {
        if (f > TOP_FRAME || *count == MAX_FRAMES)
            return "Cannot save in Quetzal format: the call frames are damaged";
        unsigned int type = frame_call_type(f);
        if (type == CALL_NESTED)
            return "Cannot save in Quetzal format inside an interrupt routine";
        unsigned int caller = stack[f + FRAME_CALLER];
        if ((type != CALL_STORE && type != CALL_DISCARD) || !caller_frame_valid(f, caller) ||
            (stack[f + FRAME_WORD] & FRAME_ARGUMENTS) > 7)
            return "Cannot save in Quetzal format: the call frames are damaged";
        frames[(*count)++] = f;
        f = caller;
    }
    return nullptr;
}

// Writes the cells from top down to bottom (bottom first in the file
// means the highest cell first).
static void put_cells(iff_writer *w, unsigned int top, unsigned int bottom)
{
    for (unsigned int cell = top + 1; cell-- > bottom;)
        iff_put_word(w, stack[cell]);
}

// The Stks chunk's data. Null, or why it cannot be written.
static const char *put_frames(iff_writer *w)
{
    unsigned int frames[MAX_FRAMES];
    int count;
    const char *refusal = walk_frames(frames, &count);
    if (refusal)
        return refusal;
    if (sp > STACK_SIZE)
        return "Cannot save in Quetzal format: the call frames are damaged";
    // Each frame's evaluation stack ends where the frame it called begins.
    auto bottom_of = [&](int i) { return i > 0 ? frames[i - 1] + FRAME_CELLS + 1 : sp; };

    unsigned int bottom = bottom_of(count);
    iff_put_bytes(w, (const zbyte_t *)"\0\0\0\0\0\0", 6);
    iff_put_word(w, STACK_SIZE - bottom);
    put_cells(w, STACK_SIZE - 1, bottom);
    for (int i = count - 1; i >= 0; i--) {
        unsigned int f = frames[i], locals = frame_locals(f);
        bottom = bottom_of(i);
        // A story that popped into its own locals leaves no room for them.
        if (f + 1 < locals + bottom)
            return "Cannot save in Quetzal format: the call frames are damaged";
        unsigned long address = FRAME_return_address(stack + f);
        if (address >= story_size)
            return "Cannot save in Quetzal format: the call frames are damaged";
        unsigned int flags = locals, variable = 0;
        if (frame_call_type(f) == CALL_STORE) {
            variable = code_byte_at(address);
            address++;
        } else {
            flags |= QUETZAL_DISCARD;
        }
        unsigned int supplied = stack[f + FRAME_WORD] & FRAME_ARGUMENTS;
        iff_put_byte(w, address >> 16);
        iff_put_byte(w, address >> 8);
        iff_put_byte(w, address);
        iff_put_byte(w, flags);
        iff_put_byte(w, variable);
        iff_put_byte(w, (1u << supplied) - 1);
        iff_put_word(w, f + 1 - locals - bottom);
        if (locals > 0)
            put_cells(w, f, f + 1 - locals);
        put_cells(w, f - locals, bottom);
    }
    return nullptr;
}

// CMem's data: dynamic memory XOR the story file's, a zero byte followed
// by n standing for n + 1 zeros, the zeros at the end left out.
static void put_compressed_memory(iff_writer *w, const zbyte_t *original)
{
    unsigned long size = h_restart_size;
    for (unsigned long i = 0; i < size;) {
        zbyte_t x = datap[i] ^ original[i];
        if (x != 0) {
            iff_put_byte(w, x);
            i++;
            continue;
        }
        unsigned long end = i;
        while (end < size && datap[end] == original[end])
            end++;
        if (end == size)
            break;
        for (unsigned long run; i < end; i += run) {
            run = end - i > 256 ? 256 : end - i;
            iff_put_byte(w, 0);
            iff_put_byte(w, (unsigned int)(run - 1));
        }
    }
}

// The whole Quetzal file for the machine as it stands, into w. Null, or
// why it cannot be made; nothing is written to a file here.
static const char *make_quetzal(iff_writer *w, zbyte_t *buffer, unsigned long capacity, zbyte_t *original)
{
    iff_begin_form(w, buffer, capacity, "IFZS");
    iff_begin_chunk(w, "IFhd");
    iff_put_word(w, h_version);
    iff_put_bytes(w, h_serial, sizeof h_serial);
    iff_put_word(w, h_checksum);
    iff_put_byte(w, (unsigned int)(pc >> 16));
    iff_put_byte(w, (unsigned int)(pc >> 8));
    iff_put_byte(w, (unsigned int)pc);
    iff_end_chunk(w);

    read_original_memory(original);
    iff_begin_chunk(w, "CMem");
    put_compressed_memory(w, original);
    iff_end_chunk(w);

    iff_begin_chunk(w, "Stks");
    const char *refusal = put_frames(w);
    if (refusal)
        return refusal;
    iff_end_chunk(w);
    return iff_end_form(w) == 0 && pc < QUETZAL_PC_LIMIT ? nullptr : WRITE_FAILED;
}

// Saves in Quetzal's format: the file made in memory first, so that a
// game Quetzal cannot hold leaves every file alone. Null, or why not.
static const char *write_quetzal(const char *name)
{
    unsigned long r = h_restart_size;
    // IFhd, CMem (a zero costs two bytes at worst, every other one), Stks
    // (a frame has at least FRAME_CELLS cells besides its words).
    unsigned long capacity = IFF_FORM_HEADER + IFF_CHUNK_HEADER + QUETZAL_IFHD_LENGTH + 1 +
                             IFF_CHUNK_HEADER + r + r / 2 + 2 + IFF_CHUNK_HEADER +
                             QUETZAL_FRAME_HEADER * (MAX_FRAMES + 1) + 2 * STACK_SIZE;
    zbyte_t *buffer = (zbyte_t *)malloc(capacity);
    zbyte_t *original = (zbyte_t *)malloc(data_size);
    const char *refusal = WRITE_FAILED;
    iff_writer w;
    if (buffer && original) {
        int bit = transcript_bit();
        set_transcript_bit(0);
        refusal = make_quetzal(&w, buffer, capacity, original);
        set_transcript_bit(bit);
    }
    free(original);
    if (refusal == nullptr) {
        safe_file out;
        if (open_safe_file(&out, name, SAFE_WHOLE) != 0) {
            refusal = "Cannot open SAVE file";
        } else if (fwrite(buffer, w.size, 1, out.fp) != 1) {
            abandon_safe_file(&out);
            refusal = WRITE_FAILED;
        } else if (close_safe_file(&out) != 0) {
            refusal = WRITE_FAILED;
        }
    }
    free(buffer);
    return refusal;
}

static int save_quetzal(const char *name)
{
    const char *refusal = write_quetzal(name);
    if (refusal) {
        output_line(refusal);
        return 1;
    }
    return 0;
}

// CMem's data decoded over memory, which holds the story file's dynamic
// memory: false when it would run past dynamic memory or ends inside a
// run of zeros.
static bool decode_compressed_memory(const zbyte_t *data, unsigned long length, zbyte_t *memory)
{
    unsigned long size = h_restart_size, at = 0;
    for (unsigned long i = 0; i < length; i++) {
        if (data[i] != 0) {
            if (at >= size)
                return false;
            memory[at++] ^= data[i];
        } else {
            if (++i == length)
                return false;
            unsigned long run = (unsigned long)data[i] + 1;
            if (run > size - at)
                return false;
            at += run;
        }
    }
    return true;
}

// Builds the stack image a Stks chunk describes into words: *s and *f
// are the sp and fp it gives. False when a frame does not fit the chunk
// or the stack, or cannot be one of this story's (see the mapping above).
static bool read_frames(const zbyte_t *data, unsigned long length, zword_t *words, unsigned int *s,
                        unsigned int *f)
{
    unsigned long at = 0;
    unsigned int sp_new = STACK_SIZE, fp_new = STACK_SIZE - 1;
    if (length == 0)
        return false;
    for (bool dummy = true; at < length; dummy = false) {
        if (length - at < QUETZAL_FRAME_HEADER)
            return false;
        const zbyte_t *q = data + at;
        unsigned long address = (unsigned long)q[0] << 16 | (unsigned long)q[1] << 8 | q[2];
        unsigned int flags = q[3], variable = q[4], arguments = q[5];
        unsigned int locals = flags & QUETZAL_LOCALS, n = (unsigned int)(q[6] << 8 | q[7]);
        at += QUETZAL_FRAME_HEADER;
        if ((length - at) / 2 < (unsigned long)locals + n)
            return false;
        if (dummy) {
            if (locals != 0)
                return false;
        } else {
            unsigned int type = (flags & QUETZAL_DISCARD) ? CALL_DISCARD : CALL_STORE;
            if (type == CALL_STORE) {
                if (address == 0)
                    return false;
                address--;
            }
            if (address >= story_size || (type == CALL_STORE && code_byte_at(address) != variable))
                return false;
            if ((arguments & (arguments + 1)) != 0 || arguments > 0x7f)
                return false;
            unsigned int supplied = 0;
            while (arguments & (1u << supplied))
                supplied++;
            if (sp_new < FRAME_CELLS + 1 || sp_new - FRAME_CELLS < locals)
                return false;
            write_frame(words + sp_new, address, fp_new, frame_word(supplied, type, locals));
            sp_new -= FRAME_CELLS;
            fp_new = sp_new - 1;
            for (unsigned int i = 0; i < locals; i++, at += 2)
                words[--sp_new] = (zword_t)(data[at] << 8 | data[at + 1]);
        }
        if (sp_new < n)
            return false;
        for (unsigned int i = 0; i < n; i++, at += 2)
            words[--sp_new] = (zword_t)(data[at] << 8 | data[at + 1]);
    }
    *s = sp_new;
    *f = fp_new;
    return true;
}

// Checks a Quetzal file of size bytes and turns it into the state it
// holds: the stack image words with *s and *f, *new_pc, and dynamic
// memory (memory, data_size bytes). Nothing of the machine changes here.
// Null, or the message to show: a file cut short failed to read; one of
// another story, without the chunks it needs, or damaged anywhere is of
// another game or version.
static const char *read_quetzal(const zbyte_t *file, unsigned long size, zword_t *words, unsigned int *s,
                                unsigned int *f, unsigned long *new_pc, zbyte_t *memory)
{
    unsigned long end;
    int status = iff_form(file, size, "IFZS", &end);
    if (status != IFF_OK)
        return status == IFF_SHORT ? READ_FAILED : WRONG_GAME;
    // The first chunk of each kind counts; the others and unknown chunks
    // are skipped.
    iff_chunk chunk, header{}, dynamic{}, frames{};
    unsigned long position = IFF_FORM_HEADER;
    while ((status = iff_next_chunk(file, end, &position, &chunk)) == IFF_OK) {
        if (header.id[0] == 0 && strcmp(chunk.id, "IFhd") == 0)
            header = chunk;
        else if (dynamic.id[0] == 0 && (strcmp(chunk.id, "CMem") == 0 || strcmp(chunk.id, "UMem") == 0))
            dynamic = chunk;
        else if (frames.id[0] == 0 && strcmp(chunk.id, "Stks") == 0)
            frames = chunk;
    }
    if (status != IFF_END || header.id[0] == 0 || dynamic.id[0] == 0 || frames.id[0] == 0)
        return WRONG_GAME;

    const zbyte_t *h = file + header.data;
    if (header.length < QUETZAL_IFHD_LENGTH || ((h[0] << 8) | h[1]) != h_version ||
        memcmp(h + 2, h_serial, sizeof h_serial) != 0 || ((h[8] << 8) | h[9]) != h_checksum)
        return WRONG_GAME;
    *new_pc = (unsigned long)h[10] << 16 | (unsigned long)h[11] << 8 | h[12];
    if (*new_pc >= story_size)
        return WRONG_GAME;

    if (strcmp(dynamic.id, "UMem") == 0) {
        if (dynamic.length != h_restart_size)
            return WRONG_GAME;
        memcpy(memory, file + dynamic.data, h_restart_size);
    } else {
        read_original_memory(memory);
        if (!decode_compressed_memory(file + dynamic.data, dynamic.length, memory))
            return WRONG_GAME;
    }
    if (!read_frames(file + frames.data, frames.length, words, s, f))
        return WRONG_GAME;
    return nullptr;
}

// ---------------------------------------------------------------- this interpreter's format

// Writes the game through a safe file: an existing save is replaced only
// once every byte is written and the file closed.
static int save_game(const char *name)
{
    if (quetzal_name(name))
        return save_quetzal(name);
    safe_file out;
    if (open_safe_file(&out, name, SAFE_WHOLE) != 0) {
        output_line("Cannot open SAVE file");
        return 1;
    }

    int bit = transcript_bit();
    set_transcript_bit(0);
    push_state();
    zbyte_t image[STACK_IMAGE];
    for (int i = 0; i < STACK_SIZE; i++) {
        image[2 * i] = (zbyte_t)(stack[i] >> 8);
        image[2 * i + 1] = (zbyte_t)stack[i];
    }
    pop_state();
    bool ok = fwrite(image, STACK_IMAGE, 1, out.fp) == 1;
    if (ok && h_restart_size > 0)
        ok = fwrite(datap, h_restart_size, 1, out.fp) == 1;
    if (ok)
        ok = close_safe_file(&out) == 0;
    else
        abandon_safe_file(&out);
    set_transcript_bit(bit);

    if (!ok) {
        output_line(WRITE_FAILED);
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

// Checks a file in this interpreter's format: the stack image into words
// and dynamic memory left at image + STACK_IMAGE. A file whose header
// names another story, or of the wrong length, or with a stack image that
// cannot be ours, is of another game or version; a file of this story
// that ends early is a failed read.
static const char *read_own_format(const zbyte_t *image, size_t got, zword_t *words)
{
    const zbyte_t *memory = image + STACK_IMAGE;
    size_t expected = STACK_IMAGE + (size_t)h_restart_size;
    const size_t header_end = (size_t)H_CHECKSUM + 2;
    bool header_read = h_restart_size >= header_end && got >= STACK_IMAGE + header_end;
    if (header_read && !same_story(memory))
        return WRONG_GAME;
    if (got < expected)
        return READ_FAILED;
    if (got > expected)
        return WRONG_GAME;
    for (int i = 0; i < STACK_SIZE; i++)
        words[i] = (zword_t)((image[2 * i] << 8) | image[2 * i + 1]);
    if (!stack_image_valid(words))
        return WRONG_GAME;
    return nullptr;
}

// Reads the file whole (up to SAVE_READ_LIMIT bytes) into a new buffer;
// null when memory runs out.
static zbyte_t *read_whole_file(FILE *f, size_t *got)
{
    size_t capacity = 1UL << 16, size = 0;
    zbyte_t *data = (zbyte_t *)malloc(capacity);
    while (data) {
        size += fread(data + size, 1, capacity - size, f);
        if (size < capacity || capacity == SAVE_READ_LIMIT)
            break;
        capacity *= 2;
        zbyte_t *grown = (zbyte_t *)realloc(data, capacity);
        if (grown == nullptr)
            free(data);
        data = grown;
    }
    *got = size;
    return data;
}

// Reads the whole file and checks it before anything changes; its first
// bytes say which format it is in ("FORM", a length, "IFZS" for Quetzal).
// On success the machine takes the file's stack, registers and dynamic
// memory, but for the header bytes the interpreter owns: the transcript
// bit and the bytes it writes at start-up; a Quetzal file, which another
// interpreter may have written, leaves Flags 1 (what the interpreter
// offers) and the fixed-pitch bit of Flags 2 as they were too.
static const char *read_save(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (f == nullptr)
        return "Cannot open SAVE file";
    size_t got = 0;
    zbyte_t *file = read_whole_file(f, &got);
    fclose(f);
    zbyte_t *memory = (zbyte_t *)malloc(data_size);
    if (file == nullptr || memory == nullptr) {
        free(file);
        free(memory);
        return READ_FAILED;
    }

    zword_t words[STACK_SIZE] = {};
    unsigned int new_sp = 0, new_fp = 0;
    unsigned long new_pc = 0;
    bool quetzal = got >= IFF_FORM_HEADER && iff_is(file, "FORM") && iff_is(file + IFF_CHUNK_HEADER, "IFZS");
    const char *refusal;
    if (quetzal) {
        refusal = read_quetzal(file, got, words, &new_sp, &new_fp, &new_pc, memory);
    } else {
        refusal = read_own_format(file, got, words);
        if (refusal == nullptr)
            memcpy(memory, file + STACK_IMAGE, h_restart_size);
    }
    free(file);
    if (refusal != nullptr) {
        free(memory);
        return refusal;
    }

    const zbyte_t kept = quetzal ? SCRIPTING_FLAG | FIXED_PITCH_FLAG : SCRIPTING_FLAG;
    zbyte_t flags = datap[H_FLAGS + 1] & kept, config = datap[H_CONFIG];
    memcpy(stack, words, sizeof words);
    if (quetzal) {
        sp = new_sp;
        set_fp(new_fp);
        pc = new_pc;
    } else {
        resume_from_stack();
    }
    memcpy(datap, memory, h_restart_size);
    free(memory);
    flush_lookup_caches();
    datap[H_FLAGS + 1] = (zbyte_t)((datap[H_FLAGS + 1] & ~kept) | flags);
    if (quetzal)
        datap[H_CONFIG] = config;
    write_interpreter_header();
    if (h_type < 4) {
        set_status_size(0);
        blank_status_line();
    }
    return nullptr;
}

static int restore_game(const char *name)
{
    const char *refusal = read_save(name);
    if (refusal) {
        output_line(refusal);
        return 1;
    }
    return 0;
}

const char *save_state(const char *name)
{
    if (timer_routines > 0)
        return "A timed-input routine is running";
    return write_quetzal(name);
}

const char *restore_state(const char *name)
{
    FILE *f = fopen(name, "rb");
    zbyte_t head[IFF_FORM_HEADER] = {};
    bool quetzal = f && fread(head, 1, sizeof head, f) == sizeof head && iff_is(head, "FORM") &&
                   iff_is(head + IFF_CHUNK_HEADER, "IFZS");
    if (f)
        fclose(f);
    if (!quetzal)
        return WRONG_GAME;
    return read_save(name);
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

// ---------------------------------------------------------------- the story's own data
//
// The extended save and restore with operands keep part of the story's
// memory in a file of the story's naming (high scores, settings): the
// operands are the table, its length in bytes, the name (a byte of
// length, then its characters; with none, the story's file name) and a
// flag that has the player asked for the name instead. A name without an
// ending of its own ends in ".aux"; it lies in the directory of the
// default names. The result is the number of bytes written or read, 0 on
// failure. A file written here is marked as this story's data: it carries
// an extended attribute holding the story's release, serial number and
// checksum. Writing over an existing file without this story's mark (a
// file of the player's, another story's data, or one on a file system
// that keeps no attributes) asks first.

static const char STORY_DATA_ATTRIBUTE[] = "user.bequib.story";

static void story_identity(char *out, size_t size)
{
    snprintf(out, size, "%u.%.6s.%04x", (unsigned int)h_version, (const char *)h_serial, (unsigned int)h_checksum);
}

static bool is_story_data(const char *path)
{
#if QUIB_EXTENDED_ATTRIBUTES
    char want[32], got[32];
    story_identity(want, sizeof want);
    ssize_t n = getxattr(path, STORY_DATA_ATTRIBUTE, got, sizeof got);
    return n == (ssize_t)strlen(want) && memcmp(got, want, (size_t)n) == 0;
#else
    (void)path;
    return false;
#endif
}

static void mark_story_data(FILE *f)
{
#if QUIB_EXTENDED_ATTRIBUTES
    char identity[32];
    story_identity(identity, sizeof identity);
    if (fsetxattr(fileno(f), STORY_DATA_ATTRIBUTE, identity, strlen(identity), 0) != 0) {
    }
#else
    (void)f;
#endif
}

// The file the operands name, into path (NAME_SIZE bytes); false for a
// name that is no plain file name (empty, starting with '.', holding
// '/', a space or a character beyond ASCII).
static bool story_data_name(int count, const zword_t *operand, char *path)
{
    if (count < 3 || operand[2] == 0) {
        snprintf(path, NAME_SIZE, "%s", aux_name);
        return true;
    }
    char name[256 + 4];
    unsigned long at = operand[2];
    unsigned int length = read_data_byte(&at);
    for (unsigned int i = 0; i < length; i++) {
        unsigned int c = read_data_byte(&at);
        if (c <= ' ' || c >= 127 || c == '/' || c == '\\')
            return false;
        name[i] = (char)c;
    }
    name[length] = 0;
    if (length == 0 || name[0] == '.')
        return false;
    if (strchr(name, '.') == nullptr)
        strcat(name, ".aux");
    return (size_t)snprintf(path, NAME_SIZE, "%s%s", default_directory, name) < NAME_SIZE;
}

// The prompt flag: the player names the file, path offered. False when
// the player declined.
static bool ask_story_data_name(char *path, int kind)
{
    char offered[NAME_SIZE];
    strcpy(offered, path);
    return get_file_name(path, offered, kind) == 0;
}

static bool prompt_flag(int count, const zword_t *operand)
{
    return count >= 4 && operand[3] != 0;
}

// Both return the story's result: the bytes written or read, or 0.
static unsigned int save_story_data(int count, const zword_t *operand)
{
    unsigned int table = operand[0], bytes = operand[1];
    char path[NAME_SIZE];
    if (!story_data_name(count, operand, path)) {
        output_line("Cannot open SAVE file");
        return 0;
    }
    struct stat status;
    if (prompt_flag(count, operand) ? !ask_story_data_name(path, GAME_SAVE)
                                    : stat(path, &status) == 0 && !is_story_data(path) && confirm_overwrite() != 0)
        return 0;
    if ((unsigned long)table + bytes > story_size) {
        output_line(WRITE_FAILED);
        return 0;
    }
    safe_file out;
    if (open_safe_file(&out, path, SAFE_WHOLE) != 0) {
        output_line("Cannot open SAVE file");
        return 0;
    }
    unsigned long at = table;
    bool ok = true;
    for (unsigned int i = 0; i < bytes && ok; i++)
        ok = fputc((int)read_data_byte(&at), out.fp) != EOF;
    if (ok)
        mark_story_data(out.fp);
    if (ok)
        ok = close_safe_file(&out) == 0;
    else
        abandon_safe_file(&out);
    if (!ok) {
        output_line(WRITE_FAILED);
        return 0;
    }
    return bytes;
}

// The bytes read go to the table, which must lie in the story's dynamic
// memory, only once the whole read has worked.
static unsigned int restore_story_data(int count, const zword_t *operand)
{
    unsigned int table = operand[0], bytes = operand[1];
    check_data_write(table, bytes);
    char path[NAME_SIZE];
    if (!story_data_name(count, operand, path)) {
        output_line("Cannot open SAVE file");
        return 0;
    }
    if (prompt_flag(count, operand) && !ask_story_data_name(path, GAME_RESTORE))
        return 0;
    FILE *f = fopen(path, "rb");
    zbyte_t *data = (zbyte_t *)malloc(bytes + 1);
    size_t got = 0;
    bool ok = f != nullptr && data != nullptr;
    if (!ok) {
        output_line("Cannot open SAVE file");
    } else {
        got = fread(data, 1, bytes, f);
        ok = !ferror(f);
        if (!ok)
            output_line(READ_FAILED);
        else
            memcpy(datap + table, data, got);
    }
    if (f)
        fclose(f);
    free(data);
    return ok ? (unsigned int)got : 0;
}

void save_extended(int count, zword_t *operand)
{
    if (count < 2)
        save();
    else
        store_operand(save_story_data(count, operand));
}

void restore_extended(int count, zword_t *operand)
{
    if (count < 2)
        restore();
    else
        store_operand(restore_story_data(count, operand));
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

static safe_file script_file;           // sfp is script_file.fp
static safe_file record_file;           // rfp is record_file.fp while recording
static int opening_script;              // the transcript's own prompt is running
static int following_bit;               // open_script was called from inside output

// A failure found in the middle of output is shown at the next input,
// where a line of its own cannot upset the text being written.
static char script_failure[NAME_SIZE + 40];
static char record_failure[NAME_SIZE + 40];

static void note_failure(char *message, const char *kind, const char *name)
{
    snprintf(message, NAME_SIZE + 40, "Write to %s file %s failed", kind, name);
}

// The transcript could not be written: it stops, a file it was to
// replace or add to is as it was, and the story sees the bit clear. The
// next start asks for a name again.
static void script_failed()
{
    abandon_safe_file(&script_file);
    sfp = nullptr;
    scripting = 0;
    script_file_valid = 0;
    if (datap)
        set_transcript_bit(0);
    note_failure(script_failure, "script", script_name);
}

void open_script()
{
    if (!scripting) {
        opening_script = 1;
        // Text before the prompt shows first, unless the prompt comes in
        // the middle of showing it.
        if (!following_bit)
            flush_buffer(0);
        if (script_file_valid) {
            if (open_safe_file(&script_file, script_name, SAFE_APPEND) == 0)
                scripting = 1;
            else
                output_line("Script file open failed");
        } else {
            char name[NAME_SIZE];
            if (get_file_name(name, script_name, GAME_SCRIPT) == 0) {
                if (open_safe_file(&script_file, name, SAFE_STREAM) == 0) {
                    script_file_valid = 1;
                    strcpy(script_name, name);
                    scripting = 1;
                } else {
                    output_line("Script file create failed");
                }
            }
        }
        sfp = script_file.fp;
        opening_script = 0;
    }
    set_transcript_bit(scripting);
}

void close_script()
{
    if (scripting) {
        if (close_safe_file(&script_file) != 0) {
            note_failure(script_failure, "script", script_name);
            script_file_valid = 0;
        }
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

// The transcript holds the characters the screen shows: ASCII, and beyond
// it in UTF-8 what the terminal shows itself.
static inline void put_script_char(int ch)
{
    if (!scripting || scripting_disable)
        return;
    bool failed;
    if (ch == '\n' || (ch >= 32 && ch <= 126)) {
        failed = fputc(ch, sfp) == EOF;
    } else if (ch >= 0xa0) {
        char bytes[4];
        size_t n = utf8_encode((char32_t)ch, bytes);
        failed = fwrite(bytes, 1, n, sfp) != n;
    } else {
        return;
    }
    if (UNLIKELY(failed))
        script_failed();
}

void script_char(int ch)
{
    follow_transcript_bit();
    put_script_char(ch);
}

void script_string(const char32_t *s)
{
    if (*s == 0)
        return;
    follow_transcript_bit();
    while (*s)
        put_script_char((int)*s++);
}

// A typed line: each character as the screen would show it.
void script_line(const char *s)
{
    if (*s != 0)
        follow_transcript_bit();
    size_t left = strlen(s);
    while (left > 0) {
        size_t used;
        char32_t c = utf8_decode(s, left, &used), shown[2] = { c };
        int n = c < 0x80 ? 1 : shown_characters(c, shown);
        for (int i = 0; i < n; i++)
            put_script_char((int)shown[i]);
        s += used;
        left -= used;
    }
    script_new_line();
}

void script_new_line()
{
    script_char('\n');
}

// ---------------------------------------------------------------- command records

static void record_failed()
{
    abandon_safe_file(&record_file);
    rfp = nullptr;
    recording = 0;
    file_cleanup(record_name, 3);
    note_failure(record_failure, "record", record_name);
}

void flush_player_files()
{
    if (scripting && commit_safe_file(&script_file) != 0)
        script_failed();
    if (recording && commit_safe_file(&record_file) != 0)
        record_failed();
    char *messages[2] = { script_failure, record_failure };
    for (char *message : messages) {
        if (message[0]) {
            output_line(message);
            message[0] = 0;
        }
    }
}

void release_player_files()
{
    close_safe_file(&script_file);
    if (recording)
        close_safe_file(&record_file);
    else if (rfp)
        fclose(rfp);
    sfp = rfp = nullptr;
    scripting = recording = replaying = 0;
    script_failure[0] = record_failure[0] = 0;
}

void open_record()
{
    if (recording || replaying) {
        output_line("Recording or playback are already active.");
        return;
    }
    char name[NAME_SIZE];
    if (get_file_name(name, record_name, GAME_RECORD) != 0)
        return;
    if (open_safe_file(&record_file, name, SAFE_STREAM) != 0) {
        output_line("Record file create failed");
        return;
    }
    rfp = record_file.fp;
    strcpy(record_name, name);
    recording = 1;
}

void close_record()
{
    if (rfp) {
        if (recording) {
            if (close_safe_file(&record_file) != 0)
                note_failure(record_failure, "record", record_name);
        } else {
            fclose(rfp);
        }
        rfp = nullptr;
        file_cleanup(record_name, recording ? 3 : 4);
    }
    recording = 0;
    replaying = 0;
}

void record_line(const char *s)
{
    if (recording && !replaying && fprintf(rfp, "%s\n", s) < 0)
        record_failed();
}

void record_key(int key)
{
    if (recording && !replaying && fprintf(rfp, "<%o>\n", (unsigned int)key) < 0)
        record_failed();
}

// input_stream: 0 is the keyboard (a running playback ends), 1 a command
// file; other streams do nothing. The transcript being written is never
// replayed, under any name: each replayed line would go into it and come
// back. (The command record cannot be: playback waits until it stops.)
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
    if (is_open_file(name, sfp)) {
        char message[NAME_SIZE + 40];
        snprintf(message, sizeof message, "Cannot replay %s: it is being written", name);
        output_line(message);
        return;
    }
    rfp = fopen(name, "r");
    if (rfp == nullptr) {
        output_line("Record file open failed");
        return;
    }
    strcpy(record_name, name);
    replaying = 1;
}

// A record line, in UTF-8, is taken as a typed line is: its control
// characters dropped, then cut to what the buffer holds (at most size - 1
// characters), the rest of it read and dropped too. The line is shown as
// it reaches the story.
int playback_line(int size, char32_t *buffer, int *length)
{
    if (!replaying || recording)
        return -1;
    int c = getc(rfp);
    if (c == EOF) {
        close_record();
        return -1;
    }
    // The bytes of one character are held until they are all there.
    char bytes[4];
    int held = 0, n = 0;
    auto take_held = [&] {
        for (size_t at = 0, used; at < (size_t)held; at += used) {
            char32_t ch = utf8_decode(bytes + at, held - at, &used);
            if (n < size - 1) {
                buffer[n] = ch;
                n = drop_control_characters(buffer, n, n + 1);      // kept unless a control character
            }
        }
        held = 0;
    };
    for (; c != EOF && c != '\n'; c = getc(rfp)) {
        if (held > 0 && (c & 0xc0) != 0x80)
            take_held();                // a sequence cut short
        bytes[held++] = (char)c;
        if (held == utf8_sequence_length((unsigned char)bytes[0]))
            take_held();
    }
    take_held();
    *length = n;
    char shown[4 * 256 + 1];
    size_t used = 0;
    for (int i = 0; i < n && used + 4 < sizeof shown; i++)
        used += (size_t)utf8_encode(buffer[i], shown + used);
    shown[used] = 0;
    output_line(shown);
    return 10;
}

// The codes a player can type as a key.
static bool input_key(unsigned int key)
{
    return key == 8 || key == 9 || key == 13 || key == 27 || (key >= 32 && key <= 126) || (key >= 129 && key <= 254);
}

// A key record is "<octal>" and the white space after it. Anything else is
// left for the next line request, and the keyboard answers this one; a
// key record of a code no key has ends the playback.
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
            key = key * 8 + (unsigned int)(c - '0');
            if (key > 0xffff)
                key = 0x10000;
            digits++;
        }
    }
    if (digits == 0 || c != '>') {
        fseek(rfp, start, SEEK_SET);
        return -1;
    }
    if (!input_key(key)) {
        char message[NAME_SIZE + 60];
        snprintf(message, sizeof message, "Playback of %s ended: a key record holds no key", record_name);
        close_record();
        output_line(message);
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
// header (not story memory, which play has changed): true if the sum is
// the header's checksum.
int verify()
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
    return (sum & 0xffff) == h_checksum;
}
