// views/image_desktop.h: tables shown on the desktop as images: adding a
// table's image with its window, record buffer and column layout, the
// window's fit, the names a table is shown by, and the default column
// layout. The image record is views/images.h; drawing, views/table_view.h;
// the kept layout, views/image_settings.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace views {

// add_table_image and add_image results (callers test them: never renumber).
constexpr int kAddDone = 0;
constexpr int kAddNoSlot = 200;        // "Insufficient resources to add image to the desktop"
constexpr int kAddTableLocked = 348;   // another user's lock: message 348 shown, nothing added
constexpr int kHiddenImage = 0x8000;   // add_image: bit 15 asks for a hidden image

// The views' arrays at start-up: the image array sized by the parameter
// block (at most kImageIndexLimit), every slot free, no current image nor
// active form, the record marker cleared, the WAIT levels empty (their hooks
// kept), the two record work buffers zeroed, network_on from this user's
// session number.
// The open-table array is the table engine's: sized and cleared by its own
// start-up step.
void init_view_arrays();

// Every slot free (null form, window and table -1, kind 0, no form number,
// no view index); answers the slot count.
int clear_image_slots();

// Opens the named table and adds its image: kAddDone, kAddNoSlot,
// kAddTableLocked, or open_table_default's 1 or 100.
int add_table_image(std::string_view name);
// Adds an image for an open table (bits 0-14) as the new current image:
// kAddDone or kAddNoSlot.
int add_image(int table);

// In the COMPATIBLE and FULLSCREEN modes the window takes the screen's width
// and a height by the record count; then the image's size is the window's
// inner size. Nothing for a window that is not a real window.
void fit_image_window(int image);
// Record and field highlight attributes (0 none); a table of an older
// version has none.
void set_image_highlights(int image, uint8_t record_attr, uint8_t field_attr);
// The table's record count, plus one for a new record not yet posted.
int32_t image_record_count(int image);
// The image's number of a new record it holds that the table does not have
// yet (0 none): the image's later records are the table's one place back.
int32_t held_new_record(int image);

// Names of an open table's files and the forms it is shown by:
//   0 the full path up to the dot, then the extension
//   1 the base name, then the extension
//   2 the shown name, then the extension
//   3 the shown name; outside the working directory followed by the extension
//   4 as 3 with the table's own extension
// The shown name is the base name in the working directory (or a temporary
// table's in the private directory), else the path without extension, the
// part below the working directory when it lies there.
std::string table_file_name(int16_t table, std::string_view extension, int kind);
// The shown name with its first letter upper-cased and the rest lower-cased.
std::string table_display_name(int16_t table);

// Messages of the views go through the UI layer's message services (tests
// record them there).
int view_msg(int n);
int view_msg1(int n, std::string_view insert);
int view_text(std::string_view text);  // a one-line message box
void view_internal_error(int n);

// The last offset of the record-number column for a shown name of length L.
int record_number_last(int name_length);
// The column layout when no settings file applies: 0, or -1 after message
// 458 for a field type the view cannot show.
int default_column_layout(int image);

// The kernel's layout services for data windows (filled in by the wiring).
// After a resize or an echo change every table view in the window takes the
// new size and is drawn again; the current one also places its cursor and
// shows its record position. A form in the window keeps its page.
void relayout_window_views(int16_t slot, int inner_width, int inner_height);
// After a window grew: only what the larger window newly shows is drawn.
void grow_window_views(int16_t slot, int inner_width, int inner_height);
// The window-relative place of the current field when the window shows the
// current image or form; (0, 0) otherwise.
void window_field_cursor(int16_t slot, int16_t* col, int16_t* row);

}  // namespace views
