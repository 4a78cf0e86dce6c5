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

struct FormInstance;

// One shown column of a table view; entry 0 is the record-number column.
// Field numbers and column indexes are 16-bit here: a 256-field table has
// 257 columns and its record-number column is field 257.
struct ImageColumn {
  int16_t first = 0;        // offset of the column's first character in the full row
  int16_t last = 0;         // offset of its last character
  uint16_t field = 0;       // field number 1..n; the record-number column carries n + 1
  uint8_t alignment = 0;    // 0 left, 1 right
  uint8_t column_width = 0; // width the column may take (never less than the field name needs)
  uint8_t value_width = 0;  // width of the value shown
  uint8_t format_code = 0;  // date style for dates, 2 for currency, else 0
  uint8_t decimals = 0;     // decimal places of numbers and currency
};

// Image kinds.
constexpr uint8_t kImageDesktop = 0;
constexpr uint8_t kImageHiddenDetail = 1;
constexpr uint8_t kImageLookupHelp = 100;
constexpr uint8_t kImageRefreshPending = 10;  // added while a refresh after other users' changes is pending

struct ImageRecord {
  void* form = nullptr;           // the form instance showing the image in form view; null for a table view
  int16_t table_slot = -1;        // open-table index of the image's table; -1 a free slot
  int16_t view_index = -1;        // open-table index of the secondary index it reads through; -1 none
  int16_t lock_window_word = 0;   // what reposition_image_record hands to the lock-window mapping
  uint8_t rows_shown = 0;         // inner height of the window; set by grow_image_window and the layout
  int16_t width = 0;              // inner width of the window; set with rows_shown
  int32_t seen_stamps[2] = {};    // the table's two change stamps the image last saw
  int32_t first_shown = 0;        // record shown in the top row (1 the first; 0 when the table is empty)
  std::vector<uint8_t> saved_key; // the saved key of the current record; empty when none
  int16_t window = -1;            // window slot of the table view; -1 none
  int16_t form_window = -1;       // window slot of the form shown for the image; -1 none
  int16_t form_index_word = -1;   // the form instance's index word, set to -1 with view_index
  int16_t cursor_col = 0;         // current field's cell, relative to the window it is shown in
  int16_t cursor_row = 0;
  uint8_t kind = kImageDesktop;   // kImage* above
  uint8_t edit_state = 0;         // 0 not edited, 1 directly, 2 as a linked detail, 3 as a master; 255 ended
  int32_t current_record = 0;     // record number of the current record
  int16_t first_column = 0;       // index of the leftmost shown column; 0 shows the record-number column
  int16_t current_column = 0;     // index of the current column in `columns`
  int16_t left_origin = 0;        // first column of the image's area inside its window
  int16_t top_origin = 0;         // first row of the image's area inside its window
  int16_t lock_entry = -1;        // the image's entry with the sharing engine (storage::share::coedit_image)
  uint8_t form_number = 0;        // form to use in form view, 0 none; above 100 a query form
  std::vector<ImageColumn> columns;  // field count + 1 entries
  std::vector<uint8_t> work_block;   // 257 zeroed bytes, allocated with the image
  uint8_t record_state = 0;       // CoEdit record state; 2, 4, 9 and 10: a new record is being inserted
  uint8_t key_violation_shown = 0;  // posting reported a key violation
  uint8_t record_held = 0;        // the current record is in the image's buffers for editing
  uint8_t record_lock_state = 0;  // 0 none, 1 record locked, 2 with detail records, 3
  uint8_t key_state = 0;          // 0 to 8
  int32_t record_in_hand = 0;     // the record held
  int32_t lock_window_start = 0;  // first record of the image's lock window
  int32_t move_target = 0;        // the record to go to once the current one is posted
  std::vector<uint8_t> edit_buffer;     // CoEdit's copy of the current record as it is edited
  std::vector<uint8_t> prior_buffer;    // the record as it was taken from the table
  std::vector<uint8_t> key_view_buffer; // the other side of a key violation
  int32_t locked_record = 0;      // tables without key: the record the image's record lock names
  uint8_t locate_state = 0;       // 0 a search found its record or the nearest, 2 otherwise
  uint8_t image_rights = 0;       // 0 all changes, 1 non-key fields only, 2 none
  uint8_t checks_waived = 0;      // 1: required-field checks of memo fields pass
  int16_t master_key_mark = -1;   // used while a master key change is carried into detail tables
  std::vector<uint8_t> record_buffer;   // one record of the table, zeroed when the image is added
  uint8_t lock_window_moved = 0;  // the lock window had to follow the shown records
  uint8_t holds_form_lock = 0;    // the image holds its table's form lock
  uint8_t record_changed = 0;     // set on the record's first change
  uint8_t saved_record_state = 0; // the record state from before Ins in CoEdit
  uint8_t record_highlight = 255; // attribute of the current-record highlight; 255 none
  uint8_t field_highlight = 255;  // attribute of the current-field highlight; 255 none
  int32_t highlight_record = 0;   // where the highlight was last drawn
  int16_t highlight_column = 0;
  uint8_t form_highlight_column = 0;  // place of the highlight in form view: the field entry (from 1), 0 none
  int32_t form_highlight_record = 0;
  uint8_t form_highlight_page = 0;    // and the page, first shown record and scroll it was drawn at
  int32_t form_highlight_first = 0;
  uint8_t form_highlight_hscroll = 0, form_highlight_vscroll = 0, form_highlight_margin = 0;
  uint8_t form_page_drawn = 0;    // 1 after the form page was drawn
};

