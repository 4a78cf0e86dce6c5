// views/query_speedup.cpp: the query speed-up (views/query_speedup.h).
#include "views/query_speedup.h"

#include "platform/little_endian.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "ui/ui_state.h"
#include "views/views_state.h"

namespace views {

namespace {

// Zero also stands for a table that isn't open or a header too short to hold the two-byte count,
// so callers treat both as unkeyed.
int key_field_count(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->header.size() < size_t(storage::kHdrKeyFields + 2)) return 0;
  return platform::le_get_u16(e->header.data() + storage::kHdrKeyFields);
}

void show(const char* text) { (void)ui::ui_state().hooks.show_message(text); }

}  // namespace

int field_has_index(int16_t t, int field) {
  if (field == 0 && key_field_count(t) > 0) return 1;
  for (int n = 0; n < storage::index_descriptor_count(t); ++n) {
    const storage::IndexDescriptor* d = storage::index_descriptor_at(t, n);
    // Descriptors number fields from 1 while the argument counts from 0: field 2 matches a
    // descriptor whose first entry is 3.
    if (d && d->maintained && d->field_count > 0 && d->fields[0] == field + 1) return 1;
  }
  return 0;
}

int build_query_index(int16_t t, int field) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  // The range check must precede the label lookup below, which indexes the field list with field -
  // 1.
  if (!e || field < 1 || size_t(field) > e->fields.size()) return -1;
  storage::NewIndex ix;
  ix.fields = {uint8_t(field)};
  // An index built unmaintained is not counted by field_has_index, so a later run will build for
  // that field again.
  ix.maintained = views_state().maintained_index_setting != 0 && key_field_count(t) > 0;
  ix.label = e->fields[size_t(field) - 1].name;
  int16_t x = -1, y = -1;
  return storage::build_secondary_index(t, ix, false, &x, &y) == storage::kBuildDone ? 0 : -1;
}

int query_speedup(const QueryStep& step) {
  const storage::OpenTableEntry* e = storage::open_table_entry(step.source_table);
  // A table that isn't open gives zero fields, so no row is examined and the command ends with the
  // refusal message.
  const size_t field_count = e ? e->fields.size() : 0;
  bool built = false;
  for (const std::vector<QueryField>& row : step.rows) {
    for (size_t j = 0; j < row.size() && j < field_count; ++j) {
      // All three mask bits are compared: 0x200 passes, but 0x280 is skipped.
      if ((row[j].flags & kQueryFieldServeMask) != kQueryFieldIndexable) continue;
      // The entry's place names its field both for the test and for the
      // build, so the index always lands on the field that was tested.
      if (field_has_index(step.source_table, int(j))) {
        show("No Speedup Possible");
        // This ends the whole command, leaving later rows unexamined.
        return 0;
      }
      show(" Processing Query Speed ... ");
      if (build_query_index(step.source_table, int(j + 1)) == 0) built = true;
      // One attempt per row, even when the build failed.
      break;
    }
  }
  if (!built) show("No Speedup Possible");
  return 0;
}

}  // namespace views
