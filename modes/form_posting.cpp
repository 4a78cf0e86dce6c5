// modes/form_posting.cpp: posting a linked detail's pending undo entries
// through its primary index, the 'K' entries of the records a post
// replaced, and the carry of a master key change into the detail records
// (modes/form_posting.h). Undo through the form: modes/form_posting_undo.cpp.
//
// A detail table in Edit is changed in its data blocks, each change logged
// pending. Posting rolls the blocks back over the pending entries (they
// stay in the log) and applies them again through the primary index, so
// that the records land at their key places; each entry is marked posted
// only once its write has succeeded, so that a failure part way leaves
// every log true and Cancel can still restore every table.
#include "modes/form_posting.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "modes/form_posting_internal.h"
#include "modes/undo_log.h"
#include "modes/undo_log_internal.h"
#include "platform/little_endian.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "storage/undo_replay.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace modes::post {

namespace {

constexpr int kModeCoEdit = 130;

}  // namespace

bool editing_without_coedit() {
  return views::views_state().edit_session && sys::system_state().startup.interface_mode != kModeCoEdit;
}

int form_image() { return views::views_state().current_image_index; }

views::FormInstance* form_master(int image) {
  views::ViewsState& v = views::views_state();
  // Cancel follows a form's chain of changes also after the form was left
  // for the table view: the image keeps its form.
  if ((!v.form_view_flag && !undo_log_state().cancel_in_progress) || image < 0 || size_t(image) >= v.images.size())
    return nullptr;
  auto* f = static_cast<views::FormInstance*>(v.images[size_t(image)].form);
  return f && f->detail_number == 0 ? f : nullptr;
}

bool linked(const views::FormInstance& d) { return d.link_count > 0 && d.link_kind != views::kLinkNone; }

int fail(int internal_error) {
  (void)ui::ui_internal_error(internal_error);
  return -1;
}

uint16_t record_size(int16_t t) { return storage::table_record_size(t); }

bool entry_at(int16_t table, int32_t n, Entry* out) {
  const int16_t undo = undo_table_of(table);
  if (undo < 0 || n < 1 || uint32_t(n) > storage::table_record_count(undo)) return false;
  return storage::goto_record_number(undo, n) == storage::kMoveDone && read_undo_entry(table, out);
}

bool rewrite_trailer(int16_t table, const storage::UndoTrailer& tr) {
  const int16_t undo = undo_table_of(table);
  uint8_t* p = undo >= 0 ? storage::refresh_record_pointer(undo) : nullptr;
  if (!p) return false;
  storage::undo_trailer_encode(tr, p + record_size(table));
  return storage::note_record_update(undo) == 0;
}

bool drop_entry_at(int16_t table, int32_t n) {
  const int16_t undo = undo_table_of(table);
  return undo >= 0 && storage::goto_record_number(undo, n) == storage::kMoveDone && storage::delete_record(undo) >= 0;
}

int key_length(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return 0;
  const int keys = platform::le_get_u16(e->header.data() + storage::kHdrKeyFields);
  if (keys < 1 || size_t(keys) > e->fields.size()) return 0;
  const storage::FieldDescriptor& last = e->fields[size_t(keys) - 1];
  return last.offset + last.width;
}

int link_prefix_length(int16_t t, int link_fields) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || link_fields < 1 || size_t(link_fields) > e->fields.size()) return 0;
  const storage::FieldDescriptor& last = e->fields[size_t(link_fields) - 1];
  return last.offset + last.width;
}

bool key_exists(int16_t t, const uint8_t* record, int length) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return e && e->primary_index >= 0 && length > 0 &&
         storage::px_descend_to_key(e->primary_index, t, record, length) == storage::kPxFound;
}

bool keyed_write_ok(int16_t t, const uint8_t* record) {
  const int r = storage::keyed_write_record(t, record);
  return r == storage::kPxFound || r == storage::kInsertSplit;
}

int16_t byte_to_table(uint8_t b) { return b == 0xFF ? int16_t(-1) : int16_t(b); }

}  // namespace modes::post

