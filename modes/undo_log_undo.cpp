// modes/undo_log_undo.cpp: the queries on the last undo entry, the memo and
// BLOB values saved into the .XX copy, Undo of one change, the refill of an
// emptied table and the keyed application at DO-IT! (modes/undo_log.h).
#include <cstring>
#include <vector>

#include "modes/undo_log.h"
#include "modes/undo_log_internal.h"
#include "storage/blob_temp.h"
#include "storage/memo_fields.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "storage/undo_replay.h"
#include "system/hooks.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "views/form_links.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kModeCoEdit = 130;
constexpr int kSavedMarkByte = 7;   // of the 10-byte reference

// Where field `field` (from 1) keeps its 10-byte reference in a record of
// the table; -1 when it is no memo or BLOB field.
int reference_offset(int16_t table, int field) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || field < 1 || static_cast<size_t>(field) > e->fields.size()) return -1;
  const storage::FieldDescriptor& f = e->fields[static_cast<size_t>(field) - 1];
  const bool blob = f.type == uint8_t(storage::FieldTypeCode::Memo) || f.type == uint8_t(storage::FieldTypeCode::Blob);
  if (!blob || f.width < storage::kBlobRefBytes) return -1;
  return f.offset + f.width - static_cast<int>(storage::kBlobRefBytes);
}

// The entry that holds the record's before-image for field saves: the last
// one, or for a 'C' the 'c' before it (the undo table's cursor left on it).
// 2 when there is none for this record (none at all, another record, a
// deletion); else 0 with *out read.
int before_image_entry(int16_t table, int32_t record, Entry* out) {
  Entry last;
  if (!read_last_undo_entry(table, &last) || last.tr.record != record || last.tr.operation == storage::kUndoDelete)
    return 2;
  if (last.tr.operation == storage::kUndoNewImage) {
    if (storage::prev_record(undo_table_of(table)) != storage::kMoveDone || !read_undo_entry(table, out)) return 2;
    return 0;
  }
  *out = last;
  return 0;
}

// The record under the table's cursor made record n (physical order: in
// Edit a keyed table's index still describes the blocks as they were).
int position_on(int16_t table, int32_t n) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  if (e->record_number == n && e->block != 0) return 0;
  if (storage::first_record(table) != storage::kMoveDone) return -1;
  return n > 1 ? storage::move_records(table, n - 1) : 0;
}

bool all_zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// The current form's linked detail that shows the table, if any.
bool is_linked_detail_of_current_form(int16_t table) {
  const views::ViewsState& vs = views::views_state();
  if (!vs.form_view_flag || vs.current_image_index < 0 || static_cast<size_t>(vs.current_image_index) >= vs.images.size())
    return false;
  const auto* form = static_cast<const views::FormInstance*>(vs.images[static_cast<size_t>(vs.current_image_index)].form);
  if (!form) return false;
  for (const views::FormInstance& d : form->details)
    if (d.table == table && d.link_count > 0) return true;
  return false;
}

bool is_master_of_current_multi_table_form(int16_t table) {
  const views::ViewsState& vs = views::views_state();
  if (!vs.form_view_flag || vs.current_image_index < 0 || static_cast<size_t>(vs.current_image_index) >= vs.images.size())
    return false;
  const auto* form = static_cast<const views::FormInstance*>(vs.images[static_cast<size_t>(vs.current_image_index)].form);
  if (!form || form->table != table) return false;
  for (const views::FormInstance& d : form->details)
    if (d.link_count > 0) return true;
  return false;
}

// A keyed table's record that matches the image goes: 0 done or none there.
int delete_matching(int16_t table, const uint8_t* image) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (e->primary_index >= 0 &&
      storage::px_descend_to_key(e->primary_index, table, image, 0) != storage::kPxFound)
    return 0;
  const int r = storage::delete_matching_record_keep_blobs(table, image);
  return r < 0 ? r : 0;
}

}  // namespace

int apply_logged_changes(int16_t table, int16_t undo, std::vector<uint8_t>& image);

int has_undo_entries(int16_t table) {
  const int16_t undo = table >= 0 ? undo_table_of(table) : -1;
  return undo >= 0 && storage::table_record_count(undo) > 0 ? 1 : 0;
}

int last_undo_entry_info(int16_t table, int32_t* record, uint8_t* letter) {
  if (!has_undo_entries(table)) return 0;
  if (views::views_state().form_view_flag && views::form_record_editable() &&
      table != last_logged_table(current_image()))
    return 0;
  Entry last;
  if (!read_last_undo_entry(table, &last)) return 0;
  if (record) *record = last.tr.record;
  if (letter) *letter = last.tr.operation;
  return 1;
}

