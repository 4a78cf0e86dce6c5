// app/validity_wiring.cpp: the validity checks' hooks (app/validity_wiring.h).
#include "app/validity_wiring.h"

#include <string>
#include <utility>
#include <vector>

#include "modes/zoom.h"
#include "platform/paths.h"
#include "modes/field_entry.h"
#include "modes/form_posting.h"
#include "modes/image_menu.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/menu_resource.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "ui/dialog_manager.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace app {

namespace {

constexpr const char* kTextPickCheckField = "Move to the field for the validity check, then press \x11\xD9...";

// The field pick of the ValCheck commands: the instruction on the menu line,
// then the Image menu's pick. The field is the table's current field as the
// pick left it (0 in the record-number column, which the checks refuse and
// ask again for); in form view the form's table. Any other ending key
// closes the menus and leaves; F10 (-1) then opens the mode's menu, as the
// menu key does in the mode.
int pick_image_field_for_check(int, int16_t* table, int* field) {
  const views::ViewsState& s = views::views_state();
  if (s.current_image_index < 0 || size_t(s.current_image_index) >= s.images.size()) return 0;
  modes::image_menu_line(kTextPickCheckField);
  modes::PickedField picked;
  const int r = modes::pick_image_field_unclamped(&picked);
  // The instruction goes before the bar comes back: the bar draws only its
  // items, and would leave the instruction's letters between them.
  modes::image_menu_line("");
  ui::restore_menu_frames(1);
  if (r != 0) {
    ui::close_ui_frames_to_ex(1, 1);
    ui::ui_levels_to_base();
    if (r != modes::main_keys::kKeyF10) return 0;
    bool skip = false;
    (void)modes::back_to_mode_menu(r, &skip);
    return -1;
  }
  if ( s.current_image_index < 0 || size_t(s.current_image_index) >= s.images.size()) return 0;
  const views::FormInstance* f = s.form_view_flag ? views::form_view_state().active_form : nullptr;
  *table = f ? f->table : s.images[size_t(s.current_image_index)].table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(*table);
  if (!e) return 0;
  *field = e->current_field;
  return 1;
}
constexpr uint16_t kMessageMenuSelect = 3;  // a message event's first word: a menu item was chosen
constexpr uint16_t kResultMenuKey = 10;      // a UI result's code: F10

// The choice's item of a menu's top table; -1 when none carries it.
int item_of_choice(int menu, int choice) {
  const std::vector<uint8_t>* res = ui::menu_resource(menu);
  if (!res) return -1;
  const int top = sys::menu_resource_table_count(*res) - 1;
  for (int i = 0; i < sys::menu_resource_item_count(*res, top); ++i) {
    sys::MenuItem it;
    if (sys::menu_resource_item(*res, top, i, &it) && it.has_tag && it.code == choice) return i;
  }
  return -1;
}

// A pull-down of the resource file's menus through the UI engine, its
// default item the given choice; closed again once it answered.
int engine_menu(int menu, int default_choice) {
  if (const int item = item_of_choice(menu, default_choice); item >= 0) ui::set_menu_default_item(menu, item);
  if (ui::show_menu(menu) < 0) return 0;
  (void)ui::next_ui_event();
  const sys::EventRecord& e = sys::keyboard_state().current;
  int choice = 0;
  if (e.kind == sys::kEventMessage && e.word[0] == kMessageMenuSelect)
    choice = ui::current_choice();
  else if (e.kind == ui::kEventUiResult && e.word[0] == kResultMenuKey)
    choice = -1;
  ui::close_ui_frames_to_ex(1, 1);
  ui::ui_levels_to_base();
  return choice;
}

// A prompt of the UI levels answered through the engine: its level, or null
// for Esc, Cancel or the menu key.
const ui::UiLevel* engine_prompt(int pushed) {
  if (pushed < 0) return nullptr;
  const int r = ui::run_ui_engine();
  const bool answered = r == -1 && sys::keyboard_state().current.kind == ui::kEventDialogResult;
  return answered ? &ui::top_ui_level() : nullptr;
}
// The prompt's frames closed and the levels back to the mode's base.
int prompt_done(const ui::UiLevel* level, std::string* answer, std::string text) {
  ui::close_ui_frames_to_ex(1, 1);
  ui::ui_levels_to_base();
  if (level) *answer = std::move(text);
  return level ? 1 : 0;
}
constexpr int kValuePromptWidth = 46;
// A value's prompt answers the text as typed.
int value_prompt(const char* label, const char* hint, std::string* answer) {
  const ui::UiLevel* l = engine_prompt(ui::prompt_typed_value(answer->c_str(), label, hint, kValuePromptWidth, 0));
  return prompt_done(l, answer, l ? l->message : "");
}
// The table prompt answers the name as typed, so that the lookup check
// sees what the user wrote; a table picked from the list answers its full
// path, less the extension the list added to it.
int table_prompt(std::string* answer) {
  ui::DialogState& ds = ui::dialog_state();
  ds.current_choice_text.clear();
  const ui::UiLevel* l = engine_prompt(ui::prompt_table_name(answer->c_str(), "Table:", " "));
  std::string name = l ? l->message : "";
  if (l && !ds.current_choice_text.empty()) {
    name = l->answer;
    const std::string_view ext = platform::path_extension(name);
    if (!ext.empty() && platform::path_extension(ds.current_choice_text).empty()) name.resize(name.size() - ext.size() - 1);
  }
  return prompt_done(l, answer, std::move(name));
}
// The undo log writes the table's current record itself.
void log_undo(int16_t t, char action, const uint8_t*) { (void)modes::log_undo_entry(t, uint8_t(action)); }

// The lookup help's nested session: an image of the lookup table, current
// and shown, in Main mode; the cursor keys move in it, Ctrl-Z and Alt-Z
// search, F2 takes the record under the cursor, Esc leaves without one,
// F10 opens the main menu when the WAIT level allows it (else a beep),
// every other key beeps. The image goes again, and the current image, the
// mode and the WAIT level come back as they were; the lookup table stays
// open (its check keeps it), on the record taken. Ctrl-Z searches, Alt-Z
// searches again, as in Main mode.
bool moves_in_lookup(int key) {
  using namespace modes::main_keys;
  static constexpr int kMoves[] = {kKeyUp,       kKeyDown,      kKeyPgUp,     kKeyPgDn,     kKeyHome,
                                   kKeyEnd,      kKeyLeft,      kKeyRight,    kKeyTab,      kKeyShiftTab,
                                   kKeyEnter,    kKeyCtrlLeft,  kKeyCtrlRight, kKeyCtrlHome, kKeyCtrlEnd,
                                   kKeyCtrlR};
  for (int k : kMoves)
    if (k == key) return true;
  return false;
}
enum class LookupTurn { Goes, Taken, Left };
// A menu choice runs as in Main mode; one that leaves Main mode or puts
// another image (or none) in front ends the help without a value, since
// the lookup image no longer has the user's keys.
LookupTurn lookup_menu_event(int image) {
  (void)modes::main_mode_event();
  const views::ViewsState& s = views::views_state();
  const bool still = sys::system_state().startup.interface_mode == modes::kMainMode &&
                     s.current_image_index == image && image < s.image_count &&
                     s.images[size_t(image)].kind == views::kImageLookupHelp;
  return still ? LookupTurn::Goes : LookupTurn::Left;
}
LookupTurn lookup_session_key(int key, int image) {
  using namespace modes::main_keys;
  if (key == kKeyF2) return LookupTurn::Taken;
  if (key == kKeyEsc) return LookupTurn::Left;
  if (key == kKeyEvent) return lookup_menu_event(image);
  if (key == kKeyF10) {
    bool skip = false;
    (void)modes::back_to_mode_menu(key, &skip);
  } else if (moves_in_lookup(key))
    (void)modes::movement_key(key);
  else if (key == kKeyCtrlZ)
    (void)modes::zoom_command();
  else if (key == kKeyAltZ)
    modes::main_mode().table_status = int16_t(modes::zoom_next_command());
  else
    ui::ui_beep();
  return LookupTurn::Goes;
}
int run_lookup_session(int16_t lookup) {
  views::ViewsState& s = views::views_state();
  const int image_before = s.current_image_index;
  const int mode_before = sys::system_state().startup.interface_mode;
  const views::WaitState& w = views::wait_state();
  const int16_t depth = w.depth, level_scope = w.level_scope, statement_scope = w.statement_scope;
  // The image takes its own hold on the table, which its removal gives back.
  const storage::OpenTableEntry* e = storage::open_table_entry(lookup);
  if (!e || views::add_table_image(e->name) != views::kAddDone) return 0;
  const int image = s.current_image_index;
  s.images[size_t(image)].kind = views::kImageLookupHelp;
  views::redraw_current_view();
  // Main mode with its own menu bar, so F10 offers Main mode's commands.
  sys::set_interface_mode(modes::kMainMode);
  ui::show_mode_menu(modes::kMainMode);
  modes::ModeInput input;
  LookupTurn turn = LookupTurn::Goes;
  while (turn == LookupTurn::Goes && input.more())
    if (const int key = input.next(); key != 0) turn = lookup_session_key(key, image);
  // The record taken is the lookup table's current one: the image's cursor.
  const int32_t taken = s.images[size_t(image)].current_record;
  if (image < s.image_count && s.images[size_t(image)].kind == views::kImageLookupHelp) (void)modes::remove_image(image);
  if (turn == LookupTurn::Taken) (void)storage::goto_record_number(lookup, taken);
  s.current_image_index = image_before;
  sys::set_interface_mode(mode_before);
  ui::show_mode_menu(mode_before);
  views::wait_state().depth = depth;
  views::wait_state().level_scope = level_scope;
  views::wait_state().statement_scope = statement_scope;
  views::redraw_current_view();
  return turn == LookupTurn::Taken ? 1 : 0;
}
// The field rights of the image's table (the refusal is shown there).
int field_rights_allow(int image) {
  const views::ViewsState& s = views::views_state();
  if (image < 0 || size_t(image) >= s.images.size()) return 0;
  return views::field_change_allowed(s.images[size_t(image)].table_slot, image) == 0 ? 1 : 0;
}
// Field entry's checks of a value the caller keeps: a default the checks
// take is the caller's own to store.
int field_entry_checks(int16_t t, int field, const uint8_t* value) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || field < 1 || size_t(field) > e->fields.size()) return 0;
  std::vector<uint8_t> copy(value, value + e->fields[size_t(field) - 1].width);
  return modes::check_field_validity_of(t, field, copy.data());
}

}  // namespace

void wire_validity() {
  views::ValidityHooks& h = views::validity_hooks();
  h.pick_field = pick_image_field_for_check;
  h.ask_menu = engine_menu;
  h.ask_text = value_prompt;
  h.ask_table = table_prompt;
  h.redraw_current_view = views::redraw_current_view;
  h.log_undo = log_undo;
  h.cascade_master_key = modes::cascade_master_key_change;
  h.run_lookup_session = run_lookup_session;
  h.field_modifiable = field_rights_allow;
  h.check_field_validity = field_entry_checks;
}

}  // namespace app
