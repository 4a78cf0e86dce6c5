// views/form_view_fields.cpp: the current field of a form: its page, its
// place in the window and its text; keeping it in sight with the cursor,
// the record marker and the overflow marks; the record slots' scrolling and
// the table kept in step with the form (views/form_view.h).
#include <algorithm>
#include <cstring>

#include "storage/record.h"
#include "storage/share/image_position.h"
#include "storage/share/change_notice.h"
#include "system/window_cursor.h"
#include "system/window_frame.h"
#include "system/window_write.h"
#include "views/field_editor.h"
#include "views/form_view.h"
#include "views/image_helpers.h"
#include "views/form_view_internal.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace views {

using namespace form_view_detail;

namespace {

using storage::FieldTypeCode;

constexpr int kCursorNormal = 3, kCursorPick = 4;
constexpr int kStateSeveralLines = 7;

FormViewState& fv() { return form_view_state(); }

// Gives 0 for the record number's place, which is past the last field, and when the table has no
// entry. Callers use that to avoid indexing the field list.
uint8_t type_of(const FormInstance& f, int field) {
  const storage::OpenTableEntry* e = form_table(f);
  return e && field >= 1 && field <= int(e->fields.size()) ? e->fields[size_t(field - 1)].type : 0;
}

bool is_number(uint8_t t) {
  return t == uint8_t(FieldTypeCode::Number) || t == uint8_t(FieldTypeCode::Currency) ||
         t == uint8_t(FieldTypeCode::Long) || t == uint8_t(FieldTypeCode::Short);
}

// current_field counts from 1; null means it names no entry, which callers must allow for.
const FormFieldEntry* current_entry(const FormInstance& f) {
  if (f.current_field < 1 || size_t(f.current_field) > f.entries.size()) return nullptr;
  return &f.entries[size_t(f.current_field - 1)];
}

// Keeps one coordinate's scroll so that [first, last] is shown in `room`.
int scroll_to_show(int scroll, int first, int last, int room) {
  // The end is brought in first and the start last, so a range larger than the room shows its
  // start. In a room of 22 from scroll 0, the range 20 to 25 gives 4; the range 10 to 40 gives 19
  // and then 10.
  if (last >= scroll + room) scroll = last - room + 1;
  if (first < scroll) scroll = first;
  return std::max(0, scroll);
}

}  // namespace

// The count is a byte in the page's part of the layout. A page number out of range, or an offset
// past the layout, counts as no fields.
int form_page_field_count(const FormInstance& f, int page) {
  if (page < 1 || page > f.page_count) return 0;
  const size_t at = f.page_offsets[page - 1] + kFormPageDataPlaces;
  return at < f.layout.size() ? f.layout[at] : 0;
}

// A region needs at least two slots; a lower count means one record to a page.
int form_has_region(const FormInstance& f) { return layout_byte(f, kFormRegionSlots) >= 2 ? 1 : 0; }
int form_slot_count(const FormInstance& f) { return std::max<int>(1, layout_byte(f, kFormRegionSlots)); }
int form_region_height(const FormInstance& f) {
  // Both rows are inclusive: rows 5 to 6 make 2. Without a region the result is 0, so slot
  // arithmetic adds nothing.
  const int h = int(layout_byte(f, kFormRegionLastRow)) - int(layout_byte(f, kFormRegionFirstRow)) + 1;
  return form_has_region(f) ? std::max(1, h) : 0;
}

// Fields are numbered on through the pages. With 4 fields on page 1 and 3 on page 2, field 5
// passes the sum 4 and is met by 7, so the page is 2. A number past the last field gives the last
// page.
int form_page_of_current_field(FormInstance& f) {
  int sum = 0;
  for (int p = 1; p <= f.page_count; ++p) {
    sum += form_page_field_count(f, p);
    if (sum >= f.current_field) return p;
  }
  return std::max(1, f.page_count);
}

