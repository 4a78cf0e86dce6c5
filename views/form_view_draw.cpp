// views/form_view_draw.cpp: the page buffer and its writers, drawing a
// form's page (its screen text under the cell map, the region repeated for
// each record slot) and its values, calculated fields, and the display text
// of a field. Geometry: views/form_view.h; the form file: views/form_file.h.
#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "views/field_editor.h"
#include "views/form_view.h"
#include "views/form_view_internal.h"
#include "views/highlights.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "vm/format_date.h"
#include "vm/format_word.h"
#include "vm/number_text.h"

namespace views {

using namespace form_view_detail;

namespace {

using storage::FieldTypeCode;

// Grouped with Blob in format_record_field: a field of this type comes out as empty text.
constexpr uint8_t kTypeBlobLike = 16;
constexpr int kMapCols = 80, kMapRows = 25;  // the cell map covers an 80 x 25 page

FormViewState& fv() { return form_view_state(); }

// At least 80 columns, so a cell of the map has a place in the buffer even when the screen is
// narrower.
int buffer_cols() { return std::max<int>(fv().screen_width, kMapCols); }
// The largest of the screen height, the map's 25 rows and the page rows plus two. Writers test
// against this before they compute an address.
int buffer_rows() { return std::max<int>({int(fv().screen_height), kMapRows, kFormPageRows + 2}); }

// A cell takes two bytes, attribute first and character second. When the screen size has changed
// the buffer is assigned anew with zeros, which drops what was drawn, so the page has to be drawn
// again after that.
void ensure_buffer() {
  const size_t want = size_t(buffer_cols()) * size_t(buffer_rows()) * 2;
  if (fv().page_buffer.size() != want) fv().page_buffer.assign(want, 0);
}

// The window cell a page cell is shown in; false outside the shown region.
bool window_cell(int col, int row, int* wc, int* wr) {
  const FormViewState& s = fv();
  // Page to window: subtract the scroll, then add the top margin to the row. With a horizontal
  // scroll of 20, page column 90 lands in window column 70.
  const int c = col - s.out_hscroll;
  const int r = row - s.out_vscroll;
  // The row is tested before the margin is added, so no more than kFormPageRows rows of the page
  // show, however tall the window is.
  if (c < 0 || c >= s.view_width || r < 0 || r >= kFormPageRows) return false;
  const int y = r + s.out_top;
  if (y >= s.view_height) return false;
  *wc = c, *wr = y;
  return true;
}

bool in_buffer(int col, int row) { return col >= 0 && row >= 0 && col < buffer_cols() && row < buffer_rows(); }

// Does no checking of its own: the caller must have passed in_buffer and made sure the buffer has
// its size. With 80 columns, column 3 of row 2 is at byte (2 * 80 + 3) * 2 = 326.
uint8_t* cell(int col, int row) { return &fv().page_buffer[(size_t(row) * size_t(buffer_cols()) + size_t(col)) * 2]; }

// The one path by which cells reach the buffer and the window. The buffer is updated even when
// output is suppressed, no window is set or the cell is scrolled out of sight, so a later repaint
// can take the page from it. With chars false only the attribute changes.
void write_cell(int col, int row, uint8_t attr, uint8_t ch, bool chars) {
  if (!in_buffer(col, row)) return;
  ensure_buffer();
  // Zero means nothing is forced. Otherwise the value replaces the attribute in the buffer too,
  // not only on screen.
  if (fv().forced_attr) attr = fv().forced_attr;
  uint8_t* p = cell(col, row);
  p[0] = attr;
  if (chars) p[1] = ch;
  int wc = 0, wr = 0;
  if (fv().suppress_output || fv().view_window < 0 || !window_cell(col, row, &wc, &wr)) return;
  sys::select_output_window(fv().view_window);
  // Sends p[1], not ch: an attribute-only write must repaint the character already in the cell.
  sys::output_put_char(wc, wr, attr, p[1]);
}

// The screen text of one line decoded into cells (character, attribute).
std::vector<std::pair<uint8_t, uint8_t>> decode_line(const FormInstance& f, size_t* pos) {
  // Pairs hold the character first and the attribute second, the reverse of the page buffer's byte
  // order.
  std::vector<std::pair<uint8_t, uint8_t>> cells;
  const std::vector<uint8_t>& b = f.layout;
  size_t at = *pos;
  while (at + 2 <= b.size()) {
    // The end mark is consumed, so *pos is left at the start of the next line. Callers read lines
    // in sequence and depend on this.
    if (b[at] == kTextEscape && b[at + 1] == kTextEnd) {
      at += 2;
      break;
    }
    if (b[at] == kTextEscape && b[at + 1] == kTextRun) {
      // A run cut off by the end of the layout ends the line here, before its count and cell bytes
      // are read.
      if (at + kTextRunSize > b.size()) break;
      const int count = platform::le_get_u16(&b[at + 2]);
      // A line is held to 255 cells, but the whole run is still stepped over below, so the
      // position stays in step with the text.
      for (int i = 0; i < count && cells.size() < 255; ++i) cells.emplace_back(b[at + 4], b[at + 5]);
      at += kTextRunSize;
    } else {
      if (cells.size() < 255) cells.emplace_back(b[at], b[at + 1]);
      at += 2;
    }
  }
  *pos = at;
  return cells;
}

// The cell map: 1 where the page's screen text may be drawn. Every write is
// clipped to the map: slot rows and detail areas may pass it.
struct CellMap {
  // One byte a cell, row by row, all open at first. Coordinates are relative to the form being
  // drawn, before its origin is added.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kMapCols) * kMapRows, 1);
  void clear(int col, int row, int count) {
    for (int i = 0; i < count; ++i)
      if (col + i >= 0 && col + i < kMapCols && row >= 0 && row < kMapRows) bytes[size_t(row * kMapCols + col + i)] = 0;
  }
  // A cell outside the 80 x 25 map counts as closed, so screen text repeated for a slot past row
  // 24 is dropped.
  bool open(int col, int row) const {
    return col >= 0 && col < kMapCols && row >= 0 && row < kMapRows && bytes[size_t(row * kMapCols + col)] != 0;
  }
};

// A detail belongs to one page of its master and is drawn only while the master shows that page.
bool on_page(const FormInstance& d, const FormInstance& master) { return d.detail_page == master.current_page; }

// Marks detail areas and the places of every slot as closed to the text.
bool build_cell_map(const FormInstance& f, const std::vector<PagePlace>& places, CellMap* map) {
  for (const FormInstance& d : f.details) {
    if (!on_page(d, f)) continue;
    const int rows = layout_byte(d, kFormAreaRows), cols = layout_byte(d, kFormAreaColumns);
    // A detail area larger than the page is reported and the map given up; draw_form_page then
    // returns before it draws anything.
    if (rows > kFormPageRows || cols > kMapCols) {
      view_internal_error(kInternalDetailArea);
      return false;
    }
    for (int r = 0; r < rows; ++r) map->clear(d.column_origin, d.row_origin + r, cols);
  }
  const int slots = form_has_region(f) ? form_slot_count(f) : 1;
  // The height is 0 for a form without a region, which has a single slot, so k * h below adds
  // nothing. With height 3, a place on row 4 closes rows 4, 7 and 10 for three slots.
  const int h = form_region_height(f);
  for (int k = 0; k < slots; ++k)
    for (const PagePlace& p : places) {
      const int width = p.last_column - p.first_column + 1;
      // The field number one past the table's last field stands for the record number, which takes
      // a single line whatever the place says.
      const int lines = p.field == field_count(f) + 1 ? 1 : std::max<int>(1, p.lines);
      for (int l = 0; l < lines; ++l) map->clear(p.first_column, p.row + k * h + l, width);
    }
  return true;
}

void draw_text_line(const FormInstance& f, size_t* pos, int line, const CellMap& map, int from_col, int to_col,
                    int at_row) {
  // Decoded even if nothing of it will be drawn, because this is what moves *pos on to the next
  // line.
  const auto cells = decode_line(f, pos);
  for (int c = from_col; c < int(cells.size()) && c <= to_col; ++c) {
    // Closed cells are skipped, so text does not overwrite a detail area or a place that is filled
    // by its own writer.
    if (!map.open(c, at_row)) continue;
    // The map is asked in form coordinates; the form's origin is added only for the write.
    write_cell(c + f.column_origin, at_row + f.row_origin, cells[size_t(c)].second, cells[size_t(c)].first, true);
  }
  (void)line;
}

// The margins above and below the page in the margin attribute.
void draw_margins(const FormInstance& f) {
  // Only a master form has margins of its own (detail_number 0). They lie outside the page, so
  // they go straight to the window and not into the page buffer.
  if (f.detail_number != 0 || fv().view_window < 0 || fv().suppress_output) return;
  const uint8_t attr = window_margin_attr(fv().view_window);
  sys::select_output_window(fv().view_window);
  for (int r = 0; r < f.top_margin && r < fv().view_height; ++r) sys::output_fill(0, r, attr, ' ', fv().view_width);
  // The lower margin starts below the last page row. With a top margin of 1 that is window row
  // kFormPageRows + 1.
  for (int r = f.top_margin + kFormPageRows; r < fv().view_height; ++r)
    sys::output_fill(0, r, attr, ' ', fv().view_width);
}

// Draws text in one line of a place from col, blank-padded to w.
void put_padded(int col, int row, uint8_t attr, const std::string& text, int w) {
  // Text longer than w is cut, shorter text is padded: "abc" in width 5 writes two blanks after
  // it, which clears an older, longer value.
  for (int i = 0; i < w; ++i) write_cell(col + i, row, attr, i < int(text.size()) ? uint8_t(text[size_t(i)]) : ' ', true);
}

void put_wrapped(int col, int row, uint8_t attr, const std::string& text, int w, int lines) {
  // Each pass takes from the text what word_wrap_line reports as used. Once the text is spent, or
  // a wrap makes no progress, the line is written blank, so the full height of the place is
  // overwritten.
  const char* p = text.c_str();
  int remaining = int(text.size());
  for (int l = 0; l < lines; ++l) {
    std::string line;
    const int took = remaining > 0 ? word_wrap_line(p, remaining, &line, w) : 0;
    if (took <= 0) line.assign(size_t(w), ' ');
    put_padded(col, row + l, attr, line, w);
    p += std::max(took, 0);
    remaining -= std::max(took, 0);
  }
}

void blank_place(int col, int row, uint8_t attr, int w, int lines) {
  for (int l = 0; l < lines; ++l) put_padded(col, row + l, attr, "", w);
}

// The record the slot's record number shows: within the group for a
// linked detail with a group.
int32_t shown_record_number(const FormInstance& f, int32_t rec) {
  // With a group starting at record 11, record 13 is shown as 3.
  if (is_linked_detail(f) && f.group_count > 0 && f.group_first > 0) return rec - f.group_first + 1;
  return rec;
}

// Evaluates a calculated place for a record with the form active and on it;
// everything is put back after.
std::string calculated_text(FormInstance& f, const PagePlace& p, int32_t rec, int width) {
  std::string out;
  // Callers pass record 0 for a slot past the last record; the empty text then blanks the place.
  if (rec <= 0 || p.expression.empty()) return out;
  ImageRecord* im = form_image(f);
  FormViewState& s = fv();
  FormInstance* active = s.active_form;
  const int32_t current = f.current_record;
  const uint8_t held = im ? im->record_held : 0;
  s.active_form = &f;
  f.current_record = rec;
  // The hold belongs to the form's current record, so it is lifted while another record is
  // evaluated and put back below.
  if (im && rec != current) im->record_held = 0;
  // Moves the table to rec before the expression is evaluated; it reads f.current_record, which is
  // why that is set first.
  form_load_record(f);
  // Without a hook the text stays empty and the place is drawn blank.
  if (s.hooks.eval_calc_field) (void)s.hooks.eval_calc_field(p.expression, width, &out);
  f.current_record = current;
  if (im) im->record_held = held;
  s.active_form = active;
  // Must come after current_record is restored, or the table would be left on the slot's record
  // and not on the form's.
  form_load_record(f);
  return out;
}

void draw_calculated_place(FormInstance& f, const PagePlace& p, int32_t rec, int col, int row, int w) {
  const int lines = std::max<int>(1, p.lines);
  // The expression is given the room of the whole place, so a place 20 wide with 3 lines may
  // return 60 characters to wrap.
  const std::string text = calculated_text(f, p, rec, w * lines);
  if (lines == 1) put_padded(col, row, place_attr(p), text, w);
  else put_wrapped(col, row, place_attr(p), text, w, lines);
}

void draw_data_place(FormInstance& f, const PagePlace& p, int32_t rec, int col, int row, int w) {
  const uint8_t attr = place_attr(p);
  const int lines = std::max<int>(1, p.lines);
  // The record number's place: no table field is read. The number is padded on the left to stand
  // at the right edge, and a record of 0 or less gives blanks.
  if (p.field == field_count(f) + 1) {
    std::string text = rec > 0 ? std::to_string(shown_record_number(f, rec)) : "";
    if (int(text.size()) < w) text.insert(0, size_t(w) - text.size(), ' ');
    put_padded(col, row, attr, text, w);
    return;
  }
  std::string text;
  if (lines == 1) {
    const int r = format_record_field(f.table, rec, p.field, w, &text, f.image);
    const storage::OpenTableEntry* e = form_table(f);
    // A memo in a one-line place shows just its first line; the line feed and what follows are
    // dropped so they are not drawn as characters.
    if (e && e->fields[size_t(p.field - 1)].type == uint8_t(FieldTypeCode::Memo)) {
      const size_t lf = text.find('\n');
      if (lf != std::string::npos) text.resize(lf);
    }
    // Codes above kShowCut select the negative attribute. Multi-line places ignore the code and
    // keep the normal one.
    put_padded(col, row, r > kShowCut ? negative_attr(attr) : attr, text, w);
    return;
  }
  (void)format_record_field(f.table, rec, p.field, w * lines, &text, f.image);
  put_wrapped(col, row, attr, text, w, lines);
}

}  // namespace

// Page buffer writers.
void form_put_cell(int col, int row, uint8_t attr, uint8_t ch) { write_cell(col, row, attr, ch, true); }
void form_fill_cells(int col, int row, uint8_t attr, uint8_t ch, int count) {
  for (int i = 0; i < count; ++i) write_cell(col + i, row, attr, ch, true);
}
// Text runs along one row without wrapping; characters past the buffer's right edge are dropped by
// write_cell.
void form_put_text(int col, int row, uint8_t attr, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) write_cell(col + int(i), row, attr, uint8_t(text[i]), true);
}
void form_set_cursor(int col, int row) {
  int wc = 0, wr = 0;
  // A cell scrolled out of sight leaves the window's cursor where it was.
  if (fv().view_window < 0 || !window_cell(col, row, &wc, &wr)) return;
  sys::select_output_window(fv().view_window);
  sys::set_output_cursor(wc, wr);
}
void form_reverse_cells(int col, int row, int count) {
  for (int i = 0; i < count; ++i)
    if (in_buffer(col + i, row)) {
      // The old attribute is read back from the buffer, so the buffer must have its size before
      // cell() takes an address in it.
      ensure_buffer();
      write_cell(col + i, row, sys::reverse_attribute(cell(col + i, row)[0]), 0, false);
    }
}
void form_set_cells_attribute(int col, int row, uint8_t attr, int count) {
  for (int i = 0; i < count; ++i) write_cell(col + i, row, attr, 0, false);
}
// Attribute in the high byte, character in the low: attribute 0x1F with 'A' gives 0x1F41. Zero is
// returned outside the page or before a buffer exists.
uint16_t form_page_cell(int col, int row) {
  if (!in_buffer(col, row) || fv().page_buffer.empty()) return 0;
  const uint8_t* p = cell(col, row);
  return uint16_t(p[0] << 8 | p[1]);
}

