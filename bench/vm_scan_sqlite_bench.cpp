// bench/vm_scan_sqlite_bench.cpp: a script's SCAN over a table summing a
// number field, against SQLite's SELECT SUM over the same records in the
// same run. Ours is ZIR source ("SCAN / total = total + [Amount] /
// ENDSCAN") compiled by the statement compiler and run by the interpreter
// halves from a linked-program file over a real table of storage; the bench
// stands in for the desktop's one image over that table, moving the table's
// cursor when the loop asks and reading the field under it, as the desktop
// does. SQLite gets the same memory (bench/sqlite_bench_support.h). Both
// results are checked before a time counts; the ratio is of CPU time.
// DUV_BENCH_SCAN_RECORDS sets the number of records (100,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/other_language_runner.h"
#include "bench/sqlite_bench_support.h"
#include "bench/zir_program_builder.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "vm/desktop_seam.h"

namespace {

constexpr int16_t kActionNextRecord = 27, kActionFirstRecord = 28;
constexpr uint8_t kRequestAction = 4;
constexpr size_t kAmountAt = 10;  // after the 10-byte Name
constexpr size_t kRecordSize = 18;

size_t scan_records() {
  const char* v = std::getenv("DUV_BENCH_SCAN_RECORDS");
  const long n = v && *v ? std::strtol(v, nullptr, 10) : 100000;
  return n > 0 ? size_t(n) : 100000;
}

double amount_of(size_t i) { return double(i % 1000) * 0.5; }

std::string want_sum() {
  double s = 0;
  for (size_t i = 0; i < scan_records(); ++i) s += amount_of(i);
  char b[64];
  std::snprintf(b, sizeof b, "%.0f", s);
  return b;
}

// The table, its one image and where the image stands.
struct Desk {
  std::filesystem::path dir;
  int16_t t = -1;
  int32_t record = 0;
};
Desk& desk() {
  static Desk d;
  return d;
}

int field_number(const vm::FieldTarget&, std::string_view name) {
  if (bench_zir::upper(name) == "NAME") return 1;
  return bench_zir::upper(name) == "AMOUNT" ? 2 : -1;
}

bool read_field(const vm::FieldTarget& at, uint16_t* type, void* raw) {
  const uint8_t* p = storage::refresh_record_pointer(desk().t);
  if (!p) return false;
  if (at.field == 2) {
    *type = vm::kTypeNumber;
    const double v = storage::stored_double_value(p + kAmountAt);
    std::memcpy(raw, &v, 8);
    return true;
  }
  *type = vm::kTypeText;
  std::memcpy(raw, p, kAmountAt);
  static_cast<char*>(raw)[kAmountAt] = '\0';
  return true;
}

vm::VmDesktopOps make_desk() {
  vm::VmDesktopOps d{};
  d.image_count = [] { return 1; };
  d.current_image = [](bool* query) {
    *query = false;
    return 0;
  };
  d.field_view_active = [] { return false; };
  d.resolve_image = [](int, const std::string&, int, vm::FieldTarget* out) {
    *out = vm::FieldTarget{0, desk().t, desk().record, 0, false};
    return 0;
  };
  d.field_number = field_number;
  d.read_field = read_field;
  d.image_shows_record = [](const vm::FieldTarget&) { return desk().record > 0; };
  d.image_position = [](int, int32_t* record, int32_t* count) {
    *record = desk().record;
    *count = static_cast<int32_t>(storage::table_record_count(desk().t));
  };
  return d;
}
const vm::VmDesktopOps kDesk = make_desk();

// The table of scan_records() records: a name and an amount; "" or what failed.
std::string make_table() {
  storage::storage_reset_for_tests();
  storage::logical_files_init(10);
  storage::open_tables_init(4);
  storage::block_cache_setup(bench_support::kCacheBytes);
  desk().dir = bench_support::fresh_dir("duvscan");
  const std::string db = (desk().dir / "SCANT.DB").string();
  if (platform::Status s = storage::table_create(db, storage::NewTable{{{1, 10, "Name"}, {6, 8, "Amount"}}, 0});
      !s.ok())
    return std::string("the table could not be made: ") + s.what;
  if (storage::open_table_default(db, &desk().t) != 0) return "the table could not be opened";
  uint8_t r[kRecordSize];
  for (size_t i = 0; i < scan_records(); ++i) {
    std::memset(r, 0, sizeof r);
    const std::string name = "r" + std::to_string(i % 100000000);
    std::memcpy(r, name.data(), name.size());
    storage::store_double(amount_of(i), r + kAmountAt);
    if (storage::append_record(desk().t, r) != 0) return "a record could not be added";
  }
  return "";
}

// Runs the loaded program, performing the record moves it asks for: "" when
// it ran to its end, else what went wrong.
std::string run_scan() {
  vm::set_run_mode(vm::kRunStatementsMode);
  const uint8_t& mode = vm::vm_state().interp.run_mode;
  while (mode == vm::kRunStatementsMode || mode == vm::kRunExpressionMode) {
    if (mode == vm::kRunExpressionMode) {
      vm::run_expression_code();
      continue;
    }
    if (vm::run_statement_code() <= 0) continue;
    const vm::ScriptRequest& q = vm::vm_state().request;
    if (q.kind != kRequestAction) break;
    if (q.code == kActionFirstRecord && storage::first_record(desk().t) == 0) desk().record = 1;
    else if (q.code == kActionNextRecord && storage::next_record(desk().t) == 0) ++desk().record;
    else return "a move the bench does not make: " + std::to_string(q.code);
    vm::vm_state().request = vm::ScriptRequest{};
  }
  const bench_zir::RunLog& l = bench_zir::run_log();
  if (l.messages.size() == 1 && l.messages[0] == bench_zir::kMsgEndOfCode && l.internal.empty()) return "";
  std::string m = "messages";
  for (int n : l.messages) m += " " + std::to_string(n);
  for (int n : l.internal) m += " internal " + std::to_string(n);
  return m;
}

void scan_ours(benchmark::State& state) {
  const std::string path = bench_other::scratch_path("scan.dlm");
  if (bench_other::skipped(state, path.empty() ? "no scratch directory" : "")) return;
  if (bench_other::skipped(state, bench_zir::load_vocabulary(DUV_CNF_PATH))) return;
  if (bench_other::skipped(state, make_table())) return;
  const bench_zir::ProcCode main =
      bench_zir::code_from_source("total = 0.0\nSCAN\n  total = total + [Amount]\nENDSCAN\n");
  if (bench_other::skipped(state, bench_zir::write_program({{"MAIN", main}}, "MAIN", path))) return;
  const std::string want = want_sum();
  auto setup = [&]() -> std::string {
    if (std::string e = bench_zir::load_program(path); !e.empty()) return e;
    vm::vm_set_desktop_ops(&kDesk);
    desk().record = storage::first_record(desk().t) == 0 ? 1 : 0;
    return "";
  };
  auto work = [&]() -> std::string {
    const std::string e = run_scan();
    const std::string got = bench_zir::variable_text("total");
    return e.empty() && got == want ? "" : e + " result " + got + ", not " + want;
  };
  bench_other::time_in_process(state, "scan/zir", setup, work);
  vm::vm_set_desktop_ops(nullptr);
  (void)storage::release_table(desk().t);
  storage::storage_reset_for_tests();
  std::filesystem::remove_all(desk().dir);
  state.counters["records"] = double(scan_records());
}

void scan_sqlite(benchmark::State& state) {
  bench_support::LiteDb lite(bench_support::kCacheBytes, "CREATE TABLE t(name TEXT, amount REAL);");
  lite.exec("BEGIN");
  sqlite3_stmt* ins = lite.prepare("INSERT INTO t VALUES(?,?)");
  for (size_t i = 0; i < scan_records(); ++i) {
    const std::string name = "r" + std::to_string(i);
    sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 2, amount_of(i));
    (void)sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  lite.exec("COMMIT");
  const std::string want = want_sum();
  auto work = [&]() -> std::string {
    sqlite3_stmt* s = lite.prepare("SELECT SUM(amount) FROM t");
    double sum = -1;
    if (s && sqlite3_step(s) == SQLITE_ROW) sum = sqlite3_column_double(s, 0);
    sqlite3_finalize(s);
    char b[64];
    std::snprintf(b, sizeof b, "%.0f", sum);
    return want == b ? "" : std::string("sum ") + b + ", not " + want;
  };
  bench_other::time_in_process(state, "scan/sqlite", [] { return std::string(); }, work);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("scan/zir", scan_ours)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scan/sqlite", scan_sqlite)
      ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_other::print_ratios({"scan"}, "zir", {"sqlite"});
  return 0;
}
