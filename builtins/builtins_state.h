// builtins/builtins_state.h: the state the built-in commands keep between
// statements: the script output record the printing statements write
// through, and the cursor-hidden flag of the cursor statement.
#pragma once
#include <cstdint>

namespace builtins {

// The window the printing statements write into and their cursor in its
// view. out_window -1: there is none.
struct CanvasOutput {
  int16_t out_window = -1;
  int16_t last_out_window = -1;
  int16_t out_row = 0, out_col = 0;
  int16_t out_height = 0, out_width = 0;
  int16_t out_margin = 0;  // the column a new line starts at
  uint8_t out_attr = 0;
};

struct BuiltinsState {
  CanvasOutput canvas_output;
  bool cursor_hidden = false;  // the cursor statement hid it: no statement shows it again
  // Printed text copied to the printer port; off until script printing comes.
  bool printer_echo = false;
};

BuiltinsState& builtins_state();
void builtins_reset_for_tests();

}  // namespace builtins
