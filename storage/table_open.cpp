// storage/table_open.cpp: the open-table array: opening a table with its
// parent and primary index, reference counts, closing, writing the header
// back. Records: storage/table_state.h; the header: storage/table_header.cpp.
#include "storage/table_open.h"

#include "storage/blob_temp.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/blob_temp.h"
#include "storage/block_cache.h"
#include "storage/collation.h"
#include "storage/directories.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_internal.h"
#include "system/cnf.h"

namespace storage {

namespace {

TableStore& ts() { return storage_state().tables; }

bool valid_index(int t) { return t >= 0 && t < static_cast<int>(ts().open.size()); }

bool ext_is(std::string_view name, char first) {
  std::string_view ext = platform::path_extension(name);
  return !ext.empty() && (ext[0] == first || ext[0] == first + ('a' - 'A'));
}

bool ext_equals(std::string_view name, std::string_view want) {
  std::string_view ext = platform::path_extension(name);
  return ext.size() == want.size() && ::strncasecmp(ext.data(), want.data(), ext.size()) == 0;
}

bool contains_nocase(std::string_view hay, std::string_view needle) {
  std::string h = platform::upper_case(hay), n = platform::upper_case(needle);
  return h.find(n) != std::string::npos;
}

void fill_names(OpenTableEntry& e, const std::string& full) {
  e.name = full;
  std::string_view file = platform::path_file_part(full);
  std::string_view ext = platform::path_extension(full);
  e.name_length = static_cast<uint8_t>(std::min<size_t>(full.size(), 255));
  e.directory_length = static_cast<uint8_t>(std::min<size_t>(full.size() - file.size(), 255));
  e.file_name_length = static_cast<uint8_t>(std::min<size_t>(file.size(), 255));
  e.extension_offset = static_cast<uint8_t>(std::min<size_t>(ext.empty() ? full.size() : full.size() - ext.size() - 1, 255));
}

// Closes the logical file of a failed open and frees the slot.
int abandon(int16_t t, int16_t lf, int result) {
  if (lf > 0) (void)file_close(lf);
  clear_open_table(t);
  return result;
}

struct FileOpen {
  int16_t parent = -1;   // the data table of a .PX or .X, the .X of a .Y; -1 none
  bool force = false;    // open a stale primary index anyway
  bool stale = false;    // out: the primary index was out of date
};

// Reads the whole header of an opened file into the entry and checks it.
int load_header(int16_t t, int16_t lf, std::string_view name, bool index_file) {
  OpenTableEntry& e = ts().open[static_cast<size_t>(t)];
  uint8_t fixed[kHeaderFixedLong] = {};
  int32_t got = file_seek(lf, 0, 0) == 0 ? file_read(lf, fixed, kHeaderFixedLong) : -1;
  if (got < kHeaderFixedLong && index_file && (ext_is(name, 'X') || ext_is(name, 'Y')))
    return kOpenIndexShort;
  int32_t size = file_size(lf);
  uint32_t contents = got >= kHeaderFixedShort ? hdr_u16(fixed, kHdrContentsLength) : 0;
  if (contents == 0) contents = kHeaderUnit;
  contents = std::min<uint32_t>(contents, static_cast<uint32_t>(std::max<int32_t>(size, 0)));
  contents = std::min<uint32_t>(contents, kHeaderMaxContents);
  e.header.assign(std::max<uint32_t>(contents, kHeaderFixedLong), 0);
  got = file_seek(lf, 0, 0) == 0 ? file_read(lf, e.header.data(), contents) : -1;
  HeaderLayout layout;
  platform::Status s = got < 0 ? platform::fail(platform::Code::IoError, "header could not be read")
                               : table_header_parse(e.header.data(), static_cast<size_t>(got),
                                                    static_cast<uint64_t>(size), &layout, &e.fields);
  if (!s.ok()) {
    storage_state().last_failure = s;
    storage_message1(317, name);
    return kOpenMissingOrInvalid;
  }
  for (const FieldDescriptor& f : e.fields)
    if (f.type == static_cast<uint8_t>(FieldTypeCode::Unsupported)) { storage_message(621); break; }
  return kOpenOk;
}

bool has_memo_field(const OpenTableEntry& e) {
  for (const FieldDescriptor& f : e.fields)
    if (f.type == static_cast<uint8_t>(FieldTypeCode::Memo)) return true;
  return false;
}

// Opens one file of a family into a free slot.
int open_table_file(const TableName& tn, int16_t* out, FileOpen* how) {
  *out = -1;
  const std::string_view name = tn.path;
  if (!file_exists(name)) return kOpenMissingOrInvalid;
  int16_t t = find_free_table_slot();
  if (t < 0) { storage_message(631); return kOpenNoSlot; }
  FileOpenRequest rq;
  int16_t lf = file_request(name, 0x0202, 0x0180, 0x40, &rq) ? file_open(rq) : -1;
  if (lf < 0) { storage_message(631); return kOpenFileFailed; }
  OpenTableEntry& e = ts().open[static_cast<size_t>(t)];
  e.logical_file = lf;     // claims the slot while the header is read
  bool index_file = how->parent >= 0;
  if (int r = load_header(t, lf, name, index_file); r != kOpenOk) return abandon(t, lf, r);
  e.owner_slot = how->parent >= 0 ? owner_table(how->parent) : t;
  if (how->parent >= 0 && ext_equals(name, "PX")) {
    const OpenTableEntry& p = ts().open[static_cast<size_t>(how->parent)];
    int want = sort_order_stamp_in_force(p.header[kHdrChangeCounter]);
    if (want != e.header[kHdrIndexStamp]) {
      how->stale = true;
      if (!how->force) {
        storage_message1(149, name);
        return abandon(t, lf, kOpenIndexStale);
      }
    }
  }
  fill_names(e, tn.path);
  e.references = 1;
  e.table_rights = 31;
  e.family_rights = 15;
  e.read_only = static_cast<uint8_t>(file_is_read_only(lf));
  if (e.header[kHdrVersion] == 9 && how->parent < 0 && ext_equals(name, "DB") && has_memo_field(e) &&
      e.memo_file < 0 && ts().hooks.memo_open) {
    if (ts().hooks.memo_open(t, table_is_enciphered(t) == 1) != 0) {
      storage_message1(548, table_sibling_name(name, "MB"));
      return abandon(t, lf, kOpenMemoFailed);
    }
  }
  *out = t;
  return kOpenOk;
}

std::vector<bool> slots_in_use() {
  std::vector<bool> in_use;
  for (const OpenTableEntry& e : ts().open) in_use.push_back(e.logical_file >= 0);
  return in_use;
}

// Closes what was opened since `before`: the data tables with their
// families first, then any index file still open.
void close_opened_since(const std::vector<bool>& before) {
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < before.size() && i < ts().open.size(); ++i) {
      const OpenTableEntry* e = open_table_entry(static_cast<int16_t>(i));
      if (before[i] || !e) continue;
      const uint8_t type = e->header.empty() ? 0 : e->header[kHdrFileType];
      const bool data = type == static_cast<uint8_t>(TableFileType::KeyedData) ||
                        type == static_cast<uint8_t>(TableFileType::UnkeyedData);
      if (data || pass == 1) (void)force_close_table(static_cast<int>(i));
    }
}

// The parent of an .X (its .DB) or a .Y (its .X), opened when needed.
int open_parent(const TableName& tn, int16_t* parent) {
  *parent = -1;
  std::string_view ext = tn.extension();
  if (ext_is(tn.path, 'X')) return find_or_open_table(table_name_member(tn, "DB").path, parent);
  if (ext_is(tn.path, 'Y')) {
    std::string x(ext);
    x[0] = ext[0] == 'y' ? 'x' : 'X';
    return find_or_open_table(table_name_member(tn, x).path, parent);
  }
  return kOpenOk;
}

// Every file of an enciphered table's family has its blocks enciphered with
// the data table's key (an index file's own header has no cipher word).
void set_cipher_kind(int16_t t) {
  if (table_is_enciphered(t) == 1) file_set_cipher_kind(ts().open[static_cast<size_t>(t)].logical_file, kCipherTableBlocks);
}

int close_family(int t) {
  (void)close_secondary_indexes(static_cast<int16_t>(t));
  OpenTableEntry& e = ts().open[static_cast<size_t>(t)];
  if (e.primary_index >= 0 && e.primary_index != t) (void)fileclose(e.primary_index);
  return fileclose(t);
}

int release(int t, bool release_lock) {
  if (t & kIgnoredIndex) return 0;
  OpenTableEntry* e = open_table_entry(static_cast<int16_t>(t));
  if (!e || --e->references > 0) return 0;
  int16_t slot = e->lock_slot;
  (void)close_family(t);
  if (release_lock && slot >= 0 && ts().hooks.release_slot && ts().hooks.release_slot(slot) != 0)
    storage_internal_error(5050);
  return 0;
}

// The open proper, once the shared directory's locks are held.
int open_family(const TableName& tn, int16_t* out, int flags) {
  const std::string_view name = tn.path;
  FileOpen how;
  how.force = (flags & kOpenNoPrimary) == 0 && flags != 0;
  const std::vector<bool> before = slots_in_use();
  if (int r = open_parent(tn, &how.parent); r != kOpenOk) return r;
  int16_t t = -1;
  if (int r = open_table_file(tn, &t, &how); r != kOpenOk) {
    close_opened_since(before);  // the parents opened for this file alone go with it
    return r;
  }
  OpenTableEntry& e = ts().open[static_cast<size_t>(t)];
  e.active_index = -1;
  set_cipher_kind(t);
  if (!ext_equals(name, "DB")) {
    *out = t;
    return kOpenOk;
  }
  e.index_count = 255;
  e.owner_slot = t;
  bool stale = false;
  if (!(flags & kOpenNoPrimary) && e.header[kHdrFileType] == static_cast<uint8_t>(TableFileType::KeyedData)) {
    FileOpen px;
    px.parent = t;
    px.force = how.force;
    int16_t p = -1;
    const TableName px_name = table_name_member(tn, "PX");
    int r = open_table_file(px_name, &p, &px);
    if (r == kOpenOk) {
      OpenTableEntry& pe = ts().open[static_cast<size_t>(p)];
      ts().open[static_cast<size_t>(t)].primary_index = p;
      pe.read_only = ts().open[static_cast<size_t>(t)].read_only;
      set_cipher_kind(p);
      stale = px.stale;
    } else if (r != kOpenMissingOrInvalid || file_exists(px_name.path)) {
      (void)fileclose(t);
      return r;
    }
  }
  *out = t;
  return stale ? kOpenIndexStale : kOpenOk;
}

}  // namespace

