// views/fill_in_table.cpp: the special-table loop (views/fill_in_table.h).
// Its key table holds 40 keys (searched as key + 132, Enter, Tab and Right
// sharing one action); printable characters, Backspace, Alt-F5 and Ctrl-F
// open the field editor; any other key beeps.
#include "views/fill_in_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "storage/record.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "platform/screen.h"
#include "system/system_state.h"
#include "system/window_readers.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/field_edit_start.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/std_pictures.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace views {

namespace {

// Lets the user fill in one small table through its form, key by key, until the entries are
// accepted, the form is cancelled or the interface mode changes. fill_in_table_loop puts the table
// in the shared state, where the helpers find it, and hands each key to one_key. A handler can
// leave a follow-up key, which is dealt with before new input is read. Movement, menus and the
// undo log are reached through hooks, while typing goes through the shared field editor and is
// then written into the record. Deleting, inserting and undoing rows work in Password mode only.
constexpr int kKeyEvent = -1, kKeyHelp = -2, kKeyEsc = 27, kKeyEnter = 13, kKeyTab = 9, kKeyBackspace = 8;
constexpr int kKeyCtrlC = 3, kKeyCtrlD = 4, kKeyCtrlF = 6, kKeyCtrlL = 12, kKeyCtrlR = 18, kKeyCtrlU = 21,
              kKeyCtrlZ = 26;
// Keys without a character are negated extended scan codes (F1 is 59, so -59), which keeps them
// apart from character codes, all of them positive.
constexpr int kKeyF1 = -59, kKeyF2 = -60, kKeyF3 = -61, kKeyF4 = -62, kKeyF5 = -63, kKeyF6 = -64, kKeyF7 = -65,
              kKeyF8 = -66, kKeyF9 = -67, kKeyF10 = -68;
constexpr int kKeyShiftTab = -15, kKeyAltE = -18, kKeyAltZ = -44;
constexpr int kKeyHome = -71, kKeyUp = -72, kKeyPgUp = -73, kKeyLeft = -75, kKeyRight = -77, kKeyEnd = -79,
              kKeyDown = -80, kKeyPgDn = -81, kKeyIns = -82, kKeyDel = -83;
constexpr int kKeyAltF5 = -108;
constexpr int kKeyCtrlLeft = -115, kKeyCtrlRight = -116, kKeyCtrlEnd = -117, kKeyCtrlPgDn = -118,
              kKeyCtrlHome = -119, kKeyCtrlPgUp = -132;
constexpr uint16_t kMessageMenuSelect = 3;
constexpr uint8_t kEventModeChange = 8;
constexpr int kActionCancel = 43;
constexpr int kFieldTextPad = 256;

FillInState& fs() { return fill_in_state(); }
FillInHooks& hk() { return fs().hooks; }
ViewsState& vs() { return views_state(); }
int mode() { return sys::system_state().startup.interface_mode; }
bool password_mode() { return mode() == kFillInPasswordMode; }
// Tested on every turn of the loop, so a handler that switches the interface mode ends the loop
// with kFillInModeGone.
bool loop_mode() { return mode() == kFillInSortMode || mode() == kFillInPasswordMode || mode() == kFillInIndexMode; }
bool has_image() { return vs().current_image_index >= 0 && vs().current_image_index < vs().image_count; }
void beep() { ui::ui_beep(); }
void msg(int n) { (void)view_msg(n); }
void log(uint8_t letter) { (void)ui::call_service(hk().log_undo, fs().table, letter); }

// Null outside form view; the helpers below use that to choose between form and table behaviour.
FormInstance* form() { return vs().form_view_flag ? form_view_state().active_form : nullptr; }
int field_count() {
  const storage::OpenTableEntry* e = storage::open_table_entry(fs().table);
  return e ? int(e->fields.size()) : 0;
}
int current_field() {
  const storage::OpenTableEntry* e = storage::open_table_entry(fs().table);
  return e ? e->current_field : 0;
}
// Gives 0 when there is neither a form nor an image, which is why callers that need a real record
// raise the number to at least 1.
int32_t current_record() {
  if (FormInstance* f = form()) return f->current_record;
  return has_image() ? vs().images[size_t(vs().current_image_index)].current_record : 0;
}
// Writes both numbers, so the form and the image beneath it stay on the same record.
void set_current_record(int32_t n) {
  if (FormInstance* f = form()) f->current_record = n;
  if (has_image()) vs().images[size_t(vs().current_image_index)].current_record = n;
}
void redraw() {
  if (FormInstance* f = form()) redraw_form(*f, 1);
  else if (has_image()) redraw_image(vs().current_image_index);
}
void update() {
  if (has_image()) update_current_view();
}

// Adds a record of zero bytes and returns 0, or -1 on failure. logged is false where the row
// merely keeps the table from being empty, so undo gets no entry from this call.
int append_blank(bool logged) {
  const std::vector<uint8_t> blank(storage::table_record_size(fs().table), 0);
  if (blank.empty() || storage::append_record(fs().table, blank.data()) != 0) return -1;
  if (logged) log('I');
  return 0;
}

// Enter, Tab and Right.
void next_field() {
  if (FormInstance* f = form()) {
    // Outside Password mode the form's last field is a stop: on field 5 of 5 the key does nothing.
    if (current_field() >= field_count() && !password_mode()) return;
    (void)ui::call_service(hk().image_command, kKeyEnter);
    (void)f;
    return;
  }
  const int32_t count = int32_t(storage::table_record_count(fs().table));
  // A row is added only from the last field of the last record. With 3 records, leaving the end of
  // record 3 appends record 4 and goes to its column 1; anywhere else the key is an ordinary move.
  if (current_record() >= count && current_field() >= field_count()) {
    if (append_blank(true) != 0) return;
    set_current_record(count + 1);
    if (has_image()) (void)set_current_column(vs().current_image_index, 1);
    redraw();
    update();
    return;
  }
  (void)ui::call_service(hk().image_command, kKeyEnter);
}

void next_record() {
  if (form()) {
    // Down in a form obeys the same stop at the last field as next_field, and Password mode is
    // again exempt.
    if (password_mode() || current_field() < field_count()) (void)ui::call_service(hk().image_command, kKeyDown);
    return;
  }
  const int32_t count = int32_t(storage::table_record_count(fs().table));
  // In table view Down on the last record adds a row from any column, unlike next_field, which
  // first wants the last field.
  if (current_record() >= count) {
    if (append_blank(true) != 0) return;
    set_current_record(count + 1);
    if (has_image()) (void)scroll_to_current_record(vs().current_image_index);
    redraw();
  } else {
    (void)ui::call_service(hk().image_command, kKeyDown);
  }
  update();
}

void next_form_record() {
  FormInstance* f = form();
  if (!f) {
    beep();
    return;
  }
  const int32_t count = int32_t(storage::table_record_count(fs().table));
  if (password_mode() && f->current_record >= count && append_blank(true) != 0) return;
  // Counted again because the line above may have added a row. In Password mode on record 3 of 3
  // the count is now 4 and the move goes ahead; in the other modes it is still 3 and the view
  // stays put.
  if (f->current_record >= int32_t(storage::table_record_count(fs().table))) return;
  set_current_record(f->current_record + 1);
  redraw_form(*f, 1);
}

// An emptied table gets its blank record back; the view follows the table's cursor.
void after_change() {
  if (storage::table_record_count(fs().table) == 0) (void)append_blank(false);
  const storage::OpenTableEntry* e = storage::open_table_entry(fs().table);
  // The table's cursor is held within 1 to the record count: a cursor left at 3 when 2 records
  // remain shows record 2. The blank row has to be added before this, since the clamp needs a
  // count of at least 1.
  if (e) set_current_record(std::clamp<int32_t>(e->record_number, 1, int32_t(storage::table_record_count(fs().table))));
  redraw();
  update();
}

void delete_current() {
  if (!password_mode() || storage::table_record_count(fs().table) == 0) return;
  // delete_record takes no record number, so the table must first stand on the record the user
  // sees.
  if (storage::goto_record_number(fs().table, current_record()) != 0) return;
  // Logged before the deletion, while the table still stands on the record; an insertion is logged
  // after the row exists.
  log('D');
  (void)storage::delete_record(fs().table);
  after_change();
  show_record_position();
}

void insert_blank() {
  if (!password_mode()) {
    msg(kMsgFillInNoInsert);
    return;
  }
  const std::vector<uint8_t> blank(storage::table_record_size(fs().table), 0);
  if (blank.empty() || storage::insert_record_at(fs().table, blank.data(), std::max(current_record(), 1)) != 0) return;
  log('I');
  redraw();
  update();
}

void undo() {
  if (!password_mode() || ui::call_service(hk().has_undo_entries, fs().table) == 0) {
    beep();
    msg(kMsgFillInNoUndo);
    return;
  }
  // Asked for before the change is taken back, because afterwards the log's last entry may be
  // another one. The number is needed for the closing message.
  const int32_t record = ui::call_service(hk().last_undo_record, fs().table);
  if (ui::call_service(hk().undo_change, fs().table) != 0) {
    msg(kMsgFillInUndoFailed);
    return;
  }
  // Undoing can take rows away as well as bring them back, so the same repair runs as after a
  // deletion.
  after_change();
  (void)view_msg1(kMsgFillInUndone, std::to_string(record));
}

// What one key does: the loop's answer when it ends, kGoOn otherwise, with
// a key to handle next in *next.
constexpr int kGoOn = 1;

// Only a validator that answers 0 ends the loop. With a null validator DO-IT! is never accepted
// and the loop goes on.
int do_it(FillInValidator validator) { return validator && validator() == 0 ? kFillInDoIt : kGoOn; }

// Turns the current event into a loop answer or kGoOn. Only Cancel, from an action or the menu,
// and an accepted DO-IT! end the loop here; a mouse event may instead leave a key in *next.
int on_event(FillInValidator validator, int* next) {
  const sys::EventRecord& e = sys::keyboard_state().current;
  switch (e.kind) {
    case sys::kEventAction:
      // Only the low byte of the word holds the action number compared here.
      if ((e.word[0] & 0xFF) == kActionCancel) return kFillInCancel;
      (void)ui::call_service(hk().action_request);
      return kGoOn;
    case sys::kEventMouse:
      *next = ui::call_service(hk().image_mouse_event);
      return kGoOn;
    case kEventModeChange:
      // Nothing is done for the event itself; the loop reads the interface mode afresh on its next
      // turn.
      return kGoOn;
    case sys::kEventMessage:
      if (e.word[0] == kMessageMenuSelect) {
        const int r = fill_in_menu_choice();
        // The view is refreshed before the choice is acted on, except after a return to the main
        // menu.
        if (r != kFillInChoiceMain) update();
        if (r == kFillInChoiceDoIt) return do_it(validator);
        if (r == kFillInChoiceUndo) undo();
        if (r == kFillInChoiceCancel) return kFillInCancel;
      }
      return kGoOn;
    default:
      break;
  }
  // Reached only by event kinds the switch did not take. Such a cancel refreshes the view and does
  // not leave the form.
  if (sys::event_is_cancel()) {
    update();
    return kGoOn;
  }
  if (e.kind == ui::kEventDialogResult) (void)view_text(kTextFillInDialogEvent);
  return kGoOn;
}

bool opens_field_edit(int key) {
  return (key >= 32 && key <= 255) || key == kKeyBackspace || key == kKeyAltF5 || key == kKeyCtrlF;
}

// Keys handed to the image command unchanged. Right, Down and Ctrl-PgDn are left out because
// next_field, next_record and next_form_record may have to add a row or stop at an edge first.
constexpr int kImageKeys[] = {kKeyLeft, kKeyShiftTab, kKeyUp, kKeyHome, kKeyEnd, kKeyPgUp, kKeyPgDn,
                              kKeyCtrlLeft, kKeyCtrlRight, kKeyCtrlHome, kKeyCtrlEnd, kKeyCtrlPgUp};

// Returns kGoOn to stay in the loop; only F2 and events can give another answer. *next starts at
// 0, meaning no follow-up key, and is set by the handlers that produce one.
int one_key(int key, FillInValidator validator, int* next) {
  *next = 0;
  if (std::find(std::begin(kImageKeys), std::end(kImageKeys), key) != std::end(kImageKeys)) {
    *next = ui::call_service(hk().image_command, key);
    return kGoOn;
  }
  switch (key) {
    case kKeyF2: return do_it(validator);
    // Esc refreshes the view and stays in the form.
    case kKeyEsc: update(); break;
    case kKeyCtrlZ: *next = ui::call_service(hk().zoom); break;
    case kKeyCtrlR: *next = ui::call_service(hk().image_command, key); break;
    case kKeyCtrlU: undo(); break;
    case kKeyEnter:
    case kKeyTab:
    case kKeyRight: next_field(); break;
    case kKeyDown: next_record(); break;
    case kKeyCtrlPgDn: next_form_record(); break;
    case kKeyIns: insert_blank(); break;
    case kKeyDel: delete_current(); break;
    case kKeyF1: hide_record_marker(); break;
    case kKeyF3:
    case kKeyF4:
    case kKeyF8: beep(); break;
    // These keys are swallowed without a beep or a message.
    case kKeyF5:
    case kKeyAltZ:
    case kKeyCtrlC: break;
    case kKeyF6: msg(kMsgFillInNoF6); break;
    case kKeyF7:
      if (password_mode()) *next = ui::call_service(hk().form_toggle);
      else msg(kMsgFillInNoF7);
      break;
    case kKeyF9: msg(kMsgFillInNoF9); break;
    case kKeyF10:
      hide_record_marker();
      *next = ui::call_service(hk().main_menu);
      break;
    case kKeyAltE: *next = ui::call_service(hk().editor_menu); break;
    case kKeyHelp: (void)ui::request_help(); break;
    case kKeyCtrlD: msg(kMsgFillInNoDitto); break;
    case kKeyCtrlL: msg(kMsgFillInNoCtrlL); break;
    case kKeyEvent: return on_event(validator, next);
    default:
      // The key that ended the edit comes back as the next key, so typing a value and pressing
      // Down, where Down ends the edit, both stores the value and moves on.
      if (opens_field_edit(key)) *next = fill_in_field_edit(key, fs().field_validators);
      else beep();
      break;
  }
  return kGoOn;
}

bool input_ended() {
  // Without an input_ended hook the input counts as never used up, and actions still pending hold
  // the end back.
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  return d.input_ended && d.input_ended() && !actions_pending();
}

}  // namespace

