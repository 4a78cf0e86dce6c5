// tests/app/undo_log_road_test.cpp: the undo log through the program's own
// wiring and the built DUVUVAV.CNF, headless: the demo tables viewed from
// the menus, then changed in Edit through the hooks the desktop filled (a
// field stored between its undo entries, a memo emptied by Del, a blank
// record added by the cursor at the end), undone one step at a time to "No
// more undo", and left as they were, with no undo file behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/undo_log.h"
#include "storage/memo_file.h"
#include "storage/record.h"
#include "storage/table_check.h"
#include "storage/table_memo.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "tests/modes/undo_log_support.h"
#include "views/form_links.h"
#include "views/validity.h"
#include "views/views_state.h"

namespace {

using modes_test::UndoLogDesk;
using namespace modes::main_keys;
namespace fs = std::filesystem;

const views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

std::string memo_value(int16_t t, const uint8_t* record, size_t ref_at) {
  storage::BlobRef ref;
  storage::blob_ref_decode(record + ref_at, &ref);
  std::vector<uint8_t> v;
  if (storage::blob_ref_length(ref) == 0) return "";
  if (!storage::memo_read(storage::table_memo_file_or_open(t), ref, &v).ok()) return "<unreadable>";
  return std::string(v.begin(), v.end());
}

class UndoLogRoad : public UndoLogDesk {};

TEST_F(UndoLogRoad, EditsThroughTheWiredHooksAreUndoneStepByStep) {
  sys::system_state().startup.interface_mode = 128;
  view_table(0);  // CUSTOMER
  h_.run_desktop();
  view_table(1);  // NOTES
  modes::main_mode_loop();
  ASSERT_EQ(views::views_state().image_count, 2);
  const int16_t customers = image(0).table_slot, notes = image(1).table_slot;
  const std::string customer_before = modes_test::live_table_image(modes_test::slurp_file(dir_.path() / "CUSTOMER.DB"));
  const uint16_t note_size = storage::table_record_size(notes);
  const size_t memo_ref = note_size - 10;  // Text M40 is the last field
  std::vector<std::vector<uint8_t>> notes_before;
  std::vector<std::string> memos_before;
  for (int r = storage::first_record(notes); r == 0; r = storage::next_record(notes)) {
    notes_before.push_back(current(notes));
    memos_before.push_back(memo_value(notes, notes_before.back().data(), memo_ref));
  }
  ASSERT_GE(memos_before.size(), 2u);
  ASSERT_FALSE(memos_before[1].empty()) << "the second note's text lives in the .MB";

  // Edit: the desktop's hooks are the product's.
  sys::system_state().startup.interface_mode = 129;
  views::views_state().edit_session = true;
  views::views_state().current_image_index = 0;
  // A field stored between its entries, as a lookup fill stores it.
  go(customers, 2);
  const views::ValidityHooks& v = views::validity_hooks();
  v.log_undo(customers, 'c', storage::refresh_record_pointer(customers));
  std::memcpy(storage::refresh_record_pointer(customers), "CHANGED", 7);
  ASSERT_EQ(storage::note_record_update(customers), 0);
  v.log_undo(customers, 'C', storage::refresh_record_pointer(customers));
  // The cursor past the last record adds a blank one.
  views::ImageRecord& im = views::views_state().images[0];
  im.current_record = int32_t(storage::table_record_count(customers));
  go(customers, im.current_record);
  const uint32_t count = storage::table_record_count(customers);
  EXPECT_EQ(modes::image_cmd_down(kKeyDown), 0);
  EXPECT_EQ(storage::table_record_count(customers), count + 1);
  EXPECT_EQ(im.current_record, int32_t(count + 1));
  // Del on the second note's memo empties it, its value saved first.
  views::views_state().current_image_index = 1;
  go(notes, 2);
  views::form_link_hooks().store_field_with_undo(notes, 2, 2);
  go(notes, 2);
  EXPECT_EQ(memo_value(notes, current(notes).data(), memo_ref), "");
  EXPECT_TRUE(fs::exists(private_dir() / "CUSTOMER.ED"));
  EXPECT_TRUE(fs::exists(private_dir() / "NOTES.ED"));
  EXPECT_TRUE(fs::exists(dir_.path() / "NOTES.XX"));
  EXPECT_EQ(letters(customers), "cCI");
  EXPECT_EQ(letters(notes), "cC");

  // Undo, a step at a time, until the log says there is no more.
  EXPECT_EQ(modes::undo_table_change(notes, 1), 0);
  views::views_state().current_image_index = 0;
  EXPECT_EQ(modes::undo_table_change(customers, 1), 0);
  EXPECT_EQ(storage::table_record_count(customers), count);
  EXPECT_EQ(modes::undo_table_change(customers, 1), 0);
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::undo_table_change(customers, 1), 0);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, 700);
  h_.run_desktop();
  EXPECT_TRUE(h_.find_text("No more undo").found());

  // Every record and memo value as before; the logs leave no file behind.
  for (size_t i = 0; i < notes_before.size(); ++i) {
    SCOPED_TRACE(i);
    go(notes, int32_t(i + 1));
    std::vector<uint8_t> now = current(notes), was = notes_before[i];
    EXPECT_EQ(memo_value(notes, now.data(), memo_ref), memos_before[i]);
    std::fill(now.begin() + long(memo_ref), now.end(), 0);
    std::fill(was.begin() + long(memo_ref), was.end(), 0);
    EXPECT_TRUE(now == was);
  }
  for (int16_t t : {customers, notes}) {
    storage::TableCheckReport report;
    EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
    EXPECT_EQ(modes::undo_log_discard(t), 0);
  }
  ASSERT_EQ(storage::flush_open_table(customers), 0);
  EXPECT_EQ(modes_test::live_table_image(modes_test::slurp_file(dir_.path() / "CUSTOMER.DB")), customer_before);
  EXPECT_TRUE(log_files_left().empty());
}

}  // namespace
