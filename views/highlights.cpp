// views/highlights.cpp: record and field highlights (views/highlights.h).
// A table view's highlight is a row and a column's cells; erasing gives them
// back the attributes the table view draws them with. A form's is the rows
// of the current record's slot of a multi-record region and the current
// field's cells; erasing gives them back the attributes of the page's screen
// text and of the field places, read from the form file (layout:
// views/form_file.h). Nothing here writes characters.
#include "views/highlights.h"

#include <algorithm>
#include <string>

#include "platform/little_endian.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_readers.h"
#include "system/window_write.h"
#include "views/form_file.h"
#include "views/form_view.h"
#include "views/highlights_internal.h"
#include "views/image_actions.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace views {

namespace {

// Marks the current record and field by changing the attributes of cells already on screen, and
// later gives those cells their own attributes back. The public calls take the table or the form
// path by form_view_flag and the form attached to the image. Drawing stores its position in the
// image record, and erasing works from that stored position, so a highlight comes off where it was
// put even after the cursor, page or scroll has moved. A highlight must therefore be hidden before
// the next draw, which overwrites the stored position without erasing. Base attributes are worked
// out again from the table's values and the form layout.
constexpr uint8_t kNoHighlight = 255;
constexpr int kTableViewGap = 3;  // separator and blanks before a column that is not the first shown

ViewsState& vs() { return views_state(); }

// Accepts desktop images only: an index at or above image_count gives null even when the vector
// holds a slot there. The table functions below dereference the result unchecked, so their callers
// test it first.
ImageRecord* image_at(int image) {
  if (image < 0 || image >= vs().image_count || size_t(image) >= vs().images.size()) return nullptr;
  return &vs().images[size_t(image)];
}
// A detail form's image may be a hidden slot above the desktop images.
ImageRecord* slot_at(int image) {
  return image >= 0 && size_t(image) < vs().images.size() ? &vs().images[size_t(image)] : nullptr;
}

// A pseudo window has a slot but is refused here, as is a slot without a descriptor; highlights
// are not written to either.
bool real_window(int slot) {
  const sys::WindowSlot* s = sys::window_slot(slot);
  return s && s->descriptor && !s->pseudo;
}

bool drawable(int slot) { return real_window(slot) && sys::window_is_drawable_now(slot); }

int inner_width(int slot) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  return d ? d->inner_width : 0;
}
int inner_height(int slot) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  return d ? d->inner_height : 0;
}

bool in_edit_mode() {
  const int m = sys::system_state().startup.interface_mode;
  return m == kEditModeNumber || m == kCoEditModeNumber;
}

// Both ends are inclusive: first 4 and last 9 give 6 cells. Reversed ends give 0 rather than a
// negative width.
int span_of(const ImageColumn& c) { return std::max(0, c.last - c.first + 1); }

// --- Table views -----------------------------------------------------------

struct TableCells {
  // Window coordinates of a highlight, filled by table_cells. A field_width of 0 means the row can
  // be marked but the field has no visible cell.
  int row = -1;          // window row of the record; -1 not shown
  int row_col = 0, row_width = 0;
  int field_col = 0, field_width = 0;
};

// The width of the visible columns as the heading draws them: the record
// number column, then each column whose separator is inside the window.
int visible_columns_width(const ImageRecord& im, int image, int n, int w) {
  // Kept as a window column while the loop runs; left_origin is taken off on return. With
  // left_origin 0 and a last column placed at 20 with a span of 10, end becomes 31, then 32 for
  // the last column, so the width is 32.
  int end = im.left_origin;
  if (im.first_column == 0) end += span_of(im.columns[0]) + 1;
  for (int col = std::max<int>(1, im.first_column); col <= n; ++col) {
    const int p = column_place(image, col);
    // The separator stands kTableViewGap cells before the column's place. Once it falls outside
    // the window the row reaches the window's edge, and later columns need no look.
    if (p - kTableViewGap >= w) return w - im.left_origin;
    end = p + span_of(im.columns[size_t(col)]) + 1;
    if (col == n) ++end;
  }
  return end - im.left_origin;
}

