// The story's upper window as the window shows it: the grid view, rows of
// cells in a fixed-pitch font above the scrolling text, and the status
// view, the status line of versions 1 to 3 in the status font. Both paint
// a copy of the core's grid (grid_snapshot) that the interpreter thread
// hands over; neither keeps a cursor or a style of its own.
#ifndef BEQUIB_MY_GRID_H
#define BEQUIB_MY_GRID_H

#include <QFont>
#include <QLabel>
#include <QTextCharFormat>
#include <QWidget>
#include <vector>

#include "beio.h"

// Where the grid's columns and rows lie: the lower window's text font
// gives the size of a cell (the width of its digit 0, its line spacing),
// so that the upper window's columns are the core's and line up with the
// text; left is where column 1 begins, the column's left edge.
struct grid_geometry {
    qreal column_width = 8;
    qreal row_height = 16;
    qreal left = 0;
    qreal right = 0;            // the column's right edge, where a bar ends
};

class my_grid : public QWidget {
public:
    explicit my_grid(QWidget *parent);

    // The cell size and the grid's font (a fixed-pitch font whose letters,
    // as tall as those of tallest, fit a cell).
    void set_geometry(const grid_geometry &geometry, const QFont &font);
    static const QString tallest;
    // Shows the rows from first_row to grid.rows of a copy of the grid; no
    // rows hide the view.
    void show_rows(const grid_snapshot &grid, int first_row);
    void clear();
    void hide_cursor();

    // The rows shown, by the story's row numbers, and their columns.
    int first_row() const { return first; }
    int last_row() const { return shown.rows; }
    int columns() const { return shown.columns; }
    QString row_text(int row) const;
    QString cell_text(int row, int column) const;
    QTextCharFormat cell_format(int row, int column) const;
    QRectF cell_rect(int row, int column) const;
    const QFont &cell_font() const { return font; }
    // The cell where a key is read in the upper window; 0, 0 for none.
    int cursor_row() const { return shown.cursor_row; }
    int cursor_column() const { return shown.cursor_column; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // A click of the left button goes to the window as a key, with its cell.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void click(const QMouseEvent *event, int key);

    grid_snapshot shown;
    std::vector<QTextCharFormat> formats;      // per cell of shown
    int first = 1;
    grid_geometry cells;
    QFont font;
    qreal baseline = 0;                 // from the top of a cell
};

// A field of the status line (text between runs of two or more spaces) as
// drawn: where, in which face.
struct status_field {
    int column = 1;     // where it starts in the row
    QString text;       // cut short with an ellipsis where it must be
    QFont face;
    qreal x = 0;
};

class my_status : public QLabel {
public:
    explicit my_status(QWidget *parent);

    // Shows row 1 of a copy of the grid; its text is the row's characters.
    void show_row(const grid_snapshot &grid);
    void set_geometry(const grid_geometry &geometry);
    QTextCharFormat cell_format(int column) const;
    // Where the text of a column begins.
    qreal column_x(int column) const;
    // The row's fields as they are drawn.
    std::vector<status_field> layout() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<grid_cell> row;
    grid_geometry cells;
};

// Whether the grid draws the character itself, as a picture in its cell,
// whatever the fonts have.
bool grid_draws(char32_t c);

// The format of a cell: its style and colours as the text view draws them.
QTextCharFormat cell_format_of(const grid_cell &cell, const QPalette &palette);

#endif