int32_t last_undo_record_number(int16_t table) {
  int32_t record = 0;
  if (table < 0 || !last_undo_entry_info(table, &record, nullptr)) return 0;
  return record;
}

uint8_t undo_entry_action(int16_t undo_table) {
  const uint8_t* p = storage::refresh_record_pointer(undo_table);
  const uint16_t size = storage::table_record_size(undo_table);
  if (!p || size < storage::kUndoTrailerSize) return 0;
  return p[size - storage::kUndoTrailerSize + 4];
}

int undo_entry_field_state(int16_t table, int32_t record, int field) {
  Entry entry;
  if (before_image_entry(table, record, &entry) != 0) return 2;
  const int at = reference_offset(table, field);
  if (at < 0) return 2;
  return entry.bytes[static_cast<size_t>(at + kSavedMarkByte)] == storage::kBlobTempSavedMark ? 0 : 1;
}

int undo_entry_store_field(int16_t table, int32_t record, int field, const uint8_t ref[10]) {
  Entry entry;
  const int at = reference_offset(table, field);
  if (at < 0 || before_image_entry(table, record, &entry) != 0 ||
      entry.bytes[static_cast<size_t>(at + kSavedMarkByte)] == storage::kBlobTempSavedMark) {
    undo_log_fail();
    return -1;
  }
  const int16_t undo = undo_table_of(table);
  uint8_t* p = storage::refresh_record_pointer(undo);
  if (!p) {
    undo_log_fail();
    return -1;
  }
  std::memcpy(p + at, ref, storage::kBlobRefBytes);
  p[at + kSavedMarkByte] = storage::kBlobTempSavedMark;
  return storage::note_record_update(undo);
}

int store_field_with_undo(int16_t table, int32_t record, int field) {
  const int at = reference_offset(table, field);
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (at < 0 || !e) {
    undo_log_fail();
    return -1;
  }
  const storage::FieldDescriptor& f = e->fields[static_cast<size_t>(field) - 1];
  const bool coedit = sys::system_state().startup.interface_mode == kModeCoEdit;
  const int image = current_image();
  if (coedit && image >= 0 && static_cast<size_t>(image) < views::views_state().images.size()) {
    views::ImageRecord& im = views::views_state().images[static_cast<size_t>(image)];
    if (im.table_slot == table && im.record_held && im.edit_buffer.size() >= static_cast<size_t>(f.offset + f.width)) {
      std::memset(im.edit_buffer.data() + f.offset, 0, f.width);
      return 0;
    }
  }
  if (position_on(table, record) != 0) {
    undo_log_fail();
    return -1;
  }
  uint8_t* rec = storage::refresh_record_pointer(table);
  if (!rec) {
    undo_log_fail();
    return -1;
  }
  uint8_t kept[storage::kBlobRefBytes];
  std::memcpy(kept, rec + at, sizeof kept);
  if (!coedit) {
    const int state = undo_entry_field_state(table, record, field);
    if (state != 0) {
      uint8_t saved[storage::kBlobRefBytes];
      std::memcpy(saved, kept, sizeof saved);
      if (!storage::blob_temp_save(table, saved).ok()) {
        undo_log_fail();
        return -1;
      }
      saved[kSavedMarkByte] = storage::kBlobTempSavedMark;
      if (state == 2) {
        // The before-image names the saved copy: Undo brings it back from there.
        rec = storage::refresh_record_pointer(table);
        std::memcpy(rec + at, saved, sizeof saved);
        (void)storage::note_record_update(table);
        if (int r = log_undo_entry(table, storage::kUndoOldImage); r != 0) return r;
      } else if (undo_entry_store_field(table, record, field, saved) != 0) {
        return -1;
      }
    }
    // The value's .MB space is free once a copy is saved or the entry already
    // holds the value it had before: nothing else names it.
    storage::BlobRef r;
    storage::blob_ref_decode(kept, &r);
    if (kept[kSavedMarkByte] != storage::kBlobTempSavedMark && storage::blob_ref_length(r) > 0 &&
        !storage::blob_free_value(table, kept).ok()) {
      undo_log_fail();
      return -1;
    }
  }
  rec = storage::refresh_record_pointer(table);
  if (!rec) {
    undo_log_fail();
    return -1;
  }
  std::memset(rec + f.offset, 0, f.width);
  (void)storage::note_record_update(table);
  return log_undo_entry(table, storage::kUndoNewImage);
}

