// tests/modes/movement_test.cpp: the cursor keys on table views of the
// headless desktop (the program's wiring, the built resource file, tables
// written by the storage engine): the record and column each key makes
// current, what the window then shows, Scroll Lock, the WAIT scopes, posting
// and new records at the end, F3/F4 between images and Ctrl-R.
#include "modes/movement.h"
#include "modes/undo_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modes/modes_state.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "system/window_readers.h"
#include "tests/modes/movement_keys.h"
#include "tests/views/table_view_support.h"
#include "views/image_actions.h"
#include "views/highlights.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/vm_state.h"

namespace {

using views_test::inner_row;
using views_test::make_table;

using namespace movement_test;

// Where an image stands: current record and column, first shown record and column.
struct Place {
  int32_t record, column, first_shown, first_column;
  bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "{record " << p.record << ", column " << p.column << ", first shown " << p.first_shown
            << ", first column " << p.first_column << "}";
}

// One key from a place: the place it leads to, or a beep and no move.
struct MoveCase {
  KeyCase key;
  Place from, to;
  bool beeps;
};

// The people table: 6 fields over more than a screen's width (columns 0-5,
// 10-21, 26-41, 46-51, 56-85, 90-109, 114-127 of the row), record i with
// "Name<i>", "City<i>" and code 99 + i.
const storage::NewTable kPeople{
    {{1, 12, "Name"}, {1, 16, "City"}, {3, 2, "Code"}, {1, 30, "Note"}, {1, 20, "Region"}, {1, 14, "Phone"}}, 0};

class Moves : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    mode(128);
    vm::vm_state().interp.run_mode = 0;  // the keyboard, as when no script runs
  }
  void TearDown() override {
    views::WaitState& w = views::wait_state();
    w.scroll_lock_state = 0;
    w.level_scope = w.statement_scope = views::kScopeNone;
  }
  int add_people(const std::string& name, int records) {
    const int16_t t = make_table(db(name), kPeople, records, [](int i, uint8_t* r) {
      const std::string n = "Name" + std::to_string(i + 1), c = "City" + std::to_string(i + 1);
      std::memcpy(r, n.data(), n.size());
      std::memcpy(r + 12, c.data(), c.size());
      storage::store_short(int16_t(100 + i), r + 28);
    });
    (void)storage::release_table(t);
    return views::add_table_image(db(name));
  }
  static views::ImageRecord& im(int i = 0) { return views::views_state().images[size_t(i)]; }
  static void mode(int m) { sys::system_state().startup.interface_mode = uint8_t(m); }
  static void scopes(int s) { views::wait_state().level_scope = views::wait_state().statement_scope = int16_t(s); }
  static void scroll_lock(bool on) { views::wait_state().scroll_lock_state = on ? 1 : 0; }
  // Puts the current image at a place, drawn as the view shows it.
  static void stand(const Place& p) {
    views::ImageRecord& i = im(views::views_state().current_image_index);
    i.current_record = p.record;
    i.current_column = int16_t(p.column);
    i.first_shown = p.first_shown;
    i.first_column = int16_t(p.first_column);
    views::redraw_image_if_open(views::views_state().current_image_index);
    views::update_image_view(views::views_state().current_image_index);
  }
  static Place place(int i = 0) {
    return {im(i).current_record, im(i).current_column, im(i).first_shown, im(i).first_column};
  }
  // The current record's row and the record position, as the window shows them.
  void expect_shown(const Place& p) {
    const views::ImageRecord& i = im();
    const int row = int(p.record - p.first_shown + 1);
    const std::string text = inner_row(i.window, row);
    const std::string number = std::to_string(p.record);
    if (p.first_column == 0) {
      EXPECT_EQ(text.substr(6 - number.size(), number.size()), number) << text;
      EXPECT_NE(text.find("Name" + number + " "), std::string::npos) << text;
    }
    EXPECT_TRUE(h_.find_text(number + " of " + std::to_string(views::image_record_count(0))).found());
    EXPECT_EQ(i.cursor_row, row);
    EXPECT_EQ(storage::open_table_entry(i.table_slot)->record_number, p.record);
  }
  // The key of a case pressed where the image stands: where it leads, the
  // beep, and the window showing it.
  void press(const MoveCase& c) {
    const int beeps = h_.beeps();
    EXPECT_EQ(c.key.routine(c.key.key), 0);
    EXPECT_EQ(place(), c.to);
    EXPECT_EQ(h_.beeps() - beeps, c.beeps ? 1 : 0);
    expect_shown(c.to);
  }
};

