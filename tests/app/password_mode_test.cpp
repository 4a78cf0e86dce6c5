// tests/app/password_mode_test.cpp: PassWord mode as the Protect command
// runs it through the program's own wiring, headless: the password form
// filled in through the special-table loop and saved, the table then
// enciphered with the auxiliary password typed; nothing of the form or of
// its undo log (which held the passwords) stays in the private directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/password_aux.h"
#include "storage/password_protect.h"
#include "storage/password_state.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "views/fill_in_table.h"
#include "views/std_pictures.h"

namespace {

namespace fs = std::filesystem;
using namespace modes::main_keys;

std::deque<std::string> g_answers;

class PasswordMode : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    ASSERT_TRUE(views::build_std_pictures());
    storage::storage_state().passwords.ask = [](const char*, const char*, std::string* out) {
      if (g_answers.empty()) return storage::kPromptEsc;
      *out = g_answers.front();
      g_answers.pop_front();
      return storage::kPromptOk;
    };
  }
  void TearDown() override {
    storage::storage_state().passwords.ask = nullptr;
    storage::storage_state().tables.known_passwords.clear();
    g_answers.clear();
    MainModeDesk::TearDown();
  }
  // CUSTOMER reopened from disk under the owner's password: its auxiliary records.
  std::vector<std::vector<uint8_t>> auxiliary_records() {
    std::vector<std::vector<uint8_t>> aux;
    EXPECT_EQ(storage::close_all_open_tables(), 0);
    uint8_t key[4];
    storage::password_key("harbour7", key);
    storage::add_known_password(key);
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default((dir_.path() / "CUSTOMER.DB").string(), &t), storage::kOpenOk);
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    if (e) {
      EXPECT_TRUE(storage::aux_records_read(e->header.data(), e->header.size(), key, &aux).ok());
    }
    return aux;
  }
  // CUSTOMER open, the owner's password to be given twice.
  int16_t customer_to_protect() {
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default((dir_.path() / "CUSTOMER.DB").string(), &t), storage::kOpenOk);
    g_answers = {"harbour7", "harbour7"};
    return t;
  }
  // The form's first row: the auxiliary password and its table rights.
  void first_row() {
    type("clerk1");
    keys({kKeyEnter});
    type("R");  // ReadOnly
  }
  // F7 to the table view, whose rights column stays current; Down past the
  // last row adds the second, which gets its rights and password.
  void second_row() {
    keys({kKeyF7, kKeyDown});
    type("R");
    keys({kKeyLeft});
    type("clerk2");
  }
  std::vector<std::string> private_files() const {
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path() / "private"))
      out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(PasswordMode, TheFilledInFormBecomesTheTablesAuxiliaryPasswords) {
  const int16_t t = customer_to_protect();
  first_row();
  keys({kKeyF2});
  EXPECT_EQ(storage::protect_table_command(t, storage::ProtectChoice::OwnerPassword), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(storage::storage_state().last_message, 454);
  EXPECT_EQ(private_files(), std::vector<std::string>{});
  EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kMainMode);
  // The owner's password opens it, and the header holds the one auxiliary record.
  const std::vector<std::vector<uint8_t>> aux = auxiliary_records();
  ASSERT_EQ(aux.size(), 1u);
  uint8_t key[4];
  storage::password_key("clerk1", key);
  EXPECT_EQ(std::vector<uint8_t>(aux[0].begin(), aux[0].begin() + 4), std::vector<uint8_t>(key, key + 4));
}

}  // namespace

namespace {

std::vector<std::pair<std::string, unsigned>> g_modes_seen;

TEST_F(PasswordMode, DownOnTheLastRowAddsOneAndTheFormsFilesAreTheUsersAlone) {
  const int16_t t = customer_to_protect();
  // At each key of the form: the files of the private directory and their
  // modes while the form is up.
  views::FillInHooks& hooks = views::fill_in_state().hooks;
  static void (*position)() = nullptr;
  position = hooks.position_table;
  static fs::path private_dir;
  private_dir = dir_.path() / "private";
  g_modes_seen.clear();
  hooks.position_table = [] {
    position();
    g_modes_seen.clear();
    for (const fs::directory_entry& e : fs::directory_iterator(private_dir))
      g_modes_seen.emplace_back(e.path().filename().string(), unsigned(fs::status(e.path()).permissions()) & 0777u);
  };
  first_row();
  second_row();
  keys({kKeyF2});
  EXPECT_EQ(storage::protect_table_command(t, storage::ProtectChoice::OwnerPassword), 0);
  hooks.position_table = position;
  EXPECT_TRUE(h_.internal_errors().empty());
  // The form table and its undo log were there, readable by the user alone.
  int undo_logs = 0;
  for (const auto& [name, mode] : g_modes_seen) {
    SCOPED_TRACE(name);
    undo_logs += name.size() > 3 && name.substr(name.size() - 3) == ".ED";
    if (name.substr(0, 3) == "PWF" && name.find(".f") == std::string::npos) {
      EXPECT_EQ(mode, 0600u);
    }
  }
  EXPECT_EQ(undo_logs, 1);
  EXPECT_EQ(private_files(), std::vector<std::string>{});
  EXPECT_EQ(auxiliary_records().size(), 2u);
}

}  // namespace

namespace {

TEST_F(PasswordMode, CtrlUTakesBackTheLastChangeOfTheForm) {
  const int16_t t = customer_to_protect();
  // Two rows typed; Ctrl-U takes back the changes of the record last
  // changed (465): the second row is blank again and only the first row's
  // password is saved.
  first_row();
  second_row();
  keys({kKeyEnter, 21 /* Ctrl-U */, kKeyF2});
  EXPECT_EQ(storage::protect_table_command(t, storage::ProtectChoice::OwnerPassword), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  std::vector<int> numbers;
  for (const test_support::CapturedMessage& m : h_.messages()) numbers.push_back(m.number);
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), views::kMsgFillInUndone), numbers.end());
  EXPECT_EQ(storage::storage_state().last_message, 454);
  const std::vector<std::vector<uint8_t>> aux = auxiliary_records();
  ASSERT_EQ(aux.size(), 1u);
  uint8_t key[4];
  storage::password_key("clerk1", key);
  EXPECT_EQ(std::vector<uint8_t>(aux[0].begin(), aux[0].begin() + 4), std::vector<uint8_t>(key, key + 4));
}

}  // namespace
