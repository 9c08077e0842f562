// The fuzz harnesses' shared parts: the fuzz terminal with its scripted
// input, the private directory the runs use for their files, and one run
// of the core.
#ifndef QUIB_FUZZ_H
#define QUIB_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Scripted input, consumed by input_line and input_character. Each line
// request takes the bytes up to the next '\n' or '\r' ('/' arrives as
// '_'); a line that starts with 0xff is a time limit running out (only when
// the request has one), one that starts with 0xfe ends with the key in the
// byte after it instead of Enter. Each key request takes one byte, 0xff
// being a time limit that runs out. When the script is used up the run
// stops as at the end of input. "[MORE]" pauses take no input. A byte from
// 0xa0 up is that character of Latin-1 (0xe4 is U+00E4), which the core
// turns into ZSCII; the bytes below are codes as they are.
void set_script(const uint8_t *data, size_t size);

// The run's private directory (made on first use, removed at exit) and a
// file in it. In fuzzing builds the core can open no file outside it.
const std::string &sandbox();
std::string sandbox_file(const std::string &name);
void clean_sandbox();                   // removes every file in it
void write_file(const std::string &path, const uint8_t *data, size_t size);
std::string read_file(const std::string &path);

// A compiled fixture story ("fuzz_restore.z5", say), read once and kept;
// a fixture that cannot be read ends the process.
const std::string &fixture_story(const std::string &name);

// Runs old_main with these arguments ("quib" comes first) until it ends,
// then frees everything the core holds. Returns the exit status the run
// ended with (0 or 1).
int run(const std::vector<std::string> &arguments);

// Bounds each run in fuzzing builds (other builds have none): the
// instructions it may execute (QUIB_FUZZ_LIMIT in the environment changes
// it) and, beside it, two seconds of processor time. The random seed is
// fixed.
enum { INSTRUCTION_LIMIT = 200000, RANDOM_SEED = 12345 };

// The status of the last run, for the replay program.
extern int last_status;

} // namespace fuzz

#endif