void open_tables_init(int count) {
  if (count < 1) count = static_cast<int>(sys::param_word(20));
  if (count < 1 || count > 4000) count = kDefaultMaxOpenTables;
  ts().max_open_tables = count;
  ts().open.assign(static_cast<size_t>(count + kWorkTableSlots), OpenTableEntry{});
  clear_all_open_tables();
  // No table is open, so no .MB block can be cached: a slot left over from
  // files opened before would be written back through a descriptor since reused.
  ts().memo = {};
  ts().memo_cache = MemoBlockCache{};
  // Memo files of enciphered tables are read through this cipher from now on.
  table_cipher_install();
}

int open_table_capacity() { return static_cast<int>(ts().open.size()); }

OpenTableEntry* open_table_entry(int16_t t) {
  std::vector<OpenTableEntry>& open = ts().open;  // every record move asks: reach the state once
  if (t < 0 || static_cast<size_t>(t) >= open.size()) return nullptr;
  OpenTableEntry& e = open[static_cast<size_t>(t)];
  return e.logical_file >= 0 ? &e : nullptr;
}

void clear_open_table(int16_t t) {
  if (!valid_index(t)) return;
  OpenTableEntry& e = ts().open[static_cast<size_t>(t)];
  e = OpenTableEntry{};
  e.logical_file = e.owner_slot = e.primary_index = e.memo_temp_copy = e.edit_word = e.linked_table = -1;
  e.memo_file = e.record_slot = e.active_index = e.lock_slot = -1;
  e.index_count = e.first_index = 255;
}