// With 4 and 3 fields on two pages, page 2 starts at field 5 and last_field_of_page gives 7. For a
// page without fields the last comes out one below the first.
int first_field_of_page(const FormInstance& f) {
  int sum = 0;
  for (int p = 1; p < f.current_page && p <= f.page_count; ++p) sum += form_page_field_count(f, p);
  return sum + 1;
}

int last_field_of_page(const FormInstance& f) {
  return first_field_of_page(f) + form_page_field_count(f, f.current_page) - 1;
}

// Counts back from the current field to the start of the page, itself included, so the result is
// its position in its line: with rows 2, 3, 3 and the third field current, it is 2.
int same_line_field_count(const FormInstance& f) {
  const FormFieldEntry* cur = current_entry(f);
  if (!cur) return 0;
  int n = 0;
  for (int i = f.current_field; i >= first_field_of_page(f) && i >= 1; --i)
    if (f.entries[size_t(i - 1)].row == cur->row) ++n;
  return n;
}

// Returns a position counted from 1. A field that is not placed has a side effect: the form is put
// back to page 1, field 1, and the result is -1.
int form_field_index(FormInstance& f, int field) {
  const int placed = std::min<int>(layout_byte(f, kFormDataPlaces), int(f.entries.size()));
  for (int i = 0; i < placed; ++i)
    if (f.entries[size_t(i)].field == field) return i + 1;
  f.current_page = 1;
  f.current_field = 1;
  return -1;
}

int column_of_field(int image, int field) {
  ViewsState& vs = views_state();
  if (image < 0 || size_t(image) >= vs.images.size() || field == 0) return 0;
  const ImageRecord& im = vs.images[size_t(image)];
  for (size_t i = 0; i < im.columns.size(); ++i)
    if (im.columns[i].field == field) return int(i);
  // A field without a column, such as the record number, leaves the image on the column it has.
  return im.current_column;
}

// Not a plain lookup: the column found is also stored as the image's current one.
int form_field_column(int image, int n) {
  ViewsState& vs = views_state();
  if (image < 0 || size_t(image) >= vs.images.size()) return 0;
  ImageRecord& im = vs.images[size_t(image)];
  FormInstance* f = static_cast<FormInstance*>(im.form);
  if (!f) {
    FormInstance* a = fv().active_form;
    // An image without a form falls back to the active form. A mismatch in the current field is
    // reported, but the lookup goes on.
    if (a && a->current_field != n) view_internal_error(kInternalFieldColumn);
    f = a;
  }
  if (!f || n < 1 || size_t(n) > f->entries.size()) return im.current_column;
  im.current_column = int16_t(column_of_field(image, f->entries[size_t(n - 1)].field));
  return im.current_column;
}

void form_load_record(FormInstance& f) {
  storage::OpenTableEntry* e = form_table(f);
  if (!e) return;
  // Record 0 or one past the count leaves the table where it stands; the current field is still
  // set below.
  if (f.current_record >= 1 && f.current_record <= int32_t(storage::table_record_count(f.table))) {
    // The form's record number is a position in the index when one is active, so the move must go
    // through it.
    if (e->active_index >= 0) (void)storage::index_goto_record(f.table, f.current_record);
    else (void)storage::goto_record_number(f.table, f.current_record);
  }
  if (const FormFieldEntry* cur = current_entry(f)) e->current_field = uint8_t(std::min<int>(cur->field, 255));
}

