// system/menu_line.cpp: the line buffers, the menu-line painting and the
// prompt line (system/menu_line.h). A menu-line window keeps the key code of
// each of its columns in its canvas character buffer, two bytes (LE) a
// column, so that a click finds the key of the area under the pointer.
#include "system/menu_line.h"
#include "system/menu_line_internal.h"

#include <algorithm>
#include <cctype>

#include "platform/clock.h"
#include "platform/little_endian.h"
#include "system/fatal_screen.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"

namespace sys {

namespace {

// Lays out menu entries as cells, keeps them in three buffers, and paints the current menu-line
// window and the prompt window from them. Changing or clearing a buffer repaints at once through
// update_menu_line, which replays the last kept call so the extra text beside the menu survives.
// Painting copies click keys into the window, where menu_line_key_at later finds them. All state
// lives in MenuLineState, and the engine above is reached through its ops hooks.
constexpr size_t kKeptTextLimit = 150, kPromptLimit = 255;

MenuLineState& ml() { return menu_line_state(); }
const uint8_t* cfg() { return system_state().cnf.config_record; }

bool workspace_has_keys() { return ml().ops.workspace_has_keys(); }

}  // namespace

MenuLineState& menu_line_state() { return system_state().menu_line; }

int menu_line_current_window() { return ml().ops.current_window(); }

std::string menu_line_switch_mode_name() { return std::string(system_state().window_switch.mode_name); }

const MenuLineBuffer* menu_line_window_buffer(int slot) {
  // Window 4 falls back to the spare buffer while the first line's is unused. The spare may be
  // unused too, so a non-null result can still have nothing to show.
  switch (slot) {
    case 4: return ml().buffers[kLineFirst].kind != kLineUnused ? &ml().buffers[kLineFirst] : &ml().buffers[kLineSpare];
    case 6: return &ml().buffers[kLineSecond];
    case 8: return &ml().buffers[kLineSpare];
    default: (void)fatal_error("Not valid menu handle, pelik"); return nullptr;
  }
}

MenuLineColours menu_line_colours() {
  if (system_state().windows.menu_line_layout == 2) {
    uint8_t c = cfg()[kCfgLayout2Colour];
    return {c, c, c};
  }
  return {cfg()[kCfgLineColour], cfg()[kCfgSeparatorColour], cfg()[kCfgTextColour]};
}

std::string menu_line_status_name() {
  std::string name = ml().ops.mode_status_name();
  // Both painters index all 13 characters without a check, so the name must have exactly this
  // length.
  name.resize(kStatusWidth, ' ');
  return name;
}

// Example: key 7 with text "~F~ile" fills six columns, " File ", with highlight 010000 and keys 7
// 7 7 7 7 0.
void menu_line_fill(MenuLineBuffer* b, const std::vector<MenuLineEntry>& entries, uint8_t kind) {
  *b = MenuLineBuffer{};
  b->kind = kind;
  std::fill(std::begin(b->text), std::end(b->text), ' ');
  std::fill(std::begin(b->highlight), std::end(b->highlight), '0');
  std::fill(std::begin(b->keys), std::end(b->keys), int16_t(-1));
  int col = 0;
  auto cell = [&](char ch, int16_t key, bool lit) {
    if (col >= kMenuLineCols) return;
    b->text[col] = ch;
    b->highlight[col] = lit ? '1' : '0';
    b->keys[col] = key;
    ++col;
  };
  for (const MenuLineEntry& e : entries) {
    if (col >= kMenuLineCols) break;
    cell(' ', e.key, false);
    bool lit = false;
    for (char ch : e.text) {
      if (ch == '~') lit = !lit;
      else cell(ch, e.key, lit);
    }
    // A 0 here makes a click on the trailing blank resolve to the area on its left in
    // menu_line_key_at.
    cell(' ', col > 0 && b->keys[col - 1] == e.key ? 0 : e.key, false);
  }
  b->used = col;
}

void set_menu_line_buffer(int which, const std::vector<MenuLineEntry>& entries) {
  if (which < 0 || which > 2) return;
  // Both kinds count as in use, even with no entries: an empty first line still hides the spare
  // buffer in window 4 until clear_menu_line_buffer resets it.
  menu_line_fill(&ml().buffers[which], entries, which == kLineFirst ? 1 : 0);
  update_menu_line();
}

void clear_menu_line_buffer(int which) {
  if (which < 0 || which > 2) return;
  ml().buffers[which] = MenuLineBuffer{};
  update_menu_line();
}

int menu_line_key_at(int slot, int col) {
  WindowSlot* s = window_slot(slot);
  if (!s || !s->descriptor) return -1;
  // A column beyond the stored keys starts at the last one; a negative column or an empty canvas
  // gives -1. The walk passes only 0 cells, so with keys 7 0 -1 column 1 gives 7 and column 2
  // gives -1.
  for (int c = std::min(col, int(s->canvas_chars.size() / 2) - 1); c >= 0; --c) {
    int16_t k = platform::le_get_i16(s->canvas_chars.data() + 2 * c);
    if (k != 0) return k;
  }
  return -1;
}

void paint_menu_line(std::string_view text, int column, int width, uint8_t colour, bool repaint_kept) {
  KeptLineCall& kept = ml().kept;
  // Kept before the window is checked, so text given while no window can show it appears at a
  // later repaint.
  if (!repaint_kept) kept = KeptLineCall{std::string(text.substr(0, kKeptTextLimit)), column, width, colour};
  int slot = menu_line_current_window();
  WindowSlot* s = window_slot(slot);
  bool layout2 = system_state().windows.menu_line_layout == 2;
  // Layout 2 paints no buffer, so any line window may show the text.
  const MenuLineBuffer* buf = layout2 ? nullptr : menu_line_window_buffer(slot);
  if ((!layout2 && !buf) || !s || !s->descriptor) return;
  MenuLineColours colour_of = menu_line_colours();
  uint8_t line = colour_of.line, tcol = colour_of.text;
  LineCells cells{s, std::min<int>(s->descriptor->a.width, kMenuLineCols)};
  // Clearing must come before the record is painted: the record covers only its used columns, and
  // old click keys would otherwise remain to its right.
  cells.clear(line);
  int start = 0;
  if (!layout2) {
    paint_menu_record(slot, *buf);
    if (!kept.text.empty() && buf->used > 0 && buf->used < cells.width) {
      cells.put(buf->used, cfg()[kCfgSideSeparator], colour_of.separator);
      // With 20 columns used, the separator stands at 20, 21 stays blank and the text starts at
      // 22.
      start = buf->used + 2;
    }
    if (workspace_has_keys() && cells.width >= kMenuLineCols) {
      std::string name = menu_line_status_name();
      for (int i = 0; i < kStatusWidth; ++i) cells.put(kStatusCol + i, uint8_t(name[size_t(i)]), line);
      cells.put(kMenuLineCols - 1, ' ', line);
    }
  }
  // Leaves one column for the blank after the text and one at the window's end. At width 80 and
  // start 22 the room is 56, so text reaches column 77 at most. A negative room paints nothing.
  int room = cells.width - 1 - start - 1;
  int n = std::min<int>(int(kept.text.size()), std::max(room, 0));
  for (int i = 0; i < n; ++i) cells.put(start + i, uint8_t(kept.text[size_t(i)]), tcol);
  if (n > 0) cells.put(start + n, ' ', tcol);
  refresh_window_rect(slot, 0, 0, cells.width - 1, 0);
}

void update_menu_line() {
  paint_menu_line({}, 0, 0, 0, true);
  if (workspace_has_keys()) ml().ops.repaint_menu_bar();
}

void set_prompt_line(std::string_view text) {
  std::string t(text.substr(0, kPromptLimit));
  // The cast matters: toupper is undefined for negative char values, which characters above 127
  // can be.
  if (!t.empty()) t[0] = char(std::toupper(static_cast<unsigned char>(t[0])));
  // Stored even when window 3 is absent, since paint_menu_window_line takes its extra text from
  // here while the prompt is active.
  ml().prompt_text = t;
  WindowSlot* s = window_slot(3);
  if (s && s->descriptor) {
    int w = s->descriptor->a.width;
    uint8_t attr = system_state().windows.menu_bar_colour;
    // Runs over the full width so that a shorter prompt erases the rest of a longer one.
    for (int c = 0; c < w; ++c) {
      s->chars[size_t(c)] = c < int(t.size()) ? uint8_t(t[size_t(c)]) : ' ';
      s->attrs[size_t(c)] = attr;
    }
    refresh_window_rect(3, 0, 0, w - 1, 0);
  }
  ml().prompt_line_active = 1;
  ml().ops.give_keys_to_workspace();
}

void show_prompt_lines(std::string_view first, std::string_view second, int count) {
  constexpr int kUiCompatible = 0;
  set_prompt_line(count >= 1 ? first : std::string_view());
  if (count != 2) return;
  const bool compatible = ml().ops.ui_mode() == kUiCompatible;
  // Passing false replaces the kept text even when it is empty, so an earlier second line does not
  // come back at the next update_menu_line.
  paint_menu_line(compatible ? std::string_view() : second, 0, 0, 0, false);
}

void clear_prompt_line() {
  ml().prompt_text.clear();
  if (WindowSlot* s = window_slot(3); s && s->descriptor) {
    int w = s->descriptor->a.width;
    // Only the characters are blanked; the attributes keep the colour set_prompt_line gave them.
    std::fill(s->chars.begin(), s->chars.begin() + w, uint8_t(' '));
    refresh_window_rect(3, 0, 0, w - 1, 0);
  }
  ml().ops.repaint_menu_bar();
  ml().prompt_line_active = 0;
}

int prompt_line_in_use() { return ml().prompt_line_active; }

int32_t time_hundredths() { return platform::clock_hundredths(); }

void restart_idle_timer() {
  constexpr int kCfgIdleSeconds = 14;
  ml().idle_interval = int32_t(cfg()[kCfgIdleSeconds]) * 100;
  // One clock reading serves both fields, so the idle timer and the last event start level.
  ml().idle_started = ml().last_event_time = time_hundredths();
}

}  // namespace sys
