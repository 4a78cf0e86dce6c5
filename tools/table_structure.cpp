// tools/table_structure.cpp: field lists read and checked from a structure
// table (the table a user fills in to create or restructure one), the
// table made from them, and blank records (tools/table_creation.h).
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "modes/edit_do_it.h"
#include "modes/image_removal.h"
#include "modes/modes_state.h"
#include "platform/paths.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "tools/map_records.h"
#include "tools/operation.h"
#include "tools/table_creation.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace tools {

namespace {

// Turns the rows of a structure table into a field list and creates a table from it.
// build_table_from_structure takes the table behind the last image, read_field_list trims it and
// has validate_field_spec check the two texts of each row, and the accepted list goes to
// create_table_file. Checking stops at the first refused row, and its kSpecRefused is passed up,
// so nothing is created until the whole list has passed.
constexpr uint8_t kTypeAlpha = 1, kTypeDate = 2, kTypeShort = 3, kTypeCurrency = 5, kTypeNumber = 6, kTypeMemo = 12,
                  kTypeBlob = 13;
constexpr int kMemoExtra = 10;
constexpr int kMainMode = 128, kRestructureMode = 133;

// A length rule: the type's code and the texts of a missing and a wrong length.
struct LengthRule {
  char letter;
  uint8_t type;
  int most;
  const char* missing;
  const char* range;
};
constexpr LengthRule kLengthRules[] = {
    {'A', kTypeAlpha, 255, "Enter the length of the alphanumeric field; for example A12",
     "Length of alphanumeric field must be between 1 and 255"},
    {'M', kTypeMemo, 240, "Enter the length of the mem field; for example M12",
     "Length of memo field must be between 1 and 240"},
    {'B', kTypeBlob, 240, "Enter the length of the blob field; for example B12",
     "Length of blob field must be between 1 and 240"},
};
// Types of a fixed width.
struct FixedRule {
  char letter;
  uint8_t type;
  uint8_t width;
};
constexpr FixedRule kFixedRules[] = {
    {'N', kTypeNumber, 8}, {'$', kTypeCurrency, 8}, {'D', kTypeDate, 4}, {'S', kTypeShort, 2}};

int refuse(const char* text) {
  (void)views::view_text(text);
  return kSpecRefused;
}

}  // namespace

int validate_field_spec(std::string_view name, std::string_view type, FieldSpec* out) {
  // Only a row with both texts empty counts as blank; a type without a name is refused.
  if (name.empty()) return type.empty() ? kSpecEmpty : refuse("No field name specified for field number");
  if (type.empty()) return refuse("No field type specified");
  *out = FieldSpec{};
  out->name = std::string(name);
  out->key = type.find('*') != std::string_view::npos;
  // The digits after the letter; the key mark may stand anywhere.
  std::string digits;
  for (char c : type.substr(1))
    if (c != '*') digits += c;
  for (const FixedRule& r : kFixedRules)
    if (type[0] == r.letter) {
      out->type = r.type;
      out->width = r.width;
      return kSpecOk;
    }
  for (const LengthRule& r : kLengthRules) {
    if (type[0] != r.letter) continue;
    if (digits.empty()) return refuse(r.missing);
    int length = 0;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return refuse("Wrong field type specified");
      // The cap keeps a long run of digits from overflowing int: the product stays near 1,000,000
      // at most, and a capped value still fails the range test below.
      length = std::min(length * 10 + (c - '0'), 100000);
    }
    if (length < 1 || length > r.most) return refuse(r.range);
    out->type = r.type;
    // A12 gives width 12, M12 gives 22. The largest memo width, 240 + 10 = 250, still fits the
    // byte.
    out->width = uint8_t(r.type == kTypeAlpha ? length : length + kMemoExtra);
    return kSpecOk;
  }
  return refuse("Wrong field type specified");
}

int validate_field_spec(int16_t structure, FieldSpec* out) {
  const storage::OpenTableEntry* e = storage::open_table_entry(structure);
  // A table that is not open gives the same answer as a blank row.
  if (!e) return kSpecEmpty;
  const int32_t k = e->record_number;
  return validate_field_spec(record_field_text(structure, k, 0), record_field_text(structure, k, 1), out);
}

