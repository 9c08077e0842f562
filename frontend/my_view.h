// The story text view: read-only text that forwards single-byte keys to
// the window and swallows everything else that is sent to it.
#ifndef BEQUIB_MY_VIEW_H
#define BEQUIB_MY_VIEW_H

#include <QPlainTextEdit>

class my_view : public QPlainTextEdit {
public:
    my_view(QWidget *parent, QObject *target);
    ~my_view() override;

    // Drops that reach the view itself: noted on standard output and not
    // passed on.
    void MessageReceived(QEvent *message);

    // The bytes a key event stands for (at most 4), and their count.
    static int key_bytes(const QKeyEvent *event, char *bytes);

    // The window that receives 'keyd' and 'keyu'.
    QObject *target_looper;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void KeyDown(const char *bytes, int numBytes);
    void KeyUp(const char *bytes, int numBytes);
};

#endif
