// modes/form_posting_undo.cpp: a master key change carried into the linked
// detail records and back, the 'K' chains written back, and Undo of a
// multi-table form's last change across its tables' logs
// (modes/form_posting.h).
//
// The chain: every entry's byte 14 names the table logged before it. A
// master key change that removed detail records under the new key logs each
// as a 'K' in its detail's log, the first taking the chain the master's
// change had, the others marked (byte 23) as part of it; the master's
// change entries then name the last of them and carry the mark, so that
// Undo of the master's change moves the details back and writes the 'K'
// records back in one step.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/form_posting.h"
#include "modes/form_posting_internal.h"
#include "modes/undo_log.h"
#include "platform/little_endian.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "storage/undo_replay.h"
#include "ui/ui_services.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace modes {

using namespace post;

namespace {

bool carried_kind(const views::FormInstance& d) {
  return linked(d) && (d.link_kind == views::kLinkOneToOne || d.link_kind == views::kLinkOneToMany);
}

// The detail-shaped link prefix of a master record: each link field of the
// master into the detail's field of the same position (equal types copied,
// at most the detail field's width). Its length, 0 when it has none.
int link_prefix(const views::FormInstance& master, const views::FormInstance& d, const uint8_t* master_record,
                std::vector<uint8_t>* out) {
  const storage::OpenTableEntry* me = storage::open_table_entry(master.table);
  const storage::OpenTableEntry* de = storage::open_table_entry(d.table);
  if (!me || !de) return 0;
  out->assign(record_size(d.table), 0);
  int length = 0;
  for (size_t k = 0; k < d.link_count && 3 * k + 2 < d.link_map.size() && k < de->fields.size(); ++k) {
    const int mf = d.link_map[3 * k];
    if (mf < 1 || size_t(mf) > me->fields.size()) return 0;
    const storage::FieldDescriptor& from = me->fields[size_t(mf) - 1];
    const storage::FieldDescriptor& to = de->fields[k];
    std::memcpy(out->data() + to.offset, master_record + from.offset, std::min<size_t>(from.width, to.width));
    length = to.offset + to.width;
  }
  return length;
}

bool all_zero(const uint8_t* p, int n) { return std::all_of(p, p + n, [](uint8_t c) { return c == 0; }); }

// The first record with the prefix copied into rec (the table's cursor on
// it): 1, 0 none, -1 a failed lookup.
int first_with_prefix(int16_t t, const std::vector<uint8_t>& prefix, int length, std::vector<uint8_t>* rec) {
  int32_t first = 0, last = 0;
  const int r = storage::key_range_records(t, prefix.data(), length, &first, &last);
  if (r == storage::kPxNotFound || r == storage::kPxEmpty) return 0;
  if (r != storage::kPxFound) return -1;
  const uint8_t* p = storage::refresh_record_pointer(t);
  if (!p) return -1;
  rec->assign(p, p + record_size(t));
  return 1;
}

// Every record under `from` written again under `to`; bounded by the
// table's records. 0, or -1 after the internal error given.
int move_records(int16_t t, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, int length,
                 int lookup_error, int delete_error, int write_error) {
  for (uint32_t left = storage::table_record_count(t); left > 0; --left) {
    std::vector<uint8_t> rec;
    const int found = first_with_prefix(t, from, length, &rec);
    if (found < 0) return fail(lookup_error);
    if (found == 0) return 0;
    if (storage::delete_matching_record_keep_blobs(t, rec.data()) != 0) return fail(delete_error);
    std::memcpy(rec.data(), to.data(), size_t(length));
    if (!keyed_write_ok(t, rec.data())) return fail(write_error);
  }
  return 0;
}

// The master's entries of this change: the last entry when it holds the
// changed record (n_last), with the 'c' before it (n_old, else 0).
struct ChangeEntries {
  int32_t n_last = 0, n_old = 0;
  uint8_t chain = 0xFF;   // the byte 14 the change had
};

ChangeEntries master_change_entries(int16_t t, const uint8_t* after) {
  ChangeEntries c;
  const int16_t undo = undo_table_of(t);
  if (undo < 0) return c;
  const int32_t count = int32_t(storage::table_record_count(undo));
  Entry last;
  if (count < 1 || !entry_at(t, count, &last) || std::memcmp(last.bytes.data(), after, record_size(t)) != 0) return c;
  c.n_last = count;
  c.chain = last.tr.state;
  Entry old;
  if (last.tr.operation == storage::kUndoNewImage && count > 1 && entry_at(t, count - 1, &old) &&
      old.tr.operation == storage::kUndoOldImage && old.tr.record == last.tr.record) {
    c.n_old = count - 1;
    c.chain = old.tr.state;
  }
  return c;
}

void mark_change_chained(int16_t t, const ChangeEntries& c, uint8_t byte14) {
  for (int32_t n : {c.n_old, c.n_last}) {
    Entry e;
    if (n < 1 || !entry_at(t, n, &e)) continue;
    e.tr.state = byte14;
    e.tr.carried = 1;
    if (!rewrite_trailer(t, e.tr)) (void)fail(kInternalReplacedEntry);
  }
}

// Records under the new value logged 'K' and removed: the count, or -1.
int log_and_delete_linked_records(views::FormInstance& d, const std::vector<uint8_t>& key, int length, int image,
                                  bool* chained) {
  int removed = 0;
  for (uint32_t left = storage::table_record_count(d.table); left > 0; --left) {
    std::vector<uint8_t> rec;
    const int found = first_with_prefix(d.table, key, length, &rec);
    if (found < 0) return fail(kInternalCascadeLookup);
    if (found == 0) break;
    const int32_t at = storage::open_table_entry(d.table)->record_number;
    if (log_replaced_record(d.table, 0, uint8_t(last_logged_table(image)), *chained ? 1 : 0) != 0) return -1;
    *chained = true;
    if (at < d.first_shown && d.first_shown > 1) --d.first_shown;
    if (storage::delete_matching_record_keep_blobs(d.table, rec.data()) != 0) return fail(kInternalCascadeDelete);
    ++removed;
  }
  return removed;
}

}  // namespace

