// The story text view. Keys travel to the window as 'keyd' and 'keyu'
// messages carrying the Z-machine's key codes; the view's own editing
// never sees them.
#include "my_view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "extern.h"
#include "my_window.h"

namespace {

// The Z-machine's colours 2 to 9.
const QColor story_colours[] = {
    QColor(0, 0, 0),       QColor(232, 0, 0),     QColor(0, 208, 0),   QColor(232, 232, 0),
    QColor(0, 104, 176),   QColor(248, 0, 248),   QColor(0, 232, 232), QColor(248, 248, 248),
};

} // namespace

// Any number outside 2 to 9 gives the default, so the index stays within the eight entries: 2
// reads entry 0 and 9 reads entry 7.
QColor story_colour(int number, const QColor &default_colour)
{
    if (number >= 2 && number <= 9)
        return story_colours[number - 2];
    return default_colour;
}

// Compares squared distances in red, green and blue. White (255, 255, 255) is 3 * 7 * 7 = 147 from
// entry 7, closer than to any other, so it gives 9.
int story_colour_number(const QColor &colour)
{
    int best = 2;
    // Negative means nothing has been measured yet, so the first colour is always taken. The
    // strict comparison below leaves a tie with the lower number.
    long nearest = -1;
    for (int number = 2; number <= 9; number++) {
        const QColor &c = story_colours[number - 2];
        long dr = c.red() - colour.red(), dg = c.green() - colour.green(), db = c.blue() - colour.blue();
        long distance = dr * dr + dg * dg + db * db;
        if (nearest < 0 || distance < nearest) {
            nearest = distance;
            best = number;
        }
    }
    return best;
}

my_view::my_view(QWidget *parent, QObject *target) : QTextEdit(parent), target_looper(target)
{
    setObjectName("List");
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // The core hands over paragraphs; the view breaks them into lines at
    // its width, again whenever the width or the font changes.
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setUndoRedoEnabled(false);
    setAcceptDrops(true);
    // The reading area, margins and all, is painted in the palette's
    // Window colour, the screen's (its Base is the story's default
    // background, which the text's formats take).
    viewport()->setBackgroundRole(QPalette::Window);
    // The layout of a new width or face settles after the change: the
    // view's height grows then.
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (end_held)
            bar->setValue(bar->maximum());
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value < bar->maximum())
            end_held = false;
    });
}

my_view::~my_view() = default;

int my_view::key_code(const QKeyEvent *event)
{
    int key = event->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return ZKEY_ENTER;
    case Qt::Key_Backspace: return ZKEY_DELETE;
    case Qt::Key_Delete: return EDIT_DELETE_FORWARD;
    case Qt::Key_Home: return EDIT_HOME;
    case Qt::Key_End: return EDIT_END;
    case Qt::Key_Escape: return ZKEY_ESCAPE;
    case Qt::Key_Up: return ZKEY_UP;
    case Qt::Key_Down: return ZKEY_DOWN;
    case Qt::Key_Left: return ZKEY_LEFT;
    case Qt::Key_Right: return ZKEY_RIGHT;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return ZKEY_F1 + (key - Qt::Key_F1);
    // The keypad's digits have codes of their own (the line editor types
    // them as digits); its other keys are the characters they type.
    if ((event->modifiers() & Qt::KeypadModifier) && key >= Qt::Key_0 && key <= Qt::Key_9)
        return ZKEY_KEYPAD_0 + (key - Qt::Key_0);
    if (key == Qt::Key_Tab)
        return ZKEY_TAB;
    // A character: printable ASCII, or anything from U+00A0 on (the
    // controls between are no characters a story reads).
    QString text = event->text();
    QList<uint> characters = text.toUcs4();
    if (characters.size() != 1)
        return -1;
    uint c = characters[0];
    if ((c >= 32 && c <= 126) || (c >= 0xa0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff)))
        return (int)c;
    return -1;
}

// The window applies this only when it waits for a single key; line input gets the key_code
// unchanged.
int my_view::single_key(int code)
{
    switch (code) {
    case EDIT_DELETE_FORWARD: return ZKEY_DELETE;
    case EDIT_HOME:
    case EDIT_END: return -1;
    default: return code;
    }
}

QTextCharFormat my_view::format_of(const run_style &style) const
{
    return text_format(style, palette(), &fixed, spacing);
}

void my_view::set_fixed_face(const QFont &face, qreal letter_spacing)
{
    fixed = face;
    spacing = letter_spacing;
}

QTextCharFormat text_format(const run_style &style, const QPalette &palette, const QFont *fixed, qreal spacing)
{
    QTextCharFormat format;
    if (style.style & STYLE_BOLD)
        format.setFontWeight(QFont::Bold);
    if (style.style & STYLE_ITALIC)
        format.setFontItalic(true);
    if (style.fixed()) {
        if (fixed && !fixed->families().isEmpty()) {
            format.setFontFamilies(fixed->families());
            format.setFontPointSize(fixed->pointSizeF());
            format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            format.setFontLetterSpacing(spacing);
        } else {
            format.setFontFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
        }
        format.setFontFixedPitch(true);
    }
    QColor text = story_colour(style.foreground, palette.color(QPalette::Text));
    QColor base = story_colour(style.background, palette.color(QPalette::Base));
    if (style.style & STYLE_REVERSE) {
        format.setForeground(base);
        format.setBackground(text);
    } else {
        if (style.foreground != 1)
            format.setForeground(text);
        if (style.background != 1)
            format.setBackground(base);
    }
    return format;
}

