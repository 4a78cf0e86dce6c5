// ui/desktop_loop.cpp: the desktop main loop and the mode dispatch
// (ui/desktop_loop.h). The mode table has one row per mode byte 128 to 148:
// the status name framed for the status line (0xB3, the name centred in 11
// characters, 0xB3, a blank, NUL), the menu number of the mode's bar and the
// handler. A mode without a handler turns into 142 (IDE), the fallback.
#include "ui/desktop_loop.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/platform_state.h"
#include "platform/process.h"
#include "system/desktop_services.h"
#include "system/dos_shell.h"
#include "system/event_record.h"
#include "system/fatal_screen.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/mouse.h"
#include "system/screen_compose.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_cursor.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "ui/engine_links.h"
#include "ui/event_fetch.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/ui_services.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr uint8_t kStatusBar = 0xB3;  // the box-drawing vertical bar of code page 437
constexpr int kStatusWidth = 11;
constexpr int kMenuLineWindow = 3;     // the system menu bar's window
constexpr uint32_t kIdeModeWord = 1;   // parameter block word 0 in the development environment
constexpr int kRunKeyboard = 0;

constexpr ModeRow make_row(std::string_view name, uint8_t bar, ModeHandler DesktopHooks::*handler,
                           const char* handler_name) {
  ModeRow r{};
  r.status_name[0] = char(kStatusBar);
  for (int i = 0; i < kStatusWidth; ++i) r.status_name[1 + i] = ' ';
  const size_t left = (kStatusWidth - name.size()) / 2;
  for (size_t i = 0; i < name.size(); ++i) r.status_name[1 + left + i] = name[i];
  r.status_name[12] = char(kStatusBar);
  r.status_name[13] = ' ';
  r.status_name[14] = '\0';
  r.bar_menu = bar;
  r.handler = handler;
  r.handler_name = handler_name;
  return r;
}

using H = DesktopHooks;
constexpr ModeRow kModes[] = {
    make_row("Main", 1, &H::main_mode_loop, "main_mode_loop"),             // 128
    make_row("Edit", 2, &H::edit_mode_enter, "edit_mode_enter"),           // 129
    make_row("CoEdit", 7, &H::coedit_mode_loop, "coedit_mode_loop"),       // 130
    make_row("DataEntry", 8, &H::data_entry_mode, "data_entry_mode"),      // 131
    make_row("Create", 5, &H::create_mode, "create_mode"),                 // 132
    make_row("Restructure", 9, &H::restructure_mode, "restructure_mode"),  // 133
    make_row("Sort", 16, &H::sort_mode, "sort_mode"),                      // 134
    make_row("FormEdit", 2, &H::edit_mode_enter, "edit_mode_enter"),       // 135
    make_row("Main", 1, &H::main_mode_loop, "main_mode_loop"),             // 136
    make_row("Gragh", 11, nullptr, nullptr),                               // 137
    make_row("PassWord", 15, &H::reprotect_table, "reprotect_table"),      // 138
    make_row("Script", 11, nullptr, nullptr),                              // 139
    make_row("Main", 11, nullptr, nullptr),                                // 140
    make_row("Main", 11, nullptr, nullptr),                                // 141
    make_row("IDE", 11, &H::ide_mode_loop, "ide_mode_loop"),               // 142
    make_row("Script", 3, &H::editor_mode_loop, "editor_mode_loop"),       // 143
    make_row("Main", 12, &H::editor_mode_loop, "editor_mode_loop"),        // 144
    make_row("File Editor", 13, &H::editor_mode_loop, "editor_mode_loop"), // 145
    make_row("Debug", 17, nullptr, nullptr),                               // 146
    make_row("Index", 10, &H::index_mode, "index_mode"),                   // 147
    make_row("Exit", 11, nullptr, nullptr),                                // 148
};
static_assert(std::size(kModes) == kModeRows, "one row per mode byte 128 to 148");

DesktopHooks& hooks() { return desktop_loop().hooks; }
uint8_t& interface_mode() { return sys::system_state().startup.interface_mode; }

bool desktop_is_empty() { return hooks().desktop_is_empty ? hooks().desktop_is_empty() != 0 : true; }

bool is_table_view_mode(int mode) { return (mode >= 128 && mode <= 130) || mode == 135 || mode == 136; }

bool input_ended() { return hooks().input_ended && hooks().input_ended(); }

