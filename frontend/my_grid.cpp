// The upper window's views: each paints a copy of the core's grid, cell by
// cell at the core's columns, in the formats the text view gives the same
// styles.
#include "my_grid.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "my_view.h"
#include "my_window.h"

namespace {

// A cell's character; none for the right half of a wide character.
QString character(char32_t c)
{
    return c == WIDE_RIGHT_HALF ? QString() : QString::fromUcs4(&c, 1);
}

// The font a format asks for, from the view's own.
QFont styled(const QFont &base, const QTextCharFormat &format)
{
    QFont font = base;
    font.setBold(format.fontWeight() >= QFont::Bold);
    font.setItalic(format.fontItalic());
    return font;
}

// A cell's rectangle in whole pixels, so that neighbouring cells share
// their edges.
QRect pixel_cell(const QRectF &cell)
{
    int left = (int)std::lround(cell.left()), top = (int)std::lround(cell.top());
    return QRect(left, top, (int)std::lround(cell.right()) - left, (int)std::lround(cell.bottom()) - top);
}

// A format without a foreground brush takes the palette's text colour.
QColor foreground(const QTextCharFormat &format, const QPalette &palette)
{
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                            : palette.color(QPalette::Text);
}

// The runes of font 3 as straight strokes, on a lattice seven points wide
// (x 0 to 6) and fourteen high (y 0 to d in hex) set in the middle of the
// cell: each point its x and y, points of a polyline apart by spaces,
// polylines by "|". Most runes have a stave, a stroke down the lattice's
// full height.
const std::pair<char32_t, const char *> runes[] = {
    { 0x16aa, "00 0d|00 32 60|03 36" },         // a ac
    { 0x16d2, "10 1d|10 53 16 5a 1d" },         // b beorc
    { 0x16b3, "00 0d|07 6d" },                  // c cen
    { 0x16de, "00 0d|60 6d|01 6c|61 0c" },      // d daeg
    { 0x16d6, "00 0d|60 6d|00 35 60" },         // e eh
    { 0x16a0, "00 0d|03 30|06 60" },            // f feoh
    { 0x16b7, "00 6d|60 0d" },                  // g gyfu
    { 0x16bb, "00 0d|60 6d|04 66|07 69" },      // h haegl
    { 0x16c1, "30 3d" },                        // i is
    { 0x16c3, "31 04 37|36 69 3c" },            // j jeran
    { 0x16b2, "52 16 5a" },                     // k kauna
    { 0x16da, "10 1d|10 65" },                  // l lagu
    { 0x16d7, "00 0d|60 6d|00 66|60 06" },      // m man
    { 0x16be, "30 3d|03 69" },                  // n nyd
    { 0x16df, "0d 65 31 05 6d" },               // o ethel
    { 0x16c8, "00 0d|00 33 60|0d 3a 6d" },      // p peorth
    { 0x16e9, "50 5d|50 14 58" },               // q
    { 0x16b1, "00 0d|00 55 19 6d" },            // r rad
    { 0x16cb, "10 18 54 5d" },                  // s sigel
    { 0x16cf, "30 3d|03 30 63" },               // t tir
    { 0x16a2, "10 1d|10 65 6d" },               // u ur
    { 0x16a1, "00 0d|02 20|04 40|06 60" },      // v
    { 0x16b9, "10 1d|10 54 18" },               // w wynn
    { 0x16ea, "10 18 54 5d|02 22|4a 6a" },      // x
    { 0x16e6, "30 3d|0d 37 6d" },               // y yr
    { 0x16c9, "30 3d|00 36 60" },               // z eolhx
};

// Box drawing's light lines: arms from the middle to the edges.
enum { LEFT = 1, RIGHT = 2, UP = 4, DOWN = 8 };
const std::pair<char32_t, int> lines[] = {
    { 0x2500, LEFT | RIGHT }, { 0x2502, UP | DOWN },           { 0x250c, RIGHT | DOWN },
    { 0x2510, LEFT | DOWN },  { 0x2514, RIGHT | UP },          { 0x2518, LEFT | UP },
    { 0x251c, UP | DOWN | RIGHT }, { 0x2524, UP | DOWN | LEFT }, { 0x252c, LEFT | RIGHT | DOWN },
    { 0x2534, LEFT | RIGHT | UP }, { 0x253c, LEFT | RIGHT | UP | DOWN },
};

// A line's arms; 0 for another character.
int line_arms(char32_t c)
{
    for (const auto &[character, arms] : lines)
        if (character == c)
            return arms;
    return 0;
}

const char *rune_of(char32_t c)
{
    for (const auto &[character, strokes] : runes)
        if (character == c)
            return strokes;
    return nullptr;
}

// A rune's strokes in the middle of the cell, as wide as a box line.
// Lattice points fall on pixel centres, so that upright strokes are sharp.
void draw_rune(QPainter &painter, const QRect &cell, const char *strokes, const QColor &colour)
{
    const int w = cell.width(), h = cell.height();
    int stroke = std::max(1, (int)std::lround(w / 8.0));
    // The lattice's box: three fifths of the cell's width, four fifths of its height.
    double left = cell.left() + 0.2 * w, top = cell.top() + 0.1 * h;
    double step_x = 0.6 * w / 6, step_y = 0.8 * h / 13;
    double centre = stroke % 2 ? 0.5 : 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    QPointF line[8];
    int n = 0;
    for (const char *p = strokes;; p++) {
        if (*p == '|' || *p == 0) {
            painter.drawPolyline(line, n);
            n = 0;
            if (*p == 0)
                break;
        } else if (*p != ' ' && n < 8) {
            int x = p[0] - '0', y = p[1] <= '9' ? p[1] - '0' : p[1] - 'a' + 10;
            line[n++] = QPointF(std::floor(left + x * step_x) + centre, std::floor(top + y * step_y) + centre);
            p++;
        }
    }
    painter.restore();
}

// The character graphics that a cell shows as a picture: box drawing's
// light lines, its diagonals, the block elements and the half cells cut
// diagonally (what font 3 shows as) filling the cell edge to edge, so
// that lines and fills join those of the cells around it, and font 3's
// runes as strokes, since few fonts have them. Other characters are the
// font's. Returns false for those.
bool draw_graphic(QPainter &painter, const QRect &cell, char32_t c, const QColor &colour)
{
    if (const char *rune = rune_of(c)) {
        draw_rune(painter, cell, rune, colour);
        return true;
    }
    const int w = cell.width(), h = cell.height();
    const int x = cell.left(), y = cell.top();
    auto fill = [&](double left, double top, double right, double bottom) {
        int x0 = x + (int)std::lround(left * w), x1 = x + (int)std::lround(right * w);
        int y0 = y + (int)std::lround(top * h), y1 = y + (int)std::lround(bottom * h);
        painter.fillRect(QRect(x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)), colour);
    };
    if (int arms = line_arms(c)) {
        int stroke = std::max(1, (int)std::lround(w / 8.0));
        int mx = x + (w - stroke) / 2, my = y + (h - stroke) / 2;
        if (arms & LEFT)
            painter.fillRect(QRect(x, my, mx + stroke - x, stroke), colour);
        if (arms & RIGHT)
            painter.fillRect(QRect(mx, my, x + w - mx, stroke), colour);
        if (arms & UP)
            painter.fillRect(QRect(mx, y, stroke, my + stroke - y), colour);
        if (arms & DOWN)
            painter.fillRect(QRect(mx, my, stroke, y + h - my), colour);
        return true;
    }
    if (c >= 0x2571 && c <= 0x2573) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, std::max(1.0, w / 8.0)));
        if (c != 0x2572)
            painter.drawLine(QPointF(x, y + h), QPointF(x + w, y));
        if (c != 0x2571)
            painter.drawLine(QPointF(x, y), QPointF(x + w, y + h));
        painter.restore();
        return true;
    }
    if (c >= 0x25e2 && c <= 0x25e5) {
        // The corner the half lies in: lower right, lower left, upper left, upper right.
        QPointF tl(x, y), tr(x + w, y), bl(x, y + h), br(x + w, y + h);
        const QPointF halves[4][3] = { { tr, br, bl }, { tl, br, bl }, { tl, tr, bl }, { tl, tr, br } };
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(halves[c - 0x25e2], 3);
        painter.restore();
        return true;
    }
    if (c < 0x2580 || c > 0x259f)
        return false;
    // Block elements: eighths from an edge, halves, quarters, shades.
    if (c == 0x2580)
        fill(0, 0, 1, 0.5);
    else if (c <= 0x2588)
        fill(0, 1 - (c - 0x2580) / 8.0, 1, 1);
    else if (c <= 0x258f)
        fill(0, 0, (0x2590 - c) / 8.0, 1);
    else if (c == 0x2590)
        fill(0.5, 0, 1, 1);
    else if (c <= 0x2593)
        painter.fillRect(cell, QColor(colour.red(), colour.green(), colour.blue(), 64 * (int)(c - 0x2590)));
    else if (c == 0x2594)
        fill(0, 0, 1, 1 / 8.0);
    else if (c == 0x2595)
        fill(7 / 8.0, 0, 1, 1);
    else {
        // Quarters: upper left, upper right, lower left, lower right.
        static const int quarters[] = { 4, 8, 1, 13, 9, 7, 11, 2, 6, 14 };
        int q = quarters[c - 0x2596];
        if (q & 1)
            fill(0, 0, 0.5, 0.5);
        if (q & 2)
            fill(0.5, 0, 1, 0.5);
        if (q & 4)
            fill(0, 0.5, 0.5, 1);
        if (q & 8)
            fill(0.5, 0.5, 1, 1);
    }
    return true;
}

} // namespace

