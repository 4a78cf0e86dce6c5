// tests/app/password_road_test.cpp: protected tables on the desktop as a
// user meets them, through the program's own wiring and password prompt,
// headless: View of a table the storage engine enciphered asks its
// password; giving up opens nothing and, in a shared directory, leaves the
// table free for another user; a wrong password is refused and asked again;
// the right one shows the records deciphered; a password given once opens
// every table it protects; an auxiliary password's field rights hide and
// guard fields; a script's view request asks only while no statements run;
// the Protect command sets and removes the owner password. The typed
// passwords never reach a screen that was shown, a message or the console,
// and the files are left byte for byte as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/password_wiring.h"
#include "modes/main_mode.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "storage/password_aux.h"
#include "storage/password_form.h"
#include "storage/password_protect.h"
#include "storage/password_rights.h"
#include "storage/share/directory_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_open.h"
#include "system/event_record.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "tests/app/shared_desk_support.h"
#include "tests/storage/share_member.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/field_edit_start.h"
#include "views/field_editor.h"
#include "views/image_windows.h"
#include "views/views_state.h"
#include "vm/input_loop.h"
#include "vm/vm_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr const char* kOwner = "Qz7kite";
constexpr const char* kClerk = "clerk42x";
constexpr const char* kTablePrompt = "Password: Enter password for table.";

// Every screen the program presented, in order: what a user could have seen.
std::vector<std::string>* g_frames = nullptr;
const test_support::DesktopHarness* g_harness = nullptr;
void spy_present(platform::CellScreen&) {
  if (g_frames && g_harness) g_frames->push_back(g_harness->snapshot());
}
const platform::ScreenBackend kSpyBackend = {"spy", nullptr, spy_present, nullptr};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> key_of(const char* password) {
  std::vector<uint8_t> k(4);
  storage::password_key(password, k.data());
  return k;
}

// The clerk's auxiliary record over the demo customers' three fields.
std::vector<uint8_t> clerk_record(uint8_t table_rights, uint8_t family_rights, std::vector<uint8_t> field_rights) {
  std::vector<uint8_t> r;
  EXPECT_TRUE(storage::aux_record_build(kClerk, table_rights, family_rights, field_rights, &r).ok());
  return r;
}

class PasswordRoad : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    // One run of the program: no password known yet, no form but the desktop's.
    storage::storage_state().tables.known_passwords.clear();
    app::wire_password_prompt();
    storage::storage_state().passwords.fill_in = nullptr;
    saved_backend_ = platform::platform_state().screen.backend;
    platform::platform_state().screen.backend = &kSpyBackend;
    g_frames = &frames_;
    g_harness = &h_;
  }
  void TearDown() override {
    platform::platform_state().screen.backend = saved_backend_;
    g_frames = nullptr;
    g_harness = nullptr;
    storage::storage_state().passwords = {};
    storage::storage_state().tables.known_passwords.clear();
    MainModeDesk::TearDown();
  }

  std::string db(const char* name) const { return (dir_.path() / name).string(); }

  // Enciphers a demo table under the owner password, with these auxiliary
  // records, as Protect leaves it; the files as they are then are the ones
  // the run must leave alone.
  void protect(const char* name, const std::vector<std::vector<uint8_t>>& aux = {}) {
    ASSERT_TRUE(storage::rewrite_table_cipher(db(name), key_of(kOwner).data(), aux).ok());
    before_ = modes_test::files_of(dir_.path());
  }

  // View from the main menu with the table's name typed at "Table:".
  void view(const char* table) {
    keys({kKeyF10, kKeyEnter});
    type(table);
    keys({kKeyEnter});
  }
  void answer(const std::string& password) {
    type(password);
    keys({kKeyEnter});
  }

  // How often a text came up on the presented screens (a run of frames
  // showing it counts once): the password prompt, a message.
  int times_shown(const std::string& text) const {
    int n = 0;
    bool was = false;
    for (const std::string& f : frames_) {
      const bool is = f.find(text) != std::string::npos;
      n += is && !was;
      was = is;
    }
    return n;
  }
  int table_prompts_shown() const { return times_shown(kTablePrompt); }

  // Nothing typed at a password prompt was shown, told or printed: no
  // presented screen holds the text, and the prompt line held the label and
  // the hint alone (no echo of any kind, masked or not).
  void expect_secret(const std::string& password) {
    for (const std::string& f : frames_) {
      EXPECT_EQ(f.find(password), std::string::npos) << f;
      for (size_t at = f.find("Password: "); at != std::string::npos; at = f.find("Password: ", at + 1)) {
        const size_t end = f.find('\n', at);
        const size_t hint_end = f.find('.', at);
        ASSERT_NE(hint_end, std::string::npos);
        EXPECT_EQ(f.find_first_not_of(' ', hint_end + 1), end) << f.substr(at, end - at);
      }
    }
    EXPECT_EQ(h_.console().find(password), std::string::npos);
    for (const test_support::CapturedMessage& m : h_.messages())
      for (const std::string& insert : m.inserts) EXPECT_EQ(insert.find(password), std::string::npos);
    for (const std::string& t : h_.shown_texts()) EXPECT_EQ(t.find(password), std::string::npos);
  }

  // The tables' files as protect() left them (beside the lock files of a
  // shared directory, whose state the other user's locks tell).
  void expect_files_unchanged() { modes_test::expect_files_as_before(dir_.path(), before_, shared_); }

  std::vector<std::string> frames_;
  const platform::ScreenBackend* saved_backend_ = nullptr;
  bool shared_ = false;
};

