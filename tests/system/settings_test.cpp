// tests/system/settings_test.cpp: setting numbers, clamps, precedence of the
// override layers, the settings file's keywords and grammar.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "system/cnf.h"
#include "system/settings.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/system/system_fixture.h"

namespace {

using test_support::ScopedEnv;
using test_support::TestMessage;

// Checks how settings text becomes words of the parameter block, from parsing one number up to a
// full run of all layers. Most tests use a small hand-made item table from the Settings fixture,
// so each expected word can be worked out by hand, while the last test opens the built resource
// file instead. Input goes in through the environment, a file in a temporary directory, a command
// line or a direct call, and the result is read back with param_word. Because everything lives in
// sys::system_state(), a test must set up its layers before calling apply_settings, and loops put
// back the state they depend on before each case.
struct NumberCase {
  const char* name;
  const char* text;
  int64_t want;
};
// The upper limit is one 32-bit word. 4194303K is 4294966272 and still fits, while 4194304K is
// exactly 2^32 and comes back as 4294967295 instead of wrapping to 0.
constexpr NumberCase kNumbers[] = {
    {"plain digits", "512", 512},
    {"zero", "0", 0},
    {"K suffix", "512K", 524288},
    {"k suffix", "512k", 524288},
    {"M suffix", "2M", 2097152},
    {"m suffix", "2m", 2097152},
    {"leading blanks", "   64", 64},
    {"largest word", "4294967295", 4294967295},
    {"one past the word saturates", "4294967296", 4294967295},
    {"K past the word saturates", "4194304K", 4294967295},
    {"M past the word saturates", "4096M", 4294967295},
    {"just under the word with K", "4194303K", 4294966272},
    {"many digits saturate", "99999999999999999999999", 4294967295},
};
// The answer is 64 bits wide so that -1 can mean "not a number" while 4294967295 stays a valid
// value. Leading spaces are allowed, but a leading tab is not, and nothing may follow the digits
// and their one suffix.
constexpr NumberCase kBadNumbers[] = {
    {"empty", "", -1},
    {"blanks only", "   ", -1},
    {"suffix alone", "K", -1},
    {"blank before the suffix", "2 M", -1},
    {"two suffixes", "2MK", -1},
    {"trailing blank", "12 ", -1},
    {"other letter", "12G", -1},
    {"sign", "-5", -1},
    {"leading tab", "\t5", -1},
    {"carriage return", "512\r", -1},
};

TEST(ParseSettingNumber, AcceptsDigitsWithOptionalSuffix) {
  for (const auto& c : kNumbers) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::parse_setting_number(c.text), c.want);
  }
}

TEST(ParseSettingNumber, RejectsEverythingElse) {
  for (const auto& c : kBadNumbers) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::parse_setting_number(c.text), c.want);
  }
}

// Gives every test the same four items, so item numbers 1, 2 and 3 in the tests below mean STACK,
// HEAP and FILES.
class Settings : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    // Each entry is a name, a minimum and a maximum. Item 0 is left nameless so that the
    // environment prefix falls back to the program name.
    test_support::load_items({{"", 0, 0}, {"STACK", 100, 5000}, {"HEAP", 0, 4294967295u}, {"FILES", 10, 200}});
    // The "#?$" in message 664 is where the program file name is filled in, which the sort order
    // tests below rely on.
    test_support::load_messages({{664, 3, 0, "unknown sort order in #?$"}, {665, 3, 0, "unknown network type"}});
    // This name forms both the environment prefix, as in DUVSTACK, and the settings file name
    // DUV.S.
    sys::system_state().startup.program_name = "DUV";
  }
  // Items are four bytes apart, so word(3) reads byte offset 12.
  static uint32_t word(int i) { return sys::param_word(unsigned(i) * 4); }
};

struct ClampCase {
  const char* name;
  int item;
  int64_t value;
  uint32_t want;
};
// The value is signed and wider than a word, so -7 is seen as below the range and gives 10. Cut to
// 32 bits first, it would be a huge number and give the maximum of 200.
constexpr ClampCase kClamps[] = {
    {"below the minimum", 1, 99, 100},
    {"at the minimum", 1, 100, 100},
    {"inside", 1, 2500, 2500},
    {"at the maximum", 1, 5000, 5000},
    {"above the maximum", 1, 5001, 5000},
    {"full word range keeps all ones", 2, 4294967295, 4294967295u},
    {"negative becomes the minimum", 3, -7, 10},
};

