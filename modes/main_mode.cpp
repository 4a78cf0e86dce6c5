// modes/main_mode.cpp: Main mode's key loop (modes/main_mode.h). One pass
// takes a code (a handler's returned key first), lets a running WAIT have
// its image actions, dispatches the code through the key table below and
// then shows the current image's position and puts its table on its record.
//
// "Free" is the desktop without a script WAIT: both WAIT scopes are 5. The
// desktop's own commands (menus, help, mode changes, clearing images) need
// it; a refused key beeps.
//
// Key table: 47 keys searched from the front; every other key (and every
// code outside -132..27) takes the default handler.
#include "modes/main_mode.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "modes/image_refresh.h"
#include "modes/image_removal.h"
#include "modes/main_menu.h"
#include "modes/movement.h"
#include "modes/modes_state.h"
#include "modes/record_commands.h"
#include "modes/sort_mode.h"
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
#include "views/field_editor.h"
#include "views/image_mouse.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace modes {

namespace {

using namespace main_keys;

// Codes from here up are image actions rather than keys. run_mode_key_loop gives them to
// perform_image_action only while level_scope is not kScopeNone.
constexpr int kFirstImageAction = 300;
constexpr int kEndWaitAction = views::kActEndWait;  // 385
constexpr int kQueryFormNumber = 100;
// mode_loop_event answers this event kind with 0 and does nothing else; the loop notices a changed
// mode by itself when it compares interface_mode() before the next pass.
constexpr uint8_t kEventModeChange = 8;

constexpr const char* kTextMultiTableOnly = "Only relevant when editing master table in a multi-table form";
constexpr const char* kTextHelpNotAvailable = "Help not available";
constexpr const char* kTextNothingToProcess = "Nothing to process";
constexpr const char* kTextGraphHere = "Graph toggle [F7] cannot be used here";
constexpr const char* kTextFieldTooLong = "Field value extends beyond display; press Alt-F5 or Ctrl-F to view it";
constexpr const char* kTextPressEdit = "Press Edit [F9] or Coedit [Alt][F9] if you want to make changes";
constexpr const char* kTextDialogEvent = "Is it possible here to have dialog event? in kamain 75";

MainModeHooks& hk() { return main_mode().hooks; }
views::ViewsState& vs() { return views::views_state(); }
const sys::EventRecord& cur() { return sys::keyboard_state().current; }

// Checks both ends, so a true answer means current_image_index can index vs().images. Handlers
// test it before touching the current image's record.
bool has_current_image() {
  const int i = vs().current_image_index;
  return i >= 0 && i < vs().image_count;
}
bool desktop_is_empty() {
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  return ui::call_service(d.desktop_is_empty) != 0;
}
// An unfilled input_ended hook counts as input still open, so the loops keep running without it.
bool input_ended() {
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  return d.input_ended && d.input_ended();
}
uint8_t interface_mode() { return sys::system_state().startup.interface_mode; }
void beep() { ui::ui_beep(); }
void text(const char* t) { (void)views::view_text(t); }

// An index outside the images answers false, so callers may pass current_image_index or 0 without
// checking first. The form number must be greater than 100: 101 with a table slot of 0 or more is
// a query form, 100 is not.
bool image_is_query_form(int image) {
  if (image < 0 || image >= vs().image_count) return false;
  const views::ImageRecord& im = vs().images[size_t(image)];
  return im.table_slot >= 0 && im.form_number > kQueryFormNumber;
}

// A handler answers the key to handle next (0 none); *skip_after set keeps
// the pass from its closing step.
using KeyHandler = int (*)(int key, bool* skip_after);

// A command of a later Part; its answer is the next key.
template <int (*MainModeHooks::*F)()>
int call_hook(int, bool*) {
  // The hook is named by its member pointer and looked up when the key is pressed, so a hook
  // filled after the constexpr key table was built is still used.
  return ui::call_service(hk().*F);
}

int on_move(int key, bool*) { return movement_key(key); }

int on_esc(int, bool*) {
  if (desktop_free() && has_current_image()) views::update_current_view();
  else beep();
  return 0;
}
int on_ctrl_l(int, bool*) {
  text(kTextMultiTableOnly);
  return 0;
}
int field_view(int key, bool*);
int on_event(int, bool*);
int on_help(int, bool*) {
  if (desktop_free()) (void)ui::request_help();
  else beep();
  return 0;
}
int on_alt_e(int, bool*) { return editor_menu_key(); }
int on_alt_r(int, bool*) { return refresh_images_key(); }
int on_alt_z(int, bool*) {
  // The command's result is kept in table_status and 0 is returned. Returned directly, the status
  // would be taken by the loop as the next key.
  main_mode().table_status = int16_t(zoom_next_command());
  return 0;
}
int on_alt_x(int, bool*) {
  (void)quick_crosstab();
  return 0;
}
int on_f1(int, bool*) {
  if (desktop_free()) text(kTextHelpNotAvailable);
  else beep();
  return 0;
}
// Three meanings, tried in order: during a WAIT it beeps, with a field view open it ends that
// view, and otherwise it runs the query. The query test looks at image 0, not at the current
// image, so the query runs whichever image the cursor is in.
int on_f2(int, bool*) {
  if (!desktop_free()) {
    beep();
    return 0;
  }
  MainModeState& m = main_mode();
  if (m.field_view_active) {
    m.field_view_active = 0;
    views::redraw_current_field();
    return 0;
  }
  if (image_is_query_form(0)) return ui::call_service(hk().qbe_do_it);
  text(kTextNothingToProcess);
  return 0;
}
int on_qbe_mark(int key, bool*) { return ui::call_service(hk().qbe_mark, key); }
int on_f8(int, bool*) {
  (void)clear_image_command();
  // Clearing may have removed the last image, so this is asked before the current view is updated.
  // The F10 goes back to the loop as the next code; if no image is current by then, step 3 of the
  // loop resumes the menu instead of calling back_to_mode_menu.
  if (desktop_is_empty()) return kKeyF10;
  views::update_current_view();
  (void)ui::call_service(hk().refresh_current_highlight);
  return 0;
}
int on_alt_f8(int, bool*) {
  (void)ui::call_service(hk().clear_all_images);
  return desktop_is_empty() ? kKeyF10 : 0;
}
int on_f9(int, bool*) {
  if (desktop_free() && vs().image_count > 0 && has_current_image()) sys::set_interface_mode(kEditMode);
  else beep();
  return 0;
}
int on_alt_f9(int, bool*) {
  if (desktop_free() && has_current_image()) sys::set_interface_mode(kCoEditMode);
  else beep();
  return 0;
}
int on_alt_f10(int, bool*) {
  if (desktop_free()) sys::set_interface_mode(kIdeMode);
  else beep();
  return 0;
}
int on_ctrl_f7(int, bool*) {
  if (!desktop_free()) {
    beep();
    return 0;
  }
  if (image_is_query_form(vs().current_image_index)) {
    text(kTextGraphHere);
    return 0;
  }
  // The hook's key is held until the screen is repainted and the current view updated, and only
  // then handed to the loop.
  const int key = ui::call_service(hk().graph_show_current);
  sys::repaint_screen();
  views::update_current_view();
  return key;
}
int on_del(int, bool*) {
  (void)ui::call_service(hk().delete_record_command);
  (void)ui::call_service(hk().refresh_current_highlight);
  return 0;
}

// The key is signed because extended keys have negative codes, down to -132.
struct KeyRow {
  int16_t key;
  KeyHandler run;
};
using H = MainModeHooks;
// Each row pairs a key with its handler. Keys sent to on_move also need a row in movement_key's
// own table; without one the key would do nothing.
constexpr KeyRow kKeys[] = {
    {kKeyEsc, on_esc},
    {kKeyCtrlZ, [](int, bool*) { return zoom_command(); }},
    {kKeyCtrlR, on_move},
    {kKeyEnter, on_move},
    {kKeyTab, on_move},
    {kKeyShiftTab, on_move},
    {kKeyCtrlL, on_ctrl_l},
    {kKeyCtrlF, field_view},
    {kKeyAltF5, field_view},
    {kKeyEvent, on_event},
    {kKeyHelp, on_help},
    {kKeyAltE, on_alt_e},
    {kKeyAltR, on_alt_r},
    {kKeyAltS, call_hook<&H::view_by_index_of_field>},
    {kKeyAltZ, on_alt_z},
    {kKeyAltX, on_alt_x},
    {kKeyF1, on_f1},
    {kKeyF2, on_f2},
    {kKeyF3, on_move},
    {kKeyF4, on_move},
    {kKeyF6, on_qbe_mark},
    {kKeyAltF6, on_qbe_mark},
    {kKeyCtrlF6, on_qbe_mark},
    {kKeyShiftF6, on_qbe_mark},
    // A refused form (status 1 or 100) was told already: no key comes back.
    {kKeyF7, [](int, bool*) { return (void)form_toggle_command(), 0; }},
    {kKeyF8, on_f8},
    {kKeyF9, on_f9},
    {kKeyAltF9, on_alt_f9},
    {kKeyAltF10, on_alt_f10},
    {kKeyF10, back_to_mode_menu},
    {kKeyCtrlF7, on_ctrl_f7},
    {kKeyAltF8, on_alt_f8},
    {kKeyDel, on_del},
    {kKeyLeft, on_move},
    {kKeyRight, on_move},
    {kKeyUp, on_move},
    {kKeyDown, on_move},
    {kKeyPgUp, on_move},
    {kKeyPgDn, on_move},
    {kKeyHome, on_move},
    {kKeyEnd, on_move},
    {kKeyCtrlLeft, on_move},
    {kKeyCtrlRight, on_move},
    {kKeyCtrlHome, on_move},
    {kKeyCtrlEnd, on_move},
    {kKeyCtrlPgUp, on_move},
    {kKeyCtrlPgDn, on_move},
};
// Adding or removing a row means changing this count too, or the build stops.
static_assert(std::size(kKeys) == 47, "the Main mode key table has 47 keys");
static_assert(keys_fit_the_byte_list(kKeys), "every key is one of -132..27");

// Without a current image nothing happens. A view shows the records only:
// typing tells the user how to change them.
int default_key(int key, bool*) {
  if (!has_current_image()) return 0;
  // While the hook reports the field mode active, every key that lands here except kKeyDelChar is
  // refused with a message and a beep. This comes before the query form test, so it holds for
  // query forms as well.
  if (ui::call_service(hk().image_field_mode_active) != 0 && key != kKeyDelChar) {
    text(kTextFieldTooLong);
    beep();
    return 0;
  }
  if (image_is_query_form(vs().current_image_index)) return (void)views::edit_field_key(key), 0;  // a query form's field answers no key
  // The 0 to 255 range is tested before is_printable_char, so negative key codes and image action
  // codes never reach it. With a free desktop and an image, the letter a (97) shows the hint about
  // F9; during a WAIT the same letter beeps.
  const bool typing = (key >= 0 && key <= 255 && views::is_printable_char(key)) || key == kKeyBackspace ||
                      key == kKeySpace || key == kKeyIns || key == kKeyDel;
  if (desktop_free() && vs().image_count > 0 && typing) text(kTextPressEdit);
  else beep();
  return 0;
}

// A key without a row gets default_key, so the result can be called without a null check.
KeyHandler handler_of(int key) { return key_handler_of(kKeys, key, KeyHandler(default_key)); }

// Gives mode_loop_event the same clearing as Alt-F8, in the argument-free form it takes. The skip
// flag can be dropped because on_alt_f8 never sets it.
int cancel_mode_request() {
  bool skip = false;
  return on_alt_f8(kKeyAltF8, &skip);
}

int on_event(int, bool*) { return mode_loop_event(kTextDialogEvent, cancel_mode_request); }

// Field view: the whole value of the current field in the field editor.
// The value may be far longer than the editor's buffer; it is cut there.
int field_view(int key, bool*) {
  if (!has_current_image()) return 0;
  // The table is put on the image's record before the record count and the field are read below.
  position_table_on_image(kCurrentImageToo);
  const int image = vs().current_image_index;
  views::ImageRecord& im = vs().images[size_t(image)];
  if (views::image_record_count(image) == 0) {
    (void)views::view_msg(kMsgTableEmpty);
    return 0;
  }
  FieldInfo f;
  if (!image_current_field_info(image, &f)) return 0;
  const bool memo = f.type == uint8_t(storage::FieldTypeCode::Memo) || f.type == uint8_t(storage::FieldTypeCode::Blob);
  // Memo and blob fields go to the memo editor's hook, whose answer becomes the next key. In a
  // query form such a field stays with the field editor below.
  if (memo && !image_is_query_form(image)) return ui::call_service(hk().memo_editor_open, image);
  MainModeState& m = main_mode();
  // A field view that is already open is not started again, which would clear the editor's text
  // under the running one.
  if (m.field_view_active) return 0;
  views::CurrentFieldText t;
  if (!views::current_field_full_text(&t)) return 0;
  m.field_view_active = 1;
  views::FieldEditorState& ed = views::field_editor();
  views::field_editor_clear();
  const int height = 1;
  // The width is stored in an int8_t, so it is held to 1 through 127: a width of 200 becomes 127
  // and 0 becomes 1.
  ed.width = int8_t(std::clamp(t.width, 1, 127));
  ed.lines = int8_t(height);
  ed.max_length = int16_t(views::kEditTextLimit);
  // Bounded: the editor holds kEditTextLimit characters whatever the field.
  const size_t kept = std::min(t.text.size(), size_t(views::kEditTextLimit));
  views::field_editor_set_text(std::string_view(t.text).substr(0, kept));
  // The query form test comes first, so a query image gets the query context even when
  // form_view_flag is set.
  ed.context = image_is_query_form(image) ? views::kEditQueryField
               : vs().form_view_flag       ? views::kEditFormField
                                           : views::kEditTableField;
  // With height fixed at 1 this is always 0; it follows the height if that ever changes.
  ed.multi_line = height > 1 ? 1 : 0;
  ed.attribute = t.attr;
  ed.field_view = 1;
  ed.area_col = int16_t(t.col);
  ed.area_row = int16_t(t.row);
  // The editor is started with the key that opened the view. The key it answers is returned only
  // after the flag is cleared and the field redrawn, so the loop handles it as an ordinary key.
  const int next = views::run_field_editor(key, 1);
  m.field_view_active = 0;
  views::redraw_current_field();
  (void)im;
  return next;
}

// Step 6: the position shown and the table put on the image's record.
void after_handler() {
  // Checked first because a handler may have just cleared the last image; then the menu is resumed
  // and no record position is shown.
  if (desktop_is_empty()) {
    (void)ui::resume_ui_with_message("");
    return;
  }
  if (!has_current_image()) return;
  views::show_record_position();
  position_table_on_image(kCurrentImageToo);
}

// Runs once each time Main mode is entered, before the first key. It resets the field flags, so a
// view left open by an earlier run does not make field_view refuse to start.
void loop_start() {
  MainModeState& m = main_mode();
  m.field_view_active = 0;
  m.editor_holds_field = 0;
  if (desktop_is_empty()) {
    (void)ui::return_to_main_menu();
    views::hide_record_marker();
  }
  if (has_current_image()) views::update_current_view();
  ui::call_service(hk().close_memo_sessions, -1, -1);
}

}  // namespace