TEST_F(Moves, EachKeyMovesTheRecordOrFieldAndTheWindowFollows) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  ASSERT_EQ(im().rows_shown, 21);  // the heading and 20 records
  const MoveCase cases[] = {
      {kDownKey, {1, 1, 1, 0}, {2, 1, 1, 0}, false},
      {kDownKey, {20, 1, 1, 0}, {21, 1, 2, 0}, false},      // off the bottom row: the view scrolls by one
      {kDownKey, {30, 2, 11, 0}, {30, 2, 11, 0}, true},     // the last record, outside the edit modes
      {kUpKey, {2, 3, 1, 0}, {1, 3, 1, 0}, false},
      {kUpKey, {11, 1, 11, 0}, {10, 1, 10, 0}, false},      // off the top row
      {kUpKey, {1, 1, 1, 0}, {1, 1, 1, 0}, true},
      {kPgDnKey, {3, 1, 1, 0}, {21, 1, 21, 0}, false},      // a screenful down, the new top current
      {kPgDnKey, {15, 1, 11, 0}, {15, 1, 11, 0}, true},     // no screenful left below
      {kPgUpKey, {25, 1, 21, 0}, {1, 1, 1, 0}, false},      // a screenful up, not past record 1
      {kPgUpKey, {5, 1, 1, 0}, {5, 1, 1, 0}, true},         // the first screen
      {kHomeKey, {25, 2, 11, 0}, {1, 2, 1, 0}, false},
      {kEndKey, {3, 2, 1, 0}, {30, 2, 11, 0}, false},       // the last record on the bottom row
      {kEndKey, {30, 2, 11, 0}, {30, 2, 11, 0}, false},     // already there: nothing
      {kRightKey, {4, 1, 1, 0}, {4, 2, 1, 0}, false},
      {kRightKey, {4, 6, 1, 5}, {5, 0, 1, 0}, false},       // last field: the next record's number column
      {kRightKey, {30, 6, 11, 5}, {30, 6, 11, 5}, true},    // last field of the last record
      {kLeftKey, {4, 2, 1, 0}, {4, 1, 1, 0}, false},
      {kLeftKey, {5, 0, 1, 0}, {4, 6, 1, 4}, false},        // number column: the previous record's last field
      {kLeftKey, {1, 0, 1, 0}, {1, 0, 1, 0}, true},
      {kCtrlHomeKey, {6, 4, 1, 3}, {6, 0, 1, 0}, false},
      {kCtrlEndKey, {6, 1, 1, 0}, {6, 6, 1, 6}, false},
      {kCtrlRightKey, {6, 1, 1, 0}, {6, 3, 1, 3}, false},   // Code was the last column shown whole
      {kCtrlRightKey, {6, 6, 1, 6}, {6, 6, 1, 6}, true},    // the rest already in sight
      {kCtrlLeftKey, {6, 3, 1, 3}, {6, 0, 1, 0}, false},    // back a screen's width
      {kCtrlLeftKey, {6, 0, 1, 0}, {6, 0, 1, 0}, true},
      {kCtrlPgUpKey, {25, 1, 21, 0}, {25, 1, 21, 0}, true}, // these two need Scroll Lock
      {kCtrlPgDnKey, {5, 1, 1, 0}, {5, 1, 1, 0}, true},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::string(c.key.name) + " from record " + std::to_string(c.from.record) + " column " +
                 std::to_string(c.from.column));
    stand(c.from);
    press(c);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(Moves, PageDownShowsTheNextScreenfulAndCtrlRightTheNextColumns) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  EXPECT_EQ(modes::image_cmd_page_down(kPgDn), 0);
  EXPECT_EQ(inner_row(im().window, 1).substr(0, 17), "    21 \xB3  Name21 ");
  EXPECT_EQ(inner_row(im().window, 10).substr(0, 17), "    30 \xB3  Name30 ");
  EXPECT_EQ(inner_row(im().window, 11).find("Name"), std::string::npos);  // below the last record
  EXPECT_TRUE(h_.find_text("21 of 30").found());
  EXPECT_EQ(modes::image_cmd_ctrl_right(kCtrlRight), 0);
  // The heading now starts at Code, behind the mark of a view scrolled right.
  const std::string head = inner_row(im().window, 0);
  EXPECT_EQ(uint8_t(head[0]), 0xB3);
  EXPECT_EQ(head.substr(1, 10), "  Code   \xB3");
  EXPECT_NE(head.find("Note"), std::string::npos);
  EXPECT_EQ(head.find("City"), std::string::npos);
  EXPECT_EQ(inner_row(im().window, 1).substr(1, 9), "     120 ");
  EXPECT_EQ(im().cursor_row, 1);
}

