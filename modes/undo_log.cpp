// modes/undo_log.cpp: the undo log's life and its writer (modes/undo_log.h):
// naming and creating the undo table, the entry with its skip and merge
// rules, the logged appends and inserts. The queries, the memo saves, Undo
// and DO-IT! are modes/undo_log_undo.cpp.
#include "modes/undo_log.h"

#include <cstring>
#include <string_view>

#include "modes/modes_state.h"
#include "modes/undo_log_internal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "storage/blob_temp.h"
#include "storage/directories.h"
#include "storage/edit_journal.h"
#include "storage/record.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/undo_replay.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kModeEdit = 129, kModeDataEntry = 131, kModeFormEdit = 135, kModePassword = 138;
constexpr int kFirstEditorMode = 143, kLastEditorMode = 145;
constexpr int kBaseNameMax = 8;                   // an 8.3 name
constexpr std::string_view kSuffixes = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The file-name part of a path without its extension.
std::string base_name_of(std::string_view path) {
  const std::string_view file = platform::path_file_part(path);
  const size_t dot = file.rfind('.');
  return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

bool name_taken_by_other_log(int16_t table, const std::string& path) {
  const UndoLogState& s = undo_log_state();
  for (size_t i = 0; i < s.tables.size(); ++i)
    if (static_cast<int16_t>(i) != table && s.tables[i].name == path) return true;
  return false;
}

// Only a stale log of the same name may stand in the private directory: a
// table there of the same base name keeps its .DB, .MB and indexes.
bool name_free_in_private_dir(const std::string& base) {
  std::vector<platform::DosFound> found;
  if (platform::dos_find(storage::path_in_private_dir(base + ".*"), 0, &found) != 0) return true;
  for (const platform::DosFound& f : found)
    if (platform::path_extension(f.name) != "ED") return false;
  return true;
}

// Closes the log's undo table (when the slot still holds it) and deletes
// its file: 0, or -1 when either fails.
int drop_undo_table(UndoLogTable* log) {
  int result = 0;
  const storage::OpenTableEntry* u = log->undo >= 0 ? storage::open_table_entry(log->undo) : nullptr;
  if (u && u->name == log->undo_name && storage::release_table(log->undo) != 0) result = -1;
  if (!log->name.empty() && platform::dos_delete(log->name) != 0) result = -1;
  *log = UndoLogTable{};
  return result;
}

void copy_trailer(uint8_t* entry, uint16_t size, const storage::UndoTrailer& tr) {
  storage::undo_trailer_encode(tr, entry + size);
}

}  // namespace

UndoLogState& undo_log_state() { return modes_state().undo_log; }
void undo_log_reset_for_tests() { modes_state().undo_log = UndoLogState{}; }

UndoLogTable* undo_log_entry(int16_t table) {
  if (!storage::open_table_entry(table)) return nullptr;
  std::vector<UndoLogTable>& v = undo_log_state().tables;
  if (v.size() <= static_cast<size_t>(table)) v.resize(static_cast<size_t>(table) + 1);
  return &v[static_cast<size_t>(table)];
}

void undo_log_fail() { (void)ui::ui_internal_error(kUndoInternalError); }

bool logging_mode() {
  int mode = sys::system_state().startup.interface_mode;
  if (mode >= kFirstEditorMode && mode <= kLastEditorMode) mode = sys::system_state().window_switch.last_table_mode;
  return mode == kModeEdit || mode == kModeFormEdit || mode == kModeDataEntry || mode == kModePassword;
}

bool in_edit() {
  const int mode = sys::system_state().startup.interface_mode;
  return mode == kModeEdit || mode == kModeFormEdit;
}

int current_image() { return views::views_state().current_image_index; }

bool read_undo_entry(int16_t table, Entry* out) {
  const int16_t undo = undo_table_of(table);
  if (undo < 0) return false;
  const uint8_t* p = storage::refresh_record_pointer(undo);
  if (!p) return false;
  const uint16_t size = storage::table_record_size(table);
  out->bytes.assign(p, p + size + storage::kUndoTrailerSize);
  out->tr = storage::undo_trailer_decode(out->bytes.data() + size);
  return true;
}

bool read_last_undo_entry(int16_t table, Entry* out) {
  const int16_t undo = undo_table_of(table);
  if (undo < 0 || storage::table_record_count(undo) == 0) return false;
  if (storage::last_record(undo) != storage::kMoveDone) return false;
  return read_undo_entry(table, out);
}

