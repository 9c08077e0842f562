// The game kept on close and taken up again.
#include "my_autosave.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QWaitCondition>
#include <algorithm>

#include "beio.h"
#include "extern.h"

// A kept game is a pair of files, the machine and its screen as JSON, which a later run of the
// same story reads back. A run waiting at a read is kept at once, under key_lock. A computing run
// is kept by a handshake over stop_keep, under stop_keep_lock: the window's thread asks, the
// interpreter thread parks or refuses, and a parked one stays blocked until end_stop_for_keep.
// Taking up goes in order: machine, grid, text, then the pending read.
std::atomic<int> kept_game_action{ KEPT_LEAVE };
bool waiting_for_key;
bool input_ran_out;

QString autosave_directory()
{
    // An unset, empty or relative value falls back to the default under the home directory.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.startsWith('/'))
        state = QDir::homePath() + "/.local/state";
    return state + "/bequib";
}

QString autosave_base()
{
    if (h_type == 0)
        return QString();
    QString serial;
    // Only digits pass, so no byte of the story's header can add a slash to the path. Version 5,
    // serial "84-726" and checksum 0x1f give "5-84_726-001f".
    for (zbyte_t c : h_serial)
        serial += (c >= '0' && c <= '9') ? QChar(c) : QChar('_');
    return autosave_directory() + QString("/%1-%2-%3").arg(h_version).arg(serial).arg(h_checksum, 4, 16, QChar('0'));
}

namespace {

QMutex stop_keep_lock;
QWaitCondition stop_keep_changed;
stop_keep_state stop_keep = STOP_NONE;

// Writes the kept game: the screen file with the read the machine waits
// in (kind 0: none, it goes on from pc) and the upper window, then the
// machine. The interpreter thread stands still meanwhile.
bool write_kept_game(const input_read &read, const QString &text)
{
    QString base = autosave_base();
    if (base.isEmpty() || !QDir().mkpath(autosave_directory()))
        return false;

    QJsonObject screen;
    QJsonArray operands;
    for (zword_t word : read.operand)
        operands.append(word);
    screen["read"] = read.kind;
    screen["count"] = read.count;
    screen["operands"] = operands;
    screen["text"] = text;
    // With status_size 30 on a screen of 25 rows, at most 25 rows are kept.
    int rows = std::clamp(status_size, 0, std::min(screen_rows, (int)GRID_ROWS));
    int columns = std::min(screen_cols, (int)GRID_COLUMNS);
    QJsonArray grid_rows;
    for (int r = 0; r < rows; r++) {
        QJsonArray cells;
        for (int c = 0; c < columns; c++) {
            const grid_cell &cell = grid[r][c];
            // take_up_kept_game reads the four values back by position, so their order must stay
            // the same there.
            cells.append(QJsonArray{ (qint64)cell.ch, cell.style, cell.foreground, cell.background });
        }
        grid_rows.append(cells);
    }
    screen["grid"] = grid_rows;

    // QSaveFile replaces the former file only at commit, so a failed write leaves that one whole.
    QSaveFile screen_file(base + ".screen");
    if (!screen_file.open(QIODevice::WriteOnly))
        return false;
    screen_file.write(QJsonDocument(screen).toJson(QJsonDocument::Compact));
    if (!screen_file.commit())
        return false;
    // A null result means success. Otherwise the new screen file is removed, since it would not
    // match the machine file, and without it take_up_kept_game restores nothing.
    if (save_state(QFile::encodeName(base + ".qzl").constData()) != nullptr) {
        QFile::remove(base + ".screen");
        return false;
    }
    return true;
}

bool waits_at_read()
{
    // The caller must hold key_lock.
    return run_active && waiting_for_key && read_waiting.kind != 0 && !halt;
}

} // namespace

bool run_waits_at_read()
{
    QMutexLocker lock(&key_lock);
    return waits_at_read();
}

bool keep_game(const QString &text)
{
    // Held through the writing as well as the test, so that waiting_for_key cannot change in
    // between.
    QMutexLocker lock(&key_lock);
    return waits_at_read() && write_kept_game(read_waiting, text);
}

void ask_stop_for_keep()
{
    QMutexLocker lock(&stop_keep_lock);
    stop_keep = STOP_ASKED;
    stop_requested.store(true, std::memory_order_relaxed);
}