int undo_table_change(int16_t table, int mode) {
  // The master of a multi-table form undoes through the form's chain too:
  // a later change of a detail comes first.
  if (is_linked_detail_of_current_form(table) || (mode == 1 && is_master_of_current_multi_table_form(table))) {
    UndoLogState& s = undo_log_state();
    if (!s.undo_last_change) {
      (void)sys::hook_unfilled("undo_log.undo_last_change");
      return -1;
    }
    if (s.undo_last_change(table) != 0) {
      undo_log_fail();
      return -1;
    }
    return 0;
  }
  if (!has_undo_entries(table)) {
    ui::ui_beep();
    (void)ui::ui_state().hooks.show_msg(kMsgNoMoreUndo);
    return 0;
  }
  const int16_t undo = undo_table_of(table);
  // For good, the last entry goes first; kept, the cursor goes on backwards
  // from where the previous step left it.
  if (mode == 1 && storage::last_record(undo) != storage::kMoveDone) {
    undo_log_fail();
    return -1;
  }
  const int r = storage::undo_replay(table, undo, mode == 1);
  if (r < 0) {
    undo_log_fail();
    return -1;
  }
  // The whole log undone: the blocks added at the file's end go again.
  const UndoLogTable* log = undo_log_entry(table);
  if (mode == 1 && log && storage::table_record_count(undo) == 0)
    (void)storage::undo_give_back_new_blocks(table, log->blocks_at_start);
  if (refill_empty_table(table) != 0) return -1;
  const int image = current_image();
  if (in_edit() && image >= 0 && static_cast<size_t>(image) < views::views_state().images.size()) {
    views::ImageRecord& im = views::views_state().images[static_cast<size_t>(image)];
    if (im.table_slot == table) {
      im.current_record = storage::open_table_entry(table)->record_number;
      if (im.first_shown > im.current_record) im.first_shown = im.current_record;
    }
  }
  return r > 0 ? 1 : 0;
}

int refill_empty_table(int16_t table) {
  if (storage::table_record_count(table) != 0 || sys::system_state().startup.interface_mode == kModeCoEdit) return 0;
  if (storage::storage_state().tables.edit_commit_flag || undo_log_state().cancel_in_progress) return 0;
  const std::vector<uint8_t> blank(storage::table_record_size(table), 0);
  return append_record_logged(table, blank.data());
}

int apply_keyed_changes(int16_t table) {
  if (!has_undo_entries(table)) return 0;
  const uint16_t size = storage::table_record_size(table);
  std::vector<uint8_t> image(size);
  const int16_t undo = undo_table_of(table);
  // DO-IT! runs: the emptied table gets no blank record, and the keyed
  // writes keep the primary index in step.
  uint8_t& commit = storage::storage_state().tables.edit_commit_flag;
  const uint8_t commit_before = commit;
  commit = 1;
  const int result = apply_logged_changes(table, undo, image);
  commit = commit_before;
  return result;
}

int apply_logged_changes(int16_t table, int16_t undo, std::vector<uint8_t>& image) {
  const uint16_t size = storage::table_record_size(table);
  // Back to the blocks as editing found them, the entries kept.
  if (storage::last_record(undo) != storage::kMoveDone) {
    undo_log_fail();
    return -1;
  }
  for (;;) {
    const int r = undo_table_change(table, 0);
    if (r < 0) return -1;
    if (r != 0) break;
  }
  // Then every change again, oldest first, through the primary index.
  while (storage::table_record_count(undo) > 0) {
    Entry entry;
    if (storage::first_record(undo) != storage::kMoveDone || !read_undo_entry(table, &entry)) {
      undo_log_fail();
      return -1;
    }
    std::memcpy(image.data(), entry.bytes.data(), size);
    int r = 0;
    switch (entry.tr.operation) {
      case storage::kUndoNewImage:
        r = storage::keyed_write_record(table, image.data());
        r = r == storage::kPxFound || r == storage::kInsertSplit ? 0 : -1;
        break;
      case storage::kUndoDelete:
      case storage::kUndoOldImage:
        r = delete_matching(table, image.data());
        break;
      case storage::kUndoInsert:
      case storage::kUndoInsertSplit:
        if (!all_zero(image.data(), size)) {
          r = storage::keyed_write_record(table, image.data());
          r = r == storage::kPxFound || r == storage::kInsertSplit ? 0 : -1;
        }
        break;
      default:
        break;
    }
    if (r < 0) {
      undo_log_fail();
      return -1;
    }
    if (storage::first_record(undo) != storage::kMoveDone || storage::delete_record(undo) < 0) {
      undo_log_fail();
      return -1;
    }
  }
  (void)storage::first_record(table);
  return 0;
}

}  // namespace modes