bool grid_draws(char32_t c)
{
    return rune_of(c) || line_arms(c) || (c >= 0x2571 && c <= 0x2573) || (c >= 0x2580 && c <= 0x259f) ||
           (c >= 0x25e2 && c <= 0x25e5);
}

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
    // The screen's colour, as the text view's (the theme's, or the last erase's).
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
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
                while (end <= shown.columns && cell_format(r, end).hasProperty(QTextFormat::BackgroundBrush) &&
                       cell_format(r, end).background().color() == colour)
                    end++;
                QRectF first_cell = cell_rect(r, c);
                QRectF run(first_cell.topLeft(), QSizeF((end - c) * cells.column_width, cells.row_height));
                // A run to the last column reaches the column's edge.
                if (end > shown.columns && cells.right > run.right())
                    run.setRight(cells.right);
                painter.fillRect(run, colour);
            }
            c = end;
        }
        for (int c = 1; c <= shown.columns; c++) {
            char32_t ch = shown.at(r, c).ch;
            if (ch == ' ' || ch == 0)
                continue;
            QTextCharFormat format = cell_format(r, c);
            QRectF cell = cell_rect(r, c);
            if (draw_graphic(painter, pixel_cell(cell), ch, foreground(format, palette())))
                continue;
            painter.setFont(styled(font, format));
            painter.setPen(foreground(format, palette()));
            painter.drawText(QPointF(cell.left(), cell.top() + baseline), character(ch));
        }
    }
    if (shown.cursor_row >= first && shown.cursor_row <= shown.rows && shown.cursor_column >= 1 &&
        shown.cursor_column <= shown.columns) {
        QRectF cell = cell_rect(shown.cursor_row, shown.cursor_column);
        painter.fillRect(QRectF(cell.topLeft(), QSizeF(my_view::cursor_width, cell.height())),
                         palette().color(QPalette::Text));
    }
}