TEST_F(PasswordRoad, TheProtectedTableIsStoredEnciphered) {
  const std::string plain = read_file(dir_.path() / "CUSTOMER.DB");
  ASSERT_NE(plain.find("Harbour Supplies"), std::string::npos);
  protect("CUSTOMER.DB");
  EXPECT_EQ(read_file(dir_.path() / "CUSTOMER.DB").find("Harbour Supplies"), std::string::npos);
}

TEST_F(PasswordRoad, GivingUpAtThePasswordPromptOpensNothingAndTheTablePromptComesAgain) {
  protect("CUSTOMER.DB");
  // Esc, the menu key and a password too long to be one each give up; the
  // "Table:" prompt comes again after each.
  const std::string too_long = "Qz7kiteQz7kiteQz";
  view("CUSTOMER");
  type(kOwner);
  keys({kKeyEsc});
  type("CUSTOMER");
  keys({kKeyEnter});
  type(kOwner);
  keys({kKeyF10});
  type("CUSTOMER");
  keys({kKeyEnter});
  answer(too_long);
  type("ORDERS");  // and then another table
  keys({kKeyEnter});
  h_.run_desktop();
  EXPECT_EQ(table_prompts_shown(), 3);
  EXPECT_EQ(times_shown("A user name must have fewer than 15 characters"), 1);  // the long one's message
  EXPECT_EQ(storage::find_open_table(db("CUSTOMER.DB")), -1);
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_NE(storage::open_table_entry(views::views_state().images[0].table_slot)->name.find("ORDERS.DB"),
            std::string::npos);
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found());
  EXPECT_FALSE(h_.find_text("Harbour Supplies").found());
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
  // The password was never accepted, so it is not known now.
  EXPECT_LT(storage::find_known_password(key_of(kOwner).data()), 0);
  expect_secret(kOwner);
  expect_secret(too_long);
  expect_files_unchanged();
}

TEST_F(PasswordRoad, AWrongPasswordIsRefusedAndAskedAgainThenTheRightOneShowsTheRecords) {
  protect("CUSTOMER.DB");
  view("CUSTOMER");
  const std::vector<std::string> wrong = {"Qz7kitE", "Qz7kit", "Qz7kite0"};
  for (const std::string& w : wrong) answer(w);
  answer("");  // a blank answer is refused too
  answer(kOwner);
  h_.run_desktop();
  EXPECT_EQ(times_shown("Invalid password"), 4);
  EXPECT_EQ(table_prompts_shown(), 5);
  ASSERT_EQ(views::views_state().image_count, 1);
  const storage::OpenTableEntry* e = storage::open_table_entry(views::views_state().images[0].table_slot);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->name.find("CUSTOMER.DB"), std::string::npos);
  EXPECT_EQ(e->table_rights, storage::kRightsAll);
  for (const char* shown : {"Harbour Supplies", "Portsmouth", "Brightwater Optics", "1 of 6"})
    EXPECT_TRUE(h_.find_text(shown).found()) << shown;
  EXPECT_TRUE(h_.internal_errors().empty());
  for (const std::string& w : wrong) expect_secret(w);
  expect_secret(kOwner);
  expect_files_unchanged();
}

