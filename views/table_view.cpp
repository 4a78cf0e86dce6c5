// views/table_view.cpp: drawing table images (views/table_view.h). Rows are
// read through the table's cursor, one page per redraw, whatever the table's
// size; the cursor is put back on the image's current record afterwards so
// that later edits hit it.
#include "views/table_view.h"

#include <algorithm>
#include <cstring>

#include "storage/memo_fields.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/image_position.h"
#include "storage/stored_value.h"
#include "storage/table_convert.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_cursor.h"
#include "system/window_frame.h"
#include "system/window_geometry.h"
#include "system/window_state.h"
#include "system/system_state.h"
#include "system/window_write.h"
#include "ui/ui_state.h"
#include "views/form_view.h"
#include "views/form_view_internal.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/views_state.h"
#include "vm/format_date.h"
#include "vm/number_text.h"

namespace views {

namespace {

using storage::FieldTypeCode;
using storage::OpenTableEntry;

// Reported by draw_image_rows when the table refuses to move to a record that its own count says
// is there.
constexpr int kInternalStepFailed = 5105;
constexpr int kInternalColumn = 5106;
constexpr int kInternalType = 5107;
// A shared table's slot lock refused (keyed, unkeyed) or its lock window not
// moved while the view follows the current record.
constexpr SharedFollowErrors kFollowErrors{920, 921, 922};
constexpr int kEditMode = 129;
constexpr int kInternalCheckKind = 5104;
constexpr int kInternalCurrentCheckKind = 5108;
constexpr uint8_t kCheckMarkAttr = 0x70;
// A type code handled like Blob: its cell stays empty, and its natural width comes from the field,
// not from the column.
constexpr uint8_t kTypeBlobLike = 16;
// Decimals asked for when a number is wanted at its natural width and the column has format code
// 0; any other code uses the column's own decimals.
constexpr int kNaturalDecimals = 13;
constexpr int kCreateMode = 132, kRestructureMode = 133, kCoEditMode = 130;
constexpr int kStructureHelpColumn = 52;  // screen column where the field-types help begins
constexpr int kStructureWideWindow = 80, kStructureLastColumn = 77;

// Borrowed pointers into the views state and the open table, filled by view_of and meant for one
// call. Nothing here is owned, and im goes stale if the images vector is resized.
struct View {
  ImageRecord* im = nullptr;
  OpenTableEntry* e = nullptr;
  int n = 0;      // field count
  int w = 0;      // inner width of the window
  mutable bool marks_failed = false;  // a check kind without a mark was reported in this drawing
};

// Every drawing and query function starts here. When it returns false, v may be only partly
// filled, so callers leave without reading it.
bool view_of(int image, View* v) {
  ViewsState& st = views_state();
  if (image < 0 || image >= st.image_count || size_t(image) >= st.images.size()) return false;
  v->im = &st.images[size_t(image)];
  v->e = storage::open_table_entry(v->im->table_slot);
  // One column per field plus one for the record number: a table of 5 fields needs 6 columns.
  // Because this is checked here, later code can index columns 0 to n without further tests.
  if (!v->e || v->im->columns.size() != v->e->fields.size() + 1) return false;
  v->n = int(v->e->fields.size());
  const sys::WindowDescriptor* d = sys::window_descriptor(v->im->window);
  v->w = d ? d->inner_width : v->im->width;
  return true;
}

bool drawable(const View& v) {
  const sys::WindowSlot* s = sys::window_slot(v.im->window);
  return s && s->descriptor && !s->pseudo && sys::window_is_drawable_now(v.im->window);
}

// A kept layout may hold any places: a column ending before it starts is empty.
int span_of(const ImageColumn& c) { return std::max(0, c.last - c.first + 1); }

// Writers clipped to the window's inner width.
void put(const View& v, int col, int row, uint8_t attr, uint8_t ch) {
  // Only the column is clipped. Rows are kept in range by the callers, which stay below
  // rows_shown.
  if (col >= 0 && col < v.w) sys::output_put_char(col, row, attr, ch);
}
void put_text(const View& v, int col, int row, uint8_t attr, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) put(v, col + int(i), row, attr, uint8_t(s[i]));
}
void fill(const View& v, int col, int row, uint8_t attr, uint8_t ch, int count) {
  for (int i = 0; i < count; ++i) put(v, col + i, row, attr, ch);
}

bool is_text_type(uint8_t t) {
  return t == uint8_t(FieldTypeCode::Alpha) || t == uint8_t(FieldTypeCode::Memo) ||
         t == uint8_t(FieldTypeCode::Blob) || t == uint8_t(FieldTypeCode::Unsupported) || t == kTypeBlobLike;
}
bool is_number_type(uint8_t t) { return t == uint8_t(FieldTypeCode::Currency) || t == uint8_t(FieldTypeCode::Number); }

// Gives 0 for the record-number column, whose field is n + 1, so that it matches none of the type
// tests.
uint8_t field_type(const View& v, int column) {
  const int f = v.im->columns[size_t(column)].field;
  return f >= 1 && f <= v.n ? v.e->fields[size_t(f - 1)].type : 0;
}

// The row of an image's area that shows a record; 0 when it is not shown.
int row_of_record(const ImageRecord& im, int32_t rec) {
  // Row 0 is the heading, so records take rows 1 to rows_shown - 1. With first_shown 11 and
  // rows_shown 10, record 13 is on row 3, while record 20 would need row 10 and gives 0.
  const int32_t r = rec - im.first_shown + 1;
  return r >= 1 && r < im.rows_shown ? int(r) : 0;
}

// Moves the table to record n in the view's order.
int goto_record(const View& v, int32_t n) {
  // An active index makes n a position in index order; without one it is the table's own record
  // number.
  const int16_t t = v.im->table_slot;
  if (v.e->active_index >= 0) return storage::index_goto_record(t, n);
  return storage::goto_record_number(t, n);
}
// Moves one record on in the same order goto_record uses, so it is right only after the cursor has
// been placed by goto_record.
int step_record(const View& v) {
  const int16_t t = v.im->table_slot;
  if (v.e->active_index >= 0) return storage::index_next_record(t);
  return storage::next_record(t);
}

// True for the one record whose values must come from edit_buffer: the current record, held, with
// a buffer that is not empty. The table still has its stored values.
bool under_edit(const ImageRecord& im, int32_t rec) {
  return im.record_held && rec == im.current_record && !im.edit_buffer.empty();
}

// The text ends at the first zero byte, or at n when the field is filled to its full width and has
// no zero.
std::string alpha_text(const uint8_t* p, size_t n) {
  const void* nul = std::memchr(p, 0, n);
  return std::string(reinterpret_cast<const char*>(p), nul ? size_t(static_cast<const uint8_t*>(nul) - p) : n);
}

// The state is read off the formatted text: a negative value shown without '-' counts as signed.
// hide_record_marker later uses the state to know which cells the overflow marks took.
FieldDisplayState negative_state(const std::string& text, bool overflow) {
  const bool minus = text.find('-') != std::string::npos;
  if (minus) return overflow ? kShowMinusOver : kShowMinus;
  return overflow ? kShowSignedOver : kShowSigned;
}

// Formats one field of a record for both drawing and editing. A negative width asks for the
// natural width, and a blank value gives empty text. attr is written only for negative numbers, so
// the caller must set it beforehand.
FieldDisplayState format_record_value(const View& v, const ImageColumn& c, const uint8_t* record, int width,
                                      std::string* text, uint8_t* attr) {
  text->clear();
  // The record-number column has field n + 1 and ends here with empty text; callers that want the
  // number write it themselves.
  if (c.field < 1 || c.field > v.n) return kShowFits;
  const storage::FieldDescriptor& f = v.e->fields[size_t(c.field - 1)];
  // A field with rights 0 shows as empty, so its value never leaves this function.
  if (f.rights == 0 || !record) return kShowFits;
  const uint8_t* p = record + f.offset;
  const bool natural = width < 0;
  // The text part of a Memo inside the record is 10 bytes shorter than the field: a width of 30
  // gives 20 characters. Types that are not text take the column's width.
  if (natural) width = is_text_type(f.type) ? (f.type == uint8_t(FieldTypeCode::Memo) ? f.width - 10 : f.width)
                                            : c.column_width;
  switch (f.type) {
    case uint8_t(FieldTypeCode::Alpha):
    case uint8_t(FieldTypeCode::Unsupported):
    case uint8_t(FieldTypeCode::Memo): {
      const size_t part = f.type == uint8_t(FieldTypeCode::Memo) ? size_t(std::max(f.width - 10, 0)) : f.width;
      *text = alpha_text(p, part);
      // A Memo counts as cut when its full length exceeds the part kept in the record, even if
      // that part fits the column. The length call takes a field index from zero, hence field - 1.
      const bool more = f.type == uint8_t(FieldTypeCode::Memo) &&
                        storage::blob_field_length(v.im->table_slot, record, c.field - 1) > text->size();
      if (int(text->size()) > width || more) {
        text->resize(std::min<size_t>(text->size(), size_t(std::max(width, 0))));
        return kShowCut;
      }
      return kShowFits;
    }
    case uint8_t(FieldTypeCode::Blob):
    case kTypeBlobLike: return kShowFits;
    case uint8_t(FieldTypeCode::Date): {
      if (storage::stored_is_blank(p, 4)) return kShowFits;
      // Format codes 0 to 3 select styles 1, 5, 9 and 12; a higher code falls back to style 1.
      static constexpr int kStyles[4] = {1, 5, 9, 12};
      const int style = c.format_code <= 3 ? kStyles[c.format_code] : 1;
      (void)vm::format_date(storage::stored_long_value(p), text, vm::format_word_date(width, vm::kAlignLeft, 0, style));
      return kShowFits;
    }
    case uint8_t(FieldTypeCode::Short): {
      if (storage::stored_is_blank(p, 2)) return kShowFits;
      // stored_to_short converts in place, so it works on a copy; converting p itself would change
      // the record in the table's or the image's buffer.
      uint8_t b[2] = {p[0], p[1]};
      storage::stored_to_short(b);
      const int16_t x = int16_t(b[0] | b[1] << 8);
      const int r = vm::format_short(x, text, vm::format_word_short(width, vm::kAlignRight, 0, 0, 0, false));
      // The image's index is recovered from its position in the images vector, so v.im must point
      // into that vector and not at a copy.
      if (x < 0) {
        *attr = table_view_look(int(v.im - views_state().images.data())).negative;
        return negative_state(*text, r == vm::kFormatOverflow);
      }
      return kShowFits;
    }
    case uint8_t(FieldTypeCode::Currency):
    case uint8_t(FieldTypeCode::Number): {
      if (storage::stored_is_blank(p, 8)) return kShowFits;
      const double x = storage::stored_double_value(p);
      const bool currency = f.type == uint8_t(FieldTypeCode::Currency);
      int flags = 0, sign = 0;
      bool strip = false;
      // The code sets the flags, and the field type decides the rest. Code 0 on Currency gives
      // flag 1 with strip, and code 1 gives flag 1 without it. An unknown code gives Currency flag
      // 8 and a Number no flag but strip.
      switch (c.format_code) {
        case 0: flags = currency ? 1 : 0, strip = true; break;
        case 1: flags = 1; break;
        case 2: flags = 8, sign = 2; break;
        case 3: flags = 16; break;
        default: flags = currency ? 8 : 0, strip = !currency; break;
      }
      int r;
      // At natural width a Currency value also goes through format_number, always with strip on,
      // so the editor gets the digits without the column's fixed decimals.
      if (natural) {
        const int dec = c.format_code ? c.decimals : kNaturalDecimals;
        r = vm::format_number(x, text, vm::format_word_number(width, dec, vm::kAlignRight, 0, flags, sign, true), 0);
      } else if (currency) {
        r = vm::format_currency(x, text, vm::format_word_currency(width, c.decimals, vm::kAlignRight, 0, flags, sign, strip));
      } else {
        r = vm::format_number(x, text, vm::format_word_number(width, c.decimals, vm::kAlignRight, 0, flags, sign, strip), 0);
      }
      if (x < 0) {
        *attr = table_view_look(int(v.im - views_state().images.data())).negative;
        return negative_state(*text, r == vm::kFormatOverflow);
      }
      return kShowFits;
    }
    default: view_internal_error(kInternalType); return kShowFits;
  }
}

// The heading's first column: the table's name upper-cased in last - first + 2 cells.
void draw_name_heading(const View& v, const TableViewLook& look, int row) {
  const ImageColumn& c = v.im->columns[0];
  std::string name = table_file_name(v.im->table_slot, "", 2);
  // Only a to z are changed; accented letters and other bytes stay as they are.
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  // One cell more than the column's span, to cover the blank after the record number. The clamp
  // below handles a layout whose column ends before it starts.
  const int cells = c.last - c.first + 2;
  name.resize(size_t(std::max(cells, 0)), char(look.head_fill));
  put_text(v, v.im->left_origin, row, look.heading, name);
}

// An odd cell goes to the right: 4 characters in a width of 9 leave 5 cells, 2 before and 3 after.
// Text too long for the width loses its end.
std::string centred(const std::string& s, int width, char pad) {
  if (int(s.size()) >= width) return s.substr(0, size_t(std::max(width, 0)));
  const int left = (width - int(s.size())) / 2;
  std::string r(size_t(left), pad);
  r += s;
  r.resize(size_t(width), pad);
  return r;
}

// Record row cells of one column of a record (or blank when rec is 0).
void draw_cell(const View& v, int column, int row, int32_t rec, const TableViewLook& look) {
  const ImageColumn& c = v.im->columns[size_t(column)];
  const int p = column_place(int(v.im - views_state().images.data()), column);
  const int span = span_of(c);
  // A column starting past the window's right edge has nothing to show; one that only runs over it
  // is clipped cell by cell in put.
  if (p >= v.w) return;
  std::string text;
  uint8_t attr = look.rows;
  if (rec > 0 && (column == 0 || c.field == v.n + 1)) {  // a kept layout may show the number elsewhere too
    text = std::to_string(rec);
    // Right-aligns the number: record 42 in a value_width of 6 gets four blanks before it.
    if (int(text.size()) < c.value_width) text.insert(0, size_t(c.value_width) - text.size(), ' ');
  } else if (rec > 0) {
    // The table's cursor must already stand on rec unless the record is under edit, because the
    // pointer is that of the table's current record, whichever it is.
    const uint8_t* record = under_edit(*v.im, rec) ? v.im->edit_buffer.data()
                                                   : storage::refresh_record_pointer(v.im->table_slot);
    (void)format_record_value(v, c, record, c.value_width, &text, &attr);
  }
  // value_width can be larger than the span, so the text is cut to the cells the column really
  // has. Padding then fills the span exactly, which wipes whatever the cell showed before.
  if (int(text.size()) > span) text.resize(size_t(span));
  const size_t pad = size_t(span) - text.size();
  if (c.alignment == 1 && column != 0) text.insert(0, pad, ' ');
  else text.append(pad, ' ');
  put_text(v, p, row, attr, text);
}

bool is_query_form(const ImageRecord& im) { return im.table_slot >= 0 && im.form_number > 100; }

// A query form's check mark of a field column in the two cells before it;
// false (and the internal error) for a kind no mark has.
bool draw_check_mark(const View& v, int column, int y, int unknown_kind_error) {
  const ImageRecord& im = *v.im;
  ImageServiceHooks& h = image_service_hooks();
  // Without the hook no mark can be chosen; sys::hook_unfilled gets the hook's name and its result
  // is returned.
  if (!h.query_check_kind) return sys::hook_unfilled("image_services.query_check_kind");
  uint8_t marks[2];
  if (!query_check_marks(h.query_check_kind(int(&im - views_state().images.data()), im.columns[size_t(column)].field),
                         marks)) {
    view_internal_error(unknown_kind_error);
    return false;
  }
  // The grid leaves two blank cells between the separator and the value, and the marks go there.
  const int p = column_place(int(&im - views_state().images.data()), column);
  put(v, p - 2, y, kCheckMarkAttr, marks[0]);
  put(v, p - 1, y, kCheckMarkAttr, marks[1]);
  return true;
}

void draw_row(const View& v, int row, int32_t rec, int from_column, const TableViewLook& look) {
  const int y = v.im->top_origin + row;
  if (v.im->first_column == 0 && from_column == 0) draw_cell(v, 0, y, rec, look);
  // Columns scrolled off to the left are skipped. Column 0 is drawn above, and only when the view
  // starts with it.
  for (int col = std::max<int>({1, v.im->first_column, from_column}); col <= v.n; ++col) {
    // The separator stands three cells before the value, so a column whose separator lies past the
    // edge ends the row, as do all after it.
    if (column_place(int(v.im - views_state().images.data()), col) - 3 >= v.w) break;
    draw_cell(v, col, y, rec, look);
    // After one kind without a mark, marks_failed stops further attempts, so one drawing of many
    // rows reports the error once.
    if (rec > 0 && is_query_form(*v.im) && !v.marks_failed && !draw_check_mark(v, col, y, kInternalCheckKind))
      v.marks_failed = true;
  }
}

}  // namespace