TEST_F(Moves, ScrollLockMovesTheViewAndKeepsTheCurrentRecordInSight) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  scroll_lock(true);
  const MoveCase cases[] = {
      {kDownKey, {1, 1, 1, 0}, {2, 1, 2, 0}, false},        // the current record rides with the top
      {kDownKey, {5, 1, 1, 0}, {5, 1, 2, 0}, false},        // still in sight: it stays
      {kDownKey, {30, 1, 30, 0}, {30, 1, 30, 0}, false},    // the last record on top: nothing
      {kUpKey, {24, 1, 5, 0}, {23, 1, 4, 0}, false},        // fell off the bottom: the last one shown
      {kUpKey, {3, 1, 1, 0}, {3, 1, 1, 0}, false},          // the top: nothing
      {kPgDnKey, {3, 1, 1, 0}, {20, 1, 20, 0}, false},      // the bottom record becomes the top and current
      {kPgUpKey, {22, 1, 22, 0}, {21, 1, 2, 0}, false},
      {kCtrlPgDnKey, {3, 1, 1, 0}, {30, 1, 30, 0}, false},
      {kCtrlPgUpKey, {30, 1, 30, 0}, {20, 1, 1, 0}, false},
      {kRightKey, {4, 0, 1, 0}, {4, 1, 1, 1}, false},       // the view one column right, the field follows
      {kRightKey, {4, 6, 1, 6}, {4, 6, 1, 6}, false},       // the last field first shown: nothing
      {kLeftKey, {4, 5, 1, 4}, {4, 5, 1, 3}, false},
      {kLeftKey, {4, 2, 1, 0}, {4, 2, 1, 0}, false},        // the number column shown: nothing
      {kHomeKey, {4, 5, 1, 4}, {4, 3, 1, 0}, false},        // back to column 0, the field kept in sight
      {kEndKey, {4, 1, 1, 0}, {4, 6, 1, 6}, false},
      {kCtrlHomeKey, {4, 3, 1, 0}, {4, 3, 1, 0}, false},    // nothing under Scroll Lock
      {kCtrlRightKey, {4, 2, 1, 0}, {4, 2, 1, 1}, false},   // as Right
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::string(c.key.name) + " from record " + std::to_string(c.from.record));
    stand(c.from);
    press(c);
  }
  // While a script's statements run, Scroll Lock is not obeyed: the field moves.
  vm::vm_state().interp.run_mode = 1;
  stand({4, 1, 1, 0});
  EXPECT_EQ(modes::image_cmd_right(kRight), 0);
  EXPECT_EQ(place(), (Place{4, 2, 1, 0}));
  vm::vm_state().interp.run_mode = 0;
  // Enter and Tab move the field whatever Scroll Lock says, and leave it on.
  EXPECT_EQ(modes::image_cmd_right_no_scroll_lock(9), 0);
  EXPECT_EQ(place(), (Place{4, 3, 1, 0}));
  EXPECT_EQ(modes::image_cmd_left_no_scroll_lock(-15), 0);
  EXPECT_EQ(place(), (Place{4, 2, 1, 0}));
  EXPECT_EQ(views::wait_state().scroll_lock_state, 1);
}