// Turns a record and column into window cells, clipped to the window. False means the record has
// no row on screen, or the image's columns do not match the table's fields; out must not be used
// then.
bool table_cells(int image, int32_t record, int column, TableCells* out) {
  ImageRecord* im = image_at(image);
  const storage::OpenTableEntry* e = im ? storage::open_table_entry(im->table_slot) : nullptr;
  // Column 0 is the record number, so a matching image has one column more than the table has
  // fields. This check is what lets the later code index columns by field number.
  if (!e || im->columns.size() != e->fields.size() + 1 || column < 0 || size_t(column) >= im->columns.size())
    return false;
  const int n = int(e->fields.size());
  const int w = inner_width(im->window);
  // The first shown record gets 1, placing it one row below top_origin. With first_shown 10 and
  // rows_shown 5, records 10 to 13 give 1 to 4 and are accepted; record 14 gives 5 and is refused.
  const int r = int(record - im->first_shown + 1);
  if (record < 1 || r < 1 || r >= im->rows_shown) return false;
  out->row = im->top_origin + r;
  out->row_col = im->left_origin;
  out->row_width = std::min<int>(im->width, w - im->left_origin);
  const int heading = visible_columns_width(*im, image, n, w);
  // The bar ends where the columns end when they are narrower than the image; a heading wider than
  // the row does not stretch it.
  if (heading > 0 && heading < out->row_width) out->row_width = heading;
  // A column scrolled off to the left has no cells, but the record's row is still shown, so this
  // is a success with an empty field. Column 0 is exempt from the test.
  if (column < im->first_column && column != 0) {
    out->field_width = 0;
    return true;
  }
  const ImageColumn& c = im->columns[size_t(column)];
  out->field_col = column_place(image, column);
  int width = span_of(c);
  const bool no_record = im->current_record == 0;
  // While editing, the field's highlight is one cell wider unless the record state is 1 and there
  // is a current record.
  if (in_edit_mode() && column != 0 && (im->record_state != 1 || no_record)) ++width;
  // A column placed beyond the right edge makes the difference negative; the outer max turns that
  // into an empty field.
  out->field_width = std::max(0, std::min(width, w - out->field_col));
  return true;
}

void draw_table_highlight(int image) {
  ImageRecord& im = *image_at(image);
  if (im.record_highlight == kNoHighlight && im.field_highlight == kNoHighlight) return;
  // An unchanged position is not painted again. Code that needs a repaint at the same place has to
  // reset the remembered position first, as erasing and kForgetHighlight do.
  if (im.highlight_record == im.current_record && im.highlight_column == im.current_column) return;
  im.highlight_record = im.current_record;
  im.highlight_column = im.current_column;
  TableCells cells;
  if (!drawable(im.window) || !table_cells(image, im.current_record, im.current_column, &cells)) return;
  sys::select_output_window(im.window);
  if (im.record_highlight != kNoHighlight && cells.row_width > 0)
    sys::output_set_attr(cells.row_col, cells.row, cells.row_width, im.record_highlight);
  // Painted after the row, so that the field's attribute wins where the two overlap.
  if (im.field_highlight != kNoHighlight && cells.field_width > 0)
    sys::output_set_attr(cells.field_col, cells.row, cells.field_width, im.field_highlight);
}