// Start step 6 in the development environment: the command-line build, which
// may end the program with its own exit code. 0 no build, 1 the program
// ended, 2 a build ran and the desktop starts.
int run_command_line_build() {
  if (platform::saved_argc() <= 1 || !hooks().command_line_build) return 0;
  int exit_code = 0;
  const int r = hooks().command_line_build(&exit_code);
  if (r != 1) return r;
  sys::scroll_screen_up_one_line();
  if (hooks().end_program) hooks().end_program(exit_code);
  return 1;
}

// Start steps 1 to 8 (step 1's colour entries and step 5's console word
// belong to the kernel's colour table and the recorder, which keep none).
// False when the program ended during them.
bool desktop_start() {
  // The system menu as loaded and its two variants, kept before any UI mode
  // puts one of them in its place; the bars' first items open it.
  keep_system_menus();
  prepare_menu_resource_at_start();
  // A compiled program that ran first made the windows already (its
  // statements write to the canvas and prompt in it).
  if (!sys::window_descriptor(1)) sys::window_startup_windows();
  // The start-up put the first mode byte in place; through the one setter,
  // so the status line has its name.
  sys::set_interface_mode(interface_mode());
  const bool ide = sys::param_word(0) == kIdeModeWord;
  if (ide) {
    const int build = run_command_line_build();
    if (build == 1) return false;
    sys::show_mouse();
    sys::set_mouse_position(0, 0);
    if (build == 0) sys::signon_box();  // not after a build the command line asked for
    sys::hide_output_cursor();
  } else {
    sys::set_focus_desktop();
    if (hooks().canvas_off) hooks().canvas_off();
    sys::show_mouse();
    sys::set_mouse_position(0, 0);
  }
  if (platform::env_value("SETUICOM")) set_ui_mode(kUiCompatible);
  return true;
}

}  // namespace

DesktopLoopState& desktop_loop() { return ui_state().desk; }

const ModeRow* mode_row(int mode) {
  return mode >= kFirstMode && mode <= kLastMode ? &kModes[mode - kFirstMode] : nullptr;
}

const char* mode_status_name(int mode) {
  const ModeRow* r = mode_row(mode);
  return r ? r->status_name : "";
}

int mode_menu_number(int mode) {
  if (mode < kFirstMode) return 0;
  // A byte above the table takes the last row instead of reading past it.
  return kModes[mode > kLastMode ? kModeRows - 1 : mode - kFirstMode].bar_menu;
}

void set_mode_menu(int mode) {
  if (mode < kFirstMode) return;
  desktop_loop().bar_menu_number = int16_t(mode_menu_number(mode));
  // The sign-on box is the development environment's: it goes with the
  // first turn of any other mode, however that mode was reached.
  if (mode != kIdeMode) sys::remove_signon_box();
  ui_levels_to_base();
  link_init_menu_bar(desktop_loop().bar_menu_number, false);
  if (desktop_is_empty() || ui_has_focus()) (void)return_to_main_menu();
}

void show_mode_menu(int mode) {
  if (mode < kFirstMode) return;
  desktop_loop().bar_menu_number = int16_t(mode_menu_number(mode));
  ui_levels_to_base();
  link_init_menu_bar(desktop_loop().bar_menu_number, desktop_is_empty());
}

void set_last_table_mode(int mode) { sys::store_last_table_mode(mode); }

int sync_mode_to_top_window_ex(int flag) {
  const int before = interface_mode();
  const int16_t top = sys::top_window();
  const sys::WindowDescriptor* d = sys::window_descriptor(top);
  const int last = sys::system_state().window_switch.last_table_mode;
  if (d && sys::kind_is_editor(d->kind)) {
    int mode = d->created_mode;
    if (mode == -1 || is_table_view_mode(mode)) mode = last;
    sys::set_interface_mode(mode);
    if (flag != 1 && sys::check_window_activation(interface_mode(), top) == 0) sys::set_interface_mode(before);
  } else if (desktop_is_empty()) {
    const bool ide = hooks().ide_desktop_in_use && hooks().ide_desktop_in_use();
    sys::set_interface_mode(ide ? kIdeMode : kFirstMode);
  } else {
    sys::set_interface_mode(last);
  }
  if (interface_mode() == before) {
    if (desktop_is_empty()) {
      ui_take_focus();
      FrameView f;
      if (!link_frame(link_frame_depth(), &f) || f.kind != 2) link_bar_default_item();
    } else if (top >= 0) {
      sys::set_output_window(top);
    }
  }
  return interface_mode();
}

int sync_mode_to_top_window() { return sync_mode_to_top_window_ex(0); }