TEST_F(Settings, ClampKeepsEachItemInItsRange) {
  for (const auto& c : kClamps) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::clamp_system_parameter(c.item, c.value), c.want);
  }
}

TEST_F(Settings, FindPassesOverItemsWhoseValueDoesNotParse) {
  // Starts at -2, which no call here answers, so the 300 below must have been stored by the call.
  int64_t v = -2;
  EXPECT_EQ(sys::find_system_parameter("stack", "300", &v), 1);
  EXPECT_EQ(v, 300);
  // A known name with a bad value gets the same -1 as an unknown name, so a caller can't tell the
  // two apart from the result.
  EXPECT_EQ(sys::find_system_parameter("STACK", "3x", &v), -1);
  EXPECT_EQ(sys::find_system_parameter("NOSUCH", "3", &v), -1);
  // The result tells whether a word was set and is not the item number: FILES is item 3, yet the
  // answer is 1. The value 1000 is clamped to 200 rather than refused.
  EXPECT_EQ(sys::set_system_parameter_by_name("files", "1000"), 1);
  EXPECT_EQ(word(3), 200u);
  EXPECT_EQ(sys::set_system_parameter_by_name("files", "lots"), 0);
  // Still the 200 from the call before, as a value that does not parse leaves the word alone.
  EXPECT_EQ(word(3), 200u);
}

TEST_F(Settings, MergeCarriesEverySetWordIncludingAllOnes) {
  sys::ParameterValues from, to;
  to.value[1] = 7;
  to.value[3] = 9;
  // All ones is a legal HEAP value, so the merge must go by the set flag and can't treat
  // 4294967295 as a mark for "not given".
  EXPECT_EQ(sys::set_system_parameter_by_name("HEAP", "4294967295", &from), 1);
  from.value[3] = 55;  // not marked set: must not be copied
  sys::merge_parameter_values(from, &to);
  EXPECT_EQ(to.value[1], 7u);
  // The target's own 7 survives without gaining a set flag, since the merge marks just what it
  // copies.
  EXPECT_FALSE(to.set[1]);
  EXPECT_EQ(to.value[2], 4294967295u);
  EXPECT_TRUE(to.set[2]);
  EXPECT_EQ(to.value[3], 9u);
}

TEST_F(Settings, EnvironmentPrefixIsItemZeroOrTheProgram) {
  EXPECT_EQ(sys::settings_env_prefix(), "DUV");
  // Naming item 0 makes its name take over from the program name, so the variable looked up
  // becomes ZZSTACK.
  std::strncpy(sys::system_state().cnf.items[0].name, "ZZ", 10);
  EXPECT_EQ(sys::settings_env_prefix(), "ZZ");
  ScopedEnv e("ZZSTACK", "300");
  EXPECT_EQ(sys::environment_setting("ZZ", "STACK"), 300);
  // With no ZZHEAP in the environment the answer is -1, the same as for a value that does not
  // parse.
  EXPECT_EQ(sys::environment_setting("ZZ", "HEAP"), -1);
}

// The file text of each case is applied to a fresh block; the word at the
// byte offset is then compared.
struct FileCase {
  const char* name;
  const char* text;
  // A byte offset into the block, not an item number.
  unsigned offset;
  uint32_t want;
};
constexpr unsigned kStack = 4, kHeap = 8, kFiles = 12;  // items 1, 2 and 3
// Where a STACK row expects 0, nothing was stored: STACK has a minimum of 100, so a stored value
// could not be 0. In "STACK2=300" the name ends at the digit, no equals sign follows, and the line
// is dropped.
constexpr FileCase kFileLines[] = {
    {"plain line", "STACK=300\n", kStack, 300},
    {"lower-case name, blanks around =", "  stack  =  300\n", kStack, 300},
    {"tab before the name", "\tSTACK=300\n", kStack, 300},
    {"CRLF line", "STACK=300\r\nFILES=20\r\n", kFiles, 20},
    {"CRLF, last line without newline", "STACK=300\r\nFILES=20\r", kFiles, 20},
    {"K suffix", "HEAP=512K\n", kHeap, 524288},
    {"clamped above", "STACK=99999\n", kStack, 5000},
    {"clamped below", "STACK=1\n", kStack, 100},
    {"quoted value", "STACK=\"300\"\n", kStack, 300},
    {"comment line skipped", "; STACK=300\nFILES=20\n", kStack, 0},
    {"digit ends the name", "STACK2=300\n", kStack, 0},
    {"no equals sign", "STACK 300\n", kStack, 0},
    {"value not a number", "STACK=lots\n", kStack, 0},
    {"unknown name", "NOSUCH=3\nFILES=30\n", kFiles, 30},
    {"empty lines skipped", "\n\n   \nFILES=40\n", kFiles, 40},
    {"later line wins", "FILES=40\nFILES=50\n", kFiles, 50},
    {"blank ends the token", "FILES=40 50\n", kFiles, 40},
};

