// ui/window_arrange_attributes.cpp: a script's window attribute record
// applied to a window (ui/window_arrange.h). The mask's bits follow the
// record's fields in order (0 canclose ... 20 width).
#include <cstring>

#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_canvas.h"
#include "system/window_cursor.h"
#include "system/window_draw_state.h"
#include "system/window_frame.h"
#include "system/window_geometry.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "ui/window_arrange.h"

namespace ui {

namespace {

// Applies a script's attribute record to a window in two stages. The plain fields are stored
// directly, and a mask without layout bits ends there with a redraw if something changed.
// Otherwise title, layer, frame, place, echo, visibility, size and maximizing follow in that
// order, through the window system's own calls. The descriptor is looked up again between these
// steps, and the shared draw state is marked active until the closing helper runs.
enum AttributeBit : uint32_t {
  kBitCanvas = 4, kBitEcho = 7, kBitFloating = 8, kBitHasFrame = 9, kBitHasShadow = 10, kBitHeight = 11,
  kBitMaximized = 13, kBitOriginCol = 14, kBitOriginRow = 15, kBitScrollCol = 16, kBitScrollRow = 17,
  kBitTitle = 19, kBitWidth = 20,
};
constexpr uint32_t bit(uint32_t b) { return 1u << b; }
// The bits that need more than the can-attributes and the scroll marks.
constexpr uint32_t kLayoutBits = bit(kBitCanvas) | bit(kBitEcho) | bit(kBitFloating) | bit(kBitHasFrame) |
                                 bit(kBitHasShadow) | bit(kBitHeight) | bit(kBitMaximized) | bit(kBitOriginCol) |
                                 bit(kBitOriginRow) | bit(kBitScrollCol) | bit(kBitScrollRow) | bit(kBitTitle) |
                                 bit(kBitWidth);
constexpr uint16_t kSizeTopBit = 0x8000;
constexpr int kReportRows = 23;

// Stores the value in any case and tells whether it differed. Callers join the answers with |=,
// since a short-circuiting || would skip later stores.
template <typename T>
bool set_changed(T& field, T value) {
  const bool changed = field != value;
  field = value;
  return changed;
}

}  // namespace

int apply_window_attributes_core(int window, const sys::WindowAttributes& in, uint32_t mask, int flag) {
  sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!d) return 0;
  sys::WindowDrawState& ds = sys::draw_state();
  // Once this is set, a return has to go through finish, which clears it again.
  ds.attr_apply_active = 1;
  // The old echo setting has to be noted before set_window_echo replaces it further down.
  ds.attr_apply_echo = d->a.echo;
  sys::WindowAttributes a = in;
  // The top bit is no part of the size used here: 0x8014 becomes 0x0014, a height of 20.
  a.height = int16_t(uint16_t(a.height) & ~kSizeTopBit);
  a.width = int16_t(uint16_t(a.width) & ~kSizeTopBit);
  bool changed = false;
  // The mask is not asked for these fields, nor for margin and style, so the record must hold the
  // wanted value even where its bit is clear.
  changed |= set_changed(d->a.canclose, a.canclose);
  changed |= set_changed(d->a.canmaximize, a.canmaximize);
  changed |= set_changed(d->a.canmove, a.canmove);
  changed |= set_changed(d->a.canresize, a.canresize);
  const bool shadow_changed = set_changed(d->a.hasshadow, a.hasshadow);
  changed |= shadow_changed;
  changed |= set_changed(d->a.ScrollCol, a.ScrollCol);
  changed |= set_changed(d->a.ScrollRow, a.ScrollRow);
  d->a.margin = a.margin;
  d->a.style = a.style;
  int result = 0;
  const auto finish = [&] {
    if (window == sys::top_window()) sys::refresh_top_cursor();
    ds.attr_apply_active = 0;
    return result;
  };
  // With only bit 0 set, for example, the work ends here and title, place and size stay untouched.
  if (!(mask & kLayoutBits)) {
    if (changed) {
      sys::draw_window_frame(window);
      sys::repaint_window_edges(window);
    }
    return finish();
  }
  // A window about to be maximized skips the move and the resize, as its place is set at the end.
  const bool keep_maximized = a.maximized && (mask & bit(kBitMaximized));
  if (mask & bit(kBitTitle)) sys::set_window_title(window, a.title);
  if (mask & bit(kBitFloating)) {
    if (a.floating) sys::make_window_floating(window);
    else sys::make_window_fixed(window);
    sys::reload_window_contexts(window);
  }
  if ((mask & bit(kBitHasFrame)) && (d = sys::window_descriptor(window)) && d->a.hasframe != a.hasframe) {
    if (a.hasframe) sys::add_window_frame(window);
    else sys::remove_window_frame(window);
  }
  // From here the place is taken from the record whichever layout bit was set, so a change of
  // title alone still needs valid coordinates.
  if (!keep_maximized) sys::move_window(window, a.origincol, a.originrow);
  (void)sys::set_window_echo(window, a.echo);
  // Compared as truth values, so two different nonzero numbers do not count as a change of
  // visibility.
  if ((d = sys::window_descriptor(window)) && bool(d->a.canvas) != bool(a.canvas)) {
    if (a.canvas) (void)sys::show_window(window, true);
    else (void)sys::hide_window(window);
  }
  // The only source of a result of 1: the interface mode changed with the top window.
  if (sync_mode_to_top_window_ex(1)) result = 1;
  if ((d = sys::window_descriptor(window)) && d->marker != sys::kMarkerCanvas && !keep_maximized) {
    if (flag) sys::set_window_size_clamped(window, a.width, a.height, true);
    else sys::resize_window_from_attributes(window, a.width, a.height);
  }
  if (changed) {
    sys::draw_window_frame(window);
    sys::repaint_window_edges(window);
  }
  if ((mask & bit(kBitMaximized)) && (d = sys::window_descriptor(window))) {
    if (a.maximized) {
      // A form without a frame is not handed to maximize_window: it gets the full width and a
      // fixed row count from row 1, and its mark is set by hand.
      if (d->kind == sys::kKindForm && !d->a.hasframe) {
        sys::move_window(window, 0, 1);
        sys::resize_window_from_attributes(window, sys::system_state().windows.screen_cols, kReportRows);
        d = sys::window_descriptor(window);
        if (d) d->a.maximized = 1;
      } else {
        sys::maximize_window(window);
        d = sys::window_descriptor(window);
      }
      if (d) {
        // Written after the maximizing, so that the saved place is the record's and not one left
        // by the steps above.
        d->saved_col = a.origincol, d->saved_row = a.originrow;
        d->saved_width = a.width, d->saved_height = a.height;
      }
    } else {
      // Only the mark is cleared, because the record's place was already applied above.
      d->a.maximized = 0;
    }
  }
  return finish();
}

}  // namespace ui
