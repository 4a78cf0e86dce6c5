// tests/storage/password_test.cpp: the rights test of auxiliary passwords,
// the texts of rights, the password check of a protected table for master
// and auxiliary passwords against each operation's rights, the prompt, and
// the auxiliary section behind a long sort order name.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "storage/collation.h"
#include "storage/password_aux.h"
#include "storage/password_check.h"
#include "storage/password_protect.h"
#include "storage/password_rights.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_open.h"
#include "tests/storage/sort_fixture.h"

namespace {

using namespace storage;

// Builds just what the rights test reads: a 24 byte head, zero but for the table rights, and one
// byte of rights for each field.
std::vector<uint8_t> record_with(uint8_t table_rights, std::vector<uint8_t> fields) {
  std::vector<uint8_t> r(24, 0);
  r[kAuxTableRights] = table_rights;
  r.insert(r.end(), fields.begin(), fields.end());
  return r;
}

struct SufficientCase {
  const char* name;
  uint8_t table_rights;
  std::vector<uint8_t> fields;
  uint8_t minimum;
  int flags;
  int want;
};

TEST(RightsSufficient, TableOfRightsFlagsAndFieldRights) {
  // Table rights below the minimum fail whatever the flags. With kNeedOneFullField at least one
  // field must be 3, and the other two flags say which lesser rights are tolerated beside it.
  // Without it the same flags ask for such a field to be present: {3, 1} passes for
  // kNeedReadOnlyOk alone and fails for kNeedHiddenOk alone.
  const SufficientCase cases[] = {
    {"rights below the minimum", kRightsEntry, {3, 3}, kRightsInsDel, 0, 0},
    {"rights at the minimum", kRightsEntry, {3, 3}, kRightsEntry, 0, 1},
    {"no test at all", kRightsReadOnly, {0, 0}, 0, 0, 1},
    {"below the minimum whatever the flags", kRightsUpdate, {3}, kRightsEntry, kNeedOneFullField, 0},
    {"full field wanted, all full", kRightsAll, {3, 3}, 0, kNeedOneFullField, 1},
    {"full field wanted, a read-only field not tolerated", kRightsAll, {3, 1}, 0, kNeedOneFullField, 0},
    {"full field wanted, a hidden field not tolerated", kRightsAll, {3, 0}, 0, kNeedOneFullField, 0},
    {"full field and read-only tolerated", kRightsAll, {3, 1}, 0, kNeedOneFullField | kNeedReadOnlyOk, 1},
    {"read-only tolerated but no full field", kRightsAll, {1, 1}, 0, kNeedOneFullField | kNeedReadOnlyOk, 0},
    {"read-only tolerance does not cover hidden", kRightsAll, {3, 0}, 0, kNeedOneFullField | kNeedReadOnlyOk, 0},
    {"hidden tolerance covers read-only too", kRightsAll, {3, 1}, 0, kNeedOneFullField | kNeedHiddenOk, 1},
    {"hidden and read-only, no full field", kRightsAll, {1, 0}, 0, kNeedOneFullField | kNeedHiddenOk, 0},
    {"read-only wanted and present", kRightsAll, {3, 1}, 0, kNeedReadOnlyOk, 1},
    {"read-only wanted, none present", kRightsAll, {3, 3}, 0, kNeedReadOnlyOk, 0},
    {"hidden wanted and present", kRightsAll, {3, 0}, 0, kNeedHiddenOk, 1},
    {"hidden wanted, only read-only", kRightsAll, {3, 1}, 0, kNeedHiddenOk, 0},
    {"hidden wanted beside read-only", kRightsAll, {1, 0}, 0, kNeedHiddenOk, 1},
    {"no fields, full field wanted", kRightsAll, {}, 0, kNeedOneFullField, 0},
  };
  for (const SufficientCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> r = record_with(c.table_rights, c.fields);
    EXPECT_EQ(rights_sufficient(r.data(), c.minimum, c.flags, static_cast<int>(c.fields.size())), c.want);
  }
}

TEST(RightsTexts, ParseAndFormat) {
  struct TableText { const char* text; bool ok; uint8_t code; };
  // A text matches when it begins with a whole name, in any case, so "ReadOnlyX" passes while
  // "Read" and " All" fail. Each code contains the bits of the lesser ones: 1, 3, 7, 15, 31.
  const TableText tables[] = {
    {"All", true, 31}, {"insdel", true, 15}, {"ENTRY", true, 7}, {"Update", true, 3}, {"ReadOnlyX", true, 1},
    {"Al", false, 0}, {"", false, 0}, {"Read", false, 0}, {" All", false, 0},
  };
  for (const TableText& c : tables) {
    SCOPED_TRACE(c.text);
    uint8_t code = 99;
    EXPECT_EQ(parse_table_rights(c.text, &code), c.ok);
    if (c.ok) {
      EXPECT_EQ(code, c.code);
      uint8_t back = 0;
      EXPECT_TRUE(parse_table_rights(format_table_rights(code), &back));
      EXPECT_EQ(back, code);
    }
  }
  // 8 is a single bit of a larger code and no rights code of its own, so it has no text.
  EXPECT_STREQ(format_table_rights(8), "");
  struct FamilyText { const char* text; uint8_t bits; const char* back; };
  // Letters may come in any case and order and unknown ones are skipped, but the text comes back
  // in a fixed order: "sv" gives 12 and then "VS". In "RRRRS" the S is the fifth character and no
  // longer counts.
  const FamilyText families[] = {
    {"FRVS", 15, "FRVS"}, {"sv", 12, "VS"}, {"F", 1, "F"}, {"xRz", 2, "R"}, {"RRRRS", 2, "R"}, {"", 0, ""},
  };
  for (const FamilyText& c : families) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_family_rights(c.text), c.bits);
    EXPECT_EQ(format_family_rights(c.bits), c.back);
  }
  struct FieldText { const char* text; bool ok; uint8_t right; };
  // Blank means all rights, 3, and is the only way to write it, as "All" is refused here. Longer
  // text after a full name is accepted, but an abbreviation is not.
  const FieldText fields[] = {
    {"", true, 3}, {"   ", true, 3}, {"readonly", true, 1}, {"None", true, 0}, {"NONEXYZ", true, 0}, {"All", false, 0}, {"R", false, 0},
  };
  for (const FieldText& c : fields) {
    SCOPED_TRACE(c.text);
    uint8_t r = 99;
    EXPECT_EQ(parse_field_right(c.text, &r), c.ok);
    if (c.ok) {
      EXPECT_EQ(r, c.right);
    }
  }
}

