/* hold_fsync: a library preloaded into a program under test. With
 * QUIB_TEST_HOLD_FSYNC naming a FIFO, each fsync writes one byte to the
 * FIFO (which waits for its reader) and then waits for a signal, so that
 * a test can signal the program at that moment, a save's new file
 * written and not yet renamed; a signal the program handles and returns
 * from lets the fsync go on. Without it, fsync is the system's. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

int fsync(int fd)
{
    const char *fifo = getenv("QUIB_TEST_HOLD_FSYNC");
    if (fifo != NULL) {
        int f = open(fifo, O_WRONLY);
        if (f >= 0) {
            ssize_t ignored = write(f, "h", 1);
            (void)ignored;
            close(f);
        }
        pause();
    }
    return (int)syscall(SYS_fsync, fd);
}
