// bench/table_view_bench.cpp: redrawing a table view on the headless screen
// after PgDn and after End, on tables of 10,000 and 1,000,000 records. A
// redraw reads one page of rows through the table's cursor, so its cost
// must not grow with the table: the figures and their ratio are printed.
// DUV_BENCH_REDRAWS sets the redraws per run (2,000); times are CPU time,
// the median of five runs in turn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_desk.h"
#include "bench/bench_runs.h"
#include "platform/platform_state.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/record.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_write.h"
#include "ui/ui_state.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/view_startup.h"
#include "views/views_state.h"

namespace {

size_t redraw_count() {
  const char* v = std::getenv("DUV_BENCH_REDRAWS");
  return v && *v ? std::strtoul(v, nullptr, 10) : 2000;
}

std::filesystem::path fresh_dir() { return bench_support::fresh_bench_dir("duvview"); }

// A directory with T.DB of `records` records (a code, a number and a
// currency value), written once.
struct Table {
  std::filesystem::path dir = fresh_dir();
  std::string db = (dir / "T.DB").string();
  explicit Table(int records) {
    storage::storage_reset_for_tests();
    storage::logical_files_init(20);
    storage::open_tables_init(12);
    storage::block_cache_setup(1u << 20);
    (void)storage::table_create(db, storage::NewTable{{{1, 10, "Code"}, {3, 2, "Seq"}, {5, 8, "Amount"}}, 0});
    int16_t t = -1;
    (void)storage::open_table_default(db, &t);
    uint8_t r[20] = {};
    for (int i = 0; i < records; ++i) {
      std::snprintf(reinterpret_cast<char*>(r), 10, "R%07d", i + 1);
      storage::store_short(int16_t(i % 30000), r + 10);
      storage::store_double(i * 0.25, r + 12);
      (void)storage::append_record(t, r);
    }
    (void)storage::release_table(t);
    storage::storage_reset_for_tests();
  }
  ~Table() { std::filesystem::remove_all(dir); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

// The desktop, the engine and the views started as the program starts them,
// with the table's image on the desktop.
struct Desk {
  explicit Desk(const Table& table) : ok(bench_support::start_desk_showing(table.dir.string(), "", table.db)) {}
  ~Desk() {
    storage::storage_reset_for_tests();
    sys::cnf_close();
  }
  bool ok = false;
};

struct Small : Desk {
  Small();
};
struct Large : Desk {
  Large();
};
Table* small_table = nullptr;
Table* large_table = nullptr;
Small::Small() : Desk(*small_table) {}
Large::Large() : Desk(*large_table) {}

// PgDn from the top, wrapping back to the top at the end.
double page_downs(Desk& d) {
  if (!d.ok) return -1;
  views::ImageRecord& im = views::views_state().images[0];
  const int32_t count = views::image_record_count(0);
  double sum = 0;
  for (size_t i = 0; i < redraw_count(); ++i) {
    im.current_record = im.current_record + im.rows_shown - 1 > count ? 1 : im.current_record + im.rows_shown - 1;
    views::update_image_view(0);
    sum += im.first_shown;
  }
  return sum;
}

// End and Home in turn: every redraw is a whole new page.
double ends(Desk& d) {
  if (!d.ok) return -1;
  views::ImageRecord& im = views::views_state().images[0];
  const int32_t count = views::image_record_count(0);
  double sum = 0;
  for (size_t i = 0; i < redraw_count(); ++i) {
    im.current_record = i % 2 ? 1 : count;
    views::update_image_view(0);
    sum += im.first_shown;
  }
  return sum;
}

}  // namespace

int main() {
  Table small(10000), large(1000000);
  small_table = &small;
  large_table = &large;
  auto none = [](Desk&) {};
  bench_support::alternate<Small, Large>("pgdn", none, [](Small& d) { return page_downs(d); }, none,
                                         [](Large& d) { return page_downs(d); }, "small", "large");
  bench_support::alternate<Small, Large>("end", none, [](Small& d) { return ends(d); }, none,
                                         [](Large& d) { return ends(d); }, "small", "large");
  auto& s = bench_support::samples();
  std::printf("\n%zu table view redraws (CPU, median of %zu runs), per redraw:\n", redraw_count(),
              s["pgdn small"].size());
  for (const char* op : {"pgdn", "end"}) {
    const double a = bench_support::median(s[std::string(op) + " small"]) / double(redraw_count());
    const double b = bench_support::median(s[std::string(op) + " large"]) / double(redraw_count());
    std::printf("  after %-4s  10,000 records %8.2f us  1,000,000 records %8.2f us  ratio %.2f (the aim: 1)\n",
                op, a * 1e6, b * 1e6, b / a);
  }
  return 0;
}
