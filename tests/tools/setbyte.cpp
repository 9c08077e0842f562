// setbyte FILE OFFSET VALUE: overwrites one byte of FILE (used to turn a
// version-3 story into a version-1 or version-2 fixture).
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        fprintf(stderr, "usage: setbyte FILE OFFSET VALUE\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "r+b");
    if (f == nullptr || fseek(f, strtol(argv[2], nullptr, 0), SEEK_SET) != 0 ||
        fputc((int)strtol(argv[3], nullptr, 0), f) == EOF || fclose(f) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
