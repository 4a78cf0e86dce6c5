// storage/share/share_journal.cpp: the undo journal of a shared table's
// write-back (interface and purpose in share_journal.h).
//
// NAME.JNL, little-endian:
//   offset  size  meaning
//   0       8     "DUVJNL01"
//   8       2     n, the number of files
//   10      ...   n times: u16 name length, the name (file part), u32 size before the write-back
//   ...     4     check value of every byte before it
// then one entry per table write, appended and synced before that write:
//   0       4     0x544E454A
//   4       2     file number (0 .. n-1)
//   6       4     offset in the file
//   10      4     length L
//   14      L     the bytes there before the write
//   14+L    4     check value of the entry's bytes before it
// An entry that is cut short or fails its check ends the journal: its write
// was never made. Entries are put back last first, so the first copy of a
// range (the bytes before the write-back) is what stays.
#include "storage/share/share_journal.h"
#include "storage/share/share_internal.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/share_files.h"
#include "storage/block_cache.h"
#include "storage/edit_journal.h"
#include "storage/logical_file.h"
#include "storage/secondary_index_registry.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

constexpr char kMagic[8] = {'D', 'U', 'V', 'J', 'N', 'L', '0', '1'};
constexpr uint32_t kEntryMagic = 0x544E454Au;
constexpr int kEntryHead = 14;

ShareJournal& jn() { return share_state().journal; }

void put_u16(std::vector<uint8_t>* out, uint16_t v) {
  uint8_t b[2];
  hdr_put_u16(b, 0, v);
  out->insert(out->end(), b, b + 2);
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  hdr_put_u32(b, 0, v);
  out->insert(out->end(), b, b + 4);
}

void put_check(std::vector<uint8_t>* out) { put_u32(out, journal_check_value(out->data(), out->size())); }

// The journal's own writes go through the file layer's swap point, as the
// table's do: a full disk meets both alike.
bool write_whole(int fd, const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  return to <= from || storage_state().os->write(fd, bytes.data() + from, static_cast<uint32_t>(to - from)) ==
                           static_cast<int32_t>(to - from);
}

std::string directory_of(std::string_view name) {
  return std::string(name.substr(0, name.size() - platform::path_file_part(name).size()));
}

// The bytes a write of n at the handle's position would replace, within
// the file's size when the write-back began (what lies past it the size
// puts back).
bool journal_write(int16_t handle, uint32_t n) {
  ShareJournal& j = jn();
  size_t index = 0;
  while (index < j.files.size() && j.files[index].handle != handle) ++index;
  if (index == j.files.size()) return true;
  if (j.write_pause) j.write_pause(j.writes);
  ++j.writes;
  const platform::FileOps& os = *storage_state().os;
  int32_t at = os.seek(handle, 0, 1);
  if (at < 0) return false;
  uint32_t old_size = j.files[index].old_size;
  if (static_cast<uint32_t>(at) >= old_size) return true;
  uint32_t len = std::min<uint32_t>(n, old_size - static_cast<uint32_t>(at));
  std::vector<uint8_t> entry;
  put_u32(&entry, kEntryMagic);
  put_u16(&entry, static_cast<uint16_t>(index));
  put_u32(&entry, static_cast<uint32_t>(at));
  put_u32(&entry, len);
  entry.resize(kEntryHead + len);
  bool read = os.seek(handle, at, 0) == at && os.read(handle, entry.data() + kEntryHead, len) == static_cast<int32_t>(len);
  if (os.seek(handle, at, 0) != at || !read) return false;
  put_check(&entry);
  size_t half = entry.size() / 2;
  if (!write_whole(j.fd, entry, 0, half)) return false;
  if (j.entry_pause) j.entry_pause();
  return write_whole(j.fd, entry, half, entry.size()) && platform::dos_sync(j.fd) == 0;
}

void close_journal() {
  ShareJournal& j = jn();
  if (j.fd >= 0) (void)platform::dos_close(j.fd);
  j.fd = -1;
  j.files.clear();
  j.writes = 0;
  storage_state().write_watch = nullptr;
}

uint32_t get_u32(const std::vector<uint8_t>& b, size_t at) { return hdr_u32(b.data() + at, 0); }
uint16_t get_u16(const std::vector<uint8_t>& b, size_t at) { return hdr_u16(b.data() + at, 0); }

bool read_journal(const std::string& path, std::vector<uint8_t>* out) {
  int fd = platform::dos_open(path, 0, platform::kShareDenyNone, 0);
  if (fd < 0) return false;
  int32_t size = platform::dos_length(fd);
  out->assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
  bool ok = size >= 0 && platform::dos_read(fd, out->data(), static_cast<uint32_t>(size)) == size;
  (void)platform::dos_close(fd);
  return ok;
}