// The table view draws a row in its row attribute, the separators in the
// grid's and a negative number in the negative attribute: the row's cells
// get these back, the values read at the remembered record.
void restore_table_row(int image, int32_t record, const TableCells& cells) {
  ImageRecord& im = *image_at(image);
  const TableViewLook look = table_view_look(image);
  sys::select_output_window(im.window);
  // The run covers both row and field, since the field may reach past the row's end, for example
  // by its extra editing cell. An empty field is left out of the minimum because its column may be
  // a meaningless 0.
  const int first = std::min(cells.row_col, cells.field_width > 0 ? cells.field_col : cells.row_col);
  const int last = std::max(cells.row_col + cells.row_width, cells.field_col + cells.field_width);
  sys::output_set_attr(first, cells.row, last - first, look.rows);
  const int16_t t = im.table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const int n = int(e->fields.size());
  const int w = inner_width(im.window);
  for (int col = std::max<int>(1, im.first_column); col <= n; ++col) {
    const int p = column_place(image, col);
    if (p - kTableViewGap >= w) break;
    sys::output_set_attr(p - kTableViewGap, cells.row, 1, look.grid);
    if (col == n) sys::output_set_attr(p + span_of(im.columns[size_t(col)]), cells.row, 1, look.grid);
  }
  // A row past the last record has no values to read, so plain rows and separators are enough.
  // Leaving here also keeps the table's cursor where it is.
  if (record > int32_t(storage::table_record_count(t))) return;
  const bool indexed = e->active_index >= 0;
  // format_image_field is given no record number, so the table's cursor has to stand on the
  // highlighted record before the loop reads values.
  if ((indexed ? storage::index_goto_record(t, record) : storage::goto_record_number(t, record)) != storage::kMoveDone)
    return;
  for (int col = std::max<int>(1, im.first_column); col <= n; ++col) {
    const int p = column_place(image, col);
    if (p - kTableViewGap >= w) break;
    std::string text;
    uint8_t attr = look.rows;
    const ImageColumn& c = im.columns[size_t(col)];
    (void)format_image_field(image, col, c.value_width, &text, &attr);
    // attr starts as the row attribute; a difference means the formatting chose another one for
    // this value, and only then are the cells written again.
    if (attr != look.rows) sys::output_set_attr(p, cells.row, std::min(span_of(c), w - p), attr);
  }
  // The reads above left the cursor on the old record. It goes back to the image's current record,
  // by the same route, index or record number, that was used to leave it.
  if (im.current_record >= 1 && im.current_record <= int32_t(storage::table_record_count(t)))
    (void)(indexed ? storage::index_goto_record(t, im.current_record) : storage::goto_record_number(t, im.current_record));
}

void erase_table_highlight(int image) {
  ImageRecord& im = *image_at(image);
  const int32_t record = im.highlight_record;
  const int column = im.highlight_column;
  // Forgotten before any early return, so the next draw is not skipped as unchanged, even when the
  // window cannot be drawn now.
  im.highlight_record = 0;
  im.highlight_column = -1;
  if (im.record_highlight == kNoHighlight && im.field_highlight == kNoHighlight) return;
  TableCells cells;
  // A remembered record of 0 is refused by table_cells, so erasing twice writes nothing the second
  // time. A column of -1 is raised to 0 just to pass the range check; the next line drops the
  // field again.
  if (!drawable(im.window) || !table_cells(image, record, std::max(column, 0), &cells)) return;
  if (column < 0) cells.field_width = 0;
  restore_table_row(image, record, cells);
}

}  // namespace

// --- Forms -----------------------------------------------------------------

namespace {

// Reads past the end of the layout as 0, so a missing count means no places and a missing slot
// count means no multi-record region.
uint8_t layout_byte(const FormInstance& f, size_t at) { return at < f.layout.size() ? f.layout[at] : 0; }

// The cells of one screen-text line from pos: attribute of each column.
std::vector<uint8_t> text_line_attrs(const FormInstance& f, size_t pos, size_t* next) {
  // Expands the line to one attribute per screen column. An ordinary cell is two bytes with the
  // attribute second; a run holds a 16-bit count and one attribute. Two ordinary cells followed by
  // a run of 3 give five entries. A line of length 0 leaves *next equal to pos, which
  // page_text_attrs takes as the end of the text.
  std::vector<uint8_t> attrs;
  const std::vector<uint8_t>& b = f.layout;
  const size_t n = screen_line_length(b, pos);
  *next = pos + n;
  if (n == 0) return attrs;
  for (size_t at = pos; at + 2 <= pos + n;) {
    if (b[at] == kTextEscape && b[at + 1] == kTextEnd) break;
    if (b[at] == kTextEscape && b[at + 1] == kTextRun) {
      // The count comes from the file; the cap limits how far one run can grow the vector.
      const int count = std::min<int>(platform::le_get_u16(&b[at + 2]), 255);
      attrs.insert(attrs.end(), size_t(count), b[at + 5]);
      at += kTextRunSize;
    } else {
      attrs.push_back(b[at + 1]);
      at += 2;
    }
  }
  return attrs;
}

}  // namespace