void cascade_master_key_change(int image, const uint8_t* before, const uint8_t* after) {
  views::FormInstance* master = form_master(image);
  if (!master || master->details.empty() || !editing_without_coedit()) return;
  const int16_t mt = master->table;
  const int master_keys = key_length(mt);
  if (master_keys <= 0 || std::memcmp(before, after, size_t(master_keys)) == 0 || undo_table_of(mt) < 0) return;
  if (record_size(mt) > kFormWorkBuffer) return (void)fail(kInternalFormRecordSize);
  const ChangeEntries change = master_change_entries(mt, after);
  // The K chain starts from the chain the change had.
  if (change.n_last > 0) set_last_logged_table(image, byte_to_table(change.chain));
  const int16_t chain_before = last_logged_table(image);
  bool chained = false;
  for (views::FormInstance& d : master->details) {
    if (!carried_kind(d) || !storage::open_table_entry(d.table)) continue;
    if (record_size(d.table) > kFormWorkBuffer) return (void)fail(kInternalFormRecordSize);
    std::vector<uint8_t> old_key, new_key;
    const int length = link_prefix(*master, d, before, &old_key);
    if (length == 0 || link_prefix(*master, d, after, &new_key) != length) continue;
    // A new master record has no details yet: nothing is under a blank key.
    if (std::equal(old_key.begin(), old_key.begin() + length, new_key.begin()) || all_zero(old_key.data(), length))
      continue;
    if (rollback_pending_entries(d.table) != 0 || post_detail_entries(d.table, d.link_count) != 0) return;
    if (log_and_delete_linked_records(d, new_key, length, image, &chained) < 0) return;
    if (move_records(d.table, old_key, new_key, length, kInternalCascadeLookup, kInternalCascadeDelete,
                     kInternalCascadeWrite) != 0)
      return;
  }
  if (chained && change.n_last > 0) {
    mark_change_chained(mt, change, uint8_t(last_logged_table(image)));
    set_last_logged_table(image, mt);
  } else if (change.n_last > 0) {
    set_last_logged_table(image, mt);
  } else if (!chained) {
    set_last_logged_table(image, chain_before);
  }
  for (views::FormInstance& d : master->details)
    if (linked(d)) (void)views::link_detail_form(*master, d);
}

int undo_cascade_master_key(int16_t master_table, const uint8_t* before_entry, const uint8_t* after_image) {
  const int image = form_image();
  views::FormInstance* master = form_master(image);
  if (!master || master->table != master_table || master->details.empty() || !editing_without_coedit()) return 0;
  const storage::UndoTrailer tr = storage::undo_trailer_decode(before_entry + record_size(master_table));
  for (views::FormInstance& d : master->details) {
    if (!carried_kind(d) || !storage::open_table_entry(d.table)) continue;
    std::vector<uint8_t> was, now;
    const int length = link_prefix(*master, d, before_entry, &was);
    if (length == 0 || link_prefix(*master, d, after_image, &now) != length) continue;
    if (std::equal(was.begin(), was.begin() + length, now.begin()) || all_zero(was.data(), length)) continue;
    if (move_records(d.table, now, was, length, kInternalUncascadeLookup, kInternalUncascadeDelete,
                     kInternalUncascadeWrite) != 0)
      return -1;
  }
  if (tr.carried) {
    set_last_logged_table(image, byte_to_table(tr.state));
    if (restore_replaced_records() < 0) return -1;
  }
  for (views::FormInstance& d : master->details)
    if (linked(d)) (void)views::link_detail_form(*master, d);
  return 0;
}

int restore_replaced_records() {
  const int image = form_image();
  bool first = true;
  // Bounded by the entries of every table the chain may pass through.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    const int16_t t = last_logged_table(image);
    const int16_t undo = t >= 0 && storage::open_table_entry(t) ? undo_table_of(t) : int16_t(-1);
    if (undo < 0 || storage::table_record_count(undo) == 0) return 0;
    Entry last;
    if (!entry_at(t, int32_t(storage::table_record_count(undo)), &last)) return fail(kInternalRestoreLetter);
    if (last.tr.operation != storage::kUndoReplaced) {
      if (first) return 1;
      return fail(kInternalRestoreLetter);
    }
    first = false;
    set_last_logged_table(image, byte_to_table(last.tr.state));
    if (!keyed_write_ok(t, last.bytes.data())) return fail(kInternalRestoreWrite);
    if (!drop_entry_at(t, int32_t(storage::table_record_count(undo)))) return fail(kInternalRestoreWrite);
    if (!last.tr.carried) return 0;
  }
  return 0;
}

}  // namespace modes
