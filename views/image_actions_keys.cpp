// views/image_actions_keys.cpp: a key in an image under a procedure WAIT
// turned into its first action codes (views/image_actions.h): the key
// table, the special handlers (lookup help, insert, delete, undo, the
// interface event and the default), and the terms the decisions share.
#include <algorithm>
#include <iterator>

#include "storage/table_open.h"
#include "storage/table_state.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/image_actions_internal.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/views_state.h"

namespace views {

// Turns one key into codes on the WAIT's action stack; the codes do their work later, when they
// are taken off. image_key_to_actions picks a row of kKeyRows, or reads the current event for key
// -1, and the handler reads the situation through action_terms and pushes trigger and action
// codes, or beeps. The stack gives back the last push first, so a code pushed after a sequence is
// taken before it, and several handlers rely on that. Movement keys go on to movement_key_phase.
void movement_key_phase(int code);  // views/image_actions.cpp

namespace {

WaitHooks& hk() { return wait_state().hooks; }
int mode() { return sys::system_state().startup.interface_mode; }
bool edit_session() { return mode() == kEditModeNumber || mode() == kCoEditModeNumber; }
// With no current image this answers false, so the record counts as untouched.
bool record_touched(const ActionTerms& t) { return t.im && t.im->record_changed; }

// The level's pending key is delivered by 347 after the 380 marker.
void deliver_key(int key) {
  // The codes pushed below carry no key, so it waits in the level, as a 16-bit value, until 347
  // delivers it.
  if (WaitLevel* l = current_wait_level()) l->pending_key = int16_t(key);
  push({kActDeliverKey, kActKeyMarker});
}

void lookup_help_key(int) {
  const ActionTerms t = action_terms();
  // An unfilled hook counts as no lookup help, so the key beeps.
  const int available = hk().lookup_help_available ? hk().lookup_help_available()
                        : (sys::hook_unfilled("wait.lookup_help_available"), 0);
  if (!available) return action_beep();
  // The triggers pushed after this pair land on top of it, so the order taken is touch record,
  // touch field, lookup, help.
  push({kTrigLookup, kActLookupHelp});
  (void)image_push_action(kTrigTouchField);
  if (!(mode() == kCoEditModeNumber && record_touched(t))) (void)image_push_action(kTrigTouchRecord);
}

// Reads t.im, so callers test it for null first. A table view passes only states below 2; a form
// lets the higher ones through as well.
bool edit_state_allows(const ActionTerms& t) { return t.im->edit_state < 2 || (t.form && t.im->edit_state != 1); }

void insert_key(int) {
  const ActionTerms t = action_terms();
  if (!t.im || !t.edit || t.query) return action_beep();
  // The field triggers surround only an insert that may go ahead; a refusal pushes 370 alone.
  if (check_image_change(-1, kChangeInsert + kChangeQuiet) == 0 && edit_state_allows(t))
    push_pair(kTrigDepartField, kActInsert, kTrigArriveField);
  else
    (void)image_push_action(kActModeIns);
}

void delete_key(int) {
  const ActionTerms t = action_terms();
  if (!t.im || !t.edit) return action_beep();
  if (check_image_change(-1, kChangeDelete + kChangeQuiet) != 0 || !edit_state_allows(t)) {
    (void)image_push_action(kActModeDel);
    return;
  }
  (void)image_push_action(kActDelete);
  // Pushed after 369, so taken before it. Edit pushes the trigger for each deletion that passed
  // the checks, CoEdit only while the record is unchanged.
  if (mode() == kEditModeNumber || !record_touched(t)) (void)image_push_action(kTrigTouchRecord);
}

bool record_copy_blank(const ImageRecord& im) {
  // An empty buffer counts as blank too, since all_of is true for an empty range.
  return std::all_of(im.edit_buffer.begin(), im.edit_buffer.end(), [](uint8_t b) { return b == 0; });
}

void undo_key(int) {
  const ActionTerms t = action_terms();
  if (!t.im || !t.edit || t.query) return action_beep();
  // The answer selects one of three sequences. With kTrigUndoUnpost, a blank record copy outside
  // the field editor still departs from the field before 366; otherwise 367 comes straight after
  // the trigger and both the row and the field are arrived at anew.
  const int u = hk().record_undo_trigger ? hk().record_undo_trigger()
                : (sys::hook_unfilled("wait.record_undo_trigger"), kTrigUndoChange);
  if (u != kTrigUndoUnpost)
    push({kTrigDepartField, kActUndo, kTrigArriveField});
  else if (!views_state().editor.editor_holds_field && record_copy_blank(*t.im))
    push({kTrigUndoUnpost, kTrigDepartField, kActUndo, kTrigArriveField});
  else
    push({kTrigUndoUnpost, kActUndoNow, kTrigArriveRow, kTrigArriveField});
}

// The interface event: a press goes to the image's mouse translation; the
// action events of scroll bars and scripts ask for workspace moves.
// Answers whether code 378 may follow.
bool event_key() {
  const sys::EventRecord& e = sys::keyboard_state().current;
  if (e.kind == sys::kEventMouse) {
    if (e.word[0] == 0) {
      if (hk().mouse_actions) hk().mouse_actions();
      else (void)sys::hook_unfilled("wait.mouse_actions");
    }
    return true;
  }
  if (e.kind != sys::kEventAction) return true;
  // Both values are stored low byte first. The window is signed, so FF FF reads as -1; position
  // bytes 2C 01 00 00 give 300.
  const int window = int16_t(e.action_bytes[2] | e.action_bytes[3] << 8);
  const int32_t position = int32_t(uint32_t(e.action_bytes[4]) | uint32_t(e.action_bytes[5]) << 8 |
                                   uint32_t(e.action_bytes[6]) << 16 | uint32_t(e.action_bytes[7]) << 24);
  // Scrolling and the end of a field view answer false, which keeps 378 from being pushed on top
  // of their codes.
  switch (e.action_bytes[1]) {
    case kEventScrollRows: scroll_rows_actions(window, position); return false;
    case kEventScrollColumns: scroll_columns_actions(window, position); return false;
    case kEventArriveWindow: (void)image_push_action(kTrigArriveWindow); return true;
    case kEventEndFieldView: (void)image_push_action(kTrigEndFieldView); return false;
    default: return true;
  }
}

constexpr int kKeyF2 = -60, kKeyF5 = -63, kKeyF9 = -67, kKeyF10 = -68, kKeyCtrlF = 6, kKeyAltF5 = -108;

void default_key(int key) {
  if (key == kKeyF10 && ui::main_menu_allowed() != 0) return action_beep();
  // Function key codes fall as the key numbers rise, so F5 to F9 is the range from -63 down to
  // -67: F7, -65, beeps.
  if (key == kKeyF2 || (key <= kKeyF5 && key >= kKeyF9)) return action_beep();
  const ActionTerms t = action_terms();
  // Goes in first, so that a trigger pushed below is taken before the key is delivered.
  deliver_key(key);
  const bool field_view_key = key == kKeyCtrlF || key == kKeyAltF5;
  if (!t.edit) {
    if (field_view_key) (void)image_push_action(kTrigFieldView);
    return;
  }
  if (record_touched(t)) return;
  const int typing = hk().is_typing_key ? hk().is_typing_key(key) : (sys::hook_unfilled("wait.is_typing_key"), 0);
  // Reached only for an unchanged record in an edit session. A typing key counts in Edit alone, a
  // field view key in both modes.
  if ((typing && mode() != kCoEditModeNumber) || field_view_key) (void)image_push_action(kTrigTouchRecord);
}

void post_and_done(int) {
  const int m = mode();
  if (m != kMainModeNumber && m != kEditModeNumber && m != kCoEditModeNumber) return action_beep();
  if (changed()) push({kTrigPostRecord, kTrigDone});
  else (void)image_push_action(kTrigDone);
}

void image_step_key(int code, bool before) {
  const ActionTerms t = action_terms();
  const ViewsState& v = views_state();
  // True when there is an image in the direction of the move. At index 0 of three images nothing
  // lies before, so under the workspace scope an untrapped step back in table view pushes its code
  // without the field triggers.
  const bool other = before ? v.current_image_index > 0 : v.current_image_index + 1 < v.image_count;
  if (trapped(kTrigDepartField) || (t.s == kScopeWorkspace && (other || (t.form && t.fp.has_details))))
    push_pair(kTrigDepartField, code, kTrigArriveField);
  else
    (void)image_push_action(code);
}

struct KeyRow {
  int key;
  void (*handler)(int key);
  bool takes_finish;  // 378 follows in Edit and CoEdit
};

// The default must stay the last row, because image_key_to_actions starts from it.
const KeyRow kKeyRows[] = {
    {26, [](int) { push({kTrigDepartField, kTrigDepartRow, kActZoom}); }, true},
    {21, undo_key, false},
    {13, [](int) { movement_key_phase(kActRight); }, true},
    {9, [](int) { movement_key_phase(kActRight); }, true},
    {-1, nullptr, true},  // the interface event: event_key decides
    {-15, [](int) { movement_key_phase(kActLeft); }, true},
    {-44, [](int) { push({kTrigDepartField, kTrigDepartRow, kActZoomNext, kTrigArriveRow, kTrigArriveField}); },
     true},
    {-59, lookup_help_key, true},
    {-60, post_and_done, true},
    {-61, [](int) { image_step_key(kActPrevImage, true); }, true},
    {-62, [](int) { image_step_key(kActNextImage, false); }, true},
    {-71, [](int) { movement_key_phase(kActHome); }, true},
    {-72, [](int) { movement_key_phase(kActUp); }, true},
    {-73, [](int) { movement_key_phase(kActPgUp); }, true},
    {-75, [](int) { movement_key_phase(kActLeft); }, true},
    {-77, [](int) { movement_key_phase(kActRight); }, true},
    {-79, [](int) { movement_key_phase(kActEnd); }, true},
    {-80, [](int) { movement_key_phase(kActDown); }, true},
    {-81, [](int) { movement_key_phase(kActPgDn); }, true},
    {-82, insert_key, true},
    {-83, delete_key, false},
    {-115, [](int) { movement_key_phase(kCmdCtrlLeft); }, true},
    {-116, [](int) { movement_key_phase(kCmdCtrlRight); }, true},
    {-117, [](int) { movement_key_phase(kActCtrlEnd); }, true},
    {-118, [](int) { movement_key_phase(kActCtrlPgDn); }, true},
    {-119, [](int) { movement_key_phase(kActCtrlHome); }, true},
    {-132, [](int) { movement_key_phase(kActCtrlPgUp); }, true},
    {0, default_key, false},  // any other key
};
static_assert(std::size(kKeyRows) == 28, "27 keys and the default");

}  // namespace

ActionTerms action_terms() {
  ActionTerms t;
  ViewsState& v = views_state();
  WaitState& w = wait_state();
  t.sl = w.scroll_lock_state != 0;
  t.s = w.level_scope;
  t.edit = edit_session();
  t.form = v.form_view_flag != 0;
  if (t.form) t.fp = current_form_place();
  // Without a valid current image the terms end here: im stays null and image -1, while the mode,
  // scope and form terms are already set.
  if (v.current_image_index < 0 || size_t(v.current_image_index) >= v.images.size()) return t;
  t.image = v.current_image_index;
  t.im = &v.images[size_t(t.image)];
  t.r = t.im->current_record;
  t.n = image_record_count(t.image);
  t.c = t.im->current_column;
  t.fc = t.im->first_column;
  // Column 0 holds the record number, so six columns mean fields in columns 1 to 5, and last is 5.
  t.last = t.im->columns.empty() ? 0 : int(t.im->columns.size()) - 1;
  t.fs = t.im->first_shown;
  t.rows = t.im->rows_shown;
  t.query = t.im->form_number > 100;
  return t;
}

bool trapped(int trigger) { return action_in_trap_set(trigger) != 0; }
void push(std::initializer_list<int> taken_order) { (void)push_action_sequence(taken_order); }
void push_pair(int depart, int code, int arrive) { push({depart, code, arrive}); }
void action_beep() { ui::ui_beep(); }
bool changed() { return current_image_has_unposted_change() != 0; }
bool changed_own() { return image_has_unposted_change(views_state().current_image_index) != 0; }

int move_now(int code) {
  if (hk().image_command) return hk().image_command(code);
  (void)sys::hook_unfilled("wait.image_command");
  return 0;
}

// rows includes the heading, hence the 2: fs 5 with 20 rows shows records 5 to 23, or fewer when n
// is smaller.
int32_t last_visible_record(const ActionTerms& t) { return std::min<int32_t>(t.n, t.fs + t.rows - 2); }

// Pushes in reverse of the order taken. Whoever takes the code must take the two data values next,
// or they would be read as codes.
void push_with_data(int code, int window, int32_t position) {
  (void)push_action_long(position);
  (void)image_push_action(window);
  (void)image_push_action(code);
}

void image_key_to_actions(int key) {
  WaitState& w = wait_state();
  // Pushed before the key's codes, so taken after them; clearing the flag keeps the code from
  // being pushed again for the next key.
  if (w.program_scroll_lock && !sys::enhanced_keyboard_flag()) {
    w.program_scroll_lock = 0;
    (void)image_push_action(kActProgramScrollLock);
  }
  const KeyRow* row = &kKeyRows[std::size(kKeyRows) - 1];
  if (key + 132 >= 0 && key + 132 <= 158 && key != -114)
    for (const KeyRow& k : kKeyRows)
      if (k.key == key && k.handler != default_key) row = &k;
  bool finish = row->takes_finish;
  // The row for -1 has a null handler, so this test must come before the call.
  if (key == -1) finish = event_key();
  else row->handler(key);
  // Pushed last, so 378 is taken before the codes of the key itself.
  if (finish && edit_session()) (void)image_push_action(kActFinishField);
}

}  // namespace views
