// views/wait_levels.cpp: the procedure WAIT levels, their action and pending
// stacks, the mode loops' step and the ending of a WAIT
// (views/wait_levels.h). Every push refuses on a full stack and stores
// nothing, so a level never holds more than its 30 actions and 20 pending
// codes, and there are never more than 40 levels.
#include "views/wait_levels.h"

#include "storage/table_open.h"
#include "storage/table_state.h"
#include "system/desktop_services.h"
#include "system/keyboard.h"
#include "system/window_cursor.h"
#include "system/system_state.h"
#include "system/window_draw_state.h"
#include "ui/ui_engine.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace views {

namespace {

// Keeps a stack of WAIT levels in the shared views state. image_action_step turns a key into
// actions when the current level's stack is empty, then hands out one code; a trapped code goes to
// the WAIT procedure instead, with the image's place noted first. end_wait compares that place
// with the level's scope and resumes or removes the level. Codes queued outside the key path wait
// on a second stack, which run_pending_codes empties.
WaitState& ws() { return views_state().waits; }
WaitHooks& hk() { return ws().hooks; }

// Indexed by code - 500, so the order must follow the Trigger enum. OPEN stands for 506 and 538,
// CLOSE for 507 and 537, so a name does not identify one code.
constexpr const char* kTriggerNames[] = {
    "UPDATE",       "DEPART",       "SELECT",      "ACCEPT",      "CANCEL",        "ARRIVE",     "OPEN",
    "CLOSE",        "DEPARTFIELD",  "DEPARTROW",   "TOUCHRECORD", "DEPARTPAGE",    "DEPARTTABLE", "POSTRECORD",
    "IMAGERIGHTS",  "PASSRIGHTS",   "REQUIREDVALUE", "VALCHECK",  "DISPLAYONLY",   "READONLY",   "ARRIVEPAGE",
    "ARRIVEWINDOW", "ARRIVETABLE",  "ARRIVEROW",   "ARRIVEFIELD", "ALL",           "INSRECORD",  "DELRECORD",
    "TOUCHFIELD",   "ENDFIELDVIEW", "FIELDVIEW",   "LOOKUP",      "MENU",          "UNDOCHANGE", "UNDODEL",
    "UNDOINS",      "UNDOUNPOST",   "CLOSE",       "OPEN",        "DONE",          "FLYAWAY",    "RECORDDELETED",
    "RECORDCHANGED", "REFRESH",     "ENDCYCLE",
};
static_assert(sizeof kTriggerNames / sizeof kTriggerNames[0] == kLastTrigger - kFirstTrigger + 1,
              "one name per trigger code");

constexpr int kRetvalEnded = 2002, kRetvalLeftScope = 2003, kRetvalNoImage = 2004, kRetvalOther = 2005;

bool trapped(int code) {
  WaitHooks& h = hk();
  if (h.action_trapped_by_wait) return h.action_trapped_by_wait(code) != 0;
  (void)sys::hook_unfilled("wait.action_trapped_by_wait");
  return false;
}

void call_procedure(int code) {
  if (hk().call_wait_procedure) hk().call_wait_procedure(code);
  else (void)sys::hook_unfilled("wait.call_wait_procedure");
}

void set_retval(int value) {
  if (hk().set_retval_short) hk().set_retval_short(value);
  else (void)sys::hook_unfilled("wait.set_retval_short");
}

// The current image and its table's entry; false without either.
bool current_image_table(const ImageRecord** im, const storage::OpenTableEntry** e) {
  const ViewsState& v = views_state();
  if (v.current_image_index < 0 || size_t(v.current_image_index) >= v.images.size()) return false;
  *im = &v.images[size_t(v.current_image_index)];
  *e = storage::open_table_entry((*im)->table_slot);
  // *im is already set when the entry is missing, so it counts only after a true result.
  return *e != nullptr;
}

void restore_canvas(const WaitLevel& l) { sys::set_canvas_keep_message(l.saved_canvas_state); }

void push_program_scroll_lock_marker() {
  if (ws().program_scroll_lock && !sys::enhanced_keyboard_flag()) {
    ws().program_scroll_lock = 0;
    (void)image_push_action(kActProgramScrollLock);
  }
}

void empty_stacks(WaitLevel& l) {
  l.action_top = -1;
  l.pending_top = -1;
  for (int16_t& a : l.actions) a = 0;
  for (int16_t& p : l.pending) p = 0;
}

}  // namespace

WaitState& wait_state() { return ws(); }

FormPlace current_form_place() {
  FormPlace fp;
  if (hk().form_place) hk().form_place(&fp);
  else (void)sys::hook_unfilled("wait.form_place");
  return fp;
}

