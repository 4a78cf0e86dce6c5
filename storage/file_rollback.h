// storage/file_rollback.h: a logical file put back as it stood when its
// rollback began, at the cost of what was written since: the first write
// (or cut) over each piece of the file as it stood keeps that piece's bytes,
// and the restore writes the kept pieces back and cuts the file to its old
// size. DO-IT! keeps one for each file it may change (modes/edit_do_it.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace storage {

constexpr uint32_t kRollbackPiece = 2048;

struct FileRollback {
  int16_t lf = -1;                                   // the logical file
  int32_t end = 0;                                   // its size when the rollback began
  std::map<uint32_t, std::vector<uint8_t>> pieces;   // piece number → its bytes then (up to end)
};

struct FileRollbacks {
  std::vector<FileRollback> files;  // the rollbacks kept; file_rollback_begin and _end change it
  size_t kept_bytes = 0;            // the bytes all of them keep
  size_t peak_bytes = 0;            // the most they kept at once since the last reset (the benchmark reads it)
};

// Starts keeping the file's bytes (a rollback already kept goes on).
void file_rollback_begin(int16_t lf);
// Writes the kept pieces back, cuts the file to its size at the beginning
// and ends the rollback: false when a write failed.
bool file_rollback_restore(int16_t lf);
// Ends the rollback, keeping the file as it is now (also when it is closed).
void file_rollback_end(int16_t lf);

}  // namespace storage
