// The story text view. Keys travel to the window as 'keyd' and 'keyu'
// messages of one byte each; the view's own editing never sees them.
#include "my_view.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "my_window.h"

my_view::my_view(QWidget *parent, QObject *target) : QPlainTextEdit(parent), target_looper(target)
{
    setObjectName("List");
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setUndoRedoEnabled(false);
    setAcceptDrops(true);
}

my_view::~my_view() = default;

int my_view::key_bytes(const QKeyEvent *event, char *bytes)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: bytes[0] = 10; return 1;
    case Qt::Key_Backspace: bytes[0] = 8; return 1;
    case Qt::Key_Delete: bytes[0] = 127; return 1;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: bytes[0] = 9; return 1;
    case Qt::Key_Escape: bytes[0] = 27; return 1;
    case Qt::Key_Left: bytes[0] = 28; return 1;
    case Qt::Key_Right: bytes[0] = 29; return 1;
    case Qt::Key_Up: bytes[0] = 30; return 1;
    case Qt::Key_Down: bytes[0] = 31; return 1;
    default: break;
    }
    QByteArray utf8 = event->text().toUtf8();
    memcpy(bytes, utf8.constData(), std::min<size_t>(utf8.size(), 4));
    return (int)utf8.size();
}

void my_view::keyPressEvent(QKeyEvent *event)
{
    char bytes[4];
    int count = key_bytes(event, bytes);
    KeyDown(bytes, count);
    event->accept();
}

void my_view::keyReleaseEvent(QKeyEvent *event)
{
    char bytes[4];
    int count = key_bytes(event, bytes);
    KeyUp(bytes, count);
    event->accept();
}

// Keys of several bytes (any character beyond ASCII) are dropped.
void my_view::KeyDown(const char *bytes, int numBytes)
{
    if (numBytes == 1)
        QCoreApplication::postEvent(target_looper,
                                    new window_message(MSG_KEY_DOWN, { { "key", (qint8)bytes[0] } }));
}

void my_view::KeyUp(const char *bytes, int numBytes)
{
    if (numBytes == 1)
        QCoreApplication::postEvent(target_looper,
                                    new window_message(MSG_KEY_UP, { { "key", (qint8)bytes[0] } }));
}

void my_view::MessageReceived(QEvent *message)
{
    (void)message;
    fputs("my_view::MessageReceived\n", stdout);
    fflush(stdout);
}

void my_view::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

void my_view::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void my_view::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void my_view::dropEvent(QDropEvent *event)
{
    MessageReceived(event);
    event->acceptProposedAction();
}

bool my_view::focusNextPrevChild(bool next)
{
    (void)next;
    return false;
}
