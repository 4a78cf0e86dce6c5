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
  bool on_key_field;      // the cursor is on a key field
  uint8_t edit_state;     // 1 an existing record, 2 a new one
  const char* edited_key;
  uint8_t state_after;
  bool clash_after;
  uint8_t edit_qty;       // the edit buffer's Qty afterwards
  uint8_t key_view_qty;   // the key-view buffer's
};
// The image stands on K01 (Qty 1); K02 has Qty 2. Before each step the
// edit buffer's Qty is 9, the prior copy is K01 (Qty 1) and the key-view
// buffer holds K02 (Qty 2). The prior copy never changes: Undo needs it.
const KeyStateCase kSteps[] = {
    {"another record has the key", 0, false, false, 1, "K02", 6, false, 9, 2},
    {"the current record has the key", 1, false, false, 1, "K01", 3, false, 9, 1},
    {"a new record on the current record's key", 0, false, false, 2, "K01", 6, false, 9, 1},
    {"no record has the key", 1, true, false, 1, "K09", 0, false, 9, 2},
    {"after a replace", 8, false, false, 1, "K02", 0, false, 9, 2},
    {"clash found again", 2, false, false, 1, "K02", 6, false, 9, 2},
    {"clash held off the key fields stays", 2, true, false, 1, "K02", 6, true, 9, 2},
    {"clash held on a key field is let go", 2, true, true, 1, "K02", 0, false, 9, 2},
    {"clash held in state 6 on a key field", 6, true, true, 1, "K02", 0, false, 9, 2},
    {"state 7 on a key field puts the buffers back", 7, true, true, 1, "K02", 0, false, 2, 9},
    {"state 7 takes the key view", 7, false, false, 1, "K02", 6, false, 2, 9},
    {"state 4 takes the key view", 4, false, false, 1, "K02", 3, false, 2, 9},
    {"state 3 stays", 3, false, false, 1, "K02", 3, false, 9, 2},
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
    im->key_view = rec("K02", 2);
    im->record_held = true;
    im->edit_state = c.edit_state;
    im->key_state = c.state_before;
    im->key_clash = c.clash_before;
    im->on_key_field = c.on_key_field;
    EXPECT_EQ(share::image_update_key_state(image), 0);
    EXPECT_EQ(im->key_state, c.state_after);
    EXPECT_EQ(im->key_clash, c.clash_after);
    EXPECT_EQ(im->saved, rec("K01", 1));
    EXPECT_EQ(im->edit[11], c.edit_qty);
    EXPECT_EQ(im->key_view[11], c.key_view_qty);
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