void clear_all_open_tables() {
  for (size_t i = 0; i < ts().open.size(); ++i) clear_open_table(static_cast<int16_t>(i));
}

int16_t find_free_table_slot() {
  if (ts().open.empty()) open_tables_init(0);
  for (int i = 0; i < ts().max_open_tables; ++i)
    if (ts().open[static_cast<size_t>(i)].logical_file == -1) return static_cast<int16_t>(i);
  return -1;
}

namespace {

// The open table of a name, given with its resolved form.
int16_t find_open_resolved(std::string_view name, const std::string& full) {
  for (int i = 0; i < std::min<int>(ts().max_open_tables, open_table_capacity()); ++i) {
    const OpenTableEntry& e = ts().open[static_cast<size_t>(i)];
    if (e.logical_file > 0 && e.references > 0 &&
        (::strcasecmp(e.name.c_str(), full.c_str()) == 0 ||
         (e.name.size() == name.size() && ::strncasecmp(e.name.data(), name.data(), name.size()) == 0)))
      return static_cast<int16_t>(i);
  }
  return -1;
}

}  // namespace

int16_t find_open_table(std::string_view name) {
  if (name.empty()) return -1;
  return find_open_resolved(name, platform::full_path(name));
}

int open_table(std::string_view given, int16_t* out, int flags) {
  *out = -1;
  if (ts().open.empty()) open_tables_init(0);
  if (given.empty()) return ts().last_open_result = kOpenMissingOrInvalid;
  // The one resolution of the name: what follows takes its resolved form.
  const TableName tn = table_name_resolve(given);
  const std::string_view name = tn.path;
  if (int16_t t = find_open_resolved(given, tn.path); t >= 0) {
    ++ts().open[static_cast<size_t>(t)].references;
    *out = t;
    return ts().last_open_result = kOpenOk;
  }
  const TableHooks& h = ts().hooks;
  int16_t slot = -1;
  bool locked = ext_equals(name, "DB") && h.open_lock && h.open_unlock;
  if (locked && h.open_lock(name, &slot) != 0) return ts().last_open_result = kOpenLockRefused;
  int r = open_family(tn, out, flags);
  if (*out >= 0) {
    OpenTableEntry& e = ts().open[static_cast<size_t>(*out)];
    e.lock_slot = locked ? slot : -1;
    // Another user changes a shared table: its blocks are read past the page
    // cache, guarded by the block cache's change checks.
    if (locked) {
      file_set_uncached(e.logical_file);
      if (e.primary_index >= 0) file_set_uncached(ts().open[static_cast<size_t>(e.primary_index)].logical_file);
    }
    // A failed load leaves indexes unregistered; their stamps tell at the
    // next use that the table changed without them. Still under the open's
    // area lock: index headers of another moment than the table's would
    // show a current index as stale.
    if (ext_equals(name, "DB")) (void)load_secondary_indexes(*out);
  }
  // The 'w' lock is held only while opening; the slot stays with an opened table.
  if (locked) h.open_unlock(name, slot, *out >= 0);
  return ts().last_open_result = r;
}