WaitLevel* current_wait_level() {
  WaitState& w = ws();
  return w.depth >= 0 && w.depth < kWaitLevelLimit ? &w.levels[w.depth] : nullptr;
}

sys::HookList wait_hook_list() {
  const WaitHooks& h = hk();
  return {DUV_HOOK("wait", h, action_trapped_by_wait), DUV_HOOK("wait", h, call_wait_procedure),
          DUV_HOOK("wait", h, set_retval_short),       DUV_HOOK("wait", h, pending_menu_request_kind),
          DUV_HOOK("wait", h, image_command),          DUV_HOOK("wait", h, form_place),
          DUV_HOOK("wait", h, mouse_actions),          DUV_HOOK("wait", h, lookup_help_available),
          DUV_HOOK("wait", h, lookup_help_command),
          DUV_HOOK("wait", h, delete_record_now),      DUV_HOOK("wait", h, undo_now),
          DUV_HOOK("wait", h, record_undo_trigger),    DUV_HOOK("wait", h, is_typing_key)};
}

const char* trigger_name(int code) {
  return code >= kFirstTrigger && code <= kLastTrigger ? kTriggerNames[code - kFirstTrigger] : "";
}

int push_wait_level() {
  WaitState& w = ws();
  // Depth starts at -1, so the 40th level gets index 39 and the next request is refused before
  // anything changes.
  if (w.depth + 1 >= kWaitLevelLimit) return view_msg(kMsgTooManyWaits), kMsgTooManyWaits;
  // The caller of the level below gets no key that was meant for this one.
  if (WaitLevel* below = current_wait_level()) below->pending_key = -1;
  ++w.depth;
  WaitLevel& l = w.levels[w.depth];
  l = WaitLevel{};
  // Saved before the call below sets a state of its own; end_wait restores it from here.
  l.saved_canvas_state = sys::draw_state().canvas_state;
  sys::set_canvas_clear_message(1);
  return 0;
}

int image_push_action(int code) {
  WaitLevel* l = current_wait_level();
  if (!l) return view_internal_error(kInternalNoWaitLevel), kInternalNoWaitLevel;
  if (l->action_top + 1 >= kActionStackLimit) return view_internal_error(kInternalActionStackFull), kInternalActionStackFull;
  l->actions[++l->action_top] = int16_t(code);
  return 0;
}

int push_action_if_waiting(int code) { return ws().level_scope == kScopeNone ? 0 : image_push_action(code); }

int push_action_sequence(std::initializer_list<int> taken_order) {
  // Walks from the back: {355, column, row} is pushed as row, column, 355, so the code comes off
  // first and its data words follow.
  for (auto it = taken_order.end(); it != taken_order.begin();) {
    if (int r = image_push_action(*--it); r != 0) return r;
  }
  return 0;
}

int push_action_long(int32_t value) {
  // 70000 is 0x11170: the low half 4464 goes down first and the high half 1 lands on top, the
  // order pop_action_long relies on.
  if (int r = image_push_action(int16_t(uint32_t(value) & 0xFFFF)); r != 0) return r;
  return image_push_action(int16_t(uint32_t(value) >> 16));
}

int32_t pop_action_long() {
  // The uint16_t step undoes the stack's signed storage: the low half of 40000 lies there as
  // -25536 and, widened with its sign, would overwrite the high half with ones.
  const uint32_t high = uint16_t(image_pop_action());
  const uint32_t low = uint16_t(image_pop_action());
  return int32_t(high << 16 | low);
}

int image_pop_action() {
  WaitLevel* l = current_wait_level();
  if (!l || l->action_top < 0) return 0;
  const int code = l->actions[l->action_top];
  l->actions[l->action_top--] = 0;
  // An action runs under the Scroll Lock state saved when its key was translated, even if the
  // state has changed since.
  ws().scroll_lock_state = l->saved_scroll_lock;
  return code;
}

int actions_pending() {
  const WaitLevel* l = current_wait_level();
  return l && l->action_top >= 0 ? 1 : 0;
}

void mark_action_stack() {
  const WaitLevel* l = current_wait_level();
  ws().action_mark = l ? l->action_top : -1;
}
void clear_action_mark() { ws().action_mark = -1; }
int actions_added_since_mark() {
  const WaitLevel* l = current_wait_level();
  // Compares heights only: with the mark at 2, one pop and one push leave the top at 2 and count
  // as nothing added. After clear_action_mark any stacked action counts.
  return l && l->action_top > ws().action_mark ? 1 : 0;
}

void reset_wait_stacks() {
  WaitLevel* l = current_wait_level();
  if (!l) return view_internal_error(kInternalResetWithoutLevel);
  empty_stacks(*l);
}

void save_wait_event() {
  if (WaitLevel* l = current_wait_level()) l->saved_event = sys::keyboard_state().current;
}
sys::EventRecord* wait_saved_event() {
  WaitLevel* l = current_wait_level();
  return l ? &l->saved_event : nullptr;
}

