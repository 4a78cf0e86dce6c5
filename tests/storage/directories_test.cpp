// tests/storage/directories_test.cpp: the working and private directories,
// the engine's paths of names, the family delete and the clean-up at exit.
#include "storage/directories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/storage_state.h"
#include "system/cnf.h"
#include "tests/storage/dir_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace storage;

// The names live in a function-local static that is built on the first call, so this reference is
// valid whatever the order of static initialization. Tests below depend on positions in the list:
// ENTRY is 0 and ANSWER is 2.
const std::vector<std::string>& kTempNames = storage_test::temp_names();

class DirTest : public storage_test::DirsTest {
 protected:
  void SetUp() override {
    DirsTest::SetUp();
    use_directories("work", "priv");
  }
};

TEST_F(DirTest, SetUpMakesBothDirectoriesFullAndEntersTheWorkingOne) {
  EXPECT_EQ(storage_state().dirs.working_dir, work_);
  EXPECT_EQ(storage_state().dirs.private_dir, priv_);
  // The engine records directories with a closing separator, which current_path() leaves off.
  EXPECT_EQ(fs::current_path().string() + "/", work_);
}

TEST_F(DirTest, DosStyleNamesWorkAlike) {
  // Drive D now stands for the test's own directory, so "D:\WORK" has to find "work" on disk
  // whatever its case, with or without a closing backslash.
  platform::set_drive_root('D', dir_.str());
  ASSERT_EQ(set_up_directories("D:\\WORK", "d:\\Priv\\"), 0);
  EXPECT_EQ(storage_state().dirs.working_dir, work_);
  EXPECT_EQ(storage_state().dirs.private_dir, priv_);
  EXPECT_EQ(private_path("D:\\WORK\\customer"), work_ + "CUSTOMER.DB");
  // A trailing dot means an empty extension and still becomes .DB. The name is also a temporary
  // table, so it moves to the private directory although the working one was given.
  EXPECT_EQ(private_path("D:\\work\\answer."), priv_ + "ANSWER.DB");
  touch(work_, {"CUST.DB", "CUST.PX"});
  EXPECT_EQ(delete_table_family_files("D:\\WORK\\CUST"), 1);
  EXPECT_TRUE(listing(work_).empty());
}

TEST_F(DirTest, SetUpRefusesUnusableDirectories) {
  // The result tells which directory was unusable: 17 for the private one, 3 for the working one.
  EXPECT_EQ(set_up_directories(work_, dir_.str() + "/missing"), 17);
  EXPECT_EQ(set_up_directories(dir_.str() + "/missing", priv_), 3);
  std::string deep = dir_.str();
  while (deep.size() < kDirSize) deep += "/dddddddddddddddddddd";
  // The deep directory is really created, so its length is the only reason left for the refusal.
  fs::create_directories(deep);
  EXPECT_EQ(set_up_directories(deep, priv_), 3);  // too long for its record: refused, not cut
}

