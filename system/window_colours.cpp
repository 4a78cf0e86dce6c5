// system/window_colours.cpp: window colours from the colour table of the
// configuration record (system/window_colours.h).
#include "system/window_colours.h"

#include <cstring>

#include "system/fatal_screen.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_frame.h"
#include "system/window_geometry.h"
#include "system/window_kinds.h"
#include "system/window_write.h"

namespace sys {

namespace {

constexpr uint8_t kUnsetColour = 0x80;
constexpr int kInternalBadSlot = 833;
constexpr int kCfgKindDefaultColour = 26;

// Working colours and the table entries they copy, in the palette's order.
struct WorkingColour {
  int to, from;
};
// Both numbers are byte positions in the whole configuration record, not offsets into the colour
// table. No target is also a source, so the order of the copies does not matter.
constexpr WorkingColour kWorkingColours[] = {{2, 59}, {3, 62}, {5, 65}, {6, 66}, {7, 35},
                                             {9, 37}, {10, 26}, {11, 36}, {12, 21}};

uint8_t* cfg() { return system_state().cnf.config_record; }

bool is_dialog_kind(uint8_t k) { return k == kKindDialog || (k >= '!' && k <= '%'); }

}  // namespace

bool kind_colour_block(uint8_t kind, int* offset, int* count) {
  if (is_dialog_kind(kind)) *offset = kDialogColourBlock, *count = 32;
  else if (kind >= ',' && kind <= '/') *offset = kMenuColourBlock, *count = 8;
  else if (kind_is_desktop(kind)) *offset = kDesktopColourBlock, *count = 8;
  else return false;
  return true;
}

void apply_window_colours(int slot) {
  WindowSlot* s = window_slot(slot);
  if (!s || !s->descriptor || s->pseudo) return;
  int offset = 0, count = 0;
  if (!kind_colour_block(s->descriptor->kind, &offset, &count)) return;
  // Only count bytes change: a desktop window gets entries 0 to 7, and entries 8 and up keep what
  // they held.
  std::memcpy(s->descriptor->colours, cfg() + kCfgColourTable + offset, size_t(count));
  draw_window_frame(slot);
  repaint_window_edges(slot);
}

uint8_t window_field_colour(int slot, int entry) {
  const WindowDescriptor* d = window_descriptor(slot);
  if (d && (is_dialog_kind(d->kind) || (d->flags & kFlagOwnColours))) return d->colours[entry];
  return cfg()[kCfgColourTable + kDialogColourBlock + entry];
}

int get_window_colors(int slot, uint8_t* buf) {
  WindowSlot* s = window_slot(slot);
  if (s && s->pseudo) return 0;
  if (!s || !s->descriptor || !is_user_window(slot)) {
    (void)internal_error(kInternalBadSlot);
    return -1;
  }
  // The whole colour array is copied, so buf must have room for all 32 bytes.
  std::memcpy(buf, s->descriptor->colours, sizeof s->descriptor->colours);
  return 0;
}

// The order matters: unset bytes are cleared first so that no copy carries 80h on, then the
// working colours and kind defaults are set, and last the windows take their blocks.
void apply_colour_palette() {
  // The refresh is held so the windows redrawn one by one reach the screen in one repaint at the
  // end.
  hold_screen_refresh();
  uint8_t* c = cfg();
  for (int i = 0; i < kColourTableSize; ++i)
    if (c[kCfgColourTable + i] == kUnsetColour) c[kCfgColourTable + i] = 0;
  for (WorkingColour w : kWorkingColours) c[w.to] = c[w.from];
  WindowState& ws = system_state().windows;
  // The row of kKindScriptSlot keeps its own style.
  for (int row = 0; row < 16; ++row)
    if (row != (kKindScriptSlot & 15)) ws.kinds[row].b[kKbStyle] = c[kCfgKindDefaultColour];
  for (size_t slot = 0; slot < ws.slots.size(); ++slot) {
    const WindowSlot& s = ws.slots[slot];
    // Free slots, placeholders and windows that were given their own colours are passed over.
    if (!s.descriptor || s.pseudo || (s.descriptor->flags & kFlagOwnColours)) continue;
    apply_window_colours(int(slot));
    relayout_after_redraw(int(slot));
  }
  release_screen_refresh();
  repaint_screen();
}

}  // namespace sys