void form_scroll_to_current_record(FormInstance& f) {
  // A pseudo window has no slots to keep in step, so neither the record nor first_shown is
  // touched.
  if (window_is_pseudo(f.window)) return;
  ImageRecord* im = form_image(f);
  const int mode = interface_mode();
  // A memo being edited from the form keeps its record even past the count.
  const bool keep = mode == kModeCoEdit || (mode == kModeEditor && im && im->record_held);
  const int32_t count = form_record_count(f);
  if (!keep && f.current_record > count) f.current_record = count;
  const int32_t before = f.first_shown;
  const int slots = form_slot_count(f);
  if (is_linked_detail(f) && f.group_count > 0 && f.group_first > 0) {
    const int32_t last = f.group_first + f.group_count - 1;
    // Keeps the slots inside the linked group: for records 11 to 15 and 3 slots, the first shown
    // stays within 11 to 13. The inner max covers a group smaller than the slots, where the upper
    // bound would fall below the lower.
    f.first_shown = std::clamp(f.first_shown, f.group_first, std::max(f.group_first, last - slots + 1));
  }
  // The least move that shows the current record: with 3 slots from 5, record 9 makes 7 the first
  // shown, and record 4 makes it 4.
  if (f.first_shown <= 0 || f.current_record < f.first_shown) f.first_shown = f.current_record;
  else if (f.current_record >= f.first_shown + slots) f.first_shown = f.current_record - slots + 1;
  // Tells draw_form_values that the slots have moved and all need drawing. A request already
  // pending is kept.
  if (f.first_shown != before || fv().redraw_pending) fv().redraw_pending = 1;
}

bool form_field_screen_place(FormInstance& f, FormFieldPlace* out) {
  *out = FormFieldPlace{};
  const FormFieldEntry* cur = current_entry(f);
  const std::vector<PagePlace> places = page_places(f, f.current_page);
  int found = -1;
  for (size_t i = 0; cur && i < places.size(); ++i)
    if (!places[i].calculated && places[i].field == cur->field) {
      found = int(i);
      break;
    }
  if (found < 0) {
    (void)view_text(kTextFieldNotOnPage);
    return false;
  }
  const PagePlace& p = places[size_t(found)];
  const FormViewState& s = fv();
  out->place = int16_t(found);
  out->page_col = int16_t(p.first_column + f.column_origin);
  out->page_row = int16_t(p.row + f.row_origin);
  // Moves the row down to the current record's slot: first shown 5, record 7, height 2 adds 4
  // rows. It relies on form_scroll_to_current_record having kept the record among the slots.
  if (form_has_region(f) && f.first_shown > 0)
    out->page_row = int16_t(out->page_row + (f.current_record - f.first_shown) * form_region_height(f));
  // page_col and page_row address the page buffer; col and row are the same cell in the window
  // after scrolling. They are not clipped and may lie outside it.
  out->col = int16_t(out->page_col - s.out_hscroll);
  out->row = int16_t(out->page_row - s.out_vscroll + s.out_top);
  out->width = int16_t(p.last_column - p.first_column + 1);
  out->lines = int16_t(std::max<int>(1, p.lines));
  out->attr = place_attr(p);
  return true;
}

bool form_field_display_text(FormInstance& f, FormFieldPlace* place, std::string* text, int* state) {
  if (!form_field_screen_place(f, place)) return false;
  const FormFieldEntry* cur = current_entry(f);
  const uint8_t t = type_of(f, cur->field);
  const int product = place->width * place->lines;
  // Text is asked for the whole area of the place, up to 255 characters except for a memo.
  const int width = t == uint8_t(FieldTypeCode::Memo) ? product : std::min(product, 255);
  if (cur->field == field_count(f) + 1) {
    *text = f.current_record > 0 ? std::to_string(f.current_record) : "";
    *state = kShowFits;
    return true;
  }
  *state = format_record_field(f.table, f.current_record, cur->field, width, text, f.image);
  // Replaces the format code, so a place of several lines does not report how its text fitted.
  if (place->lines > 1) *state = kStateSeveralLines;
  return true;
}