// Kinds 0 to 4 and 10 to 14 are accepted, and the second group has the same marks: kind 12 becomes
// 2 and gives 251 and '+'. For any other kind the result is false and marks is left untouched.
bool query_check_marks(int kind, uint8_t marks[2]) {
  static constexpr uint8_t kMarks[5][2] = {{' ', ' '}, {251, ' '}, {251, '+'}, {251, 31}, {'G', ' '}};
  const int k = kind >= 10 ? kind - 10 : kind;
  if (kind < 0 || k > 4 || (kind > 4 && kind < 10)) return false;
  marks[0] = kMarks[k][0];
  marks[1] = kMarks[k][1];
  return true;
}

// An image without a window descriptor keeps the default look; only the heading and the separator
// characters are still worked out for it.
TableViewLook table_view_look(int image) {
  TableViewLook look;
  const ViewsState& st = views_state();
  if (image >= 0 && size_t(image) < st.images.size()) {
    if (const sys::WindowDescriptor* d = sys::window_descriptor(st.images[size_t(image)].window)) {
      // The colours follow the window's fill: the heading its reverse, the
      // marker brighter, negative numbers red on the same background.
      look.fill = look.rows = look.grid = d->a.style;
      // Flips the intensity bit: style 0x1F gives marker 0x17.
      look.marker = uint8_t(d->a.style ^ 0x08);
      // Swaps the three colour bits of foreground and background and keeps the intensity and blink
      // bits in place: marker 0x17 becomes 0x71.
      look.locked = uint8_t(((look.marker & 0x07) << 4) | ((look.marker >> 4) & 0x07) | (look.marker & 0x88));
      // Keeps the background half and puts 4 in the foreground: 0x1F becomes 0x14.
      look.negative = uint8_t((d->a.style & 0xF0) | 0x04);
    }
  }
  look.heading = uint8_t(((look.grid & 0x07) << 4) | ((look.grid >> 4) & 0x07) | (look.grid & 0x88));
  if (storage::kFormatVersion != 9) {
    look.head_separator = 0xD1, look.head_close = 0xB8, look.head_fill = 0xCD, look.row_separator = 0xB3;
  }
  return look;
}

