// ui/dialog_keys.cpp: the keys that reach a dialog turned into UI codes
// (dialog_key) and the painting of dialog frames (ui/dialog_manager.h).
#include <cctype>
#include <cstring>

#include "system/config_layout.h"
#include "system/dos_shell.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_frame.h"
#include "system/window_write.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/desktop_loop.h"
#include "ui/dialog_manager.h"
#include "ui/frames.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// Zero is the "taken" result, so a caller compares with kUsed and must not test the value as a
// boolean.
constexpr int kUsed = 0, kNotUsed = 1;
constexpr int16_t kCodeEndPrompt = 54, kCodeSpace = 102, kCodeKey = 87, kCodeHotKey = 116, kCodeEnter = 199;
constexpr int16_t kCodeCheckLeave = 158, kCodeNext = 113, kCodePrevious = 112;
constexpr int16_t kCodeF10 = 26, kCodeCtrlF4 = 32, kCodeHelp = 28;
constexpr int kKeyShiftTab = -15, kKeyCtrlEnter = 10;

// Keys that end a level prompt, and those refused while the desktop is empty.
constexpr int kPromptEndKeys[] = {-59, -60, -61, -62, -65, -66, -67, -18, -106, -107, -108, -109, -110, -111, -113,
                                  4,   -96, -98, -99, -100, -101, 17, -88, -89, -90};
constexpr int kEmptyDesktopKeys[] = {-61, -62, -65, -66, -67, -112, -100, -103};

bool in(const int* keys, size_t n, int key) {
  for (size_t i = 0; i < n; ++i)
    if (keys[i] == key) return true;
  return false;
}

// The letter of an Alt-letter or Alt-digit key (BIOS scan codes), 0 none.
int alt_letter(int key) {
  // Each string follows the physical keyboard row, and the offset from the row's first scan code
  // is the index: -31 gives kRow2[1], 'S', and -129 gives the last digit, '0'.
  static constexpr char kRow1[] = "QWERTYUIOP", kRow2[] = "ASDFGHJKL", kRow3[] = "ZXCVBNM";
  if (key <= -16 && key >= -25) return kRow1[-16 - key];
  if (key <= -30 && key >= -38) return kRow2[-30 - key];
  if (key <= -44 && key >= -50) return kRow3[-44 - key];
  if (key <= -120 && key >= -129) return "1234567890"[-120 - key];
  return 0;
}

// Only a typed field in a frame that is not level-owned can hold the user back. With no current
// control, or with the may_leave hook empty, leaving is allowed.
bool value_acceptable(const UiFrame& f) {
  if (f.level_owned || f.current_control < 0) return true;
  const int cur = f.current_control;
  if (dialog_control(cur).type() != kControlTypedField) return true;
  const TypedFieldOps& ops = dialog_state().field;
  return !ops.may_leave || ops.may_leave(cur) != 0;
}

// A negative saved_output means there is no window to return to, so the output window stays as it
// is.
void give_output_back(const UiFrame& f) {
  if (f.saved_output >= 0) sys::select_output_window(f.saved_output);
}

// Movement keys: the prefix 85, then the control code.
struct MoveKey {
  int key;
  int16_t code;
};
constexpr MoveKey kMoveKeys[] = {
    {-72, kCcUp},       {-80, kCcDown},      {-77, kCcRight},     {-75, kCcLeft},
    {-73, kCcPageUp},   {-81, kCcPageDown},  {-71, kCcHome},      {-79, kCcEnd},
    {-115, kCcCtrlLeft}, {-116, kCcCtrlRight}, {-132, kCcCtrlPgUp}, {-118, kCcCtrlPgDn},
};