// The prompt's answers, in order; an exhausted list answers Esc.
std::deque<std::string>& answers() {
  static std::deque<std::string> a;
  return a;
}
// One entry for each prompt shown, so its size tells how often the user was asked.
std::vector<std::string>& hints() {
  static std::vector<std::string> h;
  return h;
}
std::vector<std::string>& notices() {
  static std::vector<std::string> n;
  return n;
}
int fake_ask(const char*, const char* hint, std::string* out) {
  // Noted before the answer is chosen, so a prompt that ends in Esc is counted too.
  hints().push_back(hint);
  if (answers().empty()) return kPromptEsc;
  *out = answers().front();
  answers().pop_front();
  return kPromptOk;
}
void fake_notice(const char* text) { notices().push_back(text); }

// A protected table: owner "owner", an auxiliary password per table rights
// code named after it, each with the field rights given.
class PasswordTest : public storage_test::SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    // The three lists are static and would otherwise carry answers and notes over from the test
    // before.
    answers().clear();
    hints().clear();
    notices().clear();
    storage_state().passwords.ask = fake_ask;
    storage_state().passwords.notice = fake_notice;
    table_cipher_install();
  }
  std::string protected_table(const char* name, const std::vector<uint8_t>& field_rights = {3, 3, 3}) {
    int16_t t = table_with(name, {storage_test::sort_record("a", 1, 1)});
    EXPECT_EQ(flush_open_table(t), 0);
    release_table(t);
    std::vector<std::vector<uint8_t>> aux;
    // Each password is also the text of its rights, so parsing it gives the code. The order fixes
    // the record numbers used in later tests: entry is record 2 and readonly record 4.
    for (const char* pw : {"all", "insdel", "entry", "update", "readonly"}) {
      uint8_t code = 0;
      EXPECT_TRUE(parse_table_rights(pw, &code));
      std::vector<uint8_t> r;
      EXPECT_TRUE(aux_record_build(pw, code, kFamilyForms, field_rights, &r).ok());
      aux.push_back(r);
    }
    uint8_t key[4];
    password_key("owner", key);
    // The table is enciphered only after it has been written out and released, because the rewrite
    // works on the file by its path.
    EXPECT_TRUE(rewrite_table_cipher(work_ + name, key, aux).ok());
    return work_ + name;
  }
  // Makes a password known as if it had been typed before, so that a check can pass without a
  // prompt.
  static void know(const char* password) {
    uint8_t k[4];
    password_key(password, k);
    add_known_password(k);
  }
};