bool form_field_text(FormInstance& f, std::string* text, FormFieldPlace* place) {
  int state = 0;
  if (!form_field_display_text(f, place, text, &state)) return false;
  const FormFieldEntry* cur = current_entry(f);
  const storage::OpenTableEntry* e = form_table(f);
  const uint8_t t = type_of(f, cur->field);
  // The type test comes first: the record number has type 0, so the field list is not indexed past
  // its end for it.
  if (e && t == uint8_t(FieldTypeCode::Alpha) && place->width * place->lines < e->fields[size_t(cur->field - 1)].width) {
    // The whole value, not the part the form shows.
    ImageRecord* im = form_image(f);
    // A held record is taken from its edit buffer, so the changes made to it are included. If no
    // record can be had, the shown text stands.
    const uint8_t* rec = im && im->record_held && !im->edit_buffer.empty() ? im->edit_buffer.data()
                                                                          : storage::refresh_record_pointer(f.table);
    if (rec) {
      const storage::FieldDescriptor& d = e->fields[size_t(cur->field - 1)];
      const void* nul = std::memchr(rec + d.offset, 0, d.width);
      text->assign(reinterpret_cast<const char*>(rec + d.offset),
                   nul ? size_t(static_cast<const uint8_t*>(nul) - (rec + d.offset)) : d.width);
    }
    return true;
  }
  // The blanks around other types come from alignment and are trimmed. In an Alpha field they are
  // part of the value and stay.
  if (t != uint8_t(FieldTypeCode::Alpha)) {
    const size_t a = text->find_first_not_of(' ');
    const size_t b = text->find_last_not_of(' ');
    *text = a == std::string::npos ? std::string() : text->substr(a, b - a + 1);
  }
  return true;
}

// Shared tables outside Edit and outside a held record: the image's lock
// window and the table follow the form's record, so another user's
// half-written record is never shown; a keyed table's record may drop to
// the count another user's deletes left.
static void sync_shared_table(FormInstance& f, ImageRecord& im) {
  if (storage::share::shared_table_slot(f.table) < 0 || im.lock_entry < 0 || f.image < 0) return;
  if (interface_mode() == kModeEdit || im.record_held) return;
  const int32_t count = int32_t(storage::table_record_count(f.table));
  if (count <= 0 || f.current_record < 1 || f.current_record > count) return;
  constexpr SharedFollowErrors kErrors{kInternalSlotLockIndexed, kInternalSlotLockMove, kInternalLockWindowMove};
  // Goes on only when following succeeded and the image ended on another record; the form then
  // takes over the image's record.
  if (follow_shared_table(f.image, kErrors) != 0 || f.current_record == im.current_record) return;
  f.current_record = im.current_record;
  show_form_position(f);
}

