// compiler/build_display.h: what a build shows while it runs: the
// "Compiling" and "Linking" boxes with their bars, the project's file list
// and the Messages area, drawn in the output window; and, for a build whose
// output goes to a pipe or a file, one plain line per step on a stream.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace compiler {

constexpr int kBarCells = 22;
constexpr uint8_t kBarChar = 251;
constexpr uint8_t kBarAttr = 113;
constexpr uint8_t kMessageAttr = 31;
constexpr int kMessageLines = 4;

// Where the parts of the display stand (output-window cells).
struct BuildDisplayLayout {
  int compile_col, compile_row;  // the "Compiling" box
  int link_col, link_row;        // the "Linking" box
  int button_row;                // "  OK  " and "CANCEL"
  int ok_col, cancel_col;
  int list_col, list_row;        // the file list (project builds)
  int message_col, message_row;  // the "Messages" area
  int message_width;             // its inner width
};
constexpr int kBoxWidth = kBarCells + 4;
constexpr int kBoxHeight = 4;
constexpr int kListRows = 10;
constexpr int kListWidth = 28;
// The cell a bar starts in, relative to its box.
constexpr int kBarCol = 2, kBarRow = 2;
const BuildDisplayLayout& build_display_layout(bool project);

// The progress divisor of a measure: measure / 22, at least 1.
int64_t build_divisor(int64_t measure);
// The cells a bar shows for a value reached: value / divisor + 1, at most 22.
int build_bar_cells(int64_t reached, int64_t divisor);

// Called by the build: the display drawn (when the build has it on), the
// file list's current entry (index of count), a compile bar advance to a
// source position, a link write (its bytes, added up), and an error text for the Messages area.
void build_display_open();
void build_display_file(size_t index, size_t count, std::string_view name);
void build_progress_compile(int64_t position);
void build_progress_link(int64_t bytes_written);
void build_display_message(std::string_view text);
// A plain line on the build's line stream, when it has one.
void build_line(std::string_view text);

}  // namespace compiler
