// modes/locate_column.cpp: one value searched in the current column
// (modes/locate_column.h). A value is searched through the primary key when
// the column is the first key field, through a secondary index whose first
// field it is, else record by record; a pattern is always matched record by
// record on the field's text. A linked detail of the form shown searches only
// its own records.
#include "modes/locate_column.h"

#include <cstring>
#include <string>
#include <vector>

#include "modes/image_removal.h"
#include "storage/index_search.h"
#include "storage/locate_index.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "storage/value_match.h"
#include "storage/value_match_record.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "vm/storage_value_text.h"

namespace modes {

namespace {

using storage::FieldTypeCode;

constexpr size_t kTextRoom = 512;

bool is_type(const storage::FieldDescriptor& f, FieldTypeCode c) { return f.type == uint8_t(c); }

struct Search {
  int16_t t = -1;
  uint8_t field = 0;
  const storage::FieldDescriptor* f = nullptr;
  bool pattern = false;
  std::string text;             // the pattern
  std::vector<uint8_t> stored;  // the value in the field's stored form
};

bool record_matches(const Search& s) {
  if (!s.pattern) return storage::record_matches_fields(s.t, s.stored.data(), &s.field, 1);
  if (is_type(*s.f, FieldTypeCode::Memo)) {
    // A memo's text is matched where it lives (the record or the .MB); the
    // pattern is laid out at the field's width.
    std::vector<uint8_t> laid(s.f->width, 0);
    std::memcpy(laid.data(), s.text.data(), std::min(s.text.size(), laid.size()));
    return storage::record_matches_pattern(s.t, laid.data(), &s.field, 1);
  }
  const uint8_t* rec = storage::refresh_record_pointer(s.t);
  std::string shown;
  return rec && stored_field_text(*s.f, rec, &shown) && storage::match_pattern_with_captures(s.text, shown, nullptr, 0);
}

// Records from..last walked in table order: 0 on the first match, else 1.
int scan(const Search& s, int32_t from, int32_t last) {
  if (from > last || storage::goto_record_number(s.t, from) != 0) return kLocateNotFound;
  for (int32_t n = from;; ++n) {
    if (record_matches(s)) return kLocateFound;
    if (n >= last || storage::next_record(s.t) != 0) return kLocateNotFound;
  }
}

}  // namespace

bool stored_field_text(const storage::FieldDescriptor& f, const uint8_t* record, std::string* out) {
  const uint8_t* p = record + f.offset;
  if (is_type(f, FieldTypeCode::Alpha)) {
    out->assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), f.width));
    return true;
  }
  char shown[kTextRoom] = {};
  if (vm::storage_value_text(p, f.type, f.width, shown, sizeof shown) != 0) return false;
  *out = shown;
  return true;
}

int locate_in_column(int direction, std::string_view value) {
  const views::ViewsState& v = views::views_state();
  const int image = v.current_image_index;
  FieldInfo info;
  if (image < 0 || image >= v.image_count || !image_current_field_info(image, &info)) return kLocateFailed;
  Search s;
  s.t = v.images[size_t(image)].table_slot;
  storage::OpenTableEntry* e = storage::open_table_entry(s.t);
  if (!e) return kLocateFailed;
  // A form says its field through the table it put on its record.
  if (v.form_view_flag) {
    position_table_on_image(kCurrentImage);
    info.field = e->current_field;
  }
  if (info.field < 1 || size_t(info.field) > e->fields.size()) {
    (void)views::view_msg(kMsgRecordNumberColumn);
    return kLocateNotFound;
  }
  s.field = uint8_t(info.field);
  s.f = &e->fields[size_t(info.field) - 1];
  s.pattern = storage::is_pattern(value);
  if (s.pattern) s.text = std::string(value);
  else if (!views::validity_stored_from_text(*s.f, value, &s.stored)) return kLocateFailed;

  int32_t first = 1, last = 0;
  storage::table_record_range(s.t, &first, &last);
  const int32_t current = e->record_number;
  if (last < first) return kLocateNotFound;
  const int32_t from = direction == 0 ? first : std::max(first, current + 1);
  if (s.pattern || storage::table_is_linked_detail(s.t)) return scan(s, from, last);
  switch (storage::choose_search_index(s.t, &s.field, 1)) {
    case storage::kSearchPrimary:
      // The first key field: its first record holding the value is found
      // down the key; onward the records follow in key order anyway.
      if (direction == 0) return storage::locate_by_key_prefix(s.t, s.stored.data(), 1) == 0 ? 0 : 1;
      return scan(s, from, last);
    case storage::kSearchSecondary:
      if (direction == 0) return storage::index_locate_first(s.t, s.field, s.stored.data()) == 0 ? 0 : 1;
      if (from > last || storage::goto_record_number(s.t, from - 1) != 0) return kLocateNotFound;
      return storage::index_locate_next(s.t, s.field, s.stored.data()) == 0 ? 0 : 1;
    default: return scan(s, from, last);
  }
}

}  // namespace modes
