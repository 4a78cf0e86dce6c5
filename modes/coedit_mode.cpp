// modes/coedit_mode.cpp: CoEdit's key loop, its set-up and its end
// (modes/coedit_mode.h). One pass takes a code (a handler's returned key
// first), lets a running WAIT have its image actions, dispatches the code
// through the 50-key table below, then shows the record position, runs the
// lock-window check and puts the table on the current image's record.
//
// A key that starts a field edit first takes the record: on a shared table
// it is locked for this user (another user's lock refuses the key, naming
// him), then copied into the image's buffers; only then does the field
// editor run, and its commit writes the image's edit buffer, never the table.
#include "modes/coedit_mode.h"
#include "modes/image_refresh.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "modes/coedit_internal.h"
#include "modes/coedit_states.h"
#include "modes/image_removal.h"
#include "modes/main_menu.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/record_commands.h"
#include "modes/zoom.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_mouse.h"
#include "views/val_file.h"
#include "ui/desktop_loop.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/field_edit_start.h"
#include "views/field_editor.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace modes {

namespace {

using namespace main_keys;

constexpr int kKeyCtrlU = 21, kKeyCtrlD = 4, kKeyCtrlC = 3, kKeyAltK = -37, kKeyAltL = -38;
constexpr int kKeyCtrlBackspace = 127;
constexpr uint8_t kEventModeChange = 8;
constexpr int kQueryFormNumber = 100;

MainModeHooks& mk() { return main_mode().hooks; }
CoeditHooks& ck() { return coedit_mode_state().hooks; }
views::ViewsState& vs() { return views::views_state(); }
void beep() { ui::ui_beep(); }

bool has_current_image() {
  const int i = vs().current_image_index;
  return i >= 0 && i < vs().image_count;
}
bool is_query_image(int image) {
  return image >= 0 && image < vs().image_count && vs().images[size_t(image)].form_number > kQueryFormNumber;
}

// A handler answers the key to handle next (0 none); *skip_after keeps the
// pass from its closing step.
using KeyHandler = int (*)(int key, bool* skip_after);

template <int (*MainModeHooks::*F)()>
int main_hook(int, bool*) {
  return ui::call_service(mk().*F);
}
// A record-state command: its status is told by the command, never a key.
template <int (*F)()>
int record_state_key(int, bool*) {
  (void)F();
  return 0;
}

int on_move(int key, bool*) { return movement_key(key); }
int on_esc(int, bool*) {
  if (!desktop_free()) return 0;
  if (!has_current_image()) {
    beep();
    return 0;
  }
  views::hide_record_marker();
  views::update_current_view();
  return 0;
}
int on_ctrl_u(int, bool*) {
  // The text typed into the field in hand goes with the record's changes:
  // the Undo draws the record as it left it and the next key starts the
  // field afresh. The mode's word still tells the Undo that a field was
  // in hand.
  views::field_editor().editor_holds_field = false;
  (void)coedit_undo();
  main_mode().editor_holds_field = 0;
  return 0;
}
int on_ctrl_l(int, bool*) {
  views::resync_linked_forms();
  (void)ui::call_service(mk().refresh_current_highlight);
  return 0;
}
int on_help(int, bool*) {
  if (desktop_free()) (void)ui::request_help();
  return 0;
}
int on_alt_e(int, bool*) { return editor_menu_key(); }
int on_alt_r(int, bool*) { return refresh_images_key(); }
int on_alt_s(int, bool*) {
  if (coedit_post_and_clamp(-1, 0) != kCoeditDone) return 0;
  return ui::call_service(mk().view_by_index_of_field);
}
int on_alt_z(int, bool*) {
  main_mode().table_status = int16_t(zoom_next_command());
  return 0;
}
int on_f1(int, bool*) { return lookup_help_command(); }
int on_f2(int, bool*) {
  (void)coedit_leave();
  return 0;
}
int on_qbe_mark(int key, bool*) { return ui::call_service(mk().qbe_mark, key); }
int on_f9(int, bool*) {
  if (desktop_free() && has_current_image()) (void)views::view_text(kTextEditNotRelevant);
  else beep();
  return 0;
}
int on_alt_f10(int, bool*) {
  if (desktop_free()) sys::set_interface_mode(kIdeMode);
  return 0;
}
int on_ctrl_f7(int, bool*) {
  const int key = ui::call_service(mk().graph_show_current);
  views::update_current_view();
  return key;
}
int on_ins(int, bool*) { return insert_record_command(); }
int on_del(int, bool*) {
  (void)ui::call_service(mk().delete_record_command);
  (void)ui::call_service(mk().refresh_current_highlight);
  return 0;
}
int on_nothing(int, bool*) { return 0; }
int on_ditto(int key, bool*);
int field_view(int key, bool*);
int on_event(int, bool*);

struct KeyRow {
  int16_t key;
  KeyHandler run;
};
using H = MainModeHooks;
constexpr KeyRow kKeys[] = {
    {kKeyEsc, on_esc},
    {kKeyCtrlZ, [](int, bool*) { return zoom_command(); }},
    {kKeyCtrlU, on_ctrl_u},
    {kKeyCtrlR, on_move},
    {kKeyEnter, on_move},
    {kKeyTab, on_move},
    {kKeyCtrlL, on_ctrl_l},
    {kKeyCtrlF, field_view},
    {kKeyAltF5, field_view},
    {kKeyCtrlD, on_ditto},
    {kKeyCtrlC, on_nothing},
    {kKeyEvent, on_event},
    {kKeyHelp, on_help},
    {kKeyShiftTab, on_move},
    {kKeyAltE, on_alt_e},
    {kKeyAltR, on_alt_r},
    {kKeyAltS, on_alt_s},
    {kKeyAltK, record_state_key<coedit_key_view_toggle>},
    {kKeyAltL, record_state_key<coedit_record_lock_toggle>},
    {kKeyAltZ, on_alt_z},
    {kKeyF1, on_f1},
    {kKeyF2, on_f2},
    {kKeyF3, on_move},
    {kKeyF4, on_move},
    {kKeyF6, on_qbe_mark},
    {kKeyF7, [](int, bool*) { return (void)form_toggle_command(), 0; }},  // a refusal was told
    {kKeyF9, on_f9},
    {kKeyF10, back_to_mode_menu},
    {kKeyHome, on_move},
    {kKeyUp, on_move},
    {kKeyPgUp, on_move},
    {kKeyLeft, on_move},
    {kKeyRight, on_move},
    {kKeyEnd, on_move},
    {kKeyDown, on_move},
    {kKeyPgDn, on_move},
    {kKeyIns, on_ins},
    {kKeyDel, on_del},
    {kKeyShiftF6, on_qbe_mark},
    {kKeyCtrlF6, on_qbe_mark},
    {kKeyCtrlF7, on_ctrl_f7},
    {kKeyAltF6, on_qbe_mark},
    {kKeyAltF10, on_alt_f10},
    {kKeyCtrlLeft, on_move},
    {kKeyCtrlRight, on_move},
    {kKeyCtrlEnd, on_move},
    {kKeyCtrlPgDn, on_move},
    {kKeyCtrlHome, on_move},
    {kKeyCtrlPgUp, on_move},
    {kKeyCtrlL, on_ctrl_l},  // the fiftieth entry repeats Ctrl-L: never reached
};
static_assert(std::size(kKeys) == 50, "the CoEdit key table has 50 keys");

// Step 1 of a field start: the record is taken before the editor runs. On
// a shared table it is locked first; a refusal ends the turn (false).
bool take_record_for_edit(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  if (im.record_held) return true;
  if (im.current_record < 1 || im.current_record > int32_t(storage::table_record_count(im.table_slot))) return false;
  coedit_sync_to_share(image);
  storage::share::CoeditImage* ci = storage::share::coedit_image(im.lock_entry);
  if (!ci) return false;
  if (ci->lock_state == storage::share::kLockNone &&
      storage::share::coedit_show_record(im.lock_entry, im.current_record) != 0)
    return false;
  const bool shared = storage::share::shared_table_slot(im.table_slot) >= 0;
  const bool was_locked = ci->lock_state != storage::share::kLockNone;
  // The engine's lock step tests the record against other users' locks
  // and shows the holder's name when one has it.
  if (storage::share::coedit_lock_record(im.lock_entry) != 0) return false;
  if (shared && !was_locked) (void)views::view_msg(kMsgRecordLocked);
  im.record_lock_state = storage::share::kLockRecord;
  im.record_held = 0;
  ci->record_held = false;
  return coedit_begin_record_edit(image) == 0;
}

bool memo_field(int image) {
  const storage::FieldDescriptor* f = nullptr;
  if (coedit_current_field(image, &f) == 0) return false;
  return f->type == uint8_t(storage::FieldTypeCode::Memo) || f->type == uint8_t(storage::FieldTypeCode::Blob);
}

// A field of the edited image is current: in form view always, in a table
// view off the record-number column.
bool on_a_field(const views::ImageRecord& im) { return vs().form_view_flag || im.current_column != 0; }

// The default: typing keys start (or go on with) the current field's edit.
int default_key(int key, bool*) {
  const bool typing = key == kKeyBackspace || key == kKeyCtrlBackspace || key == kKeyCtrlD ||
                      (key > 0 && (key & 0xFF) >= 32 && (key & 0xFF) <= 126);
  if (!typing || !has_current_image()) return 0;
  const int image = coedit_edited_image();
  if (image < 0) return 0;
  const views::ImageRecord& im = vs().images[size_t(image)];
  if (!vs().form_view_flag && im.edit_state >= 2 && im.edit_state != 255) return 0;
  if (memo_field(image) && !is_query_image(image)) {
    (void)views::view_msg(kMsgMemoKeyOnly);
    return 0;
  }
  if (!is_query_image(image) && on_a_field(im) && !take_record_for_edit(image)) return 0;
  MainModeState& m = main_mode();
  m.editor_holds_field = 1;
  const int next = views::edit_field_key(key);
  m.editor_holds_field = views::field_editor().editor_holds_field ? 1 : 0;
  return next;
}

int on_ditto(int key, bool* skip) { return default_key(key, skip); }

KeyHandler handler_of(int key) {
  if (key >= -132 && key <= 27)
    for (const KeyRow& r : kKeys)
      if (r.key == key) return r.run;
  return default_key;
}

int on_event(int, bool*) {
  views::hide_record_marker();
  const sys::EventRecord& e = sys::keyboard_state().current;
  switch (e.kind) {
    case sys::kEventAction:
      main_mode().table_status = int16_t(main_command_dispatch());
      return 0;
    case sys::kEventMouse:
      views::show_record_marker(-1, -1, 255);
      return views::image_mouse_event();
    case sys::kEventMessage:
      return dispatch_main_menu();
    case kEventModeChange:
      return 0;
    default:
      break;
  }
  if (sys::event_is_cancel() && has_current_image()) views::update_current_view();
  return 0;
}

// Field view (Ctrl-F, Alt-F5): the record is taken first; a memo field
// opens the memo editor while the table's slot lock is held, never for the
// user's typing after it opened.
int field_view(int key, bool* skip) {
  if (!has_current_image()) return 0;
  const int image = coedit_edited_image();
  if (image < 0) return 0;
  views::ImageRecord& im = vs().images[size_t(image)];
  if (!on_a_field(im) && !is_query_image(image)) {
    beep();
    return 0;
  }
  if (!is_query_image(image)) {
    if (!take_record_for_edit(image)) return 0;
    views::repaint_record_marker();
    im.record_changed = 1;
  }
  if (memo_field(image) && !is_query_image(image)) {
    const int slot = storage::share::shared_table_slot(im.table_slot);
    SlotLock lock(slot);
    if (!lock.held()) return 0;
    return ui::call_service(mk().memo_editor_open, image);
  }
  return default_key(key, skip);
}

// A new record opened at the end of a table view stays after the last
// record when other users' records came in meanwhile (the table is re-read
// whenever this user posts, locks or positions): the cursor keys would
// otherwise take it for one of theirs.
void keep_new_record_at_end(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  if (vs().form_view_flag || !im.record_held || im.record_state != kRecNew || im.current_record != im.record_in_hand)
    return;
  const int32_t end = int32_t(storage::table_record_count(im.table_slot)) + 1;
  if (im.current_record < end) im.current_record = im.record_in_hand = end;
}

// After each key: the position shown, the lock window checked and the
// table put on the image's record.
void after_handler() {
  if (!has_current_image()) return;
  views::show_record_position();
  coedit_lock_window_check(vs().current_image_index);
  position_table_on_image(kCurrentImageToo);
  keep_new_record_at_end(vs().current_image_index);
}

// Only this image's lock goes: another image of this user keeps its own.
void release_image_lock(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  coedit_sync_to_share(image);
  (void)storage::share::coedit_unlock_record(im.lock_entry);
  im.record_lock_state = 0;
  if (storage::share::CoeditImage* ci = storage::share::coedit_image(im.lock_entry)) ci->record_held = false;
}

// Without a network Edit's own preparation runs first; when it changed the
// images the form leaves its form mode, its detail tables' form locks given
// back first.
void prepare_for_coedit() {
  if (storage::share::share_state().net_type == 0 && ui::call_service(ck().prepare_images_for_edit) == 1) {
    if (vs().form_view_flag) views::set_detail_view_locks(vs().current_image_index, false);
    views::set_form_mode(0);
  }
  (void)coedit_prepare_images();
}

bool data_image(int image) { return image >= 0 && image < vs().image_count && !is_query_image(image); }

// The form view once CoEdit has ended: the master form active again on
// its record, a detail no longer active; a table left without records
// leaves the form view for its image's window.
void end_form_view_edit() {
  if (!vs().form_view_flag || !has_current_image()) return;
  const int image = vs().current_image_index;
  views::ImageRecord& im = vs().images[size_t(image)];
  auto* f = static_cast<views::FormInstance*>(im.form);
  if (!f) return;
  if (storage::table_record_count(im.table_slot) == 0) {
    views::leave_form_view();
    return;
  }
  f->active_detail = 0;
  views::form_view_state().active_form = f;
  f->current_record = std::clamp<int32_t>(f->current_record, 1, int32_t(storage::table_record_count(im.table_slot)));
  views::redraw_form(*f, 1);
  im.current_record = f->current_record;
  views::redraw_image(image);
}

// A form standing on no record (a linked detail whose master has none of
// its records) starts CoEdit with a new blank record in hand there.
void offer_form_blank_record() {
  views::FormInstance* f = views::form_view_state().active_form;
  if (!vs().form_view_flag || !f || !coedit_image_slot(f->image) || f->current_record != 0) return;
  views::ImageRecord& im = vs().images[size_t(f->image)];
  // A linked detail's hidden slot may still name a record of another group
  // when its own group is empty: the empty group is what counts.
  const bool empty_group = f->detail_number != 0 && f->link_count != 0 && f->group_count == 0;
  if ((im.current_record != 0 && !empty_group) || coedit_insert_blank_record() != kCoeditDone) return;
  im.current_record = 1;
  f->current_record = 1;
  f->first_shown = 1;
  f->group_first = 1;
  f->group_count = 1;
}

}  // namespace