// Turns a layout column into a window column under the present scroll. A scrolled view keeps three
// cells at the left for the separator and two blanks: if the first shown column starts at 20, the
// one at 34 lands on 17 with left_origin 0. Indexes are not checked, so the caller must have
// passed view_of.
int column_place(int image, int column) {
  const ImageRecord& im = views_state().images[size_t(image)];
  const int first = im.columns[size_t(im.first_column)].first;
  return im.columns[size_t(column)].first - first + (im.first_column != 0 ? 3 : 0) + im.left_origin;
}

// Draws the heading and, in the record rows, only the cells between and after the columns. The
// value cells are not touched; draw_image_rows fills them.
void draw_image_header(int image) {
  View v;
  if (!view_of(image, &v) || !drawable(v)) return;
  const TableViewLook look = table_view_look(image);
  sys::select_output_window(v.im->window);
  const int head = v.im->top_origin;
  if (v.im->first_column == 0) draw_name_heading(v, look, head);
  // end is kept at the first cell to the right of what has been drawn, and the fill after the loop
  // clears from there to the edge.
  int end = v.im->left_origin;
  if (v.im->first_column == 0) end += span_of(v.im->columns[0]) + 1;
  for (int col = std::max<int>(1, v.im->first_column); col <= v.n; ++col) {
    const ImageColumn& c = v.im->columns[size_t(col)];
    const int p = column_place(image, col);
    if (p - 3 >= v.w) {
      // Setting end to the window's width makes the fill after the loop draw nothing.
      end = v.w;
      break;
    }
    put(v, p - 3, head, look.heading, look.head_separator);
    const std::string name = c.field >= 1 && c.field <= v.n ? v.e->fields[size_t(c.field - 1)].name : "#";
    // The name is centred over the two cells before the value, the value and the one after it: a
    // column from 10 to 17 has 8 value cells and 11 heading cells.
    put_text(v, p - 2, head, look.heading, centred(name, c.last - c.first + 4, char(look.head_fill)));
    end = p + span_of(c) + 1;
    if (col == v.n) put(v, end, head, look.heading, look.head_close), ++end;
  }
  fill(v, end, head, look.fill, ' ', v.w - end);
  const int mode = sys::system_state().startup.interface_mode;
  // In these two modes only the last image of the list is the structure image; the others get
  // their rows cleared to the edge.
  const bool structure_image = (mode == kCreateMode || mode == kRestructureMode) && image == views_state().image_count - 1;
  const sys::WindowDescriptor* d = sys::window_descriptor(v.im->window);
  const int origin = d ? d->a.origincol + 1 : 0;  // screen column of the window's first inner cell
  // The grid of the record rows.
  for (int row = 1; row < v.im->rows_shown; ++row) {
    const int y = head + row;
    int tail = v.im->left_origin;
    if (v.im->first_column == 0) {
      tail += span_of(v.im->columns[0]);
      put(v, tail++, y, look.rows, ' ');
    }
    for (int col = std::max<int>(1, v.im->first_column); col <= v.n; ++col) {
      const ImageColumn& c = v.im->columns[size_t(col)];
      const int p = column_place(image, col);
      if (p - 3 >= v.w) {
        tail = v.w;
        break;
      }
      put(v, p - 3, y, look.grid, look.row_separator);
      put(v, p - 2, y, look.rows, ' ');
      put(v, p - 1, y, look.rows, ' ');
      put(v, p + span_of(c), y, look.rows, ' ');
      tail = p + span_of(c) + 1;
      if (col == v.n) put(v, tail++, y, look.grid, look.row_separator);
    }
    if (!structure_image) {
      fill(v, tail, y, look.fill, ' ', v.w - tail);
      continue;
    }
    // The structure image of Create and Restructure: its field-types help
    // stands to the right of screen column 52 and stays.
    fill(v, tail, y, look.fill, ' ', std::min(v.w, kStructureHelpColumn - origin) - tail);
    // Only a window with an inner width of 78 reaches this column. Subtracting origin turns the
    // screen column into a window column: 77 becomes 76 when the window's first inner cell is at
    // 1.
    if (v.w == kStructureWideWindow - 2) put(v, kStructureLastColumn - origin, y, look.fill, ' ');
  }
}