// Under a WAIT: (scope, key, from) -> moved or beeped.
TEST_F(Moves, TheWaitScopesWallInTheFieldTheRecordAndTheTable) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  struct ScopeCase {
    int scope;
    bool sl;
    MoveCase move;
  };
  const ScopeCase cases[] = {
      {2, false, {kDownKey, {4, 1, 1, 0}, {4, 1, 1, 0}, true}},
      {2, false, {kUpKey, {4, 1, 1, 0}, {4, 1, 1, 0}, true}},
      {2, false, {kPgDnKey, {4, 1, 1, 0}, {4, 1, 1, 0}, true}},
      {2, false, {kHomeKey, {4, 1, 1, 0}, {4, 1, 1, 0}, true}},
      {2, false, {kRightKey, {4, 1, 1, 0}, {4, 2, 1, 0}, false}},  // inside the record
      {2, false, {kLeftKey, {4, 1, 1, 0}, {4, 0, 1, 0}, false}},
      {2, false, {kRightKey, {4, 6, 1, 5}, {4, 6, 1, 5}, true}},   // the last field is a wall
      {2, false, {kLeftKey, {4, 0, 1, 0}, {4, 0, 1, 0}, true}},    // so is the number column
      {2, true, {kUpKey, {24, 1, 5, 0}, {24, 1, 5, 0}, true}},     // a scroll that would leave the record
      {2, true, {kDownKey, {5, 1, 5, 0}, {5, 1, 5, 0}, true}},
      {2, true, {kDownKey, {6, 1, 5, 0}, {6, 1, 6, 0}, false}},    // one that keeps it in sight
      {1, false, {kRightKey, {4, 1, 1, 0}, {4, 1, 1, 0}, true}},   // a field WAIT: no field moves
      {1, false, {kCtrlHomeKey, {4, 2, 1, 0}, {4, 2, 1, 0}, true}},
      {1, true, {kRightKey, {4, 0, 1, 0}, {4, 0, 1, 0}, true}},    // a scroll that would leave the field
      {1, true, {kRightKey, {4, 3, 1, 0}, {4, 3, 1, 1}, false}},
      {3, false, {kDownKey, {4, 1, 1, 0}, {5, 1, 1, 0}, false}},   // a table WAIT moves records
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(std::string(c.move.key.name) + " under scope " + std::to_string(c.scope) +
                 (c.sl ? " with Scroll Lock" : ""));
    scopes(views::kScopeNone);
    scroll_lock(false);
    stand(c.move.from);
    scopes(c.scope);
    scroll_lock(c.sl);
    press(c.move);
  }
  // Either scope alone is enough to wall a move in.
  scopes(views::kScopeNone);
  scroll_lock(false);
  stand({4, 1, 1, 0});
  views::wait_state().statement_scope = 2;
  EXPECT_EQ(modes::image_cmd_down(kDown), 0);
  EXPECT_EQ(place().record, 4);
}

