// system/window_readers.cpp: small window readers, script-window defaults,
// validity tests and the desktop window under a cell
// (system/window_readers.h).
#include "system/window_readers.h"

#include <string_view>

#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_colours.h"
#include "system/window_kinds.h"
#include "system/window_order.h"
#include "system/window_write.h"

namespace sys {

namespace {

constexpr int kCfgDesktopFrameColour = kCfgColourTable + 48;

WindowState& ws() { return system_state().windows; }

// Null for a missing slot, a placeholder or a slot without a descriptor. The readers below rely on
// this one test, so none of them touches a descriptor that is not there.
const WindowDescriptor* real(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s && !s->pseudo ? s->descriptor.get() : nullptr;
}

// A reader's answer: the field of a real window, 0 for anything else.
template <typename F>
int read(int slot, F field) {
  const WindowDescriptor* d = real(slot);
  return d ? int(field(*d)) : 0;
}

// The result doubles as an offset: a frame takes one cell on the left and one at the top.
int framed(const WindowDescriptor& d) { return d.a.hasframe ? 1 : 0; }

// The low four bits of the kind letter pick the row: Q (0x51) gives row 1 and Z (0x5A) row 10. The
// mask also keeps the index within 0 to 15.
const WindowKindInfo& kind_row(uint8_t kind) { return ws().kinds[kind & 15]; }

bool kind_listed(uint8_t kind, std::string_view kinds) {
  return kind != 0 && kinds.find(char(kind)) != std::string_view::npos;
}

bool level0_canvas(const WindowDescriptor& d) { return d.marker == kMarkerCanvas && d.level == 0; }

// The owner itself when it is a desktop window of the user, else 0.
int desktop_owner(int slot) {
  const WindowDescriptor* d = real(slot);
  if (!d || !is_user_window(slot) || !kind_is_desktop(d->kind)) return 0;
  if (d->kind == kKindDialog && !level0_canvas(*d)) return 0;
  return slot;
}

}  // namespace

// A placeholder has no descriptor to read, so its size comes from the table kind's default, less
// 2: a default of 20 gives 18. The width is found the same way.
int window_inner_height(int slot) {
  const WindowSlot* s = window_slot(slot);
  if (s && s->pseudo) return kind_row(kKindTable).b[kKbDefaultHeight] - 2;
  return read(slot, [](const WindowDescriptor& d) { return d.inner_height; });
}
int window_inner_width(int slot) {
  const WindowSlot* s = window_slot(slot);
  if (s && s->pseudo) return kind_row(kKindTable).b[kKbDefaultWidth] - 2;
  return read(slot, [](const WindowDescriptor& d) { return d.inner_width; });
}
int window_origin_col(int slot) { return read(slot, [](const WindowDescriptor& d) { return d.a.origincol; }); }
int window_origin_row(int slot) { return read(slot, [](const WindowDescriptor& d) { return d.a.originrow; }); }
// With origin column 10 a framed window starts its contents at 11, an unframed one at 10.
int window_inner_col(int slot) {
  return read(slot, [](const WindowDescriptor& d) { return d.a.origincol + framed(d); });
}
int window_inner_row(int slot) {
  return read(slot, [](const WindowDescriptor& d) { return d.a.originrow + framed(d); });
}
int window_style(int slot) { return read(slot, [](const WindowDescriptor& d) { return d.a.style; }); }
int window_margin(int slot) { return read(slot, [](const WindowDescriptor& d) { return d.a.margin; }); }
int window_output_cursor_col(int slot) {
  return read(slot, [](const WindowDescriptor& d) { return d.out_cursor_col; });
}
int window_output_cursor_row(int slot) {
  return read(slot, [](const WindowDescriptor& d) { return d.out_cursor_row; });
}
int window_scroll_col_screen(int slot) {
  return read(slot, [](const WindowDescriptor& d) { return d.scroll_col + framed(d); });
}
int window_scroll_row_screen(int slot) {
  return read(slot, [](const WindowDescriptor& d) { return d.scroll_row + framed(d); });
}
int window_is_framed(int slot) { return read(slot, framed); }

// A missing slot gives 0, the same as a real window, so 0 does not prove that the window exists.
int window_not_real(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s ? s->pseudo : 0;
}

// Slot 0 is answered from the configuration record before any window lookup.
int window_frame_attr(int slot) {
  if (slot == 0) return system_state().cnf.config_record[kCfgDesktopFrameColour];
  return read(slot, [](const WindowDescriptor& d) { return d.colours[1]; });
}

// A framed window is filled with the default attribute, not its own colour; an unframed one gives
// the same value as window_frame_attr.
int window_fill_attr(int slot) {
  return read(slot, [](const WindowDescriptor& d) { return d.a.hasframe ? ws().default_attr : d.colours[1]; });
}

int window_frame_follows_layout(int slot) {
  return read(slot, [](const WindowDescriptor& d) { return frame_follows_layout(d.kind); });
}

// Needs a real data window with an active frame and the canvas flag set. Testing d first also
// protects s, because a descriptor is only found when the slot exists.
int has_saved_canvas(int slot) {
  const WindowSlot* s = window_slot(slot);
  const WindowDescriptor* d = real(slot);
  return d && s->frame_active && kind_is_data(d->kind) && (d->flags & kFlagCanvasHolds) ? 1 : 0;
}

void default_window_attributes(WindowAttributes* a) {
  // The floating flag is an input and must be read before the reset wipes it, because the canvas
  // height depends on it.
  const uint8_t floating = a->floating;
  *a = WindowAttributes{};
  a->floating = floating;
  a->canclose = a->canmaximize = a->canmove = a->canresize = 1;
  a->canvas = a->echo = a->hasframe = a->hasshadow = 1;
  // On a screen of 25 rows and 80 columns a floating window gets a canvas of 23 by 78, any other
  // one 21 by 78.
  a->canvasheight = int16_t(ws().screen_rows - (floating ? 2 : 4));
  a->canvaswidth = int16_t(ws().screen_cols - 2);
  a->height = kind_row(kKindScript).b[kKbDefaultHeight];
  a->width = kind_row(kKindScript).b[kKbDefaultWidth];
  a->origincol = a->originrow = -1;
  a->style = ws().default_attr;
}

int script_min_height(bool is_framed) {
  return kind_row(kKindScript).b[is_framed ? kKbMinHeightFramed : kKbMinHeightPlain];
}
int script_min_width(bool is_framed) {
  return kind_row(kKindScript).b[is_framed ? kKbMinWidthFramed : kKbMinWidthPlain];
}

// Unlike desktop_owner, this accepts a dialog without looking at its canvas.
int is_desktop_kind(int slot) {
  const WindowDescriptor* d = real(slot);
  return d && is_user_window(slot) && kind_is_desktop(d->kind) ? 1 : 0;
}

// Slots 0 and 1 are never selectable. A window must also be in the z-order, and a level 0 canvas
// qualifies it even when its kind is not a desktop one.
int is_selectable_window(int slot) {
  if (slot <= 1) return 0;
  const WindowDescriptor* d = real(slot);
  if (!d || !window_in_order(slot)) return 0;
  return kind_is_desktop(d->kind) || level0_canvas(*d) ? 1 : 0;
}

// Slot 1 qualifies whatever its kind, but like the others it must be real and in the z-order.
// Kinds T and Y are absent from the list.
int is_switchable_window(int slot) {
  const WindowDescriptor* d = real(slot);
  if (!d || !window_in_order(slot)) return 0;
  return slot == 1 || kind_listed(d->kind, "QRSUVWXZ[\\") ? 1 : 0;
}

// The composed screen is asked only for a cell inside it while the desktop shows: with 80 columns,
// column 79 is the last one. Otherwise the window order decides. Both answers pass through
// desktop_owner, so a cell covered by another sort of window gives 0.
int desktop_window_at(int col, int row) {
  const bool on_screen = col >= 0 && row >= 0 && col < ws().screen_cols && row < ws().screen_rows;
  if (!on_screen || !desktop_shows()) return desktop_owner(window_at_point(col, row));
  return desktop_owner(compose_owner(col, row));
}

}  // namespace sys
