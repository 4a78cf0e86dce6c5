// system/menu_line.h: the menu and prompt lines: three line buffers whose
// cells carry a character, a highlight flag and the key code a click on the
// cell gives, the painting of the menu-line windows (4, 6, 8) from them with
// the kept call, and the prompt line. The colours are configuration bytes
// (121, 127, 129; 22 in layout 2), the separator the character table's.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "system/hooks.h"

namespace sys {

constexpr int kMenuLineCols = 80;
constexpr int kLineFirst = 1;   // `which` of the first line's buffer
constexpr int kLineSecond = 0;  // of the second line's
constexpr int kLineSpare = 2;   // the spare buffer
constexpr uint8_t kLineUnused = 255;

struct MenuLineBuffer {
  uint8_t kind = kLineUnused;       // 1 first line, 0 second, 255 unused
  char text[kMenuLineCols] = {};    // blanks where nothing is
  char highlight[kMenuLineCols] = {};  // '0' normal, '1' highlighted
  int16_t keys[kMenuLineCols] = {};    // -1 none, 0 continues the area to its left
  int used = 0;                     // columns the entries filled
};

struct MenuLineEntry {
  int16_t key = -1;
  std::string text;  // '~' toggles highlighting
};

// The arguments of the last line painted, so that it can be painted again.
struct KeptLineCall {
  std::string text;  // at most 150 characters
  int column = 0, width = 0;
  uint8_t colour = 0;
};

// The status name the window switch kept for the mode set last: the mode's
// name when no other is asked for.
std::string menu_line_switch_mode_name();

// What the lines ask of the interactive engine; app/ fills them. The
// defaults are the kernel's alone, with no engine above it: window 4 is the
// menu-line window, the workspace does not have the keys, the standard
// interface.
struct MenuLineOps {
  sys::Hook<int()> current_window{"menu_line.ops.current_window", [] { return 4; }};
  sys::Hook<bool()> workspace_has_keys{"menu_line.ops.workspace_has_keys", [] { return false; }};
  sys::Hook<std::string()> mode_status_name{"menu_line.ops.mode_status_name", menu_line_switch_mode_name};  // 13 characters
  sys::Hook<void()> give_keys_to_workspace{"menu_line.ops.give_keys_to_workspace", [] {}};
  sys::Hook<void()> repaint_menu_bar{"menu_line.ops.repaint_menu_bar", [] {}};
  sys::Hook<int()> ui_mode{"menu_line.ops.ui_mode", [] { return 1; }};  // 0 compatible, 1 standard, 3 full screen
};

// Part of SystemState.
struct MenuLineState {
  MenuLineBuffer buffers[3];   // by `which`: second line, first line, spare
  KeptLineCall kept;           // of paint_menu_line
  int prompt_line_active = 0;  // the first line shows a script's prompt
  std::string prompt_text;     // at most 255 characters
  MenuLineOps ops{};
  int signon_left = 0, signon_top = 0, signon_right = 0, signon_bottom = 0;  // the box as placed
  int signon_box_shown = 0;
  int32_t idle_interval = 0;     // hundredths: the configured idle seconds (configuration byte 14) times 100
  int32_t idle_started = 0;      // time of day the idle timer was last restarted
  int32_t last_event_time = 0;   // time of day of the last event
};

MenuLineState& menu_line_state();

// Fills a buffer from entries: one blank, the text, one blank per entry, each
// cell with the entry's key (the trailing blank 0 when it follows the same
// key); cut at 80 columns.
void menu_line_fill(MenuLineBuffer* b, const std::vector<MenuLineEntry>& entries, uint8_t kind);
void set_menu_line_buffer(int which, const std::vector<MenuLineEntry>& entries);
void clear_menu_line_buffer(int which);
// The key a click on column col of a menu-line window gives: the area's key,
// following 0 cells to the left; -1 none.
int menu_line_key_at(int slot, int col);
void paint_menu_line(std::string_view text, int column, int width, uint8_t colour, bool repaint_kept);
void update_menu_line();
// The window kernel's painters of the current menu-line window from a line
// record: paint_menu_record puts the record's filled columns, their
// highlight flags (into the canvas attribute buffer) and click keys into the
// window, nothing for an unused record; paint_menu_window_line clears the
// line, shows the mode's status name and the record, then the extra text (the
// prompt while the prompt line is active) after a separator;
// repaint_menu_bar is the same without an extra text.
void paint_menu_record(int slot, const MenuLineBuffer& record);
void paint_menu_window_line(bool refresh, std::string_view extra);
void repaint_menu_bar(bool refresh);
void set_prompt_line(std::string_view text);
// A script's prompt texts: the first on the first line (empty when count is
// 0), the second, when count is 2, on the menu line (blank in the compatible
// UI mode).
void show_prompt_lines(std::string_view first, std::string_view second, int count);
void clear_prompt_line();
int prompt_line_in_use();

// Hundredths of a second since midnight (the settable clock headless).
int32_t time_hundredths();
void restart_idle_timer();

void signon_box();
void remove_signon_box();

}  // namespace sys