// N is deduced from the table, so rows can be added without keeping a count.
template <size_t N>
void apply_each_on_a_fresh_block(const FileCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 240 bytes are 60 words. Without this a row that stores nothing would read the word left by
    // the row before it.
    sys::system_state().cnf.parameter_block.assign(240, 0);
    sys::settings_text_apply(c.text);
    EXPECT_EQ(sys::param_word(c.offset), c.want);
  }
}

TEST_F(Settings, FileLinesSetItemsByName) { apply_each_on_a_fresh_block(kFileLines); }

// SORT and NETTYPE take a number or a name. A text such as 3COM starts with a digit but is not a
// whole number, so it is looked up as a name and gives 2, not 3. After a real number a blank ends
// the value, and the rest of the line is ignored.
constexpr FileCase kKeywordLines[] = {
    {"sweden lower case", "SORT=sweden\n", sys::kParamSortCode, 3},
    {"FINLAND upper case", "SORT = FINLAND\n", sys::kParamSortCode, 3},
    {"blanks before =", "SORT   =FINLAND\n", sys::kParamSortCode, 3},
    {"US", "sort=us\n", sys::kParamSortCode, 0},
    {"ENGLAND", "SORT=England\n", sys::kParamSortCode, 1},
    {"EUROPE", "SORT=EUROPE\n", sys::kParamSortCode, 2},
    {"NORWAY", "SORT=norway\n", sys::kParamSortCode, 4},
    {"sort by number", "SORT=2\n", sys::kParamSortCode, 2},
    {"NETTYPE by number", "NETTYPE=6\n", sys::kParamNetType, 6},
    {"NETTYPE by name", "NETTYPE=banyan\n", sys::kParamNetType, 5},
    {"NETTYPE 3COM is a name, not the number 3", "NETTYPE=3COM\n", sys::kParamNetType, 2},
    {"NETTYPE 3com in lower case", "NETTYPE = 3com\n", sys::kParamNetType, 2},
    {"number then a blank", "NETTYPE=7 ; dec\n", sys::kParamNetType, 7},
    {"number with a K suffix", "SORT=0K\n", sys::kParamSortCode, 0},
    {"NETTYPE OTHER", "NETTYPE=OTHER\n", sys::kParamNetType, 8},
    {"COUNTRY stores nothing", "COUNTRY=46\n", sys::kParamSortCode, 0},
};

TEST_F(Settings, KeywordsSetSortOrderAndNetworkType) { apply_each_on_a_fresh_block(kKeywordLines); }

TEST_F(Settings, UnknownSortNameShowsMessage664WithTheProgramFile) {
  sys::system_state().settings.program_file_name = "APP.DLM";
  sys::settings_text_apply("SORT=KLINGON\n");
  // An unknown name is not passed over: its code of -1 is stored, which reads back as all ones in
  // an unsigned word.
  EXPECT_EQ(sys::param_word(sys::kParamSortCode), 0xFFFFFFFFu);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "unknown sort order in APP.DLM");
}

