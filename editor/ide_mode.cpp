// editor/ide_mode.cpp: the IDE's desktop loop (editor/ide_mode.h).
#include "editor/ide_mode.h"

#include "editor/editor_session.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/system_state.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"

namespace editor {

namespace {

constexpr uint16_t kMessageMenuSelect = 3;  // a message event's first word: a menu item was chosen

uint8_t mode_byte() { return sys::system_state().startup.interface_mode; }

bool input_ended() {
  const ui::DesktopHooks& h = ui::desktop_loop().hooks;
  return h.input_ended && h.input_ended();
}

bool menu_choice_event() {
  const sys::EventRecord& e = sys::keyboard_state().current;
  return e.kind == sys::kEventMessage && e.word[0] == kMessageMenuSelect;
}

}  // namespace

IdeModeState& ide_mode() { return editor_state().ide; }

void leave_ide_desktop() { sys::system_state().startup.ide_desktop_in_use = false; }

void ide_mode_loop() {
  const uint8_t mode = mode_byte();
  sys::system_state().startup.ide_desktop_in_use = true;
  ui::ui_release_focus();
  sys::repaint_menu_bar(true);
  while (mode_byte() == mode && !input_ended()) {
    const int key = ui::next_ui_event();
    if (key == ui::kKeyF10) {
      if (ui::return_to_main_menu() < 0) ui::ui_beep();
      continue;
    }
    if (key != -1 || !menu_choice_event()) continue;
    (void)ui::call_service(ide_mode().hooks.command, ui::current_choice());
    // A command that kept the IDE leaves its menus in hand on an empty
    // desktop, as the start of the mode does.
    if (mode_byte() == mode && ui::desktop_loop().hooks.desktop_is_empty &&
        ui::desktop_loop().hooks.desktop_is_empty() != 0)
      (void)ui::return_to_main_menu();
  }
}

sys::HookList editor_hook_list() { return {DUV_HOOK("ide", ide_mode().hooks, command)}; }

}  // namespace editor
