// The story file, the resident area and the page cache.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "extern.h"

enum { PATH_BUFFER = 1028 };

void open_story(const char *name)
{
    story_offset = 0;
    story_length = 0;
    if (magic[16] == 0)
        story_offset = (unsigned char)magic[17] + 256L * (unsigned char)magic[18] +
                       65536L * (unsigned char)magic[19];

    gfp = fopen(name, "rb");
    if (gfp) {
        set_names(name);
        return;
    }

    const char *path = getenv("INFOCOM_PATH");
    if (path == nullptr)
        fatal("Game file not found");
    char candidate[PATH_BUFFER];
    const char *dir = path;
    for (;;) {
        const char *end = strchr(dir, ':');
        size_t dir_length = end ? (size_t)(end - dir) : strlen(dir);
        // A candidate that does not fit the buffer is skipped, never cut.
        if (dir_length + 1 + strlen(name) < sizeof candidate) {
            memcpy(candidate, dir, dir_length);
            candidate[dir_length] = '/';
            strcpy(candidate + dir_length + 1, name);
            gfp = fopen(candidate, "rb");
            if (gfp) {
                set_names(name);
                return;
            }
        }
        if (end == nullptr)
            break;
        dir = end + 1;
    }
    fatal("Game file not found");
}

// Whether the player can make files in directory ("" is the current one).
static bool writable_directory(const char *directory)
{
    return access(directory[0] ? directory : ".", W_OK | X_OK) == 0;
}

// directory (length bytes of it, ending in '/'), or "" for the current
// directory, into default_directory: where it lies inside the current
// directory, as a path from there, which the prompt shows shorter.
static void set_default_directory(const char *directory, size_t length)
{
    memcpy(default_directory, directory, length);
    default_directory[length] = 0;
    char real[PATH_MAX], current[PATH_MAX];
    if (length == 0 || realpath(default_directory, real) == nullptr || getcwd(current, sizeof current) == nullptr)
        return;
    size_t n = strlen(current);
    if (strcmp(real, current) == 0)
        default_directory[0] = 0;
    else if (strncmp(real, current, n) == 0 && (real[n] == '/' || n == 1))
        snprintf(default_directory, sizeof default_directory, "%s/", real + (n == 1 ? 1 : n + 1));
}

// The directory of the player's files when neither the story's nor the
// current one takes them: $XDG_DATA_HOME/bequib/, by default
// ~/.local/share/bequib/, made here (with any directory it needs).
// False when there is no such place.
static bool player_data_directory(char *directory, size_t size)
{
    const char *data = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    int n;
    if (data != nullptr && data[0] == '/')
        n = snprintf(directory, size, "%s/bequib/", data);
    else if (home != nullptr && home[0] == '/')
        n = snprintf(directory, size, "%s/.local/share/bequib/", home);
    else
        return false;
    if (n < 0 || (size_t)n >= size)
        return false;
    for (char *slash = strchr(directory + 1, '/'); slash != nullptr; slash = strchr(slash + 1, '/')) {
        *slash = 0;
        mkdir(directory, 0700);
        *slash = '/';
    }
    return true;
}

// The default names go beside the story, or where the player cannot
// write there, in the current directory, or where that is not writable
// either, in the player's data directory; each is the story's file name
// up to its last '.' (a '.' in a directory name does not count) and the
// ending of its kind.
void set_names(const char *name)
{
    const char *slash = strrchr(name, '/');
    const char *file = slash ? slash + 1 : name;
    const char *dot = strrchr(file, '.');
    size_t base = dot ? (size_t)(dot - file) : strlen(file);
    size_t directory = (size_t)(file - name);
    char story_directory[FILE_PATH_SIZE];
    if (directory >= sizeof story_directory)
        fatal("Game file not found");
    memcpy(story_directory, name, directory);
    story_directory[directory] = 0;
    char data[FILE_PATH_SIZE];
    if (writable_directory(story_directory))
        set_default_directory(name, directory);
    else if (writable_directory(""))
        set_default_directory(name, 0);
    else if (player_data_directory(data, sizeof data))
        set_default_directory(data, strlen(data));
    else
        set_default_directory(name, directory);

    size_t prefix = strlen(default_directory);
    if (prefix + base + 4 > NAME_SIZE - 1)
        fatal("Game file not found");
    const char *endings[4] = { ".sav", ".scr", ".rec", ".aux" };
    char *buffers[4] = { save_name, script_name, record_name, aux_name };
    for (int i = 0; i < 4; i++) {
        memcpy(buffers[i], default_directory, prefix);
        memcpy(buffers[i] + prefix, file, base);
        strcpy(buffers[i] + prefix + base, endings[i]);
    }
}