int open_table_default(std::string_view name, int16_t* out) { return open_table(name, out, 0); }

int find_or_open_table(std::string_view name, int16_t* out) {
  if (int16_t t = find_open_table(name); t >= 0) {
    *out = t;
    return kOpenOk;
  }
  return open_table_default(name, out);
}

int release_table(int t) { return release(t, true); }
int release_table_no_lock(int t) { return release(t, false); }

int force_close_table(int t) {
  if (!open_table_entry(static_cast<int16_t>(t))) return 0;
  (void)close_family(t);
  return 0;
}

int close_table_if_open(std::string_view name) {
  if (int16_t t = find_open_table(name); t >= 0) (void)force_close_table(t);
  return 0;
}

void close_enciphered_tables() {
  for (int i = 0; i < ts().max_open_tables; ++i) {
    const OpenTableEntry* e = open_table_entry(static_cast<int16_t>(i));
    if (e && e->references > 0 && e->owner_slot == i && table_is_enciphered(static_cast<int16_t>(i)) == 1)
      (void)force_close_table(i);
  }
}

int close_all_open_tables() {
  int result = 0;
  const int capacity = open_table_capacity();
  // Tables with their families first, then whatever index or file was
  // opened on its own.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < capacity; ++i) {
      const OpenTableEntry* e = open_table_entry(static_cast<int16_t>(i));
      if (!e || (pass == 0 && e->owner_slot != i)) continue;
      if (!is_temp_table_name(e->name) && flush_open_table(i) != 0) result = -1;
      if (blob_temp_close(static_cast<int16_t>(i)) != 0) result = -1;
      (void)(pass == 0 ? close_family(i) : fileclose(i));
    }
  }
  return result;
}

int fileclose(int t) {
  if (!valid_index(t)) return 1;
  OpenTableEntry& e = ts().open[static_cast<size_t>(t)];
  if (e.logical_file == -1) return 2;
  // A block that cannot be written (message 394 shown) must not outlive the
  // slot: the next table in this slot would take it for its own.
  if (!cache_drop_table(static_cast<int16_t>(t))) cache_discard_table(static_cast<int16_t>(t));
  if (is_temp_table_name(e.name)) {
    file_discard_on_close(e.logical_file);
  } else if (flush_table_header(t) != 0) {
    // The header stays unwritten: the user has seen message 626; closing goes on
    // so the slot is not lost.
  }
  if (e.memo_file >= 0 && ts().hooks.memo_close && ts().hooks.memo_close(static_cast<int16_t>(t)) != 0)
    storage_internal_error(5050);
  (void)file_close(e.logical_file);
  clear_open_table(static_cast<int16_t>(t));
  return 0;
}

