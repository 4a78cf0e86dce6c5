// tests/vm/field_refs_test.cpp: field references and desktop checks against
// a fake desktop of two images: 0 of ORDERS (a table view) and 1 a query
// image of ORDERS.
#include "vm/desktop_seam.h"

#include <gtest/gtest.h>

#include "system/system_state.h"
#include "tests/vm/vm_test_support.h"
#include "vm/numbers.h"
#include "vm/value_stack.h"

namespace {

using vm_test::log;

// State behind the fake callbacks. With images at 0, fake_current_image answers -1, which is how a
// test empties the desktop.
struct FakeDesktop {
  int images = 2;
  // Base of the values fake_read returns. It adds the field number, so a result tells which field
  // was read: 80 is the current field 3, 79 is "Qty" (field 2), and 77 is field 0.
  int16_t field_value = 77;
  bool blank_field = false;
  bool memo_editing = false;
};
// The callbacks take no context argument, so they share this one static object. It outlives each
// test, and SetUp therefore resets it.
FakeDesktop& desk() {
  static FakeDesktop d;
  return d;
}

int fake_image_count() { return desk().images; }
int fake_current_image(bool* query) {
  *query = false;
  return desk().images ? 0 : -1;
}
int fake_resolve(int form, const std::string& table, int n, vm::FieldTarget* out) {
  // Only names that already end in .db match, so a row that pushes plain "orders" succeeds only if
  // the code under test added the extension before resolving.
  if (form >= 13 && table != "ORDERS.db" && table != "orders.db") return 159;
  // Refuses only an n above 1. The 525 expected for n = 0 must therefore come from
  // push_field_value itself.
  if (form >= 16 && form <= 18 && n > 1) return 159;
  out->image = form >= 19 ? 1 : 0;
  out->query_image = form >= 19;
  out->table = 4;
  out->record = 12;
  out->field = 3;  // the current field
  return 0;
}
int fake_field_number(const vm::FieldTarget&, std::string_view f) { return f == "Qty" ? 2 : -1; }
bool fake_read(const vm::FieldTarget& at, uint16_t* type, void* raw) {
  *type = vm::kTypeShort;
  int16_t v = desk().blank_field ? vm::kBlankShort : static_cast<int16_t>(desk().field_value + at.field);
  std::memcpy(raw, &v, 2);
  return true;
}
bool fake_shows(const vm::FieldTarget&) { return true; }
bool fake_memo(vm::FieldTarget* out) {
  // The editor sits on field 2, the number fake_field_number gives for "Qty", while fake_resolve
  // reports field 3 as current. Storing through form 10 thus hits another field than the one being
  // edited, and form 12 with "Qty" hits the same one.
  if (!desk().memo_editing) return false;
  *out = vm::FieldTarget{0, 4, 12, 2, false};
  return true;
}
uint8_t fake_under() { return 130; }

// The entries are positional: a callback added to or moved within VmDesktopOps needs the same
// change here.
const vm::VmDesktopOps kDesk = {fake_image_count, fake_current_image, nullptr, nullptr, nullptr, nullptr, nullptr,
                                fake_resolve, fake_field_number, fake_read, fake_shows, fake_memo, fake_under, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class FieldRefs : public vm_test::VmTest {
 protected:
  void SetUp() override {
    vm_test::VmTest::SetUp();
    desk() = FakeDesktop{};
    vm::vm_set_desktop_ops(&kDesk);
    sys::system_state().startup.interface_mode = 129;
  }
  void TearDown() override {
    sys::system_state().startup.interface_mode = 0;
    vm_test::VmTest::TearDown();
  }
};

// A message of 0 marks a row that must succeed. In the other rows want is not looked at, and n is
// pushed only for forms 16 to 18.
struct PushCase { const char* name; int form; const char* table; int n; const char* field; int16_t want; int message; };
constexpr PushCase kPushes[] = {
  {"current field",        10, nullptr,  0, nullptr, 80, 0},
  {"record number",        11, nullptr,  0, nullptr, 77, 0},
  {"named field",          12, nullptr,  0, "Qty",   79, 0},
  {"unknown field",        12, nullptr,  0, "Nope",  0,  192},
  {"table's image",        13, "orders", 0, nullptr, 80, 0},
  {"table with a dot",     13, "orders.db", 0, nullptr, 0, 186},
  {"no image of table",    15, "items",  0, nullptr, 0,  159},
  {"n-th image",           17, "orders", 1, "Qty",   79, 0},
  {"n below 1",            16, "orders", 0, nullptr, 0,  525},
  {"query image",          21, "orders", 0, nullptr, 77, 0},
};

TEST_F(FieldRefs, PushFieldValueByForm) {
  for (const auto& c : kPushes) {
    SCOPED_TRACE(c.name);
    log().clear();
    // The operands go on the stack in the order table, n, field name, each only where the form
    // takes it.
    if (c.table) vm::push_string(c.table);
    if (c.form >= 16 && c.form <= 18) vm::push_short(static_cast<int16_t>(c.n));
    if (c.field) vm::push_string(c.field);
    int r = vm::push_field_value(c.form);
    EXPECT_EQ(log().last(), c.message);
    if (c.message == 0) {
      ASSERT_EQ(r, 0);
      // A depth of 1 proves that the operands were popped and only the field's value was left.
      ASSERT_EQ(vm::value_depth(), 1);
      EXPECT_EQ(vm::cell_get<int16_t>(*vm::value_top()), c.want);
      vm::value_drop();
    } else {
      // What a refusal leaves on the stack is not asserted. The loop below drains it, so the next
      // row's depth check starts from zero.
      EXPECT_EQ(r, 1);
      while (vm::value_depth()) vm::value_drop();
    }
  }
}

TEST_F(FieldRefs, NativeBlankFieldIsPushedBlankAndAnEmptyDesktopRefuses) {
  desk().blank_field = true;
  ASSERT_EQ(vm::push_field_value(10), 0);
  EXPECT_TRUE(vm::cell_is_blank(*vm::value_top()));
  vm::value_drop();
  desk().images = 0;
  EXPECT_EQ(vm::push_field_value(10), 1);
  EXPECT_EQ(log().last(), 18);
}

struct StoreCase { const char* name; uint8_t mode; int form; bool memo; int result; int message; };
constexpr StoreCase kStores[] = {
  {"edit mode",             129, 10, false, 1, 0},
  {"main mode refused",     128, 10, false, 0, 189},
  {"record number refused", 130, 11, false, 0, 589},
  {"query image any mode",  128, 19, false, 1, 0},
  {"editor on other field", 143, 10, true,  0, 535},
  {"editor not on a memo",  143, 10, false, 0, 535},
};

TEST_F(FieldRefs, StoreFieldRequestRules) {
  for (const auto& c : kStores) {
    SCOPED_TRACE(c.name);
    log().clear();
    // Without this reset, the kind 4 of an accepted row would still stand when a later row is
    // refused and should show 0.
    vm::vm_state().request = vm::ScriptRequest{};
    sys::system_state().startup.interface_mode = c.mode;
    desk().memo_editing = c.memo;
    if (c.form >= 13) vm::push_string("orders");
    EXPECT_EQ(vm::store_field_request(c.form), c.result);
    EXPECT_EQ(log().last(), c.message);
    EXPECT_EQ(vm::vm_state().request.kind, c.result ? 4 : 0);
    if (c.result) {
      EXPECT_EQ(vm::vm_state().request.record, 12);
      EXPECT_EQ(vm::vm_state().request.field, 3);
    }
  }
  // Same mode and open memo as the refused "editor on other field" row; only the target changes,
  // from field 3 to field 2.
  sys::system_state().startup.interface_mode = 143;
  desk().memo_editing = true;
  vm::push_string("Qty");
  EXPECT_EQ(vm::store_field_request(12), 1) << "the editor's own memo field";
}

TEST_F(FieldRefs, ChecksWithoutADesktop) {
  vm::vm_set_desktop_ops(nullptr);
  int n = 0;
  std::string table = "x";
  // The checks run while this array is initialised, and a braced list is evaluated left to right,
  // so the logged numbers come in the order of the rows.
  const std::pair<int, int> cases[] = {
    {vm::check_images_present(), 14}, {vm::require_image_on_desktop(), 18}, {vm::check_current_image(&n), 14},
    {vm::current_window_or_error(&n), 165}, {vm::push_current_field_name(), 15}, {vm::check_table_exists(&table), 13},
  };
  std::vector<int> want;
  for (const auto& c : cases) {
    EXPECT_EQ(c.first, 1);
    want.push_back(c.second);
  }
  EXPECT_EQ(log().numbers, want);
  // These two succeed even with no callbacks installed, unlike the checks above.
  EXPECT_EQ(vm::check_not_field_view(), 0);
  EXPECT_EQ(vm::request_internal_command_32(), 0);
}

}  // namespace