// 101 letters are one more than a text value may hold, so the token is refused before any name can
// match. The refusal must still end in the message and the all-ones word.
TEST_F(Settings, OverlongKeywordNamesAreToldAsUnknown) {
  struct Case {
    const char* keyword;
    unsigned offset;
    const char* shown;
  };
  for (const Case& c : {Case{"SORT", sys::kParamSortCode, "unknown sort order in "},
                        Case{"NETTYPE", sys::kParamNetType, "unknown network type"}}) {
    SCOPED_TRACE(c.keyword);
    // Cleared so that the text checked below comes from this keyword and not from the one before.
    sys::system_state().box.last_box = {};
    // A valid code to start from, which shows that the failure overwrites the word instead of
    // keeping it.
    sys::set_param_word(c.offset, 3);
    sys::settings_text_apply(std::string(c.keyword) + "=" + std::string(101, 'A') + "\n");
    EXPECT_EQ(sys::param_word(c.offset), 0xFFFFFFFFu);
    ASSERT_FALSE(sys::system_state().box.last_box.lines.empty());
    EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), c.shown);
  }
}

TEST_F(Settings, UnknownNetworkNameShowsMessage665) {
  // A digit followed by a letter is no number, so 6X is tried as a name and must not be stored as
  // 6.
  sys::settings_text_apply("NETTYPE=6X\n");
  EXPECT_EQ(sys::param_word(sys::kParamNetType), 0xFFFFFFFFu);
  sys::settings_text_apply("NETTYPE=PIGEON\n");
  EXPECT_EQ(sys::param_word(sys::kParamNetType), 0xFFFFFFFFu);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "unknown network type");
}

TEST_F(Settings, DirectoryKeywordsAreKeptInTheSecondPass) {
  // The four backslashes in the source are two in the text, and the tokeniser turns each pair into
  // one, which gives C:\NET\SHARE.
  sys::settings_text_apply("SYSTEM=\"C:\\\\NET\\\\SHARE\"\nPRIVATE=/tmp/p\nUSERNAME=ann\n");
  const sys::SettingsState& s = sys::system_state().settings;
  // Stops the test here if one is missing, since the lines below dereference all three.
  ASSERT_TRUE(s.system_value && s.private_value && s.user_value);
  EXPECT_EQ(*s.system_value, "C:\\NET\\SHARE");
  EXPECT_EQ(*s.private_value, "/tmp/p");
  EXPECT_EQ(*s.user_value, "ann");
}

// A shortened path could name a different directory, so 101 characters leave the setting absent,
// while 100 are kept whole.
TEST_F(Settings, OverlongValueIsRefusedNotCut) {
  std::string line = "PRIVATE=" + std::string(101, 'a') + "\n";
  sys::settings_text_apply(line);
  EXPECT_FALSE(sys::system_state().settings.private_value.has_value());
  sys::settings_text_apply("PRIVATE=" + std::string(100, 'a') + "\n");
  ASSERT_TRUE(sys::system_state().settings.private_value.has_value());
  EXPECT_EQ(sys::system_state().settings.private_value->size(), 100u);
}

TEST_F(Settings, MissingFileIsReportedAndChangesNothing) {
  test_support::TempDir dir;
  EXPECT_FALSE(sys::settings_file_read((dir.path() / "NONE.S").string()));
  EXPECT_EQ(word(1), 0u);
}

TEST_F(Settings, SwitchBeatsFileBeatsEnvironment) {
  test_support::TempDir dir;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // apply_settings reads it.
  std::ofstream(dir.path() / "DUV.S") << "STACK=2000\r\nFILES=30\r\n";
  ScopedEnv e1("DUVSTACK", "1000");
  ScopedEnv e2("DUVFILES", "20");
  ScopedEnv e3("DUVHEAP", "64K");
  std::string sdir = dir.str();
  // -S names the directory to search. -STACK3000 has its value joined to the name; the next test
  // gives the value as a separate argument.
  test_support::CommandLine cl({"duv", "-S", sdir.c_str(), "-STACK3000"});
  sys::apply_settings();
  // The three STACK values, 1000, 2000 and 3000, all lie inside 100 to 5000, so clamping can't
  // disguise which layer won.
  EXPECT_EQ(word(1), 3000u);   // environment, file and switch: the switch
  EXPECT_EQ(word(3), 30u);     // environment and file: the file
  EXPECT_EQ(word(2), 65536u);  // environment only
  EXPECT_FALSE(sys::system_state().settings.settings_path.empty());
}

