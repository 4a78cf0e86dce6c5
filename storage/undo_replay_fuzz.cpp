// storage/undo_replay_fuzz.cpp: undo records from the input replayed onto a
// small table without a key: no crash, no hang, and nothing written outside
// the table's blocks (fuzz preset only). Undo record layout:
// storage/undo_replay.cpp.
//
// Input: offset  size  meaning
//        0       1     bit 0: undo for good; bit 1: the data table is keyed
//        1       ...   undo records of 36 bytes (a 12-byte record, the trailer)
#include <cstdint>
#include <filesystem>
#include <string>

#include "storage/block_cache.h"
#include "storage/fuzz_scratch.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "storage/undo_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::filesystem::path& dir = storage::fuzz_scratch_dir();
  storage::fuzz_fresh_engine(16384);
  const bool for_good = data[0] & 1, keyed = data[0] & 2;
  std::string db = (dir / "D.DB").string(), ux = (dir / "U.DB").string();
  if (!storage::table_create(db, storage::NewTable{{{1, 10, "Id"}, {3, 2, "Qty"}}, keyed ? 1 : 0}).ok() ||
      !storage::table_create(ux, storage::NewTable{{{1, 10, "Id"}, {3, 2, "Qty"}, {1, 24, "Trailer"}}, 0}).ok())
    return 0;
  int16_t d = -1, u = -1;
  if (storage::open_table(db, &d, 0) != 0 || storage::open_table(ux, &u, 0) != 0) return 0;
  for (int i = 0; i < 300; ++i) {
    uint8_t rec[12] = {'K', static_cast<uint8_t>('A' + i / 26), static_cast<uint8_t>('A' + i % 26), 0, 0, 0, 0, 0, 0, 0, 0x80, 1};
    (void)(keyed ? storage::keyed_write_record(d, rec) : storage::append_record(d, rec));
  }
  for (size_t at = 1; at + 36 <= size; at += 36) (void)storage::append_record(u, data + at);
  for (int step = 0; step < 64 && storage::table_record_count(u) > 0; ++step) {
    if (storage::goto_record_number(u, static_cast<int32_t>(storage::table_record_count(u))) != 0) break;
    if (storage::undo_replay(d, u, for_good) != 0) break;
  }
  storage::cache_discard_table(d);
  storage::cache_discard_table(u);
  (void)storage::force_close_table(d);
  (void)storage::force_close_table(u);
  storage::storage_reset_for_tests();
  return 0;
}
