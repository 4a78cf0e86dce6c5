// storage/secondary_index_build.cpp: building, dropping and rebuilding the
// secondary indexes of an open table. Files: storage/table_index_create.cpp;
// entries: storage/secondary_index_entry.cpp; stamps:
// storage/secondary_index_stamps.h.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "storage/key_compare.h"
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/secondary_index_stamps.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_internal.h"
#include "storage/table_open.h"
#include "system/message_box.h"

namespace storage {
namespace {

void literal_message(const char* text) {
  storage_state().last_failure = platform::fail(platform::Code::Invalid, text);
  (void)sys::show_message(text);
}

// Such an index is known by its field's name; one over several fields or ignoring letter case
// carries a label of its own.
bool single_field(const NewIndex& ix) { return ix.fields.size() == 1 && !ix.case_insensitive; }

// Closes both files of an index (the .X closes its .Y) and deletes them.
void discard_files(int16_t x, int16_t y) {
  // The names are copied while the entries are open, since the files can be deleted only after
  // closing. Either slot may be -1, when creation stopped halfway.
  std::string xn = open_table_entry(x) ? open_table_entry(x)->name : std::string();
  std::string yn = open_table_entry(y) ? open_table_entry(y)->name : std::string();
  // Cuts the tie to the .Y first, so that closing the .X does not close it a second time.
  if (OpenTableEntry* xe = open_table_entry(x)) xe->primary_index = -1;
  if (y >= 0) (void)force_close_table(y);
  if (x >= 0) (void)force_close_table(x);
  if (!xn.empty()) (void)platform::dos_delete(xn);
  if (!yn.empty()) (void)platform::dos_delete(yn);
}

// The caller has checked that the fields fit kIndexFieldsMax and that the label fits with its
// ending zero; the copy here does not check the field count again.
IndexDescriptor descriptor_of(const NewIndex& ix, const char* label, int16_t x, int16_t y) {
  IndexDescriptor d{};
  std::snprintf(d.label, sizeof d.label, "%s", label);
  d.x_table = x;
  d.y_table = y;
  d.maintained = ix.maintained ? 1 : 0;
  d.case_sensitive = ix.case_insensitive ? 0 : 1;
  d.field_count = static_cast<uint8_t>(ix.fields.size());
  std::memcpy(d.fields, ix.fields.data(), ix.fields.size());
  d.current = 1;
  return d;
}

// One entry per record, in physical order.
bool fill_index(int16_t t, const IndexDescriptor& d) {
  // With an active index the moves would follow that index's order and number the records by it;
  // the entries need the physical position, block and offset.
  push_no_refresh();
  bool ok = true;
  for (int r = first_record(t); r == 0 && ok; r = next_record(t)) {
    const OpenTableEntry* e = open_table_entry(t);
    const uint8_t* rec = refresh_record_pointer(t);
    std::vector<uint8_t> entry;
    ok = rec && secondary_index_entry(t, d.x_table, d, rec, e->position, e->block, e->offset, &entry) &&
         secondary_index_insert_key(d.x_table, d.y_table, entry.data()) == 0;
  }
  pop_no_refresh();
  return ok;
}

bool table_is_shared(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  return e && e->lock_slot >= 0;
}

// No image may go on reading through an index that goes away.
void image_drop_index_link(int16_t t) {
  // When a hook is installed it does the whole job; the plain reset of active_index serves only
  // without one.
  const IndexRegistry& r = storage_state().indexes;
  if (r.images.drop_index_link) {
    r.images.drop_index_link(t);
    return;
  }
  if (OpenTableEntry* e = open_table_entry(t)) e->active_index = -1;
}

bool index_in_use(int16_t x) {
  const IndexRegistry& r = storage_state().indexes;
  if (r.images.index_in_use) return r.images.index_in_use(x);
  // Without a hook, each open table is asked, since a table other than the index's owner may be
  // using it too.
  for (int i = 0; i < open_table_capacity(); ++i)
    if (const OpenTableEntry* e = open_table_entry(static_cast<int16_t>(i)); e && e->active_index == x) return true;
  return false;
}

// Finds the link number by comparing addresses, so d must come from this table's chain; kLinkEnd
// is the answer when it does not.
uint8_t link_of(int16_t t, const IndexDescriptor* d) {
  for (int n = 0;; ++n) {
    uint8_t l = index_descriptor_link_at(t, n);
    if (l == kLinkEnd || index_descriptor_at(t, n) == d) return l;
  }
}

}  // namespace

int open_table_checked(std::string_view name, int16_t* out, bool report) {
  const int r = open_table_default(name, out);
  if (r == kOpenOk) return 0;
  if (report) {
    if (r == kOpenMemoFailed)
      storage_message1(548, table_sibling_name(name, "mb"));
    else
      storage_message1(r == kOpenMissingOrInvalid ? 310 : r == kOpenIndexStale ? 555 : 317, name);
  }
  return -1;
}

int resolve_index_field_names(int16_t t, const std::vector<std::string>& names, std::vector<uint8_t>* numbers) {
  numbers->clear();
  const OpenTableEntry* e = open_table_entry(t);
  if (!e || names.size() > kIndexFieldsMax) return -1;
  for (const std::string& n : names) {
    size_t f = 0;
    while (f < e->fields.size() && compare_text_nocase(e->fields[f].name, n.c_str()) != 0) ++f;
    // The numbers found so far stay in the list on failure, so the caller must go by the answer.
    if (f == e->fields.size()) return -1;
    numbers->push_back(static_cast<uint8_t>(f + 1));
  }
  return 0;
}

// The checks come first and change nothing. Then the old index is dropped, the files are created,
// the entries filled in, the stamps set and the headers flushed, and only then is the descriptor
// registered, so that lookups cannot find an unfinished index.
int build_secondary_index(int16_t t, const NewIndex& ix, bool replacing, int16_t* x, int16_t* y) {
  *x = *y = -1;
  OpenTableEntry* e = open_table_entry(t);
  if (!e || ix.fields.empty() || ix.fields.size() > kIndexFieldsMax) return kBuildFailed;
  // Field numbers count from 1 and must be checked before the label below uses one as a subscript.
  for (uint8_t f : ix.fields)
    if (f < 1 || f > e->fields.size()) return kBuildFailed;
  std::string label = single_field(ix) ? std::string(e->fields[ix.fields[0] - 1u].name) : ix.label;
  // A label of exactly kIndexLabelSize characters is refused because the ending zero needs a
  // place.
  if (label.empty() || label.size() >= kIndexLabelSize) return kBuildFailed;
  IndexDescriptor* found = nullptr;
  int dup = find_duplicate_index(t, label.c_str(), static_cast<int>(ix.fields.size()), ix.fields.data(),
                                 !ix.case_insensitive, &found);
  if (dup != 0 && !replacing) {
    literal_message(dup == kSameLabel ? "Index with the same label name exist" : "Index with the same fields exist");
    return kBuildRefused;
  }
  if (dup != 0) {
    // The label is copied because dropping the index unlinks the descriptor that found points to.
    std::string old(found->label);
    drop_secondary_index(t, old.c_str());
  }
  NewIndex work = ix;
  if (single_field(ix)) work.label.clear();  // known by its field's name
  if (create_secondary_index(t, "ascii", work, x, y) != 0) {
    // Creation may have opened one file, both or neither; discard_files skips a slot that is still
    // -1.
    discard_files(*x, *y);
    *x = *y = -1;
    storage_message(352);
    return kBuildFailed;
  }
  OpenTableEntry* xe = open_table_entry(*x);
  // Stored in one byte, so a change counter of 0 gives 255; the mark starts one behind the
  // counter.
  xe->header[kHdrNewTableMark] = static_cast<uint8_t>(xe->header[kHdrChangeCounter] - 1);
  xe->header_changed = 1;
  // Tied together before the filling: from here the .X is a keyed table with the .Y as its primary
  // index, which is how moves by record number find its entries.
  xe->primary_index = *y;
  IndexDescriptor d = descriptor_of(ix, label.c_str(), *x, *y);
  // A half-built index must not be found at the next open: its stamps could
  // pass for current, so its files go.
  if (!fill_index(t, d) || finish_index_stamps(t, *x, *y) != 0 || flush_table_header(*x) != 0 ||
      flush_table_header(*y) != 0 || add_index_descriptor(t, d) != 0) {
    discard_files(*x, *y);
    *x = *y = -1;
    storage_message(352);
    return kBuildFailed;
  }
  if (table_is_shared(t)) {
    file_set_uncached(open_table_entry(d.x_table)->logical_file);
    file_set_uncached(open_table_entry(d.y_table)->logical_file);
  }
  return kBuildDone;
}

void drop_secondary_index(int16_t t, const char* label) {
  for (int n = 0; IndexDescriptor* d = index_descriptor_at(t, n); ++n) {
    if (std::strcmp(d->label, label) != 0) continue;
    // The slots are copied out because d must not be used once it is unlinked.
    const int16_t x = d->x_table, y = d->y_table;
    // Active use ends before the descriptor and files go; otherwise a table could keep an
    // active_index naming a closed slot.
    image_drop_index_link(t);
    unlink_index_descriptor(t, index_descriptor_link_at(t, n));
    discard_files(x, y);
    // The chain has changed, so the loop's n no longer fits it.
    return;
  }
}

int delete_all_table_indexes(int16_t t) {
  // A full pass before the first drop: a refusal leaves every index in place, not just those after
  // the one in use.
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n)
    if (index_in_use(d->x_table)) {
      literal_message("Index is open for a table on the desktop");
      return 1;
    }
  // Each drop shortens the chain, so the next index is again at place 0. The label is copied
  // because the drop ends the descriptor it is read from.
  while (const IndexDescriptor* d = index_descriptor_at(t, 0)) {
    std::string label(d->label);
    drop_secondary_index(t, label.c_str());
  }
  return 0;
}