int analyze_exefile()
{
    if (story_offset > 0)
        return 0;
    char record[16];
    for (int i = 0; i < 16; i++)
        record[i] = magic[i];
    if (fseek(gfp, 0, SEEK_SET) != 0)
        return 0;
    int i = 0;
    while (i < 16) {
        int c = fgetc(gfp);
        if (c == EOF)
            return 0;
        if (c == (unsigned char)record[i])
            i++;
        else
            i = c == (unsigned char)record[0] ? 1 : 0;
    }
    if (fgetc(gfp) != 0)
        return 0;
    int b0 = fgetc(gfp), b1 = fgetc(gfp), b2 = fgetc(gfp);
    if (b0 == EOF || b1 == EOF || b2 == EOF)
        return 0;
    story_offset = b0 + 256L * b1 + 65536L * b2;
    return 1;
}

// ---------------------------------------------------------------- Blorb

// Reads n bytes at offset of the story file; false when they are not there.
static bool read_at(long offset, void *buffer, size_t n)
{
    return fseek(gfp, offset, SEEK_SET) == 0 && fread(buffer, n, 1, gfp) == 1;
}

// The header of the chunk at position of the Blorb that starts at base,
// the chunk lying wholly before end; fatal with damage otherwise.
static void blorb_chunk(long base, unsigned long position, unsigned long end, iff_chunk *chunk,
                        const char *damage)
{
    zbyte_t header[IFF_CHUNK_HEADER];
    if (position + IFF_CHUNK_HEADER > end || !read_at(base + (long)position, header, sizeof header) ||
        iff_chunk_at(header, position, end, chunk) != IFF_OK)
        fatal(damage);
}

// The story of a Blorb file (a FORM of type IFRS) at story_offset: the
// chunk that the resource index, the first chunk, names as Exec resource
// 0 (or, without one numbered 0, the first Exec), a ZCOD chunk. The story
// is played where it lies: story_offset moves to the chunk's data and
// story_length is the data's length, past which nothing is read. The
// index's offsets count from the FORM's first byte.
void analyze_blorb()
{
    long base = story_offset;
    if (fseek(gfp, 0, SEEK_END) != 0)
        fatal("Game file read error");
    long file_end = ftell(gfp);
    unsigned long size = file_end > base ? (unsigned long)(file_end - base) : 0;
    zbyte_t header[IFF_FORM_HEADER];
    unsigned long end = 0;
    int form = read_at(base, header, sizeof header) ? iff_form(header, size, "IFRS", &end) : IFF_SHORT;
    if (form == IFF_DAMAGED)
        fatal("Damaged Blorb file: its FORM length leaves no room for its type");
    if (form != IFF_OK)
        fatal("Damaged Blorb file: it is shorter than its FORM length");

    iff_chunk index;
    blorb_chunk(base, IFF_FORM_HEADER, end, &index, "Damaged Blorb file: the resource index runs past the end");
    if (strcmp(index.id, "RIdx") != 0)
        fatal("Damaged Blorb file: no resource index at its start");
    zbyte_t count[4];
    if (index.length < sizeof count || !read_at(base + (long)index.data, count, sizeof count))
        fatal("Damaged Blorb file: the resource index runs past the end");
    unsigned long entries = iff_get32(count);
    if (entries > (index.length - sizeof count) / 12)
        fatal("Damaged Blorb file: the resource index runs past the end");

    // Entries: usage, number, start; read one after another.
    unsigned long start = 0;
    bool found = false;
    for (unsigned long i = 0; i < entries; i++) {
        zbyte_t entry[12];
        if (fread(entry, sizeof entry, 1, gfp) != 1)
            fatal("Game file read error");
        if (!iff_is(entry, "Exec"))
            continue;
        bool zero = iff_get32(entry + 4) == 0;
        if (!found || zero)
            start = iff_get32(entry + 8);
        found = true;
        if (zero)
            break;
    }
    if (!found)
        fatal("No story in this Blorb file: it holds only resources");

    iff_chunk story;
    if (start + IFF_CHUNK_HEADER > end)
        fatal("Damaged Blorb file: the resource index points outside the file");
    blorb_chunk(base, start, end, &story, "Damaged Blorb file: the story chunk runs past the end");
    if (strcmp(story.id, "ZCOD") != 0)
        fatal("The story in this Blorb file is not Z-code");
    if (story.length < 64)
        fatal("Damaged Blorb file: the story is shorter than its header says");
    story_offset = base + (long)story.data;
    story_length = story.length;
}

