// vm/script_events.cpp: trap data, trigger names, WAIT states and script
// menu slots (vm/script_events.h).
//
// A WAIT state cell (type 32) owns one string-heap block:
//   +0                 the TrapData record, byte for byte
//   +sizeof(TrapData)  the kept WAIT procedure name, NUL-ended
// its payload: u32 handle of the name (0 when there was none), u32 handle
// of the trap data.
#include "vm/script_events.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "system/window_write.h"
#include "vm/desktop_seam.h"
#include "vm/expr_internal.h"
#include "vm/frames.h"
#include "vm/input_loop.h"
#include "vm/program_loader.h"
#include "vm/string_heap.h"
#include "vm/text_handle.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

// Added to 32000 where it is raised, so the report reads 32005; kErrMenuSlots below is passed as
// it stands.
constexpr int kErrBadWaitCell = 5;
constexpr int kErrMenuSlots = 6;
constexpr int kMsgNoProcedure = 199;

ScriptEventState& ev() { return vm_state().events; }

// The run mode each trap kind waits in.
bool kind_matches_run_mode(uint8_t kind, uint8_t mode) {
  // A kind matches one run mode only, and kTrapNone matches none, so trap data left over from
  // another state traps nothing.
  switch (kind) {
    case kTrapGetEvent: return mode == kRunGetEvent;
    case kTrapDialog: return mode == kRunDialog;
    case kTrapWaitProc: return mode == kRunWaitProc;
    case kTrapWaitUntil: return mode == kRunWaitUntil;
    default: return false;
  }
}

// Indexed by code minus kFirstTrigger, so the order is fixed. The empty entry at index 25 holds
// the place of kAllActions (525). OPEN and CLOSE each stand twice (506 and 538, 507 and 537), so a
// name alone does not tell the code.
constexpr std::string_view kTriggerNames[] = {
    "UPDATE", "DEPART", "SELECT", "ACCEPT", "CANCEL", "ARRIVE", "OPEN", "CLOSE", "DEPARTFIELD", "DEPARTROW",
    "TOUCHRECORD", "DEPARTPAGE", "DEPARTTABLE", "POSTRECORD", "IMAGERIGHTS", "PASSRIGHTS", "REQUIREDVALUE",
    "VALCHECK", "DISPLAYONLY", "READONLY", "ARRIVEPAGE", "ARRIVEWINDOW", "ARRIVETABLE", "ARRIVEROW", "ARRIVEFIELD",
    "", "INSRECORD", "DELRECORD", "TOUCHFIELD", "FIELDVIEW", "ENDFIELDVIEW", "LOOKUP", "MENU", "UNDOCHANGE",
    "UNDODEL", "UNDOINS", "UNDOUNPOST", "CLOSE", "OPEN", "DONE", "FLYAWAY", "RECORDDELETED", "RECORDCHANGED",
    "REFRESH", "ENDCYCLE",
};
// Guards the index in trigger_name against a missing or extra entry; it cannot notice two names
// swapped.
static_assert(std::size(kTriggerNames) == kLastTrigger - kFirstTrigger + 1, "one name per trigger code");

}  // namespace

int event_is_trapped(const sys::EventRecord& e) {
  const TrapData& t = ev().traps;
  if (!kind_matches_run_mode(t.kind, vm_state().interp.run_mode)) return 0;
  switch (e.kind) {
    case sys::kEventMouse: {
      // An action past the table is still trapped by all_events or all_mouse; the size test only
      // keeps the index inside the array.
      const uint16_t action = e.word[0];
      return (t.all_events || t.all_mouse || (action < std::size(t.mouse) && t.mouse[action])) ? 1 : 0;
    }
    case sys::kEventKey: {
      // Answers before the list is searched, so the result is 1 whatever place the key has in it.
      if (t.all_events) return 1;
      const int16_t code = static_cast<int16_t>(e.word[1]);
      // The first match wins, so a kAnyKey entry hides those after it: with keys {27, -9999}, code
      // 27 gives 1 and code 13 gives 2.
      for (uint16_t i = 0; i < t.key_count && i < kMaxTrappedKeys; ++i)
        if (t.keys[i] == code || t.keys[i] == kAnyKey) return i + 1;
      return 0;
    }
    case sys::kEventMessage: {
      const uint16_t kind = e.word[0];
      return (t.all_events || t.all_messages || (kind < std::size(t.messages) && t.messages[kind])) ? 1 : 0;
    }
    // Idle has a flag of its own; all_events does not include it.
    case sys::kEventIdle: return t.idle ? 1 : 0;
    default: return 0;
  }
}