TEST_F(Moves, AnEmptyTableBeepsAtEveryKey) {
  ASSERT_EQ(add_people("EMPTY.DB", 0), views::kAddDone);
  EXPECT_TRUE(h_.find_text("Table is empty").found());
  const KeyCase keys[] = {kUpKey,    kDownKey,     kLeftKey,     kRightKey,    kPgUpKey,
                          kPgDnKey,  kHomeKey,     kEndKey,      kCtrlLeftKey, kCtrlRightKey,
                          kCtrlHomeKey, kCtrlEndKey, kCtrlPgUpKey, kCtrlPgDnKey};
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.name);
    const int beeps = h_.beeps();
    EXPECT_EQ(k.routine(k.key), 0);
    EXPECT_EQ(place(), (Place{0, 0, 0, 0}));
    EXPECT_EQ(h_.beeps() - beeps, 1);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(Moves, WithoutAnImageOrInFieldViewNothingMoves) {
  // No image on the desktop: a beep.
  int beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_down(kDown), 0);
  EXPECT_EQ(h_.beeps() - beeps, 1);
  // Field view keeps the key for the field editor.
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  vm::vm_state().format.field_view_active = true;
  beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_down(kDown), kDown);
  EXPECT_EQ(modes::image_cmd_down_image(kF4), kF4);
  vm::vm_state().format.field_view_active = false;
  EXPECT_EQ(place(), (Place{1, 0, 1, 0}));
  EXPECT_EQ(h_.beeps(), beeps);
}

// The edit modes' side of a move, recorded.
struct EditSide {
  static inline std::vector<std::string> calls;
  static inline int post_answer = 0;
  static int post(int image, int a, int b) {
    calls.push_back("post " + std::to_string(image) + " " + std::to_string(a) + " " + std::to_string(b));
    return post_answer;
  }
  // A blank record appended for real, as the logged append does.
  static int append(int image) {
    calls.push_back("append " + std::to_string(image));
    const int16_t t = views::views_state().images[size_t(image)].table_slot;
    std::vector<uint8_t> blank(storage::table_record_size(t));
    return storage::append_record(t, blank.data());
  }
};

TEST_F(Moves, ARefusedPostKeepsTheViewAsItWas) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  modes::MovementHooks& m = modes::modes_state().movement;
  const modes::MovementHooks wired = m;
  m.post_current = EditSide::post;
  EditSide::calls.clear();
  EditSide::post_answer = 100;
  const MoveCase refused[] = {
      {kDownKey, {4, 1, 1, 0}, {4, 1, 1, 0}, false},  {kUpKey, {4, 1, 1, 0}, {4, 1, 1, 0}, false},
      {kPgDnKey, {4, 1, 1, 0}, {4, 1, 1, 0}, false},  {kEndKey, {4, 1, 1, 0}, {4, 1, 1, 0}, false},
      {kRightKey, {4, 6, 1, 5}, {4, 6, 1, 5}, false}, {kLeftKey, {4, 0, 1, 0}, {4, 0, 1, 0}, false},
  };
  for (const MoveCase& c : refused) {
    SCOPED_TRACE(c.key.name);
    stand(c.from);
    press(c);  // no beep: the posting reported the refusal itself
  }
  EXPECT_EQ(EditSide::calls, std::vector<std::string>(6, "post 0 -1 0"));
  // A move inside the record posts nothing, nor do Ctrl-PgUp and Ctrl-PgDn
  // under Scroll Lock: they move even while posting would refuse.
  EditSide::calls.clear();
  stand({4, 1, 1, 0});
  EXPECT_EQ(modes::image_cmd_right(kRight), 0);
  scroll_lock(true);
  EXPECT_EQ(modes::image_cmd_ctrl_page_down(kCtrlPgDn), 0);
  EXPECT_EQ(place(), (Place{30, 2, 30, 0}));
  EXPECT_EQ(modes::image_cmd_ctrl_page_up(kCtrlPgUp), 0);
  EXPECT_EQ(place(), (Place{20, 2, 1, 0}));
  scroll_lock(false);
  EXPECT_TRUE(EditSide::calls.empty());
  m = wired;
}