// Walks the page's records in file order, data places before calculated ones. A page number
// outside the form gives an empty list.
std::vector<FormPlaceView> form_page_places(const FormInstance& f, int page) {
  std::vector<FormPlaceView> out;
  if (page < 1 || page > f.page_count) return out;
  int entry = 0;
  // Entries are numbered through the whole form, so the data places of earlier pages are counted
  // first. If page 1 has 4, the second data place of page 2 is entry 4 + 1 + 1 = 6.
  for (int p = 1; p < page; ++p) entry += layout_byte(f, f.page_offsets[p - 1] + kFormPageDataPlaces);
  size_t pos = f.page_offsets[page - 1];
  const int data = layout_byte(f, pos + kFormPageDataPlaces);
  const int calc = layout_byte(f, pos + kFormPageCalcPlaces);
  pos += kFormPageHeaderSize;
  for (int i = 0; i < data + calc && pos + kFormPlaceSize <= f.layout.size(); ++i) {
    const uint8_t* pl = &f.layout[pos];
    FormPlaceView v;
    v.row = pl[kPlaceRow];
    v.first_column = pl[kPlaceFirstColumn];
    v.last_column = pl[kPlaceLastColumn];
    v.attr = pl[kPlaceColour];
    v.lines = std::max<uint8_t>(pl[kPlaceLines], 1);
    // Calculated places get entry 0, which no current field uses, so they are never taken for the
    // highlighted field.
    v.entry = i < data ? entry + i + 1 : 0;
    out.push_back(v);
    // A place is followed by a variable tail whose length is in the place itself, in a different
    // byte for data and calculated places. Taking the wrong one would misread the places after it.
    pos += kFormPlaceSize + (i < data ? pl[kPlaceExtra] : pl[kPlaceExpression]);
  }
  return out;
}

FormRegion form_region(const FormInstance& f) {
  FormRegion r;
  r.slots = layout_byte(f, kFormRegionSlots);
  r.first_row = layout_byte(f, kFormRegionFirstRow);
  r.first_column = layout_byte(f, kFormRegionFirstColumn);
  r.last_row = layout_byte(f, kFormRegionLastRow);
  r.last_column = layout_byte(f, kFormRegionLastColumn);
  // Rows per slot, both ends included: rows 5 to 6 give 2. At least 1, so that successive slots do
  // not fall on the same row.
  r.height = std::max(1, r.last_row - r.first_row + 1);
  return r;
}

