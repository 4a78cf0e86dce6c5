// tests/storage/password_form_test.cpp: the checks of the PassWord form, its
// private form table, PassWord mode saving and cancelling, the owner
// password set and removed, and rights carried over a restructure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/password_aux.h"
#include "storage/password_check.h"
#include "storage/password_form.h"
#include "storage/password_protect.h"
#include "storage/password_rights.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_open.h"
#include "tests/storage/sort_fixture.h"

namespace {

using namespace storage;

// The defaults describe a row for a table of three fields with no field restricted and no family
// rights.
PasswordRow row(const char* pw, const char* rights, std::vector<std::string> fields = {"", "", ""}, const char* family = "") {
  return PasswordRow{pw, rights, family, std::move(fields)};
}

// want is the message number, 0 for a good form. row is the number of the offending row counted
// from 1, or 0 when there is none.
struct FormCase {
  const char* name;
  std::vector<PasswordRow> rows;
  int want;
  int row;
};

TEST(PasswordForm, FinalChecksOfTheForm) {
  // A row is skipped only when it is blank throughout; a blank password beside rights is an error.
  // For a repeated password the later row is named, so "a" in rows 1 and 3 gives 3. Field
  // restrictions are refused under All and InsDel but accepted under Update and Entry.
  const FormCase cases[] = {
    {"good rows", {row("a", "All"), row("b", "Update", {"ReadOnly", "None", ""})}, 0, 0},
    {"blank rows are skipped", {row("", ""), row("a", "Entry")}, 0, 0},
    {"blank password", {row("a", "All"), row("", "Entry")}, 446, 2},
    {"blank table rights", {row("a", "")}, 447, 1},
    {"a password twice", {row("a", "All"), row("b", "All"), row("a", "Entry")}, 448, 3},
    {"restricted field under All", {row("a", "All", {"", "ReadOnly", ""})}, 449, 1},
    {"hidden field under InsDel", {row("a", "InsDel", {"None", "", ""})}, 450, 1},
    {"restricted field under Entry is fine", {row("a", "Entry", {"None", "ReadOnly", ""})}, 0, 0},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, a message left by the case before would stand in last_message when a good
    // form expects 0.
    storage_reset_for_tests();
    // Starts at -1 so that a good form passes only if the check itself stores 0.
    int bad = -1;
    EXPECT_EQ(password_form_check(c.rows, &bad), c.want);
    EXPECT_EQ(bad, c.row);
    EXPECT_EQ(storage_state().last_message, c.want);
  }
}

TEST(PasswordForm, ColumnChecks) {
  struct Col { int column; const char* text; int want; };
  // Column 0 is the password and column 2 the family rights, and both take any text here. Column 1
  // must name table rights, in any case but not cut short as in "Rea", and may not be blank.
  // Columns from 3 on hold field rights, where blank is allowed but "All" is not.
  const Col cases[] = {
    {0, "anything", 0}, {1, "all", 0}, {1, "ReadOnly", 0}, {1, "Rea", 451}, {1, "", 451},
    {2, "zz", 0}, {3, "", 0}, {3, "readonly", 0}, {4, "None", 0}, {3, "All", 452}, {5, "x", 452},
  };
  for (const Col& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + c.text);
    EXPECT_EQ(password_column_check(c.column, c.text), c.want);
  }
}