FillInState& fill_in_state() { return views_state().fill_in; }

sys::HookList fill_in_hook_list() {
  const FillInHooks& h = fill_in_state().hooks;
  const char* p = "fill_in";
  // A member added to FillInHooks must be added here too, or the list will not cover it.
  return {DUV_HOOK(p, h, image_command),   DUV_HOOK(p, h, position_table),   DUV_HOOK(p, h, zoom),
          DUV_HOOK(p, h, action_request),  DUV_HOOK(p, h, image_mouse_event), DUV_HOOK(p, h, editor_menu),
          DUV_HOOK(p, h, main_menu),       DUV_HOOK(p, h, form_toggle),      DUV_HOOK(p, h, log_undo),
          DUV_HOOK(p, h, has_undo_entries), DUV_HOOK(p, h, last_undo_record), DUV_HOOK(p, h, undo_change)};
}

int fill_in_table_loop(int16_t table, FillInValidator validator, const FieldCommitRoutine* field_validators) {
  FillInState& s = fs();
  // Stored before anything else, because append_blank, log and the other helpers take the table
  // from this state.
  s.table = table;
  s.field_validators = field_validators;
  // An empty table gets a record before its form opens; if that fails the answer is Cancel.
  if (storage::table_record_count(table) == 0 && append_blank(false) != 0) return kFillInCancel;
  if (open_special_form_view(table) != kFormEntered) return kFillInCancel;
  // A password table holding just its blank record has that row logged as an insertion, so the
  // undo log starts with an entry for it.
  if (password_mode() && password_table_blank(table)) log('I');
  ui::reset_ui_levels();
  ui::ui_release_focus();
  // A key left by the previous handler, or 0. It is cleared as it is taken, so it runs once.
  int pending = 0;
  while (loop_mode()) {
    int key = pending;
    pending = 0;
    if (key == 0) {
      // A headless run whose input is used up cancels the form.
      if (input_ended()) return kFillInCancel;
      // A step may bring no key; going round again repeats the mode and end-of-input tests before
      // waiting further.
      key = image_action_step();
      if (key == 0) continue;
    }
    (void)ui::call_service(hk().position_table);
    // position_table has just run, so the table's current field, which the handlers read, matches
    // the place on screen.
    const int r = one_key(key, validator, &pending);
    if (r != kGoOn) return r;
  }
  return kFillInModeGone;
}