// Redraws from from_record down and from from_column rightwards, so a change can spare the rows
// above it. Rows past the last record are drawn blank, which removes what stood there.
void draw_image_rows(int image, int32_t from_record, int from_column) {
  View v;
  if (!view_of(image, &v) || !drawable(v)) return;
  const TableViewLook look = table_view_look(image);
  sys::select_output_window(v.im->window);
  const int32_t count = image_record_count(image);
  const int32_t in_table = int32_t(storage::table_record_count(v.im->table_slot));
  // A new record in hand is drawn from the image's buffer at its place and
  // pushes the table's records after it one row down.
  const int32_t held = held_new_record(image);
  // With first_shown 11, record 13 starts at row 3, and a record above the view, such as 5, starts
  // at row 1.
  const int first_row = std::max(1, int(from_record - v.im->first_shown + 1));
  int32_t positioned = 0;  // the table's record the cursor stands on, 0 not yet
  for (int row = first_row; row < v.im->rows_shown; ++row) {
    const int32_t rec = v.im->first_shown + row - 1;
    // With a new record held at 4, row record 5 is the table's record 4, row record 6 its record
    // 5, and so on. Records before the held one keep their numbers.
    const int32_t at = held > 0 && rec > held ? rec - 1 : rec;
    if (v.im->first_shown < 1 || rec > count) {
      draw_row(v, row, 0, from_column, look);
      continue;
    }
    // The held record is drawn without moving the cursor and without changing positioned, so the
    // next row can still step on from the table record above it.
    if (rec == held) {
      draw_row(v, row, rec, from_column, look);
      continue;
    }
    if (at > in_table) {
      draw_row(v, row, 0, from_column, look);
      continue;
    }
    // The first row read needs a full move; later ones follow their predecessor and only step,
    // which keeps a page to one search.
    if (positioned == 0 || at != positioned + 1) {
      if (goto_record(v, at) != storage::kMoveDone) {
        // The rows below keep their old contents after a failure, but the loop is left with break
        // so that the cursor is still put back.
        view_internal_error(kInternalStepFailed);
        break;
      }
    } else if (step_record(v) != storage::kMoveDone) {
      view_internal_error(kInternalStepFailed);
      break;
    }
    positioned = at;
    draw_row(v, row, rec, from_column, look);
  }
  // A current record past the table's end is a new one with no place in the table, so there is
  // nothing to go back to.
  if (v.im->current_record >= 1 && v.im->current_record <= int32_t(storage::table_record_count(v.im->table_slot)))
    (void)goto_record(v, v.im->current_record);
}