TEST_F(PasswordRoad, ARecordingOfTheSessionHoldsTheTablesNameButNotItsPassword) {
  protect("CUSTOMER.DB");
  sys::system_state().handlers.event_recording_enabled = true;
  sys::set_recording_state(sys::kRecordBuffered);
  sys::start_run_recording((dir_.path() / "PROG.DLM").string());
  view("CUSTOMER");
  answer(kOwner);
  h_.run_desktop();
  sys::finish_recording();
  sys::recorder_reset();
  ASSERT_TRUE(h_.find_text("Harbour Supplies").found());
  // Each line: kind, the key word, the character code, ... in hex.
  const std::string recording = read_file(dir_.path() / "PROG.TER");
  const auto recorded = [&](char c) {
    char code[8];
    std::snprintf(code, sizeof code, " %04x ", unsigned(uint8_t(c)));
    return recording.find(code) != std::string::npos;
  };
  for (char c : std::string("CUSTOMER")) EXPECT_TRUE(recorded(c)) << c;
  for (char c : std::string(kOwner)) EXPECT_FALSE(recorded(c)) << c;
  before_.erase("PROG.TER");
  std::filesystem::remove(dir_.path() / "PROG.TER");
  expect_files_unchanged();
}

TEST_F(PasswordRoad, APasswordGivenOnceOpensEveryTableItProtectsUntilThePasswordsAreCleared) {
  protect("CUSTOMER.DB");
  protect("ORDERS.DB");
  view("CUSTOMER");
  answer(kOwner);
  view("ORDERS");     // the same password: not asked again
  view("CUSTOMER");   // a second view of the first table
  h_.run_desktop();
  EXPECT_EQ(table_prompts_shown(), 1);
  ASSERT_EQ(views::views_state().image_count, 3);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_TRUE(h_.messages().empty());

  // Clearing the passwords (the images go first, as the command does)
  // closes the enciphered tables and forgets the password: View asks again.
  views::remove_all_images();
  storage::clear_passwords_command();
  EXPECT_EQ(storage::storage_state().last_message, 442);
  EXPECT_EQ(storage::find_open_table(db("ORDERS.DB")), -1);
  EXPECT_LT(storage::find_known_password(key_of(kOwner).data()), 0);
  expect_secret(kOwner);
  // A plain table on the desktop to go on from.
  ASSERT_EQ(views::add_table_image(db("NOTES.DB")), views::kAddDone);
  frames_.clear();
  view("ORDERS");
  keys({kKeyEsc, kKeyEsc});
  modes::main_mode_loop();
  EXPECT_EQ(table_prompts_shown(), 1);
  EXPECT_EQ(views::views_state().image_count, 1);
  EXPECT_EQ(storage::find_open_table(db("ORDERS.DB")), -1);
  expect_secret(kOwner);
  expect_files_unchanged();
}

TEST_F(PasswordRoad, AnAuxiliaryPasswordHidesAndGuardsTheFieldsItRestricts) {
  // Update rights; the name hidden, the code and the city with all rights.
  protect("CUSTOMER.DB", {clerk_record(storage::kRightsUpdate, storage::kFamilyForms,
                                       {storage::kFieldAll, storage::kFieldNone, storage::kFieldAll})});
  view("CUSTOMER");
  answer(kClerk);
  h_.run_desktop();
  ASSERT_EQ(views::views_state().image_count, 1);
  const storage::OpenTableEntry* e = storage::open_table_entry(views::views_state().images[0].table_slot);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->table_rights, storage::kRightsUpdate);
  EXPECT_EQ(e->family_rights, storage::kFamilyForms);
  // The hidden field's values are nowhere on the screen; the others are.
  for (const char* shown : {"C101", "Portsmouth", "Cardiff"}) EXPECT_TRUE(h_.find_text(shown).found()) << shown;
  for (const char* hidden : {"Harbour Supplies", "Brightwater Optics"}) EXPECT_FALSE(h_.find_text(hidden).found());
  // Field by field from the record number: Update rights change no key,
  // the hidden field is not changed, the city is; no record is inserted.
  struct Case {
    int field;
    int want;
  };
  for (const Case& c : {Case{1, views::kMsgNoRightsToModify}, Case{2, views::kMsgNoRightsToModify}, Case{3, 0}}) {
    SCOPED_TRACE(c.field);
    keys({kKeyRight});
    modes::main_mode_loop();
    ASSERT_EQ(views::views_state().images[0].current_column, c.field);
    EXPECT_EQ(views::check_image_change(-1, views::kChangeModify), c.want);
  }
  EXPECT_EQ(views::check_image_change(-1, views::kChangeInsert), views::kMsgNoRightsToChange);
  EXPECT_LT(storage::find_known_password(key_of(kOwner).data()), 0);
  expect_secret(kClerk);
  expect_files_unchanged();
}

