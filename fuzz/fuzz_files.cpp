// Fuzzing builds compile the core with its file operations renamed to
// these guards, so that no name a story, a typed line or a command file
// makes up can reach a file outside the fuzz run's directory. A name
// without '/' is taken inside that directory, a name inside it is kept,
// and every other name fails as if the file could not be opened. With no
// directory set (the console program of a fuzzing build) they pass every
// name through.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "fuzz_files.h"

#undef fopen
#undef rename
#undef unlink
#undef mkstemp
#undef open
#undef stat
#undef lstat
#undef readlink
#undef truncate

const char *quib_fuzz_sandbox = nullptr;

namespace {

// The name the operation may use, or false when it must fail.
bool guarded(const char *name, std::string *path)
{
    if (quib_fuzz_sandbox == nullptr) {
        *path = name;
        return true;
    }
    size_t prefix = strlen(quib_fuzz_sandbox);
    const char *file = name;
    if (strncmp(name, quib_fuzz_sandbox, prefix) == 0 && name[prefix] == '/')
        file = name + prefix + 1;
    if (*file == 0 || strchr(file, '/') != nullptr || strcmp(file, ".") == 0 || strcmp(file, "..") == 0) {
        errno = EACCES;
        return false;
    }
    *path = std::string(quib_fuzz_sandbox) + "/" + file;
    return true;
}

} // namespace

// The core's headers declared these with C linkage.
extern "C" {

FILE *quib_fuzz_fopen(const char *name, const char *mode)
{
    std::string path;
    return guarded(name, &path) ? fopen(path.c_str(), mode) : nullptr;
}

int quib_fuzz_rename(const char *from, const char *to)
{
    std::string a, b;
    if (!guarded(from, &a) || !guarded(to, &b))
        return -1;
    return rename(a.c_str(), b.c_str());
}

int quib_fuzz_unlink(const char *name)
{
    std::string path;
    return guarded(name, &path) ? unlink(path.c_str()) : -1;
}

int quib_fuzz_open(const char *name, int flags, ...)
{
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    std::string path;
    return guarded(name, &path) ? open(path.c_str(), flags, mode) : -1;
}

int quib_fuzz_stat(const char *name, struct stat *status)
{
    std::string path;
    return guarded(name, &path) ? stat(path.c_str(), status) : -1;
}

int quib_fuzz_lstat(const char *name, struct stat *status)
{
    std::string path;
    return guarded(name, &path) ? lstat(path.c_str(), status) : -1;
}

ssize_t quib_fuzz_readlink(const char *name, char *buffer, size_t size)
{
    std::string path;
    return guarded(name, &path) ? readlink(path.c_str(), buffer, size) : -1;
}

int quib_fuzz_truncate(const char *name, off_t length)
{
    std::string path;
    return guarded(name, &path) ? truncate(path.c_str(), length) : -1;
}

// The template's last six characters come back as mkstemp chose them.
int quib_fuzz_mkstemp(char *name)
{
    std::string path;
    if (!guarded(name, &path))
        return -1;
    int fd = mkstemp(path.data());
    if (fd >= 0) {
        size_t n = strlen(name);
        if (n >= 6)
            memcpy(name + n - 6, path.data() + path.size() - 6, 6);
    }
    return fd;
}

} // extern "C"