int undo_table_name(int16_t table, std::string* out) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  const std::string base = base_name_of(e->name);
  if (base.empty()) return -1;
  // The plain base name first; then the first free suffixed one.
  for (size_t i = 0; i <= kSuffixes.size(); ++i) {
    std::string name = base;
    if (i > 0) name = base.substr(0, kBaseNameMax - 2) + "~" + kSuffixes[i - 1];
    std::string path = storage::path_in_private_dir(name + ".ED");
    if (path.size() >= storage::kFullPathLimit) return -1;  // refused, never cut
    if (!name_taken_by_other_log(table, path) && name_free_in_private_dir(name)) {
      *out = path;
      return 0;
    }
  }
  return -1;
}

int16_t undo_table_of(int16_t table) {
  const std::vector<UndoLogTable>& v = undo_log_state().tables;
  if (table < 0 || static_cast<size_t>(table) >= v.size()) return -1;
  const UndoLogTable& log = v[static_cast<size_t>(table)];
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  // A log belongs to the table it was made for, never to a later user of the slot.
  const storage::OpenTableEntry* u = log.undo >= 0 ? storage::open_table_entry(log.undo) : nullptr;
  if (!u || !e || e->name != log.table_name || u->name != log.undo_name) return -1;
  return log.undo;
}

int undo_log_create(int16_t table) {
  UndoLogTable* log = undo_log_entry(table);
  if (!log) return -1;
  if (undo_table_of(table) >= 0) return 0;
  // A log left by a table that had this slot before goes with its files.
  if (log->undo >= 0 || !log->name.empty()) (void)drop_undo_table(log);
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  std::string path;
  if (undo_table_name(table, &path) != 0) {
    (void)ui::ui_state().hooks.show_msg1(kMsgUndoLogName, e->name);
    return -1;
  }
  // The edited table's fields, then "extra". A memo or BLOB field is kept as
  // plain bytes of its width: the entries hold the edited table's references,
  // and an undo table with a memo field would get a .MB of its own.
  storage::NewTable spec;
  for (const storage::FieldDescriptor& f : e->fields) {
    const bool blob = f.type == uint8_t(storage::FieldTypeCode::Memo) || f.type == uint8_t(storage::FieldTypeCode::Blob);
    spec.fields.push_back({blob ? uint8_t(storage::FieldTypeCode::Alpha) : f.type, f.width, f.name});
  }
  spec.fields.push_back({uint8_t(storage::FieldTypeCode::Alpha), uint8_t(kUndoExtraWidth), "extra"});
  (void)platform::dos_delete(path);  // any table of that name goes first
  if (!storage::table_create(path, spec).ok()) {
    (void)ui::ui_state().hooks.show_msg1(kMsgUndoLogCreate, e->name);
    return -1;
  }
  uint8_t key[4] = {};
  if (storage::table_is_enciphered(table) == 1 && storage::table_cipher_word(table, key) &&
      !storage::rewrite_table_cipher(path, key, {}).ok()) {
    (void)platform::dos_delete(path);
    (void)ui::ui_state().hooks.show_msg1(kMsgUndoLogCreate, e->name);
    return -1;
  }
  int16_t undo = -1;
  if (storage::open_table(path, &undo, 0) != storage::kOpenOk) {
    (void)platform::dos_delete(path);
    (void)ui::ui_state().hooks.show_msg1(kMsgUndoLogCreate, e->name);
    return -1;
  }
  log->undo = undo;
  log->name = path;
  log->table_name = e->name;
  log->undo_name = storage::open_table_entry(undo)->name;
  log->blocks_at_start = storage::hdr_u16(e->header.data(), storage::kHdrBlocksInFile);
  // From the first logged change on, a run killed part way is put back at
  // the next start: no change is made that the journal could not undo.
  if (storage::edit_journal_begin(table) != 0) {
    (void)drop_undo_table(log);
    (void)ui::ui_state().hooks.show_msg1(kMsgUndoLogCreate, storage::open_table_entry(table)->name);
    return -1;
  }
  return 0;
}

int undo_table_append(int16_t table, const uint8_t* entry) {
  if (undo_table_of(table) < 0 && undo_log_create(table) != 0) return -1;
  return storage::append_record(undo_table_of(table), entry);
}

int undo_log_discard(int16_t table) {
  UndoLogTable* log = undo_log_entry(table);
  // The table as it stands now goes to disk before its journal goes.
  int result = storage::edit_journal_end(table);
  if (log && drop_undo_table(log) != 0) result = -1;
  if (storage::open_table_entry(table) && storage::blob_temp_close(table) != 0) result = -1;
  return result;
}

