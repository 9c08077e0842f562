// The entry of the core and the story header check.
#include <cstring>

#include "extern.h"

void (*before_first_instruction)();
void (*after_last_instruction)();

// Runs one story from the command line to its end. Every step relies on
// what the earlier ones set; the screen size is final after
// initialize_screen.
void old_main(int argc, char *argv[])
{
    start_story(argc, argv);
    restart();
    story_started = 1;
    if (before_first_instruction)
        before_first_instruction();
    interpret();
    if (after_last_instruction)
        after_last_instruction();
    // unload_cache shows the last line, which may bring a status line that
    // reads the story: the story file closes after it.
    close_script();
    close_record();
    flush_player_files();               // shows a failure of their last writes
    unload_cache();
    close_story();
    reset_screen();
    end_run(0);
}

void start_story(int argc, char *argv[])
{
    reset_core_state();
    process_arguments(argc, argv);
    configure(1, 8);
    initialize_screen();
    check_screen_settings();
    load_cache();
}

// Reads the first page of the story file into header, however short the
// file is; a file too short to hold a header is a read error (but for an
// IFF file, whose own checks follow). Nothing past a Blorb's story is read.
static void read_header_page(zbyte_t *header)
{
    memset(header, 0, PAGE_SIZE);
    size_t n = story_length != 0 && story_length < PAGE_SIZE ? (size_t)story_length : (size_t)PAGE_SIZE;
    size_t got = fseek(gfp, story_offset, SEEK_SET) == 0 ? fread(header, 1, n, gfp) : 0;
    if (got < 64 && !(got >= IFF_FORM_HEADER && iff_is(header, "FORM")))
        fatal("Game file read error");
}

void configure(int min_version, int max_version)
{
    zbyte_t header[PAGE_SIZE];

    read_header_page(header);
    h_type = header[0];
    // An executable given as the story: DOS style, or this platform's ELF.
    if ((header[0] == 'M' && header[1] == 'Z') || (header[0] == 'Z' && header[1] == 'M') ||
        (header[0] == 0x7f && header[1] == 'E')) {
        if (analyze_exefile()) {
            read_header_page(header);
            h_type = header[0];
        }
    }
    // A Blorb file: the story is one of its chunks.
    if (iff_is(header, "FORM") && iff_is(header + IFF_CHUNK_HEADER, "IFRS")) {
        analyze_blorb();
        read_header_page(header);
        h_type = header[0];
    }
    GLOBALVER = h_type;
    if (h_type < min_version || h_type > max_version || (header[H_CONFIG] & CONFIG_REFUSED))
        fatal("Wrong game or version");
    if (h_type == 6)
        fatal("This story is for version 6 of the Z-machine; this program plays versions 1 to 5, 7 and 8.");

    auto word = [&](int at) { return (zword_t)((header[at] << 8) | header[at + 1]); };
    if (h_type <= 3) {
        story_scaler = 2;
        property_mask = 0x1f;
        property_size_mask = 0xe0;
    } else {
        story_scaler = 4;
        property_mask = 0x3f;
        property_size_mask = 0x3f;
    }
    length_unit = story_scaler;
    routine_offset = string_offset = 0;
    // Version 7 is version 5's machine with version 6's packed addresses
    // and lengths; version 8 version 5's with packed addresses of 8.
    if (h_type == 7) {
        routine_offset = 8UL * word(0x28);
        string_offset = 8UL * word(0x2a);
        length_unit = 8;
        h_type = 5;
    } else if (h_type == 8) {
        h_type = 5;
        story_scaler = length_unit = 8;
    }
    h_config = header[H_CONFIG];
    h_version = word(2);
    h_data_size = word(4);
    h_start_pc = word(6);
    h_words_offset = word(8);
    h_objects_offset = word(10);
    h_globals_offset = word(12);
    h_restart_size = word(14);
    h_flags = word(16);
    memcpy(h_serial, header + H_SERIAL, sizeof h_serial);
    h_synonyms_offset = word(24);
    h_file_size = word(26);
    h_checksum = word(28);
    h_alternate_alphabet_offset = word(52);
    if (h_file_size == 0)
        h_file_size = get_story_size();
    story_size = (unsigned long)h_file_size * length_unit;
    if (story_length != 0 && story_size > story_length)
        fatal("Damaged Blorb file: the story is shorter than its header says");
    data_size = 0;
}