TEST_F(Moves, AtTheEndOfTheTableEditAddsABlankRecordAndMainBeeps) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  // Main mode: the end of the table beeps.
  stand({30, 6, 11, 5});
  int beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_right(kRight), 0);
  EXPECT_EQ(h_.beeps() - beeps, 1);
  // Edit with the program's wiring: Down on the last record appends a blank
  // record 31, logged for Undo, current on its first field.
  mode(129);
  views::views_state().edit_session = true;
  beeps = h_.beeps();
  EXPECT_EQ(modes::image_cmd_down(kDown), 0);
  EXPECT_EQ(h_.beeps() - beeps, 0);
  const int16_t t = im().table_slot;
  EXPECT_EQ(storage::table_record_count(t), 31u);
  EXPECT_EQ(place(), (Place{31, 1, 12, 0}));
  EXPECT_EQ(inner_row(im().window, 20).substr(0, 8), "    31 \xB3");
  EXPECT_TRUE(h_.find_text("31 of 31").found());
  int32_t logged = 0;
  uint8_t letter = 0;
  ASSERT_EQ(modes::last_undo_entry_info(t, &logged, &letter), 1);
  EXPECT_EQ(letter, 'I');
  EXPECT_EQ(logged, 31);
  ASSERT_EQ(storage::goto_record_number(t, 31), 0);
  const uint8_t* blank = storage::refresh_record_pointer(t);
  EXPECT_EQ(std::vector<uint8_t>(blank, blank + storage::table_record_size(t)),
            std::vector<uint8_t>(storage::table_record_size(t), 0));
  // Right on the last field posts first, then appends (mocked: the calls in order).
  modes::MovementHooks& m = modes::modes_state().movement;
  const modes::MovementHooks wired = m;
  m.post_current = EditSide::post;
  m.append_record_logged = EditSide::append;
  EditSide::calls.clear();
  EditSide::post_answer = 0;
  stand({31, 6, 12, 5});
  EXPECT_EQ(modes::image_cmd_right(kRight), 0);
  EXPECT_EQ(EditSide::calls, (std::vector<std::string>{"post 0 -1 0", "append 0"}));
  EXPECT_EQ(storage::table_record_count(im().table_slot), 32u);
  EXPECT_EQ(place(), (Place{32, 1, 13, 0}));
  EXPECT_TRUE(h_.find_text("32 of 32").found());
  m = wired;
  views::views_state().edit_session = false;
}

TEST_F(Moves, F3AndF4StepThroughThreeImages) {
  ASSERT_EQ(add_people("FIRST.DB", 5), views::kAddDone);
  ASSERT_EQ(add_people("SECOND.DB", 6), views::kAddDone);
  ASSERT_EQ(add_people("THIRD.DB", 7), views::kAddDone);
  views::ViewsState& v = views::views_state();
  ASSERT_EQ(v.current_image_index, 2);
  im(0).view_index = -1;
  auto top_window = [] { return int(sys::top_desktop_window()); };
  ASSERT_EQ(top_window(), im(2).window);
  struct StepCase {
    KeyCase key;
    int from, to;
    bool beeps;
  };
  const KeyCase f3{"F3", modes::image_cmd_up_image, kF3}, f4{"F4", modes::image_cmd_down_image, kF4};
  const char* const titles[] = {"First", "Second", "Third"};
  const StepCase steps[] = {{f3, 2, 1, false}, {f3, 1, 0, false}, {f3, 0, 0, true},
                            {f4, 0, 1, false}, {f4, 1, 2, false}, {f4, 2, 2, true}};
  for (const StepCase& s : steps) {
    SCOPED_TRACE(std::string(s.key.name) + " from image " + std::to_string(s.from));
    ASSERT_EQ(v.current_image_index, s.from);
    const int beeps = h_.beeps();
    EXPECT_EQ(s.key.routine(s.key.key), 0);
    EXPECT_EQ(v.current_image_index, s.to);
    EXPECT_EQ(h_.beeps() - beeps, s.beeps ? 1 : 0);
    EXPECT_EQ(top_window(), im(s.to).window);
    const std::string count = std::to_string(5 + s.to);
    EXPECT_TRUE(h_.find_text("1 of " + count).found()) << count;
    // Its title stands in the double frame of the window on top.
    const test_support::CellPos title = h_.find_text(titles[s.to]);
    ASSERT_TRUE(title.found());
    EXPECT_NE(h_.row_text(title.row).find("\u2554\u2550[\u25A0]"), std::string::npos) << h_.row_text(title.row);
    EXPECT_EQ(storage::open_table_entry(im(s.to).table_slot)->active_index, im(s.to).view_index);
  }
  // Moving between images needs the workspace scope, and DataEntry, Create and
  // Restructure keep to their image.
  struct Refusal {
    int scope, mode;
  };
  for (const Refusal r : {Refusal{3, 128}, Refusal{1, 128}, Refusal{5, 131}, Refusal{5, 132}, Refusal{5, 133}}) {
    SCOPED_TRACE("scope " + std::to_string(r.scope) + " mode " + std::to_string(r.mode));
    scopes(r.scope);
    mode(r.mode);
    const int beeps = h_.beeps();
    EXPECT_EQ(modes::image_cmd_up_image(kF3), 0);
    EXPECT_EQ(v.current_image_index, 2);
    EXPECT_EQ(h_.beeps() - beeps, 1);
  }
  scopes(4);
  mode(128);
  EXPECT_EQ(modes::image_cmd_up_image(kF3), 0);
  EXPECT_EQ(v.current_image_index, 1);
}

