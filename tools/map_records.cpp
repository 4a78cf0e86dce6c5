// tools/map_records.cpp: carrying entry records into the target tables of a
// map table (tools/map_records.h).
#include "tools/map_records.h"

#include <cstring>

#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/messages.h"
#include "tools/record_copy.h"

namespace tools {

namespace {

using storage::FieldDescriptor;
using storage::FieldTypeCode;


// Builds records for the target tables that a map table names out of one entry record, and stores
// them. map_field_positions condenses the map into one source index per target field, and the
// building, key check and memo copying all work from that array. A freshly built record still
// carries memo references into the entry table's memo file, so copy_mapped_memos has to replace
// them before write_target_record stores the record.
bool is_type(const FieldDescriptor& f, FieldTypeCode c) { return f.type == uint8_t(c); }
bool is_memo(const FieldDescriptor& f) { return is_type(f, FieldTypeCode::Memo) || is_type(f, FieldTypeCode::Blob); }
std::string text_of(const uint8_t* p, size_t width) {
  // strnlen stops at the field's width, since a value that fills its field has no terminating
  // zero. A field of width 5 holding "AB " and two zeros gives "AB".
  std::string s(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), width));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One fed field (the target field is cleared already): a memo value's
// leading text as far as both hold it, and the reference that
// copy_mapped_memos gives its own value; any other value converted. A
// source field without rights gives a blank field.
void map_field(const FieldDescriptor& sf, const uint8_t* src, const FieldDescriptor& tf, uint8_t* dst) {
  if (sf.rights == 0) return;
  if (is_memo(sf) && is_memo(tf)) {
    // The narrower field decides: with widths 30 and 20, the lead is 20 less the reference size.
    // Any rest of a wider target's lead stays zero.
    const size_t lead = std::min<size_t>(sf.width, tf.width) - storage::kBlobRefBytes;
    std::memcpy(dst, src, lead);
    // The reference occupies the last bytes of a field, so with unequal widths it lies at
    // different offsets and needs a copy of its own.
    std::memcpy(dst + tf.width - storage::kBlobRefBytes, src + sf.width - storage::kBlobRefBytes,
                storage::kBlobRefBytes);
    return;
  }
  (void)convert_field(src, sf.type, sf.width, dst, tf.type, tf.width);
}

bool fed_fields_equal(const storage::OpenTableEntry& t, const FieldPositions& positions, const uint8_t* a,
                      const uint8_t* b) {
  for (size_t f = 0; f < t.fields.size(); ++f) {
    // Unfed fields are zero in a built record, so comparing them would make a stored record with
    // values there look different.
    if (positions[f] == kNoSourceField) continue;
    const FieldDescriptor& d = t.fields[f];
    // A value in the memo file is never taken for equal.
    if (is_memo(d) && (!storage::stored_is_blank(a + d.offset + d.width - storage::kBlobRefBytes,
                                                 storage::kBlobRefBytes) ||
                       !storage::stored_is_blank(b + d.offset + d.width - storage::kBlobRefBytes,
                                                 storage::kBlobRefBytes)))
      return false;
    if (std::memcmp(a + d.offset, b + d.offset, d.width) != 0) return false;
  }
  return true;
}

}  // namespace

// On failure *index is left untouched; with several matches the lowest index wins.
int find_field_by_name(int16_t t, std::string_view name, int* index) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return -1;
  const std::string wanted = platform::upper_case(name);
  for (size_t i = 0; i < e->fields.size(); ++i) {
    if (platform::upper_case(e->fields[i].name) == wanted) {
      *index = int(i);
      return 0;
    }
  }
  return -1;
}

std::string record_field_text(int16_t t, int32_t k, int f) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  // Reading a field moves table t to record k, so a caller that needs its old position must
  // restore it.
  if (!e || f < 0 || size_t(f) >= e->fields.size() || storage::goto_record_number(t, k) != storage::kMoveDone)
    return {};
  const uint8_t* r = storage::refresh_record_pointer(t);
  if (!r) return {};
  const FieldDescriptor& d = e->fields[size_t(f)];
  return text_of(r + d.offset, d.width);
}

int map_target_table_path(std::string_view text, std::string* out) {
  out->clear();
  if (text.empty() || text[0] == '/' || text[0] == '\\' || (text.size() >= 2 && text[1] == ':')) return -1;
  int depth = 0;
  size_t start = 0;
  // Both separators split the text. An end at the text's length sets start one past it, which
  // stops the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      // The depth is tested at each step, not just at the end: "a/../../b" goes 1, 0, -1 and is
      // refused, while "a/../b" goes 1, 0, 1 and passes.
      if (--depth < 0) return -1;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  std::string name(text);
  if (platform::path_extension(name).empty()) name += ".db";
  *out = storage::private_path(name);
  return out->empty() ? -1 : 0;
}

