// modes/edit_do_it.cpp: Edit's DO-IT! and Cancel (modes/edit_do_it.h).
//
// DO-IT! runs in three rounds over the tables in Edit: first each logged
// table's files (the table, its primary index, its undo table) are written
// out and a rollback of each begins (storage/file_rollback.h: it keeps the
// bytes DO-IT! writes over, so it costs what the change costs, not what the
// table holds); then every keyed table gets its changes through its keys
// and every table is trimmed and written back; only when all of that went
// well are the undo logs deleted and the locks released. A failure in the
// second round rolls every file back, so each table is in Edit with its
// undo log exactly as before the DO-IT!, and Cancel still restores all of
// them.
#include "modes/edit_do_it.h"
#include "modes/form_posting.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/undo_log.h"
#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/file_rollback.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/share/change_notice.h"
#include "storage/share/table_locks.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/undo_replay.h"
#include "system/desktop_services.h"
#include "system/messages.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/table_view.h"
#include "views/val_file.h"
#include "views/validity.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kInternalEditEnd = 5110;
constexpr const char* kCancelling = "Cancelling edit...";

EditDoItState& st() { return modes_state().edit_do_it; }

views::ViewsState& vs() { return views::views_state(); }

bool has_db_extension(const storage::OpenTableEntry& e) {
  std::string ext(platform::path_extension(e.name));
  return platform::upper_case(ext) == "DB";
}

bool record_is_blank(int16_t t, int32_t n) { return table_record_is_blank(t, n) == 1; }

// The distinct ".DB" tables the data images show, in image order.
std::vector<int16_t> edited_tables() {
  std::vector<int16_t> out;
  for (int i = 0; i < vs().image_count; ++i) {
    const views::ImageRecord& im = vs().images[size_t(i)];
    const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
    if (!e || image_is_query(i) || !has_db_extension(*e)) continue;
    if (std::find(out.begin(), out.end(), im.table_slot) == out.end()) out.push_back(im.table_slot);
    // A form's details are shown through slots above the desktop's images:
    // their tables were edited too.
    if (const auto* form = static_cast<const views::FormInstance*>(im.form))
      for (const views::FormInstance& d : form->details) {
        const storage::OpenTableEntry* de = storage::open_table_entry(d.table);
        if (de && has_db_extension(*de) && std::find(out.begin(), out.end(), d.table) == out.end())
          out.push_back(d.table);
      }
  }
  return out;
}

// The edit-in-progress byte lives in the header in memory only; the header
// is never marked for writing because of it.
void clear_edit_in_progress(int16_t t) {
  if (storage::OpenTableEntry* e = storage::open_table_entry(t); e && e->header.size() > storage::kHdrCountsStale)
    e->header[storage::kHdrCountsStale] = 0;
}

void set_commit_flag(bool on) {
  edit_mode().edit_commit_flag = on ? 1 : 0;
  views::set_edit_commit_flag(on);
}

// --- the files DO-IT! can go back to ----------------------------------------

struct FileCopy {
  int16_t table = -1;          // the open table (a data table, an index or an undo table)
  int16_t file = -1;           // its logical file, whose rollback is kept
  bool marked = false;         // its edit-in-progress byte was set (in memory)
};

// Writes the open table's blocks and header out and begins its file's rollback.
bool copy_file(int16_t t, std::vector<FileCopy>* out) {
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return true;
  // The edit-in-progress byte stays in memory: the file gets the header
  // without it.
  const bool marked = e->header.size() > storage::kHdrCountsStale && e->header[storage::kHdrCountsStale];
  if (marked) e->header[storage::kHdrCountsStale] = 0;
  const int flushed = storage::flush_table_header(t);
  if (marked) e->header[storage::kHdrCountsStale] = 1;
  if (flushed != 0) return false;
  storage::file_rollback_begin(e->logical_file);
  out->push_back(FileCopy{t, e->logical_file, marked});
  return true;
}