int fill_in_menu_choice() {
  ui::reset_ui_levels();
  switch (ui::current_choice()) {
    case 4001:
    case 6005:
    case 6401: return kFillInChoiceDoIt;
    case 4002:
    case 6003:
    case 6402: return kFillInChoiceCancel;
    case 6001: return kFillInChoiceUndo;
    // Answer 0 tells on_event that the main menu has been called back, so it leaves the view
    // alone.
    case 6000:
    case 6002:
      (void)ui::return_to_main_menu();
      return kFillInChoiceMain;
    default: return kFillInChoiceOther;
  }
}

// Loads the current field into the shared editor, runs it and stores the text whatever key ended
// the edit. A result of 0 means the editor was not started or left no key to handle.
int fill_in_field_edit(int key, const FieldCommitRoutine* field_validators) {
  const int image = vs().current_image_index;
  (void)ui::call_service(hk().position_table);
  const int field = current_field();
  // A missing table entry gives field 0 and so stops here too. Fields count from 1 while the
  // arrays count from 0: field 3 uses fields[2], field_validators[2] and picture number 2.
  if (!has_image() || field < 1 || !set_up_field_editor(image)) return 0;
  FieldEditorState& e = field_editor();
  // Tested after the set-up, which determines the length; Backspace has nothing to remove in an
  // empty field.
  if (e.length == 0 && key == kKeyBackspace) {
    beep();
    return 0;
  }
  const storage::OpenTableEntry* t = storage::open_table_entry(fs().table);
  const int width = t->fields[size_t(field) - 1].width;
  e.max_length = int16_t(width);
  // The cursor goes to the end with inserting on, so a typed character is added to the old value
  // instead of replacing it.
  e.cursor = e.length;
  e.insert_mode = kEditInsert;
  e.has_picture = uint8_t(fill_in_field_picture(field - 1));
  e.commit = field_validators ? field_validators[field - 1] : nullptr;
  // Opens the pair that the capital C closes below. No path between the two returns early, and a
  // new one would have to log the C as well.
  if (password_mode()) log('c');
  // The special table is the mode's own: typing needs no image rights.
  e.editor_holds_field = true;
  const int ending = run_field_editor(key, 0);
  e.editor_holds_field = false;
  // The zero fill matters: the copy below is as wide as the field, so "ab" in a field of 15 writes
  // 2 letters and 13 zeros, wiping the rest of the old value.
  char text[kFieldTextPad] = {};
  copy_edit_text(text, sizeof text);
  if (storage::goto_record_number(fs().table, std::max(current_record(), 1)) == 0) {
    // Fetched only once the table stands on the shown record; if either step fails nothing is
    // written.
    uint8_t* record = storage::refresh_record_pointer(fs().table);
    const storage::FieldDescriptor& fd = storage::open_table_entry(fs().table)->fields[size_t(field) - 1];
    if (record) {
      std::memcpy(record + fd.offset, text, std::min<size_t>(fd.width, sizeof text));
      (void)storage::note_record_update(fs().table);
    }
  }
  if (password_mode()) log('C');
  redraw();
  return ending;
}

