// tests/views/table_view_support.h: the headless desktop with the storage
// engine and the views started as the program's start-up starts them (the
// working directory a fresh one), and tables written through the engine.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/share_state.h"
#include "storage/table_create.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "system/window.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "views/images.h"
#include "views/image_desktop.h"
#include "views/view_startup.h"

namespace views_test {

// Creates a table and writes `records` records, each filled by fill(i, record)
// over a zeroed record, through `write`; answers the open table.
inline int16_t make_table_with(const std::string& name, const storage::NewTable& spec, int records,
                               const std::function<void(int, uint8_t*)>& fill,
                               int (*write)(int16_t, const uint8_t*)) {
  EXPECT_TRUE(storage::table_create(name, spec).ok()) << name;
  int16_t t = -1;
  EXPECT_EQ(storage::open_table_default(name, &t), storage::kOpenOk) << name;
  if (t < 0) return t;
  std::vector<uint8_t> r(storage::table_record_size(t));
  for (int i = 0; i < records; ++i) {
    std::fill(r.begin(), r.end(), 0);
    fill(i, r.data());
    EXPECT_EQ(write(t, r.data()), 0) << i;
  }
  return t;
}

// Records appended in the order given.
inline int16_t make_table(const std::string& name, const storage::NewTable& spec, int records,
                          const std::function<void(int, uint8_t*)>& fill) {
  return make_table_with(name, spec, records, fill, [](int16_t t, const uint8_t* r) {
    return int(storage::append_record(t, r));
  });
}

// The same for a keyed table: each record written in key order through its
// primary index.
inline int16_t make_keyed_table(const std::string& name, const storage::NewTable& spec, int records,
                                const std::function<void(int, uint8_t*)>& fill) {
  return make_table_with(name, spec, records, fill, [](int16_t t, const uint8_t* r) {
    return int(storage::keyed_write_record(t, r));
  });
}

// The window's inner text of a row (window-relative), as drawn.
inline std::string inner_row(int slot, int row) {
  const sys::WindowSlot* s = sys::window_slot(slot);
  const sys::WindowDescriptor& d = *s->descriptor;
  std::string out;
  for (int c = 0; c < d.inner_width; ++c) out.push_back(char(s->chars[size_t((row + 1) * d.stride + c + 1)]));
  return out;
}

// The storage and view steps of the start-up (app/main.cpp), in its order,
// after the desktop's own windows (as the loop makes them at start).
inline void start_storage_and_views(const std::string& working, const std::string& private_dir) {
  sys::window_startup_windows();
  ASSERT_EQ(storage::set_up_directories(working, private_dir), 0);
  storage::logical_files_init(0);
  storage::StorageSetup setup;
  storage::storage_setup(setup);
  storage::open_tables_init(0);
  storage::table_memo_install_hooks();
  storage::share::share_configure(0, "", "", storage::open_table_capacity());
  storage::block_cache_setup(0);
  views::init_view_arrays();
  views::views_install_kernel_hooks();
}

class TableViewDesk : public ::testing::Test {
 protected:
  void SetUp() override { start_storage_and_views(dir_.str(), ""); }
  std::string db(const std::string& name) const { return dir_.str() + "/" + name; }

  test_support::DesktopHarness h_{100000};
  test_support::TempDir dir_;
};

}  // namespace views_test
