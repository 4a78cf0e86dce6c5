// system/window_kinds.cpp: the constant kind table of the desktop kinds and
// the row-scale table that turns its 25-row sizes into 50-row sizes. Both
// are behaviour: their values never change.
//
// Kind-table columns (one 18-byte row per desktop kind 'Q' to '_'):
// | byte | meaning |
// | 0 | columns kept free at each side of the title |
// | 1 | vertical scroll bar, 0 or 1 (scaled) |
// | 2 | column where the horizontal scroll bar starts; 0 none |
// | 3 | first column of bottom text 1; 0 none |
// | 4 | first column of bottom text 2 and end of bottom text 1; 0 none |
// | 6 | width of the bottom text 2 area |
// | 8 | minimum height when framed (scaled) |
// | 9 | minimum width when framed |
// | 10 | default style |
// | 11 | default width |
// | 12 | default height (scaled) |
// | 13 | bit 0 resizable, bit 1 maximisable |
// | 14, 15 | vertical and horizontal bar characters |
// | 16 | minimum height when not framed (scaled) |
// | 17 | minimum width when not framed |
#include "system/window_kinds.h"

namespace sys {

namespace {

constexpr WindowKindInfo kConstantKinds[16] = {
    {{0}},
    {{5, 1, 29, 8, 24, 27, 3, 1, 5, 34, 48, 73, 18, 7, 178, 177, 3, 32}},  // 'Q'
    {{5, 1, 29, 8, 23, 27, 3, 1, 5, 34, 48, 80, 23, 7, 177, 177, 3, 14}},  // 'R'
    {{5, 1, 10, 2, 9, 7, 3, 1, 5, 16, 48, 80, 23, 7, 177, 177, 0, 0}},     // 'S'
    {{5, 1, 18, 2, 15, 16, 3, 1, 5, 23, 48, 78, 18, 7, 177, 177, 3, 23}},  // 'T'
    {{5, 1, 2, 0, 0, 0, 0, 0, 5, 16, 48, 73, 18, 7, 177, 177, 1, 1}},      // 'U'
    {{5, 1, 29, 8, 28, 27, 3, 1, 5, 34, 48, 80, 5, 7, 178, 177, 3, 32}},   // 'V'
    {{5, 0, 0, 8, 25, 23, 3, 1, 23, 80, 48, 80, 23, 4, 177, 177, 0, 0}},   // 'W'
    {{5, 1, 0, 0, 0, 0, 0, 0, 5, 50, 48, 80, 23, 7, 178, 177, 3, 48}},     // 'X'
    {{5, 1, 18, 2, 15, 16, 3, 1, 5, 23, 48, 40, 17, 7, 177, 177, 3, 23}},  // 'Y'
    {{5, 0, 0, 0, 0, 0, 0, 0, 2, 2, 48, 40, 17, 4, 177, 177, 1, 1}},       // 'Z'
    {{5, 0, 0, 8, 25, 23, 3, 1, 23, 80, 48, 80, 23, 4, 178, 177, 0, 0}},   // '['
    {{5, 0, 0, 8, 25, 23, 3, 1, 23, 80, 48, 80, 23, 4, 177, 177, 0, 0}},   // '\'
    {{5, 1, 29, 8, 24, 27, 3, 1, 5, 34, 23, 73, 18, 7, 177, 177, 2, 2}},   // ']'
    {{5, 0, 0, 0, 0, 0, 0, 0, 5, 50, 48, 80, 23, 7, 178, 177, 3, 32}},     // '^'
    {{5, 0, 0, 0, 0, 0, 0, 0, 5, 50, 48, 80, 23, 7, 178, 177, 3, 48}},     // '_'
};

// Column 0: 25-row size (index) → 50-row size; column 1: 50-row size → 25-row size.
constexpr uint8_t kRowScale[2][50] = {
    {0,  1,  3,  5,  7,  10, 12, 14, 16, 18, 20, 22, 25, 27, 29, 31, 33, 35, 37, 39, 42, 44, 46, 48, 0,
     2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 49, 50},
    {0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12,
     12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22, 22, 22, 23, 0},
};

}  // namespace

const WindowKindInfo& window_kind_constant(int row) { return kConstantKinds[row & 15]; }

uint8_t kind_row_scale(int column, int index) {
  if (column < 0 || column > 1 || index < 0 || index >= 50) return 0;
  return kRowScale[column][index];
}

}  // namespace sys
