// tests/vm/scan_test.cpp: the record-scan loop over a real table. The
// loop asks the desktop to move the image; this test's desktop moves the
// table's cursor with the record moves of storage and the body reads the
// record under it, so the loop's requests and the table's order meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/record.h"
#include "system/system_state.h"
#include "tests/compiler/roundtrip_support.h"
#include "tests/compiler/statement_support.h"
#include "tests/storage/record_support.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/desktop_seam.h"
#include "vm/input_loop.h"
#include "vm/stmt_opcodes.h"
#include "vm/vm_reset.h"

namespace {

using vm_test::CodeAsm;

constexpr uint8_t kReadRecord = 0x47;

// The desktop: one image over table t, its record number kept here.
struct Desk {
  int16_t t = -1;
  bool image = true;
  bool field_view = false;
  int32_t record = 0;
  std::vector<std::string> visited;  // the Name field of each record the body saw
  std::vector<int> moves;            // the actions the loop asked for
};
Desk& desk() {
  static Desk d;
  return d;
}

vm::VmDesktopOps make_desk() {
  vm::VmDesktopOps d{};
  d.current_image = [](bool* query) {
    *query = false;
    return desk().image ? 0 : -1;
  };
  d.field_view_active = [] { return desk().field_view; };
  d.image_position = [](int, int32_t* record, int32_t* count) {
    *record = desk().record;
    *count = static_cast<int32_t>(storage::table_record_count(desk().t));
  };
  return d;
}
const vm::VmDesktopOps kDesk = make_desk();

int read_record(uint8_t, const uint8_t*, size_t) {
  const uint8_t* p = storage::refresh_record_pointer(desk().t);
  desk().visited.emplace_back(p ? reinterpret_cast<const char*>(p) : "?");
  return 0;
}
const vm::StmtServiceOps kOps = vm_test::services_with({{kReadRecord, read_record}});

// SCAN: the head, the body, the step, the end test, back to the body.
std::vector<uint8_t> scan_code() {
  CodeAsm a;
  a.op(0x1C).jump(0xC1, "done").byte(0);
  const size_t body = a.size();
  a.op(0x1C).op(kReadRecord);
  a.op(0x1C).op(0x67).byte(1);
  a.jump(0xC1, "done").byte(1);
  a.op(0x35);
  a.u16(uint16_t(a.size() + 2 - body));
  a.label("done").op(0x1C).op(0x21);
  return a.bytes();
}

class Scan : public storage_test::TableTest {
 protected:
  void SetUp() override {
    storage_test::TableTest::SetUp();
    vm_test::fresh_machine();
    sys::system_state().messages.stop_request = 0;
    vm::stmt_set_service_ops(&kOps);
    vm::vm_set_desktop_ops(&kDesk);
    desk() = Desk{};
  }
  void TearDown() override {
    vm::vm_set_desktop_ops(nullptr);
    vm::program_set_file_ops(nullptr);
    vm::vm_reset_for_tests();
    storage_test::TableTest::TearDown();
  }
  // A table of n records named "row 1" ... "row n", its cursor on record at.
  void table_of(int n, int at) {
    const storage::NewTable spec{{{1, 20, "Name"}}, 0};
    const std::string p = make("SCAN.DB", spec);
    ASSERT_EQ(storage::open_table_default(p, &desk().t), 0);
    for (int i = 1; i <= n; ++i) {
      storage_test::Record r(storage::table_record_size(desk().t), '\0');
      storage_test::put_alpha(&r, 0, 20, "row " + std::to_string(i));
      ASSERT_EQ(storage::append_record(desk().t, storage_test::bytes(r)), 0);
    }
    desk().record = n == 0 ? 0 : at;
    if (n > 0) {
      ASSERT_EQ(storage::goto_record_number(desk().t, at), 0);
    }
  }
  // The desktop's side of the loop: performs each move it is asked for.
  void drive(const std::vector<uint8_t>& code = scan_code()) {
    vm_test::enter_code(code);
    for (int i = 0; i < 100 && vm_test::end_log().shutdowns.empty(); ++i) {
      if (vm::input_by_run_mode() != vm::kAnswerRequest || !vm_test::end_log().shutdowns.empty()) continue;
      const vm::ScriptRequest& r = vm::vm_state().request;
      if (r.kind != 4) continue;
      desk().moves.push_back(r.code);
      if (r.code == 28 && storage::first_record(desk().t) == 0) desk().record = 1;
      if (r.code == 27 && storage::next_record(desk().t) == 0) ++desk().record;
    }
  }
};

TEST_F(Scan, VisitsEveryRecordFromTheFirstWhereverTheImageStood) {
  struct Case {
    const char* what;
    int records, at;
    std::vector<std::string> visited;
    std::vector<int> moves;
  };
  const Case cases[] = {
      {"on the first record", 3, 1, {"row 1", "row 2", "row 3"}, {27, 27}},
      {"on a later record: first the move to record 1", 3, 2, {"row 1", "row 2", "row 3"}, {28, 27, 27}},
      {"one record", 1, 1, {"row 1"}, {}},
      {"an empty table: the body never runs", 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desk() = Desk{};
    vm_test::end_log() = vm_test::EndLog{};
    if (storage::open_table_entry(0)) storage::clear_open_table(0);
    table_of(c.records, c.at);
    drive();
    EXPECT_EQ(desk().visited, c.visited);
    EXPECT_EQ(desk().moves, c.moves);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{});
    EXPECT_EQ(vm_test::end_log().shutdowns, std::vector<int>{0}) << "the code after the loop ran to the end";
  }
}

// The loop as the compiler writes it: the step asks for the next record and
// a second step, run once the desktop has moved, only tests for a stop.
TEST_F(Scan, CompiledLoopRunsItsBodyOncePerRecord) {
  struct Case {
    int records, at;
    const char* n;
    std::vector<int> moves;
  };
  const Case cases[] = {{5, 1, "s:5", {27, 27, 27, 27}}, {4, 3, "s:4", {28, 27, 27, 27}}, {1, 1, "s:1", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records from record " + std::to_string(c.at));
    desk() = Desk{};
    vm_test::end_log() = vm_test::EndLog{};
    if (storage::open_table_entry(0)) storage::clear_open_table(0);
    table_of(c.records, c.at);
    stmt_test::use_built_vocabulary();
    const stmt_test::Compiled compiled = stmt_test::compile("n = 0\nSCAN\n  n = n + 1\nENDSCAN\n", true);
    ASSERT_EQ(compiled.error, "");
    drive(compiled.code);
    EXPECT_EQ(compiler_test::variable_text("n"), c.n);
    EXPECT_EQ(desk().moves, c.moves);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{});
  }
}

TEST_F(Scan, RefusedWithoutAnImageOrInFieldView) {
  struct Case {
    const char* what;
    bool image, field_view;
    int message;
  };
  const Case cases[] = {{"no image", false, false, 14}, {"field view", true, true, 535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm_test::log().clear();
    vm_test::end_log() = vm_test::EndLog{};
    vm::vm_state().msg = &vm_test::kErrorClassRecorder;
    vm::vm_startup();
    table_of(2, 2);
    desk().image = c.image;
    desk().field_view = c.field_view;
    drive();
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{c.message}) << "the error ends the script";
    EXPECT_TRUE(desk().visited.empty()) << "the body never ran";
    EXPECT_TRUE(desk().moves.empty());
    EXPECT_EQ(vm_test::end_log().shutdowns, std::vector<int>{0});
    storage::clear_open_table(desk().t);
    sys::system_state().messages.stop_request = 0;
  }
}

}  // namespace
