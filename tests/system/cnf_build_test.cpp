// tests/system/cnf_build_test.cpp: the builder of the resource file, run as
// the build runs it, on copies of the text source: what it makes, and the
// source it refuses with file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "system/cnf.h"
#include "system/cnf_format.h"
#include "system/config_layout.h"
#include "system/system_state.h"
#include "tests/support/cnf_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::CnfBytes;

// Line ends are dropped here and put back by write_lines. A file that cannot be opened reads as no
// lines.
std::vector<std::string> read_lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Rewrites the whole file and ends each entry with a newline, so an entry that contains newlines
// itself becomes several lines of the source.
void write_lines(const fs::path& p, const std::vector<std::string>& lines) {
  std::ofstream out(p, std::ios::trunc);
  for (const std::string& l : lines) out << l << '\n';
}

// One change to a copy of the source.
enum class Edit { Append, Replace, Drop, RemoveFile };

// Append adds line (making the file when missing); Replace and Drop change
// the first line starting with find. Answers the number of the line changed.
int edit_source(const fs::path& dir, Edit op, const char* file, const std::string& find, const std::string& line) {
  // Answers count lines from 1, as the builder's messages do. Removing files answers 0, since no
  // line is left to name, and a find text that matches nothing records a test failure and answers
  // -1.
  fs::path p = dir / file;
  if (op == Edit::RemoveFile) {
    // A "*" in the name removes every file it matches (name prefix and suffix).
    std::string name = file;
    size_t star = name.find('*');
    if (star == std::string::npos) {
      fs::remove(p);
      return 0;
    }
    std::string head = name.substr(0, star), tail = name.substr(star + 1);
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      // The length check keeps prefix and suffix from sharing characters. For "messages*.tsv" a
      // name needs at least 8 + 4 = 12 characters, so "messages.tsv" itself matches, with nothing
      // in place of the star.
      if (n.size() >= head.size() + tail.size() && n.compare(0, head.size(), head) == 0 &&
          n.compare(n.size() - tail.size(), tail.size(), tail) == 0)
        fs::remove(e.path());
    }
    return 0;
  }
  std::vector<std::string> lines = fs::exists(p) ? read_lines(p) : std::vector<std::string>{};
  if (op == Edit::Append) {
    lines.push_back(line);
    write_lines(p, lines);
    return int(lines.size());
  }
  // The match must stand at the start of the line, and callers include the tab in find: "2\t"
  // finds the row of number 2 but neither row 12 nor row 20.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(find, 0) == 0) {
      if (op == Edit::Replace) lines[i] = line; else lines.erase(lines.begin() + long(i));
      write_lines(p, lines);
      return int(i + 1);
    }
  ADD_FAILURE() << "no line " << find << " in " << file;
  return -1;
}

// Shorthand for the Append edit, for tests that do not need the line number to check an error
// message.
int append_row(const fs::path& dir, const char* file, const std::string& line) {
  return edit_source(dir, Edit::Append, file, "", line);
}

// Each test works on its own copy of the text source in src, with the built file written beside it
// in the temporary directory. The loaded resource file lives in the global system state, so that
// state is reset before the test and the file closed after it.
class CnfBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::system_reset_for_tests();
    test_support::copy_cnf_source(src());
  }
  void TearDown() override { sys::cnf_close(); }
  fs::path src() const { return dir_.path() / "src"; }
  // Reads src afresh at each call, so a test edits first and builds afterwards, and may build more
  // than once.
  test_support::BuildRun build() { return test_support::run_cnf_build(src(), dir_.path()); }
  test_support::TempDir dir_;
};