int rebuild_secondary_index(int16_t t, const char* label, int16_t* x, int16_t* y) {
  *x = *y = -1;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n) {
    if (std::strcmp(d->label, label) != 0) continue;
    NewIndex ix;
    // The whole definition is copied before the drop, after which d is no longer valid.
    ix.fields.assign(d->fields, d->fields + d->field_count);
    ix.maintained = d->maintained != 0;
    ix.case_insensitive = d->case_sensitive == 0;
    ix.label = d->label;
    drop_secondary_index(t, ix.label.c_str());
    // Built without replacing: the old index is already gone, so a clash can only come from a
    // different index, and that one is kept while this call answers -1.
    return build_secondary_index(t, ix, false, x, y) == kBuildDone ? 0 : -1;
  }
  return -1;
}

int empty_secondary_indexes(int16_t t) {
  // The count is taken once because each rebuild moves its index from the front to the end. A, B,
  // C becomes B, C, A, and after three rounds each has been rebuilt once and the order is as
  // before.
  const int count = index_descriptor_count(t);
  for (int i = 0; i < count; ++i) {
    const IndexDescriptor* d = index_descriptor_at(t, 0);
    if (!d) return -1;
    std::string label(d->label);
    int16_t x, y;
    if (rebuild_secondary_index(t, label.c_str(), &x, &y) != 0) return -1;
  }
  return 0;
}