void close_story()
{
    if (gfp)
        fclose(gfp);
    gfp = nullptr;
}

zword_t get_story_size()
{
    if (fseek(gfp, 0, SEEK_END) != 0)
        fatal("Game file read error");
    long size = story_length != 0 ? (long)story_length : ftell(gfp) - story_offset;
    if (size < 0)
        size = 0;
    return (zword_t)((size + length_unit - 1) / length_unit);
}

// Copies a page of the story into buffer. The last, partial page of a file
// that ends with the story is read as far as the story goes and the rest of
// the buffer cleared. A story with a length in its file (a Blorb's) is read
// as a file of that length would be.
int read_page(unsigned long page, void *buffer)
{
    if (gfp == nullptr)
        fatal("Game file read error");
    long offset = story_offset + (long)(page * PAGE_SIZE);
    bool whole = story_length == 0 || (page + 1) * PAGE_SIZE <= story_length;
    if (whole && fseek(gfp, offset, SEEK_SET) == 0 && fread(buffer, PAGE_SIZE, 1, gfp) == 1)
        return 1;
    unsigned long tail = story_size % PAGE_SIZE;
    if (page == story_size / PAGE_SIZE && tail != 0 && fseek(gfp, offset, SEEK_SET) == 0 &&
        fread(buffer, tail, 1, gfp) == 1) {
        memset((zbyte_t *)buffer + tail, 0, PAGE_SIZE - tail);
        return 1;
    }
    fatal("Game file read error");
}

// A block with its page's bytes right after it.
static cache_block *new_block()
{
    cache_block *block = (cache_block *)malloc(sizeof(cache_block) + PAGE_SIZE);
    if (block) {
        block->flink = nullptr;
        block->page_number = NO_PAGE;
        block->data = (zbyte_t *)(block + 1);
    }
    return block;
}

static void load_blocks(unsigned long data_pages, unsigned long story_pages);

// The arena's blocks, one per page of the story, in page order, and a
// block of its own for a page the file has beyond the story's length
// (code or data there is read as it would be without the arena).
static cache_block *arena_blocks;
static unsigned long arena_pages;
static cache_block *arena_spare;

// Every page of the story in one array, so that nothing ever gives way and
// the main loop reads all code straight from it. The list keeps the order
// a cache filled page by page has: the last page first. Fails (and leaves
// the ordinary cache to be built) when the memory is not there; the pages
// of the resident area come from datap, still as the file has them.
static int load_arena(unsigned long data_pages, unsigned long story_pages)
{
    // Zeros after the last page: the main loop reads past an instruction
    // that starts inside the arena without a test, and a 0 past the end
    // sends it through pc, where code beyond the story is read as without
    // the arena. (An instruction that starts inside and runs past the end
    // reads these zeros for its last bytes.)
    cache_arena = (zbyte_t *)malloc(story_pages * PAGE_SIZE + ARENA_PADDING);
    arena_blocks = (cache_block *)malloc(story_pages * sizeof(cache_block));
    arena_spare = new_block();
    if (cache_arena == nullptr || arena_blocks == nullptr || arena_spare == nullptr) {
        free(cache_arena);
        free(arena_blocks);
        free(arena_spare);
        cache_arena = nullptr;
        arena_blocks = nullptr;
        arena_spare = nullptr;
        return 0;
    }
    memset(cache_arena + story_pages * PAGE_SIZE, 0, ARENA_PADDING);
    arena_pages = story_pages;
    // The first block, which may have held a page of the dictionary,
    // gives way to the arena's.
    free(cache);
    cache = nullptr;
    current_data_page = NO_PAGE;
    current_data_cachep = nullptr;
    for (unsigned long page = 0; page < story_pages; page++) {
        cache_block *block = &arena_blocks[page];
        block->data = cache_arena + page * PAGE_SIZE;
        block->page_number = NO_PAGE;
        block->flink = cache;
        cache = block;
    }
    // All blocks are in the list before the first read, so that a read
    // error leaves them to be freed together.
    for (unsigned long page = 0; page < story_pages; page++) {
        if (page < data_pages)
            memcpy(arena_blocks[page].data, datap + page * PAGE_SIZE, PAGE_SIZE);
        else
            read_page(page, arena_blocks[page].data);
        arena_blocks[page].page_number = page;
    }
    return 1;
}

