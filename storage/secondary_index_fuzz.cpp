// storage/secondary_index_fuzz.cpp: a keyed table with a maintained and a
// plain secondary index whose files are then overwritten in part by the
// input; opening (which loads the indexes), the check, the rebuild of stale
// indexes, locates, moves in index order, a keyed write and a delete must
// neither crash nor hang (fuzz preset only). Index layouts:
// storage/table_index_create.cpp and storage/secondary_index_entry.cpp.
//
// Input: offset  size  meaning
//        0       1     the file changed: bit 0-1 .X02, .Y02, .XG0, .YG0
//        1       2     the offset in that file (taken modulo its size)
//        3       ...   the bytes written there (the file grows when needed)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/index_search.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_open.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void record(int i, uint8_t out[14]) {
  std::memset(out, 0, 14);
  std::snprintf(reinterpret_cast<char*>(out), 10, "r%03d", i * 7 % 100);
  storage::store_short(static_cast<int16_t>(i % 5), out + 10);
  out[12] = static_cast<uint8_t>('a' + i % 3);
}

// The table with its two indexes, written once and copied for every input.
bool make_family(const std::filesystem::path& dir) {
  storage::storage_reset_for_tests();
  storage::logical_files_init(12);
  storage::open_tables_init(12);
  storage::block_cache_setup(4096 * 4);
  const std::string db = (dir / "F.DB").string();
  if (!storage::table_create(db, storage::NewTable{{{1, 10, "Id"}, {3, 2, "Qty"}, {1, 2, "C"}}, 1}).ok()) return false;
  int16_t t = -1, x = -1, y = -1;
  if (storage::open_table_default(db, &t) != storage::kOpenOk) return false;
  uint8_t r[14];
  for (int i = 0; i < 40; ++i) {
    record(i, r);
    (void)storage::keyed_write_record(t, r);
  }
  storage::NewIndex qty, c;
  qty.fields = {2};
  qty.maintained = true;
  c.fields = {3, 2};
  c.label = "cq";
  bool ok = storage::build_secondary_index(t, qty, false, &x, &y) == storage::kBuildDone &&
            storage::build_secondary_index(t, c, false, &x, &y) == storage::kBuildDone;
  (void)storage::release_table(t);
  storage::storage_reset_for_tests();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "duvfuzzix.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();  // nowhere of its own to write
    return std::filesystem::path(tmpl);
  }();
  static const std::filesystem::path work = dir / "w";
  static const bool made = make_family(dir);
  if (!made) return 0;
  std::filesystem::remove_all(work);
  std::filesystem::create_directory(work);
  for (const char* f : {"F.DB", "F.PX", "F.X02", "F.Y02", "F.XG0", "F.YG0"})
    std::filesystem::copy_file(dir / f, work / f);
  static const char* const kTargets[] = {"F.X02", "F.Y02", "F.XG0", "F.YG0"};
  const std::string target = (work / kTargets[data[0] & 3]).string();
  std::vector<uint8_t> bytes = file_bytes(target);
  if (bytes.empty()) return 0;
  const size_t at = static_cast<size_t>(data[1] | (data[2] << 8)) % bytes.size();
  const size_t n = std::min<size_t>(size - 3, 8192);
  if (bytes.size() < at + n) bytes.resize(at + n);
  std::memcpy(bytes.data() + at, data + 3, n);
  std::ofstream(target, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));

  storage::storage_reset_for_tests();
  storage::logical_files_init(12);
  storage::open_tables_init(12);
  storage::block_cache_setup(4096 * 4);
  int16_t t = -1;
  if (storage::open_table_default((work / "F.DB").string(), &t) == storage::kOpenOk && t >= 0) {
    storage::TableCheckReport rep;
    (void)storage::table_check(t, &rep);
    (void)storage::update_maintained_indexes(t);
    uint8_t v[2];
    storage::store_short(3, v);
    int steps = 0;
    for (int r = storage::index_locate_first(t, 2, v); r == 0 && steps < 100; r = storage::index_locate_next(t, 2, v))
      ++steps;
    if (const storage::IndexDescriptor* d = storage::index_descriptor_at(t, 0)) {
      storage::open_table_entry(t)->active_index = d->x_table;
      steps = 0;
      for (int r = storage::first_record(t); r == 0 && steps < 200; r = storage::next_record(t)) ++steps;
      (void)storage::goto_record_number(t, 5);
      storage::open_table_entry(t)->active_index = -1;
    }
    uint8_t r[14];
    record(41, r);
    (void)storage::keyed_write_record(t, r);
    record(3, r);
    (void)storage::delete_matching_record(t, r);
    (void)storage::table_check(t, &rep);
    (void)storage::force_close_table(t);
  }
  storage::storage_reset_for_tests();
  return 0;
}
