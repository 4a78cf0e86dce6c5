// storage/edit_journal.cpp: the before-image journal of a table under an
// undo log (purpose and layout in storage/edit_journal.h).
#include "storage/edit_journal.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/file_rollback.h"
#include "storage/share/table_locks.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "storage/temp_claim.h"

namespace storage {

namespace {

EditJournals& journals() { return storage_state().journals; }
const platform::FileOps& os() { return *storage_state().os; }

// Low byte first: 0x1234 in two bytes is appended as 34 12.
void put_le(std::vector<uint8_t>* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t get_le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// Covers the bytes from `from` to the present end, so it must be called last, once the header or
// entry is otherwise complete.
void put_check(std::vector<uint8_t>* out, size_t from) {
  put_le(out, journal_check_value(out->data() + from, out->size() - from), 4);
}

// The pointer leads into the open vector: starting or forgetting a journal can invalidate it.
EditJournal* journal_of(int16_t table) {
  for (EditJournal& j : journals().open)
    if (j.table == table) return &j;
  return nullptr;
}

// Rounds up so a partial last piece counts: size 0 has none, kRollbackPiece has one,
// kRollbackPiece + 1 has two.
uint32_t pieces_below(uint32_t end) { return (end + kRollbackPiece - 1) / kRollbackPiece; }

// Writes out what the caches hold of the table's family. Its blocks stay
// cached: the change under way holds a record in one of them.
bool write_out(int16_t table, const std::vector<int16_t>& files) {
  bool ok = true;
  for (int16_t m : table_family_tables(table)) {
    OpenTableEntry* e = open_table_entry(m);
    if (e->read_only) continue;
    // The call stands before `&& ok`, so one failure does not keep the other members from being
    // written.
    ok = cache_write_table(m) && ok;
    if (e->header_changed) {
      // The flag is cleared only after a successful write, so a later attempt writes the header
      // again.
      if (table_write_header(m) == 0) e->header_changed = 0;
      else ok = false;
    }
  }
  // Comes after the blocks and headers, so that the flush follows the writes made above.
  for (int16_t lf : files) ok = file_flush(lf) && ok;
  return ok;
}

// An entry appended whole, or taken back: false when it is not in the journal.
bool append(EditJournal& j, const std::vector<uint8_t>& entry) {
  if (j.broken) return false;
  const int32_t at = static_cast<int32_t>(j.good_end);
  // Seeks to the end of the last whole entry rather than trusting the file position; good_end
  // moves only when the full length was written.
  if (os().seek(j.fd, at, 0) == at &&
      os().write(j.fd, entry.data(), static_cast<uint32_t>(entry.size())) == static_cast<int32_t>(entry.size())) {
    j.good_end += static_cast<uint32_t>(entry.size());
    ++journals().entries_written;
    return true;
  }
  // A part written (a full disk) would end the journal there, and the
  // entries after it would be damage: it goes, or nothing more is written.
  if (os().set_size(j.fd, j.good_end) != 0) j.broken = true;
  return false;
}

// Erasing shifts the journals behind it and ends the life of the entry, so callers must not use a
// journal pointer or reference afterwards.
void close_and_forget(int16_t table, bool delete_file) {
  std::vector<EditJournal>& open = journals().open;
  for (auto it = open.begin(); it != open.end(); ++it) {
    if (it->table != table) continue;
    if (it->fd >= 0) (void)platform::dos_close(it->fd);
    if (delete_file) (void)platform::dos_delete(it->path);
    open.erase(it);
    return;
  }
}

// --- reading a journal back ---------------------------------------------------

struct Reader {
  const uint8_t* b;
  size_t size;
  size_t at = 0;
  // Compares with what is left instead of adding to `at`, so a large n cannot overflow; this
  // relies on `at` never passing size.
  bool has(size_t n) const { return n <= size - at; }
  // Does no bounds check of its own: callers ask has() for the bytes first.
  uint64_t take(int bytes) {
    const uint64_t v = get_le(b + at, bytes);
    at += static_cast<size_t>(bytes);
    return v;
  }
};

// Answers "" with the reader standing on the first entry, or the reason the header is refused.
// Files already read stay in out even on refusal, so out counts only after "".
std::string parse_header(Reader& r, EditJournalImage* out) {
  // Ten bytes are the 8 of the magic and the 2 of the file count.
  if (!r.has(10) || std::memcmp(r.b, kEditJournalMagic, 8) != 0) return "it is not an edit journal";
  r.at = 8;
  const uint16_t n = static_cast<uint16_t>(r.take(2));
  if (n == 0 || n > kEditJournalMaxFiles) return "it names " + std::to_string(n) + " files";
  for (uint16_t i = 0; i < n; ++i) {
    if (!r.has(2)) return "its header is cut short";
    const uint16_t len = static_cast<uint16_t>(r.take(2));
    // The 12 bytes beyond the path are its 4-byte size and 8-byte identity, so the two takes below
    // need no check of their own.
    if (len == 0 || len > kEditJournalMaxPath || !r.has(size_t(len) + 12)) return "its header is cut short";
    EditJournalFile f;
    f.path.assign(reinterpret_cast<const char*>(r.b + r.at), len);
    r.at += len;
    f.old_size = static_cast<uint32_t>(r.take(4));
    f.identity = r.take(8);
    // An embedded NUL would end the name early wherever it is passed on as a C string.
    if (f.path[0] != '/' || f.path.find('\0') != std::string::npos) return "it names a file without its full path";
    // Pieces are tracked by file number, so one path under two numbers could bring two versions of
    // the same bytes.
    for (const EditJournalFile& g : out->files)
      if (g.path == f.path) return "it names a file twice";
    out->files.push_back(std::move(f));
  }
  if (!r.has(4)) return "its header is cut short";
  const uint32_t check = static_cast<uint32_t>(get_le(r.b + r.at, 4));
  // r.at is still before the check value, so the sum covers the magic, the count and the file
  // records, but not itself.
  if (check != journal_check_value(r.b, r.at)) return "its header fails its check";
  r.at += 4;
  return "";
}

}  // namespace

// The 32-bit FNV-1a hash: it detects accidental damage, and its result depends on byte order. No
// bytes give the starting value 2166136261.
uint32_t journal_check_value(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

std::string edit_journal_parse(const uint8_t* bytes, size_t size, EditJournalImage* out) {
  *out = EditJournalImage{};
  Reader r{bytes, size};
  if (std::string why = parse_header(r, out); !why.empty()) return why;
  // One flag per piece below the old size; it serves both as the bound for piece numbers and as
  // the record of duplicates. An empty file has no valid piece.
  std::vector<std::vector<bool>> seen;
  for (const EditJournalFile& f : out->files) seen.emplace_back(pieces_below(f.old_size), false);
  while (r.at < size) {
    const size_t start = r.at;
    // What was being appended when the run was killed: its write never came.
    if (!r.has(kEditJournalEntryHead)) break;
    const uint32_t magic = static_cast<uint32_t>(r.take(4));
    const uint16_t file = static_cast<uint16_t>(r.take(2));
    const uint32_t piece = static_cast<uint32_t>(r.take(4));
    const uint16_t length = static_cast<uint16_t>(r.take(2));
    const std::string where = "its entry at byte " + std::to_string(start);
    if (magic != kEditJournalEntryMagic) return where + " is not an entry";
    if (file >= out->files.size()) return where + " names no file of it";
    const uint32_t old_size = out->files[file].old_size;
    // Also keeps the multiplication below within 32 bits, as an accepted piece starts below
    // old_size.
    if (piece >= seen[file].size()) return where + " lies past its file's old size";
    // A full piece except at the file's end: with an old size of kRollbackPiece + 10, piece 0 must
    // have kRollbackPiece bytes and piece 1 must have 10.
    if (length != std::min<uint32_t>(kRollbackPiece, old_size - piece * kRollbackPiece))
      return where + " has a wrong length";
    if (seen[file][piece]) return where + " keeps a piece kept before";
    // The head was checked first, so a wrong head is damage even in the last entry; only a missing
    // body or check value counts as a cut-short append.
    if (!r.has(size_t(length) + 4)) break;
    r.at += length;
    // The sum runs from the entry's magic to the end of its body, so a changed file or piece
    // number fails as well.
    if (get_le(bytes + r.at, 4) != journal_check_value(bytes + start, r.at - start)) return where + " fails its check";
    r.at += 4;
    seen[file][piece] = true;
    // Only the offset of the body is kept, so the caller must hold on to the journal's bytes as
    // long as it uses the pieces.
    out->pieces.push_back(EditJournalPiece{file, piece, start + kEditJournalEntryHead, length});
  }
  return "";
}

bool edit_journal_active(int16_t table) { return journal_of(table) != nullptr; }

int edit_journal_begin(int16_t table) {
  if (journal_of(table)) return 0;
  const std::string& dir = storage_state().dirs.private_dir;
  // The engine alone, without a private directory (a tool, a test), keeps none.
  if (dir.empty()) return 0;
  if (!open_table_entry(table)) return -1;
  const std::vector<int16_t> members = table_family_files(table);
  // The pieces are the files as they stand on disk once the caches are out.
  if (!write_out(table, members)) return -1;
  EditJournal j;
  j.table = table;
  std::vector<uint8_t> head(kEditJournalMagic, kEditJournalMagic + 8);
  put_le(&head, members.size(), 2);
  // The order here fixes the file numbers: j.files gets the same order as the header, and
  // edit_journal_keep writes the index as the entry's file number.
  for (int16_t lf : members) {
    const LogicalFile* f = logical_file_entry(lf);
    const std::string name(f->name, ::strnlen(f->name, sizeof f->name));
    const uint64_t identity = platform::file_identity(name);
    // Leaves before a journal name is claimed, so there is no file to clean up. Identity 0 is
    // refused because the replay has to recognise the file by it.
    if (name.empty() || name.size() > kEditJournalMaxPath || f->end < 0 || identity == 0) return -1;
    put_le(&head, name.size(), 2);
    head.insert(head.end(), name.begin(), name.end());
    put_le(&head, static_cast<uint32_t>(f->end), 4);
    put_le(&head, identity, 8);
    j.files.push_back(EditJournalTrack{lf, f->handle, static_cast<uint32_t>(f->end),
                                       std::vector<bool>(pieces_below(static_cast<uint32_t>(f->end)), false)});
  }
  put_check(&head, 0);
  // The name is claimed before the header is written; a run killed in between leaves an empty
  // journal, which the replay simply deletes.
  j.path = claim_unused_name(dir, kEditJournalPrefix, kEditJournalExt, true);
  if (j.path.empty()) return -1;
  j.fd = os().open(j.path, platform::kOpenReadWrite, platform::kShareDenyNone, 0);
  if (j.fd < 0 || os().write(j.fd, head.data(), static_cast<uint32_t>(head.size())) != static_cast<int32_t>(head.size())) {
    if (j.fd >= 0) (void)platform::dos_close(j.fd);
    (void)platform::dos_delete(j.path);
    return -1;
  }
  j.good_end = static_cast<uint32_t>(head.size());
  // Only now do edit_journal_keep and the others see the journal, with its header already written
  // in full.
  journals().open.push_back(std::move(j));
  return 0;
}

int edit_journal_end(int16_t table) {
  EditJournal* j = journal_of(table);
  if (!j) return 0;
  // Members closed in the meantime carry -1 and are left out of the flush.
  std::vector<int16_t> files;
  for (const EditJournalTrack& t : j->files)
    if (t.lf >= 0) files.push_back(t.lf);
  // Once the files hold the end, a killed run has nothing left to put back.
  // Not written out: the journal goes on, and a run killed from here on is
  // put back whole.
  if (!write_out(table, files)) return -1;
  close_and_forget(table, true);
  return 0;
}

// Must be called before the write or cut it covers, with `to` exclusive. False means the old bytes
// are not journaled and the change must not go ahead.
bool edit_journal_keep(int16_t lf, uint32_t from, uint32_t to) {
  if (journals().open.empty() || to <= from) return true;
  for (EditJournal& j : journals().open) {
    for (size_t i = 0; i < j.files.size(); ++i) {
      EditJournalTrack& t = j.files[i];
      if (t.lf != lf) continue;
      if (j.broken) return false;
      // A write from kRollbackPiece + 10 to 2 * kRollbackPiece + 1 touches pieces 1 and 2. Bytes
      // at or past old_end are not kept: the replay removes them by cutting the file to its old
      // size.
      for (uint32_t p = from / kRollbackPiece; p * kRollbackPiece < std::min(to, t.old_end); ++p) {
        // A second copy would hold bytes already changed, and the parser refuses a journal that
        // keeps a piece twice.
        if (t.kept[p]) continue;
        std::vector<uint8_t> bytes;
        if (!read_file_piece(lf, p, t.old_end, &bytes)) return false;
        std::vector<uint8_t> entry;
        put_le(&entry, kEditJournalEntryMagic, 4);
        put_le(&entry, i, 2);
        put_le(&entry, p, 4);
        put_le(&entry, bytes.size(), 2);
        entry.insert(entry.end(), bytes.begin(), bytes.end());
        put_check(&entry, 0);
        if (!append(j, entry)) return false;
        // Set only after the append succeeded, so a failed piece is tried again at the next change
        // over it.
        t.kept[p] = true;
      }
    }
  }
  return true;
}

// Tells whether a write through this DOS handle may proceed; only files of a broken journal are
// held back. Closed members are passed over, since DOS may have given their handle to another
// file.
bool edit_journal_before_write(int16_t handle) {
  for (const EditJournal& j : journals().open) {
    if (!j.broken) continue;
    for (const EditJournalTrack& t : j.files)
      if (t.lf >= 0 && t.handle == handle) return false;
  }
  return true;
}

void edit_journal_file_closed(int16_t lf) {
  for (size_t n = 0; n < journals().open.size(); ++n) {
    EditJournal& j = journals().open[n];
    for (EditJournalTrack& t : j.files)
      if (t.lf == lf) t.lf = -1;
    // The first file is the table itself: closing it drops the journal, while closing another
    // member only ends the tracking of that one.
    if (j.files.front().lf < 0) {
      close_and_forget(j.table, true);
      // The erase has shifted the vector and left j dangling, so the loop must not go on.
      return;
    }
  }
}

// Closes the journals without deleting their files, so the next start can still replay them.
void edit_journals_forget() {
  for (const EditJournal& j : journals().open)
    if (j.fd >= 0) (void)platform::dos_close(j.fd);
  journals().open.clear();
}

// --- the start-up's replay -------------------------------------------------------

namespace {

int refuse(std::string_view path, const std::string& why, const char* outcome = "nothing was put back and it is kept") {
  storage_notice(std::string(platform::path_file_part(path)) + ", the journal of an Edit that did not end, " + why +
                 ": " + outcome);
  return -1;
}

bool read_whole(std::string_view path, std::vector<uint8_t>* out) {
  const int fd = platform::dos_open(path, 0, platform::kShareDenyNone, 0);
  if (fd < 0) return false;
  const int32_t size = platform::dos_length(fd);
  out->assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
  // The size test comes first, so a failed length is never passed on as a huge read count. An
  // empty file succeeds with no bytes.
  const bool ok = size >= 0 && platform::dos_read(fd, out->data(), static_cast<uint32_t>(size)) == size;
  (void)platform::dos_close(fd);
  return ok;
}

void close_all(const std::vector<int>& fds) {
  for (int fd : fds)
    if (fd >= 0) (void)platform::dos_close(fd);
}

}  // namespace

// Link, parse, identity and lock checks are all done before the first write, so a refused journal
// leaves the table's files as they were. The replay writes fixed bytes at fixed places, so
// repeating it after a failure gives the same result.
int edit_journal_recover(std::string_view path) {
  std::vector<uint8_t> bytes;
  if (platform::dos_name_is_link(path)) return refuse(path, "is a symbolic link");
  if (!read_whole(path, &bytes)) return refuse(path, "cannot be read");
  // Claimed, but the run was killed before it began: no table byte was touched.
  if (bytes.empty()) return platform::dos_delete(path) == 0 ? 0 : -1;
  EditJournalImage image;
  if (std::string why = edit_journal_parse(bytes.data(), bytes.size(), &image); !why.empty())
    return refuse(path, "is damaged (" + why + ")");
  // Only the very files the journal was made for, reached without a link.
  std::vector<int> fds;
  for (const EditJournalFile& f : image.files) {
    const int fd = platform::dos_name_is_link(f.path) ? -1 : platform::dos_open(f.path, platform::kOpenReadWrite, platform::kShareDenyNone, 0);
    // This descriptor is not in fds yet, which is why it is closed separately from close_all.
    if (fd < 0 || platform::file_identity(f.path) != f.identity) {
      close_all(fds);
      if (fd >= 0) (void)platform::dos_close(fd);
      return refuse(path, "names " + f.path + ", which is gone or another file now");
    }
    // Pushed in header order, so a piece's file number indexes fds directly.
    fds.push_back(fd);
  }
  const std::string& table = image.files.front().path;
  // Held over all the writes, and released only after the files are cut, synced and closed.
  if (share::place_table_lock_by_name(table, share::kLetterFull) != 0) {
    close_all(fds);
    storage_notice(table + " is in use by another user: the Edit that did not end is put back at the next start");
    return -1;
  }
  bool ok = true;
  for (const EditJournalPiece& p : image.pieces) {
    const int32_t at = static_cast<int32_t>(p.piece * kRollbackPiece);
    // `ok` stands last, so the remaining pieces are still tried after one fails.
    ok = platform::dos_seek(fds[p.file], at, 0) == at &&
         platform::dos_write(fds[p.file], bytes.data() + p.from, p.length) == static_cast<int32_t>(p.length) && ok;
  }
  // Cutting follows the pieces and drops what the Edit added at the end. The sync must succeed
  // before the journal is deleted, because the journal holds the only copy of the old bytes.
  for (size_t i = 0; i < fds.size(); ++i)
    ok = platform::dos_set_size(fds[i], image.files[i].old_size) == 0 && platform::dos_sync(fds[i]) == 0 && ok;
  close_all(fds);
  (void)share::release_table_lock_by_name(table, share::kLetterFull);
  if (!ok) return refuse(path, "could not be put back whole", "it is kept and put back again at the next start");
  // If the delete fails the table is already restored, but the answer is -1 and the journal is
  // replayed again at the next start.
  return platform::dos_delete(path) == 0 ? 1 : -1;
}

int edit_journal_recover_all() {
  const std::string& dir = storage_state().dirs.private_dir;
  std::vector<platform::DosFound> found;
  // The name is joined on directly, so the private directory must end in its separator.
  if (dir.empty() || platform::dos_find(dir + kEditJournalPrefix + "*" + kEditJournalExt, 0, &found) != 0) return 0;
  int restored = 0;
  // The wildcard can match more than claimed names, so each name is checked again. Refused, failed
  // and empty journals are not counted, and none of them stops the loop.
  for (const platform::DosFound& f : found)
    if (is_claimed_name(f.name, kEditJournalPrefix, kEditJournalExt) && edit_journal_recover(dir + f.name) == 1)
      ++restored;
  return restored;
}

}  // namespace storage
