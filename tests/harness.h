// Test harness: a recording terminal that captures every terminal call,
// scripted input, running a story in-process, and the checks several
// tests share.
#ifndef QUIB_TEST_HARNESS_H
#define QUIB_TEST_HARNESS_H

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extern.h"

#ifndef STORY_DIR
#define STORY_DIR "stories"
#endif
#ifndef SHARED_DIR
#define SHARED_DIR "../shared"
#endif
#ifndef WORK_DIR
#define WORK_DIR "."
#endif

namespace term {

// One scripted input: a typed line, a single key, or a time limit that
// runs out; or a change of the screen's size (rows in key, columns in
// text), made when the next input is asked for, before that input.
// Or keys typed into the core's line editor, as the front ends hand them
// over: a line read ends when a key ends it, or else with its time limit
// run out, to go on with the next keys. Or a click at a cell (row in key,
// column in text; a double click when keys holds 2).
struct input {
    enum kind { LINE, KEY, TIMEOUT, RESIZE, EDIT, CLICK } what;
    std::string text;
    int key;
    std::vector<int> keys = {};
};
input line(const std::string &text);
input key(int code);
input timeout();
input resize(int rows, int columns);
input edit(const std::vector<int> &keys);
input click(int row, int column, bool twice = false);

extern std::deque<input> inputs;     // consumed by input_line and input_character;
                                     // when empty the run stops as at the end of input
extern std::vector<std::string> log; // every terminal call, e.g. "move_cursor 2 1"
extern std::string text;             // the text window in UTF-8, '\n' for each line end
// What codes_to_text answers: the terminal shows every character, and
// reads every one, unless a test says otherwise (ascii_terminal below).
extern bool shows_unicode, reads_unicode;
extern std::vector<std::string> status_grid;   // the core's grid at the end of the run, screen_rows x screen_cols
                                               // ('?' for a character beyond ASCII)
extern std::vector<std::u32string> status_cells;   // the same, each cell's code point
extern std::vector<std::string> status_attr;   // per cell: '0' + the style it was drawn with
extern std::vector<std::string> marks;  // at each input request, the grid's change marks
                                        // ("2:3 5:1": row 2 changed in a window of 3 rows,
                                        // row 5 in one of 1), which it then clears
extern bool in_status;
extern int row, column, attribute;
extern int fit_line_calls;
extern std::vector<int> timeouts;    // the time limit of every input request
extern std::vector<unsigned long> line_read_counts;    // line_reads at every input_line
extern std::atomic<int> lines_scrolled;  // scroll_line calls, for another thread to watch

// Answers of a file dialog, one per file-name prompt while any are left:
// answer 0 with a name chosen, 1 cancelled. With none left the terminal
// has no dialog and the core asks on the screen. Set before run_story,
// which leaves both empty (0) after the run.
struct dialog_answer {
    int answer;
    std::string name;
};
extern std::deque<dialog_answer> dialogs;
extern int capabilities;             // screen_capabilities, set by initialize_screen
extern bool wraps;                   // terminal_wraps, the same
extern int colours[2];               // default_background and default_foreground, the same

void reset();
// Copies the core's grid into status_grid and status_attr (run_story does
// at the end of each run).
void read_grid();
std::string utf8(const std::u32string &characters);
// Calls of a given operation in the log ("scroll_line", "input_character"...).
int count(const std::string &operation);

} // namespace term

// What became of a run of old_main.
struct run_result {
    int status;
    std::string text;       // the text window
    std::string errors;     // standard error
};

// Runs a story in-process with the recording terminal. options come before
// the story name; inputs are consumed in order.
run_result run_story(const std::string &story, const std::vector<std::string> &options = {},
                     const std::vector<term::input> &inputs = {});

// The shared test material beside the source tree (conformance stories,
// benchmarks, other interpreters' saves) is absent from a build of the
// sources alone, as a package is built; the tests skip what needs it.
bool have_shared();
// A path into the shared material, when there is none.
bool missing_shared(const std::string &path);

// The path of a compiled fixture story, and of a file in the test work directory.
std::string fixture(const std::string &name);
std::string work_file(const std::string &name);
std::string read_file(const std::string &path);