CoeditModeState& coedit_mode_state() { return modes_state().coedit; }

int coedit_prepare_images() {
  for (int i = 0; i < vs().image_count; ++i) {
    if (!data_image(i)) continue;
    views::ImageRecord& im = vs().images[size_t(i)];
    const int16_t t = im.table_slot;
    const size_t size = storage::table_record_size(t);
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    if (!e) continue;
    im.seen_stamps[0] = int32_t(storage::share::table_change_stamp(t));
    im.seen_stamps[1] = int32_t(storage::share::table_change_stamp2(t));
    views::read_val_file(t);
    coedit_reset_record(i);
    im.move_target = 0;
    im.saved_record_state = 0;
    im.lock_window_moved = 0;
    im.record_changed = 0;
    im.edit_buffer.assign(size, 0);
    im.prior_buffer.assign(size, 0);
    if (e->primary_index >= 0) im.key_view_buffer.assign(size, 0);
    else im.key_view_buffer.clear();
    if (storage::share::CoeditImage* ci = storage::share::coedit_image(im.lock_entry)) {
      std::fill(std::begin(ci->changed_fields), std::end(ci->changed_fields), uint8_t(0));
      ci->stamp1 = uint32_t(im.seen_stamps[0]);
      ci->stamp2 = uint32_t(im.seen_stamps[1]);
    }
    if (im.current_record == 0 && im.kind != 1) {
      // An empty table: a new record in hand at once.
      im.record_held = 1;
      im.record_state = kRecNew;
      im.record_in_hand = 1;
      im.current_record = 1;
      im.current_column = 1;
      im.first_shown = 1;
      views::redraw_image(i);
    }
  }
  offer_form_blank_record();
  coedit_mode_state().coedit_prepared = 1;
  if (has_current_image()) views::update_current_view();
  main_mode().field_view_active = 0;
  main_mode().editor_holds_field = 0;
  return 0;
}

