// query/query_compiler_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// request streams and field texts from the query forms. The first byte picks
// the road: even, the rest is a raw request stream; odd, the rest is field
// texts separated by byte 1, each led by its field number, made into one
// request on the table the second byte names and checked one by one as the
// forms check a field the user leaves. Whatever the compiler answers, the
// compiled query must refer only inside its own arrays and pools.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "query/query_compiler.h"
#include "query/query_services.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace {

struct FuzzField {
  const char* name;
  uint8_t type, width;
};
// Table 0: every field type; table 1: two fields.
const std::vector<FuzzField> kFuzzTables[] = {
    {{"Name", 1, 20}, {"Born", 2, 4}, {"Age", 3, 2}, {"Salary", 5, 8}, {"Score", 6, 8}, {"Notes", 12, 10},
     {"Photo", 13, 10}, {"Stamp", 4, 4}, {"AFieldWithAVeryLongName", 1, 255}},
    {{"Item", 1, 10}, {"Count", 6, 8}},
};

int fuzz_field_count(int16_t t) { return t >= 0 && t < 2 ? int(kFuzzTables[t].size()) : -1; }
bool fuzz_field_info(int16_t t, int f, query::QueryFieldInfo* out) {
  if (f < 0 || f >= fuzz_field_count(t)) return false;
  const FuzzField& d = kFuzzTables[t][size_t(f)];
  out->type = d.type;
  out->width = d.width;
  out->name = d.name;
  out->indexed = f == 0;
  return true;
}
std::string fuzz_table_name(int16_t t) { return t == 0 ? "PEOPLE" : "STOCK"; }
const query::QueryTableOps kFuzzTableOps = {fuzz_field_count, fuzz_field_info, fuzz_table_name};
const query::QueryMessageOps kQuiet = {[](int, const std::string_view*, size_t) { return 0; }, [](int) {}};
const vm::VmMessageOps kVmQuiet = {[](int, const std::string_view*, size_t) { return 0; }, [](int) {}};

void set_up_once() {
  static bool done = false;
  if (done) return;
  done = true;
  vm::vm_state().msg = &kVmQuiet;
  vm::vm_setup(vm::VmConfig{});
  if (vm::variables_push_base_frame() != 0) std::abort();
  const std::string text = "a..b";
  (void)vm::variable_assign("V", 0, 1, text.c_str(), false);
  const int16_t n = 12;
  (void)vm::variable_assign("N", 0, 3, &n, false);
}

void check_compiled_query() {
  const query::QueryContext& run = query::query_state().run;
  auto node_ok = [&](int n) { return n >= 0 && n < run.node_count; };
  auto text_ok = [&](int t) { return t >= 0 && t < run.text_length; };
  for (int n = 1; n < run.node_count; ++n) {
    const query::QueryNode& node = run.nodes[size_t(n)];
    const bool operands_are_nodes = node.kind >= 25;  // summaries, operators and matches
    if (operands_are_nodes && (!node_ok(node.first) || !node_ok(node.second))) std::abort();
    if ((node.kind == 1 || node.kind == 8) && !text_ok(node.first)) std::abort();
  }
  for (int r = 0; r < run.request_rows; ++r)
    for (const query::QueryField& f : run.rows[size_t(r)].fields) {
      if (!node_ok(f.condition_node) || !node_ok(f.group_condition) || !node_ok(f.changeto_node)) std::abort();
      if (!text_ok(f.as_name)) std::abort();
      if (f.condition_code >= int32_t(run.arena.size()) || f.calcs >= int32_t(run.arena.size())) std::abort();
    }
  for (int e = 0; e < run.element_count; ++e)
    if (run.elements[size_t(e)].first_link >= run.pool_length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  set_up_once();
  query::query_reset_for_tests();
  query::query_state().tables = &kFuzzTableOps;
  query::query_state().messages = &kQuiet;
  query::query_state().query_order = data[0] & 2 ? 1 : 0;
  vm::vm_state().interp.run_mode = data[0] & 4 ? 1 : 3;

  std::vector<uint8_t> request;
  if ((data[0] & 1) == 0) {
    request.assign(data + 1, data + size);
  } else {
    const int16_t table = int16_t(data[1] & 1);
    std::vector<std::string> texts;
    std::string cur;
    for (size_t i = 2; i < size; ++i) {
      if (data[i] == 1) {
        texts.push_back(cur);
        cur.clear();
      } else {
        cur += char(data[i]);
      }
    }
    texts.push_back(cur);
    const int fields = int(kFuzzTables[table].size());
    request = {1, 0, uint8_t(table), 0, 0};
    int entries = 0;
    for (const std::string& t : texts) {
      if (t.empty() || entries == 255) continue;
      const uint8_t field = uint8_t(uint8_t(t[0]) % (fields + 1));
      const std::string body = t.substr(1);
      if (body.find('\0') != std::string::npos) continue;
      (void)query::qbe_check_field_syntax(body, table, field);
      request.push_back(field);
      request.push_back(field);
      request.push_back(uint8_t(uint8_t(t[0]) >> 5));
      request.insert(request.end(), body.begin(), body.end());
      request.push_back(0);
      ++entries;
    }
    request[4] = uint8_t(entries);
  }
  bool compiled = false;
  query::QueryErrorState error;
  const int result = query::qbe_compile_query(request.data(), request.size(), data[0] & 8, &compiled, &error);
  if (compiled != (result >= 0)) std::abort();
  if (result < 0 && error.message == 0) std::abort();
  if (result >= 0) check_compiled_query();
  if (query::query_running()) std::abort();
  return 0;
}