int action_is_trapped(int code) {
  const TrapData& t = ev().traps;
  // GETEVENT traps events only, so an action is refused even when the run mode matches.
  if (t.kind == kTrapNone || t.kind == kTrapGetEvent) return 0;
  if (!kind_matches_run_mode(t.kind, vm_state().interp.run_mode)) return 0;
  // Tested before the range check, so a code outside 500 to 544 counts as trapped here too.
  if (t.all_events || t.actions[kAllActions - kFirstTrigger]) return 1;
  return (code >= kFirstTrigger && code <= kLastTrigger && t.actions[code - kFirstTrigger]) ? 1 : 0;
}

std::string_view trigger_name(int code) {
  if (code < kFirstTrigger || code > kLastTrigger) return {};
  return kTriggerNames[code - kFirstTrigger];
}

int push_wait_state(std::string_view proc_name, const TrapData& traps, uint16_t type) {
  ScriptEventState& s = ev();
  // Sized by the name current now, not by proc_name: the block saves the outer WAIT's name, which
  // is replaced only once everything has succeeded.
  const uint32_t n = static_cast<uint32_t>(sizeof(TrapData) + s.wait_proc_name.size() + 1);
  const int cell = value_push(type);
  if (cell < 0) return 1;
  const uint32_t h = strheap_alloc(n);
  if (!h) {
    // The cell owns no heap block yet, so lowering the depth is enough to take it back.
    vm_state().stack.depth--;
    return 1;
  }
  char* p = handle_ptr(h);
  std::memcpy(p, &traps, sizeof(TrapData));
  std::memcpy(p + sizeof(TrapData), s.wait_proc_name.c_str(), s.wait_proc_name.size() + 1);
  ValueCell& c = vm_state().stack.cells[size_t(cell)];
  c.flags = kCellOwnsHeap;
  // The name's handle points inside the same block, just past the trap data; 0 records that there
  // was no procedure, as against an empty name.
  cell_put<uint32_t>(c, s.has_wait_proc ? h + static_cast<uint32_t>(sizeof(TrapData)) : 0, 0);
  cell_put<uint32_t>(c, h, 4);
  // Only the name changes here; the current trap data stays as it was, and setting new data is
  // left to the caller.
  s.has_wait_proc = !proc_name.empty();
  s.wait_proc_name = std::string(proc_name);
  return 0;
}

int pop_wait_state() {
  const ValueCell* top = value_top();
  if (!top || top->type != kTypeWaitState) {
    vm_internal_error(32000 + kErrBadWaitCell);
    return 1;
  }
  // Both handles are read out before the drop, while the cell is still on the stack.
  const uint32_t name = cell_get<uint32_t>(*top, 0), traps = cell_get<uint32_t>(*top, 4);
  ScriptEventState& s = ev();
  // The block stays readable after the pop until the next allocation.
  std::memcpy(&s.traps, handle_ptr(traps), sizeof(TrapData));
  s.has_wait_proc = name != 0;
  s.wait_proc_name = name ? std::string(handle_ptr(name)) : std::string();
  value_drop();
  return 0;
}