int log_undo_entry(int16_t table, uint8_t letter) {
  if (!logging_mode()) return 0;
  storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) {
    undo_log_fail();
    return -1;
  }
  const uint16_t size = storage::table_record_size(table);
  const int image = current_image();
  storage::UndoTrailer tr;
  // A change in a linked detail of a multi-table form keeps the master's cursor.
  const views::FormInstance* active =
      views::views_state().form_view_flag ? views::views_state().form_view.active_form : nullptr;
  if (active && active->detail_number != 0 && active->link_count > 0 && active->table == table) {
    const views::FormInstance* master = views::master_form_of(const_cast<views::FormInstance*>(active));
    if (const storage::OpenTableEntry* m = master ? storage::open_table_entry(master->table) : nullptr) {
      tr.master_block = m->block;
      tr.master_offset = static_cast<uint16_t>(m->offset);
      tr.master_record = m->record_number;
    }
  }
  tr.state = static_cast<uint8_t>(last_logged_table(image));
  const uint8_t* record = storage::refresh_record_pointer(table);
  if (!record) {
    undo_log_fail();
    return -1;
  }
  std::vector<uint8_t> entry(size + storage::kUndoTrailerSize, 0);
  std::memcpy(entry.data(), record, size);
  Entry last;
  const bool has_last = read_last_undo_entry(table, &last);
  // A posted entry (a multi-table form's detail) no longer describes the
  // blocks: the next change starts entries of its own.
  const bool pending_last = has_last && last.tr.posted == 0;
  if (pending_last && letter == storage::kUndoOldImage && last.tr.record == e->record_number &&
      last.tr.operation != storage::kUndoDelete)
    return 0;  // the entry before already holds this record's before-image
  set_last_logged_table(image, table);
  storage::BlockInfo bi;
  const int info = letter == storage::kUndoInsertGroup ? storage::cursor_next_block_info(table, &bi)
                                                       : storage::cursor_block_info(table, &bi);
  if (info != 0) {
    undo_log_fail();
    return -1;
  }
  tr.block = bi.block;
  tr.offset = static_cast<uint16_t>(bi.offset);
  if (letter == storage::kUndoNewImage || letter == storage::kUndoInsertSplit || letter == storage::kUndoInsert)
    tr.offset = static_cast<uint16_t>(tr.offset + size);
  tr.operation = letter;
  tr.record = e->record_number;
  tr.prev = bi.prev;
  tr.next = bi.next;
  if (letter == storage::kUndoDeleteNext) {
    tr.offset = static_cast<uint16_t>(bi.last);
    tr.record -= 1;
  } else if (letter == storage::kUndoInsertGroup) {
    tr.offset = size;
  }
  // A change after an entry other than 'c' for the same record replaces it.
  if (letter == storage::kUndoNewImage && pending_last && last.tr.record == tr.record &&
      last.tr.operation != storage::kUndoOldImage) {
    tr.operation = last.tr.operation;
    tr.state = last.tr.state;
    tr.carried = last.tr.carried;
    const int16_t undo = undo_table_of(table);
    if (storage::last_record(undo) != storage::kMoveDone || storage::delete_record(undo) != 0) {
      undo_log_fail();
      return -1;
    }
  }
  if (letter == storage::kUndoDeleteNext || letter == storage::kUndoInsertGroup) {
    const uint16_t following = letter == storage::kUndoDeleteNext ? bi.next : bi.block;
    if (storage::read_block_first_record(table, following, entry.data()) != 0) {
      undo_log_fail();
      return -1;
    }
  }
  copy_trailer(entry.data(), size, tr);
  return undo_table_append(table, entry.data());
}

int append_record_logged(int16_t table, const uint8_t* record) {
  // The log is made before the first write, so that it knows the blocks
  // the table had when editing began.
  if (logging_mode() && undo_table_of(table) < 0 && undo_log_create(table) != 0) return -1;
  if (int r = storage::append_record(table, record); r != 0) return r;
  return log_undo_entry(table, storage::kUndoInsert);
}

int insert_record_logged(int16_t table, const uint8_t* record) {
  if (logging_mode() && undo_table_of(table) < 0 && undo_log_create(table) != 0) return -1;
  const int r = storage::add_record_at_cursor(table, record);
  if (r != 0 && r != storage::kInsertSplit) return r;
  if (r == storage::kInsertSplit) {
    for (uint8_t letter : {storage::kUndoDeleteNext, storage::kUndoInsertGroup, storage::kUndoInsertSplit})
      if (int s = log_undo_entry(table, letter); s != 0) return s;
    return 0;
  }
  return log_undo_entry(table, storage::kUndoInsert);
}

int16_t last_logged_table(int image) {
  const std::vector<int16_t>& v = undo_log_state().last_logged_table;
  if (image < 0 || static_cast<size_t>(image) >= v.size()) return -1;
  return v[static_cast<size_t>(image)];
}

void set_last_logged_table(int image, int16_t table) {
  if (image < 0) return;
  std::vector<int16_t>& v = undo_log_state().last_logged_table;
  if (v.size() <= static_cast<size_t>(image)) v.resize(static_cast<size_t>(image) + 1, -1);
  v[static_cast<size_t>(image)] = table;
}

}  // namespace modes
