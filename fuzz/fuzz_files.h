// Included before every file of the core in fuzzing builds: the core's
// file operations become the guards of fuzz_files.cpp. The system headers
// come first, so that their own declarations keep the real names.
#ifndef QUIB_FUZZ_FILES_H
#define QUIB_FUZZ_FILES_H

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" {
FILE *quib_fuzz_fopen(const char *name, const char *mode);
int quib_fuzz_rename(const char *from, const char *to);
int quib_fuzz_unlink(const char *name);
int quib_fuzz_mkstemp(char *name);
extern const char *quib_fuzz_sandbox;   // the fuzz run's directory; null: no guard
}

#define fopen quib_fuzz_fopen
#define rename quib_fuzz_rename
#define unlink quib_fuzz_unlink
#define mkstemp quib_fuzz_mkstemp

#endif