void redraw_image(int image) {
  View v;
  if (!view_of(image, &v)) return;
  draw_image_rows(image, v.im->first_shown, 0);
}

void redraw_image_if_open(int image) {
  View v;
  if (!view_of(image, &v)) return;
  // The header goes first: it blanks the two cells before each column, where a query form's check
  // marks stand, and would wipe them if drawn after the rows.
  draw_image_header(image);
  redraw_image(image);
}

// Formats the record the table's cursor stands on, which need not be the image's current record;
// format_current_field covers that difference for a record in hand.
FieldDisplayState format_image_field(int image, int column, int width, std::string* text, uint8_t* attr) {
  View v;
  text->clear();
  if (!view_of(image, &v)) return kShowFits;
  if (column < 0 || column > v.n) {
    view_internal_error(kInternalColumn);
    return kShowFits;
  }
  const ImageColumn& c = v.im->columns[size_t(column)];
  if (c.field == v.n + 1) {
    *text = std::to_string(v.e->record_number);
    return kShowFits;
  }
  // A new record in hand past the table's last one has no cursor place of
  // its own: its fields are the edit buffer's, never the last record's.
  const bool past_end = v.im->current_record > int32_t(storage::table_record_count(v.im->table_slot));
  // In a table of 10 records a new record 11 leaves the cursor on some stored record, so the
  // second test looks at the image's current record instead.
  const bool edited = under_edit(*v.im, v.e->record_number) || (past_end && under_edit(*v.im, v.im->current_record));
  const uint8_t* record = edited ? v.im->edit_buffer.data() : storage::refresh_record_pointer(v.im->table_slot);
  return format_record_value(v, c, record, width, text, attr);
}

namespace {

// The current record's value of a column: a record in hand from the
// image's buffer wherever the table's cursor stands (a key search may have
// left it on another record), any other from the table's current record.
FieldDisplayState format_current_field(int image, int column, int width, std::string* text, uint8_t* attr) {
  View v;
  if (!view_of(image, &v) || !under_edit(*v.im, v.im->current_record) || column < 0 || column > v.n)
    return format_image_field(image, column, width, text, attr);
  const ImageColumn& c = v.im->columns[size_t(column)];
  if (c.field == v.n + 1) {
    *text = std::to_string(v.im->current_record);
    return kShowFits;
  }
  return format_record_value(v, c, v.im->edit_buffer.data(), width, text, attr);
}

}  // namespace

// Changes only first_shown and, from 0, current_record. It draws nothing and returns 1 when the
// view must be drawn again.
int scroll_to_current_record(int image) {
  View v;
  if (!view_of(image, &v) || !drawable(v) || views_state().record_marker.pick_field == 1) return 0;
  ImageRecord& im = *v.im;
  const int32_t before = im.first_shown;
  if (im.current_record == 0 && image_record_count(image) > 0) im.current_record = 1;
  if (im.first_shown == 0 && im.current_record > 0) im.first_shown = 1;
  // Scrolls by the least amount that brings the record into view, as update_image_view does.
  if (im.current_record < im.first_shown) im.first_shown = im.current_record;
  else if (im.current_record > im.first_shown + im.rows_shown - 2)
    im.first_shown = std::max(1, im.current_record - std::max<int>(im.rows_shown, 2) + 2);
  return im.first_shown != before ? 1 : 0;
}