namespace {

// A highlight's position with the scroll and margin it is drawn under. The same struct serves the
// present position and the one remembered in the image, so drawing and erasing share
// form_highlight_cells.
struct FormMark {
  int32_t record = 0, first = 0;
  int page = 0, field = 0;  // field: entry from 1, 0 none
  int hscroll = 0, vscroll = 0, margin = 0;
};

// The master a form belongs to: the image's own form, or the form whose
// details include it.
FormInstance* master_of(FormInstance* f) {
  for (int i = 0; i < vs().image_count; ++i) {
    auto* m = static_cast<FormInstance*>(vs().images[size_t(i)].form);
    if (!m) continue;
    if (m == f) return m;
    for (FormInstance& d : m->details)
      if (&d == f) return m;
  }
  return nullptr;
}

// Calls put(col, row, width) for each cell run of the highlight at mark:
// the slot rows first (record), then the field's lines (field).
template <typename Put>
void form_highlight_cells(const FormInstance& f, const FormMark& mark, bool record,
                          bool field, Put put) {
  const int w = inner_width(f.window), h = inner_height(f.window);
  const FormRegion r = form_region(f);
  // Window cell of the page's column 0 and, below, row 0. A detail adds its origin within the
  // master's page; the scroll is subtracted. Erasing computes the same pair to get back to page
  // cells.
  const int col0 = (f.detail_number ? f.column_origin : 0) - mark.hscroll;
  const int row0 = (f.detail_number ? f.row_origin : 0) - mark.vscroll + mark.margin;
  // Slot index of the record, or -1 when it is not among the shown ones. With first 10, record 12
  // is slot 2; at a height of 2 its top row is 4 below the region's first row.
  const int k = mark.first > 0 && mark.record >= mark.first ? int(mark.record - mark.first) : -1;
  if (record && r.slots >= 2 && k >= 0 && k < r.slots) {
    const int top = row0 + r.first_row + k * r.height;
    const int x0 = std::max(0, col0 + r.first_column), x1 = std::min(w - 1, col0 + r.last_column);
    if (top >= 0 && top < h && x0 <= x1)
      for (int y = top; y <= row0 + r.last_row + k * r.height && y < h; ++y) put(x0, y, x1 - x0 + 1);
  }
  if (!field || mark.field == 0) return;
  for (const FormPlaceView& p : form_page_places(f, mark.page)) {
    // Equal foreground and background make a place's text invisible, as 0x11 does. Such a place
    // gets no field highlight, which would reveal it.
    if (p.entry != mark.field || (p.attr & 0x0F) == (p.attr >> 4)) continue;
    const bool in_region = r.slots >= 2 && p.row >= r.first_row && p.row <= r.last_row;
    // Places inside the region move down with the record's slot, others stay put. Without a shown
    // record the field is marked in the first slot.
    const int shift = in_region ? std::max(k, 0) * r.height : 0;
    const ImageRecord* fi = slot_at(f.image);
    const bool wider = in_edit_mode() && (!fi || fi->record_state != 1 || f.current_record == 0);
    for (int l = 0; l < p.lines; ++l) {
      const int y = row0 + p.row + shift + l;
      const int x0 = std::max(0, col0 + p.first_column);
      const int x1 = std::min(w - 1, col0 + p.last_column + (wider && l == p.lines - 1 ? 1 : 0));
      if (y >= 0 && y < h && x0 <= x1) put(x0, y, x1 - x0 + 1);
    }
    break;
  }
}

// A negative number in a form keeps its own attribute: the place's
// background in red, as the form view draws it.
uint8_t negative_of(uint8_t attr) { return uint8_t((attr & 0xF0) | 0x04); }

// Reading a value moves the table's cursor: it is put back where it was,
// so that later edits hit the current record.
bool value_is_negative(const FormInstance& f, int entry, int32_t record, int width) {
  // False for entry 0 and for records outside the table, so calculated places and empty slots keep
  // their plain attribute.
  const storage::OpenTableEntry* e = storage::open_table_entry(f.table);
  if (!e || entry < 1 || size_t(entry) > f.entries.size() || record < 1 ||
      record > int32_t(storage::table_record_count(f.table)))
    return false;
  // Must be taken before format_record_field, which may move the cursor.
  const int32_t at = e->record_number;
  std::string text;
  const int state = format_record_field(f.table, record, f.entries[size_t(entry - 1)].field, width, &text, f.image);
  if (at >= 1 && at <= int32_t(storage::table_record_count(f.table)) && e->record_number != at)
    (void)(e->active_index >= 0 ? storage::index_goto_record(f.table, at) : storage::goto_record_number(f.table, at));
  return state >= kShowMinus && state <= kShowSignedOver;
}

// One line of a place as drawn for a record slot, with its attribute.
struct PlaceRun {
  int row = 0, first = 0, last = 0;
  uint8_t attr = 0;
};

// The field places of the page over every shown slot of the region.
std::vector<PlaceRun> place_runs(const FormInstance& f, const std::vector<FormPlaceView>& places,
                                 const FormRegion& r, int32_t first_shown) {
  // Repeats a region place once per slot: with 3 slots of height 2, a one-line place at row 5
  // gives runs at rows 5, 7 and 9. Rows and columns are page cells, without scroll or origin.
  std::vector<PlaceRun> runs;
  for (const FormPlaceView& p : places) {
    const bool in_region = r.slots >= 2 && p.row >= r.first_row && p.row <= r.last_row;
    const int slots = in_region ? r.slots : 1;
    for (int k = 0; k < slots; ++k) {
      const int32_t record = in_region ? first_shown + k : f.current_record;
      const bool negative = value_is_negative(f, p.entry, record, p.last_column - p.first_column + 1);
      for (int l = 0; l < p.lines; ++l)
        runs.push_back({p.row + k * r.height + l, p.first_column, p.last_column, negative ? negative_of(p.attr) : p.attr});
    }
  }
  return runs;
}

// The attribute the form draws a page cell with: a field place's, or the
// page's screen text's.
uint8_t form_base_attr(const std::vector<PlaceRun>& runs, const std::vector<std::vector<uint8_t>>& text,
                       int page_col, int page_row, uint8_t fallback) {
  // Field places are asked before the screen text, since they are drawn over it; cells that
  // neither covers take the fallback.
  for (const PlaceRun& p : runs)
    if (page_row == p.row && page_col >= p.first && page_col <= p.last) return p.attr;
  if (page_row >= 0 && size_t(page_row) < text.size() && page_col >= 0 && size_t(page_col) < text[size_t(page_row)].size())
    return text[size_t(page_row)][size_t(page_col)];
  return fallback;
}

std::vector<std::vector<uint8_t>> page_text_attrs(const FormInstance& f, int page) {
  std::vector<std::vector<uint8_t>> rows;
  if (page < 1 || page > f.page_count) return rows;
  size_t pos = f.text_offsets[page - 1];
  for (int line = 0; line < kFormPageLines; ++line) {
    size_t next = pos;
    rows.push_back(text_line_attrs(f, pos, &next));
    // The end of the text may come before kFormPageLines; an empty line has not advanced, and
    // going on would read the same spot again.
    if (next == pos) break;
    pos = next;
  }
  return rows;
}

FormPlaceView place_of(const FormInstance& f, int page, int entry) {
  for (const FormPlaceView& p : form_page_places(f, page))
    if (p.entry == entry) return p;
  // A default view stands for a missing place. form_highlight_cells searches the same list, so
  // nothing is painted for it.
  return FormPlaceView{};
}

// Scroll and margin come from the master because details are drawn in its window; record, field
// and page are the form's own.
FormMark current_mark(const FormInstance& f, const FormInstance& master) {
  FormMark m;
  m.record = f.current_record;
  m.first = f.first_shown;
  m.page = f.detail_number ? f.detail_page : f.current_page;
  m.field = f.current_field;
  m.hscroll = master.horizontal_scroll;
  m.vscroll = master.vertical_scroll;
  m.margin = master.top_margin;
  return m;
}

void draw_form_highlight(FormInstance& f) {
  FormInstance* master = master_of(&f);
  ImageRecord* im = slot_at(f.image);
  if (!master || !im || (im->record_highlight == kNoHighlight && im->field_highlight == kNoHighlight)) return;
  const FormMark m = current_mark(f, *master);
  // Stored even when the window cannot be drawn now, so these fields hold the last position asked
  // for.
  im->form_highlight_record = m.record;
  im->form_highlight_column = uint8_t(m.field);
  im->form_highlight_page = uint8_t(m.page);
  im->form_highlight_first = m.first;
  im->form_highlight_hscroll = uint8_t(m.hscroll);
  im->form_highlight_vscroll = uint8_t(m.vscroll);
  im->form_highlight_margin = uint8_t(m.margin);
  if (!drawable(f.window)) return;
  sys::select_output_window(f.window);
  const ImageRecord& r = *im;
  form_highlight_cells(f, m, r.record_highlight != kNoHighlight, false,
                       [&](int x, int y, int n) { sys::output_set_attr(x, y, n, r.record_highlight); });
  // A negative number keeps its attribute within the record's highlight.
  const FormPlaceView place = place_of(f, m.page, m.field);
  const bool negative = value_is_negative(f, m.field, m.record, place.last_column - place.first_column + 1);
  const uint8_t field_attr = negative ? negative_of(place.attr) : r.field_highlight;
  // Runs after the record's bar. A negative value is painted even with no field highlight set,
  // because the bar has just covered its attribute.
  form_highlight_cells(f, m, false, r.field_highlight != kNoHighlight || negative,
                       [&](int x, int y, int n) { sys::output_set_attr(x, y, n, field_attr); });
}

void erase_form_highlight(FormInstance& f) {
  FormInstance* master = master_of(&f);
  ImageRecord* im = slot_at(f.image);
  if (!master || !im) return;
  FormMark m;
  m.record = im->form_highlight_record;
  m.field = im->form_highlight_column;
  m.page = im->form_highlight_page;
  m.first = im->form_highlight_first;
  m.hscroll = im->form_highlight_hscroll;
  m.vscroll = im->form_highlight_vscroll;
  m.margin = im->form_highlight_margin;
  // With record and field at 0, a second erase finds no cells. The page stays, since
  // hide_current_highlight uses it to choose the details.
  im->form_highlight_record = 0;
  im->form_highlight_column = 0;
  if (m.page == 0 || !drawable(f.window)) return;
  const std::vector<PlaceRun> runs = place_runs(f, form_page_places(f, m.page), form_region(f), m.first);
  const std::vector<std::vector<uint8_t>> text = page_text_attrs(f, m.page);
  const int col0 = (f.detail_number ? f.column_origin : 0) - m.hscroll;
  const int row0 = (f.detail_number ? f.row_origin : 0) - m.vscroll + m.margin;
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  const uint8_t fallback = d ? d->a.style : 0x07;
  sys::select_output_window(f.window);
  // Asks for record and field cells whichever highlight was on; cells that had none simply get
  // their normal attribute again. The work goes cell by cell because neighbours can differ. The
  // subtraction leads back to the page: scrolled by 5, col0 is -5 and window column 10 is page
  // column 15.
  form_highlight_cells(f, m, true, true, [&](int x, int y, int n) {
    for (int i = 0; i < n; ++i)
      sys::output_set_attr(x + i, y, 1,
                           form_base_attr(runs, text, x + i - col0, y - row0, fallback));
  });
}

// The forms the highlights of a form-view image cover: the master and the
// details on the page (for erasing: the page the master's highlight was
// drawn on).
template <typename Each>
void for_page_forms(FormInstance& master, int page, Each each) {
  each(master);
  for (FormInstance& d : master.details)
    if (d.detail_page == page && d.image >= 0) each(d);
}

bool in_form_view(const ImageRecord& im) { return vs().form_view_flag && im.form != nullptr; }

FormInstance* form_of_image(int image) {
  ImageRecord* im = image_at(image);
  if (!im) return nullptr;
  if (im->form) return static_cast<FormInstance*>(im->form);
  // A detail's image: the instance among the masters' details.
  for (int i = 0; i < vs().image_count; ++i)
    if (auto* m = static_cast<FormInstance*>(vs().images[size_t(i)].form))
      for (FormInstance& d : m->details)
        if (d.image == image) return &d;
  return nullptr;
}

int resolve(int image) { return image == kCurrentImage ? vs().current_image_index : image; }

}  // namespace