int update_maintained_indexes(int16_t t) {
  if (table_is_shared(t)) return 0;
  // Each rebuild puts its index at the end of the chain: walk a copy.
  std::vector<std::string> stale;
  // Takes stale indexes of both kinds, where refresh_stale_indexes takes only the maintained ones.
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n)
    if (index_stamp_state(t, d->x_table, d->y_table) == kIndexStale) stale.emplace_back(d->label);
  for (const std::string& label : stale) {
    int16_t x, y;
    if (rebuild_secondary_index(t, label.c_str(), &x, &y) != 0) return -1;
  }
  return 0;
}

int refresh_stale_indexes(int16_t t) {
  if (table_is_shared(t) || index_descriptor_count(t) == 0) return 0;
  std::vector<std::string> stale;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n)
    if (d->maintained && index_stamp_state(t, d->x_table, d->y_table) == kIndexStale) stale.emplace_back(d->label);
  // A failed rebuild does not stop the others and is not reported: the answer is 0 either way.
  for (const std::string& label : stale) {
    int16_t x, y;
    (void)rebuild_secondary_index(t, label.c_str(), &x, &y);
  }
  return 0;
}

int16_t index_table_by_label(int16_t t, const char* label) {
  // Comes before the search because a rebuild closes the old .X and opens a new one, so a slot
  // looked up earlier could be out of date.
  if (update_maintained_indexes(t) != 0) return -1;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n) {
    if (compare_text_nocase(d->label, label) != 0) continue;
    // An empty .X has no first entry to go to, but its slot is still answered.
    if (table_record_count(d->x_table) > 0) (void)goto_record_number(d->x_table, 1);
    return d->x_table;
  }
  return -1;
}

