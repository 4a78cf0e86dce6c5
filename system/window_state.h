// system/window_state.h: the window kernel's state (screen driver, window
// table, z-order, composition maps), one member record of SystemState.
#pragma once
#include <cstdint>
#include <vector>

#include "system/window_types.h"

namespace sys {

// What the kernel asks of higher layers; tests put fakes in. A null entry
// answers as noted.
struct WindowHooks {
  void (*draw_frame)(int16_t slot);                  // frame painter; null: frames are not drawn
  void (*set_retval_logical)(bool value);            // the script variable RETVAL; null: no script side
};

struct WindowState {
  // Screen driver and video modes (system/video.cpp).
  uint8_t display_type = 0;      // adapter code of the video configuration; set by display_driver_load
  uint8_t monitor = 0;           // its monitor code
  uint8_t colour_display = 1;    // 0 on monochrome monitors (codes 1 and 5)
  uint8_t current_driver = 255;  // the loaded driver number; 255 none
  uint8_t driver_variant = 0;    // configuration byte 0, kept at load
  uint8_t screen_lines_code = 0; // configuration byte 1, then the mode in force
  int screen_rows = 25;          // 25, 43 or 50; changed by the driver and the lines toggle
  int screen_cols = 80;
  int mouse_row_max = 199;       // the mouse driver's row range after a toggle (0 to this)
  int text_cursor_shape = -1;    // shape last given to the cursor, -1 hidden or unset

  // Window table (system/window_create.cpp).
  int window_count_config = 0;             // n, the configured window count
  std::vector<WindowSlot> slots;           // window_slots: n + 30 entries
  int16_t first_user_slot = kFirstUserSlot;
  int16_t slot_rover = kFirstUserSlot;     // where the next free-slot search starts
  WindowKindInfo kinds[16] = {};           // window_kinds by low nibble (row 0 unused)
  int16_t default_col = -1, default_row = -1;  // set by default_window_origin for the next creation
  int query_form_count = 0;                // query forms made so far (less those destroyed)
  int menu_line_layout = 0;                // 0, 1 or 2; changed by the menu-line layouts
  int16_t output_window = kNoWindow;       // the output context's window (cell writers)
  int16_t focus_window = kNoWindow;        // the focus context's window
  int16_t lookup_help_form = kNoWindow;    // a form window showing lookup help, -1 none (view code sets it)

  // Z-order (system/window_order.cpp).
  std::vector<int16_t> z_order;            // 4n + 405 entries, -1 when empty
  int16_t desktop_top_pos = -1;            // top desktop-stack entry neither 'Z' nor hidden
  int16_t float_top_pos = -1;              // top floating-stack entry that is a shown script window
  int16_t focus_pos = -1;                  // position of the focus window
  int16_t cycle_pos = -1;                  // top position used by window cycling
  uint8_t window_move_mode = 0;            // 1 while the user moves or sizes a window
  int16_t last_active_style = -1;          // style of the window whose frame was activated last, -1 none

  // Composition (system/screen_compose.cpp).
  std::vector<uint16_t> owner_map;         // (rows + 1) x 82: topmost window of each cell
  std::vector<uint8_t> shadow_map;         // rows x 82: 1 where a shadow falls
  bool shadows_on = true;                  // the shadow setting; all-zero shadow map when off
  int16_t compositor_hold = 0;             // set while a window changes stacks
  int16_t changed_flag = 0;                // some cell's owner changed in the last take-off/put-on
  int16_t output_fully_visible = 0;        // no other window overlaps the output window
  int16_t focus_fully_visible = 0;         // the same for the focus window
  uint64_t cells_repainted = 0;            // cells sent by repaints from the owner map (tests)

  // Colours and the fill the kernel paints with: taken from the configuration
  // record by window_tables_init (offsets in system/config_layout.h).
  uint8_t desktop_char = 0xB1;             // fill character of the desktop windows
  uint8_t bar_line_blank = 0;              // layout 2: the menu bar's line is filled with blanks
  uint8_t desktop_attr = 0x17;             // their attribute
  uint8_t default_attr = 0x07;             // the default attribute
  uint8_t message_colour = 0x4F;           // message boxes
  uint8_t menu_bar_colour = 0x70;          // the menu bar and the line windows

  WindowHooks hooks = {};
};

}  // namespace sys