// The table, its primary index and its undo table.
bool copy_table(int16_t t, std::vector<FileCopy>* out) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return copy_file(t, out) && (e->primary_index < 0 || copy_file(e->primary_index, out)) &&
         (undo_table_of(t) < 0 || copy_file(undo_table_of(t), out));
}

// Puts a file back: the cached blocks dropped unwritten, the bytes DO-IT!
// wrote over put back and its header read again.
bool restore_file(const FileCopy& c) {
  storage::OpenTableEntry* e = storage::open_table_entry(c.table);
  if (!e || e->logical_file != c.file) {
    storage::file_rollback_end(c.file);
    return false;
  }
  storage::cache_discard_table(c.table);
  if (!storage::file_rollback_restore(c.file)) return false;
  e->header_changed = 0;
  if (storage::share::table_reload(c.table) < 0) return false;
  if (c.marked) storage::open_table_entry(c.table)->header[storage::kHdrCountsStale] = 1;
  return true;
}

void restore_all(const std::vector<FileCopy>& copies) {
  // Indexes and undo tables first: a data table's reload reads its index's header too.
  for (auto it = copies.rbegin(); it != copies.rend(); ++it)
    if (!restore_file(*it)) views::view_internal_error(kInternalEditEnd);
}

void keep_all(const std::vector<FileCopy>& copies) {
  for (const FileCopy& c : copies) storage::file_rollback_end(c.file);
}

// --- DO-IT!'s rounds ---------------------------------------------------------

struct Applied {
  int16_t table = -1;
  std::vector<uint8_t> kept;  // a keyed table's current record before the changes went through its keys
};

bool is_keyed(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return e && e->primary_index >= 0;
}

// The image's record, and for a keyed table (not a detail of the current
// form) the changes through the keys.
int apply_one(int16_t t, Applied* a) {
  a->table = t;
  const int image = first_image_of_table(t);
  if (image >= 0 && vs().images[size_t(image)].current_record >= 1)
    (void)storage::goto_record_number(t, vs().images[size_t(image)].current_record);
  if (!is_keyed(t) || is_form_detail_table(t) == 1) return 0;
  if (const uint8_t* r = storage::refresh_record_pointer(t); r && storage::table_record_count(t) > 0)
    a->kept.assign(r, r + storage::table_record_size(t));
  return apply_keyed_changes(t);
}

int write_back(int16_t t) {
  (void)trim_trailing_blank_records(t);
  clear_edit_in_progress(t);
  if (undo_table_of(t) < 0) return 0;
  // Blocks the edit added at the file's end and the trim emptied again
  // (the blank record of an empty table) leave the file.
  const std::vector<UndoLogTable>& logs = undo_log_state().tables;
  if (size_t(t) < logs.size() && storage::undo_give_back_new_blocks(t, logs[size_t(t)].blocks_at_start) != 0)
    return -1;
  if (is_keyed(t)) storage::stamp_primary_index(t);
  int (*write)(int16_t) = st().write_back;
  return write ? write(t) : storage::flush_open_table(t);
}

// The user's table lock of Edit goes; in form view a detail table whose
// lock the form took as well keeps the form's.
void release_edit_lock(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->lock_slot < 0) return;
  if (vs().form_view_flag && is_form_detail_table(t) == 1 && storage::share::table_lock_count(e->lock_slot) == 1)
    (void)storage::share::place_table_lock(e->lock_slot, storage::share::kLetterFull);
  if (storage::share::release_table_lock(e->lock_slot, storage::share::kLetterFull) != 0)
    views::view_internal_error(kInternalEditEnd);
}

void commit_one(int16_t t) {
  clear_edit_in_progress(t);
  if (undo_log_discard(t) != 0) views::view_internal_error(kInternalEditEnd);
  (void)views::write_val_file(t);
  release_edit_lock(t);
}

// A keyed table goes back to the record it stood on, found by its key;
// record 1 when the key is gone.
void reposition(const Applied& a) {
  const storage::OpenTableEntry* e = storage::open_table_entry(a.table);
  if (!e || a.kept.empty() || e->primary_index < 0) return;
  if (storage::px_descend_to_key(e->primary_index, a.table, a.kept.data(), 0) == storage::kPxFound) return;
  (void)storage::goto_record_number(a.table, 1);
  storage::open_table_entry(a.table)->record_number = 1;
}

