// The application: its name comes from the program's signature; it makes
// the one window and always agrees to quit.
#include "my_app.h"

#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "beio.h"
#include "my_window.h"

// Signals and sudden exits both end up as an orderly close. A signal handler only writes a byte to
// a socket pair; a notifier in the event loop reads it and closes the window as ordinary Qt code.
// A library's exit() during play reaches an atexit handler, which keeps the game and leaves by
// _exit.
const char app_signature[] = "application/x-vnd.my_BeQuib";

namespace {

int signal_sockets[2] = { -1, -1 };

// Set while play runs the event loop.
std::atomic<bool> in_event_loop{ false };

void exit_from_event_loop()
{
    // The handler stays registered after the loop, so a normal exit must pass through it
    // untouched.
    if (!in_event_loop.load())
        return;
    // Widgets may be used only on their own thread; an exit called from another thread keeps
    // nothing.
    if (win && QThread::currentThread() == win->thread())
        win->keep_game_on_close();
    fflush(stdout);
    fflush(stderr);
    _exit(1);
}

void note_signal(int)
{
    char byte = 1;
    // write may be called inside a signal handler; Qt's functions may not.
    ssize_t written = write(signal_sockets[0], &byte, 1);
    (void)written;
}

} // namespace

my_app::my_app(int &argc, char **argv, const char *story_path) : QApplication(argc, argv)
{
    // The part after the last dot: "my_BeQuib".
    QString signature = app_signature;
    setApplicationName(signature.section('.', -1));
    setDesktopFileName("bequib");      // the installed desktop entry, bequib.desktop
    win = new my_window(QRect(100, 100, 581, 401), story_path);
    close_on_signals();
}

my_app::~my_app()
{
    // The window must go while the QApplication base still exists.
    delete win;
    win = nullptr;
}

int my_app::play()
{
    static bool registered = std::atexit(exit_from_event_loop) == 0;
    (void)registered;
    in_event_loop = true;
    int status = exec();
    in_event_loop = false;
    return status;
}

bool my_app::QuitRequested()
{
    return true;
}

bool my_app::event(QEvent *event)
{
    if (event->type() == QEvent::Quit && !QuitRequested()) {
        event->ignore();
        return true;
    }
    return QApplication::event(event);
}

void my_app::close_on_signals()
{
    // Without the sockets the signals keep their former action.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signal_sockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(signal_sockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char byte;
        ssize_t got = read(signal_sockets[1], &byte, 1);
        (void)got;
        if (win)
            win->close();
    });
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        sigaction(number, &action, nullptr);
}