void show_menu_line_text(uint8_t attribute, const char* text, int repaint) {
  // The menus above the bar are hidden, not closed: restore_menu_frames puts them back.
  hide_menu_frames(repaint);
  sys::WindowSlot* s = sys::window_slot(kMenuLineWindow);
  if (!s || !s->descriptor) return;
  // The keys go to the desktop first: dimming the bar redraws its items on
  // this same row, and the text must be what stays there.
  const bool desk = !desktop_is_empty();
  if (desk) ui_focus_workspace();
  const int width = sys::system_state().windows.screen_cols;
  std::string line(text ? text : "");
  line.resize(size_t(width), ' ');
  for (int c = 0; c < width && size_t(c) < s->chars.size(); ++c) {
    s->chars[size_t(c)] = uint8_t(line[size_t(c)]);
    s->attrs[size_t(c)] = attribute;
  }
  sys::refresh_window_rect(kMenuLineWindow, 0, 0, width - 1, 0);
  if (desk) sys::refresh_top_cursor();
}

void set_ui_mode(int mode) {
  static constexpr int kStyleOf[] = {0, 1, -1, 2};
  if (mode < 0 || mode > 3 || kStyleOf[mode] < 0) {
    (void)sys::fatal_error("No such mode, pelik");
    return;
  }
  desktop_loop().ui_mode = uint8_t(mode);
  desktop_loop().menu_style = int16_t(kStyleOf[mode]);
  sys::set_system_menu(kStyleOf[mode]);
}

int menu_style() { return desktop_loop().menu_style; }

void dispatch_mode(int mode) {
  const ModeRow* r = mode_row(mode);
  const ModeHandler h = r && r->handler ? hooks().*(r->handler) : nullptr;
  if (!r || !r->handler) {
    sys::set_interface_mode(kIdeMode);
    return;
  }
  if (!h) {
    // A row whose handler nobody wired: loud, never a silent spin.
    (void)ui_internal_error(mode);
    sys::set_interface_mode(kIdeMode);
    return;
  }
  if (mode == kIdeMode) set_ui_mode(kUiStandard);
  const UiServices& s = ui_services();
  if (mode == kFileEditorMode && s.run_mode && s.set_run_mode) {
    const int saved = s.run_mode();
    s.set_run_mode(kRunKeyboard);
    h();
    s.set_run_mode(saved);
    return;
  }
  h();
}

void run_desktop() {
  if (!desktop_start()) return;
  desktop_loop().in_loop = true;
  // The product never leaves this loop; a headless run leaves it once its
  // input has ended, through the orderly shutdown.
  for (;;) {
    if (input_ended()) {
      platform::console_line(kInputEndedText);
      if (hooks().end_program) hooks().end_program(0);
      return;
    }
    set_mode_menu(interface_mode());
    dispatch_mode(interface_mode());
  }
}

void mode_handler_seam() {
  const uint8_t mode = interface_mode();
  ui_release_focus();
  sys::repaint_menu_bar(true);
  while (interface_mode() == mode && !input_ended()) {
    // F10 opens the mode's menu as every mode loop does.
    if (next_ui_event() != kKeyF10) continue;
    if (return_to_main_menu() < 0) ui_beep();
  }
}

const char* desktop_hooks_missing() {
  const DesktopHooks& h = hooks();
  for (const ModeRow& r : kModes)
    if (r.handler && !(h.*(r.handler))) return r.handler_name;
  struct Named { const char* name; bool filled; };
  const Named others[] = {
      {"command_line_build", h.command_line_build != nullptr}, {"desktop_is_empty", h.desktop_is_empty != nullptr},
      {"ide_desktop_in_use", h.ide_desktop_in_use != nullptr}, {"canvas_off", h.canvas_off != nullptr},
      {"end_program", h.end_program != nullptr},               {"input_ended", h.input_ended != nullptr},
  };
  for (const Named& n : others)
    if (!n.filled) return n.name;
  return "";
}

void desktop_input_startup() {
  sys::keyboard_init();
  sys::recorder_reset();
  sys::read_recording_switch();
  sys::dos_shell_reset();
  platform::keyboard_terminal_open();
  // The driver stand-in is always there; without a terminal only a script moves it.
  platform::platform_state().mouse.present = true;
  sys::mouse_startup();
  // The settings are in by now (the wiring started the fetch before them).
  set_net_refresh_seconds(sys::system_state().settings.refresh_interval);
  if (platform::platform_state().keyboard.terminal) return;
  const char* script = platform::env_value("DUVKEYS");
  if (!script) return;
  std::string bad;
  if (platform::Status s = platform::keyboard_script_parse(script, &bad); !s.ok())
    platform::console_line(std::string("DUVKEYS: ") + s.what + ": \"" + bad + "\"");
}

}  // namespace ui