TEST_F(DirTest, PrivatePathOfNames) {
  struct Case { const char* name; std::string want; };
  // A name goes to the private directory only if it is a temporary table and its extension belongs
  // to a table family, so "answer.txt" stays in the working one. ENTRY may carry a number but not
  // a letter. SAVEVARS is private only with .SC. A name that points to some other directory keeps
  // it, as the last row shows. The file name turns to upper case, and .DB is added if there is no
  // extension.
  const Case cases[] = {
    {"customer",       work_ + "CUSTOMER.DB"},
    {"x.",             work_ + "X.DB"},
    {"orders.px",      work_ + "ORDERS.PX"},
    {"answer",         priv_ + "ANSWER.DB"},
    {"Answer.f1",      priv_ + "ANSWER.F1"},
    {"answer.txt",     work_ + "ANSWER.TXT"},
    {"entry12",        priv_ + "ENTRY12.DB"},
    {"entryx",         work_ + "ENTRYX.DB"},
    {"savevars.sc",    priv_ + "SAVEVARS.SC"},
    {"savevars",       work_ + "SAVEVARS.DB"},
    {"../elsewhere/answer", dir_.str() + "/elsewhere/ANSWER.DB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(private_path(c.name), c.want);
  }
  EXPECT_EQ(private_path(""), "");
  // A name too long for a path gives an empty result, as the empty name does, and not a shortened
  // path.
  EXPECT_EQ(private_path(std::string(250, 'a')), "");
}

TEST_F(DirTest, TableFamilyExtensions) {
  struct Case { const char* ext; int want; };
  // Case is ignored and the leading dot is optional. X takes two more characters, the last of them
  // a hex digit: .X0a and .XGf pass, .X0G and .XF do not. F may stand alone or carry a number, as
  // in .F14, but not 0 and not letters.
  const Case cases[] = {
    {".X0a", 1}, {".XGf", 1}, {".xz1", 1}, {".F14", 1}, {".F0", 0}, {".R", 1}, {".VAl", 1},
    {"DB", 1}, {".db", 1}, {".MB", 1}, {"px", 1}, {".SET", 1}, {".Y09", 1}, {".YG", 0},
    {".XF", 0}, {".X0G", 0}, {".R9", 1}, {".TXT", 0}, {"", 0}, {".", 0}, {".F", 1}, {".FOO", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(is_table_family_extension(c.ext), c.want);
  }
}

TEST_F(DirTest, FixedTemporaryTables) {
  struct Case { const char* name; int want; };
  // ENTRY and KEYVIOL also match with digits after them; the other names must match whole, so
  // LISTS is not LIST. An extension is ignored.
  const Case cases[] = {
    {"ANSWER", 1}, {"answer.db", 1}, {"ENTRY", 1}, {"ENTRY7", 1}, {"ENTRY42", 1}, {"ENTRYA", 0},
    {"KEYVIOL", 1}, {"KEYVIOL3", 1}, {"KEYVIOLS", 0}, {"LIST", 1}, {"LISTS", 0}, {"CUSTOMER", 0},
    {"ENTR", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_fixed_temp_table(c.name), c.want);
  }
  EXPECT_EQ(is_fixed_temp_table("MYTEMP"), 0);
  ASSERT_EQ(temp_name_add("MYTEMP"), 0);
  EXPECT_EQ(is_fixed_temp_table("MYTEMP"), 1);
  EXPECT_EQ(is_fixed_temp_table_fixed_only("MYTEMP"), 0);
  // temp_base marks where the fixed names end and the added ones begin. It stays at 10 after the
  // add, which is why the fixed-only check does not see MYTEMP.
  EXPECT_EQ(storage_state().dirs.temp_base, static_cast<int>(kTempNames.size()));
}

TEST_F(DirTest, TheTemporaryNameListIsBounded) {
  // The loop ends only because duplicates are accepted: each "T" takes a new place until the list
  // is full.
  while (static_cast<int>(storage_state().dirs.temp_names.size()) < kTempNameCapacity)
    ASSERT_EQ(temp_name_add("T"), 0);
  EXPECT_EQ(temp_name_add("ONEMORE"), -1);
  EXPECT_EQ(storage_state().last_message, 625);
}

TEST_F(DirTest, TemporaryTablePaths) {
  EXPECT_EQ(answer_table_path(2), priv_ + "ANSWER.DB");
  // The first argument is a position in the temporary name list, the second the number to append:
  // ENTRY and 3 make ENTRY3. A position past the end, such as 99 above or below, gives an empty
  // path.
  EXPECT_EQ(numbered_temp_table_path(0, 3), priv_ + "ENTRY3.DB");
  EXPECT_EQ(answer_table_path(99), "");
  EXPECT_EQ(path_in_private_dir("merltemp"), priv_ + "merltemp");
}

TEST_F(DirTest, DisplayFormsOfPaths) {
  struct Case { std::string path; std::string want; };
  // The private directory is dropped only for temporary tables. A bare "OTHER" would be looked up
  // in the working directory, so that table keeps its full path. A path outside both directories
  // comes back unchanged, extension included.
  const Case cases[] = {
    {work_ + "CUSTOMER.DB",       "CUSTOMER"},
    {"orders.db",                 "orders"},
    {priv_ + "ANSWER.DB",         "ANSWER"},
    {priv_ + "OTHER.DB",          priv_ + "OTHER.DB"},
    {work_ + "sub/T.DB",          "sub/T.DB"},
    {"D:\\DATA\\T.DB",            "D:\\DATA\\T.DB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_relative_to_workdir(c.path), c.want);
  }
}

TEST_F(DirTest, AFamilyDeleteWithoutATableDeletesNothing) {
  touch(work_, {"CUST.F", "CUST.R1", "CUST.PX"});
  // The .DB file decides whether there is a table at all; without it the result is 0 and the
  // related files stay.
  EXPECT_EQ(delete_table_family_files(work_ + "CUST"), 0);
  EXPECT_EQ(listing(work_), (std::set<std::string>{"CUST.F", "CUST.R1", "CUST.PX"}));
}

TEST_F(DirTest, AFamilyDeleteTakesOnlyTheFamilysFiles) {
  touch(work_, {"CUST.DB", "CUST.PX", "cust.mb", "CUST.F", "CUST.F1", "CUST.X0A", "CUST.Y0A", "CUST.SET",
                "CUST.VAL", "CUST.R", "CUST.FOO", "CUST.TXT", "CUSTOMER.DB", "CUST.XYZW"});
  EXPECT_EQ(delete_table_family_files(work_ + "cust.db"), 1);
  // Files go by exact base name and family extension, in either case: CUSTOMER.DB only begins with
  // the name, and .FOO, .TXT and .XYZW are not family extensions.
  EXPECT_EQ(listing(work_), (std::set<std::string>{"CUST.FOO", "CUST.TXT", "CUSTOMER.DB", "CUST.XYZW"}));
}

TEST_F(DirTest, ATableNameWithWildcardsIsRefusedBeforeAnyDelete) {
  touch(work_, {"CUST.DB", "CAT.DB", "C.PX"});
  for (const char* name : {"C*", "C?ST", "*"}) {
    SCOPED_TRACE(name);
    // Cleared on each pass, so that a message left by the previous name cannot satisfy the check.
    storage_state().last_message = 0;
    EXPECT_EQ(delete_table_family_files(work_ + name), 0);
    EXPECT_EQ(storage_state().last_message, 317);
    EXPECT_EQ(storage_state().last_failure.code, platform::Code::Invalid);
  }
  EXPECT_EQ(listing(work_).size(), 3u);
}

TEST_F(DirTest, TheCleanUpRemovesOnlyTheNumberedVariantsAndFixedTables) {
  touch(priv_, {"ENTRY1.DB", "ENTRY1.PX", "ENTRY12.DB", "ENTRYLOG.DB", "ENTRY.DB", "KEYVIOL3.DB", "KEYVIOLX.DB",
                "ANSWER.DB", "ANSWER.PX", "LIST.DB", "#YQUERY1.DB", "#yquery2.px", "OTHER.DB"});
  touch(work_, {"ANSWER.DB", "ENTRY1.DB"});
  clean_private_directory();
  // ENTRYLOG and KEYVIOLX stay because letters, not digits, follow the base name. The query files
  // go in either case, and the working directory is left alone even where the names are the same.
  EXPECT_EQ(listing(priv_), (std::set<std::string>{"ENTRYLOG.DB", "KEYVIOLX.DB", "OTHER.DB"}));
  EXPECT_EQ(listing(work_), (std::set<std::string>{"ANSWER.DB", "ENTRY1.DB"}));
}

// Editor sessions as the wiring would give them.
struct FakeEditor { int closed_windows = 0; int cleared = 0; int16_t lf = -1; };
// The hooks are plain function pointers and cannot carry a context, so the fakes share their
// counters through this static object.
FakeEditor& fake_editor() { static FakeEditor f; return f; }
int fake_count() { return 2; }
// Slot 0 has window 5 and the file held in lf; slot 1 has -1 throughout, meaning nothing to close.
bool fake_session(int slot, EditorSessionFiles* out) {
  *out = EditorSessionFiles{static_cast<int16_t>(slot == 0 ? 5 : -1), -1, slot == 0 ? fake_editor().lf : int16_t{-1}, -1};
  return true;
}
void fake_close_window(int16_t) { ++fake_editor().closed_windows; }
void fake_clear(int) { ++fake_editor().cleared; }

TEST_F(DirTest, TheExitCleanUpRemovesOnlyWhatThisRunMade) {
  page_cache_setup(storage_test::budget_for_pages(2));
  touch(priv_, {"merltemp", "ED1.T00", "ED22.T00", "LIST.DB", "LIST.PX", "KEYVIOL.DB", "ANSWER.DB", "MINE.DB"});
  touch(work_, {"ED1.T00", "LIST.DB", "merltemp"});
  fake_editor() = FakeEditor{};
  // This file is still open when the clean-up starts, so it has to be closed as well as deleted.
  fake_editor().lf = file_create_shared(priv_ + "ED9.T00", true);
  ASSERT_GT(fake_editor().lf, 0);
  storage_state().editor = EditorSessionHooks{fake_count, fake_session, fake_close_window, fake_clear, nullptr};
  delete_temporary_files();
  // Only slot 0 has a window to close, but both slots are cleared.
  EXPECT_EQ(fake_editor().closed_windows, 1);
  EXPECT_EQ(fake_editor().cleared, 2);
  EXPECT_EQ(file_is_open(priv_ + "ED9.T00"), 0);
  // Unlike clean_private_directory, this clean-up leaves ANSWER.DB in place; LIST, KEYVIOL,
  // merltemp and the ED files are removed.
  EXPECT_EQ(listing(priv_), (std::set<std::string>{"ANSWER.DB", "MINE.DB"}));
  EXPECT_EQ(listing(work_), (std::set<std::string>{"ED1.T00", "LIST.DB", "merltemp"}));
}

int allocated_count = -1;
bool allocated_integrated = false;
void fake_allocate(int n, bool integrated) { allocated_count = n; allocated_integrated = integrated; }

TEST_F(DirTest, TheSetUpTakesTheResourceNamesAllocatesSessionsAndChoosesTheOrder) {
  // The set-up below brings no names of its own, so those of the resource are used, turned to
  // upper case.
  sys::system_state().cnf.temp_table_names = {"answer", "struct"};
  storage_state().editor.allocate = fake_allocate;
  StorageSetup setup;
  setup.editor_sessions = 6;
  setup.integrated = true;
  setup.sort_ascii = false;
  setup.sort_code = 4;
  storage_setup(setup);
  storage_collation_setup(setup);
  EXPECT_EQ(storage_state().dirs.temp_names, (std::vector<std::string>{"ANSWER", "STRUCT"}));
  EXPECT_EQ(allocated_count, 6);
  EXPECT_TRUE(allocated_integrated);
  EXPECT_STREQ(sort_order_name(), "nordan40");
  EXPECT_TRUE(storage_state().dirs.setup_done);
}

// The order in force must be the one whose set the resource reader took by
// the same two parameter words, or tables and stamps disagree.
TEST_F(DirTest, TheSortOrderComesFromTheAsciiFlagAndTheOrderCode) {
  struct Case { uint32_t code; uint32_t ascii; const char* want; };
  // Any non-zero ascii flag wins over the code, as 7 with code 4 shows. Without the flag, codes 0,
  // 1 and 2 all mean intl.
  constexpr Case cases[] = {
    {0, 1, "ascii"}, {3, 1, "ascii"}, {4, 7, "ascii"},
    {0, 0, "intl"},  {1, 0, "intl"},  {2, 0, "intl"}, {3, 0, "swedfin"}, {4, 0, "nordan40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.ascii));
    sys::set_param_word(188, c.code);
    sys::set_param_word(192, c.ascii);
    StorageSetup setup;
    storage_sort_settings(&setup);
    storage_collation_setup(setup);
    EXPECT_STREQ(sort_order_name(), c.want);
    // The order's numeric value must equal the index of the set that the resource reader picks
    // from the same two words.
    EXPECT_EQ(static_cast<int>(sort_order_in_force()), sys::cnf_collation_set_index(c.ascii != 0, static_cast<int>(c.code)));
  }
}

TEST_F(DirTest, NothingIsDeletedBeforeTheSetUpHasRun) {
  // Both files are ones that the exit clean-up removes once the set-up is marked as done, so only
  // this flag protects them here.
  storage_state().dirs.setup_done = false;
  touch(priv_, {"merltemp", "ED1.T00"});
  delete_temporary_files();
  EXPECT_EQ(listing(priv_).size(), 2u);
}

TEST_F(DirTest, WithoutAPrivateDirectoryTheRunMakesItsOwn) {
  std::string tmp = dir_.str() + "/tmp";
  fs::create_directories(tmp);
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  // An empty private name makes the engine create a directory below TMPDIR, which therefore has to
  // point into the test's own directory during this call.
  ASSERT_EQ(set_up_directories(work_, ""), 0);
  ::setenv("TMPDIR", saved.c_str(), 1);
  if (!old) ::unsetenv("TMPDIR");
  std::string made = storage_state().dirs.private_dir;
  EXPECT_EQ(made.rfind(tmp + "/duvpriv.", 0), 0u) << made;
  EXPECT_NE(made, work_);
  touch(made, {"ANSWER.DB", "KEEP.TXT"});
  clean_private_directory();
  EXPECT_TRUE(fs::exists(made));  // something not ours is left: the directory stays
  fs::remove(made + "KEEP.TXT");
  // With KEEP.TXT gone the directory is empty, and the exit clean-up removes the directory itself.
  delete_temporary_files();
  EXPECT_FALSE(fs::exists(made));
}

TEST_F(DirTest, FindFirstAndNextEnumerateDosNames) {
  touch(work_, {"A.DB", "B.DB", "averyverylongname.db", "C.PX"});
  FindRecord rec;
  std::vector<std::string> names;
  // Zero means that the record holds a match, and the same record carries the search from one call
  // to the next. The long name has the right extension but does not fit the DOS 8.3 form, so it is
  // not reported.
  for (int r = find_first_dos_file(work_ + "*.DB", 0, &rec); r == 0; r = find_next_dos_file(&rec)) {
    names.push_back(rec.name);
    EXPECT_EQ(rec.size, 1u);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.DB", "B.DB"}));
  // Finding nothing and searching in a missing directory are told apart by their codes.
  EXPECT_EQ(find_first_dos_file(work_ + "*.ZZ", 0, &rec), platform::kDosNoMoreFiles);
  EXPECT_EQ(find_first_dos_file(work_ + "nodir/*.*", 0, &rec), platform::kDosPathNotFound);
}

TEST_F(DirTest, PatternDeletesSayWhetherAnythingMatched) {
  touch(work_, {"T1.TMP", "T2.TMP", "T.DB"});
  // The result is a yes or no and not a count: two deleted files still give 1.
  EXPECT_EQ(delete_matching_files(work_ + "*.TMP"), 1);
  EXPECT_EQ(delete_matching_files(work_ + "*.TMP"), 0);
  EXPECT_EQ(listing(work_), (std::set<std::string>{"T.DB"}));
}

}  // namespace
