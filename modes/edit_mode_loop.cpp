// modes/edit_mode_loop.cpp: the key loop of Edit, DataEntry, Create and
// Restructure (modes/edit_mode.h). One turn takes a code (a handler's
// returned key first), lets a key that must pass through the current field
// start the field editor, lets a running WAIT have its image actions,
// dispatches the code through the key table below and then shows the
// current image's position and puts its table on its record.
//
// "No WAIT" is the desktop without a script WAIT: both WAIT scopes are 5.
// The desktop's own commands (menus, help, mode changes, DO-IT!) need it; a
// refused key beeps.
//
// Key table: 49 keys searched from the front; every other key (and every
// code outside -132..27) takes the default slot, which gives the key to the
// current field.
#include <iterator>
#include <string>

#include "modes/edit_do_it.h"
#include "modes/edit_mode.h"
#include "modes/field_entry.h"
#include "modes/image_refresh.h"
#include "modes/image_removal.h"
#include "modes/main_menu.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/record_commands.h"
#include "modes/zoom.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/field_edit_start.h"
#include "views/form_links.h"
#include "views/highlights.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/val_file.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace modes {

namespace {

using namespace main_keys;

constexpr int kLastKeyCode = 300;
constexpr int kQueryFormNumber = 100;
constexpr int kKeyCtrlC = 3, kKeyCtrlD = 4, kKeyCtrlU = 21;
// What Restructure's run answers when the user goes back to the structure.
constexpr int kRestructureEscaped = 27, kRestructureRefused = 100;

constexpr const char* kTextEditNotRelevant = "Edit/Coedit not relevant in current context";
// The developer's own words, shown as the mode always showed them for a
// prompt result that no Edit command asked for.
constexpr const char* kTextEditDialogEvent = "Is it possible in kaedit ?";
constexpr const char* kTextGraphHere = "Graph toggle [F7] cannot be used here";

views::ViewsState& vs() { return views::views_state(); }
MainModeHooks& mh() { return main_mode().hooks; }
EditModeHooks& eh() { return edit_mode().hooks; }
uint8_t interface_mode() { return sys::system_state().startup.interface_mode; }
void beep() { ui::ui_beep(); }
void text(const char* t) { (void)views::view_text(t); }

int current_image() { return vs().current_image_index; }
bool has_current_image() { return current_image() >= 0 && current_image() < vs().image_count; }
bool image_is_query(int image) {
  if (image < 0 || image >= vs().image_count) return false;
  const views::ImageRecord& im = vs().images[size_t(image)];
  return im.table_slot >= 0 && im.form_number > kQueryFormNumber;
}
int16_t current_image_table() { return has_current_image() ? vs().images[size_t(current_image())].table_slot : -1; }
bool waiting() { return views::wait_state().level_scope != views::kScopeNone; }
void redraw_highlight() { views::refresh_current_highlight(views::kCurrentImage); }
// A pending query field whose text fails its check keeps the user there.
bool query_field_refused() {
  return image_is_query(current_image()) && ui::call_service(mh().qbe_commit_field) != 0;
}

// What one turn's handler tells the loop besides the next key.
struct Turn {
  bool end_loop = false;    // the loop returns 0 (a mode's DO-IT! finished, a linked edit)
  bool skip_after = false;  // the turn's closing step is left out (the menu took over)
};
using KeyHandler = int (*)(int key, Turn* turn);

// Commands that only run with no WAIT; under one they beep.
template <void (*F)()>
int when_free(int, Turn*) {
  if (desktop_free()) F();
  else beep();
  return 0;
}

void esc_command() {
  if (!has_current_image()) {
    beep();
    return;
  }
  views::hide_record_marker();
  views::update_current_view();
}
void help_command() { (void)ui::request_help(); }
void f9_command() { text(kTextEditNotRelevant); }
void alt_f10_command() { sys::set_interface_mode(kIdeMode); }

int on_move(int key, Turn*) { return movement_key(key); }
int on_beep(int, Turn*) {
  beep();
  return 0;
}
int on_nothing(int, Turn*) { return 0; }
int on_zoom(int, Turn*) { return zoom_command(); }
int on_zoom_next(int, Turn*) {
  main_mode().table_status = int16_t(zoom_next_command());
  return 0;
}
int on_undo(int, Turn*) {
  (void)undo_key_command();
  redraw_highlight();
  return 0;
}
int on_ditto(int, Turn*) {
  (void)ditto_command();
  return 0;
}
int on_insert(int, Turn*) {
  (void)insert_record_command();
  return 0;
}
int on_delete(int, Turn*) {
  // Del acts on the image's own table, wherever the cursor last was.
  position_table_on_image(kCurrentImageToo);
  (void)delete_record_command();
  return 0;
}
int on_ctrl_l(int, Turn*) {
  views::resync_linked_forms();
  redraw_highlight();
  return 0;
}
int on_lookup_help(int, Turn*) {
  (void)lookup_help_command();
  return 0;
}
int on_form_toggle(int, Turn*) {
  // A refused form was told already; its status is no key.
  (void)form_toggle_command();
  return 0;
}
int on_qbe_mark(int key, Turn*) { return ui::call_service(mh().qbe_mark, key); }
int on_alt_e(int, Turn*) { return editor_menu_key(); }
int on_alt_r(int, Turn*) {
  // Only a shared run has other users' changes to show.
  if (vs().network_on) (void)refresh_changed_images();
  else beep();
  return 0;
}
int on_alt_s(int, Turn*) {
  (void)views::view_msg(kMsgEditAltS);
  return 0;
}
int on_f10(int key, Turn* turn) { return back_to_mode_menu(key, &turn->skip_after); }
int on_ctrl_f7(int, Turn*) {
  if (!desktop_free()) {
    beep();
    return 0;
  }
  if (image_is_query(current_image())) {
    text(kTextGraphHere);
    return 0;
  }
  const int key = ui::call_service(mh().graph_show_current);
  sys::repaint_screen();
  views::update_current_view();
  return key;
}
int field_view(int key, Turn* turn);
int on_event(int key, Turn* turn);
int do_it(int key, Turn* turn);

struct KeyRow {
  int16_t key;
  KeyHandler run;
};
constexpr KeyRow kKeys[] = {
    {kKeyEsc, when_free<esc_command>},
    {kKeyCtrlZ, on_zoom},
    {kKeyCtrlU, on_undo},
    {kKeyCtrlR, on_move},
    {kKeyEnter, on_move},
    {kKeyTab, on_move},
    {kKeyCtrlL, on_ctrl_l},
    {kKeyCtrlF, field_view},
    {kKeyAltF5, field_view},
    {kKeyCtrlD, on_ditto},
    {kKeyCtrlC, on_nothing},
    {kKeyEvent, on_event},
    {kKeyHelp, when_free<help_command>},
    {kKeyShiftTab, on_move},
    {kKeyAltE, on_alt_e},
    {kKeyAltR, on_alt_r},
    {kKeyAltS, on_alt_s},
    {kKeyAltZ, on_zoom_next},
    {kKeyF1, on_lookup_help},
    {kKeyF2, do_it},
    {kKeyF3, on_move},
    {kKeyF4, on_move},
    {kKeyF6, on_qbe_mark},
    {kKeyF7, on_form_toggle},
    {kKeyF8, on_beep},
    {kKeyAltF8, on_beep},
    {kKeyF9, when_free<f9_command>},
    {kKeyF10, on_f10},
    {kKeyHome, on_move},
    {kKeyUp, on_move},
    {kKeyPgUp, on_move},
    {kKeyLeft, on_move},
    {kKeyRight, on_move},
    {kKeyEnd, on_move},
    {kKeyDown, on_move},
    {kKeyPgDn, on_move},
    {kKeyIns, on_insert},
    {kKeyDel, on_delete},
    {kKeyShiftF6, on_qbe_mark},
    {kKeyCtrlF6, on_qbe_mark},
    {kKeyAltF6, on_qbe_mark},
    {kKeyCtrlF7, on_ctrl_f7},
    {kKeyAltF10, when_free<alt_f10_command>},
    {kKeyCtrlLeft, on_move},
    {kKeyCtrlRight, on_move},
    {kKeyCtrlEnd, on_move},
    {kKeyCtrlPgDn, on_move},
    {kKeyCtrlHome, on_move},
    {kKeyCtrlPgUp, on_move},
};
static_assert(std::size(kKeys) == 49, "the Edit key table has 49 keys before its default slot");
static_assert(keys_fit_the_byte_list(kKeys), "every key is one of -132..27");

// The default slot: the key goes to the current field; the key that ended
// the field's edit comes back to the loop.
int default_key(int key, Turn*) { return views::edit_field_key(key); }

KeyHandler handler_of(int key) { return key_handler_of(kKeys, key, KeyHandler(default_key)); }

int on_event(int, Turn*) { return mode_loop_event(kTextEditDialogEvent, nullptr); }

// Field view of an ordinary field in the field editor; a memo or BLOB field
// of a data image opens in the memo editor instead.
int field_view(int key, Turn*) {
  if (!has_current_image()) return 0;
  position_table_on_image(kCurrentImageToo);
  const int image = current_image();
  MainModeState& m = main_mode();
  if (image_is_query(image) || !current_field_is_blob()) {
    if (m.field_view_active) {
      (void)views::view_text(std::string("Press ") + char(0x11) + char(0xD9) + " or click the field to end field view");
      return 0;
    }
    views::update_current_view();
    m.field_view_active = 1;
    const int next = views::edit_field_key(key);
    m.field_view_active = 0;
    views::redraw_current_field();
    return next;
  }
  return ui::call_service(mh().memo_editor_open, image);
}

// DO-IT! of each mode that runs the loop.
void data_entry_do_it(Turn* turn) {
  main_mode().table_status = int16_t(ui::call_service(eh().data_entry_do_it));
  if (main_mode().table_status == 0) turn->end_loop = true;
}
void create_do_it(Turn* turn) {
  (void)delete_blank_records(current_image_table());
  if (ui::call_service(eh().create_table_do_it) == 0) turn->end_loop = true;
}
void restructure_do_it(Turn* turn) {
  (void)delete_blank_records(current_image_table());
  const int r = ui::call_service(eh().restructure_run);
  if (r == 0) turn->end_loop = true;
  else if (r == kRestructureEscaped || r == kRestructureRefused) views::update_current_view();
  else views::view_internal_error(kInternalRestructureResult);
}

int do_it(int, Turn* turn) {
  if (!desktop_free()) {
    beep();
    return 0;
  }
  views::hide_record_marker();
  main_mode().field_view_active = 0;
  if (query_field_refused()) return 0;
  (void)ui::call_service(modes_state().movement.relink_detail_regions, int(current_image()));
  ui::reset_ui_levels();
  const int image = current_image();
  switch (interface_mode()) {
    case kDataEntryMode:
      data_entry_do_it(turn);
      break;
    case kCreateMode:
      create_do_it(turn);
      break;
    case kRestructureMode:
      restructure_do_it(turn);
      break;
    case kEditMode:
      (void)edit_do_it();
      views::refresh_current_highlight(image);
      break;
    default:
      break;
  }
  views::hide_record_marker();
  return 0;
}

// Step 3: a key that must pass through the current field. Answers false
// when the turn ends here; *code becomes what the field editor returned.
bool field_start(int* code, Turn* turn) {
  const int image = current_image();
  if (!edit_key_starts_field(*code, image)) return true;
  if (!vs().form_view_flag && has_current_image()) {
    // A table edited through its multi-table form is changed there only.
    const uint8_t state = vs().images[size_t(image)].edit_state;
    if (state >= 2 && state != kEditStateEnded) {
      turn->end_loop = true;
      return false;
    }
  }
  position_table_on_image(kCurrentImageToo);
  const storage::OpenTableEntry* e = storage::open_table_entry(current_image_table());
  const bool memo = e && e->current_field >= 1 && e->current_field <= e->fields.size() &&
                    e->fields[e->current_field - 1].type == uint8_t(storage::FieldTypeCode::Memo);
  if (memo) {
    if (*code == kKeyAltF5 || *code == kKeyCtrlF) return true;
    (void)views::view_msg(kMsgEditMemoKeyOnly);
    return false;
  }
  *code = edit_start_field(*code, image);
  return *code != 0;
}

// Step 6: the position shown and the table put on the image's record.
void after_key() {
  if (!has_current_image()) return;
  views::show_record_position();
  position_table_on_image(kCurrentImageToo);
}

void loop_set_up(int table) {
  if (interface_mode() == kEditMode) {
    edit_loop_prepare();
  } else if (vs().image_count > 0) {
    // The other modes' entry or structure table is the last image.
    vs().current_image_index = int16_t(vs().image_count - 1);
    const int16_t t = table >= 0 ? int16_t(table) : vs().images[size_t(vs().image_count - 1)].table_slot;
    views::read_val_file(t);
  }
  main_mode().field_view_active = 0;
  main_mode().editor_holds_field = 0;
  views::field_editor().editor_holds_field = false;
  position_table_on_image(kCurrentImageToo);
  if (has_current_image()) views::update_current_view();
}

}  // namespace

int edit_mode_loop(int table) {
  loop_set_up(table);
  ModeInput input;
  while (edit_loop_continues() && input.more()) {
    int code = input.next();
    if (code == 0) continue;
    Turn turn;
    bool handled = false;
    if ((code <= kLastKeyCode || code == kActFieldCheckStart || code == kActBackIntoField) &&
        !field_start(&code, &turn)) {
      if (turn.end_loop) return 0;
      handled = true;
    }
    if (!handled && waiting() && code != kKeyEvent) {
      if (code == kActFieldCheckStart || code == kActBackIntoField) {
        handled = true;
      } else {
        const int r = perform_image_action(code);
        if (r == 0) handled = true;
        else code = r;
      }
    }
    if (!handled) {
      input.give_back(handler_of(code)(code, &turn));
      if (turn.end_loop) return 0;
    }
    if (!turn.skip_after) after_key();
  }
  // Edit has ended (DO-IT! or Cancel): the record marker goes with it.
  if (interface_mode() == kMainMode) vs().edit_session = false;
  return 0;
}

}  // namespace modes
