// The application: registers the program and creates its one window.
#ifndef BEQUIB_MY_APP_H
#define BEQUIB_MY_APP_H

#include <QApplication>

// The program's signature; the application's name is taken from it.
extern const char app_signature[];

class my_app : public QApplication {
public:
    my_app(int &argc, char **argv, const char *story_path);
    ~my_app() override;

    bool QuitRequested();
    // Runs the event loop; a library that ends the program from inside it
    // (Qt's xcb platform calls exit(1) when the X connection breaks) gets
    // the game kept first, and the program ends at once with status 1,
    // without taking apart what the interpreter thread still waits on.
    int play();

protected:
    bool event(QEvent *event) override;

private:
    // SIGTERM, SIGINT and SIGHUP close the window, as the player would.
    void close_on_signals();
};

#endif
