// Included before every file of the core in fuzzing builds: the core's
// file operations become the guards of fuzz_files.cpp. The system headers
// come first, so that their own declarations keep the real names.
#ifndef QUIB_FUZZ_FILES_H
#define QUIB_FUZZ_FILES_H

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
FILE *quib_fuzz_fopen(const char *name, const char *mode);
int quib_fuzz_rename(const char *from, const char *to);
int quib_fuzz_unlink(const char *name);
int quib_fuzz_mkstemp(char *name);
int quib_fuzz_open(const char *name, int flags, ...);
int quib_fuzz_stat(const char *name, struct stat *status);
int quib_fuzz_lstat(const char *name, struct stat *status);
ssize_t quib_fuzz_readlink(const char *name, char *buffer, size_t size);
int quib_fuzz_truncate(const char *name, off_t length);
extern const char *quib_fuzz_sandbox;   // the fuzz run's directory; null: no guard
}

#define fopen quib_fuzz_fopen
#define rename quib_fuzz_rename
#define unlink quib_fuzz_unlink
#define mkstemp quib_fuzz_mkstemp
// Calls only: "struct stat" keeps its name.
#define open(...) quib_fuzz_open(__VA_ARGS__)
#define stat(name, status) quib_fuzz_stat(name, status)
#define lstat(name, status) quib_fuzz_lstat(name, status)
#define readlink(name, buffer, size) quib_fuzz_readlink(name, buffer, size)
#define truncate(name, length) quib_fuzz_truncate(name, length)

#endif