int fill_in_field_picture(int field) {
  int slot = -1;
  switch (mode()) {
    case kFillInSortMode: slot = kStdSortEntry; break;
    // Numbers are from 0 here, so the password form's first field matches none of these tests and
    // is typed without a picture.
    case kFillInPasswordMode:
      if (field == 1) slot = kStdTableRights;
      else if (field == 2) slot = kStdRightLetters;
      else if (field > 2) slot = kStdFieldRights;
      break;
    // The field number itself serves as the kind: field 0 has no picture, 1 and 2 take yes/no, and
    // 3 onward take digits.
    case kFillInIndexMode: slot = standard_picture_for_type(field); break;
    default: break;
  }
  // Before start-up has compiled them there is no picture to type through.
  if (slot < 0 || !std_picture_slot(slot)) return 0;
  // Selecting also starts the picture, so this belongs right before the edit that types through
  // it.
  picture_begin_std(slot);
  return 1;
}

int standard_picture_for_type(int type) {
  if (type == 1 || type == 2) return kStdYesNo;
  return type > 2 ? kStdDigits3 : -1;
}

int password_table_blank(int16_t table) {
  // Leaves the table on record 1 when it holds one record, so callers must not count on their old
  // position.
  if (storage::table_record_count(table) != 1 || storage::goto_record_number(table, 1) != 0) return 0;
  const uint8_t* r = storage::refresh_record_pointer(table);
  return r && r[0] == 0 ? 1 : 0;
}

int screen_column_count() { return int(platform::screen().info.cols); }

int mode_under_editor() { return sys::system_state().window_switch.last_table_mode; }

int current_canvas_state() { return int(sys::system_state().draw.canvas_state); }

// Slot 1 is the desktop window from start-up on.
int is_desktop_window(int window) { return window == 1 ? 1 : 0; }

// The sys:: prefix is essential: without it this function would call itself without end.
int window_not_real(int window) { return sys::window_not_real(window); }

}  // namespace views