// Brings the whole view in line with the current record and column: scrolls, moves the table's
// cursor, formats the field, redraws if needed, then places the text cursor, marker and scroll
// bars. The order matters, since each step uses the positions left by the one before.
void update_image_view(int image) {
  View v;
  if (ui::ui_state().focus != ui::kFocusWorkspace || !view_of(image, &v)) return;
  ImageRecord& im = *v.im;
  // goto_record and step_record choose their order by active_index, so it must be the image's
  // before any move below.
  v.e->active_index = im.view_index;
  const int32_t count = image_record_count(image);
  if (count == 0) im.current_record = 0, im.first_shown = 0;
  bool rows_changed = false, cols_changed = false;
  // Vertical.
  if (im.current_record < im.first_shown) {
    im.first_shown = im.current_record;
    rows_changed = true;
  } else if (im.current_record > im.first_shown + im.rows_shown - 2) {
    // The heading takes one of rows_shown, so 10 rows show 9 records. With current record 12 the
    // view starts at 12 - 10 + 2 = 4 and ends at 12. Taking at least 2 rows keeps first_shown from
    // passing the current record.
    im.first_shown = std::max(1, im.current_record - std::max<int>(im.rows_shown, 2) + 2);
    rows_changed = true;
  }
  // Horizontal.
  if (im.current_column < im.first_column) {
    im.first_column = im.current_column;
    cols_changed = true;
  } else if (column_place(image, im.current_column) + span_of(im.columns[size_t(im.current_column)]) - 1 >=
             v.w - 1) {
    // Walks left from the current column, counting its span plus 4 cells for separator and blanks,
    // while the sum stays below the window's width. With width 40 and spans of 10, two columns
    // make 28 and a third would make 42, so the view starts one column before the current one.
    int sum = 0, col = im.current_column;
    int last_added = col;
    while (col > 0) {
      const int add = span_of(im.columns[size_t(col)]) + 4;
      if (sum + add >= v.w) break;
      sum += add;
      last_added = col;
      --col;
    }
    const int want = std::max(1, last_added);
    if (want != im.first_column) {
      im.first_column = int16_t(want);
      cols_changed = true;
    }
  }
  // The table on the current record: a shared table through the image, so
  // another user's change is seen.
  const bool on_record = count > 0 && im.current_record >= 1 &&
                         im.current_record <= int32_t(storage::table_record_count(im.table_slot));
  if (on_record) {
    if (storage::share::shared_table_slot(im.table_slot) >= 0 && im.lock_entry >= 0 && !im.record_held &&
        sys::system_state().startup.interface_mode != kEditMode) {
      // The shared image is told the present rows before follow_shared_table runs, because the
      // scrolling above may have changed them.
      if (storage::share::CoeditImage* ci = storage::share::coedit_image(im.lock_entry)) {
        ci->rows_shown = im.rows_shown;
        ci->first_shown = std::max(1, im.first_shown);
      }
      (void)follow_shared_table(image, kFollowErrors);
    } else {
      (void)goto_record(v, im.current_record);
    }
  }
  // Fetched only after the move, since following or moving can change which record is current.
  const uint8_t* rec = on_record ? storage::refresh_record_pointer(im.table_slot) : nullptr;
  // record_buffer follows the table only while no record is held; during an edit it stays as it
  // was. The copy is bounded by the smaller of buffer and record.
  if (rec && !im.record_held) std::memcpy(im.record_buffer.data(), rec, std::min<size_t>(im.record_buffer.size(), storage::table_record_size(im.table_slot)));
  // A window that cannot be drawn now still had its scroll position, table cursor and record
  // buffer brought up to date above.
  if (!drawable(v)) return;
  ImageColumn& cur = im.columns[size_t(im.current_column)];
  int x = column_place(image, im.current_column);
  v.e->current_field = uint8_t(std::min<int>(cur.field, 255));
  std::string text;
  uint8_t attr = 0;
  // The state found here decides below where the text cursor goes and which cells the overflow
  // marks take.
  const FieldDisplayState state =
      on_record || held_new_record(image) == im.current_record
          ? format_current_field(image, im.current_column, cur.value_width, &text, &attr)
          : kShowFits;
  // A value that would pass the window's edge is narrowed, and the columns
  // after it move left with it; the layout stays so until it is reloaded.
  const int limit = v.w + im.left_origin - 1 - (im.left_origin != 0 ? 1 : 0);
  // With limit 77, a value of width 10 at column 70 juts out by 3. The column then ends 3 cells
  // earlier and each later column moves 3 to the left. Column 0 is never narrowed.
  const int jut = x + cur.value_width - limit;
  if (jut > 0 && im.current_column != 0) {
    cur.last = int16_t(cur.last - jut);
    // cur.last has already been reduced, so the lower bound is the new, shorter span.
    cur.value_width = uint8_t(std::max(cur.value_width - jut, span_of(cur)));
    for (size_t i = size_t(im.current_column) + 1; i < im.columns.size(); ++i) {
      im.columns[i].first = int16_t(im.columns[i].first - jut);
      im.columns[i].last = int16_t(im.columns[i].last - jut);
    }
    cols_changed = true;
  }
  // The marker drawn for the field before is taken off first, by that
  // field's own display state and before any row is drawn again: undone
  // later, its marks would blank a character of a value drawn since.
  if (views_state().record_marker.window == im.window) hide_record_marker();
  // Scrolling through records leaves the heading as it is, so it is redrawn only when columns
  // moved or changed width.
  if (rows_changed || cols_changed) {
    if (cols_changed) draw_image_header(image);
    draw_image_rows(image, im.first_shown, 0);
    x = column_place(image, im.current_column);
  }
  // The cursor: after the record-number column, else by the display state.
  const uint8_t type = field_type(v, im.current_column);
  int cx = x;
  if (im.current_column == 0) {
    cx = x + span_of(cur);
  } else {
    // If a cut Memo were stored as cut, hide_record_marker would blank the cell before the marker,
    // which for a Memo holds a character of its text.
    if (!(state == kShowCut && type == uint8_t(FieldTypeCode::Memo))) views_state().record_marker.state = state;
    const bool edit = views_state().edit_session;
    // The cursor goes to the start of a value that is not shown whole. The test state >
    // kShowSigned relies on the enum's order, so a new state must be placed in it with care.
    const bool at_start = state == kShowSpecial || (edit && (state == kShowCut || state > kShowSigned)) ||
                          (!edit && state == kShowCut && (type == uint8_t(FieldTypeCode::Alpha) || type == uint8_t(FieldTypeCode::Memo)));
    if (!at_start) {
      // Numbers put the cursor after the column's last value cell; other types after the last
      // character that is not blank, or at the start when the text is empty.
      if (is_number_type(type)) cx = x + cur.value_width;
      else {
        const size_t end = text.find_last_not_of(' ');
        cx = x + (end == std::string::npos ? 0 : int(end) + 1);
      }
    }
  }
  // A record that is not in view gives row 0, which is the heading, so the first record row is
  // used instead.
  im.cursor_col = int16_t(cx);
  im.cursor_row = int16_t(im.top_origin + std::max(1, row_of_record(im, im.current_record)));
  sys::select_output_window(im.window);
  sys::set_output_cursor(im.cursor_col, im.cursor_row);
  // The record marker of an edit session.
  if (views_state().edit_session && im.form_number <= 100 && im.edit_state < 2 &&
      views_state().current_image_index == image && im.current_column != 0 && cur.field <= v.n &&
      v.e->fields[size_t(cur.field - 1)].rights == 3) {
    const TableViewLook look = table_view_look(image);
    // The marker takes the cell just after the value; the overflow marks go into the value's own
    // last cells before it.
    const int end = x + cur.value_width;
    sys::select_output_window(im.window);
    // With end at 30, a minus overflow puts '*' at 29, while a signed one puts '*' at 28 and ')'
    // at 29. hide_record_marker undoes these same cells, so the two must be changed together.
    if (state == kShowMinusOver) put(v, end - 1, im.cursor_row, look.negative, '*');
    else if (state == kShowSignedOver) put(v, end - 2, im.cursor_row, look.negative, '*'), put(v, end - 1, im.cursor_row, look.negative, ')');
    else if (state == kShowCut && !(type == uint8_t(FieldTypeCode::Alpha) || type == uint8_t(FieldTypeCode::Memo)))
      put(v, end - 1, im.cursor_row, look.rows, '*');
    show_record_marker(end, im.cursor_row, look.marker);
    // Set after the call, because show_record_marker may first take off an older marker, and that
    // one must be painted over with its own attribute.
    views_state().record_marker.covered_attr = state >= kShowMinusOver ? look.negative : look.rows;
  }
  show_record_position();
  (void)sys::set_window_hscroll_range(im.window, v.n + 1);
  sys::set_hscroll_thumb(im.window, im.first_column);
  (void)sys::set_window_vscroll_range(im.window, count);
  // The thumb counts from zero while records count from one: first_shown 1 gives 0, and an empty
  // table stays at 0.
  sys::set_vscroll_thumb(im.window, std::max(0, im.first_shown - 1));
}

