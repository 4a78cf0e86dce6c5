// tests/system/menu_resource_test.cpp: menu resources written, checked and
// read back, the builder's checks of menus.tsv, and the menus the build makes.
#include "system/menu_resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "system/cnf.h"
#include "system/system_state.h"
#include "tests/support/cnf_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::Code;

// Resource words are little-endian, so the low byte comes first: the bytes 0x0C 0x00 read as 12.
// The shift binds tighter than the or, which is why no inner parentheses are needed. Indexing is
// unchecked, so both at and at + 1 must lie inside the vector.
uint16_t word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A negative code means an item without a tag, so has_tag and code keep their defaults; 0 would
// count as a tag. The width follows the text's length, and hot is an index into the text: 1 in
// "Second" marks the "e".
sys::MenuItem item(const char* text, int hot, const char* help, int code, uint16_t submenu = sys::kMenuNoSubmenu) {
  sys::MenuItem it;
  it.text = text;
  it.hot = hot;
  it.width = uint16_t(it.text.size());
  it.help = help;
  if (code >= 0) {
    it.has_tag = true;
    it.code = uint16_t(code);
  }
  it.submenu = submenu;
  return it;
}

// The submenu table comes first and the top table last, the order in which the encoder's output is
// checked below. The submenu argument 0 of "Open" is therefore an index into tables and names sub.
// "Off" combines a tag code, a tag text and the unavailable mark, so one item exercises all three.
sys::MenuTree sample_tree() {
  sys::MenuTree t;
  t.number = 12;
  sys::MenuTable sub{1, {item("First", 0, "the first", 4801), item("Second", 1, "", 4802)}};
  sys::MenuItem sep;
  sep.separator = true;
  sys::MenuItem off = item("Off", 0, "not now", 4803);
  off.unavailable = true;
  off.tag_text = "more";
  sys::MenuTable top{0, {item("Open", 0, "opens the sub", -1, 0), sep, off}};
  t.tables = {sub, top};
  return t;
}

// The sizes are asserted before the loops index into b, so a shorter tree ends the comparison
// instead of being read past its end. A failed ASSERT leaves only this helper; the calling test
// goes on.
void expect_same(const sys::MenuTree& a, const sys::MenuTree& b) {
  ASSERT_EQ(a.number, b.number);
  ASSERT_EQ(a.tables.size(), b.tables.size());
  for (size_t t = 0; t < a.tables.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(a.tables[t].default_item, b.tables[t].default_item);
    ASSERT_EQ(a.tables[t].items.size(), b.tables[t].items.size());
    for (size_t i = 0; i < a.tables[t].items.size(); ++i) {
      const sys::MenuItem& x = a.tables[t].items[i];
      const sys::MenuItem& y = b.tables[t].items[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(x.separator, y.separator);
      EXPECT_EQ(x.text, y.text);
      EXPECT_EQ(x.hot, y.hot);
      EXPECT_EQ(x.width, y.width);
      EXPECT_EQ(x.help, y.help);
      EXPECT_EQ(x.has_tag, y.has_tag);
      EXPECT_EQ(x.code, y.code);
      EXPECT_EQ(x.tag_text, y.tag_text);
      EXPECT_EQ(x.unavailable, y.unavailable);
      EXPECT_EQ(x.submenu, y.submenu);
    }
  }
}

TEST(MenuResource, LaysOutTablesItemsAndTexts) {
  // The encoded form starts with the menu number, a zero word and the index of the last table,
  // followed by one offset word a table. With two tables the offsets end at 6 + 2 * 2 = 10, which
  // is where the first table must start.
  const std::vector<uint8_t> b = sys::menu_resource_encode(sample_tree());
  EXPECT_EQ(word(b, 0), 12);
  EXPECT_EQ(word(b, 2), 0);
  EXPECT_EQ(word(b, 4), 1);  // one submenu table, then the top table
  const size_t sub = word(b, 6), top = word(b, 8);
  EXPECT_EQ(sub, 10u);
  EXPECT_EQ(word(b, sub), 2);      // items
  EXPECT_EQ(word(b, sub + 2), 1);  // default item
  // texts start after the five head words and five columns a item
  const size_t texts = sub + 10 * 3;
  // The first column holds pairs of text offset and width, four bytes an item; help, tag and
  // submenu words follow at two bytes an item each. For n items the columns start at 10, 10 + 4n,
  // 10 + 6n and 10 + 8n from the table, and the texts at 10 + 10n, which is 30 for two items.
  EXPECT_EQ(word(b, sub + 10), 0);  // "First" at the start of the texts
  EXPECT_EQ(word(b, sub + 12), 5);  // its width
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[texts])), "First");
  // "First" and its NUL take six bytes, so the mask follows at texts + 6. It has one digit a
  // character, with a 1 at the hot letter: index 0 of five gives "10000".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[texts + 6])), "10000");  // the hot-key mask
  // Offsets in the columns count from the start of the table's texts, not from the table or the
  // resource, so texts has to be added before the tag is read.
  const size_t tag = texts + word(b, sub + 10 + 6 * 2);
  EXPECT_EQ(word(b, tag), 4801);
  EXPECT_EQ(word(b, sub + 10 + 8 * 2), sys::kMenuNoSubmenu);
  // in the top table: a submenu, a separator, an unavailable item
  EXPECT_EQ(word(b, top + 10 + 8 * 3), 0);
  // With three items the columns start at 10, 22, 28 and 34. The separator is item 1, so its text
  // word is at 14 and its help word at 24, and both carry the separator mark.
  EXPECT_EQ(word(b, top + 10 + 4 * 1), sys::kMenuSeparatorOffset);
  EXPECT_EQ(word(b, top + 10 + 4 * 3 + 2 * 1), sys::kMenuSeparatorOffset);
  EXPECT_EQ(word(b, top + 10 + 6 * 3 + 2 * 0), sys::kMenuNoTag);
  // Being unavailable has no column of its own: it is a bit in the submenu word, set here together
  // with the value for no submenu.
  EXPECT_EQ(word(b, top + 10 + 8 * 3 + 2 * 2), sys::kMenuUnavailableBit | sys::kMenuNoSubmenu);
}