void draw_form_page(FormInstance& f) {
  select_form_output(f);
  const int n = field_count(f);
  const int entries = std::max(1, int(layout_byte(f, kFormDataPlaces)));
  // Keeps the current field on a placed entry. With 4 places in a table of 6 fields the range is 1
  // to 4; the n + 1 allows for the record number.
  f.current_field = uint8_t(std::clamp<int>(f.current_field, 1, std::min(entries, n + 1)));
  const int32_t count = form_record_count(f);
  if (f.current_record > count) f.current_record = count;
  // An unlinked region follows the current record by one step: with 3 slots from record 5, moving
  // to record 8 makes 6 the first shown. A longer jump is completed by
  // form_scroll_to_current_record when the values are drawn.
  if (form_has_region(f) && f.link_count == 0 && f.first_shown > 0) {
    if (f.current_record >= f.first_shown + form_slot_count(f)) f.first_shown++;
    else if (f.current_record > 0 && f.current_record < f.first_shown) f.first_shown--;
  }
  // The page follows from the current field, so it is computed after the clamp above and before
  // places or text are looked up.
  f.current_page = uint8_t(form_page_of_current_field(f));
  // With no window to draw in, draw_form_values still sets the table's index and scrolls the slots
  // to the current record.
  if (!window_drawable(f.window)) {
    draw_form_values(f, true);
    return;
  }
  const std::vector<PagePlace> places = page_places(f, f.current_page);
  CellMap map;
  if (!build_cell_map(f, places, &map)) return;
  if (f.detail_number == 0) {
    // A master's page starts blank: nothing of the last form drawn stays in it.
    ensure_buffer();
    // Only the buffer is blanked here. A detail must not do this, since it shares the buffer with
    // its master's page.
    const uint8_t blank = window_margin_attr(f.window);
    for (size_t i = 0; i + 1 < fv().page_buffer.size(); i += 2) fv().page_buffer[i] = blank, fv().page_buffer[i + 1] = ' ';
  }
  draw_margins(f);
  // The page's text: the monochrome rendition follows the page's places.
  size_t pos = monochrome() ? page_mono_text(f, f.current_page) : f.text_offsets[f.current_page - 1];
  const int region_first = layout_byte(f, kFormRegionFirstRow), region_last = layout_byte(f, kFormRegionLastRow);
  size_t region_pos = 0;
  const int last_col = std::max(0, buffer_cols() - 1);
  for (int line = 0; line < kFormPageRows; ++line) {
    // Remembers where the region's text begins, so the same lines can be decoded again for the
    // further slots.
    if (line == region_first) region_pos = pos;
    draw_text_line(f, &pos, line, map, 0, last_col, line);
  }
  ImageRecord* im = form_image(f);
  if (im) {
    im->form_page_drawn = 1;
    if (form_has_region(f)) {
      const int h = form_region_height(f);
      const int c1 = layout_byte(f, kFormRegionFirstColumn), c2 = layout_byte(f, kFormRegionLastColumn);
      // Starts at slot 2, since the pass over the page drew the first one. Each slot restarts at
      // region_pos.
      for (int k = 2; k <= form_slot_count(f); ++k) {
        size_t at = region_pos;
        // For a region on rows 5 to 6, height 2, slot 2 starts at row 7 and slot 3 at row 9.
        const int top = region_last + 1 + (k - 2) * h;
        for (int l = 0; l < h; ++l) draw_text_line(f, &at, region_first + l, map, c1, c2, top + l);
      }
    }
  }
  draw_form_values(f, true);
  select_view_window(-1);
}

