// ui/menu_engine_commands.cpp: the menu codes 1 to 14 (`menu_command`) and
// the menu key routine that turns a key typed in a menu into those codes
// (ui/menus.h).
#include <cctype>

#include "system/dos_shell.h"
#include "system/keyboard.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/menu_engine_internal.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "ui/window_select.h"

namespace ui {

namespace {

constexpr int kResultNext = 7;
constexpr int kResultChoice = 6;
constexpr int kResultMenuKey = 8;
constexpr int kFullLineStyle = 2;

void queue(std::initializer_list<int16_t> words) { push_ui_sequence(words.begin(), int(words.size())); }

int top() { return ui_frame_depth(); }

// A pull-down of the bar carries the bar's own kind, so it passes this test as well; a dialog does
// not.
bool is_menu_frame(int frame) {
  const int16_t k = ui_frame(frame).kind;
  return k == kFrameMenuBar || k == kFramePopUp;
}

// Code 1 on the top frame.
int select_current() {
  const int n = top();
  sys::MenuItem it;
  if (!menu_frame_item(n, ui_frame(n).target_control, &it)) return kResultNext;  // an empty menu
  // The current item is loaded first, because the separator, action and tag tests below read it
  // from the frame's state.
  load_menu_item(n);
  const MenuFrameState& m = menu_frame(n);
  if (m.separator || menu_current_unavailable(n)) return kResultNext;
  // The kMenuNoSubmenu bits of the action word hold the submenu's table number, and all of them
  // set means there is none. Masking keeps the unavailable bit out of the comparison. An item with
  // a submenu is opened and not reported as a choice.
  if ((m.action & sys::kMenuNoSubmenu) != sys::kMenuNoSubmenu) {
    queue({kCodeOpenSubmenu, kCodeRefocus});
    return kResultNext;
  }
  const UiFrame& f = ui_frame(n);
  // A tagged item in a level's own menu gives no choice result: code 27 closes the menu, then code
  // 49 refocuses the frame left on top.
  if (f.level_owned && m.has_tag && !m.tag_text.empty()) {
    queue({kCodeEscape, kCodeResume});
    return kResultNext;
  }
  // Esc handling reads this mark later to decide from which frame upwards the menus close.
  frame_stack().mark = int16_t(n);
  copy_menu_tag(n);
  ui_engine().menu_last_key = int16_t(sys::keyboard_state().current.word[1]);
  // The keys go back to the workspace from a level's menu, from the bar, or when the frame was
  // opened from the workspace; otherwise they return to the focus saved in the frame.
  if (f.level_owned || n == 1 || f.saved_focus == kFocusWorkspace) ui_focus_workspace();
  else set_ui_focus(f.saved_focus);
  return kResultChoice;
}

// Codes 2 and 3.
int left_right(int code) {
  const int key = code == kCodeLeft ? kKeyLeft : kKeyRight;
  MenuEngineState& e = menu_engine();
  const bool line = menu_style() == kFullLineStyle;
  if (top() > 1 && !line) {
    const int n = top();
    const UiFrame& f = ui_frame(n);
    if (f.kind == kFramePopUp) {
      if (f.level_owned) {
        pop_ui_level_close();
        queue({kCodeLeaveAsEsc, kCodeResume});
        return 0;
      }
      // Back out of the program's submenus of the same menu first.
      std::vector<int16_t> words;
      // One Esc is queued for each frame whose parent shows the same menu. With frames 2, 3 and 4
      // all pop-ups of one menu, k = 4 and k = 3 each add code 27 and k = 2 ends the loop, so Left
      // queues 27, 27, 5.
      for (int k = n; k > 2; --k) {
        const UiFrame& below = ui_frame(k - 1);
        if (below.kind != ui_frame(k).kind || below.menu_number != ui_frame(k).menu_number) break;
        words.push_back(kCodeEscape);
      }
      words.push_back(code == kCodeLeft ? kCodeUp : kCodeDown);
      push_ui_sequence(words.data(), int(words.size()));
      return 0;
    }
    if (f.kind != kFrameMenuBar) {
      ui_state().hooks.internal_error(kInternalNotAMenuFrame);
      return kResultNext;
    }
    // The skip flag works once: it is cleared here and this move opens nothing. Without it the
    // open flag is set and stays set, so later moves along the bar keep opening pull-downs until
    // something clears it.
    if (e.skip_open_after_move) e.skip_open_after_move = 0, e.bar_open_after_move = 0;
    else e.bar_open_after_move = 1;
    // The pull-downs close before the step is worked out, because the code below moves along the
    // frame that is then on top, the bar.
    close_ui_frames_to(1);
  }
  if (top() == 1 || line) {
    const int n = top();
    const int item = bar_next_item(key, n);
    if (item >= 0) menu_highlight_item(n, item, 1);
    if (!line && n == 1 && e.bar_open_after_move) {
      queue({kCodeOpenIfSubmenu, kCodeRefocus});
      return 0;
    }
  }
  return kResultNext;
}

// Codes 4 and 5.
int down_up(int code) {
  const int n = top();
  if (menu_style() == kFullLineStyle) {
    ui_beep();
    return kResultNext;
  }
  if (n == 1) {
    if (code == kCodeDown) {
      queue({kCodeOpenIfSubmenu, kCodeRefocus});
      return 0;
    }
    return kResultNext;
  }
  // The step keeps the item in view; the move then scrolls and redraws.
  MenuFrameState& m = menu_frame(n);
  const int16_t first = m.first_shown;
  const int item = menu_next_item(code == kCodeDown ? kKeyDown : kKeyUp, n);
  // menu_next_item may have changed first_shown, so the old value is put back and menu_goto_item
  // starts from the rows now on screen.
  m.first_shown = first;
  if (item >= 0) menu_goto_item(n, item, 1);
  return kResultNext;
}

// Extended keys are negative and toupper is not defined for them, so only 1 to 127 are folded.
// Characters from 128 up must match exactly.
int fold(int c) { return c >= 1 && c <= 127 ? std::toupper(c) : c; }

// Code 6 with the character.
int hot_key(int ch) {
  const int n = top();
  const UiFrame& f = ui_frame(n);
  sys::MenuItem it;
  for (int i = 0; i < f.item_count; ++i) {
    if (!menu_frame_item(n, i, &it) || it.separator || it.text.empty()) continue;
    // A negative hot means the item has no marked letter. In a level's menu its first character
    // then serves, so "Save" answers to S; in a program's menu the item is passed over.
    const int pos = f.level_owned ? (it.hot >= 0 ? it.hot : 0) : it.hot;
    if (pos < 0) continue;
    const int letter = uint8_t(it.text[size_t(pos)]);
    if (letter != ch && fold(letter) != fold(ch)) continue;
    if (menu_frame_is_line(n)) menu_highlight_item(n, i, 1);
    else menu_goto_item(n, i, 1);
    // Unavailable items match too; select_current turns them down when code 1 runs.
    queue({kCodeSelect});
    return 0;
  }
  MenuFrameState& m = menu_frame(n);
  // With no match the selection falls back to the default item, which on the bar is first set to
  // the remembered one.
  if (n == 1) m.default_item = m.remembered;
  menu_select_default_item(n, 1);
  return kResultNext;
}

}  // namespace

int menu_command() {
  const int code = take_ui_command();
  // Codes 6 to 8 carry one word; it is taken whatever the frame, so the
  // queue stays in step.
  const int operand = code >= kCodeHotKey && code <= kCodeMenuGoto ? take_ui_command() : 0;
  const int n = top();
  if (!is_menu_frame(n)) {
    ui_state().hooks.internal_error(kInternalNotAMenuFrame);
    return kResultNext;
  }
  switch (code) {
    case kCodeSelect: return select_current();
    case kCodeLeft:
    case kCodeRight: return left_right(code);
    case kCodeDown:
    case kCodeUp: return down_up(code);
    case kCodeHotKey: return hot_key(operand);
    // Code 7 addresses the bar even while pull-downs are open, whereas code 8 moves in the top
    // frame.
    case kCodeBarGoto: menu_highlight_item(1, operand, 1); return kResultNext;
    case kCodeMenuGoto: menu_goto_item(n, operand, 1); return kResultNext;
    case 9: restore_menu_bar_line(); return kResultNext;
    case 10:
      if (n == 1) menu_fatal(kFatalNoMenu);
      else restore_menu_frame_line(n);
      return kResultNext;
    case 11: dim_menu_bar_line(); return kResultNext;
    case 12:
      if (n == 1) dim_menu_bar_line();
      else dim_menu_frame_line(n);
      return kResultNext;
    case 13: menu_select_default_item(n, 1); return kResultNext;
    case 14: {
      MenuFrameState& m = menu_frame(n);
      m.first_shown = m.default_item;
      paint_menu_frame_items(n, 1, m.default_item, 1);
      return kResultNext;
    }
    default: ui_beep(); return kResultNext;
  }
}

int menu_key() {
  const int n = top();
  const sys::EventRecord& ev = sys::keyboard_state().current;
  // The event word is unsigned, so the cast restores the sign of extended keys: 65464 becomes -72,
  // the Up key.
  const int key = int16_t(ev.word[1]);
  const UiFrame& f = ui_frame(n);
  // Alt-F10 belongs to the mode, never to a menu: the menus above the bar
  // close and the key goes back to the mode's loop as it was typed, so
  // that even an empty desktop, where the bar holds the keys, can be left.
  if (key == kKeyMainMenuKey) {
    queue({kCodeCloseTo, 1, kCodeReturnKey, int16_t(key)});
    return 0;
  }
  // A key of the menu's own hot-key list ends the choice at once.
  const int menu = menu_frame_menu(n);
  if (menu >= 0 && menu < kMenuSlotCount) {
    for (int16_t k : menu_engine().infos[menu].hot_keys) {
      if (k != key) continue;
      // The current item's tag is copied before result 8 is returned, so it accompanies the key
      // although no item was selected.
      load_menu_item(n);
      copy_menu_tag(n);
      ui_engine().menu_last_key = int16_t(key);
      return kResultMenuKey;
    }
  }
  switch (key) {
    case kKeyEnter: queue({kCodeSelect}); break;
    case kKeyEsc: queue_escape(); break;
    case kKeyDown: queue({kCodeDown, kCodeRefocus}); break;
    case kKeyUp: queue({kCodeUp}); break;
    case kKeyLeft: queue({kCodeLeft}); break;
    case kKeyRight: queue({kCodeRight}); break;
    case kKeyHome:
    case kKeyEnd: {
      const int item = menu_end_item(n, key == kKeyHome ? 1 : 0);
      // A negative item queues nothing, and the key is simply used up.
      if (item >= 0) queue({menu_frame_is_line(n) ? kCodeBarGoto : kCodeMenuGoto, int16_t(item)});
      break;
    }
    case kKeyMenuCtrlO:
    case kKeyMenuAltO: (void)sys::shell_to_dos(0, false, false, false, "COMMAND.COM"); break;
    case kKeyMenuCtrlF5: queue({kCodeMoveSize}); break;
    case kKeyMenuCtrlF4: queue_next_window(); break;
    case kKeyMenuF10:
      if (f.level_owned) {
        queue({kCodeMenuF10});
        break;
      }
      [[fallthrough]];
    // Any other key is tried as a hot letter. An extended key such as F10 (-68) equals no
    // character, so in a program's menu it ends in hot_key's fallback to the default item.
    default: queue({kCodeHotKey, int16_t(key)}); break;
  }
  return 0;
}

int menu_frame_key(int (*dialog_key)()) {
  const int n = top();
  if (is_menu_frame(n)) return menu_key();
  // Without a dialog handler the answer is 1, the same as for a frame of unknown kind, but no
  // internal error is raised.
  if (ui_frame(n).kind == kFrameDialog) return dialog_key ? dialog_key() : 1;
  ui_state().hooks.internal_error(kMsgNoFrameForKey);
  return 1;
}

}  // namespace ui