TEST(MenuResource, ReadsBackWhatWasWritten) {
  const sys::MenuTree tree = sample_tree();
  const std::vector<uint8_t> b = sys::menu_resource_encode(tree);
  sys::MenuTree back;
  ASSERT_TRUE(sys::menu_resource_decode(b.data(), b.size(), &back).ok());
  expect_same(tree, back);
  // The count is 2 although the head word holds 1, as that word is the index of the last table.
  EXPECT_EQ(sys::menu_resource_table_count(b), 2);
  EXPECT_EQ(sys::menu_resource_item_count(b, 1), 3);
  // Valid table indexes are 0 and 1. Index 2 answers -1, which keeps a missing table apart from a
  // table with no items.
  EXPECT_EQ(sys::menu_resource_item_count(b, 2), -1);
  sys::MenuItem it;
  ASSERT_TRUE(sys::menu_resource_item(b, 1, 2, &it));
  EXPECT_EQ(it.text, "Off");
  EXPECT_EQ(it.tag_text, "more");
  EXPECT_TRUE(it.unavailable);
  EXPECT_FALSE(sys::menu_resource_item(b, 1, 3, &it));
}

// Each case damages a fresh copy of a good resource in one place, by overwriting a word or by
// cutting the end. All of them must give Code::Corrupt, so it is the text that proves which check
// of the decoder caught the damage.
TEST(MenuResource, RefusesDamagedResources) {
  const std::vector<uint8_t> good = sys::menu_resource_encode(sample_tree());
  const size_t sub = word(good, 6);
  const size_t texts = sub + 30;
  struct Case {
    const char* name;
    size_t at;        // a word to overwrite, or npos to cut the resource
    uint16_t value;
    size_t cut;
    const char* want;
  };
  const size_t none = size_t(-1);
  // The offsets follow from the sample: sub is 10 and texts 40. Table offset 4 points into the
  // offset words, which end at 10. Submenu 1 is refused because table 1 is the top table. The last
  // case drops one byte, the NUL of "more", the final text in the resource.
  const Case cases[] = {
      {"shorter than its head", none, 0, 7, "menu resource shorter than its head"},
      {"table offsets past the end", 4, 600, 0, "menu table offsets past their resource"},
      {"table past the end", 6, 5000, 0, "menu item table past its resource"},
      {"table inside the offsets", 6, 4, 0, "menu item table past its resource"},
      {"more items than columns", sub, 900, 0, "menu item columns past their resource"},
      {"text past the end", sub + 10, 4000, 0, "menu item text past its resource"},
      {"mask of other bytes", texts + 6, uint16_t('0' | ('x' << 8)), 0, "menu hot-key mask of other than 0 and 1"},
      {"help past the end", sub + 10 + 4 * 2, 4000, 0, "menu help line past its resource"},
      {"tag past the end", sub + 10 + 6 * 2, 4000, 0, "menu tag past its resource"},
      {"submenu the menu lacks", sub + 10 + 8 * 2, 1, 0, "menu item opens a table the menu lacks"},
      {"text without its NUL", none, 0, good.size() - 1, "menu tag text past its resource"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    if (c.at != none) {
      // The low byte goes first, matching word(), so the mask case puts "0" at texts + 6 and "x"
      // right after it.
      b[c.at] = uint8_t(c.value & 0xFF);
      b[c.at + 1] = uint8_t(c.value >> 8);
    } else {
      b.resize(c.cut);
    }
    sys::MenuTree t;
    const platform::Status s = sys::menu_resource_decode(b.data(), b.size(), &t);
    EXPECT_EQ(s.code, Code::Corrupt);
    EXPECT_STREQ(s.what, c.want);
  }
}

// The menus of the built resource file, read as the menu engine will.
TEST(MenuResource, BuiltMenusAreWholeAndEveryBarOpensWithTheWindowMenu) {
  sys::system_reset_for_tests();
  ASSERT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "DUVUVAV.CNF").ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  const sys::CnfTables& t = sys::system_state().cnf;
  for (int bar : {1, 2, 5, 7, 8, 9}) {
    SCOPED_TRACE(bar);
    sys::MenuTree tree;
    const std::vector<uint8_t>& res = t.menu_resources[bar];
    ASSERT_TRUE(sys::menu_resource_decode(res.data(), res.size(), &tree).ok());
    // The top table is the last one of the tree; the tables before it are submenus.
    const sys::MenuTable& top = tree.tables.back();
    // Two items are needed at least: item 0 is inspected below and the default item must be 1.
    ASSERT_GT(top.items.size(), 1u);
    EXPECT_EQ(top.items[0].text, "\xF0");
    EXPECT_FALSE(top.items[0].has_tag);
    EXPECT_EQ(top.items[0].submenu, sys::kMenuNoSubmenu);
    EXPECT_EQ(top.default_item, 1);
    // the mode menus' codes belong to their menu
    for (const sys::MenuTable& table : tree.tables) {
      for (const sys::MenuItem& it : table.items) {
        if (it.has_tag) {
          // The integer division drops the choice within the menu and leaves the menu's number.
          EXPECT_EQ(it.code / sys::kMenuChoiceFactor, bar) << it.text;
        }
      }
    }
  }
  sys::cnf_close();
}

