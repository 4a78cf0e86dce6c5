// ui/ui_engine.h: the UI engine. It turns the pending UI level into UI
// command codes, runs the codes through the handler of their class, fetches
// events when the queue is empty and returns when the caller has something to
// act on. Mode handlers never call it directly: they call next_ui_event. The
// engine nests (a handler may run it again); both runs share the queue and the
// level stack. The result codes of the handlers are tabled below and atop
// ui/ui_engine.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ui {

// What a UI command handler tells the engine to do next.
enum EngineResult : int16_t {
  kEngineContinue = 0,       // run the next code; with an empty queue, fetch
  kEngineFetch = 1,          // fetch an event (2 the same)
  kEngineFetchToo = 2,
  kEngineRestart = 3,        // back to the top (4, 5, 12, 14 and unknown values the same)
  kEngineChoiceDone = 6,     // a choice is complete
  kEngineContinueToo = 7,
  kEngineMenuKeyDone = 8,    // a menu key finished the choice
  kEngineLeftByEsc = 9,      // the user left the menus with Esc
  kEngineLeftByF10 = 10,     // ... with F10
  kEngineToWorkspace = 11,   // the workspace takes the keys; fetch
  kEngineReturnEvent = 13,   // return -1: the handler set current_event
  kEngineReturnKey = 15,     // return the key of current_event
  kEngineTakeAgain = 16,     // current_event as if freshly fetched
  kEngineCloseTop = 17,      // close the top frame, back to the top
  kEngineActAgain = 18,      // act on the last fetched event again
  kEngineHitResult = 19,     // return the result word of the last mouse hit test
  kEngineOrdinaryKey = 20,   // the current key as an ordinary key
};

// Internal errors of the engine.
constexpr int kMsgPendingWithCodes = 803;  // a pending level while non-mouse codes wait
constexpr int kMsgBadUiActive = 825;       // zir_ui_active neither 0 nor 1
constexpr int kMsgBadCommandClass = 827;   // a head code of no class
constexpr int kMsgNoFrameForKey = 851;     // a key for a frame that is neither menu nor dialog

// Keys the engine knows by number (negative: extended keys).
constexpr int kKeyCtrlO = 15, kKeyAltO = -24, kKeyCtrlF8 = -101, kKeyShiftF5 = -88, kKeyCtrlF4 = -97;
constexpr int kKeyCtrlF5 = -98, kKeyAltE = -18, kKeyF1 = -59, kKeyF10 = -68, kKeyAltF10 = -113, kKeyTab = 9;

// Event kinds of current_event beyond the input kinds of system/keyboard.h.
constexpr uint8_t kEventDialogResult = 6;  // a dialog or prompt result
constexpr uint8_t kEventUiResult = 7;      // code 9 (Esc) or 10 (F10)
constexpr uint8_t kEventForCaller = 9;
constexpr uint8_t kEventHandled = 10;      // next_ui_event skips it

// What the engine asks of the Parts that come with later desktop work (menus,
// dialogs, window commands, the script run time). Each entry names the
// behaviour of an empty entry; ui_engine_later_seams lists them.
struct UiEngineOps {
  int (*finish_choice_event)();       // the answer into current_event; empty: nothing
  int (*window_menu_command)();       // -1 when the choice was no window-menu one; empty: -1
  int (*dialog_translate_event)();    // an internal command of a script; empty: 1 (fetch)
  int (*message_event_to_frame)();    // a message for the top frame; empty: 1 (fetch)
  int (*frame_key)();                 // the key to the top frame; empty: 1 (fetch)
  int (*pick_window_from_list)();     // the window list; empty: 1 (loop)
  int (*wait_traps_dialog_code)(int trap);  // 1 when a running WAIT took the trap; empty: 0
  int (*wait_runs)();                 // a script WAIT runs; empty: 0
  int (*wait_has_window)();           // the WAIT level watches a window; empty: 0
  void (*script_menu_store_choice)(int frame);  // empty: nothing
  int (*script_window_scroll_key)(int window, int key);  // 1 when it scrolled; empty: 0
  int (*dialog_hot_key_leaves_field)(int key);  // a hot key of another control; empty: 0
  int (*prompt_picklist_has_focus)(); // empty: 0
  int (*prompt_picklist_entry)(int n, std::string* text);  // entry n (0-based); 0 past the end
  int (*prompt_picklist_mode)();      // the list's own match mode; empty: 1
  void (*set_menu_default_item)(int frame);  // a pop-up's default item back to 0
  int (*lookup_help_shown)();         // empty: 0
  void (*refresh_top_cursor)();       // empty: nothing
};

// The engine's words; part of UiState (engine_hold is the event fetch's,
// ui/event_fetch.h; menu_style the desktop loop's, ui/desktop_loop.h).
struct UiEngineState {
  int16_t last_engine_result = 0;  // of the last handler; run_ui_engine
  int16_t return_workspace_keys = 0;  // 1: a workspace key is returned at once
  int16_t ui_direct_input = 0;     // 1 while a program's menu waits: events from the keyboard and mouse
  int16_t zir_ui_active = 0;       // 1 while a compiled program's own frames run
  bool event_taken = false;        // set when an event was fetched; a message that ends a wait clears it
  int16_t menu_last_key = 0;       // the key that finished a menu; the menu key routine
  int16_t program_menu_hold = 0;   // 1: the program's menu does not resume statements when it finishes
  int16_t ui_had_keys = 0;         // the event next_ui_event hands back came through the UI
  int16_t last_key = 0;            // the last key the engine fetched
  int16_t hit_result = 0;          // the result word of the last mouse hit test (result 19)
  int16_t program_menu_request = 0;  // the request of code 69, cleared when the program's menu is left
  int nesting = 0;                 // engine runs in progress (a handler may run it again)
  UiEngineOps ops{};               // later Parts; see ui_engine_later_seams
};

UiEngineState& ui_engine();

int run_ui_engine();
int next_ui_event();
int current_choice();
int field_editor_next_event();
int find_text_in_pick_list(const char* text, int mode);
int find_text_in_pick_list_default(const char* text);
void script_menu_finish();
int dialog_has_keys();
int prompt_picklist_has_focus();
void set_current_event_kind10();

// The names of the UiEngineOps entries that later desktop work fills; the
// wiring test walks every other hook.
const char* const* ui_engine_later_seams(size_t* count);

}  // namespace ui