// The copied source is unchanged here, so the result must equal, byte for byte, the file the build
// made. The remaining checks read the header at fixed offsets, without the loader.
TEST_F(CnfBuild, MakesTheFileTheBuildMadeEveryTime) {
  test_support::BuildRun a = build();
  ASSERT_EQ(a.exit_code, 0) << a.output;
  EXPECT_EQ(a.output, "");
  EXPECT_EQ(a.image, test_support::built_cnf());
  // A second build over the first result: time, directory order or leftover state must not reach
  // the bytes.
  EXPECT_EQ(build().image, a.image) << "the same source gives the same bytes";
  // The header's u32 at offset 4 equals the size of the whole file, so no bytes follow the last
  // entry.
  EXPECT_EQ(test_support::cnf_u32_at(a.image, 4), a.image.size()) << "entries are packed after the header";
  EXPECT_EQ(test_support::cnf_u16_at(a.image, 24), sys::cnf_header_checksum(a.image.data()));
  // The label takes the 16 bytes from offset 8 up to 24, where the checksum read above begins.
  EXPECT_TRUE(std::equal(a.image.begin() + 8, a.image.begin() + 24, sys::kCnfLabel));
  // Once the build has succeeded, nothing may be left under the temporary name.
  EXPECT_FALSE(fs::exists(dir_.path() / "BUILT.CNF.tmp"));
}

// Files named messages_*.tsv are taken in with no list to register them in. The rows here leave a
// gap between 750 and 1200 on purpose, to show what a number without a row answers.
TEST_F(CnfBuild, FurtherMessageFilesJustAddRows) {
  // The first append makes the file, so its first line is a comment the builder has to skip.
  append_row(src(), "messages_extra.tsv", "# more messages");
  append_row(src(), "messages_extra.tsv", "750\t11\t-7\tTable #?$ is busy");
  append_row(src(), "messages_more.tsv", "1200\t10\t32767\tLast one");
  test_support::BuildRun r = build();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The order matters to the checks below: the image is opened first, then cnf_load_tables fills
  // the tables that message_text and its companions answer from.
  ASSERT_TRUE(sys::cnf_open_memory(r.image, "X").ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  // Numbers start at 0, so a highest number of 1200 makes 1201 entries.
  EXPECT_EQ(sys::message_count(), 1201) << "the table reaches the highest number";
  EXPECT_EQ(sys::message_text(750), "Table #?$ is busy");
  EXPECT_EQ(sys::message_class(750), 11);
  EXPECT_EQ(sys::message_error_code(750), -7);
  EXPECT_EQ(sys::message_error_code(1200), 32767);
  EXPECT_EQ(sys::message_class(1200), 10);
  EXPECT_EQ(sys::message_text(751), "");
  // A number without a row reads as an empty text of class 2.
  EXPECT_EQ(sys::message_class(751), 2);
}

TEST_F(CnfBuild, SmallSourcesStillMake820Messages) {
  test_support::BuildRun r = build();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Takes the count from the first two bytes of entry 29 in the image itself, so the check does
  // not lean on the loader.
  EXPECT_EQ(test_support::cnf_u16_at(test_support::cnf_entry(r.image, 29), 0), 820);
}

TEST_F(CnfBuild, TextsOfLengthZeroAnd255SurviveTheFile) {
  // The source text is 256 characters long: 255 with the first two turned into backslashes, plus a
  // final z. The escaped pair becomes one byte, which leaves 1 + 253 + 1 = 255, the longest text
  // accepted. This shows that the limit applies after the escapes are resolved.
  std::string long_text(255, 'w');
  long_text[0] = '\\';
  long_text[1] = '\\';  // an escaped backslash: one byte in the file
  long_text.push_back('z');
  // A number, a tab and nothing after it is a valid row with an empty text, not a row with a field
  // too few.
  append_row(src(), "texts.tsv", "200\t");
  append_row(src(), "texts.tsv", ("201\t" + long_text).c_str());
  // Covers the escapes in one row: \t becomes a tab, \x41 the letter A and \n a line feed.
  append_row(src(), "texts.tsv", "202\tTab\\there\\x41\\n");
  test_support::BuildRun r = build();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(sys::cnf_open_memory(r.image, "X").ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  EXPECT_EQ(sys::numbered_text(200), "");
  EXPECT_EQ(sys::numbered_text(201), "\\" + std::string(253, 'w') + "z");
  EXPECT_EQ(sys::numbered_text(201).size(), 255u);
  EXPECT_EQ(sys::numbered_text(202), "Tab\there" "A\n");
}

// Writes a short text and a list of bytes into the record, then looks at the bytes just behind
// each field to show that the neighbours kept their values.
TEST_F(CnfBuild, ConfigurationFieldsLandAtTheirOffsets) {
  edit_source(src(), Edit::Replace, "config.tsv", "348\t", "348\ttext:40\tprinter_setup\tAB\\x01");
  edit_source(src(), Edit::Replace, "config.tsv", "279\t", "279\tbytes\tframe_single\t1 2 3 4 5 6");
  test_support::BuildRun r = build();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(sys::cnf_open_memory(r.image, "X").ok());
  // cnf_open_memory alone makes the configuration record available; cnf_load_tables is not needed
  // for it.
  const uint8_t* c = sys::system_state().cnf.config_record;
  // The explicit length of 6 matters because the expected bytes include NULs: the text is three
  // bytes long and the rest of its field is filled with zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c + 348), 6), std::string("AB\x01\0\0\0", 6));
  // frame_single takes the six bytes 279 to 284, so the seventh byte compared, 0xC9, belongs to
  // the next field and must be unchanged.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c + 279), 7), std::string("\x01\x02\x03\x04\x05\x06\xC9"));
  // The field text:40 at 348 ends at byte 387; 388 and 389 are the first bytes behind it.
  EXPECT_EQ(c[388], ',');
  EXPECT_EQ(c[389], '"');
}

// Every row of the shipped source is a field of the layout table at its
// offset and size, and every field of the table has a row.
TEST_F(CnfBuild, ShippedConfigurationFillsEveryFieldOfTheLayout) {
  ASSERT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "X").ok());
  const uint8_t* c = sys::system_state().cnf.config_record;
  // Three groups of frame characters, six bytes apart; the loop checks the first four bytes of
  // each.
  const int frame_bytes[] = {sys::kCfgFrameChars, sys::kCfgFrameChars + 6, sys::kCfgFrameChars + 12};
  for (int at : frame_bytes)
    for (int i = 0; i < 4; ++i) EXPECT_NE(c[at + i], 0) << at + i;
  EXPECT_EQ(c[sys::kCfgDesktopFillChar], 0xB0);
  EXPECT_EQ(c[sys::kCfgMenuBarColour], 0x70);
  // Reads the shipped source itself rather than the copy in src, and takes the third tab-separated
  // column, the field's name.
  std::ifstream in(fs::path(DUV_SOURCE_DIR) / "resources" / "src" / "config.tsv");
  std::set<std::string> named;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string offset, type, name;
    std::getline(row, offset, '\t');
    std::getline(row, type, '\t');
    std::getline(row, name, '\t');
    named.insert(name);
  }
  // This covers one direction, that each field of the table has a row. The other is kept by the
  // builder, which refuses an unknown name or a wrong offset (see "config unknown name" and
  // "config moved field").
  for (const sys::ConfigFieldInfo& f : sys::kConfigFields) EXPECT_TRUE(named.count(std::string(f.name))) << f.name;
}