// Brings image, table, screen, cursor and marker in line with the form's current field and record.
// Returns 1 if the form had to be scrolled and repainted, otherwise 0.
int update_form_view(FormInstance& f, int with_calculated) {
  FormViewState& s = fv();
  if (!relayout_form_matches(&f)) return 0;
  ImageRecord* im = form_image(f);
  storage::OpenTableEntry* e = form_table(f);
  if (!im || !e) {
    view_internal_error(kInternalPageBuffer);
    return 0;
  }
  const FormFieldEntry* cur = current_entry(f);
  if (cur) e->current_field = uint8_t(std::min<int>(cur->field, 255));
  if (cur && f.image >= 0) im->current_column = int16_t(column_of_field(f.image, cur->field));
  // Set before sync_shared_table, which afterwards compares the two to see whether the image was
  // moved.
  im->current_record = f.current_record;
  sync_shared_table(f, *im);
  // Follows the sync because that may have changed the form's record.
  form_load_record(f);
  auto copy_record = [&] {
    const uint8_t* rec = f.current_record >= 1 && f.current_record <= int32_t(storage::table_record_count(f.table))
                             ? storage::refresh_record_pointer(f.table) : nullptr;
    // A held record keeps its buffer; copying the table's version over it is left out. The smaller
    // of the two sizes bounds the copy.
    if (rec && !im->record_held)
      std::memcpy(im->record_buffer.data(), rec, std::min<size_t>(im->record_buffer.size(), storage::table_record_size(f.table)));
  };
  if (!window_drawable(f.window)) {
    // The image's copy of the record is kept up even when there is nothing to draw in.
    copy_record();
    return 0;
  }
  select_form_output(f);
  FormFieldPlace place;
  std::string text;
  int state = 0;
  if (!form_field_display_text(f, &place, &text, &state)) return 0;
  copy_record();
  const uint8_t t = cur ? type_of(f, cur->field) : 0;
  int extent_lines = place.lines;
  // Only the lines the text fills need to be in sight: a place of 5 lines whose text wraps to 2
  // asks for 2 rows. A memo asks for all its lines.
  if (place.lines > 1 && t != uint8_t(FieldTypeCode::Memo)) {
    extent_lines = 0;
    const char* p = text.c_str();
    int remaining = int(text.size());
    while (remaining > 0 && extent_lines < place.lines) {
      std::string line;
      const int took = word_wrap_line(p, remaining, &line, place.width);
      if (took <= 0) break;
      p += took, remaining -= took, ++extent_lines;
    }
    extent_lines = std::max(1, extent_lines);
  }
  // Keep the field in sight.
  FormInstance* master = form_master(f);
  const int rows_room = std::max(1, std::min<int>(kFormPageRows, s.view_height - s.out_top));
  const int vs = scroll_to_show(master->vertical_scroll, place.page_row, place.page_row + extent_lines - 1, rows_room);
  int end_col = place.page_col + place.width - 1;
  // A place ending at column 78 or beyond asks for one column less, but at least its first: 70 to
  // 79 becomes 70 to 78.
  if (end_col >= 78) end_col = std::max<int>(place.page_col, end_col - 1);
  const int hs = scroll_to_show(master->horizontal_scroll, place.page_col, end_col, std::max<int>(1, s.view_width));
  int scrolled = 0;
  if (vs != master->vertical_scroll || hs != master->horizontal_scroll) {
    master->vertical_scroll = uint8_t(std::min(vs, 255));
    master->horizontal_scroll = uint8_t(std::min(hs, 255));
    // Repainting covers the calculated fields as well, so with_calculated matters only when
    // nothing scrolled. The output is then selected again for this form and the place recomputed,
    // since its window cell depends on the scroll.
    paint_form_screen(*master);
    select_form_output(f);
    (void)form_field_screen_place(f, &place);
    scrolled = 1;
  } else if (with_calculated) {
    draw_form_calculated_fields(*master);
  }
  // The cursor after the field's text.
  RecordMarker& marker = views_state().record_marker;
  int text_end = int(text.size());
  // Numbers keep their full text length, so the cursor goes after the padded value. For other
  // types trailing blanks are left out: "abc   " puts it 3 columns in.
  if (!is_number(t)) {
    const size_t last = text.find_last_not_of(' ');
    text_end = last == std::string::npos ? 0 : int(last) + 1;
  }
  // May be the column just past a one-line place; with several lines it stays on the last column
  // of the place.
  const int cursor_col = place.col + std::min<int>(text_end, place.width - (place.lines > 1 ? 1 : 0));
  if (marker.pick_field == 0 || marker.pick_field == 1) {
    sys::select_output_window(s.view_window);
    sys::set_output_cursor_shape(marker.pick_field == 0 ? kCursorNormal : kCursorPick);
    // Clipped to the window here, while the image keeps the unclipped column.
    sys::set_output_cursor(std::min<int>(cursor_col, std::max(0, s.view_width - 1)), place.row);
    im->cursor_col = int16_t(cursor_col);
    im->cursor_row = place.row;
  }
  // The record marker and the overflow marks of an edit session.
  if (views_state().edit_session && cur) {
    const int end = place.col + place.width;
    sys::select_output_window(s.view_window);
    const bool own = &f == s.active_form && cur->field <= int(e->fields.size()) && e->fields[size_t(cur->field - 1)].rights == 3;
    if (own) {
      // The old marker has to be hidden before its state and position are overwritten, since those
      // say where it stands.
      hide_record_marker();
      marker.state = uint8_t(std::min(state, int(kShowSignedOver)));
    }
    const uint8_t neg = negative_attr(place.attr);
    // Overflow marks cover the value's last cells. In a place 8 wide at page column 10, a
    // bracketed overflow puts '*' in 16 and ')' in 17, while a minus puts '*' in 17.
    if (state == kShowMinusOver) form_put_cell(place.page_col + place.width - 1, place.page_row, neg, '*');
    else if (state == kShowSignedOver) {
      form_put_cell(place.page_col + place.width - 2, place.page_row, neg, '*');
      form_put_cell(place.page_col + place.width - 1, place.page_row, neg, ')');
    } else if (state == kShowCut && t != uint8_t(FieldTypeCode::Alpha) && t != uint8_t(FieldTypeCode::Memo)) {
      form_put_cell(place.page_col + place.width - 1, place.page_row, place.attr, '*');
    }
    // The marker stands in the column after the place, and is left out if the window ends there.
    // Position and attribute are noted so it can be taken away later.
    if (end < s.view_width) {
      const ViewsState& vs_ = views_state();
      const int image = vs_.current_image_index;
      if (image >= 0 && image < vs_.image_count) {
        sys::output_put_char(end, place.row, place.attr, kMarkerChar);
        marker.hidden = 0, marker.col = int16_t(end), marker.row = place.row, marker.attr = place.attr;
        marker.window = s.view_window;
        marker.covered_attr = place.attr;
      }
    }
  }
  sys::set_hscroll_thumb(s.view_window, master->horizontal_scroll);
  sys::set_vscroll_thumb(s.view_window, master->vertical_scroll);
  if (s.hooks.position_table_on_image) s.hooks.position_table_on_image(f.image);
  return scrolled;
}