TEST_F(Settings, BadSwitchOrEnvironmentValueLeavesTheWord) {
  ScopedEnv e1("DUVSTACK", "12 K");
  test_support::CommandLine cl({"duv", "-FILES", "many"});
  // Offsets 4 and 12 are STACK and FILES. Both start at values nobody else sets, so any write by a
  // failed layer would show.
  sys::set_param_word(4, 444);
  sys::set_param_word(12, 55);
  sys::apply_settings();
  EXPECT_EQ(word(1), 444u);
  EXPECT_EQ(word(3), 55u);
}

TEST_F(Settings, UnnamedWordsAreNoSettings) {
  // This becomes item 4, with an empty name. The prefix plus an empty name is just DUV, and a
  // switch with an empty name is a bare "-", so both inputs below would hit it if empty names were
  // matched.
  sys::system_state().cnf.items.push_back(sys::CnfSettingsItem{0, 100, {}});
  ScopedEnv e("DUV", "7");
  test_support::CommandLine cl({"duv", "-", "8"});
  sys::apply_settings();
  EXPECT_EQ(word(4), 0u);
}

// A settings-file line with no letters before "=" has an empty name, which
// must not reach an unnamed word either.
TEST_F(Settings, EmptyNameSetsNoUnnamedWord) {
  sys::system_state().cnf.items.push_back(sys::CnfSettingsItem{0, 100, {}});
  int64_t v = 0;
  EXPECT_EQ(sys::find_system_parameter("", "8", &v), -1);
  EXPECT_EQ(sys::set_system_parameter_by_name("", "8"), 0);
  // The name token takes letters only, so "2=10" has an empty name just like "=8".
  for (const char* text : {"=8\n", "  = 9\n", "2=10\n"}) {
    SCOPED_TRACE(text);
    sys::settings_text_apply(text);
    EXPECT_EQ(word(4), 0u);
  }
}

// Some words are settled by apply_settings itself once the layers are in, whatever they held
// before. The block is seeded with other values first so that each of these changes can be seen.
TEST_F(Settings, ApplyRulesAfterTheLayers) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    sys::system_state().cnf.parameter_block.assign(240, 0);
    sys::set_param_word(sys::kParamModeWord, uint32_t(mode));
    sys::set_param_word(sys::kParamPageCacheShare, 40);
    sys::set_param_word(sys::kParamPreloadCode, 1);
    sys::set_param_word(sys::kParamPreloadSecond, 1);
    sys::set_param_word(sys::kParamFreeMemoryThreshold, 0xFFFFFFFFu);
    // The range includes its last word; the checks below look at both ends to catch a loop that
    // stops one short.
    for (unsigned off = sys::kParamCompilerSizesFirst; off <= sys::kParamCompilerSizesLast; off += 4)
      sys::set_param_word(off, 777);
    ScopedEnv vm("dos4gvm", "1");
    test_support::CommandLine cl({"duv"});
    sys::apply_settings();
    EXPECT_EQ(sys::param_word(sys::kParamPageCacheShare), 0u);
    // Mode 1 keeps the 777 it was given, while modes 0 and 2 have the sizes replaced by 1.
    EXPECT_EQ(sys::param_word(sys::kParamCompilerSizesFirst), mode == 1 ? 777u : 1u);
    EXPECT_EQ(sys::param_word(sys::kParamCompilerSizesLast), mode == 1 ? 777u : 1u);
    EXPECT_EQ(sys::param_word(sys::kParamFreeMemory), sys::free_memory_bytes());
    EXPECT_EQ(sys::param_word(sys::kParamPreloadCode), 0u);
    EXPECT_EQ(sys::param_word(sys::kParamPreloadSecond), 0u);
  }
}

// USERNAME is given in all three layers and the switch wins; PRIVATE comes from the file alone and
// SYSTEM from the environment alone, so a later layer that is silent must not erase an earlier
// value.
TEST_F(Settings, DirectorySettingsGatherEnvironmentFileAndSwitch) {
  test_support::TempDir dir;
  std::ofstream(dir.path() / "DUV.S") << "USERNAME=fromfile\nPRIVATE=" << dir.str() << "\n";
  ScopedEnv e1("DUVUSERNAME", "fromenv");
  ScopedEnv e2("DUVSYSTEM", dir.str().c_str());
  std::string sdir = dir.str();
  test_support::CommandLine cl({"duv", "-S", sdir.c_str(), "-USERNAMEfromswitch"});
  sys::apply_settings();
  const sys::SettingsState& s = sys::system_state().settings;
  EXPECT_EQ(s.user_value.value_or(""), "fromswitch");
  EXPECT_EQ(s.private_value.value_or(""), dir.str());
  EXPECT_EQ(s.system_value.value_or(""), dir.str());
  // The winning name must also reach the startup directories, not just the settings state.
  EXPECT_EQ(sys::system_state().startup.dirs.user_name, "fromswitch");
}