// Translates what dialog_key has not claimed earlier, keys from -132 to 27 without the Alt letters
// and digits. kNotUsed comes back only when a Tab or Enter key is refused, and then nothing has
// been queued.
int table_key(UiFrame& f, int key) {
  for (const MoveKey& m : kMoveKeys)
    if (m.key == key) {
      push_ui_commands({kCcMovePrefix, m.code});
      return kUsed;
    }
  switch (key) {
    case 8: push_ui_commands({kCcBackspace}); return kUsed;
    case 9:
    case kKeyShiftTab: {
      const bool list_choice = f.window_kind == '#' && f.level_owned;
      // Tab is refused here only for a level-owned '#' window in menu style 0; in styles 1 and 2
      // it moves there as well.
      const bool moves = menu_style() == 1 || menu_style() == 2 || !list_choice;
      if (!moves || !value_acceptable(f)) return kNotUsed;
      // The leave check, with the current control as its word, is queued ahead of the move itself.
      push_ui_commands({kCodeCheckLeave, f.current_control, key == 9 ? kCodeNext : kCodePrevious});
      return kUsed;
    }
    case 13:
    case kKeyCtrlEnter:
      if (!value_acceptable(f)) return kNotUsed;
      push_ui_commands({kCodeEnter});
      return kUsed;
    case 27: {
      if (!frame_is_script_dialog(f)) {
        push_ui_commands({kUiCodeEscape});
        give_output_back(f);
        return kUsed;
      }
      // In a script dialog Escape acts as Enter on the cancel button, which first becomes the
      // current control. value_acceptable is not asked on this path, unlike for Tab and Enter.
      const int b = find_button(f, kRoleCancel, true);
      if (b >= 0) {
        if (f.current_control != b) {
          f.current_control = int16_t(b);
          redraw_frame(ui_frame_depth());
        }
        push_ui_commands({kCodeEnter});
      } else if (f.current_control >= 0 && dialog_control(f.current_control).type() == kControlTypedField) {
        // Without a cancel button Escape queues nothing: a typed field is just painted again, and
        // the key still counts as used.
        paint_typed_field(f.current_control);
      }
      return kUsed;
    }
    case kKeyCtrlO:
    case kKeyAltO:
      // The shell, through the shell layer, as from the workspace; an
      // application keeps it from its users by disabling these keys.
      if (!f.level_owned) break;
      (void)sys::shell_to_dos(0, false, false, false, "COMMAND.COM");
      redraw_frame(ui_frame_depth());
      return kUsed;
    case kKeyF10:
      if (!f.level_owned) break;
      push_ui_commands({kCodeF10});
      return kUsed;
    case kKeyCtrlF4:
      if (!f.level_owned) break;
      push_ui_commands({kCodeCtrlF4});
      return kUsed;
    case -2:
      if (!f.level_owned) break;
      push_ui_commands({kCodeHelp});
      give_output_back(f);
      return kUsed;
    default: break;
  }
  // Besides unlisted keys, the cases above that break land here, so in a frame that is not
  // level-owned F10 or Ctrl-F4 goes on as an ordinary key code with its key value.
  push_ui_commands({kCodeKey, key});
  return kUsed;
}

}  // namespace

// The order of the tests matters: level-prompt keys come first, then characters, Alt keys and the
// table. Thus -18 ends a level prompt, but in other dialogs it is the hot key 'E'.
int dialog_key() {
  UiFrame* top = top_dialog_frame();
  if (!top) return kNotUsed;
  UiFrame& f = *top;
  // The cast to 16 signed bits is what makes the extended keys negative, as the key tables expect.
  const int key = int16_t(sys::keyboard_state().current.word[1]);
  ui_engine().menu_last_key = int16_t(key);
  DialogState& ds = dialog_state();
  // Every key counts this down as far as -1, and a character key then adds one back if it is below
  // 1. So 1 goes to 0 and back to 1, while other keys let it sink.
  if (ds.type_ahead > -1) --ds.type_ahead;
  if (f.level_owned) {
    const DesktopHooks& h = desktop_loop().hooks;
    const bool empty = h.desktop_is_empty && h.desktop_is_empty();
    // This must precede the prompt-end test, because keys such as -61 are in both lists: on an
    // empty desktop they beep and leave the prompt open.
    if (empty && in(kEmptyDesktopKeys, std::size(kEmptyDesktopKeys), key)) {
      ui_beep();
      return kNotUsed;
    }
    if (in(kPromptEndKeys, std::size(kPromptEndKeys), key)) {
      push_ui_commands({kCodeEndPrompt});
      give_output_back(f);
      return kUsed;
    }
  }
  if (key >= 32 && key <= 255) {
    if (ds.type_ahead < 1) ++ds.type_ahead;
    if (key == ' ') push_ui_commands({kCodeSpace});
    else push_ui_commands({kCodeKey, key});
    return kUsed;
  }
  if (const int letter = alt_letter(key)) {
    push_ui_commands({kCodeHotKey, letter});
    return kUsed;
  }
  // -132 is the lowest key in kMoveKeys, so anything below it, or from 28 up, cannot match the
  // table and is queued as a plain key.
  if (key >= 28 || key < -132) {
    push_ui_commands({kCodeKey, key});
    return kUsed;
  }
  return table_key(f, key);
}