// Handles a single form, without its details, and takes a plain image index: kCurrentImage is
// resolved just in the show and hide calls.
void draw_record_highlight(int image) {
  ImageRecord* im = image_at(image);
  if (!im) return;
  FormInstance* f = vs().form_view_flag ? form_of_image(image) : nullptr;
  if (f) draw_form_highlight(*f);
  else draw_table_highlight(image);
}

void erase_record_highlight(int image) {
  ImageRecord* im = image_at(image);
  if (!im) return;
  FormInstance* f = vs().form_view_flag ? form_of_image(image) : nullptr;
  if (f) erase_form_highlight(*f);
  else erase_table_highlight(image);
}

void show_current_highlight(int image) {
  image = resolve(image);
  ImageRecord* im = image_at(image);
  if (vs().current_image_index < 0 || !im) return;
  if (!in_form_view(*im)) {
    if (real_window(im->window)) draw_table_highlight(image);
    return;
  }
  auto* master = static_cast<FormInstance*>(im->form);
  // Details follow the master, so their highlights are painted over its own where they meet.
  for_page_forms(*master, master->current_page, [](FormInstance& f) { draw_form_highlight(f); });
}

void hide_current_highlight(int image) {
  image = resolve(image);
  ImageRecord* im = image_at(image);
  if (vs().current_image_index < 0 || !im) return;
  if (!in_form_view(*im)) {
    if (real_window(im->window)) erase_table_highlight(image);
    return;
  }
  auto* master = static_cast<FormInstance*>(im->form);
  // The page may have been turned since the draw. The remembered page picks the details that were
  // highlighted then; the current page serves when none was remembered.
  const int page = im->form_highlight_page ? im->form_highlight_page : master->current_page;
  for_page_forms(*master, page, [](FormInstance& f) { erase_form_highlight(f); });
}

void refresh_current_highlight(int image) {
  if (image != kForgetHighlight) {
    hide_current_highlight(image);
    show_current_highlight(image);
    return;
  }
  ImageRecord* im = image_at(vs().current_image_index);
  if (!im) return;
  // Forgets the positions without writing to the screen. Afterwards the table path cannot mistake
  // the current position for one already drawn, and the highlight is painted anew.
  im->highlight_record = 0;
  im->highlight_column = -1;
  im->form_highlight_record = 0;
  im->form_highlight_column = 0;
  show_current_highlight(kCurrentImage);
}

}  // namespace views