TEST_F(PasswordTest, EachPasswordAgainstEachOperationsRights) {
  const std::string db = protected_table("P.DB");
  struct Op { const char* name; uint8_t minimum; };
  const Op ops[] = {{"view", kRightsReadOnly}, {"edit", kRightsUpdate}, {"data entry", kRightsEntry},
                    {"insert and delete", kRightsInsDel}, {"write protect", kRightsAll}};
  struct Pw { const char* text; uint8_t rights; };
  const Pw pws[] = {{"owner", 31}, {"all", 31}, {"insdel", 15}, {"entry", 7}, {"update", 3}, {"readonly", 1}};
  for (const Pw& p : pws)
    for (const Op& o : ops) {
      SCOPED_TRACE(std::string(p.text) + " / " + o.name);
      // Only the password of this round may be known; a stronger one left from an earlier round
      // would let the check pass.
      storage_state().tables.known_passwords.clear();
      know(p.text);
      int16_t t = -1;
      ASSERT_EQ(open_table_default(db, &t), kOpenOk);
      // Comparing the codes as numbers is enough because each contains the lesser ones. The entry
      // password, 7, covers data entry, 7, but not insert and delete, 15.
      const bool enough = p.rights >= o.minimum;
      EXPECT_EQ(check_table_password(t, kAskNever, o.minimum, 0), enough ? kPasswordFine : kPasswordNeeded);
      if (enough) {
        EXPECT_EQ(open_table_entry(t)->table_rights, p.rights);
      }
      notices().clear();
      // The same shortage is reported differently by mode: kAskNever answers silently that a
      // password is needed, while this one shows one notice and says that the rights fall short.
      EXPECT_EQ(check_table_password(t, kAskNoticeRights, o.minimum, 0), enough ? kPasswordFine : kPasswordRightsShort);
      EXPECT_EQ(notices().size(), enough ? 0u : 1u);
      EXPECT_TRUE(hints().empty());  // a known password never prompts
      // Opening an open table again gives the same entry, so it must be released for the next
      // round to start without the rights granted in this one.
      release_table(t);
    }
}