MainModeState& main_mode() { return modes_state().main; }

// Performs the current event for a mode's loop and answers the next key, or 0. dialog_text is what
// the mode shows for a dialog result, and cancel_mode may be null, in which case a cancel request
// goes to main_command_dispatch like other actions.
int mode_loop_event(const char* dialog_text, int (*cancel_mode)()) {
  views::hide_record_marker();
  // A query form's field is committed before the event acts, since the event may leave that field.
  // If the commit answers nonzero the event is dropped.
  if (image_is_query_form(vs().current_image_index) && ui::call_service(hk().qbe_commit_field) != 0) return 0;
  const sys::EventRecord& e = cur();
  switch (e.kind) {
    case sys::kEventAction:
      // Only the low byte of the word holds the request, so bits above it do not affect the
      // comparison.
      if (cancel_mode && (e.word[0] & 0xFF) == kRequestCancelMode) return cancel_mode();
      // The dispatcher's result is a status, not a key: it is stored in table_status, and 0 goes
      // back to the loop.
      main_mode().table_status = int16_t(main_command_dispatch());
      return 0;
    case sys::kEventMouse:
      return views::image_mouse_event();
    case sys::kEventMessage:
      return dispatch_main_menu();
    case kEventModeChange:
      return 0;
    default:
      break;
  }
  // Reached only by event kinds the switch did not take, so an action, mouse event or menu choice
  // is never treated as a cancel here.
  if (sys::event_is_cancel()) {
    if (has_current_image()) views::update_current_view();
    return 0;
  }
  if (e.kind == ui::kEventDialogResult) text(dialog_text);
  return 0;
}