void my_view::show_input_cursor(int position)
{
    if (position == cursor_position)
        return;
    cursor_position = position;
    viewport()->update();
}

QRect my_view::input_cursor_rect() const
{
    if (cursor_position < 0)
        return QRect();
    QTextCursor at(document());
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less: "abc" counts 4 and ends at 3. The clamp keeps a position that outlived removed text
    // inside the document.
    at.setPosition(std::clamp(cursor_position, 0, document()->characterCount() - 1));
    QRect place = cursorRect(at);
    return QRect(place.left(), place.top(), cursor_width, place.height());
}

// Takes off the margins at both sides, the input cursor and one spare pixel: a viewport of 700
// with a margin of 4 leaves 700 - 8 - 2 - 1 = 689. The window's default_size adds the same
// amounts, so the two must change together.
qreal my_view::line_room() const
{
    return viewport()->width() - 2 * document()->documentMargin() - cursor_width - 1;
}

qreal my_view::set_column(qreal width, qreal margin, qreal vpad)
{
    int outer = contentsRect().width() - verticalScrollBar()->sizeHint().width();
    int column = (int)std::floor(std::min(width, std::max(outer - 2 * margin, 1.0)));
    int left = (outer - column) / 2;
    int pad = (int)std::ceil(vpad);
    QMargins margins(left, pad, outer - column - left, pad);
    if (viewportMargins() != margins)
        setViewportMargins(margins);
    // The view lays its text out again at a resize of its own, not of its
    // viewport alone.
    if (document()->textWidth() != viewport()->width())
        document()->setTextWidth(viewport()->width());
    return frameWidth() + left;
}

void my_view::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (cursor_position < 0)
        return;
    QPainter painter(viewport());
    painter.fillRect(input_cursor_rect(), palette().color(QPalette::Text));
}

bool my_view::showing_end() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void my_view::show_end()
{
    end_held = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// The end of the text stays in view when the view was showing it (the
// upper window grows or shrinks above it, the window narrows or widens).
void my_view::resizeEvent(QResizeEvent *event)
{
    end_kept_in_view kept(this);
    QTextEdit::resizeEvent(event);
    if (auto *window = dynamic_cast<my_window *>(target_looper))
        window->measure_view();
}

void my_view::changeEvent(QEvent *event)
{
    end_kept_in_view kept(this);
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        if (auto *window = dynamic_cast<my_window *>(target_looper))
            window->measure_view();
}

void my_view::keyPressEvent(QKeyEvent *event)
{
    auto *window = dynamic_cast<my_window *>(target_looper);
    if (window && window->page_key(event)) {
        event->accept();
        return;
    }
    KeyDown(key_code(event));
    event->accept();
}

void my_view::keyReleaseEvent(QKeyEvent *event)
{
    KeyUp(key_code(event));
    event->accept();
}

// A click of the left button: its cell, the line it is on counted from
// the first line shown and the character it is at on that line.
void my_view::click(const QMouseEvent *event, int key)
{
    auto *window = dynamic_cast<my_window *>(target_looper);
    if (event->button() != Qt::LeftButton || !window)
        return;
    QPoint at = event->position().toPoint();
    QTextCursor cursor = cursorForPosition(at);
    QTextLine line = cursor.block().layout()->lineForTextPosition(cursor.positionInBlock());
    int column = cursor.positionInBlock() - (line.isValid() ? line.textStart() : 0) + 1;
    qreal spacing = QFontMetricsF(font()).lineSpacing();
    int row = 1 + std::max(0, (int)(cursorRect(cursor).center().y() / spacing));
    window->click(key, row, column);
}

void my_view::mousePressEvent(QMouseEvent *event)
{
    auto *window = dynamic_cast<my_window *>(target_looper);
    if (event->button() == Qt::LeftButton && window && window->page_on_click()) {
        event->accept();
        return;
    }
    click(event, CLICK_KEY);
    event->accept();
}

void my_view::mouseDoubleClickEvent(QMouseEvent *event)
{
    click(event, DOUBLE_CLICK_KEY);
    event->accept();
}

// Keys with no code are dropped.
void my_view::KeyDown(int key)
{
    if (key >= 0)
        QCoreApplication::postEvent(target_looper, new window_message(MSG_KEY_DOWN, key_message{ key }));
}

void my_view::KeyUp(int key)
{
    if (key >= 0)
        QCoreApplication::postEvent(target_looper, new window_message(MSG_KEY_UP, key_message{ key }));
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
    // Every drag is accepted here, whatever it holds; dropEvent looks for a story file.
    event->acceptProposedAction();
}

void my_view::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void my_view::dropEvent(QDropEvent *event)
{
    QString story = dropped_story(event->mimeData());
    auto *window = dynamic_cast<my_window *>(target_looper);
    // The window may first ask whether to abandon a running story, so the drop can return before
    // any run starts.
    if (!story.isEmpty() && window)
        window->drop_story(story);
    else
        MessageReceived(event);
    event->acceptProposedAction();
}

bool my_view::focusNextPrevChild(bool next)
{
    (void)next;
    // Refusing the focus change keeps Tab and Shift+Tab from leaving the view.
    return false;
}

// Takes the first URL that names an existing local file, passing over folders and remote
// addresses. An empty result means there is none.
QString dropped_story(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        QFileInfo file(url.toLocalFile());
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return QString();
}
