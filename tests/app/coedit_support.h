// tests/app/coedit_support.h: the headless desktop on the demo tables, in
// Main mode through the program's wiring and the built DUVUVAV.CNF, with
// what the CoEdit tests ask of it: viewing a demo table from the menus, the
// image's words, the fields of its buffers, and the table's records read
// back by an independent reader (a sharing member in a process of its own
// that opens the table afresh from the file).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/table_header.h"
#include "tests/support/form_writer.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "tests/storage/share_member.h"
#include "views/views_state.h"

namespace coedit_test {

namespace fs = std::filesystem;
using namespace modes::main_keys;

// The fields of a record line of the member's rowtext ('|' between them).
inline std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string f;
  while (std::getline(in, f, '|')) out.push_back(f);
  if (!line.empty() && line.back() == '|') out.emplace_back();
  return out;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A member that joined the network of system_dir as user, working in work.
inline std::unique_ptr<share_test::Member> member_of(const fs::path& system_dir, const fs::path& private_dir,
                                                     const fs::path& work, const std::string& user) {
  auto m = std::make_unique<share_test::Member>();
  fs::create_directories(private_dir);
  fs::create_directories(system_dir);
  EXPECT_GT(m->send("setup " + system_dir.string() + "/ " + private_dir.string() + "/ " + user), 0);
  EXPECT_EQ(m->send("work " + work.string() + "/"), 0);
  return m;
}

// Field (from 0) of record n of the table as the member reads it now.
inline std::string member_field(share_test::Member& m, int table, int32_t n, int field, const fs::path& scratch) {
  const fs::path out = scratch / "row.txt";
  EXPECT_EQ(m.send("rowtext " + std::to_string(table) + " " + std::to_string(n) + " " + out.string()), 0);
  const std::vector<std::string> f = split_fields(read_file(out));
  return size_t(field) < f.size() ? f[size_t(field)] : "<no field>";
}

// CUSTOMER's standard form with Cust No and Name, and its orders below,
// linked on Cust No.
inline void write_customer_form(const std::filesystem::path& dir, int16_t customers) {
  test_support::FormSpec s = test_support::master_detail_form(
      storage::hdr_u32(storage::open_table_entry(customers)->header.data(), 96), test_support::place(2, 2, 25, 1),
      "ORDERS", 8);
  s.pages[0].data.insert(s.pages[0].data.begin(), test_support::place(1, 2, 6, 0));
  ASSERT_TRUE(test_support::write_bytes((dir / "CUSTOMER.F").string(), test_support::write_form(s).bytes));
}

class CoeditDesk : public modes_test::MainModeDesk {
 protected:
  // View from the main menu: the n-th demo table (in name order: CUSTOMER,
  // NOTES, ORDERS) chosen from the prompt's list.
  void view_table(int nth) {
    keys({kKeyF10, kKeyEnter, kKeyTab});
    for (int i = 0; i < nth; ++i) keys({kKeyDown});
    keys({kKeyEnter});
  }
  const views::ImageRecord& image(int i) const { return views::views_state().images[size_t(i)]; }
  static int mode() { return sys::system_state().startup.interface_mode; }
  int32_t record_count(int i) const { return int32_t(storage::table_record_count(image(i).table_slot)); }
  // Field (from 0) of a buffer of image i, as text (alpha fields).
  std::string field_text(int i, const std::vector<uint8_t>& buffer, int field) const {
    const storage::FieldDescriptor& f = storage::open_table_entry(image(i).table_slot)->fields[size_t(field)];
    if (buffer.size() < size_t(f.offset) + f.width) return "<no buffer>";
    const char* p = reinterpret_cast<const char*>(buffer.data()) + f.offset;
    return std::string(p, strnlen(p, f.width));
  }
  // Field (from 0) of record n of a demo table, read afresh from its file by
  // a reader in a process of its own (a private network of its own: the
  // desktop here runs single-user).
  std::string read_back(const std::string& table, int32_t n, int field) {
    // A network of its own each time: nothing of one read is left for the next.
    const fs::path scratch = dir_.path() / ("reader" + std::to_string(++reads_));
    auto m = member_of(scratch / "system", scratch / "private", dir_.path(), "reader");
    const int t = m->send("open " + (dir_.path() / table).string());
    EXPECT_GE(t, 0);
    return member_field(*m, t, n, field, scratch);
  }
  int reads_ = 0;
  // An Undo whose write-back fails: nothing of it stays, neither in the
  // file (read by `read`) nor in the table held in memory, the record
  // state is as it was, and the same Undo succeeds once the write goes
  // through. Cases: a change in place, a changed key.
  void check_failed_undo_write_back(const std::function<std::string(int32_t row, int field)>& read) {
    constexpr int kKeyCtrlU = 21;
    struct Case {
      const char* what;
      int column;
      int backspaces;
      const char* typed;
      // (row, field, value) the post left, which the failed Undo keeps
      std::vector<std::tuple<int32_t, int, const char*>> posted;
      std::vector<std::tuple<int32_t, int, const char*>> undone;
    };
    const Case cases[] = {
        {"a change in place", 2, 0, "!", {{1, 1, "Harbour Supplies!"}}, {{1, 1, "Harbour Supplies"}}},
        {"a changed key: the record deleted and written again",
         1,
         1,
         "9",
         {{1, 0, "C102"}, {6, 0, "C109"}, {6, 1, "Harbour Supplies"}},
         {{1, 0, "C101"}, {1, 1, "Harbour Supplies"}, {6, 0, "C106"}}},
    };
    view_table(0);
    keys({kKeyAltF9});
    h_.run_desktop();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      views::ImageRecord& im = views::views_state().images[0];
      im.current_record = 1;
      im.current_column = uint8_t(c.column);
      for (int i = 0; i < c.backspaces; ++i) keys({kKeyBackspace});
      type(c.typed);
      keys({kKeyDown});  // leaving the record posts it
      h_.run_desktop();
      ASSERT_FALSE(image(0).record_held);
      ASSERT_EQ(image(0).record_state, modes::kRecExisting);
      for (const auto& [row, field, value] : c.posted) ASSERT_EQ(read(row, field), value);
      const views::ImageRecord before = image(0);
      const size_t errors = h_.internal_errors().size();
      modes::coedit_mode_state().write_back = [](int16_t) { return -1; };
      EXPECT_NE(modes::coedit_undo(), modes::kStateDone);
      EXPECT_GT(h_.internal_errors().size(), errors);
      for (const auto& [row, field, value] : c.posted) {
        EXPECT_EQ(read(row, field), value) << "file, row " << row;
        EXPECT_EQ(in_memory(row, field), value) << "memory, row " << row;
      }
      EXPECT_EQ(record_count(0), 6);
      EXPECT_EQ(image(0).record_state, before.record_state);
      EXPECT_EQ(image(0).record_in_hand, before.record_in_hand);
      EXPECT_EQ(image(0).prior_buffer, before.prior_buffer);
      EXPECT_EQ(image(0).edit_buffer, before.edit_buffer);
      // The write goes through: the same Undo now takes the change back.
      modes::coedit_mode_state().write_back = nullptr;
      keys({kKeyCtrlU});
      h_.run_desktop();
      EXPECT_TRUE(message_shown(modes::kMsgUndoDone));
      for (const auto& [row, field, value] : c.undone) EXPECT_EQ(read(row, field), value);
    }
    modes::coedit_mode_state().write_back = nullptr;
  }
  // Field of record n of the table held in memory by the image's table.
  std::string in_memory(int32_t n, int field) {
    const int16_t t = image(0).table_slot;
    if (storage::goto_record_number(t, n) != 0) return "<none>";
    const uint8_t* rec = storage::refresh_record_pointer(t);
    if (!rec) return "<none>";
    return field_text(0, std::vector<uint8_t>(rec, rec + storage::table_record_size(t)), field);
  }
  // A message the sharing engine showed (it reaches the screen, not the
  // views' message service).
  bool on_screen(const std::string& text) {
    return h_.find_text(text).found() || h_.console().find(text) != std::string::npos;
  }
  bool message_shown(int n) const {
    for (const auto& m : h_.messages())
      if (m.number == n) return true;
    return false;
  }
};

}  // namespace coedit_test
