// storage/logical_file.cpp: the logical-file table, its free list, opening,
// closing and the small per-file services. The entry's fields are written in
// storage/logical_file.h; transfers are in storage/file_transfer.cpp and the
// page cache in storage/page_cache.cpp.
#include "storage/logical_file.h"

#include <strings.h>

#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/file_rollback.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "system/cnf.h"

namespace storage {

namespace {

LogicalFileTable& table() { return storage_state().files; }

void clear_entry(LogicalFile& f) {
  std::memset(&f, 0, sizeof f);
  f.handle = f.handle_copy = -1;
  f.first_page = -1;
  f.cipher_kind = kCipherNone;
}

void ensure_table() {
  if (table().entries.empty()) logical_files_init(0);
}

// Pushes an entry back on the free list (at its head).
void release_entry(int16_t lf) {
  std::vector<LogicalFile>& e = table().entries;
  clear_entry(e[lf]);
  e[lf].next_free = e[0].next_free;
  e[0].next_free = lf;
}

int16_t take_free_entry() {
  std::vector<LogicalFile>& e = table().entries;
  int16_t lf = e[0].next_free;
  if (lf <= 0) return -1;
  e[0].next_free = e[lf].next_free;
  e[lf].next_free = -1;
  return lf;
}

bool names_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const EmbeddedFile* embedded_match(std::string_view name) {
  if (table().embedded.empty()) return nullptr;
  std::string full = platform::full_path(name);
  for (const EmbeddedFile& ef : table().embedded)
    if (names_equal(full, platform::full_path(ef.full_path))) return &ef;
  return nullptr;
}

// Lock files, the network control file and memo files need a writable
// descriptor (locks, enciphered pages): they never fall back to read-only.
bool must_be_writable(std::string_view name) {
  std::string ext = platform::upper_case(platform::path_extension(name));
  return ext == "LCK" || ext == "NET" || ext == "MB";
}

void fill_entry(LogicalFile& f, const FileOpenRequest& rq, const std::string& full) {
  std::memcpy(f.name, full.data(), full.size());
  f.name[full.size()] = '\0';
  f.flags = kLfInUse;
  f.open_flags = rq.open_flags;
  f.share_mode = rq.share_mode;
  f.permission = rq.permission;
}

// The name an entry keeps: the full path, so that a DOS-style name and a
// Linux path of one file share one entry (and one set of cache pages).
// Empty when it does not fit the record.
std::string entry_name(std::string_view name) {
  std::string full = platform::full_path(name);
  if (full.size() >= kRequestNameSize) {
    storage_state().last_failure = platform::fail(platform::Code::TooLong, "path too long for a logical file");
    return {};
  }
  return full;
}

// Takes a free entry for the request, or shows message 631.
int16_t claim_entry(const FileOpenRequest& rq, const std::string& full) {
  int16_t lf = take_free_entry();
  if (lf < 0) {
    storage_message(631);
    return -1;
  }
  fill_entry(table().entries[lf], rq, full);
  return lf;
}

// Binds a fresh DOS handle to the entry; when there is none (or it does not
// fit 16 bits) the entry goes back to the free list.
bool bind_handle(int16_t lf, int h) {
  if (h < 0 || h > INT16_MAX) {
    if (h >= 0) (void)storage_state().os->close(h);
    release_entry(lf);
    return false;
  }
  LogicalFile& f = table().entries[lf];
  f.handle = f.handle_copy = static_cast<int16_t>(h);
  chain_owner_set(f.handle, lf);
  return true;
}

}  // namespace

bool file_request(std::string_view name, int open_flags, int permission, int share_mode, FileOpenRequest* out) {
  std::memset(out, 0, sizeof *out);
  if (name.empty() || name.size() >= kRequestNameSize) return false;
  std::memcpy(out->name, name.data(), name.size());
  out->open_flags = static_cast<int16_t>(open_flags);
  out->permission = static_cast<int16_t>(permission);
  out->share_mode = static_cast<int16_t>(share_mode);
  return true;
}

void embedded_catalogue_set(int16_t program_file, int32_t image_base, std::vector<EmbeddedFile> files) {
  table().program_file = program_file;
  table().image_base = image_base;
  table().embedded = std::move(files);
}

void logical_files_init(int count) {
  if (count < 2) count = static_cast<int>(sys::param_word(16));
  if (count < 2) count = kDefaultMaxLogicalFiles;
  if (count > 32767) count = 32767;
  std::vector<LogicalFile>& e = table().entries;
  e.assign(static_cast<size_t>(count), LogicalFile{});
  for (int i = 0; i < count; ++i) {
    clear_entry(e[i]);
    e[i].next_free = static_cast<int16_t>(i + 1 < count ? i + 1 : -1);
  }
  table().chain_owner.clear();
  table().held_file = -1;
  edit_journals_forget();
}

int logical_files_capacity() { return static_cast<int>(table().entries.size()); }

const LogicalFile* logical_file_entry(int16_t lf) {
  if (lf < 0 || static_cast<size_t>(lf) >= table().entries.size()) return nullptr;
  return &table().entries[lf];
}

LogicalFile* lf_in_use(int16_t lf) {
  if (lf <= 0 || static_cast<size_t>(lf) >= table().entries.size() || !(table().entries[lf].flags & kLfInUse)) {
    storage_internal_error(184);
    return nullptr;
  }
  return &table().entries[lf];
}

int16_t chain_owner_of(int16_t handle) {
  const std::vector<int16_t>& o = table().chain_owner;
  return (handle >= 0 && static_cast<size_t>(handle) < o.size()) ? o[handle] : -1;
}

void chain_owner_set(int16_t handle, int16_t lf) {
  if (handle < 0) return;
  std::vector<int16_t>& o = table().chain_owner;
  if (static_cast<size_t>(handle) >= o.size()) o.resize(static_cast<size_t>(handle) + 1, -1);
  o[handle] = lf;
}

int16_t file_find_open(std::string_view name) {
  const std::vector<LogicalFile>& e = table().entries;
  if (e.empty() || name.empty()) return -1;
  std::string full = platform::full_path(name);
  for (size_t i = 1; i < e.size(); ++i)
    if ((e[i].flags & kLfInUse) && names_equal(e[i].name, full)) return static_cast<int16_t>(i);
  return -1;
}

int file_is_open(std::string_view name) { return file_find_open(name) >= 0 ? 1 : 0; }

int16_t file_open(const FileOpenRequest& rq) {
  ensure_table();
  std::string name = entry_name(std::string_view(rq.name, ::strnlen(rq.name, kRequestNameSize)));
  if (name.empty()) return -1;
  // Opens are not counted: a second open of a name shares the first's entry.
  if (int16_t open = file_find_open(name); open >= 0) return open;
  int16_t lf = claim_entry(rq, name);
  if (lf < 0) return -1;
  LogicalFile& f = table().entries[lf];
  if (const EmbeddedFile* ef = embedded_match(name)) {
    const LogicalFile* prog = logical_file_entry(table().program_file);
    if (!prog || !(prog->flags & kLfInUse)) {
      release_entry(lf);
      return -1;
    }
    f.handle = f.handle_copy = prog->handle;
    f.flags |= kLfEmbedded;
    f.position = f.embedded_base = table().image_base + static_cast<int32_t>(ef->offset);
    f.end = f.position + static_cast<int32_t>(ef->length);
    return lf;
  }
  const platform::FileOps& os = *storage_state().os;
  int h = os.open(name, rq.open_flags, rq.share_mode, rq.permission);
  if (h < 0 && (rq.open_flags & platform::kOpenReadWrite) && !must_be_writable(name)) {
    f.open_flags = static_cast<int16_t>(f.open_flags & ~platform::kOpenReadWrite);
    f.flags |= kLfReadOnly;
    h = os.open(name, f.open_flags, rq.share_mode, rq.permission);
  }
  if (h < 0) (void)report_link_refused(name);
  if (!bind_handle(lf, h)) return -1;
  int32_t len = os.length(f.handle);
  if (len < 0) storage_internal_error((rq.open_flags & platform::kOpenAppend) ? 186 : 185);
  f.end = len < 0 ? 0 : len;
  f.position = (rq.open_flags & platform::kOpenAppend) ? f.end : 0;
  return lf;
}

int16_t logical_file_open_raw(const FileOpenRequest& rq) {
  ensure_table();
  std::string name = entry_name(std::string_view(rq.name, ::strnlen(rq.name, kRequestNameSize)));
  if (name.empty() || embedded_match(name)) return -1;
  int16_t lf = claim_entry(rq, name);
  if (lf < 0) return -1;
  int h = storage_state().os->create(name, rq.permission);
  if (h < 0) (void)report_link_refused(name);
  if (!bind_handle(lf, h)) return -1;
  LogicalFile& f = table().entries[lf];
  f.open_flags = static_cast<int16_t>(f.open_flags | platform::kOpenReadWrite);
  return lf;
}

int file_close(int16_t lf) {
  LogicalFile* f = lf_in_use(lf);
  if (!f) return -1;
  if (table().held_file == lf) table().held_file = -1;
  file_rollback_end(lf);
  if (!(f->flags & kLfEmbedded)) {
    // A page that cannot be written keeps the file open: closing would lose it.
    if (page_cache_enabled() && !(f->flags & kLfUncached) && !page_cache_drop_file(lf, !(f->flags & kLfDiscard)))
      return -1;
    if (storage_state().os->close(f->handle) < 0) return -1;
    chain_owner_set(f->handle, -1);
    edit_journal_file_closed(lf);
    // Embedded entries borrow this handle: once it is closed (and its number
    // free for the next open) they must not read through it.
    std::vector<LogicalFile>& e = table().entries;
    for (size_t i = 1; i < e.size(); ++i)
      if ((e[i].flags & kLfEmbedded) && e[i].handle == f->handle) release_entry(static_cast<int16_t>(i));
  }
  release_entry(lf);
  return 0;
}

void file_set_uncached(int16_t lf) {
  LogicalFile* f = lf_in_use(lf);
  if (!f) return;
  // Direct writes past a page that could not be written back would leave
  // the cached copy and the disk at odds: the file stays cached then.
  if (page_cache_enabled() && !(f->flags & (kLfUncached | kLfEmbedded)) && !page_cache_drop_file(lf, !(f->flags & kLfDiscard)))
    return;
  f->flags |= kLfUncached;
}

void file_discard_on_close(int16_t lf) {
  if (lf == -1) return;
  if (LogicalFile* f = lf_in_use(lf)) f->flags |= kLfDiscard;
}

int file_is_read_only(int16_t lf) {
  LogicalFile* f = lf_in_use(lf);
  return f ? (f->flags & kLfReadOnly) : 0;
}

int file_handle(int16_t lf) {
  LogicalFile* f = lf_in_use(lf);
  return f ? f->handle : -1;
}

void file_set_cipher_kind(int16_t lf, int16_t kind) {
  if (LogicalFile* f = lf_in_use(lf)) f->cipher_kind = kind;
}

void file_set_change_checks_suspended(int16_t lf, bool suspended) {
  if (LogicalFile* f = lf_in_use(lf)) f->change_checks_suspended = suspended ? 1 : 0;
}

int16_t file_create_shared(std::string_view name, bool discard) {
  FileOpenRequest rq;
  if (!file_request(name, 0x0262, 0x0180, platform::kShareDenyNone, &rq)) return -1;
  int16_t lf = file_open(rq);
  if (lf > 0 && discard) file_discard_on_close(lf);
  return lf;
}

int16_t file_open_shared(std::string_view name) {
  FileOpenRequest rq;
  if (!file_request(name, 0x0202, 0x0180, platform::kShareDenyNone, &rq)) return -1;
  return file_open(rq);
}

void held_file_set(int16_t lf) { table().held_file = lf; }
int16_t held_file() { return table().held_file; }

int file_exists(std::string_view name) {
  if (embedded_match(name) || file_find_open(name) >= 0) return 1;
  int a = platform::dos_attributes(name);
  return (a >= 0 && !(a & platform::kAttrDirectory)) ? 1 : 0;
}

int rkunlink(std::string_view name) {
  if (int16_t lf = file_find_open(name); lf >= 0) (void)file_close(lf);
  return platform::dos_delete(name);
}

void flush_all_logical_files() {
  std::vector<LogicalFile>& e = table().entries;
  for (size_t i = 1; i < e.size(); ++i)
    if ((e[i].flags & kLfInUse) && e[i].handle > 0 && !(e[i].flags & (kLfEmbedded | kLfDiscard)))
      file_flush(static_cast<int16_t>(i));
}

void close_all_files() {
  std::vector<LogicalFile>& e = table().entries;
  // Embedded entries go first: they borrow the program file's handle.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 1; i < e.size(); ++i) {
      bool embedded = e[i].flags & kLfEmbedded;
      if ((e[i].flags & kLfInUse) && e[i].handle > 0 && embedded == (pass == 0))
        if (file_close(static_cast<int16_t>(i)) != 0) storage_internal_error(181);
    }
}

}  // namespace storage