void draw_form_values(FormInstance& f, bool forced) {
  ImageRecord* im = form_image(f);
  storage::OpenTableEntry* e = form_table(f);
  if (!e) return;
  if (im) e->active_index = im->view_index;
  // Refresh is held off only for a linked detail; the result is kept so that the pop at the end
  // matches a push that took place.
  const bool suspended = is_linked_detail(f) && storage::push_no_refresh();
  select_form_output(f);
  // Must precede the test below: it may change first_shown, and then sets redraw_pending so that
  // all slots are redrawn.
  form_scroll_to_current_record(f);
  const int slots = form_has_region(f) ? form_slot_count(f) : 1;
  // A form with one slot redraws its values on every call; one with several does so only when
  // forced or when a redraw is pending.
  if (window_drawable(f.window) && im && (slots < 2 || fv().redraw_pending || forced)) {
    const int32_t count = form_record_count(f);
    const int32_t first = slots < 2 ? f.current_record : f.first_shown;
    const int fill = std::min(slots_to_fill(f, first), slots);
    // A linked detail whose group has no records shows blanks, except while a record is held,
    // which must stay visible.
    const bool group_empty = is_linked_detail(f) && f.group_count == 0 && !im->record_held;
    const std::vector<PagePlace> places = page_places(f, f.current_page);
    const int h = form_region_height(f);
    // The current slot is drawn in the record highlight.
    const bool highlight = slots >= 2 && im->record_highlight != 255;
    if (highlight) erase_record_highlight(f.image);
    for (int k = 0; k < slots; ++k) {
      const int32_t rec = first + k;
      // Slots without a record are blanked, not skipped, or the values drawn there earlier would
      // remain.
      const bool blank = group_empty || k >= fill || rec < 1 || rec > count;
      // The highlight is laid over the places' own attributes by forcing it in write_cell, for
      // this slot only.
      fv().forced_attr = highlight && rec == f.current_record && !blank ? im->record_highlight : 0;
      for (const PagePlace& p : places) {
        const int col = p.first_column + f.column_origin;
        const int row = p.row + f.row_origin + k * h;
        // The width is cut at the buffer's right edge: a place 20 wide at column 70 of an
        // 80-column buffer draws 10 cells.
        const int w = std::min(p.last_column - p.first_column + 1, buffer_cols() - col);
        if (w <= 0 || row >= buffer_rows()) continue;
        const int lines = std::max<int>(1, p.lines);
        if (blank) blank_place(col, row, place_attr(p), w, lines);
        else if (p.calculated) draw_calculated_place(f, p, rec, col, row, w);
        else draw_data_place(f, p, rec, col, row, w);
      }
    }
    // Without this reset, later writes to the page would take the highlight too.
    fv().forced_attr = 0;
    // Formatting the slots moved the table from record to record; this returns it to the form's
    // current one.
    form_load_record(f);
  }
  if (suspended) storage::pop_no_refresh();
}

