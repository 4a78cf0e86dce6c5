// storage/share/coedit_blobs.cpp: the .MB values an image's record in hand
// leaves behind (storage/share/coedit.h). A value is freed only when no
// stored record can name it any more: a saved copy's value once the post or
// the deletion took it out of the table (the bitmap says which fields), an
// edit's value once the edit is taken back. Each reference freed is cleared
// in its buffer, so nothing is freed twice.
#include <algorithm>
#include <cstring>

#include "storage/memo_fields.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/share/share_internal.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

constexpr int kInternalReleaseBlob = 7127;
constexpr size_t kBitmapFields = 256;

bool marked(const CoeditImage& im, size_t field) {
  return field < kBitmapFields && (im.changed_fields[field / 8] & (0x80u >> (field % 8))) != 0;
}

// The field's reference in a record buffer of the table, or null when the
// field is no memo or BLOB field or the buffer does not hold the record.
uint8_t* ref_in(int16_t t, std::vector<uint8_t>& record, int field) {
  if (record.size() < table_record_size(t)) return nullptr;
  return blob_field_ref(t, record.data(), field);
}

// Frees the value the field of the buffer names in the .MB (its reference
// cleared), when it names one.
void free_field_value(int16_t t, std::vector<uint8_t>& record, int field) {
  uint8_t* ref = ref_in(t, record, field);
  if (!ref || blob_field_length(t, record.data(), field) == 0) return;
  if (!blob_free_value(t, ref).ok()) share_internal_error(kInternalReleaseBlob);
}

bool same_ref(int16_t t, std::vector<uint8_t>& a, std::vector<uint8_t>& b, int field) {
  const uint8_t* ra = ref_in(t, a, field);
  const uint8_t* rb = ref_in(t, b, field);
  return ra && rb && std::memcmp(ra, rb, kBlobRefBytes) == 0;
}

// Both buffers hold a record: without one of them nothing can tell which
// values the table still names, and nothing is freed.
bool both_held(const CoeditImage& im) {
  const size_t size = table_record_size(im.table);
  return size > 0 && im.edit.size() >= size && im.saved.size() >= size;
}

int field_count(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  return e ? int(e->fields.size()) : 0;
}

}  // namespace

int image_release_replaced_blobs(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 0;
  const int16_t t = im->table;
  const int n = both_held(*im) ? field_count(t) : 0;
  for (int f = 0; f < n; ++f)
    if (marked(*im, size_t(f)) && !same_ref(t, im->saved, im->edit, f)) free_field_value(t, im->saved, f);
  // The record a confirmed key violation replaced: kept for Undo only.
  if (im->key_state == 8)
    for (int f = 0; f < field_count(t); ++f) free_field_value(t, im->key_view, f);
  std::fill(std::begin(im->changed_fields), std::end(im->changed_fields), uint8_t(0));
  return 0;
}

int free_changed_memo_values(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 0;
  const int16_t t = im->table;
  const int n = both_held(*im) ? field_count(t) : 0;
  for (int f = 0; f < n; ++f)
    if (!same_ref(t, im->edit, im->saved, f)) free_field_value(t, im->edit, f);
  return 0;
}

}  // namespace storage::share