TEST(PasswordForm, RowsAndRecordsRoundTrip) {
  std::vector<PasswordRow> rows = {row("alpha", "Entry", {"ReadOnly", "None", ""}, "FS"), row("", ""),
                                   row("beta", "All")};
  std::vector<std::vector<uint8_t>> recs;
  ASSERT_TRUE(password_rows_to_records(rows, 3, &recs).ok());
  // The blank row in the middle yields no record, so three rows become two records. Each is 27
  // bytes: 24 fixed ones and one for each of the three fields, where ReadOnly, None and blank
  // become 1, 0 and 3.
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].size(), 27u);
  uint8_t k[4];
  password_key("alpha", k);
  EXPECT_TRUE(std::equal(k, k + 4, recs[0].begin()));
  EXPECT_EQ(recs[0][kAuxTableRights], kRightsEntry);
  EXPECT_EQ(recs[0][kAuxFamilyRights], kFamilyForms | kFamilySettings);
  EXPECT_EQ(recs[0][24], 1);
  EXPECT_EQ(recs[0][25], 0);
  EXPECT_EQ(recs[0][26], 3);
  std::vector<PasswordRow> back = password_rows_from_records(recs, 3);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].password, "alpha");
  EXPECT_EQ(back[0].table_rights, "Entry");
  EXPECT_EQ(back[0].family_rights, "FS");
  EXPECT_EQ(back[0].fields, (std::vector<std::string>{"ReadOnly", "None", ""}));
  EXPECT_EQ(back[1].table_rights, "All");
  // Sixteen characters are one more than the 15 bytes of the form table's password column.
  std::vector<PasswordRow> too_long = {row("0123456789abcdef", "All")};
  EXPECT_FALSE(password_rows_to_records(too_long, 3, &recs).ok());
}

// The fill-in loop's stand-in: notes the form table's mode, appends rows to
// it as the editor would, and answers from a script.
struct FillIn {
  // Answers in the order of the visits; once they run out, the answer is cancel, so a loop that
  // shows the form again still ends.
  std::deque<int> results;
  std::vector<PasswordRow> add;   // rows appended to the form before answering
  std::vector<unsigned> modes;
  std::vector<std::string> paths;
  // Rows found in the form at each visit, counted before this visit adds its own.
  std::vector<size_t> rows_seen;
};
// The hook is given only a path, so its script and its notes live in one static object. It
// outlasts a test, and SetUp replaces it.
FillIn& fill() {
  static FillIn f;
  return f;
}
void append_form_row(const char* path, const PasswordRow& r) {
  int16_t form = -1;
  ASSERT_EQ(open_table_default(path, &form), kOpenOk);
  // The record's layout is 15 bytes of password, 8 of table rights, 4 of family rights and 8 per
  // field, 51 in all for three fields. The field columns therefore start at 27, 35 and 43.
  std::string rec(15 + 8 + 4 + 3 * 8, '\0');
  std::vector<std::pair<size_t, const std::string*>> cols = {{0, &r.password}, {15, &r.table_rights}, {23, &r.family_rights}};
  for (size_t i = 0; i < r.fields.size(); ++i) cols.push_back({27 + 8 * i, &r.fields[i]});
  // Replacing as many bytes as the text has keeps the record at its length, with zeros behind
  // short texts. "ReadOnly" fills its 8 bytes exactly; a longer text would run into the next
  // column.
  for (const auto& [at, text] : cols) rec.replace(at, text->size(), *text);
  ASSERT_EQ(append_record(form, reinterpret_cast<const uint8_t*>(rec.data())), 0);
  ASSERT_EQ(flush_open_table(form), 0);
  release_table(form);
}
int fake_fill_in(const char* path) {
  FillIn& f = fill();
  struct stat st {};
  f.paths.push_back(path);
  // 01000 marks a form file that could not be examined. It lies outside the 0777 mask, so it can't
  // be mistaken for real permission bits.
  f.modes.push_back(::stat(path, &st) == 0 ? (st.st_mode & 0777) : 01000);
  std::vector<PasswordRow> rows;
  EXPECT_TRUE(password_form_table_read(path, 3, &rows).ok());
  f.rows_seen.push_back(rows.size());
  for (const PasswordRow& r : f.add) append_form_row(path, r);
  // Rows are added at one visit only. When the form is shown again it must still hold them from
  // the table itself.
  f.add.clear();
  if (f.results.empty()) return kFormCancel;
  int r = f.results.front();
  f.results.pop_front();
  return r;
}

std::deque<std::string>& typed() {
  static std::deque<std::string> a;
  return a;
}
int fake_ask(const char*, const char*, std::string* out) {
  if (typed().empty()) return kPromptEsc;
  *out = typed().front();
  typed().pop_front();
  return kPromptOk;
}

