// bench/edit_do_it_bench.cpp: one change in Edit and its DO-IT! on a keyed
// table of 1,000,000 records (48.8 MB), as the desktop makes them: the time
// of the DO-IT! and the memory the program holds at its peak during it,
// against what it held before. DO-IT! keeps only the bytes it writes over
// for its rollback, so both follow the change, not the table.
// DUV_BENCH_RECORDS sets the table's size; DUV_BENCH_RUNS the DO-IT!s timed
// (five, the median shown). Times are real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_desk.h"
#include "bench/bench_engine.h"
#include "bench/bench_runs.h"
#include "modes/edit_do_it.h"
#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "platform/platform_state.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/share_state.h"
#include "storage/table_create.h"
#include "storage/table_memo.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_groups.h"
#include "system/window_write.h"
#include "ui/ui_state.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

constexpr uint16_t kRecordSize = 48;  // Key A10, Name A30, Amount N (8 bytes)

// The table's records in key order, written once.
struct Table : bench_support::BenchDir {
  std::string db = (dir / "T.DB").string();
  explicit Table(size_t records) : BenchDir("duvdoit") {
    bench_support::EngineRun engine;
    (void)storage::table_create(db, storage::NewTable{{{1, 10, "Key"}, {1, 30, "Name"}, {6, 8, "Amount"}}, 1});
    int16_t t = -1;
    (void)storage::open_table_default(db, &t);
    const int16_t ix = storage::open_table_entry(t)->primary_index;
    uint8_t r[kRecordSize] = {};
    for (size_t i = 0; i < records; ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "K%08zu", i);
      std::memcpy(r, text, 10);
      std::snprintf(text, sizeof text, "name of record %zu", i);
      std::memcpy(r + 10, text, 30);
      std::memcpy(r + 40, &i, sizeof i);
      (void)storage::px_insert_record(ix, t, r);
    }
    (void)storage::release_table(t);
  }
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(std::string(field) + ":", 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

// Edit, one record's name changed as the field commit changes it, DO-IT!:
// its real time, and the peak memory above what was held before it.
bool change_and_do_it(int32_t record, double* change_seconds, double* seconds, long* peak_kb, long* before_kb) {
  sys::set_interface_mode(modes::kEditMode);
  if (modes::prepare_images_for_edit() == modes::kPrepareLockRefused) return false;
  views::views_state().edit_session = true;
  const int16_t t = views::views_state().images[0].table_slot;
  // The change: its first logged entry begins the undo log and the table's journal.
  const auto changing = std::chrono::steady_clock::now();
  if (storage::goto_record_number(t, record) != storage::kMoveDone || modes::log_undo_entry(t, 'c') != 0) return false;
  uint8_t* r = storage::refresh_record_pointer(t);
  char text[64] = {};
  std::snprintf(text, sizeof text, "changed at %d", record);
  std::memcpy(r + 10, text, 30);
  if (storage::note_record_update(t) != 0 || modes::log_undo_entry(t, 'C') != 0) return false;
  *change_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - changing).count();
  *before_kb = status_kb("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const auto start = std::chrono::steady_clock::now();
  const int done = modes::edit_do_it();
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *peak_kb = status_kb("VmHWM");
  return done == modes::kDoItDone;
}

}  // namespace

int main() {
  const size_t records = bench_support::count_from_env("DUV_BENCH_RECORDS", 1000000);
  std::fprintf(stderr, "building a keyed table of %zu records...\n", records);
  Table table(records);
  const uintmax_t bytes = std::filesystem::file_size(table.db);
  std::filesystem::create_directories(table.dir / "private");
  if (!bench_support::start_desk_showing(table.dir.string(), (table.dir / "private").string(), table.db)) {
    std::fprintf(stderr, "the desktop did not start\n");
    return 1;
  }
  std::vector<double> times, change_times;
  long peak_above = 0, held = 0;
  for (int i = 0; i < bench_support::run_count(); ++i) {
    double s = 0, c = 0;
    long peak = 0, before = 0;
    if (!change_and_do_it(int32_t(1 + (i * 7919) % records), &c, &s, &peak, &before)) {
      std::fprintf(stderr, "run %d: the change or its DO-IT! failed\n", i + 1);
      return 1;
    }
    times.push_back(s);
    change_times.push_back(c);
    peak_above = std::max(peak_above, peak - before);
    held = before;
  }
  std::printf("\none change and DO-IT! on a keyed table of %zu records (%.1f MB), %zu runs:\n", records,
              double(bytes) / 1e6, times.size());
  std::printf("  the change %8.3f ms (median, real time: the undo log and the table's journal begun)\n",
              bench_support::median(change_times) * 1e3);
  std::printf("  DO-IT! %8.3f ms (median, real time)\n", bench_support::median(times) * 1e3);
  const storage::EditJournals& j = storage::storage_state().journals;
  std::printf("  journal: %zu pieces kept over the %zu runs\n", j.entries_written, times.size());
  std::printf("  memory held before %6.1f MB, at most %6.2f MB more during it; rollback kept at most %zu bytes\n",
              double(held) / 1024, double(peak_above) / 1024, storage::storage_state().rollbacks.peak_bytes);
  return 0;
}
