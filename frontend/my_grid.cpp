// The upper window's views: each paints a copy of the core's grid, cell by
// cell at the core's columns, in the formats the text view gives the same
// styles.
#include "my_grid.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "my_view.h"

namespace {

// Paints the upper window from copies of the core's grid, so that a repaint needs nothing from the
// interpreter thread. Showing a snapshot or setting the geometry stores it and asks for a repaint,
// and paintEvent works from what was stored. Rows and columns count from 1. The grid view may
// start below row 1, yet keeps the whole snapshot: look-ups use the story's row numbers, and only
// positions on screen subtract first.
QString character(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The font a format asks for, from the view's own.
QFont styled(const QFont &base, const QTextCharFormat &format)
{
    QFont font = base;
    font.setBold(format.fontWeight() >= QFont::Bold);
    font.setItalic(format.fontItalic());
    return font;
}

// A format without a foreground brush takes the palette's text colour.
QColor foreground(const QTextCharFormat &format, const QPalette &palette)
{
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                            : palette.color(QPalette::Text);
}

} // namespace

QTextCharFormat cell_format_of(const grid_cell &cell, const QPalette &palette)
{
    run_style style;
    // The fixed bit is added whatever the story's style, since a cell has the same width in each
    // format.
    style.style = cell.style | STYLE_FIXED;
    style.foreground = cell.foreground;
    style.background = cell.background;
    return text_format(style, palette);
}

// ---------------------------------------------------------------- my_grid

const QString my_grid::tallest = QString::fromUtf8("\xc3\x89Mgjpqy");

my_grid::my_grid(QWidget *parent) : QWidget(parent)
{
    setObjectName("Grid");
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // The width is left to the layout, so that a wide grid can't force the window wider; the
    // height is the one setFixedHeight gives.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(0);
    hide();
}

void my_grid::set_geometry(const grid_geometry &geometry, const QFont &grid_font)
{
    cells = geometry;
    font = grid_font;
    // The letters' box in the middle of the cell.
    QRectF letters = QFontMetricsF(font).tightBoundingRect(tallest);
    // The box is measured from the baseline, so its top is negative. With a row height of 16 and
    // letters from -10 to 2, the baseline is (16 - 12) / 2 + 10 = 12, and the letters fill 2 to
    // 14.
    baseline = (cells.row_height - letters.height()) / 2 - letters.top();
    int rows = shown.rows >= first ? shown.rows - first + 1 : 0;
    // Rounded up so that the last row isn't cut: 3 rows of 15.5 pixels need 47. The height is
    // worked out here and in show_rows, so the two may be called in either order.
    setFixedHeight((int)std::ceil(rows * cells.row_height));
    update();
}

void my_grid::show_rows(const grid_snapshot &grid, int first_row)
{
    shown = grid;
    first = first_row;
    // One format for each cell of the snapshot, rows above first included, so that cell_format can
    // use the same index as grid_snapshot::at. They hold the palette's state at this call; a later
    // palette shows in them only after another show_rows.
    formats.assign(shown.cells.size(), QTextCharFormat());
    for (size_t i = 0; i < shown.cells.size(); i++)
        formats[i] = cell_format_of(shown.cells[i], palette());
    int rows = shown.rows >= first ? shown.rows - first + 1 : 0;
    setFixedHeight((int)std::ceil(rows * cells.row_height));
    setVisible(rows > 0);
    update();
}

void my_grid::clear()
{
    // An empty snapshot has 0 rows, fewer than first, which gives height 0, hides the view and
    // drops the cursor.
    show_rows(grid_snapshot{}, 1);
}

void my_grid::hide_cursor()
{
    if (shown.cursor_row == 0)
        return;
    shown.cursor_row = shown.cursor_column = 0;
    update();
}

QString my_grid::row_text(int row) const
{
    QString text;
    for (int c = 1; c <= shown.columns; c++)
        text += cell_text(row, c);
    return text;
}

QString my_grid::cell_text(int row, int column) const
{
    // Rows above first count as outside although the snapshot holds them; row_text of such a row
    // is therefore empty.
    if (row < first || row > shown.rows || column < 1 || column > shown.columns)
        return QString();
    return character(shown.at(row, column).ch);
}

QTextCharFormat my_grid::cell_format(int row, int column) const
{
    if (row < first || row > shown.rows || column < 1 || column > shown.columns)
        return QTextCharFormat();
    return formats[(size_t)(row - 1) * shown.columns + column - 1];
}

QRectF my_grid::cell_rect(int row, int column) const
{
    // Not checked against the grid's size, unlike the look-ups above.
    return QRectF(cells.left + (column - 1) * cells.column_width, (row - first) * cells.row_height,
                  cells.column_width, cells.row_height);
}

// Backgrounds first, a run of cells of one colour at a time (no seams
// between cells), then each character at the start of its cell.
void my_grid::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setClipRect(event->rect());
    for (int r = first; r <= shown.rows; r++) {
        for (int c = 1; c <= shown.columns;) {
            QTextCharFormat format = cell_format(r, c);
            int end = c + 1;
            if (format.hasProperty(QTextFormat::BackgroundBrush)) {
                QColor colour = format.background().color();
                // If columns 1 to 10 are red and 11 is not, end stops at 11 and one rectangle of
                // 10 column widths is filled. A cell without a background brush is stepped over
                // singly and shows the widget's own base colour.
                while (end <= shown.columns && cell_format(r, end).hasProperty(QTextFormat::BackgroundBrush) &&
                       cell_format(r, end).background().color() == colour)
                    end++;
                QRectF first_cell = cell_rect(r, c);
                QRectF run(first_cell.topLeft(), QSizeF((end - c) * cells.column_width, cells.row_height));
                painter.fillRect(run, colour);
            }
            c = end;
        }
        // A second pass over the row, since a letter that reaches into the next cell would be
        // covered by that cell's background if both were painted together.
        for (int c = 1; c <= shown.columns; c++) {
            char32_t ch = shown.at(r, c).ch;
            if (ch == ' ' || ch == 0)
                continue;
            QTextCharFormat format = cell_format(r, c);
            painter.setFont(styled(font, format));
            painter.setPen(foreground(format, palette()));
            QRectF cell = cell_rect(r, c);
            painter.drawText(QPointF(cell.left(), cell.top() + baseline), character(ch));
        }
    }
    // Painted last, over the letters. A cursor row of 0 lies before first, so no cursor is drawn.
    if (shown.cursor_row >= first && shown.cursor_row <= shown.rows && shown.cursor_column >= 1 &&
        shown.cursor_column <= shown.columns) {
        QRectF cell = cell_rect(shown.cursor_row, shown.cursor_column);
        painter.fillRect(QRectF(cell.topLeft(), QSizeF(my_view::cursor_width, cell.height())),
                         palette().color(QPalette::Text));
    }
}

