// views/form_view.h: showing an image's table through its form: entering and
// leaving the form view, the window it is drawn in, the page buffer and the
// drawing of pages, field values and calculated fields, the record slots of
// a multi-record region, the current field's place and text, scrolling and
// resizing. The form instance and file: views/form_instances.h and
// views/form_file.h.
//
// Page geometry: a page is 23 rows; the window shows it from the form's
// scroll origin (horizontal_scroll, vertical_scroll) below top_margin blank
// rows. Slot k (0-based) of a multi-record region shows record
// first_shown + k; a place on page row y is drawn on row
// y + row_origin + k * h, h being the region's height (layout bytes 47/49).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/hooks.h"
#include "views/form_instances.h"

namespace views {

constexpr int kFormPageRows = 23;

// Results of enter_form_view and open_special_form_view (never renumber:
// the modes test them).
constexpr int kFormEntered = 0;
constexpr int kFormRefused = 1;     // the multi-table edit check refused
constexpr int kFormNotOpened = 100; // the form could not be opened

// Messages and internal errors of the form view.
constexpr int kMsgTableEmpty = 98;
constexpr int kMsgNoMemory = 3;
constexpr int kInternalPageBuffer = 5080;     // a page-buffer cell out of range; a form without its image
constexpr int kInternalRecordPastCount = 5576;
constexpr int kInternalFieldType = 5577;
constexpr int kInternalDetailArea = 19343;
constexpr int kInternalSlotLockIndexed = 930;
constexpr int kInternalSlotLockMove = 931;
constexpr int kInternalLockWindowMove = 932;
constexpr int kInternalFieldColumn = 11545;
constexpr const char* kTextFieldNotOnPage = "current fldnum not consistent with its page, etc. kaform 522";

// What the form view asks of the subsystems above it; filled by app/.
struct FormViewHooks {
  // The value of a calculated field's expression for the table's current
  // record, as text (the built-ins' expression evaluator); 0 done.
  int (*eval_calc_field)(std::string_view expression, int width, std::string* out) = nullptr;
  // Positions the image's table on the image's current record (the modes).
  void (*position_table_on_image)(int image) = nullptr;
};
FormViewHooks& form_view_hooks();
sys::HookList form_view_hook_list();

// The form view's part of the views' state (ViewsState::form_view).
struct FormViewState {
  FormInstance* active_form = nullptr;   // the instance in use: the master or the detail the user is in
  std::vector<uint8_t> page_buffer;      // form_page_buffer: attribute, character per cell; rows of screen width
  int16_t view_window = -1;              // the output window (select_view_window)
  int16_t view_width = 0, view_height = 0;      // its interior
  int16_t screen_width = 80, screen_height = 25;
  uint8_t redraw_pending = 0;            // form_redraw_pending: the region must be redrawn
  uint8_t forced_attr = 0;               // non-zero: every cell written takes this attribute
  uint8_t suppress_output = 0;           // 1: the page buffer is written, the window is not
  int16_t out_hscroll = 0, out_vscroll = 0, out_top = 0;  // the drawn master's scroll origin and top margin
  FormViewHooks hooks;
  uint8_t not_opened_told = 0;           // the last enter_form_view answered kFormNotOpened after the form
                                         // reader's own message (a damaged or missing form); set there
};
FormViewState& form_view_state();

// Entering and leaving.
// kFormEntered, kFormRefused or kFormNotOpened (not_opened_told says whether
// the user was told why); an empty table shows 98 and answers kFormEntered
// without entering.
int enter_form_view(int image);
void leave_form_view();                // leave_form_view_mode(1)
void leave_form_view_mode(int redraw);
FormInstance* current_form();
void set_form_mode(int on);
// The view locks a multi-table form's detail tables hold while the form of
// image (a desktop image or the last slot's) is shown on a shared master:
// taken (take true) or given back.
void set_detail_view_locks(int image, bool take);
// Frees the image's form instance (owned by the image) and its window; for
// the image's removal and a form dropped for another.
void free_image_form(int image);
// Window w the output window; -1 the current view's.
void select_view_window(int w);
// The form's view size: a detail its area, a master the screen.
void form_view_size(const FormInstance& f, int* width, int* height);
// A special fill-in table shown through its standard form:
// kFormEntered or kFormNotOpened.
int open_special_form_view(int16_t table);

// Drawing. how 0 the values (forced), 1 and 2 the whole page (2: without
// relinking the details).
void redraw_form(FormInstance& f, int how);
void redraw_form_values(FormInstance& f, int how);
void draw_detail_forms(FormInstance& master, int how);
void draw_form_page(FormInstance& f);
void draw_form_values(FormInstance& f, bool forced);
void draw_form_calculated_fields(FormInstance& f);
// 1 when the page was scrolled to keep the current field in sight.
int update_form_view(FormInstance& f, int with_calculated);
void form_scroll_to_current_record(FormInstance& f);
void paint_form_screen(FormInstance& f);
void resize_form_view(FormInstance& f, int width, int height);

// Field text. format_record_field answers a FieldDisplayState
// (views/table_view.h): 0, 2 cut, 3 to 6 negative numbers. image -1: the
// current image when it shows the table.
int format_record_field(int16_t table, int32_t record, int field, int width, std::string* out, int image);

// The current field of a form: where it lies in the window and its text.
struct FormFieldPlace {
  int16_t col = 0, row = 0;   // window cell of its first character (scroll origin taken off)
  int16_t width = 0;          // last - first column + 1
  int16_t lines = 1;
  uint8_t attr = 0;           // the place's attribute for the display
  int16_t place = -1;         // index of the place on the page; -1 not on the page
  int16_t page_row = 0, page_col = 0;  // its cell on the page (slot row included)
};
// false (after the one-line notice) when the current field is not on the
// current page.
bool form_field_screen_place(FormInstance& f, FormFieldPlace* out);
// The display text of the current field over width x lines with its state
// (7 for several lines).
bool form_field_display_text(FormInstance& f, FormFieldPlace* place, std::string* text, int* state);
// The current field's text for editing: an alpha field narrower on the form
// than its width whole; other types trimmed of blanks.
bool form_field_text(FormInstance& f, std::string* text, FormFieldPlace* place);

// Fields, pages and columns.
int form_field_column(int image, int n);
int column_of_field(int image, int field);
void form_load_record(FormInstance& f);
int form_page_of_current_field(FormInstance& f);
int first_field_of_page(const FormInstance& f);
int last_field_of_page(const FormInstance& f);
int same_line_field_count(const FormInstance& f);
int form_field_index(FormInstance& f, int field);
// The number of data places on page p (from 1) and of the pages before it.
int form_page_field_count(const FormInstance& f, int page);
int form_has_region(const FormInstance& f);   // 1: layout byte 46 >= 2
int form_slot_count(const FormInstance& f);
int form_region_height(const FormInstance& f);
int form_shows_field_named(int window, int form_window, std::string_view name);
// The pages and lines of the current form's current field (the WAIT
// levels' FormPlace, views/wait_levels.h).
struct FormPlace;
void form_current_place(FormPlace* out);

// The page buffer writers: each writes the page buffer and, for the part
// inside the shown region, the output window; every write is clipped.
void form_put_cell(int col, int row, uint8_t attr, uint8_t ch);
void form_fill_cells(int col, int row, uint8_t attr, uint8_t ch, int count);
void form_put_text(int col, int row, uint8_t attr, std::string_view text);
void form_set_cursor(int col, int row);
void form_reverse_cells(int col, int row, int count);
void form_set_cells_attribute(int col, int row, uint8_t attr, int count);
// The cell of the page buffer (attribute in the high byte); 0 outside it.
uint16_t form_page_cell(int col, int row);

void form_view_reset_for_tests();

}  // namespace views
