// tests/query/query_test_support.h: what the query compiler's tests share:
// queried tables of known shapes in place of the open-table array, a
// recorder of the query's messages, request streams built from rows of
// entries, and a fixture with a fresh machine (for "~" variables).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "query/query_compile.h"
#include "query/query_compiler.h"
#include "query/query_services.h"
#include "tests/vm/var_test_support.h"

namespace query_test {

// Field types of the test tables.
constexpr uint8_t kA = 1, kD = 2, kS = 3, kL = 4, kCur = 5, kN = 6, kM = 12, kB = 13;

struct TestField {
  const char* name;
  uint8_t type;
  uint8_t width;
  bool indexed;
};
// Table 1 "Cust", table 2 "Orders", table 3 "Stock".
inline const std::vector<std::vector<TestField>>& test_tables() {
  // Slot 0 stays empty so that a table number is its own index here. The data is static, so names
  // handed out by fake_field_info stay valid.
  static const std::vector<std::vector<TestField>> t = {
      {},
      {{"Name", kA, 20, true}, {"City", kA, 15, false}, {"Born", kD, 4, false}, {"Age", kS, 2, false},
       {"Salary", kCur, 8, false}, {"Score", kN, 8, false}, {"Notes", kM, 10, false}, {"Photo", kB, 10, false},
       {"Stamp", kL, 4, false}},
      {{"Cust", kA, 20, false}, {"Amount", kCur, 8, false}, {"Qty", kS, 2, false}, {"Placed", kD, 4, false}},
      {{"Item", kA, 10, false}, {"Count", kN, 8, false}, {"QuantityOnHandInTheStore", kN, 8, false}},
  };
  return t;
}
inline const char* test_table_name(int16_t t) {
  static const char* names[] = {"", "CUST", "ORDERS", "STOCK"};
  return t >= 1 && t <= 3 ? names[t] : "";
}
inline int fake_field_count(int16_t t) {
  return t >= 1 && size_t(t) < test_tables().size() ? int(test_tables()[size_t(t)].size()) : -1;
}
// f counts from 0, so table 2 with its four fields accepts 0 to 3. An unknown table has count -1,
// which the first test refuses for any f from 0 up; the second catches a negative f. On false, out
// is not touched.
inline bool fake_field_info(int16_t t, int f, query::QueryFieldInfo* out) {
  if (fake_field_count(t) <= f || f < 0) return false;
  const TestField& d = test_tables()[size_t(t)][size_t(f)];
  out->type = d.type;
  out->width = d.width;
  out->name = d.name;
  out->indexed = d.indexed;
  return true;
}
inline std::string fake_table_name(int16_t t) { return test_table_name(t); }
inline const query::QueryTableOps kFakeTables = {fake_field_count, fake_field_info, fake_table_name};

// messages[i] and texts[i] belong to the same call; internal is a list of its own.
struct QueryLog {
  std::vector<int> messages;
  std::vector<std::vector<std::string>> texts;
  std::vector<int> internal;
};
inline QueryLog& qlog() {
  static QueryLog l;
  return l;
}
// The texts are copied into strings, since the views point into memory that may be gone when a
// test reads the log.
inline int record_query_message(int n, const std::string_view* texts, size_t count) {
  qlog().messages.push_back(n);
  qlog().texts.emplace_back();
  for (size_t i = 0; i < count; ++i) qlog().texts.back().emplace_back(texts[i]);
  return 0;
}
inline void record_query_internal(int n) { qlog().internal.push_back(n); }
inline const query::QueryMessageOps kQueryRecorder = {record_query_message, record_query_internal};

struct Entry {
  uint8_t field;
  uint8_t column;
  uint8_t mark;
  std::string text;
};
struct Row {
  int16_t table;
  std::vector<Entry> entries;
};
// An entry in table order: the field's column is its number.
inline Entry at(uint8_t field, std::string text, uint8_t mark = 0) { return {field, field, mark, std::move(text)}; }
// Field and column 0 stand for no field of the table, as fields count from 1.
inline Entry rn(std::string text) { return {0, 0, 0, std::move(text)}; }

// Numbers are 16-bit, low byte first, but an entry count takes one byte, so a row can hold at most
// 255 entries. One row of table 2 with at(3, "5") gives 01 00 02 00 01 03 03 00 35 00. A text ends
// at its zero byte and so must not contain one.
inline std::vector<uint8_t> request(const std::vector<Row>& rows) {
  std::vector<uint8_t> b;
  auto i16 = [&](int v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
  };
  i16(int(rows.size()));
  for (const Row& r : rows) {
    i16(r.table);
    b.push_back(uint8_t(r.entries.size()));
    for (const Entry& e : r.entries) {
      b.push_back(e.field);
      b.push_back(e.column);
      b.push_back(e.mark);
      b.insert(b.end(), e.text.begin(), e.text.end());
      b.push_back(0);
    }
  }
  return b;
}

struct Outcome {
  int result = 0;
  bool compiled = false;
  query::QueryErrorState error;
};
inline Outcome compile(const std::vector<uint8_t>& bytes, bool map = false) {
  Outcome o;
  o.result = query::qbe_compile_query(bytes.data(), bytes.size(), map, &o.compiled, &o.error);
  return o;
}
inline Outcome compile(const std::vector<Row>& rows, bool map = false) { return compile(request(rows), map); }

// Compiles against the fake tables and records messages in qlog(). The fakes and the run mode are
// set after the resets, so they hold whatever the resets leave, and the log is emptied because it
// outlives a test. The accessors read global state, so what they return belongs to the latest
// compile.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_test::fresh_scope();
    query::query_reset_for_tests();
    query::query_state().tables = &kFakeTables;
    query::query_state().messages = &kQueryRecorder;
    vm::vm_state().interp.run_mode = 3;  // interactive: variable errors are located
    qlog() = QueryLog{};
  }
  void TearDown() override {
    query::query_reset_for_tests();
    vm::vm_reset_for_tests();
  }
  static const query::QueryContext& run() { return query::query_state().run; }
  static const query::QueryField& field(int row, int index) { return run().rows[size_t(row)].fields[size_t(index)]; }
  static const query::QueryNode& node(int n) { return run().nodes[size_t(n)]; }
  // offset must be the start of a text in the pool; reading stops at its zero byte.
  static std::string pool_text(int16_t offset) {
    return std::string(reinterpret_cast<const char*>(run().text_pool.data() + offset));
  }
};

}  // namespace query_test
