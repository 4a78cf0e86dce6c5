// system/window_colours.h: the window colours taken from the colour table of
// the configuration record (from byte 18; the dialog, desktop and menu
// blocks at offsets 71, 47 and 41): a window's colours by its kind, a
// window's 32 colours for the script side, and a new palette brought to
// every window after a script has written colours.
#pragma once
#include <cstdint>

#include "system/config_layout.h"

namespace sys {

constexpr int kDialogColourBlock = 71, kDesktopColourBlock = 47, kMenuColourBlock = 41;

// The colour block of a kind: 32 bytes of the dialog block for 'Z', 8 of the
// menu block for ',' to '/', 8 of the desktop block for the desktop kinds;
// false for kinds that keep their own colours.
bool kind_colour_block(uint8_t kind, int* offset, int* count);
// Copies the kind's block into the window's colours and redraws its frame
// and edges; other kinds keep theirs.
void apply_window_colours(int slot);
// The colour entry 25, 26 or 27 (a typed field, its text with the cursor at
// the end, its more marks) a window draws a typed value in. A dialog holds
// its own, and so does a window a script gave its colours; a desktop, menu
// or script window took only the 8 colours of its kind and holds none there,
// so the dialog block's typed-field colours stand in: a prompt in the script
// canvas would otherwise be drawn black on black.
uint8_t window_field_colour(int slot, int entry);
// The window's 32 colours into buf: 0, nothing for a placeholder; -1 with
// internal error 833 for a slot outside the table or free.
int get_window_colors(int slot, uint8_t* buf);
// After a script changed the colour table: 80h bytes become 0, the working
// colours and the kinds' default colours follow the table, every window
// takes its kind's colours and is redrawn.
void apply_colour_palette();

}  // namespace sys