int read_field_list(int16_t structure, std::vector<storage::NewField>* fields, int* keys) {
  fields->clear();
  *keys = 0;
  // Trimming comes before the count, so blank rows at the end are not visited and a table of blank
  // rows only ends as having no fields.
  if (modes::trim_trailing_blank_records(structure) < 0) return kSpecRefused;
  const int32_t n = int32_t(storage::table_record_count(structure));
  if (n == 0) {
    (void)views::view_msg(kMsgNoFields);
    return kSpecRefused;
  }
  int record = 0;
  // True while every row so far was a key field. With the rows key, blank, key, the third is
  // refused.
  bool all_keys_so_far = true;
  for (int32_t k = 1; k <= n; ++k) {
    FieldSpec f;
    const int r = validate_field_spec(record_field_text(structure, k, 0), record_field_text(structure, k, 1), &f);
    if (r == kSpecEmpty) {
      // A blank row between filled ones is no field, but ends the key fields.
      all_keys_so_far = false;
      continue;
    }
    if (r != kSpecOk) return r;
    // Each name is compared with the fields accepted before it, both in upper case, so "Name" and
    // "NAME" collide.
    for (const storage::NewField& before : *fields)
      if (platform::upper_case(before.name) == platform::upper_case(f.name)) {
        (void)views::view_msg(kMsgFieldNameTwice);
        return kSpecRefused;
      }
    if (f.key && !all_keys_so_far) {
      (void)views::view_msg1(kMsgKeyFieldsFirst, f.name);
      return kSpecRefused;
    }
    if (f.key) ++*keys;
    else all_keys_so_far = false;
    record += f.width;
    fields->push_back({f.type, f.width, f.name});
  }
  // The sum of the widths is tested against the smaller limit only when there is a key: six A255
  // fields make 1,530 bytes, refused with a key and accepted without one.
  if (*keys > 0 && record > kLargestKeyedRecord) {
    (void)views::view_msg(kMsgKeyedRecordTooLong);
    return kSpecRefused;
  }
  if (record > kLargestRecord) {
    (void)views::view_msg(kMsgRecordTooLong);
    return kSpecRefused;
  }
  return kSpecOk;
}

int build_table_from_structure(std::string_view name, int16_t* out) {
  *out = -1;
  views::ViewsState& v = views::views_state();
  // Without an image the result is 0 too, with *out at -1 and the table status left as it was.
  if (v.image_count == 0) return 0;
  const int last = v.image_count - 1;
  const int16_t structure = v.images[size_t(last)].table_slot;
  std::vector<storage::NewField> fields;
  int keys = 0;
  if (read_field_list(structure, &fields, &keys) != kSpecOk) return kSpecRefused;
  // The lock slot of a table locked by name stays through the creation.
  OperationState& o = op();
  // The old value is put back afterwards rather than cleared, so a caller that had already set it
  // keeps its setting.
  const int16_t keep = o.op_keep_lock_slots;
  o.op_keep_lock_slots = 1;
  // The creation's result goes only into table_status. The 0 returned below means the structure
  // was accepted, so a caller must look at the status or *out to learn whether a table was made.
  modes::modes_state().main.table_status = int16_t(create_table_file(name, fields, keys, out));
  o.op_keep_lock_slots = keep;
  // This runs whether or not the creation succeeded; a refused structure returned earlier and
  // keeps its image.
  if (sys::system_state().startup.interface_mode != kRestructureMode) {
    (void)modes::remove_image(last);
    sys::set_interface_mode(kMainMode);
  }
  return 0;
}

int append_blank_record(int16_t t) {
  // append_record gets no length, so the buffer must cover the table's whole record; its 4,000
  // bytes equal kLargestRecord, the most read_field_list accepts.
  static const std::vector<uint8_t> kZeros(kBlankRecordBytes, 0);
  return storage::append_record(t, kZeros.data());
}

}  // namespace tools
