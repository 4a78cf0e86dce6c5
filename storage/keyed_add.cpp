// storage/keyed_add.cpp: Add's keyed writes with their changed and
// key-violation tables. Records are written through storage/primary_index.cpp;
// the side tables are named from the temporary-name list
// (storage/directories.h): entry 1 the changed table, entry 3 the
// key-violation table.
#include "storage/keyed_add.h"

#include <cstring>
#include <vector>

#include "storage/directories.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/secondary_index.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_create.h"
#include "storage/table_open.h"

namespace storage {
namespace {

constexpr int kChangedName = 1;
constexpr int kKeyviolName = 3;

const KeyedAddHooks& hooks() { return storage_state().tables.keyed_add; }

// The side table, made with t's structure on first use.
bool side_table(int16_t t, int16_t* side, int name_entry) {
  if (*side >= 0) return open_table_entry(*side) != nullptr;
  const std::string path =
      *side == kMakeSideTable ? answer_table_path(name_entry) : numbered_temp_table_path(name_entry, -*side - 2);
  const OpenTableEntry* e = open_table_entry(t);
  if (path.empty() || !e) return false;
  NewTable spec;
  for (const FieldDescriptor& f : e->fields) spec.fields.push_back({f.type, f.width, f.name});
  spec.key_fields = e->primary_index >= 0 ? hdr_u16(e->header.data(), kHdrKeyFields) : 0;
  if (platform::Status s = table_create(path, spec); !s.ok()) {
    storage_state().last_failure = s;
    return false;
  }
  return open_table_default(path, side) == kOpenOk;
}

int append_copy(int16_t dest, const uint8_t* record, int16_t source) {
  if (hooks().append_copy_blobs) return hooks().append_copy_blobs(dest, record, source);
  return keyed_write_record(dest, record) >= 0 ? 0 : -1;
}

bool wanted(int16_t side) { return side >= 0 || side < kNoSideTable; }

// The number the new record takes after a descent that did not find its
// key. The descent stops on the first record above the key, but on the
// last record of a block when every record of that block lies below it:
// the new record then comes after the record the cursor is on.
int32_t insertion_point(int16_t t, const uint8_t* record) {
  const OpenTableEntry* e = open_table_entry(t);
  const uint8_t* stored = refresh_record_pointer(t);
  if (stored && px_compare_keys(t, stored, record, 0) < 0) return e->position + 1;
  return e->position;
}

}  // namespace

int keyed_insert_with_keyviol(int16_t px, int16_t t, int16_t* keyviol, int16_t* changed, const uint8_t* record,
                              int16_t source, AddKey key) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || !open_table_entry(px)) return -1;
  if (key == AddKey::New) return px_insert_record(px, t, record);
  uint8_t* stored = refresh_record_pointer(t);
  if (!stored) return -1;
  const uint16_t size = table_record_size(t);
  if (key == AddKey::Exists) {
    std::memcpy(stored, record, size);
    if (note_record_update(t) != 0) return -1;
    OpenTableEntry* pe = open_table_entry(px);
    pe->header[kHdrStampV4] = static_cast<uint8_t>(pe->header[kHdrStampV4] + 1);
    pe->header_changed = 1;
  }
  // What the cursor holds now: the new record, or the old one another user's lock kept.
  std::vector<uint8_t> now(stored, stored + size);
  if (wanted(*changed)) {
    if (!side_table(t, changed, kChangedName) || append_copy(*changed, record, source) != 0) return -1;
  } else if (wanted(*keyviol)) {
    if (!side_table(t, keyviol, kKeyviolName) || append_copy(*keyviol, now.data(), source) != 0) return -1;
  }
  return 0;
}

int keyed_add_record(int16_t t, const uint8_t* record, int16_t* keyviol, int16_t* changed, int16_t source) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return -1;
  if (e->primary_index < 0) return append_record(t, record);
  const int16_t px = e->primary_index;
  IndexUpdate u;
  secondary_index_prepare(t, &u);
  const int found = px_descend_to_key(px, t, record, 0);
  if (found == kPxDamaged) return found;
  AddKey key = AddKey::New;
  std::vector<uint8_t> old;
  if (found == kPxFound) {
    const uint8_t* stored = refresh_record_pointer(t);
    if (!stored) return -1;
    old.assign(stored, stored + table_record_size(t));
    key = hooks().locked_by_other && hooks().locked_by_other(t, e->position) ? AddKey::ExistsLocked : AddKey::Exists;
    if (key == AddKey::Exists && hooks().free_memo_values) hooks().free_memo_values(t, old.data());
  } else if (hooks().shift_locks && table_record_count(t) > 0) {
    hooks().shift_locks(t, insertion_point(t, record));
  }
  const int r = keyed_insert_with_keyviol(px, t, keyviol, changed, record, source, key);
  if (r != 0) return r;
  // A record kept by another user's lock changed nothing; every other write
  // changes the indexed values.
  if (key != AddKey::ExistsLocked)
    (void)secondary_index_apply(t, u, key == AddKey::Exists ? old.data() : nullptr, record);
  return 0;
}

}  // namespace storage