void draw_form_calculated_fields(FormInstance& f) {
  auto draw_one = [](FormInstance& g) {
    const std::vector<PagePlace> places = page_places(g, g.current_page);
    if (std::none_of(places.begin(), places.end(), [](const PagePlace& p) { return p.calculated; })) return;
    const int slots = form_has_region(g) ? form_slot_count(g) : 1;
    const int32_t first = slots < 2 ? g.current_record : g.first_shown;
    const int fill = std::min(slots_to_fill(g, first), slots);
    const int32_t count = form_record_count(g);
    const int h = form_region_height(g);
    // Set by the first slot when it has an expression to draw. The slots show the same places, so
    // if the first finds none the rest are not visited.
    bool expression_met = false;
    for (int k = 0; k < fill; ++k) {
      if (k > 0 && !expression_met) break;
      const int32_t rec = first + k;
      if (k > 0 && rec > count) break;
      for (const PagePlace& p : places) {
        if (!p.calculated || p.expression.empty()) continue;
        expression_met = true;
        const int col = p.first_column + g.column_origin;
        const int row = p.row + g.row_origin + k * h;
        const int w = std::min(p.last_column - p.first_column + 1, buffer_cols() - col);
        if (w <= 0) continue;
        // A record past the count is passed as 0, which gives empty text; only the first slot can
        // get here in that state.
        draw_calculated_place(g, p, rec <= count ? rec : 0, col, row, w);
      }
    }
  };
  select_form_output(f);
  draw_one(f);
  for (FormInstance& d : f.details)
    if (on_page(d, f) && !d.layout.empty()) draw_one(d);
}