// The kind byte carries the refresh mark (kImageRefreshPending added) on top
// of the image's kind; compare kinds only through image_base_kind. The lookup
// help image's kind is never marked.
inline bool image_refresh_marked(const ImageRecord& im) {
  return im.kind >= kImageRefreshPending && im.kind < kImageLookupHelp;
}
inline uint8_t image_base_kind(const ImageRecord& im) {
  return image_refresh_marked(im) ? uint8_t(im.kind - kImageRefreshPending) : im.kind;
}
inline void set_image_refresh_mark(ImageRecord& im) {
  if (im.kind < kImageRefreshPending) im.kind = uint8_t(im.kind + kImageRefreshPending);
}
inline void clear_image_refresh_mark(ImageRecord& im) { im.kind = image_base_kind(im); }

// The kernel's questions (meanings in system/view_hooks.h).
int table_window_of_form(int slot);
int image_companion_window(int slot);
// After a resize every image of the window takes the new size and is drawn
// again: a table view (out of form view, a shared table brought up to date
// under its slot lock first: internal error 5568 when that lock is refused)
// with its heading and rows, the current one also its cursor and record
// position; a form shown in the window (unless its page is drawn and it is
// not the current view) laid out and drawn as the current form. The form
// view, the active form and the current image are put back afterwards.
void relayout_window_images(int slot, int inner_width, int inner_height);
// Only the sizes of the image shown in the window.
void grow_image_window(int slot, int inner_width, int inner_height);
// The relayout's state: whether one runs and which image it lays out.
void set_relayout_active(int on);
int relayout_active();
void set_relayout_image(int image);
int relayout_image();
// The form of the image being laid out (null outside a relayout or for an
// image without a form); current_form answers it during the relayout.
FormInstance* relayout_form();
// 1 when no relayout runs or form is the one being laid out.
int relayout_form_matches(const FormInstance* form);
void current_field_cursor(int* col, int* row);
int is_current_image_window(int slot);
int in_lookup_help();
// A secondary index goes away: every image on the table that reads through
// one stops (the table's active index, the image's view index and its
// form's index word become -1) and is drawn again.
void image_drop_index_link(int16_t table);
// The .X is the active index of the table of an image.
bool index_in_use_by_image(int16_t x);

// The image showing a window (its table view or its form); -1 none.
int image_of_window(int slot);
// Fills sys::ViewHooks with the routines above; update_current_view is
// filled by the desktop's wiring (the table view's, views/table_view.h).
void views_install_kernel_hooks();

}  // namespace views
