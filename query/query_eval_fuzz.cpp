// query/query_eval_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// outside bytes as evaluator code run against a current field and a record
// of every field type, with example elements bound into it and an
// accumulator filled: whatever the code holds, the evaluator reads nothing
// outside the code, the record or the stack, and leaves the stack as found.
// The first byte picks the current field; the rest is the code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "query/query_compile.h"
#include "query/query_eval.h"
#include "query/query_services.h"
#include "vm/vm_state.h"
#include "vm/value_stack.h"

namespace {

struct FuzzField {
  const char* name;
  uint8_t type, width;
  uint16_t offset;
};
const FuzzField kFields[] = {{"Name", 1, 20, 0}, {"Born", 2, 4, 20}, {"Age", 3, 2, 24}, {"Salary", 5, 8, 26},
                             {"Score", 6, 8, 34}, {"Notes", 12, 14, 42}, {"Photo", 13, 10, 56}, {"Stamp", 4, 4, 66}};
constexpr int kFieldCount = 8;
uint8_t g_record[70];

int field_count(int16_t t) { return t == 0 ? kFieldCount : -1; }
bool field_info(int16_t t, int f, query::QueryFieldInfo* out) {
  if (t != 0 || f < 0 || f >= kFieldCount) return false;
  out->type = kFields[f].type;
  out->width = kFields[f].width;
  out->name = kFields[f].name;
  return true;
}
std::string table_name(int16_t) { return "PEOPLE"; }
const uint8_t* current_record(int16_t t) { return t == 0 ? g_record : nullptr; }
int field_offset(int16_t t, int f) { return t == 0 && f >= 0 && f < kFieldCount ? kFields[f].offset : -1; }
const query::QueryTableOps kTables = {field_count, field_info, table_name, current_record, field_offset};
const query::QueryMessageOps kQuiet = {[](int, const std::string_view*, size_t) { return 0; }, [](int) {}};
const vm::VmMessageOps kVmQuiet = {[](int, const std::string_view*, size_t) { return 0; }, [](int) {}};
int set_compare(int16_t, int, int op) { return op == 62 ? 1 : op == 63 ? 0 : -1; }
const query::QueryGroupOps kGroup = {set_compare};

void set_up_once() {
  static bool done = false;
  if (done) return;
  done = true;
  vm::vm_state().msg = &kVmQuiet;
  vm::vm_setup(vm::VmConfig{});
  const uint8_t record[70] = {'s', 'm', 'i', 't', 'h', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0x80, 0, 0x2B, 0x67, 0x80, 0x07, 0xC0, 0x14, 0, 0, 0, 0, 0, 0,
                              0xC0, 0x24, 0, 0, 0, 0, 0, 0, 'n', 'o', 't', 'e', 0};
  std::memcpy(g_record, record, sizeof record);
}

void set_up_run() {
  query::query_reset_for_tests();
  query::QueryState& qs = query::query_state();
  qs.tables = &kTables;
  qs.messages = &kQuiet;
  qs.group = &kGroup;
  query::QueryContext& run = qs.run;
  run.arena.assign(2000, 0);
  run.elements.resize(3);
  run.element_count = 3;
  for (int e = 0; e < 3; ++e) {
    query::ExampleElement& el = run.elements[size_t(e)];
    el.bound_table = 0;
    el.bound_field = int16_t(e * 2);
    el.type = kFields[e * 2].type;
    el.width = kFields[e * 2].width;
    el.accumulator = e == 1 ? 0 : -1;
  }
  std::memset(run.arena.data(), 1, 600);  // counts and values all non-zero
  run.rows.resize(1);
  run.rows[0].table = 0;
  run.rows[0].fields.resize(kFieldCount);
  for (int f = 0; f < kFieldCount; ++f) {
    run.rows[0].fields[size_t(f)].field = uint8_t(f);
    run.rows[0].fields[size_t(f)].accumulator = int16_t(f == 2 ? 0 : -1);
  }
  run.accumulators.assign(size_t(query::kAccumulatorBytes), 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  set_up_once();
  set_up_run();
  query::QueryState& qs = query::query_state();
  qs.eval = query::QueryEvalContext{};
  qs.eval.table = 0;
  qs.eval.field = int16_t(data[0] % kFieldCount);
  qs.eval.step_row = 0;
  // The code in a buffer of its own size: a read past it is a fault.
  std::vector<uint8_t> code(data + 1, data + size);
  const FuzzField& f = kFields[qs.eval.field];
  query::QueryCurrentValue cur{g_record + f.offset, f.width, -1, f.type};
  const uint16_t depth = vm::value_depth();
  query::QueryResult out;
  try {
    (void)query::eval_query_code(code.data(), code.size(), cur, &out);
  } catch (const query::QueryAbort&) {
  }
  if (vm::value_depth() != depth) std::abort();
  if (out.length < 0 || out.length > query::kQueryResultBytes) std::abort();
  return 0;
}