struct Undo {
  uint16_t file;
  uint32_t at;
  size_t from;  // offset of the old bytes in the journal
  uint32_t len;
};

// The header's files (name, old size) and the whole entries after it;
// false when the header is damaged.
bool parse_journal(const std::vector<uint8_t>& b, std::vector<JournalFile>* files, std::vector<Undo>* undo) {
  if (b.size() < 10 || std::memcmp(b.data(), kMagic, 8) != 0) return false;
  size_t p = 10;
  for (uint16_t i = 0, n = get_u16(b, 8); i < n; ++i) {
    if (p + 2 > b.size()) return false;
    uint16_t len = get_u16(b, p);
    if (len == 0 || p + 2 + len + 4 > b.size()) return false;
    std::string name(reinterpret_cast<const char*>(b.data() + p + 2), len);
    if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
    files->push_back(JournalFile{name, -1, get_u32(b, p + 2 + len)});
    p += 2 + len + 4;
  }
  if (p + 4 > b.size() || get_u32(b, p) != journal_check_value(b.data(), p)) return false;
  p += 4;
  while (p + kEntryHead <= b.size() && get_u32(b, p) == kEntryMagic) {
    uint16_t file = get_u16(b, p + 4);
    uint32_t len = get_u32(b, p + 10);
    if (file >= files->size() || len > b.size() - p - kEntryHead || b.size() - p - kEntryHead - len < 4) break;
    size_t end = p + kEntryHead + len;
    if (get_u32(b, end) != journal_check_value(b.data() + p, end - p)) break;
    undo->push_back(Undo{file, get_u32(b, p + 6), p + kEntryHead, len});
    p = end + 4;
  }
  return true;
}

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view stem_of(std::string_view file) {
  size_t dot = file.rfind('.');
  return dot == std::string_view::npos ? file : file.substr(0, dot);
}

// One of the table's own files by its name: the table's stem with DB, PX,
// MB or an index's Xnn or Ynn.
bool family_name(std::string_view table_file, std::string_view name) {
  std::string_view stem = stem_of(name);
  if (stem.size() == name.size() || !same_letters(stem, stem_of(table_file))) return false;
  std::string_view ext = name.substr(stem.size() + 1);
  if (same_letters(ext, "DB") || same_letters(ext, "PX") || same_letters(ext, "MB")) return true;
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  return ext.size() == 3 && (ext[0] == 'X' || ext[0] == 'x' || ext[0] == 'Y' || ext[0] == 'y') && alnum(ext[1]) &&
         alnum(ext[2]);
}

// The handle the open table has on the family file of this name; -1 when
// the table is not open or has no such file open.
int family_handle(int16_t table, std::string_view name) {
  if (table < 0) return -1;
  for (int16_t m : table_family_files(table)) {
    const LogicalFile* f = logical_file_entry(m);
    if (f && same_letters(platform::path_file_part(f->name), name)) return f->handle;
  }
  return -1;
}

// The files a journal names, opened for its restore: each one of the
// table's family, a plain file reached without a link, the very file the
// table has open when it has, and every entry within the size the journal
// recorded for it. Empty when any of that fails: the journal is damaged.
std::vector<int> open_journal_files(std::string_view table_name, int16_t table, const std::vector<JournalFile>& files,
                                    const std::vector<Undo>& undo) {
  std::vector<int> fds;
  auto refuse = [&fds]() {
    for (int fd : fds) (void)platform::dos_close(fd);
    fds.clear();
    return fds;
  };
  std::string_view table_file = platform::path_file_part(table_name);
  for (const Undo& u : undo)
    if (uint64_t(u.at) + u.len > files[u.file].old_size) return refuse();
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i].name;
    if (!family_name(table_file, name)) return refuse();
    for (size_t k = 0; k < i; ++k)
      if (same_letters(files[k].name, name)) return refuse();
    std::string path = directory_of(table_name) + name;
    int fd = platform::dos_open(path, platform::kOpenReadWrite, platform::kShareDenyNone, 0);
    if (fd < 0) return refuse();
    fds.push_back(fd);
    int held = family_handle(table, name);
    if (held >= 0 && platform::dos_handles_same_file(fd, held) != 1) return refuse();
  }
  return fds;
}

bool restore_file(int fd, const JournalFile& f, const std::vector<uint8_t>& b, const std::vector<Undo>& undo,
                  uint16_t number) {
  bool ok = true;
  for (size_t i = undo.size(); i-- > 0 && ok;) {
    const Undo& u = undo[i];
    if (u.file != number) continue;
    ok = platform::dos_seek(fd, static_cast<int32_t>(u.at), 0) == static_cast<int32_t>(u.at) &&
         platform::dos_write(fd, b.data() + u.from, u.len) == static_cast<int32_t>(u.len);
  }
  return ok && platform::dos_set_size(fd, f.old_size) == 0 && platform::dos_sync(fd) == 0;
}

