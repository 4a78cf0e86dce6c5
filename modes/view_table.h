// modes/view_table.h: a table put on the desktop as an image for viewing,
// by the View command of the main menu and by a script's view request
// (action code 22): the table is opened, held with a 'w' lock in a shared
// directory and its password asked before its image is added.
#pragma once
#include <cstdint>
#include <string_view>

namespace modes {

// Messages of the view.
constexpr int kMsgTableLockedBy = 348, kMsgPasswordRefused = 162, kMsgNoSuchTable = 13;

// Opens the named table for a view: 0 with the open table in *table, or -1
// when it could not be opened (a missing one: message 13), its lock was refused (message 348) or its
// password was not given (while statements run, or not interactive: message 162); nothing stays open
// then. interactive: the password may be asked for while no statements run.
int open_table_for_view(std::string_view name, bool interactive, int16_t* table);

// Gives back a table open_table_for_view took (its 'w' lock first).
void release_table_for_view(int16_t table);

// The same under a lock of another letter (the Protect commands take a
// full lock: they rewrite the table's files), the password asked
// (kPasswordAsk), refused unless known (kPasswordKnown) or left to the
// caller (kPasswordLeft).
constexpr int kPasswordLeft = 0, kPasswordAsk = 1, kPasswordKnown = 2;
int open_table_locked(std::string_view name, uint8_t letter, int password, int16_t* table);
void release_table_locked(int16_t table, uint8_t letter);

// Action code 22: the table named by the request text is viewed. The UI
// levels are reset, the mode becomes Main and the table's image is added:
// 0, or -1 when nothing was added.
int view_table_action();

}  // namespace modes
