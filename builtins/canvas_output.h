// builtins/canvas_output.h: the statements that write a running program's
// text into the output window (printing, lines of text, the cursor, clearing,
// the margin, the cursor shape, showing and hiding, the canvas, the focus
// window, text areas, lines and boxes and the window style) and the output record they keep (builtins/builtins_state.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace builtins {

constexpr int kMsgNoOutputWindow = 165;
constexpr int kMsgOutOfRange = 152;
constexpr size_t kLongestPrint = 255;

// The window becomes the output window; a real one gives the record its
// margin, view size, cursor and style attribute. The kernel calls it when
// the focus window changes.
void select_current_window(int16_t slot);
void set_last_out_window(int16_t slot);
// Writes text at the output cursor in the output attribute, wrapping to
// column 0 of the next row (row 0 below the last); a text longer than 255 is
// cut. With line set, a text that fills its last row exactly leaves the row
// where it is for the caller to move on.
void canvas_write(std::string_view text, bool line);

// Statement services (vm/stmt_opcodes.h StmtService): operands[0] is the
// statement's byte where it has one.
int print_newline_values_statement(uint8_t op, const uint8_t* operands, size_t n);  // 3Ch
int print_values_statement(uint8_t op, const uint8_t* operands, size_t n);          // 3Dh
int print_lines_statement(uint8_t op, const uint8_t* operands, size_t n);           // E4h
int at_cursor_statement(uint8_t op, const uint8_t* operands, size_t n);             // 3Eh
int clear_window_area_statement(uint8_t op, const uint8_t* operands, size_t n);     // 4Ah
int show_or_hide_current_window(uint8_t op, const uint8_t* operands, size_t n);     // 49h, 9Bh
int cursor_shape_statement(uint8_t op, const uint8_t* operands, size_t n);          // 58h
int set_margin_statement(uint8_t op, const uint8_t* operands, size_t n);            // CDh
int canvas_statement(uint8_t op, const uint8_t* operands, size_t n);                // 5Eh
int set_focus_window_statement(uint8_t op, const uint8_t* operands, size_t n);      // C8h
int write_text_area_statement(uint8_t op, const uint8_t* operands, size_t n);       // A4h
int draw_box_statement(uint8_t op, const uint8_t* operands, size_t n);              // 7Bh
int window_style_statement(uint8_t op, const uint8_t* operands, size_t n);          // EFh

}  // namespace builtins