// A journal that is no dead writer's journal of this table: it goes, and
// not a byte of it is written anywhere.
int discard_damaged(const std::string& path) {
  storage_notice(std::string(platform::path_file_part(path)) + " is damaged: it was removed and nothing was put back");
  return platform::dos_delete(path) == 0 ? 0 : -1;
}

// The restore of the journal of the table of this name, open in the slot
// table (-1 while it is being opened).
int recover(std::string_view table_name, int16_t table) {
  std::string path = journal_name(table_name);
  if (platform::dos_name_is_link(path)) return discard_damaged(path);
  if (platform::dos_attributes(path) < 0) return 0;
  std::vector<uint8_t> bytes;
  std::vector<JournalFile> files;
  std::vector<Undo> undo;
  if (!read_journal(path, &bytes)) return -1;
  if (!parse_journal(bytes, &files, &undo)) {
    // Cut short while its header was written: no table byte was touched.
    return platform::dos_delete(path) == 0 ? 0 : -1;
  }
  std::vector<int> fds = open_journal_files(table_name, table, files, undo);
  if (fds.size() != files.size()) return discard_damaged(path);
  bool ok = true;
  for (uint16_t i = 0; i < files.size(); ++i) ok = ok && restore_file(fds[i], files[i], bytes, undo, i);
  for (int fd : fds) (void)platform::dos_close(fd);
  if (!ok) return -1;
  return platform::dos_delete(path) == 0 ? 1 : -1;
}

}  // namespace

void discard_family_blocks(int16_t table) {
  const OpenTableEntry* e = open_table_entry(table);
  if (!e) return;
  cache_discard_table(table);
  if (e->primary_index >= 0) cache_discard_table(e->primary_index);
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(table, n); ++n)
    for (int16_t ix : {d->x_table, d->y_table})
      if (ix >= 0) cache_discard_table(ix);
}

std::string journal_name(std::string_view table_name) {
  std::string_view file = platform::path_file_part(table_name);
  size_t dot = file.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
  bool lower = dot != std::string_view::npos && dot + 1 < file.size() && file[dot + 1] >= 'a' && file[dot + 1] <= 'z';
  return directory_of(table_name) + std::string(stem) + (lower ? ".jnl" : ".JNL");
}

int journal_begin(int16_t table) {
  close_journal();
  const OpenTableEntry* e = open_table_entry(table);
  const LogicalFile* lf = e ? logical_file_entry(e->logical_file) : nullptr;
  if (!lf) return -1;
  ShareJournal& j = jn();
  std::vector<uint8_t> head(kMagic, kMagic + 8);
  std::vector<int16_t> members = table_family_files(table);
  put_u16(&head, static_cast<uint16_t>(members.size()));
  for (int16_t m : members) {
    const LogicalFile* f = logical_file_entry(m);
    std::string_view file = platform::path_file_part(f->name);
    int32_t size = platform::dos_length(f->handle);
    if (size < 0 || file.empty()) return -1;
    j.files.push_back(JournalFile{std::string(file), f->handle, static_cast<uint32_t>(size)});
    put_u16(&head, static_cast<uint16_t>(file.size()));
    head.insert(head.end(), file.begin(), file.end());
    put_u32(&head, static_cast<uint32_t>(size));
  }
  put_check(&head);
  j.path = journal_name(lf->name);
  j.fd = storage_state().os->create(j.path, 0644);
  if (j.fd < 0) (void)report_link_refused(j.path);
  if (j.fd < 0 || !write_whole(j.fd, head, 0, head.size()) || platform::dos_sync(j.fd) != 0) {
    close_journal();
    (void)platform::dos_delete(j.path);
    return -1;
  }
  storage_state().write_watch = journal_write;
  return 0;
}

int journal_end(int16_t table, bool ok) {
  ShareJournal& j = jn();
  if (j.fd < 0) return 0;
  storage_state().write_watch = nullptr;
  for (const JournalFile& f : j.files) ok = platform::dos_sync(f.handle) == 0 && ok;
  close_journal();
  if (ok) return platform::dos_delete(j.path) == 0 ? 0 : -1;
  const OpenTableEntry* e = open_table_entry(table);
  const LogicalFile* lf = e ? logical_file_entry(e->logical_file) : nullptr;
  int r = lf ? recover(lf->name, table) : -1;
  discard_family_blocks(table);
  return r == 1 ? 0 : -1;
}

int journal_recover(std::string_view table_name) { return recover(table_name, -1); }

int journal_recover_table(int16_t table) {
  const OpenTableEntry* e = open_table_entry(table);
  const LogicalFile* lf = e ? logical_file_entry(e->logical_file) : nullptr;
  if (!lf) return -1;
  int r = recover(lf->name, table);
  if (r == 1) discard_family_blocks(table);
  return r;
}

}  // namespace storage::share