// Field view (Ctrl-F, Alt-F5) in Edit mode is held to the password's rights
// as typing is: on a field the rights keep from change the field editor
// does not open, so neither the typing after it, its end nor DO-IT reaches
// the table.
class FieldViewRights : public PasswordRoad {
 protected:
  struct Attempt {
    const char* what;
    int column;
    int key;
  };
  // CUSTOMER protected with the clerk's rights, viewed with his password, in Edit.
  void edit_as_clerk(uint8_t table_rights, std::vector<uint8_t> field_rights) {
    protect("CUSTOMER.DB", {clerk_record(table_rights, 0, std::move(field_rights))});
    view("CUSTOMER");
    answer(kClerk);
    keys({kKeyF9});
    h_.run_desktop();
    ASSERT_EQ(sys::system_state().startup.interface_mode, modes::kEditMode);
  }
  // Each attempt from the record-number column of the first record; the
  // table as protect() left it at the end.
  void expect_every_attempt_refused(const std::vector<Attempt>& attempts) {
    for (const Attempt& a : attempts) {
      SCOPED_TRACE(a.what);
      const size_t told = refusals();
      keys({kKeyCtrlHome});
      for (int i = 0; i < a.column; ++i) keys({kKeyRight});
      keys({a.key});
      h_.run_desktop();
      ASSERT_EQ(views::views_state().images[0].current_column, a.column);
      EXPECT_FALSE(views::field_editor().editor_holds_field) << "the field editor opened";
      EXPECT_EQ(refusals(), told + 1) << "the refusal was told";
      type("ZZ");
      keys({kKeyEnter});
      h_.run_desktop();
    }
    keys({kKeyF2});
    h_.run_desktop();
    EXPECT_NE(sys::system_state().startup.interface_mode, modes::kEditMode);
    EXPECT_TRUE(h_.find_text("C101").found());
    EXPECT_FALSE(h_.find_text("ZZ").found());
    expect_files_unchanged();
  }
  size_t refusals() const {
    size_t n = 0;
    for (const test_support::CapturedMessage& m : h_.messages()) n += m.number == views::kMsgNoRightsToModify;
    return n;
  }
};

TEST_F(FieldViewRights, AReadOnlyPasswordOpensNoFieldToChange) {
  edit_as_clerk(storage::kRightsReadOnly, {storage::kFieldAll, storage::kFieldAll, storage::kFieldAll});
  ASSERT_FALSE(HasFatalFailure());
  expect_every_attempt_refused({{"the key, Ctrl-F", 1, kKeyCtrlF},
                                {"the name, Ctrl-F", 2, kKeyCtrlF},
                                {"the city, Alt-F5", 3, kKeyAltF5},
                                {"the name, Alt-F5", 2, kKeyAltF5}});
}

TEST_F(FieldViewRights, FieldRightsAndUpdateRightsKeepTheirFieldsFromChange) {
  // Update rights: the key field may not change; the name read-only, the city hidden.
  edit_as_clerk(storage::kRightsUpdate, {storage::kFieldAll, storage::kFieldReadOnly, storage::kFieldNone});
  ASSERT_FALSE(HasFatalFailure());
  expect_every_attempt_refused({{"the key under Update rights, Ctrl-F", 1, kKeyCtrlF},
                                {"the key under Update rights, Alt-F5", 1, kKeyAltF5},
                                {"a read-only field, Ctrl-F", 2, kKeyCtrlF},
                                {"a read-only field, Alt-F5", 2, kKeyAltF5},
                                {"a hidden field, Ctrl-F", 3, kKeyCtrlF},
                                {"a hidden field, Alt-F5", 3, kKeyAltF5}});
}

