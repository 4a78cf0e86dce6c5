// storage/file_rollback.cpp: rollbacks of logical files (storage/file_rollback.h).
#include "storage/file_rollback.h"

#include <algorithm>

#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {

namespace {

// Keeps old bytes of logical files in 2048-byte pieces so that later changes can be undone.
// file_write_keyed and file_truncate call file_rollback_keep before they touch a file; restore and
// end both take the file's entry out of the list. The list and its byte counts live in
// storage_state, shared by the rollbacks of all files.
FileRollbacks& rollbacks() { return storage_state().rollbacks; }

FileRollback* rollback_of(int16_t lf) {
  for (FileRollback& r : rollbacks().files)
    if (r.lf == lf) return &r;
  return nullptr;
}

// Takes the file's rollback out of the list; what it kept is handed back.
FileRollback take(int16_t lf) {
  std::vector<FileRollback>& files = rollbacks().files;
  for (auto it = files.begin(); it != files.end(); ++it) {
    if (it->lf != lf) continue;
    FileRollback out = std::move(*it);
    files.erase(it);
    for (const auto& [number, bytes] : out.pieces) rollbacks().kept_bytes -= bytes.size();
    return out;
  }
  return {};
}

}  // namespace

// Borrows the file's position and sets it back, so the write that waits on the keep still lands
// where it should. The piece must start below end, or end - at would wrap. Memo pages pass through
// here still enciphered, and the restore writes them back the same way.
bool read_file_piece(int16_t lf, uint32_t piece, uint32_t end, std::vector<uint8_t>* out) {
  LogicalFile& f = storage_state().files.entries[lf];
  const int32_t position = f.position;
  const uint32_t at = piece * kRollbackPiece, n = std::min(kRollbackPiece, end - at);
  out->assign(n, 0);
  f.position = static_cast<int32_t>(at);
  const bool ok = plain_read(lf, out->data(), n) == static_cast<int32_t>(n);
  f.position = position;
  return ok;
}

bool file_rollback_keep(int16_t lf, uint32_t from, uint32_t to) {
  if (rollbacks().files.empty() || to <= from) return true;
  FileRollback* r = rollback_of(lf);
  if (!r) return true;
  const uint32_t end = static_cast<uint32_t>(r->end);
  // From 3000 to 5000 with an old end of 4500, this keeps piece 1 whole and 404 bytes of piece 2.
  // Bytes past the old end need no copy, as the restore cuts them off.
  for (uint32_t p = from / kRollbackPiece; p * kRollbackPiece < std::min(to, end); ++p) {
    // The first copy must stand: a later one could hold bytes already changed.
    if (r->pieces.count(p)) continue;
    std::vector<uint8_t> bytes;
    if (!read_file_piece(lf, p, end, &bytes)) return false;
    rollbacks().kept_bytes += bytes.size();
    rollbacks().peak_bytes = std::max(rollbacks().peak_bytes, rollbacks().kept_bytes);
    r->pieces.emplace(p, std::move(bytes));
  }
  return true;
}

void file_rollback_begin(int16_t lf) {
  LogicalFile* f = lf_in_use(lf);
  if (!f || rollback_of(lf)) return;
  rollbacks().files.push_back(FileRollback{lf, f->end, {}});
}

bool file_rollback_restore(int16_t lf) {
  if (!rollback_of(lf)) return true;
  // Taken out first: the writes that put the pieces back are not kept.
  const FileRollback back = take(lf);
  if (!lf_in_use(lf)) return false;
  bool ok = true;
  for (const auto& [number, bytes] : back.pieces) {
    const int32_t at = static_cast<int32_t>(number * kRollbackPiece);
    // A piece that fails does not stop the loop, so the others still go back.
    if (file_seek(lf, at, 0) != at ||
        plain_write(lf, bytes.data(), static_cast<uint32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
      ok = false;
  }
  if (file_size(lf) != back.end) file_truncate(lf, static_cast<uint32_t>(back.end));
  file_flush(lf);
  return ok && file_size(lf) == back.end;
}

void file_rollback_end(int16_t lf) {
  if (!rollbacks().files.empty()) (void)take(lf);
}

}  // namespace storage