// Draws the one marker the program keeps and takes the former one off first. Nothing happens
// without a current image or in a lookup help image.
void show_record_marker(int col, int row, uint8_t attr) {
  RecordMarker& m = views_state().record_marker;
  const int16_t image = views_state().current_image_index;
  if (image < 0 || image >= views_state().image_count) return;
  const ImageRecord& im = views_state().images[size_t(image)];
  if (im.kind == kImageLookupHelp) return;
  // The high bit asks for a repaint at the stored place, and the old marker is not hidden first
  // because it is the same one. A real column must therefore stay below 0x8000.
  if (col & 0x8000) {
    col = m.col, row = m.row, attr = m.attr;
  } else if (!m.hidden) {
    hide_record_marker();
  }
  // In CoEdit a record the image holds locked shows its marker in the lock colour.
  const bool locked = sys::system_state().startup.interface_mode == kCoEditMode && im.record_lock_state != 0;
  const int16_t window = views_state().form_view_flag && im.form_window >= 0 ? im.form_window : im.window;
  sys::select_output_window(window);
  sys::output_put_char(col, row, locked ? table_view_look(image).locked : attr, kMarkerChar);
  // The attribute stored is the one asked for, not the lock colour, so a repaint after the lock is
  // released goes back to the normal colour.
  m.hidden = 0, m.col = int16_t(col), m.row = int16_t(row), m.attr = attr, m.window = window;
}

void repaint_record_marker() {
  const RecordMarker& m = views_state().record_marker;
  if (!m.hidden) show_record_marker(0x8000, 0, 0);
}

void hide_record_marker() {
  RecordMarker& m = views_state().record_marker;
  if (m.hidden) return;
  // The marker's window is gone, so there is no cell to restore and the record is simply reset.
  if (!sys::window_descriptor(m.window)) {
    m = RecordMarker{};
    return;
  }
  sys::select_output_window(m.window);
  sys::output_put_char(m.col, m.row, m.covered_attr, ' ');
  // Moves the closing parenthesis back to where '*' stood and blanks the last cell: with the
  // marker at 30, ')' goes to 28 and 29 becomes blank.
  if (m.state == kShowSignedOver) {
    sys::output_put_char(m.col - 2, m.row, m.covered_attr, ')');
    sys::output_put_char(m.col - 1, m.row, m.covered_attr, ' ');
  } else if (m.state == kShowMinusOver || m.state == kShowCut) {
    sys::output_put_char(m.col - 1, m.row, m.covered_attr, ' ');
  }
  // Makes a second call do nothing; drawing again would blank cells that may hold new values by
  // then.
  m.hidden = 1;
}