TEST_F(PasswordTest, FieldRightsOfTheAuxiliaryPasswordReachTheOpenTable) {
  // One field of each kind, in order: full, read-only and hidden.
  const std::string db = protected_table("F.DB", {3, 1, 0});
  know("update");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  ASSERT_EQ(check_table_password(t, kAskNever, 0, 0), kPasswordFine);
  const OpenTableEntry* e = open_table_entry(t);
  EXPECT_EQ(e->table_rights, kRightsUpdate);
  EXPECT_EQ(e->family_rights, kFamilyForms);
  EXPECT_EQ(e->fields[0].rights, 3);
  EXPECT_EQ(e->fields[1].rights, 1);
  EXPECT_EQ(e->fields[2].rights, 0);
  std::vector<uint8_t> mask;
  EXPECT_TRUE(build_field_rights_mask(t, &mask));
  // The 14 byte record has its hidden third field in the last four bytes, and only these are
  // masked. The read-only field keeps its 0xFF bytes, since it may still be seen.
  EXPECT_EQ(mask, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  std::vector<uint8_t> rec(14, 0xAB);
  and_with_mask_buffer(mask, rec.data());
  // 0xAB and 0xFF leaves 0xAB in the last byte of the second field; 0xAB and 0 gives 0 in the
  // first byte of the hidden one.
  EXPECT_EQ(rec[9], 0xAB);
  EXPECT_EQ(rec[10], 0);
  // A test needing one full field and no hidden ones refuses this password.
  EXPECT_EQ(check_table_password(t, kAskNever, 0, kNeedOneFullField | kNeedReadOnlyOk), kPasswordNeeded);
  release_table(t);
}

TEST_F(PasswordTest, PromptAnswersTypedPasswords) {
  const std::string db = protected_table("Q.DB");
  struct Case { const char* name; std::vector<std::string> typed; int want; int message; uint8_t rights; };
  // Message 439 stays set even when a later answer is right, so "nope" and then "entry" ends with
  // 439 and rights 7. A password of sixteen characters ends the check at once instead of bringing
  // the prompt back, as a second prompt would have got Esc.
  const Case cases[] = {
    {"owner at once", {"owner"}, kPasswordTyped, 0, 31},
    {"wrong, then an auxiliary one", {"nope", "entry"}, kPasswordTyped, 439, 7},
    {"blank is wrong", {"", "owner"}, kPasswordTyped, 439, 31},
    {"sixteen characters refused", {"0123456789abcdef"}, kPasswordNeeded, 182, 0},
    {"Esc leaves", {}, kPromptEsc, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage_state().tables.known_passwords.clear();
    // Cleared by hand because the state is not reset between cases, and two of them expect no
    // message.
    storage_state().last_message = 0;
    answers().assign(c.typed.begin(), c.typed.end());
    int16_t t = -1;
    ASSERT_EQ(open_table_default(db, &t), kOpenOk);
    EXPECT_EQ(check_table_password(t, kAskPrompt, 0, 0), c.want);
    EXPECT_EQ(storage_state().last_message, c.message);
    if (c.want == kPasswordTyped) {
      EXPECT_EQ(open_table_entry(t)->table_rights, c.rights);
      // One password adds four elements, matching its four key bytes. The wrong answers typed
      // before it must leave nothing behind.
      EXPECT_EQ(storage_state().tables.known_passwords.size(), 4u);
    }
    release_table(t);
  }
  // The prompt is told what to ask, never given a password to show.
  for (const std::string& h : hints()) EXPECT_EQ(h, "Enter password for table.");
}

TEST_F(PasswordTest, InsufficientAuxiliaryPasswordIsNotAcceptedAtThePrompt) {
  const std::string db = protected_table("R.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  // The first password is a valid one for this table, but its rights, 1, are below Entry, 7. The
  // prompt has to come back and accept the second, whose 15 are enough.
  answers().assign({"readonly", "insdel"});
  EXPECT_EQ(check_table_password(t, kAskPrompt, kRightsEntry, 0), kPasswordTyped);
  EXPECT_EQ(open_table_entry(t)->table_rights, kRightsInsDel);
  EXPECT_EQ(hints().size(), 2u);
  release_table(t);
}

TEST_F(PasswordTest, SecondOpenWithoutTestAsksNothingAndPlainTablesNeverAsk) {
  const std::string db = protected_table("S.DB");
  int16_t a = -1, b = -1;
  ASSERT_EQ(open_table_default(db, &a), kOpenOk);
  ASSERT_EQ(open_table_default(db, &b), kOpenOk);
  // Both opens give the same number, yet each needs its own release below.
  ASSERT_EQ(a, b);
  // No password is known here. A check without minimum or flags passes because the table is
  // already open a second time; after a single open the same check prompts.
  EXPECT_EQ(check_table_password(a, kAskPrompt, 0, 0), kPasswordFine);
  EXPECT_EQ(check_table_password(a, kAskNever, kRightsReadOnly, 0), kPasswordNeeded);  // a test still applies
  release_table(a);
  release_table(b);
  int16_t p = table_with("PLAIN.DB", {});
  // A table without a password passes even the strictest demand.
  EXPECT_EQ(check_table_password(p, kAskPrompt, kRightsAll, kNeedOneFullField), kPasswordFine);
  EXPECT_TRUE(hints().empty());
}

TEST_F(PasswordTest, WriteProtectionNeedsAllRights) {
  const std::string db = protected_table("W.DB");
  struct Case { const char* name; std::vector<std::string> typed; int want; uint8_t byte56; };
  // The read-only password opens the table but does not reach All rights. With no further answer
  // the next prompt gets Esc, which the command returns, and the byte on disk stays 0.
  const Case cases[] = {
    {"read-only password refused, then Esc", {"readonly"}, kPromptEsc, 0},
    {"an auxiliary password with All rights", {"all"}, 0, 1},
    {"the owner", {"owner"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage_state().tables.known_passwords.clear();
    answers().assign(c.typed.begin(), c.typed.end());
    int16_t t = -1;
    ASSERT_EQ(open_table_default(db, &t), kOpenOk);
    // Undoes the protection of the case before, in the file as well, so that a byte of 1 can only
    // come from the command below.
    open_table_entry(t)->header[kHdrWriteProtect] = 0;
    ASSERT_EQ(table_write_header(t), 0);
    EXPECT_EQ(write_protect_command(t, true), c.want);
    release_table(t);
    EXPECT_EQ(static_cast<uint8_t>(storage_test::slurp(db)[kHdrWriteProtect]), c.byte56);
  }
}

TEST_F(PasswordTest, ClearingPasswordsMakesEveryTableAskAgain) {
  const std::string db = protected_table("C.DB");
  know("owner");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(check_table_password(t, kAskNever, 0, 0), kPasswordFine);
  clear_passwords_command();
  // The clearing has closed the table, so the number is dead and this first open has no release of
  // its own.
  EXPECT_EQ(open_table_entry(t), nullptr);  // enciphered tables are closed
  EXPECT_EQ(storage_state().last_message, 442);
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(check_table_password(t, kAskNever, 0, 0), kPasswordNeeded);
  release_table(t);
}

TEST_F(PasswordTest, AuxiliarySectionIsFoundBehindEverySortOrderName) {
  for (bool ascii : {true, false}) {
    SCOPED_TRACE(ascii ? "ascii" : "nordan40");
    (void)collation_install(ascii, 4, nullptr, 0);
    const std::string db = protected_table(ascii ? "A.DB" : "N.DB");
    const std::string h = storage_test::slurp(db);
    const uint8_t* u = reinterpret_cast<const uint8_t*>(h.data());
    uint8_t key[4];
    password_key("owner", key);
    std::vector<std::vector<uint8_t>> recs;
    ASSERT_TRUE(aux_records_read(u, h.size(), key, &recs).ok());
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(recs[4].data() + kAuxText)), "readonly");
    EXPECT_EQ(recs[2][kAuxTableRights], kRightsEntry);
    const std::string order = ascii ? "ascii" : "nordan40";
    // The search includes the closing zero byte, so a longer name that merely begins the same way
    // does not match.
    EXPECT_NE(h.find(order + '\0'), std::string::npos);
  }
}

TEST_F(PasswordTest, DamagedAuxiliarySectionsAreRefused) {
  const std::string db = protected_table("D.DB");
  const std::string good = storage_test::slurp(db);
  struct Bad { const char* name; int offset; uint8_t value; const char* what; };
  // The byte at 61 holds the number of auxiliary passwords and is read as signed: 0x80 is -128 and
  // out of range. 100 is a possible count, but that many records do not fit into the header.
  const Bad cases[] = {
    {"negative count", 61, 0x80, "auxiliary password count out of range"},
    {"count past the contents", 61, 100, "password area past the header contents"},
  };
  uint8_t key[4];
  password_key("owner", key);
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a new copy, so the faults do not add up.
    std::string h = good;
    h[static_cast<size_t>(c.offset)] = static_cast<char>(c.value);
    std::vector<std::vector<uint8_t>> recs;
    EXPECT_STREQ(aux_records_read(reinterpret_cast<const uint8_t*>(h.data()), h.size(), key, &recs).what, c.what);
    // A refused section must give no records at all, not the ones read before the error.
    EXPECT_TRUE(recs.empty());
  }
}

}  // namespace