int call_trigger_procedure(bool is_action, int code) {
  const ScriptEventState& s = ev();
  // Having no WAIT procedure and naming one that cannot be found end alike, in message 199.
  const int n = s.has_wait_proc ? procedure_find(s.wait_proc_name) : -1;
  if (n < 0) {
    vm_message(kMsgNoProcedure, {s.wait_proc_name});
    return kMsgNoProcedure;
  }
  std::string item, value, tag;
  const VmDesktopOps* d = vm_state().desktop;
  if (d && d->trap_texts) d->trap_texts(is_action, code, &item, &value, &tag);
  // Taken before the first push, so that a failure part way drops just the arguments pushed here.
  const uint16_t depth = value_depth();
  bool pushed = push_string(item) >= 0;
  // An action passes item, value, tag and trigger name; an event leaves out the value. The count
  // given to call_into_procedure must agree with these pushes.
  if (is_action) pushed = pushed && push_string(value) >= 0;
  pushed = pushed && push_string(tag) >= 0;
  pushed = pushed && push_string(is_action ? trigger_name(code) : std::string_view("EVENT")) >= 0;
  if (!pushed || !call_into_procedure(kFrameTrap, is_action ? 4 : 3, kRunInteractive, static_cast<uint16_t>(n))) {
    while (value_depth() > depth) value_drop();
    return kMsgNoProcedure;
  }
  // Set only after the call has succeeded; on failure the run mode is left untouched.
  set_run_mode(kRunStatementsMode);
  if (d && d->ui_level_hand_over) d->ui_level_hand_over(is_action ? 1 : 0, 0);
  return 0;
}

void set_menu_key_seen() { ev().menu_key_seen = true; }
bool menu_key_seen() { return ev().menu_key_seen; }
void clear_menu_key_seen() { ev().menu_key_seen = false; }
void keep_wait_canvas_state(int state) { ev().kept_canvas_state = state; }
int kept_wait_canvas_state() { return ev().kept_canvas_state; }
void set_wait_cycle(int cycle) { ev().wait_cycle = cycle; }

// Reading clears nothing, so repeated calls give the same answer until a setter runs. Both
// pointers must be valid.
int wait_resume_info(uint8_t* resume_kind, sys::EventRecord* event) {
  *resume_kind = ev().wait_resume_kind;
  *event = ev().wait_event;
  return ev().wait_cycle;
}

void set_wait_resume(uint8_t resume_kind, const sys::EventRecord& event) {
  ev().wait_resume_kind = resume_kind;
  ev().wait_event = event;
}

// The reference is to the shared state, so the next call changes the text behind it.
const std::string& set_event_text(std::string_view text) {
  ev().event_text = std::string(text.substr(0, 255));
  return ev().event_text;
}

void write_text_wrapped(const char* text, int* row, int* col, int rows, int width, int n, uint8_t style) {
  if (rows <= 0 || width <= 0) return;
  const VmDesktopOps* d = vm_state().desktop;
  for (int i = 0; i < n;) {
    // A position left past the edge, say by a window that has since shrunk, is brought back before
    // the width is used; take is then at least 1 and the loop moves on.
    if (*col >= width) *col = 0;
    if (*row >= rows || *row < 0) *row = 0;
    const int take = std::min(width - *col, n - i);
    const std::string_view piece(text + i, static_cast<size_t>(take));
    if (d && d->focus_write) d->focus_write(*col, *row, style, piece);
    else sys::focus_write_text(*col, *row, style, piece.data(), take);
    i += take;
    *col += take;
    // Wraps as soon as a row is full, even at the end of the text. With 25 rows of 80, five
    // characters from row 24, column 78 put two there and three on row 0, leaving row 0, column 3.
    if (*col >= width) {
      *col = 0;
      if (++*row >= rows) *row = 0;
    }
  }
}

int script_menu_push() {
  ScriptEventState& s = ev();
  // menu_count is the next free slot number, not a tally: 100 means none in use, 150 means all 50
  // are.
  if (s.menu_count >= kScriptMenuBase + kScriptMenuSlots) {
    vm_internal_error(kErrMenuSlots);
    return -1;
  }
  return s.menu_count++;
}

int script_menu_pop() {
  ScriptEventState& s = ev();
  if (s.menu_count <= kScriptMenuBase) {
    vm_internal_error(kErrMenuSlots);
    return 1;
  }
  --s.menu_count;
  return 0;
}

// With menu_count at 102, slots 100 and 101 are in use: the top is 101 and the first 100.
int script_menu_top() { return ev().menu_count > kScriptMenuBase ? ev().menu_count - 1 : -1; }
int script_menu_first() { return ev().menu_count > kScriptMenuBase ? kScriptMenuBase : -1; }

}  // namespace vm