namespace {

// In form view the current field is the active form's.
bool form_field_text_of(bool whole, CurrentFieldText* out) {
  FormInstance* f = form_view_state().active_form;
  if (!f) return false;
  FormFieldPlace place;
  int state = kShowFits;
  const bool ok = whole ? form_field_text(*f, &out->text, &place) : form_field_display_text(*f, &place, &out->text, &state);
  if (!ok) return false;
  out->col = place.col, out->row = place.row, out->attr = place.attr;
  // The whole text gets at least the field's width, while the display text covers all its lines:
  // 20 cells on 3 lines give 60.
  out->width = whole ? std::max<int>(int(out->text.size()), place.width) : place.width * place.lines;
  // A state above kShowSignedOver is passed on as kShowFits.
  out->state = FieldDisplayState(state <= kShowSignedOver ? state : kShowFits);
  return true;
}

bool current_field_text(bool whole, CurrentFieldText* out) {
  if (views_state().form_view_flag) return form_field_text_of(whole, out);
  View v;
  const int image = views_state().current_image_index;
  // The record-number column has no text to edit, so it counts as no field.
  if (!view_of(image, &v) || v.im->current_column == 0 || v.im->current_record < 1) return false;
  const ImageColumn& c = v.im->columns[size_t(v.im->current_column)];
  const int32_t rec = v.im->current_record;
  // A record in hand is read from the edit buffer, so the table's cursor is left alone; any other
  // must first be made the table's current record.
  if (!under_edit(*v.im, rec) && goto_record(v, rec) != storage::kMoveDone) return false;
  // Set before formatting, which overwrites it only for a negative number.
  out->attr = table_view_look(image).rows;
  out->col = column_place(image, v.im->current_column);
  out->row = v.im->top_origin + std::max(1, row_of_record(*v.im, rec));
  out->state = format_current_field(image, v.im->current_column, whole ? -1 : c.value_width, &out->text, &out->attr);
  // The editor's area is the column's whatever the text: a short value
  // would scroll at End, a long one run over the column's right line.
  out->width = std::min<int>(c.value_width, std::max(0, v.w - out->col));
  return true;
}

}  // namespace

bool current_field_display_text(CurrentFieldText* out) { return current_field_text(false, out); }
bool current_field_full_text(CurrentFieldText* out) { return current_field_text(true, out); }

// Gives the natural-width text without the blanks of its alignment. A field of blanks gives an
// empty string and still returns true; false means there is no current field.
bool current_field_edit_text(std::string* out) {
  CurrentFieldText t;
  if (!current_field_full_text(&t)) return false;
  const size_t first = t.text.find_first_not_of(' '), last = t.text.find_last_not_of(' ');
  *out = first == std::string::npos ? std::string() : t.text.substr(first, last - first + 1);
  return true;
}

void redraw_current_field() {
  if (FormInstance* f = views_state().form_view_flag ? form_view_state().active_form : nullptr) {
    draw_form_values(*f, true);
    (void)update_form_view(*f, 0);
    return;
  }
  View v;
  const int image = views_state().current_image_index;
  if (!view_of(image, &v) || !drawable(v)) return;
  const int row = row_of_record(*v.im, v.im->current_record);
  // A current record outside the view has no cell to draw, and the view is left unscrolled.
  if (row == 0) return;
  // draw_cell reads the table's current record, so the cursor must be on the right one before it
  // is called.
  if (v.im->current_record >= 1 && goto_record(v, v.im->current_record) == storage::kMoveDone) {
    sys::select_output_window(v.im->window);
    draw_cell(v, v.im->current_column, v.im->top_origin + row, v.im->current_record, table_view_look(image));
    if (is_query_form(*v.im) && v.im->current_column != 0)
      (void)draw_check_mark(v, v.im->current_column, v.im->top_origin + row, kInternalCurrentCheckKind);
  }
  // Drawing the cell may have wiped the overflow marks, so the cursor and the marker are set again
  // afterwards.
  update_image_view(image);
}

void goto_image_field(int16_t table, int field, int image) {
  View v;
  // The table's current field is set even when the image turns out not to match; the clamp keeps
  // it within one byte.
  if (storage::OpenTableEntry* e = storage::open_table_entry(table)) e->current_field = uint8_t(std::clamp(field, 0, 255));
  if (!view_of(image, &v) || v.im->table_slot != table || v.im->form) return;
  if (set_current_column(image, field) == 0) update_image_view(image);
}

// Adjusts the view without forcing a full redraw. In form view only the active form is touched,
// since the table image is hidden behind it.
void update_current_view() {
  if (FormInstance* f = views_state().form_view_flag ? form_view_state().active_form : nullptr) {
    (void)update_form_view(*f, 0);
    return;
  }
  const int image = views_state().current_image_index;
  if (image >= 0) update_image_view(image);
}

void redraw_current_view() {
  if (FormInstance* f = views_state().form_view_flag ? current_form() : nullptr) {
    redraw_form(*f, 1);
    return;
  }
  const int image = views_state().current_image_index;
  if (image < 0) return;
  // Draws everything first, then update_image_view places the cursor and the marker on the
  // finished picture.
  redraw_image_if_open(image);
  update_image_view(image);
}

// Returns 0 when there is no usable image. The record number counts as a field too, one past the
// table's last.
int current_field_number() {
  View v;
  if (!view_of(views_state().current_image_index, &v)) return 0;
  return v.im->columns[size_t(v.im->current_column)].field;
}

// Uses -1 for no image, because 0 is a real format code.
int current_field_format() {
  View v;
  if (!view_of(views_state().current_image_index, &v)) return -1;
  return v.im->columns[size_t(v.im->current_column)].format_code;
}

// Picks the first column that shows the field. Only the number changes: the caller must run
// update_image_view to scroll and redraw. If no column matches, the current one stays.
int set_current_column(int image, int field) {
  View v;
  if (!view_of(image, &v)) return -1;
  for (size_t i = 0; i < v.im->columns.size(); ++i)
    if (v.im->columns[i].field == field) {
      v.im->current_column = int16_t(i);
      return 0;
    }
  return -1;
}

void show_record_position() {
  const ViewsState& st = views_state();
  const int image = st.current_image_index;
  if (image < 0 || image >= st.image_count) return;
  // In form view the table's window is hidden behind the form's: the
  // position goes to the frame the user sees.
  if (const FormInstance* f = st.form_view_flag ? current_form() : nullptr; f && f->window >= 0) {
    form_view_detail::show_form_position(*f);
    return;
  }
  const ImageRecord& im = st.images[size_t(image)];
  const int32_t count = image_record_count(image);
  // An empty table gets its own words, so "0 of 0" is never shown; otherwise the text reads like
  // "3 of 12".
  const std::string text = count == 0 ? std::string("Table is empty")
                                      : std::to_string(im.current_record) + " of " + std::to_string(count);
  sys::set_window_bottom_text(im.window, text.c_str());
}

}  // namespace views
