// bench/bench_desk.h: the desktop, the engine and the views started as the
// program starts them (the built resource file, DUV_CNF_PATH), for the
// benchmarks that work through images.
#pragma once
#include <string>

#include "platform/platform_state.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_write.h"
#include "ui/ui_state.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace bench_support {

// Every layer reset and started, in working (with private_dir, "" for one
// of its own), with the table's image on the desktop: false when the image
// could not be shown.
inline bool start_desk_showing(const std::string& working, const std::string& private_dir, const std::string& db) {
  platform::platform_reset_for_tests();
  sys::system_reset_for_tests();
  ui::ui_reset_for_tests();
  views::views_reset_for_tests();
  storage::storage_reset_for_tests();
  platform::platform_state().console_quiet = true;
  (void)sys::cnf_open(DUV_CNF_PATH);
  (void)sys::cnf_load_tables(0);
  (void)sys::display_driver_load();
  (void)sys::window_tables_init(int(sys::param_word(28)));
  sys::window_draw_init();
  sys::window_startup_windows();
  (void)storage::set_up_directories(working, private_dir);
  storage::logical_files_init(0);
  storage::storage_setup(storage::StorageSetup{});
  storage::open_tables_init(0);
  storage::table_memo_install_hooks();
  storage::share::share_configure(0, "", "", storage::open_table_capacity());
  storage::block_cache_setup(0);
  views::init_view_arrays();
  return views::add_table_image(db) == views::kAddDone;
}

}  // namespace bench_support