int wait_push_pending_code(int code) {
  WaitLevel* l = current_wait_level();
  if (!l) return 1;
  if (l->pending_top + 1 >= kPendingStackLimit) return view_msg(kMsgPendingFull), kMsgPendingFull;
  l->pending[++l->pending_top] = int16_t(code);
  return 0;
}

int wait_pop_pending_code() {
  WaitLevel* l = current_wait_level();
  if (!l || l->pending_top < 0) return 0;
  const int code = l->pending[l->pending_top];
  l->pending[l->pending_top--] = 0;
  return code;
}

int action_in_trap_set(int code) {
  const WaitLevel* l = current_wait_level();
  if (!l) return 0;
  // 500 to 507 still need their own bit here, while 545 lies past the last trigger and has no bit
  // at all.
  if (l->trap_everything && code >= 508 && code <= 545) return 1;
  if (code < kFirstTrigger || code > kLastTrigger) return 0;
  const int bit = code - kFirstTrigger;
  // Code 509 gives bit 9, that is byte 1, mask 2. The highest, 544, gives bit 44 in byte 5, within
  // the six bytes.
  return (l->trigger_traps[bit / 8] >> (bit % 8)) & 1;
}

void trap_trigger(WaitLevel& level, int code) {
  if (code == kTrigAll) {
    // Sets 500 to 507 too, which trap_everything does not cover.
    for (uint8_t& b : level.trigger_traps) b = 0xFF;
    return;
  }
  if (code < kFirstTrigger || code > kLastTrigger) return;
  const int bit = code - kFirstTrigger;
  level.trigger_traps[bit / 8] = uint8_t(level.trigger_traps[bit / 8] | (1 << (bit % 8)));
}

namespace {
bool in_coedit() { return sys::system_state().startup.interface_mode == kCoEditModeNumber; }
bool record_under_edit_in(const ImageRecord& im, std::initializer_list<int> states) {
  if (!im.record_held) return false;
  for (int s : states)
    if (im.record_state == s) return true;
  return false;
}
}  // namespace

int image_has_unposted_change(int image) {
  const ViewsState& v = views_state();
  if (!in_coedit() || image < 0 || size_t(image) >= v.images.size()) return 0;
  const ImageRecord& im = v.images[size_t(image)];
  return im.record_changed || record_under_edit_in(im, {2}) ? 1 : 0;
}

int current_image_has_unposted_change() {
  const ViewsState& v = views_state();
  if (!in_coedit() || v.current_image_index < 0 || size_t(v.current_image_index) >= v.images.size()) return 0;
  const ImageRecord& im = v.images[size_t(v.current_image_index)];
  return im.record_changed || record_under_edit_in(im, {2, 4, 7, 8, 9, 10}) ? 1 : 0;
}

int image_action_step() {
  WaitState& w = ws();
  WaitLevel* l = current_wait_level();
  if (w.level_scope == kScopeNone || !l || l->action_top < 0) {
    const int key = ui::next_ui_event();
    if (w.level_scope == kScopeNone || !l) {
      // No procedure WAIT is active, so the key goes back untranslated and the movement codes
      // follow the keyboard's real Scroll Lock.
      w.scroll_lock_state = int16_t(sys::scroll_lock_on() ? 1 : 0);
      return key;
    }
    if (w.menu_request_flag) {
      w.menu_request_flag = 0;
      close_wait_on_menu_request();
    } else {
      l->saved_scroll_lock = w.scroll_lock_state;
      image_key_to_actions(key);
      save_wait_event();
    }
  }
  const int code = image_pop_action();
  // 0 and untrapped codes go back to the caller; a trapped one is already off the stack, and the
  // caller gets 0 in its place.
  if (code == 0 || !trapped(code)) return code;
  if (l->procedure < 0) {
    (void)end_wait(2);
    vm::set_run_mode(vm::kRunStatementsMode);
    return 0;
  }
  const ImageRecord* im = nullptr;
  const storage::OpenTableEntry* e = nullptr;
  if (current_image_table(&im, &e)) {
    l->table = im->table_slot;
    l->field = e->current_field;
    l->record = im->current_record;
  } else {
    l->table = -1;
  }
  restore_canvas(*l);
  // Must come before the call: while the procedure runs, push_action_if_waiting stores nothing and
  // a nested step returns plain keys. end_wait puts the level's scope back.
  w.level_scope = kScopeNone;
  call_procedure(code);
  return 0;
}

