// system/mouse_hit.cpp: which part of a window's frame lies under a screen
// cell (system/mouse.h). The bar thumbs are found where the frame painter
// drew the scroll mark, so the hit test and the drawing never disagree.
#include "system/mouse.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_frame.h"
#include "system/window_kinds.h"

namespace sys {

namespace {

// The kind-table row of a desktop kind; other kinds have no bars.
WindowKindInfo kind_of(uint8_t kind) {
  if (!kind_is_desktop(kind)) return WindowKindInfo{};
  return system_state().windows.kinds[kind & 15];
}

// The list box's scroll column: the divider its bar is drawn on.
constexpr int kListBoxScrollCol = 49;

// The row of the vertical thumb in column x, or -1 when none is drawn.
int thumb_row(const WindowSlot& s, int x) {
  const WindowDescriptor& d = *s.descriptor;
  uint8_t mark = frame_char(kFcMark);
  for (int y = 2; y <= d.a.height - 3; ++y)
    if (s.chars[size_t(y) * size_t(d.stride) + size_t(x)] == mark) return y;
  return -1;
}

int thumb_col(const WindowSlot& s, int first) {
  const WindowDescriptor& d = *s.descriptor;
  uint8_t mark = frame_char(kFcMark);
  size_t row = size_t(d.a.height - 1) * size_t(d.stride);
  for (int x = first; x <= d.a.width - 4; ++x)
    if (s.chars[row + size_t(x)] == mark) return x;
  return -1;
}

int vbar_part(const WindowSlot& s, int x, int y) {
  const WindowDescriptor& d = *s.descriptor;
  int h = d.a.height;
  if (!(d.flags & kFlagVScroll) || h < kind_of(d.kind).b[kKbMinHeightFramed]) return -1;
  if (y == 1) return kPartArrowUp;
  if (y == h - 2) return kPartArrowDown;
  int t = thumb_row(s, x);
  if (y == t) return kPartVThumb;
  return y < t ? kPartPageUp : kPartPageDown;
}

int bottom_part(const WindowSlot& s, int x) {
  const WindowDescriptor& d = *s.descriptor;
  int w = d.a.width;
  const WindowKindInfo k = kind_of(d.kind);
  int a = k.b[kKbHScrollStart];
  if (!(d.flags & kFlagHScroll) || w < k.b[kKbMinWidthFramed] || a == 0) return -1;
  if (x == w - 3) return kPartArrowRight;
  if (x == a) return kPartArrowLeft;
  int t = thumb_col(s, a + 1);
  if (x == t) return kPartHThumb;
  if (x < a) return -1;
  return x < t ? kPartPageLeft : kPartPageRight;
}

}  // namespace

int window_frame_part_at(int slot, int col, int row) {
  WindowSlot* s = window_slot(slot);
  if (!s || !s->descriptor) return -1;
  const WindowDescriptor& d = *s->descriptor;
  int x = col - d.a.origincol, y = row - d.a.originrow, w = d.a.width, h = d.a.height;
  if (x < 0 || y < 0 || x >= w || y >= h) return -1;
  bool list_box = d.kind == kKindStructure;
  bool inside = !d.a.hasframe || (x > 0 && x < w - 1 && y > 0 && y < h - 1);
  if (inside && !(list_box && d.a.hasframe && x == kListBoxScrollCol)) return kPartInside;
  if (y == 0) {
    if (x >= 2 && x <= 4 && d.a.canclose) return kPartClose;
    if (x >= w - 5 && x <= w - 3 && d.a.canmaximize) return kPartMaximize;
    return d.a.canmove ? kPartTitle : -1;
  }
  if (y == h - 1 && x > w - 3) return d.a.canresize ? kPartResize : -1;
  int bar_col = list_box ? kListBoxScrollCol : w - 1;
  if (x == bar_col && y < h - 1) return vbar_part(*s, x, y);
  if (y == h - 1) return bottom_part(*s, x);
  return -1;
}

int window_frame_matches(int slot, int width, int height) {
  const WindowDescriptor* d = window_descriptor(slot);
  if (!d || !d->a.hasframe) return 0;
  return width == 0 || height == 0 || d->a.width == width + 1 || d->a.height == height + 1 ? 1 : 0;
}

int dialog_control_select(int* control_value, int n) {
  if (*control_value == n) return 1;
  *control_value = n;
  return 0;
}

}  // namespace sys
