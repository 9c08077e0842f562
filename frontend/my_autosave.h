// The game kept when the window closes, and taken up again the next time
// its story is opened. Two files in $XDG_STATE_HOME/bequib/ (by default
// ~/.local/state/bequib/), named after the story's release, serial number
// and checksum: NAME.qzl, the machine in Quetzal's format, and
// NAME.screen, the read it waits in, the last screenful of text and the
// upper window.
#ifndef BEQUIB_MY_AUTOSAVE_H
#define BEQUIB_MY_AUTOSAVE_H

#include <QString>
#include <atomic>

// The directory of the kept games (not made here).
QString autosave_directory();
// The kept game's path without its ending, for the story loaded now.
QString autosave_base();

// Whether the interpreter thread waits for a key in a read, the machine
// between instructions (window's thread).
bool run_waits_at_read();
// Keeps the game (window's thread): only while the interpreter thread
// waits for a key in a read, the machine between instructions; text is
// the last screenful the view shows. False when nothing was kept.
bool keep_game(const QString &text);

// A game computing is kept where a stop request ends its run, between
// two instructions: the window's thread asks (ask_stop_for_keep), the
// interpreter thread, its main loop ended, shows what it has printed and
// waits in park_for_keep (its after_last_instruction) until the window's
// thread has kept the game (keep_stopped_game) or given it up
// (end_stop_for_keep). Inside a timed-input routine the run refuses, and
// nothing new is kept.
enum stop_keep_state { STOP_NONE, STOP_ASKED, STOP_PARKED, STOP_REFUSED };
void ask_stop_for_keep();
// The state, waiting up to ms for it to leave STOP_ASKED.
stop_keep_state stop_for_keep_state(int ms);
bool keep_stopped_game(const QString &text);
void end_stop_for_keep();
void park_for_keep();
// The last input call ran out of time, and the story's timed-input
// routine may be running (interpreter thread).
extern bool input_ran_out;
// Removes the story's kept game (its header read, its run not going on).
void forget_kept_game();

// What the run about to start does with its story's kept game, read on
// the interpreter thread before the story's first instruction.
enum kept_game_start { KEPT_LEAVE, KEPT_TAKE_UP, KEPT_FORGET };
extern std::atomic<int> kept_game_action;
// The interpreter thread's hook before the first instruction: restores
// the kept game, when there is one and it is asked for, with its screen,
// and does its read again; or forgets it.
void take_up_kept_game();

// The interpreter thread waits for a key (under key_lock).
extern bool waiting_for_key;

#endif