// Others see the user name in their messages: a USERNAME with a control
// character, from any layer, is refused aloud and the name before it stays.
TEST_F(Settings, AUserNameWithAControlCharacterIsRefused) {
  const char* refused[] = {"ann\x1b[2J", "\x07", "bell\x7f", "tab\tname"};
  // The refusal has to be written out for the console check below to find it.
  platform::platform_state().console_quiet = false;
  for (const char* value : refused) {
    SCOPED_TRACE(value);
    // Set again for each value, as this is the name that must survive the refusal.
    sys::system_state().startup.dirs.user_name = "login";
    test_support::capture_console();
    const std::string sw = std::string("-USERNAME") + value;
    test_support::CommandLine cl({"duv", sw.c_str()});
    sys::apply_settings();
    EXPECT_EQ(sys::system_state().startup.dirs.user_name, "login");
    EXPECT_NE(test_support::console_text().find("USERNAME holds a control character: it is not used"),
              std::string::npos);
    // The message must not echo the refused text, or the escape character would reach the terminal
    // after all.
    EXPECT_EQ(test_support::console_text().find('\x1b'), std::string::npos);
  }
  sys::system_state().startup.dirs.user_name = "login";
  // The blank and the tilde are the two ends of printable ASCII; the tilde is 0x7E, right below
  // the refused 0x7F.
  test_support::CommandLine cl({"duv", "-USERNAMEann b~"});
  sys::apply_settings();
  EXPECT_EQ(sys::system_state().startup.dirs.user_name, "ann b~") << "printable names pass";
}

// The built resource file's REFRESH item: seconds between refreshes of
// shared images, 0 to 3,600, 3 when nothing sets it; the run's interval
// starts from the block as the layers left it.
class RefreshSetting : public test_support::SystemTest {};

TEST_F(RefreshSetting, TheBuiltResourceFilesItemStartsTheRunsInterval) {
  struct Case {
    const char* what;
    const char* env;        // DUVUVAVREFRESH, null for none
    const char* file_line;  // in DUVUVAV.S, null for none
    const char* switch_value;
    int16_t want;
  };
  const Case cases[] = {
      {"the default", nullptr, nullptr, nullptr, 3},
      {"the environment switches it off", "0", nullptr, nullptr, 0},
      {"the settings file", "5", "REFRESH = 60", nullptr, 60},
      {"the switch wins", "5", "REFRESH = 60", "10", 10},
      {"the longest interval", nullptr, nullptr, "3600", 3600},
      {"clamped to an hour", nullptr, nullptr, "3601", 3600},
      {"a value that does not parse is passed over", "often", nullptr, nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the previous case left. It has to come before the program name and the resource
    // file are set, since those belong to the state it clears.
    reset();
    sys::system_state().startup.program_name = "DUVUVAV";
    ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
    test_support::TempDir dir;
    // The file exists in every case; without a setting it holds just a comment line, which is
    // skipped.
    std::ofstream(dir.path() / "DUVUVAV.S") << (c.file_line ? c.file_line : "; nothing") << "\n";
    ScopedEnv env("DUVUVAVREFRESH", c.env);
    const std::string sdir = dir.str();
    std::vector<std::string> args = {"duvuvav", "-S", sdir};
    if (c.switch_value) args.insert(args.end(), {"-REFRESH", c.switch_value});
    test_support::CommandLine cl(args);
    sys::apply_settings();
    EXPECT_EQ(sys::system_state().settings.refresh_interval, c.want);
    // The word and the interval must agree, also after clamping: 3601 is stored as 3600 in both.
    EXPECT_EQ(sys::param_word(sys::kParamRefreshSeconds), uint32_t(c.want));
  }
}

}  // namespace