class PasswordMode : public storage_test::SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    fill() = FillIn{};
    typed().clear();
    storage_state().passwords.ask = fake_ask;
    storage_state().passwords.fill_in = fake_fill_in;
    table_cipher_install();
    int16_t t = table_with("T.DB", {storage_test::sort_record("a", 1, 1)});
    EXPECT_EQ(flush_open_table(t), 0);
    release_table(t);
    db_ = work_ + "T.DB";
  }
  // Reads the auxiliary records from the file on disk, not from the open table, with the key made
  // from the owner password given.
  std::vector<std::vector<uint8_t>> records_under(const char* owner) {
    uint8_t key[4];
    password_key(owner, key);
    std::string h = storage_test::slurp(db_);
    std::vector<std::vector<uint8_t>> recs;
    EXPECT_TRUE(aux_records_read(reinterpret_cast<const uint8_t*>(h.data()), h.size(), key, &recs).ok());
    return recs;
  }
  int16_t open_db() {
    int16_t t = -1;
    EXPECT_EQ(open_table_default(db_, &t), kOpenOk);
    return t;
  }
  std::string db_;
};

TEST_F(PasswordMode, OwnerPasswordThenAuxiliaryPasswordsThroughAPrivateForm) {
  // The new password and its confirmation.
  typed().assign({"secret", "secret"});
  fill().add = {row("clerk", "Entry", {"", "ReadOnly", "None"}, "R")};
  fill().results = {kFormSave};
  EXPECT_EQ(protect_table_command(open_db(), ProtectChoice::OwnerPassword), 0);
  ASSERT_EQ(fill().modes.size(), 1u);
  EXPECT_EQ(fill().modes[0], 0600u);
  EXPECT_EQ(fill().paths[0].rfind(priv_, 0), 0u) << fill().paths[0];  // in the private directory
  EXPECT_EQ(fill().rows_seen[0], 0u);
  EXPECT_FALSE(std::filesystem::exists(fill().paths[0]));               // removed when the mode ends
  EXPECT_EQ(storage_state().last_message, 454);
  // Reading the records with the new owner's key shows that they were saved under it.
  std::vector<std::vector<uint8_t>> recs = records_under("secret");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(recs[0].data() + kAuxText)), "clerk");
  EXPECT_EQ(recs[0][kAuxFamilyRights], kFamilyReports);
  // A later visit shows the saved row and a cancel keeps the file as it is.
  const std::string before = storage_test::slurp(db_);
  fill().results = {kFormCancel};
  // No typed answers are left, so a prompt on this visit would get Esc; the form must be reached
  // without one.
  EXPECT_EQ(protect_table_command(open_db(), ProtectChoice::AuxiliaryPasswords), -1);
  EXPECT_EQ(fill().rows_seen.back(), 1u);
  EXPECT_EQ(storage_state().last_message, 453);
  EXPECT_EQ(storage_test::slurp(db_), before);
  EXPECT_FALSE(std::filesystem::exists(fill().paths.back()));
}

TEST_F(PasswordMode, FormThatFailsItsChecksGoesBackToTheUser) {
  typed().assign({"secret", "secret"});
  fill().add = {row("boss", "All", {"None", "", ""})};  // message 449
  // Both ways of saving run into the failed check and bring the form back. With the cancel added
  // below that makes three visits, and the last message is the cancel's 453, not the check's 449.
  fill().results = {kFormSave, kFormSaveKey};
  int16_t t = open_db();
  // The second pass of the loop fixes nothing but the row is still wrong: cancel ends it.
  fill().results.push_back(kFormCancel);
  EXPECT_EQ(protect_table_command(t, ProtectChoice::OwnerPassword), -1);
  EXPECT_EQ(fill().paths.size(), 3u);
  EXPECT_EQ(storage_state().last_message, 453);
}

