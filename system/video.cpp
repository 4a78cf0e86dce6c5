// system/video.cpp: the screen driver and the video modes. The driver is
// chosen as the design chose it, but "loading" only records its number: the
// device (platform/screen.h) offers the driver entries itself and nothing of
// the resource file is ever executed.
//
// Configuration record bytes read here (the layout: system/config_layout.h):
// the driver variant, the screen-lines code (0 and 1 25 lines, 2 43 lines, 3
// 50 lines), the colour table and the monochrome table that replaces it on a
// monochrome monitor, and the two bar characters of the kind table.
#include "system/video.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/process.h"
#include "platform/screen.h"
#include "system/cnf.h"
#include "system/cnf_format.h"
#include "system/config_layout.h"
#include "system/screen_compose.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "system/video_directory.h"
#include "system/window.h"
#include "system/window_kinds.h"

namespace sys {

namespace {

// Turns the adapter, variant and lines code into a driver number, sets the device's mode and sends
// text, fills and composed window rows to the device. display_driver_load comes first: it fills
// the WindowState fields that driver selection, the 25/50-line toggle and row repainting rely on.
// The toggle takes the windows out of the composition, changes mode, rescales the kind table and
// composition, then relinks and repaints. Kind scaling starts from the constant table, while the
// bar characters come from the configuration record.
WindowState& ws() { return system_state().windows; }
platform::CellScreen& dev() { return platform::screen(); }

// Replaces the four scaled columns of the given kind rows for a screen of rows.
void scale_kind_rows(int rows, const int* kind_rows, int count) {
  // The source is the constant table, not the live one, so repeated switches between 25 and 50
  // lines never compound the scaling, and a return to 25 rows restores the constants exactly.
  for (int i = 0; i < count; ++i) {
    int r = kind_rows[i];
    const WindowKindInfo& k = window_kind_constant(r);
    for (int b : kScaledKindBytes)
      ws().kinds[r].b[b] = rows > 25 ? kind_row_scale(kKindRowScaleTall, k.b[b]) : k.b[b];
  }
}

}  // namespace

// The variant and lines code move the number within an adapter's group: type 5 with variant 1 and
// lines code 2 gives 24 + 1 = 25, type 3 with the same codes gives 57. Types 6 and 7 ignore the
// variant, so lines code 3 gives 2 whatever it is. Type 4 falls to the default and has no driver.
int display_driver_number(int type, int variant, int lines) {
  bool alt = variant == 1 || variant == 2;
  switch (type) {
    case 1: return 64;
    case 2: return variant != 0 ? 40 : 32;
    case 3: return alt ? (lines == 2 ? 57 : 56) : 48;
    case 5: return (alt ? 24 : 16) + (lines == 2 ? 1 : 0);
    case 6:
    case 7:
      if (lines == 1 || lines == 2) return 1;
      if (lines == 3 || lines == 4) return 2;
      return 0;
    default: return -1;
  }
}

int display_driver_load() {
  platform::VideoConfig v = platform::screen_video_config();
  WindowState& w = ws();
  w.display_type = v.adapter;
  w.monitor = v.monitor;
  w.colour_display = (v.monitor == 1 || v.monitor == 5) ? 0 : 1;
  if (v.adapter == 0 || v.adapter == 255) return 1;
  uint8_t* cfg = system_state().cnf.config_record;
  // The copy overwrites the colour table in the record held in memory, so later readers of that
  // table, style_attribute among them, get monochrome attributes without testing the monitor.
  if (!w.colour_display) std::memcpy(cfg + kCfgColourTable, cfg + kCfgMonoTable, kColourTableSize);
  w.driver_variant = cfg[kCfgDriverVariant];
  w.screen_lines_code = cfg[kCfgLinesCode];
  // A damaged directory is a damaged resource file, refused as any other
  // damage is; it says nothing about the display.
  if (int r = select_display_driver(); r == kDriverDirectoryDamaged) fatal_invalid_resource_file(system_state().cnf.path);
  else if (r != 0) return 1;
  // The device is called directly because display_driver_set_mode returns early when the mode
  // equals screen_lines_code, which was stored just above, and it refuses codes 1 and 2.
  platform::screen_set_mode(dev(), w.screen_lines_code);
  // The size is read back only after the mode is set, since the row count depends on the mode.
  w.screen_rows = dev().info.rows;
  w.screen_cols = dev().info.cols;
  return 0;
}

int select_display_driver() {
  WindowState& w = ws();
  int n = display_driver_number(w.display_type, w.driver_variant, w.screen_lines_code);
  if (n < 0) return 1;
  // The driver already recorded is accepted without reading the directory again.
  if (n == w.current_driver) return 0;
  int r = load_display_driver(n);
  return r == kDriverDirectoryDamaged ? r : (r != 0 ? 1 : 0);
}

// Uses display_type to find the permitted block size, so the adapter must be recorded before this
// runs.
int load_display_driver(int n) {
  const CnfTables& cnf = system_state().cnf;
  // Without a resource file (tests of the kernel alone) there is no
  // directory to check; with one, its directory must hold the driver.
  if (!cnf.header.empty()) {
    uint32_t offset = 0, size = 0;
    std::vector<uint8_t> entry;
    if (!cnf_entry_location(kCnfEntryDrivers, &offset, &size) || !cnf_read_at(offset, size, &entry).ok())
      return kDriverDirectoryDamaged;
    if (!video_check_driver_directory(entry.data(), size, ws().display_type, n).ok()) return kDriverDirectoryDamaged;
  }
  // Reached only after the checks pass; a refused driver leaves the earlier number in place.
  ws().current_driver = uint8_t(n);
  return 0;
}

// Leaves screen_rows and the window composition alone; toggle_screen_lines brings those into line
// afterwards.
int display_driver_set_mode(int mode) {
  if (mode != 0 && mode != 3) return -1;
  WindowState& w = ws();
  if (mode == w.screen_lines_code) return 0;
  w.screen_lines_code = uint8_t(mode);
  platform::screen_set_mode(dev(), mode);
  return 0;
}

int toggle_screen_lines() {
  WindowState& w = ws();
  if (w.display_type != 6 && w.display_type != 7) return 1;
  int mode;
  if (w.screen_lines_code == 0) mode = 3;
  else if (w.screen_lines_code == 3) mode = 0;
  else return 2;
  // From here on each way out must relink, or the windows would stay out of the composition; the
  // refusal below does so too.
  compose_unlink_all();
  if (display_driver_set_mode(mode) != 0) {
    compose_relink_all();
    return 3;
  }
  cursor_off();
  // Eight units a row, counted from 0: 50 x 8 - 1 = 399 and 25 x 8 - 1 = 199.
  w.mouse_row_max = mode == 3 ? 399 : 199;
  int rows = dev().info.rows;
  // Must run while screen_rows still holds the old count, because it returns at once when the two
  // are equal.
  rescale_kinds_for_rows(rows);
  compose_resize_screen(rows);
  clear_desktop_window(0);  // the background's fill covers the new size, its blank last row moves
  compose_relink_all();
  repaint_screen();
  return 0;
}

void write_screen_text_safe(int col, int row, uint8_t attr, const char* text) {
  platform::screen_write_text(dev(), col, row, attr, text);
}
void fill_screen_run_safe(int col, int row, uint8_t attr, uint8_t ch, int count) {
  platform::screen_fill(dev(), col, row, attr, ch, count);
}
void screen_write_row(int col, int row, uint8_t attr, const char* text, int len) {
  platform::screen_write_counted(dev(), col, row, attr, text, len);
}
void write_chars_safe(int col, int row, int count, const uint8_t* cells) {
  platform::screen_write_run(dev(), col, row, count, cells);
}
void set_cell_safe(int col, int row, uint8_t ch, uint8_t attr) { platform::screen_put_cell(dev(), col, row, ch, attr); }
void set_screen_cursor(int col, int row) { platform::screen_place_cursor(dev(), col, row); }

void set_cursor_shape(int shape) {
  WindowState& w = ws();
  if (shape == w.text_cursor_shape) return;
  if (shape == 3) platform::screen_set_cursor_shape(dev(), 6, 7);
  else platform::screen_set_cursor_shape(dev(), 0, 7);
  w.text_cursor_shape = shape;
}

void cursor_off() {
  platform::screen_set_cursor_shape(dev(), platform::kCursorHiddenStart, 0);
  // The recorded -1 matches no real shape, so the next set_cursor_shape reaches the device and
  // shows the cursor again, even for the shape used before hiding.
  ws().text_cursor_shape = -1;
}

// Clips the run to the screen first, and the buffer then starts at the clipped column: a run from
// -2 to 3 puts column 0 in buffer[0] and writes 4 cells.
void repaint_screen_run(int first_col, int row, int last_col, uint8_t* buffer) {
  WindowState& w = ws();
  if (row < 0 || row >= w.screen_rows) return;
  if (first_col < 0) first_col = 0;
  if (last_col >= w.screen_cols) last_col = w.screen_cols - 1;
  if (last_col < first_col) return;
  const WindowSlot* owner = nullptr;
  int owner_slot = -1;
  for (int c = first_col; c <= last_col; ++c) {
    int s = compose_owner(c, row);
    // Neighbouring cells often share an owner, so the slot is looked up only when the owner
    // changes along the row.
    if (s != owner_slot) {
      owner_slot = s;
      owner = compose_slot_ptr(s);
    }
    // A cell without an owner, or outside its owner's buffer, stays a blank in attribute 7.
    uint8_t ch = ' ', at = 7;
    if (owner && owner->descriptor) {
      const WindowDescriptor& d = *owner->descriptor;
      // Screen position becomes buffer position: with the origin at column 10, row 3 and a stride
      // of 80, screen cell (12, 5) is x 2, y 2, index 2 x 80 + 2 = 162.
      int x = c - d.a.origincol, y = row - d.a.originrow;
      if (x >= 0 && y >= 0 && x < d.stride && y < d.buffer_rows) {
        size_t i = size_t(y) * d.stride + x;
        ch = owner->chars[i];
        at = owner->attrs[i];
      }
    }
    // A shadow replaces the attribute but keeps the character, so the text beneath remains
    // readable.
    if (compose_shadow_at(c, row)) at = 8;
    buffer[(c - first_col) * 2] = ch;
    buffer[(c - first_col) * 2 + 1] = at;
  }
  write_chars_safe(first_col, row, last_col - first_col + 1, buffer);
  w.cells_repainted += uint64_t(last_col - first_col + 1);
}

void scale_window_kinds(int cols, int rows) {
  WindowState& w = ws();
  // The new size is compared with the recorded one, so a caller must pass it before screen_cols
  // and screen_rows are updated.
  if (cols == w.screen_cols && rows == w.screen_rows) return;
  static constexpr int kAll[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  scale_kind_rows(rows, kAll, 15);
}

void rescale_kinds_for_rows(int rows) {
  if (rows == ws().screen_rows) return;
  // A kind's row is its letter less 'P', which gives rows 3, 4 and 10; the other rows keep their
  // values on a line toggle.
  static constexpr int kTall[3] = {'S' - 'P', 'T' - 'P', 'Z' - 'P'};
  scale_kind_rows(rows, kTall, 3);
}

void set_kind_bar_characters() {
  const uint8_t* cfg = system_state().cnf.config_record;
  for (int r = 1; r < 16; ++r) {
    // These rows belong to the kinds Q, V, X, Y, ^ and _. They take the first character for the
    // vertical bar; horizontal bars use the second in each row. Row 0 is not touched.
    bool first = r == 1 || r == 6 || r == 8 || r == 9 || r == 14 || r == 15;
    ws().kinds[r].b[kKbVBar] = first ? cfg[kCfgBarChar1] : cfg[kCfgBarChar2];
    ws().kinds[r].b[kKbHBar] = cfg[kCfgBarChar2];
  }
}

int video_open_backend() {
  const char* want = platform::env_value("DUVSCREEN");
  const platform::ScreenBackend* b = nullptr;
  if (want) b = platform::screen_backend_by_name(want);
  // An unknown name is reported but does not fail the start: the headless back end takes over,
  // even on a terminal.
  if (want && !b) {
    platform::console_line(std::string("DUVSCREEN must be \"terminal\" or \"headless\", not \"") + want + "\"");
    b = &platform::screen_headless_backend();
  }
  if (!b) b = isatty(STDOUT_FILENO) ? &platform::screen_terminal_backend() : &platform::screen_headless_backend();
  if (platform::Status st = platform::screen_open(*b); !st.ok()) {
    platform::console_line(std::string("the screen cannot use the terminal: ") + st.what);
    return -1;
  }
  return 0;
}

void video_restore_screen(bool clear) {
  if (clear) {
    // Uses the recorded screen size, so with no size recorded yet no row would be filled.
    for (int r = 0; r < ws().screen_rows; ++r) fill_screen_run_safe(0, r, 7, ' ', ws().screen_cols);
    set_cursor_shape(3);
    set_screen_cursor(0, 0);
  }
  platform::screen_present();
  platform::screen_close();
}

}  // namespace sys