namespace modes {

using namespace post;

int undo_entry_pending(int16_t undo_table) {
  const uint16_t size = storage::table_record_size(undo_table);
  const uint8_t* p = storage::refresh_record_pointer(undo_table);
  if (!p || size < storage::kUndoTrailerSize || storage::table_record_count(undo_table) == 0) return 0;
  return storage::undo_trailer_decode(p + size - storage::kUndoTrailerSize).posted == 0 ? 1 : 0;
}

int32_t first_pending_entry(int16_t undo_table) {
  const int32_t count = int32_t(storage::table_record_count(undo_table));
  int32_t n = count;
  while (n >= 1 && storage::goto_record_number(undo_table, n) == storage::kMoveDone && undo_entry_pending(undo_table))
    --n;
  return n < count ? n + 1 : 0;
}

int rollback_pending_entries(int16_t table) {
  const int16_t undo = undo_table_of(table);
  if (undo < 0 || storage::table_record_count(undo) == 0) return 0;
  if (storage::last_record(undo) != storage::kMoveDone) return fail(kInternalRollback);
  // Each replay steps the undo table's cursor back past its group; the walk
  // is bounded by the entries.
  for (uint32_t left = storage::table_record_count(undo) + 1; left > 0 && undo_entry_pending(undo); --left) {
    const bool first = storage::open_table_entry(undo)->record_number <= 1;
    const int r = storage::undo_replay(table, undo, false);
    if (r < 0) return fail(first ? kInternalRollbackFirst : kInternalRollback);
    if (r > 0 || first) break;
  }
  return 0;
}

int build_replaced_entry(int16_t table, uint8_t* buffer) {
  const uint16_t size = record_size(table);
  const uint8_t* rec = storage::refresh_record_pointer(table);
  storage::BlockInfo bi;
  if (!rec || storage::cursor_block_info(table, &bi) != 0) return -1;
  std::memcpy(buffer, rec, size);
  storage::UndoTrailer tr;
  tr.block = bi.block;
  tr.offset = uint16_t(bi.offset);
  tr.operation = storage::kUndoReplaced;
  tr.record = storage::open_table_entry(table)->record_number;
  tr.prev = bi.prev;
  tr.next = bi.next;
  tr.posted = 1;
  const int image = form_image();
  tr.state = uint8_t(last_logged_table(image));
  if (const views::FormInstance* m = form_master(image)) {
    if (const storage::OpenTableEntry* me = storage::open_table_entry(m->table)) {
      tr.master_block = me->block;
      tr.master_offset = uint16_t(me->offset);
      tr.master_record = me->record_number;
    }
  }
  storage::undo_trailer_encode(tr, buffer + size);
  set_last_logged_table(image, table);
  return 0;
}

int log_replaced_record(int16_t table, int32_t position, uint8_t byte14, uint8_t byte23) {
  const uint16_t size = record_size(table);
  if (size + storage::kUndoTrailerSize > kFormRecordScratch) return fail(kInternalFormRecordSize);
  std::vector<uint8_t> entry(size + storage::kUndoTrailerSize, 0);
  if (build_replaced_entry(table, entry.data()) != 0) return fail(kInternalReplacedEntry);
  storage::UndoTrailer tr = storage::undo_trailer_decode(entry.data() + size);
  tr.state = byte14;
  tr.carried = byte23;
  storage::undo_trailer_encode(tr, entry.data() + size);
  const int16_t undo = undo_table_of(table);
  int r;
  if (undo >= 0 && position >= 1 && uint32_t(position) <= storage::table_record_count(undo)) {
    r = storage::goto_record_number(undo, position) == storage::kMoveDone ? storage::add_record_at_cursor(undo, entry.data())
                                                                        : -1;
    if (r == storage::kInsertSplit) r = 0;
  } else {
    r = undo_table_append(table, entry.data());
  }
  return r == 0 ? 0 : fail(kInternalReplacedEntry);
}

namespace {

// The entry at n of a posted change or insertion meets a stored record of
// its key: that record is kept as a 'K' entry at `before` (taking over that
// entry's byte 14, which then names this table) and the entry at n, now
// n + 1, gets the chain mark. false after an internal error.
bool keep_replaced(int16_t table, int32_t before, int32_t* n) {
  Entry at;
  if (!entry_at(table, before, &at)) return fail(kInternalReplacedEntry), false;
  if (log_replaced_record(table, before, at.tr.state, 0) != 0) return false;
  // The entry that gave up its byte 14 is one further on now.
  if (!entry_at(table, before + 1, &at)) return fail(kInternalReplacedEntry), false;
  at.tr.state = uint8_t(table);
  if (!rewrite_trailer(table, at.tr)) return fail(kInternalReplacedEntry), false;
  ++*n;
  Entry self;
  if (!entry_at(table, *n, &self)) return fail(kInternalReplacedEntry), false;
  self.tr.carried = 1;
  return rewrite_trailer(table, self.tr) || (fail(kInternalReplacedEntry), false);
}

bool blank_beyond(const uint8_t* record, int from, int size) {
  return std::all_of(record + std::min(from, size), record + size, [](uint8_t c) { return c == 0; });
}

// A post that failed at entry `failed` (its internal error shown): the
// rollback took that entry and those after it out of the data blocks and
// the index never got them, so the log says so: each becomes a posted mark
// that Undo passes over. A change whose old record had already left
// through the index is a deletion now.
void log_failed_post(int16_t table, int32_t failed) {
  const int16_t undo = undo_table_of(table);
  Entry e;
  if (failed > 1 && entry_at(table, failed, &e) && e.tr.operation == storage::kUndoNewImage) {
    Entry old;
    if (entry_at(table, failed - 1, &old) && old.tr.operation == storage::kUndoOldImage && old.tr.posted) {
      old.tr.operation = storage::kUndoDelete;
      (void)rewrite_trailer(table, old.tr);
    }
  }
  for (int32_t n = failed; undo >= 0 && uint32_t(n) <= storage::table_record_count(undo); ++n) {
    if (!entry_at(table, n, &e)) return;
    e.tr.operation = storage::kUndoMark;
    e.tr.posted = 1;
    (void)rewrite_trailer(table, e.tr);
  }
}

int failed_post(int16_t table, int32_t failed, int internal_error) {
  (void)fail(internal_error);
  log_failed_post(table, failed);
  return -1;
}

}  // namespace

int post_detail_entries(int16_t table, int link_fields) {
  const int16_t undo = undo_table_of(table);
  if (undo < 0) return 0;
  const int32_t start = first_pending_entry(undo);
  if (start == 0) return 0;
  const uint16_t size = record_size(table);
  if (size > kFormWorkBuffer) return fail(kInternalFormRecordSize);
  const int length = key_length(table);
  const int links_end = link_prefix_length(table, link_fields);
  for (int32_t i = start; uint32_t(i) <= storage::table_record_count(undo); ++i) {
    Entry e;
    if (!entry_at(table, i, &e)) return fail(kInternalPostLetter);
    const uint8_t* image = e.bytes.data();
    switch (e.tr.operation) {
      case storage::kUndoNewImage:
        if (key_exists(table, image, length) && !keep_replaced(table, std::max<int32_t>(1, i - 1), &i))
          return failed_post(table, i, kInternalReplacedEntry);
        if (!keyed_write_ok(table, image)) return failed_post(table, i, kInternalPostChange);
        break;
      case storage::kUndoDelete:
      case storage::kUndoOldImage:
        // The change's new image shares the memo values of its old one. A
        // record not there (another change took it) is no failure.
        if (storage::delete_matching_record_keep_blobs(table, image) < 0)
          return failed_post(table, i, kInternalPostChange);
        break;
      case storage::kUndoInsert:
      case storage::kUndoInsertSplit:
        if (blank_beyond(image, links_end, size)) {
          e.tr.operation = storage::kUndoBlankInsert;
          break;
        }
        if (key_exists(table, image, length) && !keep_replaced(table, i, &i))
          return failed_post(table, i, kInternalReplacedEntry);
        if (!keyed_write_ok(table, image)) return failed_post(table, i, kInternalPostInsert);
        break;
      case storage::kUndoMark:
      case storage::kUndoDeleteNext:
      case storage::kUndoInsertGroup:
        break;
      default:
        return fail(kInternalPostLetter);
    }
    // Marked only now that its write went through.
    Entry now;
    if (!entry_at(table, i, &now)) return fail(kInternalPostLetter);
    now.tr.posted = 1;
    now.tr.operation = e.tr.operation;
    if (!rewrite_trailer(table, now.tr)) return fail(kInternalPostLetter);
  }
  return 0;
}

int edit_relink_detail_regions() { return edit_relink_detail_regions_of(form_image()); }

int edit_relink_detail_regions_of(int image) {
  // A detail's image (a hidden slot) posts through the master the desktop shows.
  if (!form_master(image)) image = form_image();
  views::FormInstance* master = form_master(image);
  if (!master || !editing_without_coedit()) return 0;
  const int16_t kept = last_logged_table(image);
  int result = 0;
  for (views::FormInstance& d : master->details) {
    if (!linked(d) || !storage::open_table_entry(d.table)) continue;
    if (rollback_pending_entries(d.table) != 0 || post_detail_entries(d.table, d.link_count) != 0) result = -1;
    (void)views::link_detail_form(*master, d);
  }
  set_last_logged_table(image, kept);
  return result;
}

int is_linked_detail_region(const views::FormInstance* form) { return form && form->link_count != 0 ? 1 : 0; }

}  // namespace modes
