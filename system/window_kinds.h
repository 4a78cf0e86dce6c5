// system/window_kinds.h: the constant kind table of the desktop kinds and the
// row-scale table (values and column meanings in system/window_kinds.cpp).
#pragma once
#include <cstdint>

#include "system/window_types.h"

namespace sys {

// Kind-table byte offsets used by the kernel.
enum KindByte : int {
  kKbTitleMargin = 0, kKbVScroll = 1, kKbHScrollStart = 2, kKbBottom1 = 3, kKbBottom2 = 4, kKbBottom2Width = 6,
  kKbMinHeightFramed = 8, kKbMinWidthFramed = 9, kKbStyle = 10, kKbDefaultWidth = 11, kKbDefaultHeight = 12,
  kKbBoxes = 13, kKbVBar = 14, kKbHBar = 15, kKbMinHeightPlain = 16, kKbMinWidthPlain = 17,
};
constexpr int kScaledKindBytes[4] = {kKbVScroll, kKbMinHeightFramed, kKbDefaultHeight, kKbMinHeightPlain};
constexpr int kKindRowScaleTall = 0;   // column turning a 25-row size into a 50-row size
constexpr int kKindRowScaleShort = 1;  // its inverse

// Row n (1 to 15) of the program's constant table: kind 'P' + n.
const WindowKindInfo& window_kind_constant(int row);
// A value of the row-scale table (0 outside it).
uint8_t kind_row_scale(int column, int index);

}  // namespace sys