stop_keep_state stop_for_keep_state(int ms)
{
    QMutexLocker lock(&stop_keep_lock);
    // One wait, not a loop: after ms, or an early wakeup, the caller may get STOP_ASKED back and
    // has to call again.
    if (stop_keep == STOP_ASKED)
        stop_keep_changed.wait(&stop_keep_lock, ms);
    return stop_keep;
}

bool keep_stopped_game(const QString &text)
{
    QMutexLocker lock(&stop_keep_lock);
    // The empty read tells take_up_kept_game that there is none to resume.
    return stop_keep == STOP_PARKED && write_kept_game(input_read{}, text);
}

void end_stop_for_keep()
{
    QMutexLocker lock(&stop_keep_lock);
    stop_keep = STOP_NONE;
    stop_keep_changed.wakeAll();
}

void park_for_keep()
{
    {
        // The lock ends with this block. The window's thread needs it in stop_for_keep_state, and
        // would be stuck there if it were held during Be_flush_text.
        QMutexLocker lock(&stop_keep_lock);
        if (stop_keep != STOP_ASKED || !stop_requested.load())
            return;
        if (input_ran_out) {
            stop_keep = STOP_REFUSED;
            stop_keep_changed.wakeAll();
            return;
        }
    }
    // The window's thread takes this text (it runs the calls a run waits
    // on while it waits for the stop) before it keeps the screen.
    Be_flush_text();
    QMutexLocker lock(&stop_keep_lock);
    // The window's thread may have given up during the flush; parking now would leave nobody to
    // wake this thread.
    if (stop_keep != STOP_ASKED)
        return;
    stop_keep = STOP_PARKED;
    stop_keep_changed.wakeAll();
    while (stop_keep == STOP_PARKED)
        stop_keep_changed.wait(&stop_keep_lock);
}

void forget_kept_game()
{
    QString base = autosave_base();
    if (base.isEmpty())
        return;
    QFile::remove(base + ".qzl");
    QFile::remove(base + ".screen");
}

void take_up_kept_game()
{
    // The exchange uses the request up, so a later run does not repeat it.
    int action = kept_game_action.exchange(KEPT_LEAVE);
    if (action == KEPT_FORGET)
        forget_kept_game();
    if (action != KEPT_TAKE_UP)
        return;
    QString base = autosave_base();
    QFile screen_file(base + ".screen");
    if (base.isEmpty() || !screen_file.open(QIODevice::ReadOnly))
        return;
    QJsonObject screen = QJsonDocument::fromJson(screen_file.readAll()).object();
    input_read read;
    read.kind = screen["read"].toInt();
    read.count = screen["count"].toInt();
    QJsonArray operands = screen["operands"].toArray();
    // Checked before restore_state, so that a malformed screen file leaves the machine as it is.
    if (read.kind < 0 || read.kind > 2 || operands.size() != 4)
        return;
    for (int i = 0; i < 4; i++)
        read.operand[i] = (zword_t)operands[i].toInt();
    if (restore_state(QFile::encodeName(base + ".qzl").constData()) != nullptr)
        return;

    QJsonArray grid_rows = screen["grid"].toArray();
    // One row at least stays free for the text: 25 screen rows take up at most 24. Rows beyond
    // that are dropped, as are columns past the present width.
    int rows = std::min((int)grid_rows.size(), std::min(screen_rows - 1, (int)GRID_ROWS));
    if (h_type >= 4 && rows > 0)
        set_status_size((unsigned)rows);
    for (int r = 0; r < rows; r++) {
        QJsonArray cells = grid_rows[r].toArray();
        int columns = std::min((int)cells.size(), std::min(screen_cols, (int)GRID_COLUMNS));
        for (int c = 0; c < columns; c++) {
            QJsonArray cell = cells[c].toArray();
            grid[r][c] = grid_cell{ (char32_t)cell[0].toInteger(), (zbyte_t)cell[1].toInt(),
                                    (signed char)cell[2].toInt(), (signed char)cell[3].toInt() };
        }
        grid_changed[r] = (zbyte_t)std::max(status_size, 1);
    }
    Be_paint_grid(false);
    Be_show_kept_screen(screen["text"].toString());
    // A game stopped while it computed goes on from pc.
    if (read.kind != 0)
        resume_read(read);
}
