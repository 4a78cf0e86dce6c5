// system/window_draw_internal.h: helpers shared by the writer, cursor, frame,
// geometry and canvas files of the window kernel (system/ only).
#pragma once
#include <cstdint>

#include "system/system_state.h"
#include "system/window_order.h"

namespace sys {

inline WindowState& wst() { return system_state().windows; }
inline WindowDrawState& dst() { return system_state().draw; }

// A window with buffers: in the table, not a placeholder, with a descriptor.
inline WindowSlot* drawable_slot(int slot) {
  if (slot < 0 || size_t(slot) >= wst().slots.size()) return nullptr;
  WindowSlot* s = &wst().slots[size_t(slot)];
  return s->pseudo || !s->descriptor ? nullptr : s;
}
inline WindowDescriptor* drawable_desc(int slot) {
  WindowSlot* s = drawable_slot(slot);
  return s ? s->descriptor.get() : nullptr;
}
inline bool slot_is_placeholder(int slot) {
  return slot >= 0 && size_t(slot) < wst().slots.size() && wst().slots[size_t(slot)].pseudo;
}
inline bool window_in_z_order(int slot) {
  WindowSlot* s = drawable_slot(slot);
  return s && s->slot_id == slot && z_order_at(s->z_pos) == slot;
}
// The desktop window and the floating and system windows lie at or above the canvas.
inline bool at_or_above_canvas(int slot) {
  WindowSlot* s = drawable_slot(slot);
  return s && s->z_pos >= desktop_level();
}
inline bool is_canvas_kind(int slot) {
  const WindowDescriptor* d = drawable_desc(slot);
  return slot == 1 || (d && d->kind == kKindScript);
}
inline int frame_offset(const WindowDescriptor& d) { return d.a.hasframe ? 1 : 0; }

// Sends count buffer cells of a window from (x, y) (buffer coordinates) to
// the screen: as one run when as_run is set and the first cell is the
// window's, else cell by cell for owned cells with the shadow rule. skip,
// when given, marks cells to leave alone. Honours the refresh hold and the
// suspended flag.
// Whether the output context's gate lets writes and cursor placement
// through (system/window_write.cpp); may mark the window refresh pending.
bool output_gate_passes();
// The cached output context, renewed when the output window changed.
const WriteContext& output_context();

void send_window_run(int slot, int x, int y, int count, bool as_run, const bool* skip);

}  // namespace sys