int flush_table_header(int t) {
  if (t & kIgnoredIndex) return 0;
  OpenTableEntry* e = open_table_entry(static_cast<int16_t>(t));
  if (!e || e->read_only) return 0;
  if (!cache_drop_table(static_cast<int16_t>(t))) return -1;
  if (e->header_changed) {
    if (table_write_header(static_cast<int16_t>(t)) != 0) {
      storage_message(626);
      return -1;
    }
    e->header_changed = 0;
  }
  file_flush(e->logical_file);
  return 0;
}

int flush_open_table(int t) {
  const OpenTableEntry* e = open_table_entry(static_cast<int16_t>(t));
  if (!e) return 0;
  int r = e->primary_index >= 0 ? flush_table_header(e->primary_index) : 0;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(static_cast<int16_t>(t), n); ++n)
    if (flush_table_header(d->x_table) != 0 || flush_table_header(d->y_table) != 0) r = -1;
  return flush_table_header(t) != 0 ? -1 : r;
}

int table_write_header(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return -1;
  uint32_t n = e->header[kHdrVersion] == 9 ? kHeaderFixedLong : kHeaderFixedShort;
  if (file_seek(e->logical_file, 0, 0) != 0) return -1;
  // Byte 79 set to 1 is this user's own mark of a table in Edit: other users
  // and later runs must never read it as theirs, so it stays in memory.
  std::vector<uint8_t> out(e->header.begin(), e->header.begin() + n);
  if (n > uint32_t(kHdrCountsStale) && out[kHdrCountsStale] == 1) out[kHdrCountsStale] = 0;
  return file_write(e->logical_file, out.data(), n) == static_cast<int32_t>(n) ? 0 : -1;
}

bool table_cipher_word(int16_t t, uint8_t key[4]) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return false;
  if (e->owner_slot >= 0 && e->owner_slot != t) return table_cipher_word(e->owner_slot, key);
  uint8_t type = e->header[kHdrFileType];
  if (type == 1 || type == 4 || type == 7) {
    // An index file opened on its own: its short header holds no cipher word.
    std::memset(key, 0, 4);
    return true;
  }
  int off = e->header[kHdrVersion] == 9 ? kHdrCipherV9 : kHdrCipherV4;
  std::memcpy(key, e->header.data() + off, 4);
  return true;
}

int table_is_enciphered(int16_t t) {
  uint8_t key[4];
  return table_cipher_word(t, key) && (key[0] | key[1] | key[2] | key[3]) != 0 ? 1 : 0;
}

int is_temp_table_name(std::string_view name) {
  std::string_view file = platform::path_file_part(name);
  size_t n = file.size();
  // Memo files are never temporary tables, whatever else their name holds.
  if (n >= 2 && (file[n - 2] == 'M' || file[n - 2] == 'm')) return 0;
  if (n >= 3 && file[n - 3] == '.' && (file[n - 2] == 'm')) return 0;
  return contains_nocase(file, "$$$SORT") || contains_nocase(file, "!QBE") || contains_nocase(file, "#yquery") ? 1 : 0;
}

int is_temp_object_name(std::string_view name) {
  return is_temp_table_name(name) || is_fixed_temp_table(name) ? 1 : 0;
}

int is_query_image_name(std::string_view name) {
  return platform::path_file_part(name).find(".@") != std::string_view::npos ? 1 : 0;
}

std::vector<int16_t> table_family_tables(int16_t table) {
  std::vector<int16_t> out;
  const OpenTableEntry* e = open_table_entry(table);
  if (!e) return out;
  std::vector<int16_t> members{table, e->primary_index};
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(table, n); ++n) {
    members.push_back(d->x_table);
    members.push_back(d->y_table);
  }
  for (int16_t m : members)
    if (m >= 0 && open_table_entry(m)) out.push_back(m);
  return out;
}

std::vector<int16_t> table_family_files(int16_t table) {
  std::vector<int16_t> out;
  for (int16_t m : table_family_tables(table))
    if (logical_file_entry(open_table_entry(m)->logical_file)) out.push_back(open_table_entry(m)->logical_file);
  const OpenTableEntry* e = open_table_entry(table);
  if (e && e->memo_file > 0 && logical_file_entry(e->memo_file)) out.push_back(e->memo_file);
  return out;
}

}  // namespace storage