TEST_F(PasswordMode, MismatchedConfirmationAsksAgain) {
  // The first answer stands and only the confirmation is asked again: "secrte" fails against
  // "secret", and the third answer matches it.
  typed().assign({"secret", "secrte", "secret"});
  fill().results = {kFormSave};
  EXPECT_EQ(protect_table_command(open_db(), ProtectChoice::OwnerPassword), 0);
  EXPECT_TRUE(typed().empty());
  EXPECT_EQ(storage_state().last_message, 454);  // 440 came between the two tries
  uint8_t k[4];
  password_key("secret", k);
  // The key is compared with an explicit length of 4, since it may contain zero bytes.
  EXPECT_EQ(storage_test::slurp(db_).substr(kHdrCipherV9, 4), std::string(reinterpret_cast<char*>(k), 4));
}

TEST_F(PasswordMode, BlankOwnerPasswordRemovesTheCipherAndEveryAuxiliaryPassword) {
  const std::string plain = storage_test::slurp(db_);
  std::vector<uint8_t> aux;
  ASSERT_TRUE(aux_record_build("clerk", kRightsEntry, 0, {3, 3, 3}, &aux).ok());
  uint8_t k[4];
  password_key("secret", k);
  ASSERT_TRUE(rewrite_table_cipher(db_, k, {aux}).ok());
  // Two answers are enough: a blank new password is not asked for a second time.
  typed().assign({"secret", ""});  // the current password, then a blank new one
  EXPECT_EQ(protect_table_command(open_db(), ProtectChoice::OwnerPassword), 0);
  EXPECT_EQ(storage_state().last_message, 445);
  const std::string after = storage_test::slurp(db_);
  EXPECT_EQ(after.substr(kHdrCipherV9, 4), std::string(4, '\0'));
  EXPECT_EQ(after[kHdrAuxPasswords], 0);
  // Protecting and unprotecting must give back the plain file byte for byte, not just a header
  // without a key.
  EXPECT_EQ(after, plain);
}

TEST_F(PasswordMode, WriteProtectedTableCannotBeProtected) {
  int16_t t = open_db();
  // Set in the open table's header only, which is where the command has to look. It must refuse
  // before any form is shown.
  open_table_entry(t)->header[kHdrWriteProtect] = 1;
  EXPECT_EQ(protect_table_command(t, ProtectChoice::OwnerPassword), -1);
  EXPECT_EQ(storage_state().last_message, 326);
  EXPECT_TRUE(fill().paths.empty());
  release_table(t);
}

TEST(RestructureRights, NewFieldsAndKeyFields) {
  std::vector<uint8_t> head(24, 0);
  head[kAuxTableRights] = kRightsEntry;
  std::vector<uint8_t> old = head;
  // One byte per field follows the 24 byte head, in the order of old_names.
  old.insert(old.end(), {0, 1, 0, 3});  // Id none, Name read-only, Secret none, Qty all
  const std::vector<std::string> old_names = {"Id", "Name", "Secret", "Qty"};
  // keys is the number of leading fields of the new table that form its key.
  struct Case { const char* name; std::vector<std::string> names; int keys; std::vector<uint8_t> want; };
  const Case cases[] = {
    {"unchanged, not keyed", old_names, 0, {0, 1, 0, 3}},
    {"Id is a key field: none becomes read-only", old_names, 1, {1, 1, 0, 3}},
    {"a new field gets all rights", {"Id", "Name", "Added", "Secret", "Qty"}, 0, {0, 1, 3, 0, 3}},
    {"a dropped field takes its right along", {"Name", "Qty"}, 1, {1, 3}},
    {"names match without regard to case", {"SECRET", "qty"}, 0, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rights follow the field's name, not its position: with "Added" put in third place, {0, 1, 0,
    // 3} becomes {0, 1, 3, 0, 3}. A key field is raised from none to read-only, but a right of 1
    // stays 1.
    std::vector<std::vector<uint8_t>> got = restructure_map_field_names({old}, old_names, c.names, c.keys);
    ASSERT_EQ(got.size(), 1u);
    // The head must come through unchanged; only the bytes per field may differ.
    std::vector<uint8_t> want = head;
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(got[0], want);
  }
}

}  // namespace