// Every image back in Main: its record is its table's, its edit state ended,
// drawn again.
void images_to_main(bool take_table_records) {
  sys::set_interface_mode(kMainMode);
  for (int i = 0; i < vs().image_count; ++i) {
    views::ImageRecord& im = vs().images[size_t(i)];
    const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
    if (!e || image_is_query(i)) continue;
    if (take_table_records) {
      const int32_t count = int32_t(storage::table_record_count(im.table_slot));
      im.current_record = std::min(e->record_number, count);
      if (im.current_record == 0 && count > 0) im.current_record = 1;
      if (im.first_shown > im.current_record) im.first_shown = im.current_record;
      if (im.first_shown == 0 && im.current_record > 0) im.first_shown = 1;
    }
    im.edit_state = kEditStateEnded;
    if (views::FormInstance* f = static_cast<views::FormInstance*>(im.form); f && vs().form_view_flag)
      views::redraw_form(*f, 0);
    else
      views::redraw_image(i);
  }
  if (!vs().form_view_flag) views::leave_form_view();
  const int cur = vs().current_image_index;
  if (cur >= 0 && cur < vs().image_count) {
    const views::ImageRecord& im = vs().images[size_t(cur)];
    const int w = vs().form_view_flag && im.form_window >= 0 ? im.form_window : im.window;
    if (w >= 0) sys::bring_window_forward(w);
  }
  views::show_record_position();
  views::update_current_view();
}

}  // namespace

int edit_do_it() {
  set_commit_flag(true);
  views::hide_record_marker();
  views::release_view_locks();
  const std::vector<int16_t> tables = edited_tables();
  std::vector<FileCopy> copies;
  bool ok = true;
  for (int16_t t : tables)
    if (undo_table_of(t) >= 0 && !(ok = copy_table(t, &copies))) break;
  std::vector<Applied> applied(tables.size());
  for (size_t i = 0; ok && i < tables.size(); ++i) ok = apply_one(tables[i], &applied[i]) == 0;
  for (size_t i = 0; ok && i < tables.size(); ++i) ok = write_back(tables[i]) == 0;
  if (!ok) {
    restore_all(copies);
    // Every table is still in Edit, its mark with it.
    for (int16_t t : tables)
      if (storage::OpenTableEntry* e = storage::open_table_entry(t); e && e->header.size() > storage::kHdrCountsStale)
        e->header[storage::kHdrCountsStale] = 1;
    set_commit_flag(false);
    (void)views::view_msg(kMsgDoItNotDone);
    views::update_current_view();
    return kDoItFailed;
  }
  keep_all(copies);
  for (int16_t t : tables) commit_one(t);
  for (const Applied& a : applied) reposition(a);
  images_to_main(true);
  set_commit_flag(false);
  return kDoItDone;
}

int cancel_table_changes(int16_t table) {
  if (!storage::open_table_entry(table)) return 0;
  UndoLogState& u = undo_log_state();
  u.cancel_in_progress = true;
  int result = 0;
  // Each step undoes one group; the entries left bound the walk should a
  // step take none.
  const int16_t undo = undo_table_of(table);
  uint32_t steps = undo >= 0 ? storage::table_record_count(undo) + 1 : 0;
  while (steps-- > 0 && has_undo_entries(table) == 1) {
    if (undo_table_change(table, 1) < 0) {
      views::view_internal_error(kInternalEditEnd);
      result = -1;
      break;
    }
  }
  u.cancel_in_progress = false;
  views::free_field_checks(table);
  (void)trim_trailing_blank_records(table);
  clear_edit_in_progress(table);
  if (is_keyed(table)) {
    // Edit never wrote the maintained indexes, and a whole Cancel put every
    // record back: those current before the primary index is stamped again
    // are current after it, with nothing to rebuild (which a shared table
    // could not do).
    storage::IndexUpdate kept;
    storage::secondary_index_prepare(table, &kept);
    storage::stamp_primary_index(table);
    if (result == 0) (void)storage::secondary_index_apply(table, kept, nullptr, nullptr);
    (void)storage::refresh_stale_indexes(table);
  }
  // Last: the log's end ends the table's journal, and a run killed before
  // it gets the table back as it was before the Edit.
  if (undo_log_discard(table) != 0) result = -1;
  return result;
}