TEST_F(Moves, RotateMovesTheCurrentColumnToTheEnd) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  auto fields = [] {
    std::string out;
    for (const views::ImageColumn& c : im().columns)
      out += std::to_string(c.field) + "@" + std::to_string(c.first) + "-" + std::to_string(c.last) + " ";
    return out;
  };
  ASSERT_EQ(fields(), "7@0-5 1@10-21 2@26-41 3@46-51 4@56-85 5@90-109 6@114-127 ");
  stand({3, 1, 1, 0});
  EXPECT_EQ(modes::rotate_key(18), 0);
  // Name goes after Phone with 4 cells between; the others close up.
  EXPECT_EQ(fields(), "7@0-5 2@10-25 3@30-35 4@40-69 5@74-93 6@98-111 1@116-127 ");
  EXPECT_EQ(place(), (Place{3, 1, 1, 0}));  // the cursor's column now shows City
  const std::string head = inner_row(im().window, 0);
  EXPECT_EQ(head.find("Name"), std::string::npos);
  EXPECT_LT(head.find("City"), head.find("Code"));
  EXPECT_NE(inner_row(im().window, 3).find("City3"), std::string::npos);
  EXPECT_EQ(views::current_field_number(), 2);
  // On the record-number column the first field rotates.
  stand({3, 0, 1, 0});
  EXPECT_EQ(modes::rotate_key(18), 0);
  EXPECT_EQ(fields(), "7@0-5 3@10-15 4@20-49 5@54-73 6@78-91 1@96-107 2@112-127 ");
  EXPECT_EQ(place().column, 1);
  // The last column stays where it is.
  stand({3, 6, 1, 6});
  const std::string before = fields();
  EXPECT_EQ(modes::rotate_key(18), 0);
  EXPECT_EQ(fields(), before);
  // A field WAIT refuses with a beep; field view says how to end it.
  scopes(1);
  int beeps = h_.beeps();
  stand({3, 2, 1, 0});
  EXPECT_EQ(modes::rotate_key(18), 0);
  EXPECT_EQ(fields(), before);
  EXPECT_EQ(h_.beeps() - beeps, 1);
  scopes(views::kScopeNone);
  vm::vm_state().format.field_view_active = true;
  EXPECT_EQ(modes::rotate_key(18), 0);
  vm::vm_state().format.field_view_active = false;
  EXPECT_EQ(fields(), before);
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_EQ(h_.shown_texts().back(), "Press \x11\xD9 or click the field to end field view");
}

