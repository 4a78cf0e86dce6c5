// tests/modes/undo_log_support.h: real tables in the Main-mode desk's
// working directory (the built DUVUVAV.CNF, the storage engine started as
// the program starts it) taken into Edit, with the helpers the undo log's
// tests share: records, physical positioning, the undo table's entries and
// the files' bytes as the log must give them back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/undo_replay.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"

namespace modes_test {

inline std::string slurp_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The header bytes the engine advances on every change, zeroed: a file
// given back by the log differs from its copy in these only.
inline std::string without_stamps(std::string bytes) {
  for (int at : {storage::kHdrIndexStamp, storage::kHdrChangeCounter, storage::kHdrStampV4, storage::kHdrStampV4 + 1,
                 storage::kHdrStampV4 + 2, storage::kHdrStampV4 + 3})
    if (size_t(at) < bytes.size()) bytes[size_t(at)] = 0;
  return bytes;
}

// A .DB as its readers see it: the header (stamps zeroed), then each data
// block's head and live records. The bytes past a block's last record are
// dead space: they hold whatever a record moved out of them left, and no
// reader looks at them; so is the previous-block word of a free block (the
// free list links through the next word only).
inline std::string live_table_image(const std::string& bytes) {
  auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | (size_t(uint8_t(bytes[at + 1])) << 8); };
  const size_t header = u16(storage::kHdrHeaderSize), block = size_t(uint8_t(bytes[storage::kHdrBlockKb])) * 1024;
  const size_t size = u16(storage::kHdrRecordSize);
  std::string out = without_stamps(bytes.substr(0, header));
  for (size_t at = header; block > 0 && at + block <= bytes.size(); at += block) {
    const int16_t last = int16_t(u16(at + 4));
    out += "|" + bytes.substr(at, 2) + (last >= 0 ? bytes.substr(at + 2, 2) : "") + bytes.substr(at + 4, 2);
    if (last >= 0) out += bytes.substr(at + 6, size_t(last) + size);
  }
  return out + "|" + std::to_string(bytes.size());
}

class UndoLogDesk : public MainModeDesk {
 public:  // the case tables' lambdas and free helpers use them
  void SetUp() override {
    // A test before may have left the process in a directory it removed.
    fs::current_path(fs::temp_directory_path());
    MainModeDesk::SetUp();
    modes::undo_log_reset_for_tests();
    // The program's own rule (app/main.cpp): Edit is modes 129 and 135.
    storage::storage_state().tables.hooks.in_edit_mode = [] {
      const int m = sys::system_state().startup.interface_mode;
      return m == 129 || m == 135;
    };
    sys::system_state().startup.interface_mode = 129;
  }
  void TearDown() override {
    (void)storage::close_all_open_tables();
    MainModeDesk::TearDown();
  }

  fs::path private_dir() const { return dir_.path() / "private"; }
  std::string db(const std::string& name) const { return (dir_.path() / name).string(); }

  int16_t create_open(const std::string& path, const storage::NewTable& spec) {
    EXPECT_TRUE(storage::table_create(path, spec).ok());
    int16_t t = -1;
    EXPECT_EQ(storage::open_table(path, &t, 0), storage::kOpenOk);
    return t;
  }

  // The record under the cursor made the n-th of the chain (in Edit a keyed
  // table's index counts still describe the blocks as they were).
  static void go(int16_t t, int32_t n) {
    ASSERT_EQ(storage::first_record(t), 0);
    if (n > 1) {
      ASSERT_EQ(storage::move_records(t, n - 1), 0);
    }
    ASSERT_EQ(storage::open_table_entry(t)->record_number, n);
  }
  static std::vector<uint8_t> current(int16_t t) {
    const uint8_t* p = storage::refresh_record_pointer(t);
    return p ? std::vector<uint8_t>(p, p + storage::table_record_size(t)) : std::vector<uint8_t>{};
  }
  // A logged change of the current record: the bytes at `at` get `text`.
  static void change(int16_t t, size_t at, const std::string& text) {
    ASSERT_EQ(modes::log_undo_entry(t, 'c'), 0);
    uint8_t* p = storage::refresh_record_pointer(t);
    ASSERT_NE(p, nullptr);
    std::memcpy(p + at, text.data(), text.size());
    ASSERT_EQ(storage::note_record_update(t), 0);
    ASSERT_EQ(modes::log_undo_entry(t, 'C'), 0);
  }
  // A logged deletion of the current record.
  static void remove(int16_t t) {
    ASSERT_EQ(modes::log_undo_entry(t, 'D'), 0);
    ASSERT_EQ(storage::delete_record(t), 0);
  }

  // The undo table's entries, oldest first: record image and trailer.
  static std::vector<std::vector<uint8_t>> entries(int16_t t) {
    std::vector<std::vector<uint8_t>> out;
    const int16_t u = modes::undo_table_of(t);
    if (u < 0) return out;
    for (int r = storage::first_record(u); r == 0; r = storage::next_record(u)) {
      const uint8_t* p = storage::refresh_record_pointer(u);
      out.emplace_back(p, p + storage::table_record_size(u));
    }
    return out;
  }
  static std::string letters(int16_t t) {
    std::string s;
    const size_t size = storage::table_record_size(t);
    for (const auto& e : entries(t)) s += char(e[size + 4]);
    return s;
  }
  // Files of the undo log left anywhere under the working directory.
  std::vector<std::string> log_files_left() const {
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_.path())) {
      const std::string ext = e.path().extension().string();
      if (ext == ".ED" || ext == ".XX" || ext == ".ed" || ext == ".xx") out.push_back(e.path().string());
    }
    return out;
  }
  // Cancel's replay: every entry undone for good, then the log discarded.
  static void undo_everything(int16_t t) {
    modes::undo_log_state().cancel_in_progress = true;
    for (int guard = 0; modes::has_undo_entries(t) && guard < 100000; ++guard) ASSERT_GE(modes::undo_table_change(t, 1), 0);
    modes::undo_log_state().cancel_in_progress = false;
    EXPECT_EQ(modes::has_undo_entries(t), 0);
    const int16_t u = modes::undo_table_of(t);
    EXPECT_EQ(modes::undo_log_discard(t), 0);
    EXPECT_EQ(storage::open_table_entry(u), nullptr) << "the undo table is closed";
    EXPECT_EQ(modes::undo_table_of(t), -1);
  }
};

}  // namespace modes_test