// In form view the current form comes back on its page and field, on
// record 1, its unlinked details on their record 1 too.
struct FormPlace {
  views::FormInstance* form = nullptr;
  uint8_t page = 1, field = 1;
};

FormPlace current_form_place() {
  FormPlace p;
  const int cur = vs().current_image_index;
  if (!vs().form_view_flag || cur < 0 || cur >= vs().image_count) return p;
  p.form = static_cast<views::FormInstance*>(vs().images[size_t(cur)].form);
  if (p.form) {
    p.page = p.form->current_page;
    p.field = p.form->current_field;
  }
  return p;
}

void restore_form_place(const FormPlace& p) {
  if (!p.form || !vs().form_view_flag) return;
  views::FormInstance& f = *p.form;
  for (views::FormInstance& d : f.details)
    if (d.link_count == 0) d.current_record = storage::table_record_count(d.table) > 0 ? 1 : 0;
  f.current_page = p.page;
  f.current_field = p.field;
  f.current_record = storage::table_record_count(f.table) > 0 ? 1 : 0;
  f.first_shown = f.current_record;
  if (f.window >= 0) sys::bring_window_forward(f.window);
  views::redraw_form(f, 0);
}

void cancel_edit_session() {
  views::hide_record_marker();
  (void)views::view_text(kCancelling);
  views::release_view_locks();
  const FormPlace place = current_form_place();
  // A multi-table form's changes go back through the form's chain of
  // changes across its tables, last change first; then every table of a
  // data image, the hidden images of a form's details among them, undoes
  // what is left of its own log.
  if (cancel_all_form_changes() != 0) views::view_internal_error(kInternalEditEnd);
  for (int16_t t : edited_tables()) (void)cancel_table_changes(t);
  for (int i = 0; i < vs().image_count; ++i) {
    views::ImageRecord& im = vs().images[size_t(i)];
    if (im.window >= 0) sys::bring_window_forward(im.window);
    if (image_is_query(i) || !storage::open_table_entry(im.table_slot)) continue;
    release_edit_lock(im.table_slot);
    if (storage::table_record_count(im.table_slot) == 0) im.current_column = 0;
  }
  images_to_main(true);
  restore_form_place(place);
  // The notice speaks of the work just done: it goes with it, not at the
  // next key (a notice shown since is left standing).
  if (sys::system_state().messages.pending_message == kCancelling) sys::clear_message();
}

int trim_trailing_blank_records(int16_t table) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || !has_db_extension(*e)) return 0;
  int deleted = 0;
  for (int32_t n = int32_t(storage::table_record_count(table)); n > 0 && record_is_blank(table, n); --n) {
    if (storage::delete_record(table) < 0) return -1;
    ++deleted;
  }
  const int image = first_image_of_table(table);
  if (image >= 0) {
    views::ImageRecord& im = vs().images[size_t(image)];
    const int32_t count = int32_t(storage::table_record_count(table));
    im.current_record = std::min(im.current_record, count);
    im.first_shown = std::min(im.first_shown, im.current_record);
    if (im.current_record > 0) (void)storage::goto_record_number(table, im.current_record);
  }
  return deleted;
}

int delete_blank_records(int16_t table) {
  if (!storage::open_table_entry(table)) return -1;
  int deleted = 0;
  // After a deletion the next record takes the same number: the walk stays.
  for (int32_t n = 1; n <= int32_t(storage::table_record_count(table));) {
    if (!record_is_blank(table, n)) {
      ++n;
      continue;
    }
    if (storage::delete_record(table) < 0) return -1;
    ++deleted;
  }
  return deleted;
}

}  // namespace modes