void enter_coedit_from_editor() {
  prepare_for_coedit();
  main_mode().editor_holds_field = 0;
  main_mode().field_view_active = 0;
}

void coedit_mode_loop() {
  CoeditModeState& s = coedit_mode_state();
  vs().edit_session = true;
  if (!s.coedit_prepared) prepare_for_coedit();
  run_mode_key_loop(kCoEditMode,
                    [](int code, bool* skip_after) {
                      if (has_current_image()) keep_new_record_at_end(vs().current_image_index);
                      return handler_of(code)(code, skip_after);
                    },
                    after_handler);
}

int coedit_leave() {
  // A linked detail the user is in is posted first; a refusal keeps CoEdit
  // on it.
  if (vs().form_view_flag) {
    views::FormInstance* f = views::form_view_state().active_form;
    if (f && f->detail_number != 0 && f->link_count != 0 && coedit_image_slot(f->image)) {
      if (coedit_post_current(f->image, kPostNoBlankKey) != kCoeditDone) {
        views::update_current_view();
        return kCoeditRefusedKey;
      }
      views::ImageRecord& d = vs().images[size_t(f->image)];
      std::fill(d.edit_buffer.begin(), d.edit_buffer.end(), uint8_t(0));
      coedit_release_replaced_blobs(f->image);
      coedit_clamp_record(f->image);
      f->current_record = std::min(f->current_record, d.current_record);
    }
  }
  // Every image's record, in image order; the first refusal keeps CoEdit
  // on that image.
  for (int i = 0; i < vs().image_count; ++i) {
    if (!data_image(i)) continue;
    if (coedit_post_current(i, kPostNoBlankKey) != kCoeditDone) {
      views::ImageRecord& im = vs().images[size_t(i)];
      vs().current_image_index = int16_t(i);
      if (im.window >= 0) sys::raise_window(im.window, false);
      views::update_current_view();
      return kCoeditRefusedKey;
    }
    views::ImageRecord& im = vs().images[size_t(i)];
    std::fill(im.edit_buffer.begin(), im.edit_buffer.end(), uint8_t(0));
    coedit_release_replaced_blobs(i);
    coedit_clamp_record(i);
  }
  // Locks, buffers and checks go, the details' in their hidden slots too.
  std::vector<int> ended;
  for (int i = 0; i < vs().image_count; ++i) {
    if (!data_image(i)) continue;
    ended.push_back(i);
    if (const auto* f = static_cast<const views::FormInstance*>(vs().images[size_t(i)].form))
      for (const views::FormInstance& d : f->details)
        if (d.image >= vs().image_count && coedit_image_slot(d.image)) ended.push_back(d.image);
  }
  for (int i : ended) {
    release_image_lock(i);
    views::ImageRecord& im = vs().images[size_t(i)];
    if (i >= vs().image_count && im.lock_entry >= 0) {
      storage::share::coedit_remove_image(im.lock_entry);
      im.lock_entry = -1;
    }
    im.edit_buffer.clear();
    im.prior_buffer.clear();
    im.key_view_buffer.clear();
    coedit_reset_record(i);
    views::free_field_checks(im.table_slot);
    if (storage::share::shared_table_slot(im.table_slot) < 0) (void)storage::flush_open_table(im.table_slot);
  }
  views::hide_record_marker();
  vs().edit_session = false;
  sys::set_interface_mode(kMainMode);
  end_form_view_edit();
  // Other users' changes made during CoEdit are taken in before the view is
  // updated: the update's lighter refresh would take their stamps on while
  // the rows shown keep the old values, and no later refresh would see them.
  (void)refresh_changed_images();
  if (has_current_image()) views::update_current_view();
  (void)ui::call_service(mk().refresh_current_highlight);
  coedit_mode_state().coedit_prepared = 0;
  sys::system_state().messages.error_code = 0;
  return kCoeditDone;
}

}  // namespace modes
