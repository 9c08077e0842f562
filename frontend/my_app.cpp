// The application: its name comes from the program's signature; it makes
// the one window and always agrees to quit.
#include "my_app.h"

#include "beio.h"
#include "my_window.h"

const char app_signature[] = "application/x-vnd.my_BeQuib";

my_app::my_app(int &argc, char **argv, const char *story_path) : QApplication(argc, argv)
{
    QString signature = app_signature;
    setApplicationName(signature.section('.', -1));
    setDesktopFileName(signature.section('/', -1));
    win = new my_window(QRect(100, 100, 581, 401), story_path);
}

my_app::~my_app()
{
    delete win;
    win = nullptr;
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