void draw_detail_forms(FormInstance& master, int how) {
  FormViewState& s = fv();
  FormInstance* active = s.active_form;
  // Only the detail being edited shows the editor's text for its field.
  FieldEditorState& ed = field_editor();
  const bool holds = ed.editor_holds_field;
  for (FormInstance& d : master.details) {
    // With how 0 only linked details are brought up to date. Other values take in the unlinked
    // ones too, and 2 leaves out the relinking.
    if (d.layout.empty() || (how == 0 && d.link_count == 0)) continue;
    const int32_t first_before = d.first_shown;
    if (how != 2) relink_detail_form(d);
    ed.editor_holds_field = holds && &d == active;
    s.active_form = &d;
    // Details are drawn from their first page; the page tested next is the master's.
    d.current_page = 1;
    if (on_page(d, master)) {
      // With how 0 the whole page is redrawn only if relinking moved the first record shown;
      // otherwise the values suffice.
      if (how != 0 || d.first_shown != first_before) draw_form_page(d);
      else draw_form_values(d, false);
    }
  }
  // Both were changed for each detail in turn and must be put back, or editing would go on in the
  // last detail.
  s.active_form = active;
  ed.editor_holds_field = holds;
}

// format_record_field: the display text of a field of a record.
int format_record_field(int16_t table, int32_t record, int field, int width, std::string* out, int image) {
  // Cleared first, so an early return leaves empty text. kShowFits is also the answer for a bad
  // table, field or width, so it does not prove a value was read.
  out->clear();
  ViewsState& vs = views_state();
  storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || field <= 0 || width <= 0) return kShowFits;
  // Without an image, the current one serves if it shows this table; it supplies the column
  // formats and the held record.
  if (image < 0 && vs.current_image_index >= 0 && vs.current_image_index < vs.image_count &&
      vs.images[size_t(vs.current_image_index)].table_slot == table)
    image = vs.current_image_index;
  ImageRecord* im = image >= 0 && size_t(image) < vs.images.size() ? &vs.images[size_t(image)] : nullptr;
  const bool inserting = im && im->record_held && (im->record_state == 2 || im->record_state == 4 ||
                                                    im->record_state == 9 || im->record_state == 10);
  // Record 0 has no row in the table. It goes on only for a record being inserted in co-edit.
  if (record == 0 && !(inserting && interface_mode() == kModeCoEdit)) return kShowFits;
  if (field > int(e->fields.size())) return kShowFits;
  const storage::FieldDescriptor& d = e->fields[size_t(field - 1)];
  if (d.rights == 0) return kShowFits;
  // The field being edited shows the editor's text.
  const FieldEditorState& ed = field_editor();
  if (ed.editor_holds_field && im && ed.place.image == image && ed.place.record == record && ed.place.field == field) {
    *out = std::string(ed.text, size_t(std::max<int>(0, ed.length)));
    if (int(out->size()) > width) {
      out->resize(size_t(width));
      return kShowCut;
    }
    return kShowFits;
  }
  const uint8_t* rec = nullptr;
  // The held record is read from the edit buffer, which carries the changes the table does not
  // have yet.
  if (im && im->record_held && record == im->current_record && !im->edit_buffer.empty()) {
    rec = im->edit_buffer.data();
  } else {
    int32_t at = record;
    // The record being inserted is not in the table, so those after it sit one lower there: with
    // an insert at 5, record 6 is table record 5.
    if (inserting && record > im->current_record) --at;
    if (at > int32_t(storage::table_record_count(table)) || at < 1) {
      view_internal_error(kInternalRecordPastCount);
      return kShowFits;
    }
    // With an index active the record number is a position in index order, otherwise a physical
    // one; mixing them would show another record.
    const int moved = e->active_index >= 0 ? storage::index_goto_record(table, at) : storage::goto_record_number(table, at);
    if (moved != storage::kMoveDone) return kShowFits;
    rec = storage::refresh_record_pointer(table);
  }
  if (!rec) return kShowFits;
  const ImageColumn* column = nullptr;
  if (im)
    for (const ImageColumn& c : im->columns)
      if (c.field == field) column = &c;
  // Without a column the code is -1, which selects the default format of each type below.
  const int code = column ? column->format_code : -1;
  const uint8_t* p = rec + d.offset;
  switch (d.type) {
    case uint8_t(FieldTypeCode::Date): {
      if (storage::stored_is_blank(p, 4)) return kShowFits;
      const int style = code == 1 ? 5 : code == 2 ? 9 : code == 3 ? 12 : 1;
      (void)vm::format_date(storage::stored_long_value(p), out, vm::format_word_date(width, vm::kAlignLeft, 3, style));
      return kShowFits;
    }
    case uint8_t(FieldTypeCode::Short): {
      if (storage::stored_is_blank(p, 2)) return kShowFits;
      const int16_t x = storage::stored_short_value(platform::le_get_u16(p));
      (void)vm::format_short(x, out, vm::format_word_short(width, vm::kAlignRight, 0, 0, 0, false));
      return kShowFits;
    }
    case uint8_t(FieldTypeCode::Currency):
    case uint8_t(FieldTypeCode::Number):
    case uint8_t(FieldTypeCode::Long): {
      const bool currency = d.type == uint8_t(FieldTypeCode::Currency);
      const bool is_long = d.type == uint8_t(FieldTypeCode::Long);
      if (storage::stored_is_blank(p, is_long ? 4 : 8)) return kShowFits;
      const double x = is_long ? double(storage::stored_long_value(p)) : storage::stored_double_value(p);
      // Long values have no decimals; others use the column's setting, or 2 when there is no
      // column.
      const int decimals = is_long ? 0 : column ? column->decimals : 2;
      int flags = 0, sign = 0;
      bool strip = false;
      switch (code) {
        case 0: flags = currency ? 0x01 : 0, strip = true; break;
        case 1: flags = 0x01; break;
        case 2: flags = 0x08, sign = 2; break;
        case 3: flags = 0x10; break;
        default: flags = currency ? 0x08 : 0, strip = !currency; break;
      }
      const int r = currency ? vm::format_currency(x, out, vm::format_word_currency(width, decimals, vm::kAlignRight, 0,
                                                                                    flags, sign, strip))
                             : vm::format_number(x, out, vm::format_word_number(width, decimals, vm::kAlignRight, 0,
                                                                                flags, sign, strip), 0);
      const bool overflow = r == vm::kFormatOverflow;
      // The sign is read from the formatted text, since the format decides between a bracket and a
      // minus. For "  (12.50)" the first character past the blanks is '(' and the code is
      // kShowSigned, or kShowSignedOver on overflow.
      const size_t lead = out->find_first_not_of(' ');
      const char first = lead == std::string::npos ? ' ' : (*out)[lead];
      if (first == '(') return overflow ? kShowSignedOver : kShowSigned;
      if (first == '-') return overflow ? kShowMinusOver : kShowMinus;
      return overflow ? kShowCut : kShowFits;
    }
    case uint8_t(FieldTypeCode::Memo): {
      // All but the last 10 bytes of the field hold the start of the text. A field of width 40
      // keeps 30, so a request for up to 30 characters does not need the full memo.
      const int kept = std::max(0, int(d.width) - 10);
      if (width > kept) {
        // One byte more than the width for the closing zero, on which the assignment to *out
        // depends.
        std::vector<char> buf(size_t(width) + 1, 0);
        const int r = memo_value_text(table, p, d.width, buf.data(), buf.size(), false);
        if (r >= 0) {
          *out = buf.data();
          if (int(out->size()) > width) out->resize(size_t(width));
          return r == 2 ? kShowCut : kShowFits;
        }
      }
      // Reached for narrow requests and when the full text could not be had. The search is bounded
      // because text that fills the bytes has no closing zero.
      const void* nul = std::memchr(p, 0, size_t(kept));
      *out = std::string(reinterpret_cast<const char*>(p), nul ? size_t(static_cast<const uint8_t*>(nul) - p) : size_t(kept));
      if (int(out->size()) > width) {
        out->resize(size_t(width));
        return kShowCut;
      }
      return kShowFits;
    }
    case uint8_t(FieldTypeCode::Alpha):
    case uint8_t(FieldTypeCode::Unsupported):
    case uint8_t(FieldTypeCode::Blob):
    case kTypeBlobLike: {
      if (d.type == uint8_t(FieldTypeCode::Blob) || d.type == kTypeBlobLike) return kShowFits;
      // Bounded by the field's width: a value that fills the field has no zero after it.
      const void* nul = std::memchr(p, 0, d.width);
      *out = std::string(reinterpret_cast<const char*>(p), nul ? size_t(static_cast<const uint8_t*>(nul) - p) : d.width);
      if (int(out->size()) > width) {
        out->resize(size_t(width));
        return kShowCut;
      }
      return kShowFits;
    }
    default: view_internal_error(kInternalFieldType); return kShowFits;
  }
}

}  // namespace views