// Whatever opened the field editor on a field the rights keep from change,
// the commit asks the rights again: the text stays in the editor, the
// refusal is told, and nothing reaches the table.
TEST_F(FieldViewRights, TheCommitAsksTheRightsAgain) {
  edit_as_clerk(storage::kRightsUpdate, {storage::kFieldAll, storage::kFieldReadOnly, storage::kFieldNone});
  ASSERT_FALSE(HasFatalFailure());
  views::FieldEditorState& e = views::field_editor();
  for (int column : {1, 2, 3}) {
    SCOPED_TRACE(column);
    keys({kKeyCtrlHome});
    for (int i = 0; i < column; ++i) keys({kKeyRight});
    h_.run_desktop();
    ASSERT_TRUE(views::set_up_field_editor(0));
    e.editor_holds_field = true;
    views::field_editor_set_text("ZZ");
    const size_t told = refusals();
    EXPECT_EQ(views::field_editor_hooks().edit_commit_callback(kKeyEnter), 1) << "the editor keeps the field";
    EXPECT_EQ(refusals(), told + 1);
    views::field_editor_clear();
    e.editor_holds_field = false;
  }
  keys({kKeyF2});
  h_.run_desktop();
  expect_files_unchanged();
}

TEST_F(PasswordRoad, TheOwnerPasswordOpensTheTableWithAllRightsBesideAnAuxiliaryOne) {
  protect("CUSTOMER.DB", {clerk_record(storage::kRightsReadOnly, 0,
                                       {storage::kFieldAll, storage::kFieldNone, storage::kFieldAll})});
  view("CUSTOMER");
  answer(kOwner);
  h_.run_desktop();
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_EQ(storage::open_table_entry(views::views_state().images[0].table_slot)->table_rights, storage::kRightsAll);
  expect_secret(kOwner);
  expect_files_unchanged();
}

TEST_F(PasswordRoad, AScriptsViewRequestPromptsOnlyWhileNoStatementsRun) {
  protect("CUSTOMER.DB");
  const auto view_request = [] {
    sys::EventRecord& e = sys::keyboard_state().current;
    e = sys::EventRecord{};
    e.kind = sys::kEventAction;
    e.word[0] = uint16_t(0x4100 | modes::kRequestViewTable);
    return modes::main_command_dispatch();
  };
  vm::vm_state().events.event_text = db("CUSTOMER.DB");
  // While statements run, keys waiting for the script are no password: the
  // table is refused without a prompt.
  vm::vm_state().interp.run_mode = vm::kRunStatementsMode;
  answer(kOwner);
  EXPECT_EQ(view_request(), -1);
  EXPECT_EQ(h_.messages(), (std::vector<test_support::CapturedMessage>{{162, {"CUSTOMER"}}}));
  EXPECT_EQ(table_prompts_shown(), 0);
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_EQ(storage::find_open_table(db("CUSTOMER.DB")), -1);
  // A request played back as keys asks; the waiting password answers it.
  vm::vm_state().interp.run_mode = vm::kRunPlayback;
  EXPECT_EQ(view_request(), 0);
  EXPECT_EQ(table_prompts_shown(), 1);
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  // A second request while statements run: the table is open and its
  // password known.
  vm::vm_state().interp.run_mode = vm::kRunStatementsMode;
  EXPECT_EQ(view_request(), 0);
  vm::vm_state().interp.run_mode = vm::kRunInteractive;
  EXPECT_EQ(views::views_state().image_count, 2);
  EXPECT_EQ(table_prompts_shown(), 1);
  expect_secret(kOwner);
  expect_files_unchanged();
}

