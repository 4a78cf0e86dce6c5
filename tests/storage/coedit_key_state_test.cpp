// tests/storage/coedit_key_state_test.cpp: the key-state steps of a record
// edited in a keyed table, and the state query, on a table of one user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/share/coedit.h"
#include "storage/table_open.h"
#include "tests/storage/table_fixture.h"

namespace {

namespace share = storage::share;

std::vector<uint8_t> rec(const char* id, uint8_t qty) {
  std::vector<uint8_t> r(12, 0);
  std::memcpy(r.data(), id, std::strlen(id));
  r[10] = 0x80;
  r[11] = qty;
  return r;
}

struct KeyStateCase {
  const char* name;
  uint8_t state_before;
  bool clash_before;
  uint8_t edit_state;     // 1 an existing record, 2 a new one
  const char* edited_key;
  uint8_t state_after;
  bool clash_after;
  uint8_t saved_qty;      // the saved copy's Qty afterwards
  uint8_t edit_qty;       // the edit buffer's
};
// The image stands on K01 (Qty 1); K02 has Qty 2. The edit buffer's Qty is
// 9 and the saved copy's 1 before each step.
const KeyStateCase kSteps[] = {
    {"another record has the key", 0, false, 1, "K02", 6, false, 2, 9},
    {"the current record has the key", 1, false, 1, "K01", 3, false, 1, 9},
    {"a new record on the current record's key", 0, false, 2, "K01", 6, false, 1, 9},
    {"no record has the key", 1, true, 1, "K09", 0, false, 1, 9},
    {"after a replace", 8, false, 1, "K02", 0, false, 1, 9},
    {"clash found again", 2, false, 1, "K02", 6, false, 2, 9},
    {"clash held is let go", 2, true, 1, "K02", 0, false, 1, 9},
    {"clash held in state 6", 6, true, 1, "K02", 0, false, 1, 9},
    {"state 7 takes the saved copy", 7, false, 1, "K02", 6, false, 9, 1},
    {"state 4 takes the saved copy", 4, false, 1, "K02", 3, false, 9, 1},
    {"state 3 stays", 3, false, 1, "K02", 3, false, 1, 9},
};

class CoeditKeyState : public storage_test::TableTest {};

TEST_F(CoeditKeyState, StepsFollowTheEditedKey) {
  std::string p = make("T.DB");
  int16_t t;
  ASSERT_EQ(storage::open_table(p, &t, 0), 0);
  ASSERT_EQ(storage::keyed_write_record(t, rec("K01", 1).data()), 0);
  ASSERT_EQ(storage::keyed_write_record(t, rec("K02", 2).data()), 0);
  int image = share::coedit_add_image(t);
  ASSERT_GE(image, 0);
  for (const KeyStateCase& c : kSteps) {
    SCOPED_TRACE(c.name);
    share::CoeditImage* im = share::coedit_image(image);
    ASSERT_EQ(share::coedit_show_record(image, 1), 0);
    im->edit = rec(c.edited_key, 9);
    im->saved = rec("K01", 1);
    im->record_held = true;
    im->edit_state = c.edit_state;
    im->key_state = c.state_before;
    im->key_clash = c.clash_before;
    EXPECT_EQ(share::image_update_key_state(image), 0);
    EXPECT_EQ(im->key_state, c.state_after);
    EXPECT_EQ(im->key_clash, c.clash_after);
    EXPECT_EQ(im->saved[11], c.saved_qty);
    EXPECT_EQ(im->edit[11], c.edit_qty);
    EXPECT_EQ(share::current_record_state_query(image, 3), c.clash_after ? 1 : 0);
  }
  share::coedit_remove_image(image);
  EXPECT_EQ(storage::release_table(t), 0);
}

TEST_F(CoeditKeyState, StateQueryAnswersEachKind) {
  std::string p = make("T.DB");
  int16_t t;
  ASSERT_EQ(storage::open_table(p, &t, 0), 0);
  int image = share::coedit_add_image(t);
  share::coedit_begin_new_record(image, rec("K05", 5).data());
  share::CoeditImage* im = share::coedit_image(image);
  im->lock_state = share::kLockRecord;
  struct { int kind; int want; } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 0}};
  for (const auto& c : cases) EXPECT_EQ(share::current_record_state_query(image, c.kind), c.want) << c.kind;
  EXPECT_EQ(share::current_record_state_query(image, 6), 0);
  EXPECT_EQ(storage::storage_state().last_internal_error, 7083);
  EXPECT_EQ(share::coedit_record_in_use(image), 1);
  share::coedit_remove_image(image);
  EXPECT_EQ(storage::release_table(t), 0);
}

}  // namespace