void map_field_positions(int16_t entry, int16_t map, int16_t target, FieldPositions* positions) {
  // Filled before the checks, so a target or map that is not open yields a mapping that feeds
  // nothing.
  positions->fill(kNoSourceField);
  const storage::OpenTableEntry* t = storage::open_table_entry(target);
  if (!t || !storage::open_table_entry(map)) return;
  const std::string target_name = platform::upper_case(t->name);
  const uint32_t count = storage::table_record_count(map);
  for (uint32_t k = 1; k <= count; ++k) {
    std::string path;
    // Field 2 of a map record is the target table. Its text is resolved to a full path first,
    // because the open table's name is compared whole, ignoring case.
    if (map_target_table_path(record_field_text(map, int32_t(k), 2), &path) != 0 ||
        platform::upper_case(path) != target_name)
      continue;
    int tf = -1, sf = -1;
    // Field 1 names the target field and field 0 the source field. A source index of 255 or more
    // is passed over, since positions are bytes and 255 already means no source; 254 is the
    // highest usable one.
    if (find_field_by_name(target, record_field_text(map, int32_t(k), 1), &tf) != 0 ||
        find_field_by_name(entry, record_field_text(map, int32_t(k), 0), &sf) != 0 || sf >= kNoSourceField)
      continue;
    if ((*positions)[size_t(tf)] == kNoSourceField) (*positions)[size_t(tf)] = uint8_t(sf);
  }
}

void map_entry_record(int16_t entry, int16_t target, const FieldPositions& positions, const uint8_t* entry_record,
                      std::vector<uint8_t>* out) {
  const storage::OpenTableEntry* s = storage::open_table_entry(entry);
  const storage::OpenTableEntry* t = storage::open_table_entry(target);
  // Zeroing the whole record leaves unfed fields blank and gives map_field the cleared fields it
  // expects. With a target that is not open the result is empty.
  out->assign(t ? storage::table_record_size(target) : 0, 0);
  if (!s || !t) return;
  for (size_t f = 0; f < t->fields.size(); ++f) {
    // The second test keeps a position beyond the entry table's field list from being used as an
    // index.
    if (positions[f] == kNoSourceField || positions[f] >= s->fields.size()) continue;
    const FieldDescriptor& sf = s->fields[positions[f]];
    const FieldDescriptor& tf = t->fields[f];
    map_field(sf, entry_record + sf.offset, tf, out->data() + tf.offset);
  }
}

int target_key_exists(int16_t entry, int16_t target, const FieldPositions& positions, const uint8_t* record) {
  (void)entry;
  const storage::OpenTableEntry* t = storage::open_table_entry(target);
  if (!t || t->primary_index < 0) return 0;
  // The built record itself supplies the key values, so it must already be in the target's layout.
  // A hit leaves the target on the stored record, which is then fetched for comparison.
  if (storage::px_descend_to_key(t->primary_index, target, record, 0) != storage::kPxFound) return 0;
  const uint8_t* stored = storage::refresh_record_pointer(target);
  // A stored record that cannot be fetched counts as a differing one, so it is never reported as
  // equal.
  if (!stored) return 1;
  return fed_fields_equal(*t, positions, stored, record) ? 2 : 1;
}

int copy_mapped_memos(int16_t entry, int16_t target, const FieldPositions& positions, const uint8_t* entry_record,
                      uint8_t* record) {
  const storage::OpenTableEntry* s = storage::open_table_entry(entry);
  const storage::OpenTableEntry* t = storage::open_table_entry(target);
  if (!s || !t) return -1;
  for (size_t f = 0; f < t->fields.size(); ++f) {
    if (positions[f] == kNoSourceField || positions[f] >= s->fields.size()) continue;
    const FieldDescriptor& sf = s->fields[positions[f]];
    const FieldDescriptor& tf = t->fields[f];
    // These are the fields whose reference map_field copied unchanged; a memo feeding another type
    // was converted there and holds no reference.
    if (!is_memo(sf) || !is_memo(tf) || sf.rights == 0) continue;
    storage::BlobRef ref;
    storage::blob_ref_decode(entry_record + sf.offset + sf.width - storage::kBlobRefBytes, &ref);
    // A zero length means no value in the memo file, so there is nothing to copy and the field
    // stays as map_field left it.
    if (storage::blob_ref_length(ref) == 0) continue;
    storage::BlobRef copy;
    // A failure stops at once: earlier fields already have their new references while later ones
    // still point into the entry table's memo file, so the record must not be written.
    if (!storage::blob_write_value(entry, ref, target, &copy).ok()) return -1;
    storage::blob_ref_encode(copy, record + tf.offset + tf.width - storage::kBlobRefBytes);
  }
  return 0;
}

int write_target_record(int16_t target, const uint8_t* record) {
  const storage::OpenTableEntry* t = storage::open_table_entry(target);
  // Only selects the error number; a target that is not open counts as unkeyed and reports 372.
  const bool keyed = t && t->primary_index >= 0;
  // Each record is written back as soon as it is in: a program killed
  // later in the posting leaves every target whole on disk.
  if (!t || storage::keyed_write_record(target, record) != 0 || storage::flush_open_table(target) != 0) {
    sys::report_internal_error(keyed ? kInternalKeyedWrite : kInternalAppend);
    return -1;
  }
  return 0;
}

}  // namespace tools