// Lets callers outside this file's key table run Main mode's event handling. No closing step
// follows, so the skip flag is discarded.
int main_mode_event() {
  bool skip = false;
  return on_event(kKeyEvent, &skip);
}

// Both scopes must be kScopeNone; a WAIT set in either one makes the desktop's commands beep.
bool desktop_free() {
  const views::WaitState& w = views::wait_state();
  return w.statement_scope == views::kScopeNone && w.level_scope == views::kScopeNone;
}

// The smaller scope is the one that restricts more: with one scope at 5 and the other at 2 the
// answer is 2.
int wait_scope_floor() {
  const views::WaitState& w = views::wait_state();
  return std::min(w.statement_scope, w.level_scope);
}

int back_to_mode_menu(int, bool* skip_after) {
  // Zero lets the key through; any other answer refuses it with a beep.
  if (ui::main_menu_allowed() != 0) {
    beep();
    return 0;
  }
  // The marker is hidden before the menu takes over, and skip_after is then set because
  // after_handler would otherwise show the record position again and move the table.
  views::hide_record_marker();
  (void)ui::return_to_main_menu();
  *skip_after = true;
  return 0;
}

// The cursor keys' own routines (modes/movement.h) take the key.
int editor_menu_key() {
  // Less strict than desktop_free: the editor menu also opens during a WAIT, as long as neither
  // scope is below kScopeWorkspace.
  if (wait_scope_floor() >= views::kScopeWorkspace) return ui::call_service(main_mode().hooks.editor_menu);
  beep();
  return 0;
}