void load_cache()
{
    // Room for the widest screen, which a terminal may change to later.
    line = (char32_t *)calloc(MAX_SCREEN_COLS + 1, sizeof *line);
    status_line = (char *)calloc(MAX_SCREEN_COLS + 1, 1);
    // One block to start with: finding the end of the dictionary reads
    // through the cache.
    cache = new_block();
    if (line == nullptr || status_line == nullptr || cache == nullptr)
        fatal("Insufficient memory to play game");

    // The resident area covers dynamic memory even where a broken header
    // puts the base of high memory below it.
    unsigned long resident = h_data_size > h_restart_size ? h_data_size : h_restart_size;
    unsigned long data_pages = (h_config & CONFIG_DICTIONARY_RESIDENT) ? calc_data_pages()
                                               : (resident + PAGE_SIZE - 1) / PAGE_SIZE;
    unsigned long story_pages = (story_size + PAGE_SIZE - 1) / PAGE_SIZE;

    datap = (zbyte_t *)malloc(data_pages * PAGE_SIZE);
    if (datap == nullptr)
        fatal("Insufficient memory to play game");
    for (unsigned long page = 0; page < data_pages; page++)
        read_page(page, datap + page * PAGE_SIZE);
    data_size = data_pages * PAGE_SIZE;
    static_base = h_restart_size;
    undo_datap = (zbyte_t *)malloc(data_size);
    undo_memory[0] = undo_datap;
    init_lookup_caches();

    if (cache_block_limit != 0 || story_pages * PAGE_SIZE < MAX_INSTRUCTION_BYTES ||
        !load_arena(data_pages, story_pages))
        load_blocks(data_pages, story_pages);

    // Everything below relies on the header and the global variables being
    // resident; checked once here so that variable access needs no test.
    if ((unsigned long)h_globals_offset + 480 > static_base)
        fatal("Global variables lie outside the data area");
    globals_base = datap + h_globals_offset - 32;
    init_objects();
    init_decoded();
}

// The cache as blocks of their own: the first one, and one more for each
// page beyond the resident area, as far as the limit and the memory allow.
static void load_blocks(unsigned long data_pages, unsigned long story_pages)
{
    unsigned long blocks = 1;
    for (unsigned long page = data_pages; page < story_pages; page++) {
        if (cache_block_limit != 0 && blocks >= cache_block_limit)
            break;
        cache_block *block = new_block();
        if (block == nullptr)
            break;
        blocks++;
        // In the list before the read, so that a read error leaves it to
        // be freed with the others; empty until the page is in.
        block->flink = cache;
        cache = block;
        read_page(page, block->data);
        block->page_number = page;
    }
}

unsigned long calc_data_pages()
{
    unsigned long base = h_data_size > h_restart_size ? h_data_size : h_restart_size;
    unsigned long address = h_words_offset;
    unsigned long separators = read_data_byte(&address);
    address += separators;
    unsigned long length = read_data_byte(&address);
    unsigned long count = read_data_word(&address);
    unsigned long end = address + count * length;
    if (end > base)
        base = end;
    return (base + PAGE_SIZE - 1) / PAGE_SIZE;
}

