// views/form_view_internal.h: what the form view's files share
// (views/form_view.cpp, form_view_draw.cpp, form_view_fields.cpp): the
// places of a page as the form file holds them, the instance's image and
// table, and the window the form is drawn in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/table_state.h"
#include "storage/table_open.h"
#include "views/form_view.h"
#include "views/images.h"

namespace views::form_view_detail {

// One place of a page, read from the layout (views/form_file.h).
struct PagePlace {
  uint8_t row = 0, first_column = 0, last_column = 0;
  int field = 0;              // table field from 1; field count + 1 the record number; 0 calculated
  uint8_t colour = 0, mono = 0;
  uint8_t lines = 1;          // 0 read as 1
  bool calculated = false;
  std::string expression;     // a calculated place's text
};

// The data places, then the calculated places, of page p (from 1). The
// reader checked every place and length against the file.
std::vector<PagePlace> page_places(const FormInstance& f, int page);
// The offset of page p's monochrome screen text (after its places).
size_t page_mono_text(const FormInstance& f, int page);

inline uint8_t layout_byte(const FormInstance& f, size_t at) { return at < f.layout.size() ? f.layout[at] : 0; }

bool monochrome();
uint8_t place_attr(const PagePlace& p);
// The attribute that shows a negative number in a place of attribute a.
inline uint8_t negative_attr(uint8_t a) { return uint8_t((a & 0xF0) | 0x04); }

ImageRecord* form_image(const FormInstance& f);
storage::OpenTableEntry* form_table(const FormInstance& f);
int field_count(const FormInstance& f);
int32_t form_record_count(const FormInstance& f);
// "n of count" (or "Table is empty") in the form window's status line.
void show_form_position(const FormInstance& f);
// The window the form is drawn in, when it can be drawn now.
bool window_drawable(int window);
bool window_is_pseudo(int window);
int interior_width(int window);
int interior_height(int window);
int screen_rows();
int screen_cols();

// The linked detail's slots: how many records its group shows from the
// first shown record (all slots for a form that is not a linked detail).
int slots_to_fill(const FormInstance& f, int32_t first);
bool is_linked_detail(const FormInstance& f);

// The master whose window a form is drawn in (itself for a master).
FormInstance* form_master(FormInstance& f);
// Makes the master's window the output window with its scroll and margin.
void select_form_output(FormInstance& f);
uint8_t window_margin_attr(int window);
// The linked details follow the master's record.
void relink_detail_form(FormInstance& d);

// The interface modes the form view tests.
constexpr int kModeEdit = 129, kModeCoEdit = 130, kModeCreate = 132, kModeSort = 134, kModeIndex = 147, kModePassword = 138;
constexpr int kModeEditor = 143;
int interface_mode();

}  // namespace views::form_view_detail
