// storage/table_check_fuzz.cpp: a keyed table whose data and index blocks,
// and the header words that point into them, come from the input; the
// check, the moves, a descent, an insert and a delete must neither crash
// nor hang (fuzz preset only). Block layouts: storage/data_block.cpp and
// storage/primary_index.cpp.
//
// Input: offset  size  meaning
//        0       2     data first block       2   2  data last block
//        4       4     data records           8   2  data blocks in use
//        10      2     index root block       12  1  index levels
//        13      4     index entries          17  1  data blocks that follow (at most 6)
//        18      ...   that many 2 KB data blocks, then up to 6 index blocks
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/fuzz_scratch.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace {

constexpr size_t kHead = 18;
constexpr size_t kBlock = 2048;

std::vector<uint8_t> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_family(const std::string& name, std::vector<uint8_t> header, const uint8_t* blocks, size_t n) {
  size_t count = (n + kBlock - 1) / kBlock;
  storage::hdr_put_u16(header.data(), storage::kHdrBlocksInFile, static_cast<uint16_t>(count));
  storage::hdr_put_u16(header.data(), storage::kHdrBlocksCopy, static_cast<uint16_t>(count));
  std::vector<uint8_t> out = header;
  out.insert(out.end(), blocks, blocks + n);
  out.resize(header.size() + count * kBlock, 0);
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<long>(out.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHead) return 0;
  const std::filesystem::path& dir = storage::fuzz_scratch_dir();
  storage::fuzz_fresh_engine(4096);
  std::string db = (dir / "F.DB").string(), px = (dir / "F.PX").string();
  if (!storage::table_create(db, storage::NewTable{{{1, 10, "Id"}, {3, 2, "Qty"}}, 1}).ok()) return 0;
  std::vector<uint8_t> dh = file_bytes(db), xh = file_bytes(px);
  if (dh.size() < 120 || xh.size() < 88) return 0;
  std::memcpy(dh.data() + storage::kHdrFirstBlock, data + 0, 4);
  std::memcpy(dh.data() + storage::kHdrRecords, data + 4, 4);
  std::memcpy(dh.data() + storage::kHdrBlocksUsed, data + 8, 2);
  std::memcpy(xh.data() + storage::kHdrRootBlock, data + 10, 2);
  xh[storage::kHdrLevels] = data[12];
  std::memcpy(xh.data() + storage::kHdrRecords, data + 13, 4);
  size_t rest = size - kHead;
  size_t data_bytes = std::min<size_t>(std::min<size_t>(data[17], 6) * kBlock, rest);
  size_t index_bytes = std::min<size_t>(rest - data_bytes, 6 * kBlock);
  write_family(db, dh, data + kHead, data_bytes);
  write_family(px, xh, data + kHead + data_bytes, index_bytes);
  int16_t t = -1;
  if (storage::open_table(db, &t, 1) == storage::kOpenOk || t >= 0) {
    storage::TableCheckReport rep;
    (void)storage::table_check(t, &rep);
    int steps = 0;
    for (int r = storage::first_record(t); r == 0 && steps < 2000; r = storage::next_record(t)) ++steps;
    (void)storage::last_record(t);
    (void)storage::prev_record(t);
    (void)storage::goto_record_number(t, 3);
    uint8_t rec[12] = {'M', 'i', 'd', 0, 0, 0, 0, 0, 0, 0, 0x80, 1};
    storage::OpenTableEntry* e = storage::open_table_entry(t);
    if (e && e->primary_index >= 0) {
      (void)storage::px_descend_to_key(e->primary_index, t, rec, 0);
      (void)storage::px_insert_record(e->primary_index, t, rec);
      (void)storage::delete_matching_record(t, rec);
    }
    storage::cache_discard_table(t);
    if (e && e->primary_index >= 0) storage::cache_discard_table(e->primary_index);
    (void)storage::force_close_table(t);
  }
  storage::storage_reset_for_tests();
  return 0;
}