void my_grid::click(const QMouseEvent *event, int key)
{
    QPointF at = event->position();
    int row = first + (int)std::floor(at.y() / cells.row_height);
    int column = 1 + (int)std::floor((at.x() - cells.left) / cells.column_width);
    if (event->button() != Qt::LeftButton || !win || row < first || row > shown.rows || column < 1 ||
        column > shown.columns)
        return;
    QCoreApplication::postEvent(win, new window_message(MSG_KEY_DOWN, key_message{ key, row, column }));
}

void my_grid::mousePressEvent(QMouseEvent *event)
{
    click(event, CLICK_KEY);
    event->accept();
}

void my_grid::mouseDoubleClickEvent(QMouseEvent *event)
{
    click(event, DOUBLE_CLICK_KEY);
    event->accept();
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
// A field in the row's right half keeps its distance from the row's end:
// after the view narrows, and until the story draws the line again, the
// score and moves stay at its right edge. They are drawn whole, within
// the bar; the room's name gives way to them.
std::vector<status_field> my_status::layout() const
{
    std::vector<status_field> fields;
    int columns = (int)row.size();
    for (int c = 1; c <= columns;) {
        if (row[c - 1].ch == ' ') {
            c++;
            continue;
        }
        status_field field;
        field.column = c;
        field.face = font();
        if (cell_format(c).fontItalic())
            field.face.setItalic(true);
        int end = c;
        while (end <= columns && !(row[end - 1].ch == ' ' && (end == columns || row[end].ch == ' '))) {
            field.text += character(row[end - 1].ch);
            end++;
        }
        fields.push_back(field);
        c = end;
    }
    // The text keeps a column's padding from both ends of the bar, as the
    // row's first column, a space, gives it at the left.
    qreal from = cells.left + cells.column_width, until_end = cells.right - cells.column_width;
    // From the last field back: each where its columns put it (a field in
    // the right half as far from the row's end as there), or further left
    // as far as it must to end before the field after it, the last one
    // within the bar's padding. Where they do not all fit so, they are
    // packed against the padding at the bar's end instead.
    auto place = [&](bool at_columns) {
        qreal limit = until_end;
        for (size_t i = fields.size(); i-- > 0;) {
            status_field &field = fields[i];
            QFontMetricsF metrics(field.face);
            qreal x = 2 * (field.column - 1) >= columns
                          ? cells.right - (columns - field.column + 1) * cells.column_width
                          : column_x(field.column);
            field.x = limit - metrics.horizontalAdvance(field.text);
            if (at_columns)
                field.x = std::min(x, field.x);
            limit = field.x - metrics.horizontalAdvance("  ");
        }
        return fields.empty() || fields.front().x >= from;
    };
    if (!place(true))
        place(false);
    // Then from the first: a field that found no room (the room's name,
    // when the bar is narrow) is cut short with an ellipsis.
    qreal free_from = from;
    for (size_t i = 0; i < fields.size(); i++) {
        status_field &field = fields[i];
        QFontMetricsF metrics(field.face);
        field.x = std::max(field.x, free_from);
        qreal until = i + 1 < fields.size() ? fields[i + 1].x - metrics.horizontalAdvance("  ") : until_end;
        field.text = metrics.elidedText(field.text, Qt::ElideRight, std::max(until - field.x, 0.0));
        free_from = field.x + metrics.horizontalAdvance(field.text + "  ");
    }
    return fields;
}

void my_status::paintEvent(QPaintEvent *event)
{
    if (row.empty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QTextCharFormat first = cell_format(1);
    if (first.hasProperty(QTextFormat::BackgroundBrush))
        painter.fillRect(QRectF(cells.left, 0, std::max(cells.right - cells.left, 0.0), height()),
                         first.background().color());
    QFontMetricsF metrics(font());
    qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    for (const status_field &field : layout()) {
        painter.setFont(field.face);
        painter.setPen(foreground(cell_format(field.column), palette()));
        painter.drawText(QPointF(field.x, baseline), field.text);
    }
}
