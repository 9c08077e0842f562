// The story text view: read-only text that forwards keys to the window as
// the Z-machine's key codes, shows where the input goes, and takes story
// files dropped on it. Its paragraphs wrap at its own width, in a column
// centred between margins.
#ifndef BEQUIB_MY_VIEW_H
#define BEQUIB_MY_VIEW_H

#include <QTextEdit>
#include <QTextCharFormat>

#include "beio.h"

class my_view : public QTextEdit {
public:
    my_view(QWidget *parent, QObject *target);
    ~my_view() override;

    // Drops that reach the view itself and hold no story file: noted on
    // standard output and not passed on.
    void MessageReceived(QEvent *message);

    // The code of a key, as the line editor takes it: the Z-machine's
    // (Enter 13, Backspace 8, Tab 9, Escape 27, the cursor keys 129 to
    // 132, F1 to F12 133 to 144, the keypad's digits 145 to 154, a
    // character as its Unicode code point), and the
    // editor's own for Home, End and Delete (EDIT_HOME, EDIT_END,
    // EDIT_DELETE_FORWARD); -1 for a key that has none. Every key of the
    // view is translated here and only here.
    static int key_code(const QKeyEvent *event);
    // What the story's single-key read gets for a key_code: Delete is
    // Backspace (8), Home and End have no code (-1).
    static int single_key(int code);

    // The format of text in a style, in this view's colours and fonts.
    QTextCharFormat format_of(const run_style &style) const;

    // The cursor where the input goes, at a position of the document;
    // -1 hides it.
    void show_input_cursor(int position);
    int input_cursor() const { return cursor_position; }
    QRect input_cursor_rect() const;

    // Pixels of a text line that show without being cut off, in the
    // view's current size.
    qreal line_room() const;

    // Puts the text in a column of that width (or the viewport's, if less)
    // centred between margins of at least margin, with room of vpad above
    // and below; the area beside it is the view's. Returns the column's
    // left edge, in the view's coordinates.
    qreal set_column(qreal width, qreal margin, qreal vpad);
    // Whether the end of the text is in view, and brings it there: kept
    // there while the layout goes on changing the view's height, until new
    // text comes (forget_end) or the player scrolls away.
    bool showing_end() const;
    void show_end();
    void forget_end() { end_held = false; }
    QMargins column_margins() const { return viewportMargins(); }
    // The fixed-pitch face of the lower window's fixed text, with the
    // letter spacing that puts each character on a cell of the grid.
    void set_fixed_face(const QFont &face, qreal spacing);
    const QFont &fixed_face() const { return fixed; }
    qreal fixed_spacing() const { return spacing; }

    // The window that receives 'keyd' and 'keyu'.
    QObject *target_looper;

    // Width of the input cursor in pixels.
    static constexpr int cursor_width = 2;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void KeyDown(int key);
    void KeyUp(int key);
    void click(const QMouseEvent *event, int key);

    int cursor_position = -1;
    bool end_held = false;
    QFont fixed;
    qreal spacing = 0;
};

// The format of text in a style, in a palette's colours: bold, italic,
// the fixed-pitch face (without it, the family the system calls fixed),
// the story's colours, reverse video.
QTextCharFormat text_format(const run_style &style, const QPalette &palette, const QFont *fixed = nullptr,
                            qreal spacing = 0);

// The colour of a story's colour number, 2 to 9; any other is the default.
QColor story_colour(int number, const QColor &default_colour);

// The story's colour number (2 to 9) nearest to a colour.
int story_colour_number(const QColor &colour);

// The story file among the files of a drop, if any.
QString dropped_story(const QMimeData *data);

// Keeps the end of the text in view across a change of layout (a width,
// a face, margins), when the view showed it before: a new layout is not
// new text, and the input line stays where the player reads.
class end_kept_in_view {
public:
    explicit end_kept_in_view(my_view *view) : view(view), at_end(view->showing_end()) {}
    ~end_kept_in_view()
    {
        if (at_end)
            view->show_end();
    }
    end_kept_in_view(const end_kept_in_view &) = delete;
    end_kept_in_view &operator=(const end_kept_in_view &) = delete;

private:
    my_view *view;
    bool at_end;
};

#endif
