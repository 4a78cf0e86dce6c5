// tests/app/coedit_states_road_test.cpp: CoEdit's record states on one
// desktop, through the program's wiring and the built DUVUVAV.CNF, with the
// table read back after each step by an independent reader: a key
// violation viewed with Alt-K, confirmed with Alt-L and taken back with
// Ctrl-U; a posted change taken back; the record lock toggled with Alt-L.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/main_mode.h"
#include "tests/app/coedit_support.h"
#include "views/views_state.h"

namespace {

using coedit_test::CoeditDesk;
using namespace modes::main_keys;
namespace fs = std::filesystem;

constexpr int kKeyCtrlU = 21;
constexpr int kKeyAltK = -37;
constexpr int kKeyAltL = -38;

class CoeditStatesDesk : public CoeditDesk {
 protected:
  // Cust No and Name of record n of CUSTOMER as the reader sees them.
  std::string customer(int32_t n) { return read_back("CUSTOMER.DB", n, 0) + " " + read_back("CUSTOMER.DB", n, 1); }
  // The storage engine's consistency check of the table as a reader opens
  // it from its file: its record count, or a negative failure.
  int checked(const std::string& table) {
    const fs::path scratch = dir_.path() / ("checker" + std::to_string(++checks_));
    auto m = coedit_test::member_of(scratch / "system", scratch / "private", dir_.path(), "checker");
    const int t = m->send("open " + (dir_.path() / table).string());
    EXPECT_GE(t, 0);
    return m->send("check " + std::to_string(t));
  }
  int checks_ = 0;
};

TEST_F(CoeditStatesDesk, AKeyViolationIsViewedReplacedAndUndoneWithBothRecords) {
  view_table(0);  // CUSTOMER
  keys({kKeyAltF9});
  h_.run_desktop();
  const std::string first = customer(1), second = customer(2);
  const int32_t count = record_count(0);
  keys({kKeyDown, kKeyRight, kKeyBackspace});  // record 2, Cust No "C102"
  type("1");                                    // C101: record 1's key
  keys({kKeyDown});
  h_.run_desktop();
  ASSERT_TRUE(on_screen("Key already exists"));
  ASSERT_EQ(image(0).key_state, modes::kKeyViolation);
  // Alt-K shows the record that has the key, Alt-K again the user's own.
  keys({kKeyAltK});
  h_.run_desktop();
  EXPECT_EQ(field_text(0, image(0).edit_buffer, 1), "Harbour Supplies");
  keys({kKeyAltK});
  h_.run_desktop();
  EXPECT_EQ(field_text(0, image(0).edit_buffer, 1), "Miller & Daughters");
  // Alt-L confirms: the user's record replaces the one with the key.
  keys({kKeyAltL});
  h_.run_desktop();
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(record_count(0), count - 1);
  EXPECT_EQ(customer(1), "C101 Miller & Daughters");
  // Ctrl-U brings both records back as they were.
  keys({kKeyCtrlU});
  h_.run_desktop();
  EXPECT_EQ(record_count(0), count);
  EXPECT_EQ(customer(1), first);
  EXPECT_EQ(customer(2), second);
  EXPECT_EQ(image(0).record_state, modes::kRecNone);
  EXPECT_EQ(mode(), modes::kCoEditMode);
  EXPECT_EQ(checked("CUSTOMER.DB"), count);
}

TEST_F(CoeditStatesDesk, CtrlUTakesBackAPostedChangeAndThenHasNothingToUndo) {
  view_table(0);
  keys({kKeyAltF9, kKeyRight, kKeyRight, kKeyRight});  // record 1, City
  h_.run_desktop();
  const std::string city = read_back("CUSTOMER.DB", 1, 2);
  type("-x");
  keys({kKeyDown});  // posted
  h_.run_desktop();
  ASSERT_EQ(read_back("CUSTOMER.DB", 1, 2), city + "-x");
  keys({kKeyCtrlU});
  h_.run_desktop();
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 2), city);
  EXPECT_TRUE(message_shown(modes::kMsgUndoDone));
  EXPECT_EQ(image(0).current_record, 1);
  keys({kKeyCtrlU});
  h_.run_desktop();
  EXPECT_TRUE(message_shown(modes::kMsgNothingToUndo));
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 2), city);
}

TEST_F(CoeditStatesDesk, AltLLocksTheRecordAndCtrlUUnlocksIt) {
  view_table(0);
  keys({kKeyAltF9, kKeyDown, kKeyAltL});
  h_.run_desktop();
  EXPECT_EQ(image(0).record_lock_state, 1);
  EXPECT_FALSE(image(0).record_held);
  keys({kKeyCtrlU});
  h_.run_desktop();
  EXPECT_EQ(image(0).record_lock_state, 0);
  EXPECT_TRUE(message_shown(modes::kMsgRecordUnlocked));
}

}  // namespace