int form_shows_field_named(int window, int form_window, std::string_view name) {
  // form_window is used if it is given (0 or more), otherwise window.
  const int image = image_of_window(form_window >= 0 ? form_window : window);
  ViewsState& vs = views_state();
  if (image < 0 || size_t(image) >= vs.images.size()) return 0;
  const FormInstance* f = static_cast<const FormInstance*>(vs.images[size_t(image)].form);
  const storage::OpenTableEntry* e = f ? form_table(*f) : nullptr;
  if (!e) return 0;
  // Only entries within both the placed count and the list are searched. The record number has no
  // name and is passed over by the range test below.
  const int placed = std::min<int>(layout_byte(*f, kFormDataPlaces), int(f->entries.size()));
  for (int i = 0; i < placed; ++i) {
    const int field = f->entries[size_t(i)].field;
    if (field >= 1 && field <= int(e->fields.size()) && name == e->fields[size_t(field - 1)].name) return 1;
  }
  return 0;
}

void form_current_place(FormPlace* out) {
  *out = FormPlace{};
  // Outside form view, or with no layout, the result stays as cleared above.
  FormInstance* f = views_state().form_view_flag ? fv().active_form : nullptr;
  if (!f || f->layout.empty()) return;
  const int placed = std::max(1, std::min<int>(layout_byte(*f, kFormDataPlaces), int(f->entries.size())));
  out->page = f->current_page;
  out->pages = int16_t(std::max(1, f->page_count));
  out->first_field_of_page = f->current_field == first_field_of_page(*f) ? 1 : 0;
  out->last_field_of_page = f->current_field == last_field_of_page(*f) ? 1 : 0;
  out->first_form_field = f->current_field <= 1 ? 1 : 0;
  out->last_form_field = f->current_field >= placed ? 1 : 0;
  const FormFieldEntry* cur = current_entry(*f);
  // Looks only at the current page: line_above and line_below tell whether a field there lies on a
  // higher or lower row than the current one.
  for (int i = first_field_of_page(*f); cur && i <= last_field_of_page(*f) && i <= placed; ++i) {
    const uint8_t row = f->entries[size_t(i - 1)].row;
    if (row < cur->row) out->line_above = 1;
    if (row > cur->row) out->line_below = 1;
  }
  // Details are counted on the master, so the answer is the same when the active form is one of
  // its details.
  FormInstance* master = form_master(*f);
  out->has_details = master->detail_count > 0 ? 1 : 0;
  out->multi_record_or_linked = form_has_region(*f) || is_linked_detail(*f) ? 1 : 0;
  out->display_only = f->display_only;
}

}  // namespace views