// A used key lets the engine continue; a refused key, or no dialog on top, makes it fetch again.
int dialog_frame_key() {
  const UiFrame* f = top_dialog_frame();
  if (!f) return kEngineFetch;
  return dialog_key() == kUsed ? kEngineContinue : kEngineFetch;
}

// Paints nothing for a frame below 2 or above the depth, one that is not a dialog or has a nonzero
// proc_depth, or one whose window is absent or hidden.
void paint_frame(int frame, bool adopt_size, bool refresh) {
  if (frame < 2 || frame > ui_frame_depth()) return;
  UiFrame& f = ui_frame(frame);
  if (f.kind != kFrameDialog || f.proc_depth != 0) return;
  sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (!d || d->hidden) return;
  // The frame's window stays the output window: the steps that end the
  // dialog's turn give the one before back (saved_output).
  sys::select_output_window(f.window);
  set_drawing_control(-1);
  // When the window's size no longer matches the frame's, the inside is blanked and every control
  // loses its placed mark before painting. Storing the new size keeps the next paint from doing
  // this again.
  if (adopt_size && (d->a.width != f.width || d->a.height != f.height)) {
    sys::fill_window_rect(f.window, 0, 0, d->inner_width - 1, d->inner_height - 1, d->a.style, ' ');
    if (f.first_control >= 0)
      for (int i = f.first_control; i <= f.last_control; ++i) dialog_control(i)[kCwPlaced] = 0;
    f.width = d->a.width;
    f.height = d->a.height;
    sys::draw_window_frame(f.window);
  }
  if (f.hint_entry >= 0) {
    const char* hint = reinterpret_cast<const char*>(frame_pool_entry(frame, f.hint_entry));
    if (hint)
      sys::paint_menu_line(hint, 0, sys::system_state().windows.screen_cols,
                           sys::system_state().cnf.config_record[sys::kCfgMessageColour], false);
  }
  // first_control is negative for a dialog without controls; otherwise the range includes
  // last_control.
  if (f.first_control >= 0)
    for (int i = f.first_control; i <= f.last_control; ++i) paint_control(i);
  set_drawing_control(-1);
  (void)refresh;
}

// Keeps the recorded size, so a resized window is only taken into account through
// paint_window_frame.
void redraw_frame(int frame) { paint_frame(frame, false, true); }

namespace {

void paint_window_frame(int slot, int refresh) {
  const int frame = frame_of_window(slot);
  if (frame >= 0) paint_frame(frame, true, refresh != 0);
}

}  // namespace

void repaint_dialog_window_now(int slot, int refresh) {
  if (frame_of_window(slot) >= 0) return paint_window_frame(slot, refresh);
  // A set-aside dialog's window is painted with the dialogs brought back.
  const DialogsBroughtBack back;
  // The frame is looked up again now that the set-aside dialogs are on the stack; a slot that
  // still has none paints nothing. They go aside again when back is destroyed on return.
  paint_window_frame(slot, refresh);
}

}  // namespace ui