// The Protect command's owner password, asked on the program's prompt.
class ProtectRoad : public PasswordRoad {
 protected:
  int protect_command(const char* name) {
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(db(name), &t), storage::kOpenOk);
    return storage::protect_table_command(t, storage::ProtectChoice::OwnerPassword);
  }
  bool shown(const std::string& text) const {
    for (const std::string& f : frames_)
      if (f.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ProtectRoad, ANewPasswordIsAskedTwiceAndACancelledPasswordFormChangesNothing) {
  answer(kOwner);
  answer("Qz7kitf");  // the confirmation differs: asked again
  answer(kOwner);
  // Standing for PassWord mode's form, cancelled: the Protect is cancelled.
  storage::storage_state().passwords.fill_in = [](const char*) { return storage::kFormCancel; };
  EXPECT_EQ(protect_command("CUSTOMER.DB"), -1);
  EXPECT_TRUE(shown("Password: Enter new owner password or leave blank to remove them all."));
  EXPECT_TRUE(shown("Password: Enter password a second time to confirm."));
  EXPECT_EQ(times_shown("The passwords differ"), 1);
  EXPECT_EQ(storage::storage_state().last_message, 453);
  expect_secret(kOwner);
  expect_secret("Qz7kitf");
  expect_files_unchanged();
}

TEST_F(ProtectRoad, ASavedPasswordFormEnciphersTheTableAndViewThenAsksForThePassword) {
  // Standing for PassWord mode's form, saved as it was filled (no auxiliary passwords).
  storage::storage_state().passwords.fill_in = [](const char*) { return storage::kFormSave; };
  answer(kOwner);
  answer(kOwner);
  ASSERT_EQ(protect_command("CUSTOMER.DB"), 0);
  EXPECT_EQ(storage::storage_state().last_message, 454);
  const std::string stored = read_file(dir_.path() / "CUSTOMER.DB");
  EXPECT_EQ(stored.find("Harbour Supplies"), std::string::npos);
  EXPECT_EQ(stored.find("Portsmouth"), std::string::npos);
  // The run knows the password it set; another run does not.
  storage::storage_state().tables.known_passwords.clear();
  before_ = modes_test::files_of(dir_.path());
  frames_.clear();
  view("CUSTOMER");
  answer("wrong1");
  answer(kOwner);
  h_.run_desktop();
  EXPECT_EQ(table_prompts_shown(), 2);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  expect_secret(kOwner);
  expect_files_unchanged();
}

TEST_F(ProtectRoad, ABlankNewPasswordRemovesTheProtectionAfterTheCurrentOneIsGiven) {
  protect("CUSTOMER.DB", {clerk_record(storage::kRightsReadOnly, 0,
                                       {storage::kFieldAll, storage::kFieldAll, storage::kFieldAll})});
  answer(kClerk);  // an auxiliary password is not the owner's
  answer(kOwner);
  answer("");      // no new password: the protection goes
  ASSERT_EQ(protect_command("CUSTOMER.DB"), 0);
  EXPECT_TRUE(shown("Password: Enter current password for table."));
  EXPECT_EQ(times_shown("Invalid password"), 1);
  EXPECT_EQ(storage::storage_state().last_message, 445);
  EXPECT_NE(read_file(dir_.path() / "CUSTOMER.DB").find("Harbour Supplies"), std::string::npos);
  expect_secret(kOwner);
  expect_secret(kClerk);
  // Neither password is asked for now.
  storage::storage_state().tables.known_passwords.clear();
  frames_.clear();
  view("CUSTOMER");
  h_.run_desktop();
  EXPECT_EQ(table_prompts_shown(), 0);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  expect_secret(kOwner);
  expect_secret(kClerk);
}

// The same desktop sharing its directory with another user's process, which
// probes the locks the view leaves.
class SharedPasswordRoad : public PasswordRoad {
 protected:
  void SetUp() override {
    PasswordRoad::SetUp();
    protect("CUSTOMER.DB");
    shared_ = true;
    app_test::join_shared_desk(dir_.path(), "viewer", &other_);
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    (void)storage::share::net_release_all();
    PasswordRoad::TearDown();
  }
  // The other user's full lock on the table: 0 granted (and given back), or
  // the session of the user whose lock stands in the way.
  int other_full_lock() {
    const int r = other_.send("lock " + db("CUSTOMER.DB") + " 0");
    if (r == 0) {
      EXPECT_EQ(other_.send("unlock " + db("CUSTOMER.DB") + " 0"), 0);
    }
    return r;
  }

  share_test::Member other_;
};

TEST_F(SharedPasswordRoad, GivingUpAtThePasswordLeavesTheTableFreeForOthers) {
  view("CUSTOMER");
  type(kOwner);
  keys({kKeyEsc, kKeyEsc});
  h_.run_desktop();
  EXPECT_EQ(table_prompts_shown(), 1);
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_EQ(storage::find_open_table(db("CUSTOMER.DB")), -1);
  EXPECT_EQ(other_full_lock(), 0);
  expect_secret(kOwner);
  expect_files_unchanged();
}

TEST_F(SharedPasswordRoad, TheViewHoldsTheTableOnceThePasswordIsGiven) {
  view("CUSTOMER");
  answer(kOwner);
  h_.run_desktop();
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_EQ(other_full_lock(), storage::share::share_state().net_session);
  expect_secret(kOwner);
}

}  // namespace
