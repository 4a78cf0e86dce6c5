// compiler/build_display.cpp: the build display (compiler/build_display.h).
// Drawing never affects the build: with the display off every call but the
// bar arithmetic only keeps the counts.
#include "compiler/build_display.h"

#include <algorithm>
#include <cstdio>

#include "compiler/compiler_state.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_types.h"
#include "system/window_frame.h"
#include "system/window_write.h"

namespace compiler {

namespace {

// Draws a build's progress and errors in a window of its own and writes plain step lines to an
// optional stream. build_display_open resets the counters and draws the frame; the file, progress
// and message calls then update parts of it, all through the shared BuildState. The layout is
// picked from project.read on each call, so that flag must not change while a build is shown. If
// no window can be opened, the display flag is cleared and the later calls draw nothing.
constexpr uint8_t kBoxAttr = 0x70;
constexpr uint8_t kListAttr = 0x70;
constexpr uint8_t kCurrentAttr = 0x1F;
constexpr int kSignOnTop = 134, kSignOnBottom = 135;

// The values follow the field order of BuildDisplayLayout. The single layout leaves the list
// position at 0, 0 because the list is drawn only for a project. In the project layout the list
// box covers columns 2 to 31, just left of the boxes at 33.
constexpr BuildDisplayLayout kSingle{7, 3, 38, 3, 8, 12, 44, 0, 0, 7, 12, 55};
constexpr BuildDisplayLayout kProject{33, 2, 33, 8, 16, 35, 50, 2, 2, 2, 16, 28};
constexpr int kFirstStartupWindow = 3;
constexpr int kDisplayLevel = 1;  // the system stack, above the desktop windows

BuildState& build() { return compiler_state().build; }
const BuildDisplayLayout& layout() { return build_display_layout(build().project.read); }

// The display's own window between the sign-on rows. It stays until the
// next build opens its display, so what the build showed can be read.
bool open_window() {
  BuildState& b = build();
  // The slot number outlives the build, so the window is looked up first in case it has gone in
  // the meantime.
  if (b.display_slot >= 0 && sys::window_descriptor(b.display_slot)) sys::destroy_window_repaint(b.display_slot);
  b.display_slot = -1;
  const sys::WindowState& ws = sys::system_state().windows;
  // The desktop's start-up windows stand only once the desktop started.
  if (ws.owner_map.empty() || !sys::window_descriptor(kFirstStartupWindow)) return false;
  // One row and one column are left free on each side: an 80 by 25 screen gives a 78 by 23 window,
  // filled with 1794 blanks.
  const int width = ws.screen_cols - 2, height = ws.screen_rows - 2;
  const std::string blank(size_t(width) * size_t(height), ' ');
  b.display_slot = sys::create_window_in_slot(-1, 1, 1, width, height, 0, 0, sys::kKindMessageBox,
                                              kDisplayLevel, "", blank.c_str(), false, false, false, false, true);
  if (b.display_slot < 0) return false;
  // The output calls that follow give no window, so this one must be selected before anything is
  // drawn.
  sys::select_output_window(b.display_slot);
  return true;
}

void draw_bar(int box_col, int box_row, int cells) {
  sys::output_fill(box_col + kBarCol, box_row + kBarRow, kBarAttr, kBarChar, cells);
}

}  // namespace

const BuildDisplayLayout& build_display_layout(bool project) { return project ? kProject : kSingle; }

// A measure of 2200 gives 100 per cell. Below 22 the division gives 0 and is raised to 1, so a
// tiny build may end with a partly filled bar: measure 10 ends at 11 cells.
int64_t build_divisor(int64_t measure) { return std::max<int64_t>(1, measure / kBarCells); }

// With divisor 100, a value of 0 already shows 1 cell, 2100 shows 22, and 2200 would give 23 but
// is capped. The inner max guards against a zero divisor.
int build_bar_cells(int64_t reached, int64_t divisor) {
  return int(std::min<int64_t>(kBarCells, reached / std::max<int64_t>(1, divisor) + 1));
}

void build_display_open() {
  BuildState& b = build();
  // The counts are reset before the display check because the progress calls keep them even with
  // drawing off. The divisors and progress_base are not touched here; they must be set separately.
  b.compile_cells = b.link_cells = b.message_lines = 0;
  b.link_written = 0;
  if (!b.display) return;
  if (!open_window()) {
    b.display = false;  // no screen: nothing to draw on
    return;
  }
  const BuildDisplayLayout& l = layout();
  sys::draw_3d_box(l.compile_col, l.compile_row, kBoxWidth, kBoxHeight, kBoxAttr, "Compiling");
  sys::draw_3d_box(l.link_col, l.link_row, kBoxWidth, kBoxHeight, kBoxAttr, "Linking");
  sys::draw_3d_button(l.ok_col, l.button_row, kBoxAttr, "  OK  ", -1);
  sys::draw_3d_button(l.cancel_col, l.button_row, kBoxAttr, "CANCEL", -1);
  sys::draw_3d_box(l.message_col, l.message_row, l.message_width + 2, kMessageLines + 2, kBoxAttr, "Messages");
  if (b.project.read) sys::draw_3d_box(l.list_col, l.list_row, kListWidth + 2, kListRows + 2, kBoxAttr, nullptr);
  if (b.display_sign_on) {
    const sys::WindowState& ws = sys::system_state().windows;
    std::string top = sys::numbered_text(kSignOnTop), bottom = sys::numbered_text(kSignOnBottom);
    // Padding or cutting to the screen width makes the text exactly as long as the row written, so
    // a short text also overwrites what stood to its right.
    top.resize(size_t(ws.screen_cols), ' ');
    bottom.resize(size_t(ws.screen_cols), ' ');
    sys::screen_write_row(0, 0, kBoxAttr, top.c_str(), ws.screen_cols);
    sys::screen_write_row(0, ws.screen_rows - 1, kBoxAttr, bottom.c_str(), ws.screen_cols);
  }
}

void build_display_file(size_t index, size_t count, std::string_view name) {
  BuildState& b = build();
  if (!b.display || !b.project.read) return;
  const BuildDisplayLayout& l = layout();
  // The list scrolls so the current file is always one of the ten shown.
  const size_t first = index < size_t(kListRows) ? 0 : index + 1 - size_t(kListRows);
  // Up to index 9 the list starts at the first source. Index 12 starts it at 3, which puts the
  // current file on the last row.
  for (int r = 0; r < kListRows; ++r) {
    const size_t i = first + size_t(r);
    // Rows past the end of the source list are written blank, which clears what was there.
    const std::string shown = i < b.sources.size() ? b.sources[i] : std::string();
    // The current row shows the name passed in, which may differ from the entry in sources; the
    // other rows show the entries themselves.
    const std::string_view file = i == index ? name : std::string_view(shown);
    // A name longer than 28 characters loses its beginning, so the file name at the end of a path
    // stays visible.
    sys::output_write_text(l.list_col + 1, l.list_row + 1 + r, i == index ? kCurrentAttr : kListAttr,
                           std::string(file.substr(file.size() > size_t(kListWidth) ? file.size() - kListWidth : 0)).c_str(),
                           kListWidth);
  }
  const std::string place = std::to_string(index + 1) + " of " + std::to_string(count);
  sys::output_write_text(l.list_col + 1, l.list_row + kListRows + 2, kListAttr, place.c_str(), kListWidth);
}

// The position counts within the current file; progress_base adds the files before it, so the bar
// runs on across the whole build.
void build_progress_compile(int64_t position) {
  BuildState& b = build();
  const int cells = build_bar_cells(b.progress_base + position, b.compile_divisor);
  // The bar only grows: a position that reaches no new cell, or falls back, draws nothing.
  if (cells <= b.compile_cells) return;
  b.compile_cells = cells;
  if (b.display) draw_bar(layout().compile_col, layout().compile_row, cells);
}

void build_progress_link(int64_t bytes_written) {
  BuildState& b = build();
  // The bytes are added before the full-bar check, so the total stays right after the bar stops
  // moving.
  b.link_written += bytes_written;
  if (b.link_cells >= kBarCells) return;
  const int cells = build_bar_cells(b.link_written, b.link_divisor);
  if (cells <= b.link_cells) return;
  b.link_cells = cells;
  if (b.display) draw_bar(layout().link_col, layout().link_row, cells);
}

void build_display_message(std::string_view text) {
  BuildState& b = build();
  if (!b.display) return;
  const BuildDisplayLayout& l = layout();
  const size_t width = size_t(l.message_width - 2);
  // An error is broken into at most four lines; when the area is full it
  // is cleared and the next lines start at its top.
  size_t at = 0;
  // In the project layout a line holds 26 characters, so 100 characters take four lines and
  // anything past 104 is dropped. An empty text still uses one line, because the first pass runs
  // regardless.
  for (int n = 0; n < kMessageLines && (n == 0 || at < text.size()); ++n, at += width) {
    // The check runs for each line, so a long message can clear the area halfway through and
    // continue at the top.
    if (b.message_lines == kMessageLines) {
      b.message_lines = 0;
      for (int r = 0; r < kMessageLines; ++r)
        sys::output_write_text(l.message_col + 1, l.message_row + 1 + r, kBoxAttr, "", l.message_width);
    }
    const std::string part(text.substr(std::min(at, text.size()), width));
    sys::output_write_text(l.message_col + 2, l.message_row + 1 + b.message_lines, kMessageAttr, part.c_str(), int(width));
    ++b.message_lines;
  }
}

void build_line(std::string_view text) {
  if (std::FILE* f = build().line_stream) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    // Flushing after each line lets a reader on a pipe see the step at once instead of when the
    // buffer fills.
    std::fflush(f);
  }
}

}  // namespace compiler