// ---------------------------------------------------------------- my_status

my_status::my_status(QWidget *parent) : QLabel(parent)
{
    // Keeps characters such as < and & in the story's text from being read as markup.
    setTextFormat(Qt::PlainText);
}

void my_status::show_row(const grid_snapshot &grid)
{
    row.clear();
    QString text;
    if (grid.rows >= 1)
        for (int c = 1; c <= grid.columns; c++) {
            row.push_back(grid.at(1, c));
            text += character(grid.at(1, c).ch);
        }
    setText(text);
    // The same characters may come with new styles or colours, so a repaint is asked for even when
    // the text is unchanged.
    update();
}

void my_status::set_geometry(const grid_geometry &geometry)
{
    cells = geometry;
    update();
}

QTextCharFormat my_status::cell_format(int column) const
{
    if (column < 1 || column > (int)row.size())
        return QTextCharFormat();
    return cell_format_of(row[column - 1], palette());
}

qreal my_status::column_x(int column) const
{
    // Uses the grid's column width, not the status font's, so that fields stand over the columns
    // of the text below.
    return cells.left + (column - 1) * cells.column_width;
}

// The line in the status font, laid out for the window's width: its
// background that of its first cell, and each field (text between runs of
// two or more spaces) starting at its own column, so that what the core
// puts at the right edge of the screen is at the right edge of the view.
void my_status::paintEvent(QPaintEvent *event)
{
    if (row.empty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QTextCharFormat first = cell_format(1);
    if (first.hasProperty(QTextFormat::BackgroundBrush))
        painter.fillRect(rect(), first.background().color());
    QFontMetricsF metrics(font());
    // Centres the line: a height of 20 with a font 16 high and an ascent of 12 puts the baseline
    // at 2 + 12 = 14.
    qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    int columns = (int)row.size();
    for (int c = 1; c <= columns;) {
        if (row[c - 1].ch == ' ') {
            c++;
            continue;
        }
        int end = c;
        QString field;
        // A field ends at a space that is followed by another or is in the last column; testing
        // end == columns first keeps row[end] inside the row. In "West of House   Score: 0" the
        // first field stops at column 14 and the second starts at 17, its single space kept.
        while (end <= columns && !(row[end - 1].ch == ' ' && (end == columns || row[end].ch == ' '))) {
            field += character(row[end - 1].ch);
            end++;
        }
        // The whole field takes the format of its first cell, and of the style only italics change
        // the font.
        QTextCharFormat format = cell_format(c);
        QFont shown_font = font();
        if (format.fontItalic())
            shown_font.setItalic(true);
        painter.setFont(shown_font);
        painter.setPen(foreground(format, palette()));
        painter.drawText(QPointF(column_x(c), baseline), field);
        c = end;
    }
}