// Must run before the records change: the change moves the table's stamps on, and then even an
// index that was in step would no longer count as current. An unkeyed table gets an empty list.
void secondary_index_prepare(int16_t t, IndexUpdate* u) {
  u->count = 0;
  const OpenTableEntry* e = open_table_entry(t);
  if (!e || e->primary_index < 0) return;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n)
    if (d->maintained && index_stamp_state(t, d->x_table, d->y_table) == kIndexCurrent)
      u->links[u->count++] = link_of(t, d);
}

// For each index the old entry goes out, the new one goes in, and the stamps are set last. An
// index that fails on the way is left without fresh stamps, so the refresh at the end can rebuild
// it, while the answer stays -1.
int secondary_index_apply(int16_t t, const IndexUpdate& u, const uint8_t* old_record, const uint8_t* new_record) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return -1;
  // A rebuild walks the table: the caller's cursor stays on its record.
  const uint16_t block = e->block;
  const int16_t offset = e->offset;
  const int32_t position = e->position, number = e->record_number;
  int result = 0;
  for (int i = 0; i < u.count; ++i) {
    const IndexLink& l = storage_state().indexes.links[u.links[i]];
    // Links are kept by number, so one released since the snapshot is noticed here and passed
    // over.
    if (!l.used) continue;
    const IndexDescriptor& d = l.descriptor;
    std::vector<uint8_t> entry;
    // Number, block and offset are 0 because the snapshot holds only maintained indexes, whose
    // entries carry the key and a zero Hint. The entry made from the old record therefore equals
    // the stored one and can be found.
    if (old_record && (!secondary_index_entry(t, d.x_table, d, old_record, 0, 0, 0, &entry) ||
                       index_delete_key(d.x_table, d.y_table, entry.data()) != 0)) {
      storage_internal_error(309);
      result = -1;
      continue;  // left stale: rebuilt below
    }
    if (new_record && (!secondary_index_entry(t, d.x_table, d, new_record, 0, 0, 0, &entry) ||
                       secondary_index_insert_key(d.x_table, d.y_table, entry.data()) != 0)) {
      storage_internal_error(310);
      result = -1;
      continue;
    }
    (void)finish_index_stamps(t, d.x_table, d.y_table);
  }
  (void)refresh_stale_indexes(t);
  // The entry is looked up again after the rebuilds, which open and close tables.
  if (OpenTableEntry* back = open_table_entry(t)) {
    if (block != 0) cursor_set(*back, block, offset, position); else cursor_clear(*back);
    // Set after the cursor, because cursor_set makes the record number equal to the position.
    // Under an active index they differ: a record at physical position 12 may be number 3 in index
    // order.
    back->record_number = number;
  }
  return result;
}

}  // namespace storage
