// system/window_draw_state.h: the drawing half of the window kernel's state:
// the output and focus contexts, the cursor owner, the refresh hold and the
// screen snapshot, the script canvas state and the hooks through which the
// kernel tells the owners of window contents to lay them out again. One
// member record of SystemState (system/system_state.h).
#pragma once
#include <cstdint>
#include <vector>

namespace sys {

// The fields of a window that a write context caches from its descriptor
// (system/window_write.cpp loads them; reload_window_contexts renews them).
struct WriteContext {
  int16_t slot = -1;          // the context's window, -1 none
  bool placeholder = false;   // a placeholder slot: remembered, nothing cached, nothing written
  bool loaded = false;        // the fields below describe `slot`
  bool framed = false;        // hasframe
  int16_t stride = 0;         // buffer row length
  int16_t col = 0, row = 0;   // origin on the screen
  uint8_t kind = 0;           // kind letter
  uint8_t marker = 0;         // '$' for a canvas window
  uint8_t level = 0;          // the slot's level
  bool shown = false;         // the `canvas` attribute
  int16_t width = 0, height = 0;  // outer size
  int16_t visibility = 1;     // 1 off the screen, 2 inside the work area, 3 partly outside
  bool echo = false;          // echo attribute
  int16_t z_pos = 0;          // place in the z-order
  bool above_canvas = false;  // z_pos above the desktop level
  bool canvas_kind = false;   // a script window or the desktop window
};

// What the kernel asks of the view, editor, dialog and menu code after it
// changed a window. Tests put fakes in; a null entry does nothing.
struct LayoutHooks {
  void (*repaint_dialog_window)(int16_t slot, int full);                     // 'Z' windows
  void (*relayout_window_images)(int16_t slot, int inner_width, int inner_height);  // data windows
  void (*grow_image_window)(int16_t slot, int inner_width, int inner_height);
  void (*editor_resize_begin)(int16_t slot);
  void (*editor_resize)(int16_t slot, int inner_width, int inner_height);
  void (*editor_resize_end)(int16_t slot);
  void (*editor_window_redraw)(int16_t slot, int inner_width, int inner_height);
  void (*script_slot_window_resized)(int16_t slot, int inner_width, int inner_height);  // ']' windows
  void (*select_current_window)(int16_t slot);   // the view code learns of the focus window
  void (*update_current_view)();                 // a data window's cursor after a window change
  void (*current_field_cursor)(int16_t slot, int16_t* col, int16_t* row);
};

struct WindowDrawState {
  WriteContext output;                 // the output context (window coordinates)
  WriteContext focus;                  // the focus context (canvas coordinates)

  uint8_t cursor_owner = 0;            // 0 nobody, 1 the output context, 2 the focus context
  int16_t cursor_slot = -1;            // the window owning the cursor, -1 none
  uint8_t cursor_screen_col = 0;       // where the cursor was last placed, for after a snapshot
  uint8_t cursor_screen_row = 0;
  uint8_t cursor_owner_shape = 3;      // the shape it had there

  int16_t refresh_hold = 0;            // above 0: writers change window buffers only
  std::vector<uint8_t> screen_snapshot;  // rows x columns x (char, attr) taken before a foreign program
  bool snapshot_taken = false;         // the snapshot exists and is put back before the next write
  int16_t current_draw_layer = 0;      // layer of the dialog level drawing into a canvas window ('$')
  // The dialog control being drawn, counted from 1 from its frame's first
  // control; every cell written into a dialog window records it (0 none).
  int16_t drawing_control = 0;
  int16_t attr_apply_active = 0;       // set while a script's attribute record is applied
  int16_t attr_apply_echo = 0;         // the window's echo when that began
  uint16_t box_masks[48] = {};         // box-drawing masks, filled by reset_line_state
  int16_t no_refresh_depth = 0;        // depth of the no-refresh stack (reset at start-up)

  uint8_t canvas_state = 1;            // 0 the script canvas covers the desktop; 1 or 2 the desktop shows
  uint8_t canvas_displayed = 1;        // the state the screen shows; follows canvas_state lazily
  int16_t canvas_sync_enabled = 1;     // 0: the lazy change waits (cleared around menu painting)
  int16_t canvas_copy_on_raise = 1;    // raising the canvas first copies the screen into it
  int16_t relayout_active = 0;         // a view or editor is redrawing its contents into a window

  LayoutHooks hooks = {};
};

WindowDrawState& draw_state();

}  // namespace sys