int refresh_images_key() {
  if (refresh_changed_images() == 1) (void)views::view_msg(kMsgChangedImagesRefreshed);
  return 0;
}

// Finds the cursor command for a key and returns its answer as the next key. A key without a row
// answers 0 and makes no sound.
int movement_key(int key) {
  using Move = int (*)(int);
  struct MoveRow {
    int16_t key;
    Move run;
  };
  static constexpr MoveRow kMoves[] = {
      {kKeyLeft, image_cmd_left},           {kKeyRight, image_cmd_right},
      {kKeyUp, image_cmd_up},               {kKeyDown, image_cmd_down},
      {kKeyPgUp, image_cmd_page_up},        {kKeyPgDn, image_cmd_page_down},
      {kKeyHome, image_cmd_home},           {kKeyEnd, image_cmd_end},
      {kKeyCtrlLeft, image_cmd_ctrl_left},  {kKeyCtrlRight, image_cmd_ctrl_right},
      {kKeyCtrlHome, image_cmd_ctrl_home},  {kKeyCtrlEnd, image_cmd_ctrl_end},
      {kKeyCtrlPgUp, image_cmd_ctrl_page_up}, {kKeyCtrlPgDn, image_cmd_ctrl_page_down},
      {kKeyF3, image_cmd_up_image},         {kKeyF4, image_cmd_down_image},
      {kKeyEnter, image_cmd_right_no_scroll_lock}, {kKeyTab, image_cmd_right_no_scroll_lock},
      {kKeyShiftTab, image_cmd_left_no_scroll_lock}, {kKeyCtrlR, rotate_key},
  };
  for (const MoveRow& m : kMoves)
    if (m.key == key) return m.run(key);
  return 0;
}