// A script's WAIT: the key becomes its action codes, and the last of them is
// the move, made through the program's wiring of the image command.
TEST_F(Moves, UnderAProcedureWaitTheImageCommandMakesTheMove) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  ASSERT_EQ(views::push_wait_level(), 0);
  views::current_wait_level()->scope = 4;
  views::current_wait_level()->procedure = 1;
  scopes(4);
  stand({4, 1, 1, 0});
  // Down: its codes taken as the mode loop takes them; the row phase's
  // handler makes the move through the image command.
  views::image_key_to_actions(kDown);
  std::vector<int> taken;
  for (int guard = 0; guard < 50; ++guard) {
    const int code = views::image_pop_action();
    if (code == 0) break;
    taken.push_back(code);
    EXPECT_EQ(views::image_action_handler(code), code == views::kActDownRow || code == views::kActDown ? 1 : 0)
        << code;
  }
  EXPECT_EQ(taken, (std::vector<int>{views::kTrigDepartField, views::kActDown, views::kTrigDepartRow,
                                     views::kActDownRow, views::kTrigArriveRow, views::kTrigArriveField}));
  EXPECT_EQ(place(), (Place{5, 1, 1, 0}));
  // Every movement command maps to its key; anything else comes back.
  EXPECT_EQ(modes::movement_image_command(views::kCmdCtrlEnd), 0);
  EXPECT_EQ(place(), (Place{5, 6, 1, 6}));
  EXPECT_EQ(modes::movement_image_command(views::kCmdHome), 0);
  EXPECT_EQ(place(), (Place{1, 6, 1, 6}));
  EXPECT_EQ(modes::movement_image_command(views::kActDeliverKey), views::kActDeliverKey);
  (void)views::end_wait(2);
}

}  // namespace

namespace {

// The keys as a user types them: through the desktop loop, the UI engine and
// Main mode's key table.
TEST_F(Moves, TypedKeysReachTheMovesThroughMainMode) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  ASSERT_EQ(add_people("OTHER.DB", 12), views::kAddDone);
  sys::set_interface_mode(128);
  for (int k : {kDown, kDown, kRight, kF3, kPgDn, kRight, 9, kEnd, kCtrlEnd, kF4, kDown, 18}) h_.key_code(k);
  h_.run_desktop();
  EXPECT_EQ(views::views_state().current_image_index, 1);
  EXPECT_EQ(place(0), (Place{30, 6, 11, 6}));
  EXPECT_EQ(place(1), (Place{4, 1, 1, 0}));
  std::string order;
  for (const views::ImageColumn& c : im(1).columns) order += std::to_string(c.field);
  EXPECT_EQ(order, "7234561");  // Ctrl-R sent Name to the end
  EXPECT_TRUE(h_.find_text("4 of 12").found());
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(Moves, TheHighlightFollowsTheMove) {
  ASSERT_EQ(add_people("PEOPLE.DB", 30), views::kAddDone);
  constexpr uint8_t kRecordAttr = 0x4E, kFieldAttr = 0x2F;
  views::set_image_highlights(0, kRecordAttr, kFieldAttr);
  stand({3, 1, 1, 0});
  views::show_current_highlight(views::kCurrentImage);
  const int x0 = sys::window_inner_col(im().window), y0 = sys::window_inner_row(im().window);
  auto field_x = [&](int column) { return x0 + views::column_place(0, column); };
  ASSERT_EQ(h_.attr_at(field_x(1), y0 + 3), kFieldAttr);
  EXPECT_EQ(modes::image_cmd_down(kDown), 0);
  EXPECT_EQ(modes::image_cmd_right(kRight), 0);
  // Record 4's row and its second field now; record 3 as the view draws it.
  EXPECT_EQ(h_.attr_at(field_x(2), y0 + 4), kFieldAttr);
  EXPECT_EQ(h_.attr_at(field_x(1), y0 + 4), kRecordAttr);
  EXPECT_EQ(h_.attr_at(field_x(1), y0 + 3), views::table_view_look(0).rows);
  EXPECT_EQ(im().highlight_record, 4);
  EXPECT_EQ(im().highlight_column, 2);
}

}  // namespace