// The shipped configuration keeps each working colour a copy of its
// colour-table byte, as a new palette would make it.
TEST_F(CnfBuild, WorkingColoursCopyTheirColourTableBytes) {
  ASSERT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "X").ok());
  const uint8_t* c = sys::system_state().cnf.config_record;
  // The two lists go together by position: byte 2 of the record must equal byte 59, byte 5 must
  // equal byte 65, and so on. A pair has to be added to or removed from both lists, since the loop
  // takes its length from work.
  const int work[] = {2, 3, 5, 6, 7, 9, 10, 11, 12};
  const int from[] = {59, 62, 65, 66, 35, 37, 26, 36, 21};
  for (size_t i = 0; i < std::size(work); ++i) {
    SCOPED_TRACE(work[i]);
    EXPECT_EQ(c[work[i]], c[from[i]]);
  }
}

// One edit that spoils the source and a part of the message it must bring. want is searched for in
// the output, so it may stop early where the rest of the message does not matter.
struct BadSource {
  const char* name;
  Edit op;
  const char* file;
  std::string find;   // see edit_source
  std::string line;
  const char* want;   // a leading "@" stands for "cnf_build: file:line" of the edit
};

// Many rows sit just past a limit: class 9 lies between the valid 8 and 10, message 65535 is one
// above 65534, and a text of 256 bytes is one too long. Rows that drop a line or remove a file
// have no "@", because no edited line is left for the message to name. A Replace must keep the
// rest of its file valid, or another complaint could come first.
const BadSource kBadSources[] = {  // built at start-up: rows hold strings
  {"class 0",               Edit::Append, "messages.tsv", "", "700\t0\t0\tx",       "@: class 0 is not one of 1-8, 10, 11"},
  {"class 9",               Edit::Append, "messages.tsv", "", "700\t9\t0\tx",       "@: class 9 is not one of 1-8, 10, 11"},
  {"class 12",              Edit::Append, "messages.tsv", "", "700\t12\t0\tx",      "@: class 12 is not one of 1-8, 10, 11"},
  {"class 256",             Edit::Append, "messages.tsv", "", "700\t256\t0\tx",     "@: class 256 outside 0 to 255"},
  {"message twice",         Edit::Append, "messages.tsv", "", "295\t2\t0\tagain",   "@: message 295 already given at messages.tsv:"},
  {"message in two files",  Edit::Append, "messages_zz.tsv", "", "295\t2\t0\tx",    "@: message 295 already given at messages.tsv:"},
  {"message 65535",         Edit::Append, "messages.tsv", "", "65535\t2\t0\tx",     "@: message number 65535 outside 0 to 65534"},
  {"error code 32768",      Edit::Append, "messages.tsv", "", "700\t2\t32768\tx",   "@: script error code 32768 outside -32768 to 32767"},
  {"three fields",          Edit::Append, "messages.tsv", "", "700\t2\tx",          "@: expected 4 tab-separated fields, found 3"},
  {"number with letters",   Edit::Append, "messages.tsv", "", "30a\t2\t0\tx",       "@: bad message number \"30a\""},
  {"octal-looking 09 is 9",  Edit::Append, "messages_zz.tsv", "", "09\t2\t0\tx",        "@: message 09 already given at messages_0001.tsv:"},
  {"hex prefix without digits", Edit::Append, "messages.tsv", "", "0x\t2\t0\tx",     "@: bad message number \"0x\""},
  {"text of 256 bytes",     Edit::Append, "texts.tsv", "", "300\t" + std::string(256, 'x'),
                            "@: text of 256 bytes, longer than 255"},
  {"bad escape",            Edit::Append, "texts.tsv", "", "300\tA\\q",             "@: bad escape in \"A\\q\""},
  {"cut hex escape",        Edit::Append, "texts.tsv", "", "300\tA\\x4",            "@: bad escape in \"A\\x4\""},
  {"text twice",            Edit::Append, "pool.tsv", "", "80\tJan",                "@: text 80 given twice"},
  {"NUL in a choice",       Edit::Append, "choices.tsv", "", "9\ta\\x00b",          "@: a NUL byte in a text that ends at NUL"},
  {"default over max",      Edit::Replace, "params.tsv", "2\t", "2\tSTACK\t256\t32000\t32001", "@: default 32001 outside its range 256 to 32000"},
  {"default under min",     Edit::Replace, "params.tsv", "2\t", "2\tSTACK\t256\t32000\t255",   "@: default 255 outside its range 256 to 32000"},
  {"minimum above maximum", Edit::Replace, "params.tsv", "2\t", "2\tSTACK\t300\t200\t250",     "@: minimum above maximum"},
  {"maximum past 32 bits",  Edit::Replace, "params.tsv", "2\t", "2\tSTACK\t0\t4294967296\t1",  "@: maximum 4294967296 outside 0 to 4294967295"},
  {"name of a switch",      Edit::Replace, "params.tsv", "2\t", "2\tSYSTEM\t0\t9\t1",          "@: item name SYSTEM is taken by a start-up switch or keyword"},
  {"name of a keyword",     Edit::Replace, "params.tsv", "2\t", "2\tSORT\t0\t9\t1",            "@: item name SORT is taken by a start-up switch or keyword"},
  {"name of the drive map", Edit::Replace, "params.tsv", "2\t", "2\tDRIVES\t0\t9\t1",          "@: item name DRIVES is taken by a start-up switch or keyword"},
  {"lower-case name",       Edit::Replace, "params.tsv", "2\t", "2\tStack\t0\t9\t1",           "@: item name \"Stack\" is not 1 to 10 upper-case letters and digits"},
  {"name of 11",            Edit::Replace, "params.tsv", "2\t", "2\tABCDEFGHIJK\t0\t9\t1",     "@: item name \"ABCDEFGHIJK\" is not 1 to 10"},
  {"empty name",            Edit::Replace, "params.tsv", "2\t", "2\t\t0\t9\t1",                "@: item name \"\" is not 1 to 10"},
  {"name twice",            Edit::Replace, "params.tsv", "2\t", "2\tHEAP\t0\t9\t1",            "item name HEAP given twice"},
  {"index 60",              Edit::Append, "params.tsv", "", "60\tX\t0\t1\t0",                 "@: parameter index 60 outside 0 to 59"},
  {"index twice",           Edit::Append, "params.tsv", "", "5\tEXTRA\t0\t1\t0",              "@: parameter 5 given twice"},
  {"row missing",           Edit::Drop, "params.tsv", "59\t", "",                      "params.tsv: no row for parameter 59"},
  {"config overlap",        Edit::Append, "config.tsv", "", "5\tu8\tx\t1",          "@: field x overlaps work_colour_from_65"},
  {"config past the end",   Edit::Append, "config.tsv", "", "1325\tu16\tx\t1",      "@: field x runs past byte 1325"},
  {"config text too long",  Edit::Append, "config.tsv", "", "1100\ttext:3\tx\tabc", "@: text \"abc\" does not fit text:3 with its NUL"},
  {"config unknown type",   Edit::Append, "config.tsv", "", "1100\tu32\tx\t1",      "@: unknown field type u32"},
  {"config u8 of 256",      Edit::Append, "config.tsv", "", "1100\tu8\tx\t256",     "@: u8 value 256 outside 0 to 255"},
  {"config two chars",      Edit::Append, "config.tsv", "", "1100\tchar\tx\tab",    "@: char value \"ab\" is not one character"},
  {"config empty bytes",    Edit::Append, "config.tsv", "", "1100\tbytes\tx\t ",    "@: bytes field without a value"},
  {"config unknown name",   Edit::Append, "config.tsv", "", "1100\tu8\tspare\t1",    "@: field spare is not in the configuration record's layout"},
  {"config moved field",    Edit::Replace, "config.tsv", "295\t", "306\tu8\tscroll_track\t1", "@: field scroll_track belongs at offset 295 with 1 bytes"},
  {"config field too long", Edit::Replace, "config.tsv", "296\t", "296\tu16\tscroll_mark\t1", "@: field scroll_mark belongs at offset 296 with 1 bytes"},
  {"config u16 too big",    Edit::Append, "config.tsv", "", "1100\tu16\tx\t65536",  "@: u16 value 65536 outside 0 to 65535"},
  {"no message 295",        Edit::Drop, "messages.tsv", "295\t", "",         "no row for message 295"},
  {"no message files",      Edit::RemoveFile, "messages*.tsv", "", "",             "no messages*.tsv file"},
  {"menu number 100",       Edit::Append, "menus.tsv", "", "menu\t100",              "@: menu number 100 is not below 100"},
  {"menu twice",            Edit::Append, "menus.tsv", "", "menu\t83",               "@: menu 83 given twice"},
  {"no menus file",         Edit::RemoveFile, "menus.tsv", "", "",                "menus.tsv: cannot be read"},
  {"collation set order",   Edit::Replace, "collation_tables.txt", "set intl", "set swedfin", "@: expected the set intl"},
  {"collation set missing", Edit::Drop, "collation_tables.txt", "set intl", "",    "the set before this one does not hold 1536 bytes"},
  {"collation bad digit",   Edit::Append, "collation_tables.txt", "", "0g",           "@: not a lower-case hexadecimal byte"},
  {"collation odd digits",  Edit::Append, "collation_tables.txt", "", "000",          "@: odd number of hexadecimal digits"},
  {"no collation file",     Edit::RemoveFile, "collation_tables.txt", "", "",         "collation_tables.txt: cannot be read"},
  {"built-in lower case",   Edit::Append, "builtins.tsv", "", "Zed\t0\t0x40",         "@: name \"Zed\" is not 1 to 31 upper-case letters and digits"},
  {"built-in digit first",  Edit::Append, "builtins.tsv", "", "1ZED\t0\t0x40",        "@: name \"1ZED\" is not 1 to 31"},
  {"built-in of 32",        Edit::Append, "builtins.tsv", "", std::string(32, 'Z') + "\t0\t0x40", "@: name \"ZZZZ"},
  {"built-in name twice",   Edit::Append, "builtins.tsv", "", "ABS\t170\t0x40",        "@: name ABS given twice"},
  {"built-in number twice", Edit::Append, "builtins.tsv", "", "ZED\t0\t0x40",          "@: built-in number 0 given twice"},
  {"built-in number 179",   Edit::Append, "builtins.tsv", "", "ZED\t179\t0x40",        "@: built-in number 179 outside 0 to 178"},
  {"built-in opcode 3Fh",   Edit::Append, "builtins.tsv", "", "ZED\t9\t0x3F",          "@: opcode 0x3F outside 64 to 241"},
  {"built-in two fields",   Edit::Append, "builtins.tsv", "", "ZED\t9",                "@: expected 3 tab-separated fields, found 2"},
  {"no built-ins file",     Edit::RemoveFile, "builtins.tsv", "", "",                 "builtins.tsv: cannot be read"},
  {"keyword lower case",    Edit::Append, "keywords.tsv", "", "If\t0\t0\t10",        "@: keyword \"If\" is not 1 to 31 upper-case letters and digits"},
  {"keyword twice",         Edit::Append, "keywords.tsv", "", "IF\t0\t0\t10",        "@: keyword IF given twice"},
  {"keyword empty handler", Edit::Append, "keywords.tsv", "", "ZED\t0\t0\t8",        "@: statement entry 8 has no handler"},
  {"keyword entry 101",     Edit::Append, "keywords.tsv", "", "ZED\t0\t0\t101",      "@: statement entry 101 outside 0 to 100"},
  {"sub-dispatch past 39",  Edit::Append, "keywords.tsv", "", "ZED\t0\t40\t59",      "@: a sub-dispatched statement's opcode is 0 to 39"},
  {"key code past 16 bits", Edit::Append, "keywords.tsv", "", "ZED\t32\t0x1A\t-32769", "@: key code -32769 outside -32768 to 32767"},
  {"list word unknown",     Edit::Append, "keywords.tsv", "", "ZED\t81\t0x5E\tON MAYBE", "@: \"MAYBE\" is no reserved word of reserved.tsv"},
  {"list too long",         Edit::Append, "keywords.tsv", "", "ZED\t81\t0x5E\tON OFF ON", "@: a word list of class 81 holds 1 to 2 words"},
  {"descriptors too few",   Edit::Append, "keywords.tsv", "", "ZED\t50\t0xEE\t1/0/-",  "@: class 50 takes 2 descriptors"},
  {"descriptor shape",      Edit::Append, "keywords.tsv", "", "ZED\t49\t0xEC\t1-0",    "@: descriptor \"1-0\" is not kind/form/word"},
  {"descriptor kind 16",    Edit::Append, "keywords.tsv", "", "ZED\t49\t0xEC\t16/0/-", "@: operand kind 16 outside 0 to 15"},
  {"descriptor word",       Edit::Append, "keywords.tsv", "", "ZED\t49\t0xEC\t1/0/ZZZ", "@: \"ZZZ\" is no reserved word of reserved.tsv"},
  {"reserved number 241",   Edit::Append, "reserved.tsv", "", "241\tZED",             "@: reserved-word number 241 outside 0 to 240"},
  {"reserved twice",        Edit::Append, "reserved.tsv", "", "0\tZED",               "@: number 0 given twice"},
  {"reserved lower case",   Edit::Append, "reserved.tsv", "", "230\tzed",             "@: word \"zed\" is not 1 to 31 upper-case letters and digits"},
  {"no keywords file",      Edit::RemoveFile, "keywords.tsv", "", "",                 "keywords.tsv: cannot be read"},
};