// After the input has ended the loop still runs until the given-back key and, during a WAIT, the
// queued image actions are used up. Otherwise work already begun would be lost at the end of a
// headless run.
bool ModeInput::more() const {
  return !input_ended() || has_pending ||
         (views::wait_state().level_scope != views::kScopeNone && views::actions_pending());
}

// A given-back key comes before new input. During a WAIT with a level scope it is turned into
// image actions and 0 is returned, so those actions arrive through image_action_step on later
// passes. kKeyEvent is returned as it is, because its details are in the current event record.
int ModeInput::next() {
  if (!has_pending) return views::image_action_step();
  has_pending = false;
  if (views::wait_state().level_scope != views::kScopeNone && pending != kKeyEvent) {
    views::image_key_to_actions(pending);
    return 0;
  }
  return pending;
}

// The loop shared by modes: dispatch performs a code and answers the next one, and after is the
// closing step. The mode is compared before every pass, so a handler that changes it ends the loop
// once its own pass is finished.
void run_mode_key_loop(int mode, ModeKeyHandler dispatch, void (*after)()) {
  ModeInput input;
  while (interface_mode() == mode && input.more()) {
    // 1, 2.
    int code = input.next();
    // 0 means nothing to perform, for instance when a key was just turned into actions; the pass
    // ends without the closing step.
    if (code == 0) continue;
    // 3.
    if (!has_current_image() && code != kEndWaitAction && code != kKeyEvent && code != kKeyHelp &&
        code != kKeyAltF10 && code != kKeyAltE) {
      // With no current image only the end of a WAIT, events, Help, Alt-F10 and Alt-E go on to
      // dispatch. Any other code is dropped, and on an empty desktop it brings the menu back.
      if (desktop_is_empty()) (void)ui::resume_ui_with_message("");
      continue;
    }
    // 4.
    bool skip_after = false;
    bool performed = false;
    if (views::wait_state().level_scope != views::kScopeNone && code >= kFirstImageAction) {
      const int r = perform_image_action(code);
      // 0 means the action is done, and dispatch is skipped. Any other answer replaces the code
      // and is dispatched in this same pass, so an action can end as an ordinary key.
      if (r == 0) performed = true;
      else code = r;
    }
    // 5.
    if (!performed) input.give_back(dispatch(code, &skip_after));
    if (skip_after) continue;
    // 6.
    after();
  }
}

