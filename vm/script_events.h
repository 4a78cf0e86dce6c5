// vm/script_events.h: what scripts trap while they wait: the trap data of
// a WAIT, GETEVENT or dialog and the tests of an event or an action against
// it, the trigger names, the saved WAIT states on the value stack, and the
// menu slots of script menus.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "system/keyboard.h"

namespace vm {

enum TrapKind : uint8_t { kTrapNone = 0, kTrapGetEvent = 1, kTrapDialog = 2, kTrapWaitProc = 3, kTrapWaitUntil = 4 };

constexpr int kFirstTrigger = 500, kLastTrigger = 544;
constexpr int kAllActions = 525;     // the entry standing for every action
constexpr int16_t kAnyKey = -9999;   // a trapped key code matching every key
constexpr int kMaxTrappedKeys = 128;

// Kept whole: a WAIT's state copies it byte for byte into the string heap.
struct TrapData {
  uint8_t kind = kTrapNone;
  bool mouse[5] = {};              // by mouse action (0 down .. 4 move)
  bool all_mouse = false;
  bool actions[kLastTrigger - kFirstTrigger + 1] = {};  // codes 500 to 544
  bool messages[5] = {};           // by message kind (0 close .. 4 menu key)
  bool all_messages = false;
  bool idle = false;
  bool all_events = false;
  uint16_t key_count = 0;
  int16_t keys[kMaxTrappedKeys] = {};
};

// Calls the WAIT procedure for a trap with the control's texts and the
// trigger's name (an event: "EVENT"): 0, or 199 after its message.
int call_trigger_procedure(bool is_action, int code);

// The value an UNTIL key hands back in RETVAL: a text, short, currency or
// number.
struct UntilValue {
  uint16_t type = 0;
  std::string text;
  double number = 0;  // shorts too
};
// Entry n (1-based) of the UNTIL values into the variable (RETVAL when
// empty) at proc_level; n = 0 stores False. 0, or 1 after internal error
// 32047 (n past the list) or 32048 (a type it cannot hold).
int store_until_key(std::string_view variable, int n);

// Run mode 9's filter on a key the user typed: 1 when it passes to the
// desktop; 0 when it was refused with a beep or ended the WAIT (run mode 1).
int until_key_filter(int key);

// 0, or for a key its 1-based place in the trapped list, 1 for the others.
int event_is_trapped(const sys::EventRecord& e);
int action_is_trapped(int code);
// The trigger's name; empty for 525 and codes outside 500-544.
std::string_view trigger_name(int code);

// Pushes a cell of type (32 for a WAIT) keeping the trap data given and the
// current WAIT procedure name; the procedure name given (empty: none)
// becomes current. 0, or 1 after the stack's or the heap's message.
int push_wait_state(std::string_view proc_name, const TrapData& traps, uint16_t type);
// Pops such a cell and puts its procedure name and trap data back: 0, or 1
// after internal error 32005 for a cell of another kind.
int pop_wait_state();

// The event as a dynarray of that name at level (elements atop
// vm/event_dynarray.cpp): 0, or 1 when it cannot be made or filled.
int event_record_to_dynarray(std::string_view name, int16_t level, const sys::EventRecord& e);
// "MOUSE", "KEY", "MESSAGE" or "IDLE" for event kinds 0 to 3.
std::string_view event_kind_name(uint8_t kind);

// The WAIT's state as the menus, the views and the built-in commands reach it.
void set_menu_key_seen();
bool menu_key_seen();
void clear_menu_key_seen();
void keep_wait_canvas_state(int state);
int kept_wait_canvas_state();  // -1 when none was kept
void set_wait_cycle(int cycle);
// The cycle value, the resume kind and the saved event.
int wait_resume_info(uint8_t* resume_kind, sys::EventRecord* event);
void set_wait_resume(uint8_t resume_kind, const sys::EventRecord& event);
// The text kept (cut to 255 characters) for the desktop.
const std::string& set_event_text(std::string_view text);

// Writes n characters of text into the focus window from *row, *col, on at
// column 0 of the next row past width and back at row 0 past the last of
// rows; *row and *col are left where the next call goes on.
void write_text_wrapped(const char* text, int* row, int* col, int rows, int width, int n, uint8_t style);

constexpr int kScriptMenuBase = 100;
constexpr int kScriptMenuSlots = 50;
// The next slot, or -1 after internal error 6 when all 50 are in use.
int script_menu_push();
// Releases the top slot: 0, or 1 after internal error 6 when none is in use.
int script_menu_pop();
int script_menu_top();    // -1 when none is in use
int script_menu_first();  // the base when any is in use, else -1

}  // namespace vm