// Each row is tried on a source of its own, so the one edit is the only thing wrong with it, and
// SCOPED_TRACE names the row when a check fails.
TEST_F(CnfBuild, RefusesBadSourceWithFileAndLine) {
  for (const BadSource& c : kBadSources) {
    SCOPED_TRACE(c.name);
    // The directory is emptied before the copy because some rows add files: messages_zz.tsv from
    // one row, left in place, would spoil the source for the rows after it.
    fs::remove_all(src());
    test_support::copy_cnf_source(src());
    int line = edit_source(src(), c.op, c.file, c.find, c.line);
    std::string want = c.want;
    if (want[0] == '@') want = "cnf_build: " + std::string(c.file) + ":" + std::to_string(line) + want.substr(1);
    test_support::BuildRun r = build();
    // Exit code 1 means a refused source; a wrong call of the program gives 2 (see
    // WithoutItsTwoArgumentsItShowsUsage).
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find(want), std::string::npos) << r.output;
    // No build succeeds in this test's directory, so a BUILT.CNF found here could come only from a
    // source that should have been refused.
    EXPECT_FALSE(fs::exists(dir_.path() / "BUILT.CNF")) << "no file from a refused source";
  }
}

// The counterpart of kBadSources: values that stand exactly on a limit must pass. All the edits go
// into one source and one build, so a single refused row fails the whole test, and the builder's
// output names it.
TEST_F(CnfBuild, AcceptsEveryValidClassAndTheLimitsOfItsFields) {
  append_row(src(), "messages.tsv", "900\t1\t-32768\ta");
  // Class 1 is used by message 900 above; the others go to 900 plus the class, so class 11 is
  // message 911. Class 9 is left out because the builder refuses it.
  for (int klass : {2, 3, 4, 5, 6, 7, 8, 10, 11})
    append_row(src(), "messages.tsv", (std::to_string(900 + klass) + "\t" + std::to_string(klass) + "\t0\tb").c_str());
  // Numbers are hexadecimal with 0x and decimal otherwise, even with a leading zero: 0x400 is
  // message 1024, 0760 is 760 and not octal 496, -010 is -10, 0x3F0 is 1008 and -0x10 is -16.
  append_row(src(), "messages.tsv", "0x400\t2\t0\thex");
  append_row(src(), "messages.tsv", "0760\t2\t-010\tleading zeros are decimal");
  append_row(src(), "messages.tsv", "0x3F0\t2\t-0x10\tnegative hex");
  // One append with newlines inside, which write_lines turns into three source lines: the menu,
  // its table and one item. Menu 99 is the highest number accepted.
  append_row(src(), "menus.tsv", "menu\t99\ntable\ttop\nitem\t~Last\t-\t-\t-");
  // The default equals the maximum, which is still inside the range; 32001 is refused in
  // kBadSources.
  edit_source(src(), Edit::Replace, "params.tsv", "2\t", "2\tSTACK\t256\t32000\t32000");
  append_row(src(), "texts.tsv", "65534\tlast");
  test_support::BuildRun r = build();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(sys::cnf_open_memory(r.image, "X").ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  EXPECT_EQ(sys::message_class(911), 11);
  EXPECT_EQ(sys::message_error_code(900), -32768);
  EXPECT_EQ(sys::message_text(1024), "hex");
  EXPECT_EQ(sys::message_text(760), "leading zeros are decimal");
  EXPECT_EQ(sys::message_error_code(760), -10);
  EXPECT_EQ(sys::message_text(1008), "negative hex");
  EXPECT_EQ(sys::message_error_code(1008), -16);
  // param_word takes a byte offset, not an index: parameter 2 at four bytes each stands at 2 * 4 =
  // 8.
  EXPECT_EQ(sys::param_word(8), 32000u);
  EXPECT_EQ(sys::numbered_text(65534), "last");
  EXPECT_FALSE(sys::system_state().cnf.menu_resources[99].empty());
}

// The same source with the line ends of DOS must give clean texts: a carriage return left in place
// would make the first choice "Yes\r" and fail the comparison below.
TEST_F(CnfBuild, AcceptsCrlfLinesAndComments) {
  std::vector<std::string> lines = read_lines(src() / "choices.tsv");
  // Binary mode writes the "\r\n" exactly as given, with no translation of line ends.
  std::ofstream out(src() / "choices.tsv", std::ios::binary | std::ios::trunc);
  for (const std::string& l : lines) out << l << "\r\n";
  // The blank line, the comment and the new row end in "\r\n" too, so a line holding just a
  // carriage return has to count as blank.
  out << "\r\n# a comment\r\n5\tFive\r\n";
  // Closing flushes the buffered lines to the file; the builder is another process and would
  // otherwise read a shortened source.
  out.close();
  test_support::BuildRun r = build();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(sys::cnf_open_memory(r.image, "X").ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  const auto& choices = sys::system_state().cnf.choice_texts;
  // The highest number is 5, so the list has 6 entries, and number 4, which has no row, is an
  // empty one.
  ASSERT_EQ(choices.size(), 6u);
  EXPECT_EQ(choices[0], "Yes");
  EXPECT_EQ(choices[4], "") << "numbers without a row are empty";
  EXPECT_EQ(choices[5], "Five");
}

// Each text begins with its own three digits, 100 to 399, followed by 252 letters, which makes 255
// bytes. The texts have to differ: if equal ones were stored once, the pool would stay small and
// the limit would not be reached.
TEST_F(CnfBuild, RefusesAMessagePoolPastItsOffsets) {
  // 300 different texts of 255 bytes need 76,500 bytes; u16 offsets reach 65,535.
  for (int i = 0; i < 300; ++i)
    append_row(src(), "messages_big.tsv", std::to_string(1000 + i) + "\t2\t0\t" + std::to_string(100 + i) + std::string(252, 'm'));
  test_support::BuildRun r = build();
  EXPECT_EQ(r.exit_code, 1);
  // The message names no file or line, because the size belongs to the pool as a whole and not to
  // one row.
  EXPECT_NE(r.output.find("cnf_build: messages: the pool passes its 64 KB offsets"), std::string::npos) << r.output;
}

// Rows the code relies on: every message number its constants name has a row,
// so none would show an empty text; a missing one is named and refused.
TEST_F(CnfBuild, RefusesAMessageTheCodeNamesWithoutARow) {
  const fs::path uses = test_support::built_message_uses();
  ASSERT_TRUE(fs::exists(uses));
  // A run with nothing dropped comes first: the list passes with the full source, and it adds
  // nothing to the image, which equals the one built by the normal build.
  test_support::BuildRun whole = test_support::run_cnf_build(src(), dir_.path(), uses);
  ASSERT_EQ(whole.exit_code, 0) << whole.output;
  EXPECT_EQ(whole.image, test_support::built_cnf());
  // named is the number with the constant's name in brackets, as the builder prints it.
  struct Dropped { const char* file; const char* row; const char* named; };
  const Dropped cases[] = {
      {"messages_compile.tsv", "155\t", "155 (compiler::kErrPositionMissing)"},
      {"messages_compile.tsv", "58\t", "58 (compiler::kErrWordMissing)"},
      {"messages_0001.tsv", "4\t", "4 (sys::kMessageInternalError)"},
  };
  for (const Dropped& c : cases) {
    SCOPED_TRACE(c.named);
    // Copying again puts back the row that the round before dropped, so each round lacks one
    // message and the output names that one first.
    test_support::copy_cnf_source(src());
    edit_source(src(), Edit::Drop, c.file, c.row, "");
    test_support::BuildRun r = test_support::run_cnf_build(src(), dir_.path(), uses);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find(std::string("messages used by the code without a row: ") + c.named), std::string::npos)
        << r.output;
    // A refused build hands back no image, so an incomplete file cannot be mistaken for a result.
    EXPECT_TRUE(r.image.empty());
  }
  const fs::path bad = dir_.path() / "bad_uses.tsv";
  // A line of the list needs a number, a tab and a name; here a space stands in place of the tab.
  // The source is copied anew afterwards, so the list is the one thing wrong.
  write_lines(bad, {"155 no tab"});
  test_support::copy_cnf_source(src());
  EXPECT_NE(test_support::run_cnf_build(src(), dir_.path(), bad).output.find("not a number and a name"),
            std::string::npos);
}

TEST_F(CnfBuild, WithoutItsTwoArgumentsItShowsUsage) {
  // The path stands in single quotes so that blanks in it do not split the command, and the usage
  // text is discarded because only the exit code is checked.
  std::string cmd = std::string("'") + DUV_CNF_BUILD_PATH + "' >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // std::system answers a wait status, not the exit code itself, so WEXITSTATUS has to take the
  // code out. A wrong call gives 2, which keeps it apart from the 1 of a refused source.
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