void main_mode_loop() {
  // Must run before the loop, since it clears the field flags and shows the menu or the current
  // view that the first key will act on.
  loop_start();
  run_mode_key_loop(kMainMode, [](int code, bool* skip_after) { return handler_of(code)(code, skip_after); },
                    after_handler);
}

sys::HookList main_mode_hook_list() {
  const MainModeHooks& h = main_mode().hooks;
  const char* p = "main_mode";
  return {DUV_HOOK(p, h, editor_menu),           DUV_HOOK(p, h, view_by_index_of_field),
          DUV_HOOK(p, h, qbe_do_it),
          DUV_HOOK(p, h, qbe_mark),              DUV_HOOK(p, h, qbe_commit_field),
          DUV_HOOK(p, h, clear_all_images),      DUV_HOOK(p, h, graph_show_current),
          DUV_HOOK(p, h, delete_record_command),
          DUV_HOOK(p, h, image_field_mode_active),
          DUV_HOOK(p, h, memo_editor_open),      DUV_HOOK(p, h, close_memo_sessions),      DUV_HOOK(p, h, refresh_current_highlight),
          DUV_HOOK(p, h, script_record_lock),    DUV_HOOK(p, h, script_record_unlock),
          DUV_HOOK(p, h, script_action)};
}

}  // namespace modes