void unload_cache()
{
    new_line();
    free(line);
    free(status_line);
    free(datap);
    free_undo();
    free_lookup_caches();
    line = nullptr;
    status_line = nullptr;
    datap = nullptr;
    globals_base = nullptr;
    free_cache();
}

// Releases the blocks and empties the current-page registers; the
// records decoded from them go too.
void free_cache()
{
    free_decoded();
    if (cache_arena) {
        free(arena_blocks);
        free(cache_arena);
        free(arena_spare);
    } else {
        while (cache) {
            cache_block *next = cache->flink;
            free(cache);
            cache = next;
        }
    }
    cache = nullptr;
    arena_blocks = nullptr;
    arena_spare = nullptr;
    arena_pages = 0;
    cache_arena = nullptr;
    current_code_page = current_data_page = NO_PAGE;
    current_code_cachep = current_data_cachep = nullptr;
}

// Makes block hold page, reading it in unless it already does; the page
// that gives way stops being current.
static void hold_page(cache_block *block, unsigned long page)
{
    if (block->page_number == page)
        return;
    if (block->page_number != NO_PAGE) {
        if (current_code_page == block->page_number)
            current_code_page = NO_PAGE;
        if (current_data_page == block->page_number)
            current_data_page = NO_PAGE;
    }
    block->page_number = NO_PAGE;
    read_page(page, block->data);
    block->page_number = page;
}

// The block holding page, most recently used first. The walk stops at the
// block with the page, at the first empty block, or at the last block,
// whose page (the least recently used) then gives way. With the arena, a
// page past the story's length goes to the spare block, so that no page of
// the arena ever gives way.
cache_block *update_cache(unsigned long page)
{
    if (cache_arena && page >= arena_pages) {
        hold_page(arena_spare, page);
        return arena_spare;
    }
    cache_block *previous = nullptr, *block = cache;
    while (block->page_number != page && block->page_number != NO_PAGE && block->flink) {
        previous = block;
        block = block->flink;
    }
    hold_page(block, page);
    if (previous) {
        previous->flink = block->flink;
        block->flink = cache;
        cache = block;
    }
    return block;
}

unsigned int header_extension_word(unsigned int n)
{
    if (h_type < 5)
        return 0;
    unsigned long extension = get_word(0x36);
    if (extension == 0 || extension + 2 > story_size)
        return 0;
    unsigned long at = extension;
    if (read_data_word(&at) < n || extension + 2 * (n + 1UL) > story_size)
        return 0;
    at = extension + 2 * n;
    return read_data_word(&at);
}

void set_header_extension_word(unsigned int n, unsigned int value)
{
    if (h_type < 5 || header_extension_word(0) < n)
        return;
    unsigned long address = get_word(0x36) + 2UL * n;
    if (address + 2 > data_size)
        return;
    note_data_write(address, 2);
    set_word(address, value);
}

unsigned long readable_end()
{
    unsigned long story_pages = (story_size + PAGE_SIZE - 1) / PAGE_SIZE;
    if (cache_arena)
        return story_pages * PAGE_SIZE;
    long length = -1;
    if (gfp && fseek(gfp, 0, SEEK_END) == 0)
        length = ftell(gfp) - story_offset;
    if (length < 0)
        return 0;
    // As read_page reads: whole pages, and the story's last page as far
    // as the story goes when the file ends with it.
    unsigned long available = (unsigned long)length, pages = available / PAGE_SIZE;
    if (pages >= story_pages)
        return story_pages * PAGE_SIZE;
    unsigned long tail = story_size % PAGE_SIZE;
    if (pages == story_size / PAGE_SIZE && tail != 0 && available >= pages * PAGE_SIZE + tail)
        pages++;
    return pages * PAGE_SIZE;
}

// Makes page the current code page. Code in the resident area is read
// from the story's memory as it is now (dynamic memory may hold code the
// story wrote), never from a copy of the file.
static cache_block resident_code;

void switch_code_page(unsigned long page)
{
    if (page < data_size / PAGE_SIZE) {
        resident_code.page_number = page;
        resident_code.data = datap + page * PAGE_SIZE;
        current_code_cachep = &resident_code;
    } else {
        current_code_cachep = update_cache(page);
    }
    current_code_page = page;
}