// Each test gets its own directory: the copied source lies under src and the build writes
// BUILT.CNF next to it, so edits to menus.tsv stay within the test.
class MenuSource : public ::testing::Test {
 protected:
  void SetUp() override { test_support::copy_cnf_source(src()); }
  fs::path src() const { return dir_.path() / "src"; }
  // The rows added to the menus of the source, or in their place.
  std::string build_with(const std::string& rows, bool replace = false) {
    // The stream is a temporary that closes at the end of this statement, so the rows are on disk
    // before the build reads them.
    std::ofstream(src() / "menus.tsv", replace ? std::ios::trunc : std::ios::app) << rows;
    return test_support::run_cnf_build(src(), dir_.path()).output;
  }
  test_support::TempDir dir_;
};

TEST_F(MenuSource, RefusesMenusThatCouldNotWork) {
  struct Case { const char* name; const char* rows; const char* want; bool replace = false; };
  // Menu 99 is appended to the existing menus, except in the case of a row before any menu: there
  // the file is replaced, since an appended "table" row would belong to the last menu already
  // present. "~Add" and "~all" clash because hot letters are compared without regard to case.
  const Case cases[] = {
      {"no top table", "menu\t99\ntable\tsub\nitem\tA\t-\t-\t-\n", "menu 99 has no \"top\" table"},
      {"two hot letters", "menu\t99\ntable\ttop\nitem\t~A~B\t-\t-\t-\n", "two hot letters in \"~A~B\""},
      {"hot letter twice", "menu\t99\ntable\ttop\nitem\t~Add\t-\t-\t-\nitem\t~all\t-\t-\t-\n",
       "hot letter of \"all\" already marks \"Add\""},
      {"code twice", "menu\t99\ntable\ttop\nitem\tA\t-\t24000\t-\nitem\tB\t-\t24000\t-\n",
       "choice code 24000 already used on line"},
      {"unknown submenu", "menu\t99\ntable\ttop\nitem\tA\t-\t-\tnone\n", "no table \"none\" in menu 99"},
      {"opening the top table", "menu\t99\ntable\ttop\nitem\tA\t-\t-\ttop\n", "an item cannot open the \"top\" table"},
      {"default on a separator", "menu\t99\ntable\ttop\t1\nitem\tA\t-\t-\t-\nsep\n", "the default item is a separator"},
      {"default past the items", "menu\t99\ntable\ttop\t3\nitem\tA\t-\t-\t-\n", "default item past the table's items"},
      {"text wider than its width", "menu\t99\ntable\ttop\nitem\tLonger\t-\t-\t-\twidth=3\n",
       "item \"Longer\" is wider than its width 3"},
      {"item before a table", "menu\t99\nitem\tA\t-\t-\t-\n", "\"item\" before the menu's first table"},
      {"row before a menu", "table\ttop\n", "\"table\" before the first menu", true},
      {"empty item", "menu\t99\ntable\ttop\nitem\t\t-\t-\t-\n", "empty menu item"},
      {"unknown flag", "menu\t99\ntable\ttop\nitem\tA\t-\t-\t-\tbold\n", "unknown item flag \"bold\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are written into menus.tsv itself, so the source is copied again to keep the faults
    // of one case out of the next.
    test_support::copy_cnf_source(src());
    const std::string out = build_with(c.rows, c.replace);
    EXPECT_NE(out.find(c.want), std::string::npos) << out;
  }
}

TEST_F(MenuSource, TakesItsRowsIntoTheResource) {
  // The rows cover what the builder converts: "~" before a letter marks it hot, "~~" stands for a
  // plain "~", "24001:text" splits into code and tag text, and the table name "sub" becomes index
  // 0. The width 9 is kept although "A ~ b" has five characters.
  const std::string out = build_with(
      "menu\t99\ntable\tsub\nitem\t~Deep\tgoes deeper\t24001:text\t-\toff\ntable\ttop\t1\n"
      "item\tA ~~ b\t-\t-\tsub\twidth=9\nitem\t~Z\t-\t24002\t-\n");
  // A build that succeeds prints nothing, so any output ends the test here and appears in the
  // failure.
  ASSERT_EQ(out, "");
  const test_support::CnfBytes image = test_support::read_bytes(dir_.path() / "BUILT.CNF");
  sys::system_reset_for_tests();
  ASSERT_TRUE(sys::cnf_open_memory(image, "X").ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  const std::vector<uint8_t>& res = sys::system_state().cnf.menu_resources[99];
  sys::MenuTree tree;
  ASSERT_TRUE(sys::menu_resource_decode(res.data(), res.size(), &tree).ok());
  ASSERT_EQ(tree.tables.size(), 2u);
  const sys::MenuItem& deep = tree.tables[0].items[0];
  EXPECT_EQ(deep.text, "Deep");
  EXPECT_EQ(deep.hot, 0);
  EXPECT_EQ(deep.code, 24001);
  EXPECT_EQ(deep.tag_text, "text");
  EXPECT_TRUE(deep.unavailable);
  const sys::MenuTable& top = tree.tables[1];
  EXPECT_EQ(top.default_item, 1);
  EXPECT_EQ(top.items[0].text, "A ~ b");
  EXPECT_EQ(top.items[0].hot, -1);
  EXPECT_EQ(top.items[0].width, 9);
  EXPECT_EQ(top.items[0].submenu, 0);
  EXPECT_FALSE(top.items[0].has_tag);
  sys::cnf_close();
}

}  // namespace
