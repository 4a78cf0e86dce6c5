// storage/edit_journal_fuzz.cpp: the input read as an edit journal's bytes
// (layout: storage/edit_journal.h): no crash, no hang, and what a whole
// journal yields always lies within it: each piece once, within its file's
// old size, its bytes inside the input (fuzz preset only).
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

#include "storage/edit_journal.h"
#include "storage/file_rollback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  storage::EditJournalImage image;
  if (!storage::edit_journal_parse(data, size, &image).empty()) return 0;
  if (image.files.empty() || image.files.size() > storage::kEditJournalMaxFiles) std::abort();
  std::set<std::pair<uint16_t, uint32_t>> seen;
  for (const storage::EditJournalPiece& p : image.pieces) {
    if (p.file >= image.files.size() || !seen.insert({p.file, p.piece}).second) std::abort();
    const uint64_t at = uint64_t(p.piece) * storage::kRollbackPiece;
    if (at + p.length > image.files[p.file].old_size || p.length == 0 || p.length > storage::kRollbackPiece) std::abort();
    if (p.from + p.length + 4 > size) std::abort();
  }
  return 0;
}
