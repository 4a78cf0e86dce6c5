// modes/main_mode.h: Main mode (interface mode 128), the desktop's viewing
// mode: its key loop with the key table, the script action requests it
// performs (main_command_dispatch) and the image action codes it performs
// while a script's WAIT runs (perform_image_action). The key table and the
// code lists are atop modes/main_mode.cpp; the routines of the commands
// still to come are MainModeHooks, filled by app/main_mode_wiring.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "system/hooks.h"

namespace modes {

constexpr int kMainMode = 128, kEditMode = 129, kCoEditMode = 130, kIdeMode = 142;

// Key codes the loop knows by name (negative: extended keys); a namespace
// of their own, beside the movement commands' names for the same keys.
namespace main_keys {
constexpr int kKeyEvent = -1, kKeyHelp = -2;
constexpr int kKeyEsc = 27, kKeyEnter = 13, kKeyTab = 9, kKeyBackspace = 8, kKeySpace = 32, kKeyDelChar = 127;
constexpr int kKeyCtrlF = 6, kKeyCtrlL = 12, kKeyCtrlR = 18, kKeyCtrlZ = 26;
constexpr int kKeyF1 = -59, kKeyF2 = -60, kKeyF3 = -61, kKeyF4 = -62, kKeyF6 = -64, kKeyF7 = -65, kKeyF8 = -66,
              kKeyF9 = -67, kKeyF10 = -68;
constexpr int kKeyShiftTab = -15, kKeyAltE = -18, kKeyAltR = -19, kKeyAltS = -31, kKeyAltZ = -44, kKeyAltX = -45;
constexpr int kKeyHome = -71, kKeyUp = -72, kKeyPgUp = -73, kKeyLeft = -75, kKeyRight = -77, kKeyEnd = -79,
              kKeyDown = -80, kKeyPgDn = -81, kKeyIns = -82, kKeyDel = -83;
constexpr int kKeyShiftF6 = -89, kKeyCtrlF6 = -99, kKeyCtrlF7 = -100, kKeyAltF5 = -108, kKeyAltF6 = -109,
              kKeyAltF8 = -111, kKeyAltF9 = -112, kKeyAltF10 = -113;
constexpr int kKeyCtrlLeft = -115, kKeyCtrlRight = -116, kKeyCtrlEnd = -117, kKeyCtrlPgDn = -118,
              kKeyCtrlHome = -119, kKeyCtrlPgUp = -132;
}  // namespace main_keys

// Messages of the loop (numbered in the resource file) and its texts.
constexpr int kMsgChangedImagesRefreshed = 565, kMsgTableEmpty = 684;
constexpr int kInternalSharedReread = 10097;
constexpr int kScriptErrorRecordLocked = 53;
constexpr int kStatusRefused = 100;

// Script action request codes main_command_dispatch tells apart.
constexpr int kRequestViewTable = 22, kRequestLockRecord = 9, kRequestUnlockRecord = 29,
              kRequestCancelMode = 43;

// Field view: the field editor's buffer and the most a field's text gives.
constexpr int kFieldViewBuffer = 287, kFieldViewTextLimit = 2000;

// The routines Main mode calls whose Parts come later (or live above the
// modes); app/main_mode_wiring.cpp fills each, the ones still to come with
// the named seams of app::kMainModeSeams. Commands answer a key to handle
// next (0 none) unless stated.
struct MainModeHooks {
  int (*editor_menu)();
  int (*view_by_index_of_field)();
  int (*qbe_do_it)();
  int (*qbe_mark)(int key);                   // F6, Alt-F6, Ctrl-F6, Shift-F6 on a query form
  int (*qbe_commit_field)();                  // 1 when the pending query field fails its check
  int (*clear_all_images)();
  int (*graph_show_current)();
  int (*delete_record_command)();
  int (*image_field_mode_active)();           // 1: the current field cannot be edited in place
  int (*memo_editor_open)(int image);         // the memo editor on the current field of the image
  void (*close_memo_sessions)(int image, int field);  // -1, -1: every image's memo editors
  int (*refresh_current_highlight)();
  // The record lock a script asks for and gives back (the current record):
  // the lock's status (0 done, 100 refused) / 1 when the release succeeded.
  int (*script_record_lock)();
  int (*script_record_unlock)();
  // The script action handlers still to come (codes of main_command_dispatch
  // other than 9, 16, 22, 29, 33, 34, 39): the handler's status.
  int (*script_action)(int code);
};

// Part of ModesState: Main mode's words and its hooks.
struct MainModeState {
  int16_t table_status = 0;          // the status of the last table call; main_command_dispatch leaves it
  uint8_t field_view_active = 0;     // the current field is being viewed in field view
  uint8_t editor_holds_field = 0;    // the field editor holds the field's text
  uint8_t pick_field = 0;            // set while TableSize runs or a field is picked
  int16_t chosen_table = -1;         // the table ask_table_for_modify chose; -1 none
  uint8_t mouse_from_trap = 0;       // set while image action 387 hands a trap's click to the images
  MainModeHooks hooks{};
};

MainModeState& main_mode();
sys::HookList main_mode_hook_list();

// The mode's handler (a row of the mode table): returns when the mode byte
// is no longer 128 (or, headless, when the input ended).
void main_mode_loop();
// The key loop of the desktop's modes: while the mode byte is `mode` (and,
// headless, input or queued codes remain) one pass takes a code (a handler's
// returned key first), lets a running WAIT have its image actions, hands the
// code to dispatch (which answers the key to handle next and may set
// *skip_after to keep the pass from its closing step) and then runs after.
using ModeKeyHandler = int (*)(int code, bool* skip_after);
void run_mode_key_loop(int mode, ModeKeyHandler dispatch, void (*after)());
// The movement command of a cursor key (the arrows, Home ... Ctrl-PgUp,
// Enter, Tab, Shift-Tab, F3, F4, Ctrl-R): its answer; 0 for any other key.
int movement_key(int key);
// Alt-E: the editor's menu while the WAIT scope leaves the workspace free,
// else a beep. The menu's answer.
int editor_menu_key();
// Alt-R: the images brought up to date with other users' changes, message
// 565 when the refresh changed any. 0.
int refresh_images_key();
// F10: back to the mode's menu when the menus may be shown (else a beep);
// the pass ends there (*skip_after). 0.
int back_to_mode_menu(int key, bool* skip_after);

// The current event handed to Main mode (the key table's -1): a script
// request, a mouse event, a menu choice, a cancel. Answers the key to
// handle next (0 none).
int main_mode_event();
// The action request of the current event (kind 4); returns table_status.
int main_command_dispatch();
// Image action codes under a WAIT: 0 handled, the code unchanged when it is
// no image action, or a key to handle next.
int perform_image_action(int code);

// The current event of a mode loop (its key table's -1): a script request
// (kind 4; the cancel request 43 goes to cancel_mode when one is given), a
// mouse event, a menu choice, a mode change, a cancel; a prompt result no
// command asked for shows dialog_text. Answers the key to handle next.
int mode_loop_event(const char* dialog_text, int (*cancel_mode)());
// The codes a mode loop takes turn by turn: a key a handler returned comes
// first (under a procedure WAIT it goes back to the WAIT to translate, never
// carried out directly), else the WAIT level's next action or the next key.
struct ModeInput {
  int pending = 0;
  bool has_pending = false;
  // The loop goes on while input remains; headless, the input ends, but not
  // before the codes already queued (a returned key, the WAIT's actions).
  bool more() const;
  // This turn's code; 0 when there is nothing to handle this turn.
  int next();
  void give_back(int key) {
    if (key == 0) return;
    pending = key;
    has_pending = true;
  }
};

// Key tables are byte lists of key + 132: every key is one of -132..27, and
// a code outside that range (or absent) takes the default handler.
template <typename Row, size_t N>
consteval bool keys_fit_the_byte_list(const Row (&rows)[N]) {
  for (const Row& r : rows)
    if (r.key + 132 < 0 || r.key + 132 > 159) return false;
  return true;
}
template <typename Row, size_t N, typename Handler>
Handler key_handler_of(const Row (&rows)[N], int key, Handler fallback) {
  if (key >= -132 && key <= 27)
    for (const Row& r : rows)
      if (r.key == key) return r.run;
  return fallback;
}

// The WAIT scopes: 1 when both are 5 (the desktop is free); the least of the
// two otherwise tells how far a move may go.
bool desktop_free();
int wait_scope_floor();

}  // namespace modes