void unwind_action_stack() {
  WaitLevel* l = current_wait_level();
  if (!l) return;
  // Reads without removing; the callers empty the stacks afterwards. Data words must be skipped,
  // since a column of 379 would otherwise pass for the Scroll Lock marker.
  int i = l->action_top;
  while (i >= 0) {
    const int code = l->actions[i];
    if (code == kActProgramScrollLock) ws().scroll_lock_state = 0;
    // The data words lie beneath their code, so with 355 at index 5 the next code is at 2.
    if (code == kActSelectCell) i -= 3;
    else if (code >= kActScrollRows && code <= kActScrollRowsRowPhase) i -= 4;
    else i -= 1;
  }
  // Whole sequences end at exactly -1; anything lower means a code lacked some of its data words.
  if (i < -1) view_internal_error(kInternalUnwindPastBottom);
}

int end_wait(int kind) {
  WaitState& w = ws();
  WaitLevel* l = current_wait_level();
  if (!l) return 2;
  const ImageRecord* im = nullptr;
  const storage::OpenTableEntry* e = nullptr;
  const bool have_image = current_image_table(&im, &e);
  int retval = kRetvalOther;
  // Any kind but 0 and 1 ends the level, and so does a missing image; kind 2 reports 2002 even
  // without an image.
  bool ending = kind == 2 || !have_image || (kind != 0 && kind != 1);
  if (kind == 2) retval = kRetvalEnded;
  else if (!have_image) retval = kRetvalNoImage;
  if (!ending) {
    // Kind 0 keeps the remaining actions, so what followed the trapped code still runs.
    if (kind == 1) empty_stacks(*l);
    w.level_scope = l->scope;
    // A table change leaves field, record and table scope, but not workspace scope. A field change
    // counts for field scope alone: field 3 at the call and 4 now gives 2003.
    if ((l->scope < kScopeWorkspace && im->table_slot != l->table) ||
        (l->scope == kScopeField && e->current_field != l->field)) {
      ending = true;
      retval = kRetvalLeftScope;
    }
  }
  if (ending) {
    // The order matters: the canvas state is read from the level before it is wiped, and the
    // unwind needs the actions before the stacks are emptied.
    restore_canvas(*l);
    unwind_action_stack();
    w.level_scope = kScopeNone;
    l->scope = kScopeNone;
    empty_stacks(*l);
    l->cycle_count = -1;
    *l = WaitLevel{};
    --w.depth;
    set_retval(retval);
    vm::set_run_mode(vm::kRunStatementsMode);
  } else {
    sys::set_canvas_keep_message(1);
    vm::set_run_mode(vm::kRunWaitProc);
  }
  sys::refresh_top_cursor();
  return ending ? 2 : 0;
}

void close_wait_on_menu_request() {
  WaitLevel* l = current_wait_level();
  if (!l) return;
  const int kind = hk().pending_menu_request_kind ? hk().pending_menu_request_kind()
                   : (sys::hook_unfilled("wait.pending_menu_request_kind"), 0);
  if (kind != 2) return;
  // The end code on top means the close trigger was already taken, so a repeated request must not
  // queue both again.
  if (l->pending_top >= 0 && l->pending[l->pending_top] == kActEndWait) return;
  // Pushed so that the unwind below finds it and clears the Scroll Lock state.
  push_program_scroll_lock_marker();
  unwind_action_stack();
  empty_stacks(*l);
  // The end code is pushed first and the window close trigger on top of it, so a procedure that
  // traps the trigger sees it before the WAIT ends.
  l->cycle_started = 0;
  (void)wait_push_pending_code(kActEndWait);
  (void)wait_push_pending_code(kTrigWindowClose);
}

void run_pending_codes() {
  for (;;) {
    WaitLevel* l = current_wait_level();
    if (!l) return;
    const int code = wait_pop_pending_code();
    if (code == 0) return;
    if (code == kActEndWait) {
      (void)end_wait(2);
      vm::set_run_mode(vm::kRunStatementsMode);
      return;
    }
    // An untrapped code is dropped and the loop goes on; after a trapped one the rest stay queued
    // for the next run.
    if (trapped(code)) {
      // No key stands behind a queued code, so the event of an earlier key must not appear to
      // belong to it.
      l->saved_event.kind = sys::kEventIdle;
      call_procedure(code);
      return;
    }
  }
}

void queue_endcycle() {
  WaitLevel* l = current_wait_level();
  if (!l || !trapped(kTrigEndCycle)) return;
  // Scans the whole stack so that ENDCYCLE is not queued twice; a new one goes on top and is taken
  // next.
  for (int i = 0; i <= l->pending_top; ++i)
    if (l->pending[i] == kTrigEndCycle) return;
  (void)wait_push_pending_code(kTrigEndCycle);
}

// Sets a flag only; push_program_scroll_lock_marker turns it into an action code later.
void wait_note_program_scroll_lock() { ws().program_scroll_lock = 1; }

}  // namespace views
