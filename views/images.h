// views/images.h: the images on the desktop (table views and forms) as far
// as the window kernel and the table engine use them: the image records, the
// current image, and the answers about the windows that show them. The
// kernel reaches these through sys::ViewHooks (system/view_hooks.h), which
// views_install_kernel_hooks fills. An image shown both as a table view and
// as a form keeps both windows in its one record.
#pragma once
#include <cstdint>
#include <vector>

namespace views {

struct ImageRecord {
  int16_t table_slot = -1;        // open-table index of the image's table
  int16_t view_index = -1;        // open-table index of the secondary index it reads through; -1 none
  int16_t lock_window_word = 0;   // what reposition_image_record hands to the lock-window mapping
  uint8_t rows_shown = 0;         // visible rows; set by grow_image_window and the layout
  int16_t width = 0;              // visible width; set with rows_shown
  int32_t seen_stamps[2] = {};    // the table's two change stamps the image last saw
  int32_t first_shown = 0;        // first record shown
  std::vector<uint8_t> saved_key; // the saved key of the current record; empty when none
  uint8_t top_moved = 0;          // set when image_goto_record moves first_shown; cleared once the lock window followed
  int16_t window = -1;            // window slot of the table view; -1 none
  int16_t form_window = -1;       // window slot of the form shown for the image; -1 none
  int16_t form_index_word = -1;   // the form instance's index word, set to -1 with view_index
  int16_t cursor_col = 0;         // current field's cell, relative to the window it is shown in
  int16_t cursor_row = 0;
};

// The kernel's questions (meanings in system/view_hooks.h).
int table_window_of_form(int slot);
int image_companion_window(int slot);
int activate_image_window(int slot, int activate);
void relayout_window_images(int slot, int inner_width, int inner_height);
void grow_image_window(int slot, int inner_width, int inner_height);
void current_field_cursor(int* col, int* row);
int is_current_image_window(int slot);
int in_lookup_help();

// The image showing a window (its table view or its form); -1 none.
int image_of_window(int slot);
// Fills sys::ViewHooks with the routines above. update_current_view stays
// empty until the views draw: the kernel then places the cursor itself.
void views_install_kernel_hooks();

}  // namespace views