// Story files made from fixtures: writing a file, bytes from hex digits
// ("80 5a01 c1", spaces ignored), counting a byte string's occurrences,
// and the big-endian word at a byte offset.
void write_file(const std::string &path, const std::string &content);
std::string hex(const std::string &digits);
int occurrences(const std::string &haystack, const std::string &needle);
unsigned word_at(const std::string &bytes, unsigned long at);
void set_word_at(std::string &bytes, unsigned long at, unsigned value);

// A story file's length in bytes, as its header gives it.
unsigned long header_length(const std::string &story);

// The story's bytes with header word 6 (the start pc) moved to the one
// occurrence of marker, so that the run starts there with no routine
// frame; empty when marker does not occur exactly once.
std::string start_at(const std::string &story, const std::string &marker);

// The name of run_from's copy of a story: "<suite>.<test>.start_at_<story>".
std::string start_at_name(const std::string &story);

// Runs a copy of the story file at path (written to the work directory)
// that starts at marker; status -1 and no text when the marker is not
// found exactly once.
run_result run_from(const std::string &path, const std::string &marker,
                    const std::vector<std::string> &options = {},
                    const std::vector<term::input> &inputs = {});

// Scripted inputs: one typed line for each string.
std::vector<term::input> lines(const std::vector<std::string> &typed);

// The path of name in the work directory, with no file there.
std::string fresh(const std::string &name);

// Writes content to name in the work directory; returns its path.
std::string work_copy(const std::string &name, const std::string &content);

// The fixture save_game, a small command loop, in a version.
std::string save_game(int version);

// The cases a fixture prints as <name>[text], or as <name> and text up to
// the line end, by name.
std::map<std::string, std::string> tagged_cases(const std::string &text);

// Text that must hold, or must lack, a needle; a failure shows both.
#define EXPECT_HAS(text, needle) \
    EXPECT_NE((text).find(needle), std::string::npos) << "wanted: " << (needle) << "\nin:\n" << (text)
#define EXPECT_LACKS(text, needle) \
    EXPECT_EQ((text).find(needle), std::string::npos) << "unwanted: " << (needle) << "\nin:\n" << (text)

// The VM fixtures (vm_*.inf) begin case n with the marker jz $5Ann ?rtrue;
// these are its bytes.
std::string marker(int n);

// A story that runs its own checks, and the summary line it prints when
// all of them pass ("arith: 164 passed, 0 failed").
struct story_checks {
    std::string story;
    std::string summary;
};

// Runs each story: status 0 and the summary line in its text. also, when
// given, makes further checks on the story's result.
void expect_checks_pass(const std::vector<story_checks> &cases,
                        const std::function<void(const std::string &story, const run_result &)> &also = {});

// A case of a VM fixture that ends the run with a fatal error: the number
// of its marker, the message, and the version it is built for (3 or 5; 0
// for both).
struct fatal_case {
    int marker;
    const char *message;
    int versions = 0;
};

// Runs the fixtures name.z3 and name.z5 from the marker of each case
// built for them: status 1, "Fatal error: MESSAGE (PC = " at the start of
// a line of standard error, and no "not reached" in the text.
void expect_fatal_errors(const std::string &name, const std::vector<fatal_case> &cases);

// The recording terminal as one that shows (and, unless reads is true,
// reads) nothing beyond ASCII, for the runs made while it lives.
struct ascii_terminal {
    explicit ascii_terminal(bool reads = false)
    {
        term::shows_unicode = false;
        term::reads_unicode = reads;
    }
    ~ascii_terminal() { term::shows_unicode = term::reads_unicode = true; }
    ascii_terminal(const ascii_terminal &) = delete;
    ascii_terminal &operator=(const ascii_terminal &) = delete;
};

// Caps the page cache at n blocks for the runs made while it lives.
struct cache_cap {
    explicit cache_cap(unsigned long n) { cache_block_limit = n; }
    ~cache_cap() { cache_block_limit = 0; }
    cache_cap(const cache_cap &) = delete;
    cache_cap &operator=(const cache_cap &) = delete;
};

#endif
