// tests/compiler/menu_def_test.cpp: menu bodies and the three menu
// statements: items with their flags and operand order, nested sub-menus,
// separators at the top level and below, the count and size fields, the
// errors, and items not using up the statement's nodes and texts.
#include "compiler/menu_def.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/expr.h"
#include "tests/compiler/forms_test_support.h"

namespace {

// The builders and the harness of the shared support.
using namespace forms_test;  // NOLINT

// Compiles small menu sources through the three menu statement handlers and compares the code, as
// hex, with bytes put together by hand. The table tests hand a handler and its rows to
// expect_menus, which also checks the word left after the statement. The expected bytes share one
// frame: 9Ah, a count word, a size word, the items, E0h, then the statement's own operands and its
// tail. The remaining tests cover error numbers with their lines, the one-byte operand counts, a
// very long body and the operand limit of emit_menu_item.
std::string item(const std::string& operands_last_first, int flags) { return operands_last_first + B({0xDD, flags}); }
// Takes the place of the pushed value for an item whose second colon is followed directly by SUB.
// Such items have flags 0, where an item with a value has the bit 2 set.
const std::string kNoValue = B({0x02, 0x03, 0x00, 0xFF, 0xFF, 0x00});

struct MenuCase {
  const char* name;
  const char* source;
  // Written in push order, the reverse of the source: an item's value comes first, then its help,
  // then its text.
  std::string want;
};

template <size_t N>
void expect_menus(void (*handler)(compiler::CompileState&), const MenuCase (&cases)[N]) {
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    const forms_test::Compiled r = compile_one(handler, c.source);
    // ASSERT_EQ returns from this helper, so a row that does not compile also ends the rows after
    // it. A mere byte mismatch below lets the loop go on.
    ASSERT_EQ(r.error, "") << r.error_text;
    EXPECT_EQ(r.code, bytes(c.want));
    // The word after the statement must still be waiting: the handler takes its closing word and
    // any list, and nothing beyond them.
    EXPECT_EQ(r.after, "NEXT");
  }
}

TEST(MenuDef, BodiesWriteItemsSubMenusAndTheirSizes) {
  // The count word is 1 plus the number of sub-menus, or 0 for an empty menu. The size word takes
  // the bytes from the count word through E0h, adds 10 for each menu and, for each item, its text
  // length plus 5. One item "F" : "h" : 1 gives 4 + 13 + 1 = 18, then 10 and 6, so 34. Flags are 2
  // for a plain value, 3 when disabled and 10 with a hot key.
  const MenuCase cases[] = {
      {"two items",
       "MENU \"File\" : \"h1\" : 1, \"Edit\" : \"h2\" : 2 ENDMENU NEXT",
       // size: 39 bytes from the count on, 10 for the menu, 9 + 9 for the items.
       B({0x9A}) + W(1) + W(67) + item(S(1) + T("h1") + T("File"), 2) + item(S(2) + T("h2") + T("Edit"), 2) +
           B({0xE0, 0xE9, 0, 0})},
      {"a sub-menu opened without a value, closed, then one more item",
       "MENU \"F\" : \"h\" : SUB \"A\" : \"a\" : 1, \"B\" : \"b\" : 2 ENDSUB, \"G\" : \"g\" : 3 ENDMENU NEXT",
       // size: 62 + 2 * 10 + 4 * 6.
       B({0x9A}) + W(2) + W(106) + item(kNoValue + T("h") + T("F"), 0) + B({0xDE}) +
           item(S(1) + T("a") + T("A"), 2) + item(S(2) + T("b") + T("B"), 2) + B({0xDF}) +
           item(S(3) + T("g") + T("G"), 2) + B({0xE0, 0xE9, 0, 0})},
      {"a sub-menu after a value; two sub-menus closed at once",
       "MENU \"F\" : \"h\" : 5 SUB \"A\" : \"a\" : SUB \"B\" : \"b\" : 2 ENDSUB ENDSUB ENDMENU NEXT",
       // size: 51 + 3 * 10 + 3 * 6.
       B({0x9A}) + W(3) + W(99) + item(S(5) + T("h") + T("F"), 2) + B({0xDE}) + item(kNoValue + T("a") + T("A"), 0) +
           B({0xDE}) + item(S(2) + T("b") + T("B"), 2) + B({0xDF, 0xDF, 0xE0, 0xE9, 0, 0})},
      {"a hot key is the first operand and counts in the size",
       "MENU \"F\" : \"h\" : HOTKEY \"key\" 1 ENDMENU NEXT",
       // size: 4 + 19 + 1, 10, and T("key") + 2.
       B({0x9A}) + W(1) + W(42) + item(S(1) + T("h") + T("F") + T("key"), 10) + B({0xE0, 0xE9, 0, 0})},
      {"a disabled item", "MENU \"F\" : \"h\" : DISABLED 1 ENDMENU NEXT",
       B({0x9A}) + W(1) + W(34) + item(S(1) + T("h") + T("F"), 3) + B({0xE0, 0xE9, 0, 0})},
      {"top-level separators write nothing here, those below do",
       "MENU LINE, \"A\" : \"a\" : SUB LINE, \"B\" : \"b\" : 2 ENDSUB, LINE ENDMENU NEXT",
       B({0x9A}) + W(2) + W(69) + item(kNoValue + T("a") + T("A"), 0) + B({0xDE, 0xE2}) +
           item(S(2) + T("b") + T("B"), 2) + B({0xDF, 0xE0, 0xE9, 0, 0})},
      {"an empty menu", "MENU ENDMENU NEXT", B({0x9A}) + W(0) + W(0) + B({0xE0, 0xE9, 0, 0})},
      {"an empty menu with a list", "MENU ENDMENU LIST \"a\", \"b\" NEXT",
       B({0x9A}) + W(0) + W(0) + B({0xE0}) + T("b") + T("a") + B({0xE9, 1, 2})},
      {"a body with a list", "MENU \"F\" : \"h\" : 1 ENDMENU LIST \"x\" NEXT",
       B({0x9A}) + W(1) + W(34) + item(S(1) + T("h") + T("F"), 2) + B({0xE0}) + T("x") + B({0xE9, 1, 1})},
  };
  // This statement ends in E9h, a byte that is 1 when a list is present, and the number of list
  // entries. The entries are pushed last first, hence "b" before "a".
  expect_menus(compiler::compile_menu_install_statement, cases);
}

TEST(MenuDef, APlacedMenuWritesTopLevelSeparatorsAndTakesATargetTail) {
  // Here a separator at the top is written as E2h and counted, which turns the 34 bytes of the
  // single item into 35. After E0h the target is pushed first and the title last, with kind, list
  // and position between them, the list and the position each last first.
  const MenuCase cases[] = {
      {"centred, a separator at the top", "POPUP \"m\" CENTRED LINE, \"A\" : \"a\" : 1 ENDMENU TO x NEXT",
       B({0x9A}) + W(1) + W(35) + B({0xE2}) + item(S(1) + T("a") + T("A"), 2) + B({0xE0}) + V("X") + T("m") +
           B({0xE8, 0x04, 0})},
      {"placed, with a list and its kind", "POPUP \"m\" AT 3, 4 \"A\" : \"a\" : 1 ENDMENU LIST 1, 2 KIND k TO x NEXT",
       B({0x9A}) + W(1) + W(34) + item(S(1) + T("a") + T("A"), 2) + B({0xE0}) + V("X") + V("K") + S(2) + S(1) +
           S(4) + S(3) + T("m") + B({0xE8, 0x0B, 2})},
  };
  expect_menus(compiler::compile_menu_at_statement, cases);
}

TEST(MenuDef, AChoiceListWritesEachTextTwiceAndItsTail) {
  // A choice has no value in the source, so its own text is pushed where the value would be. Two
  // choices take 4 + 2 * 14 + 1 = 33 bytes from the count word through E0h; 10 for the menu and 6
  // for each one-letter text bring the size to 55.
  const MenuCase cases[] = {
      {"two choices and a default", "CHOOSE \"A\" : \"a\", \"B\" : \"b\" DEFAULT \"B\" TO x NEXT",
       B({0x9A}) + W(1) + W(55) + item(T("A") + T("a") + T("A"), 2) + item(T("B") + T("b") + T("B"), 2) +
           B({0xE0}) + V("X") + T("B") + B({0xE7, 0x04, 0})},
      {"one choice, a list", "CHOOSE \"A\" : \"a\" LIST 7 TO x NEXT",
       B({0x9A}) + W(1) + W(35) + item(T("A") + T("a") + T("A"), 2) + B({0xE0}) + V("X") + S(7) +
           B({0xE7, 0x01, 1})},
  };
  expect_menus(compiler::compile_menu_choice_statement, cases);
}

TEST(MenuDef, MalformedMenusAreErrorsAtTheirLines) {
  const struct {
    const char* name;
    void (*handler)(compiler::CompileState&);
    const char* source;
    const char* want;
    // The text that goes with the error, such as the word that was expected; empty when the error
    // has none.
    const char* text;
  } cases[] = {
      {"no colon after the text", compiler::compile_menu_install_statement, "MENU \"A\" \"a\" : 1 ENDMENU", "166@1", ""},
      {"no colon after the help", compiler::compile_menu_install_statement, "MENU \"A\" : \"a\"\n1 ENDMENU", "166@2",
       ""},
      {"a comma right after the second colon", compiler::compile_menu_install_statement,
       "MENU \"A\" : \"a\" : , \"B\" : \"b\" : 1 ENDMENU", "85@1", ""},
      {"an end of sub-menu at the top", compiler::compile_menu_install_statement,
       "MENU \"A\" : \"a\" : 1 ENDSUB ENDMENU", "60@1", "ENDSUB"},
      {"an item followed by something else", compiler::compile_menu_install_statement,
       "MENU \"A\" : \"a\" : 1\n\"B\" : \"b\" : 2 ENDMENU", "59@2", ""},
      {"a separator followed by something else", compiler::compile_menu_at_statement,
       "POPUP \"m\" CENTRED LINE \"A\" : \"a\" : 1 ENDMENU TO x", "59@1", ""},
      {"a placed menu neither centred nor placed", compiler::compile_menu_at_statement,
       "POPUP \"m\" \"A\" : \"a\" : 1 ENDMENU TO x", "58@1", "AT"},
      {"a placed menu without its target", compiler::compile_menu_at_statement,
       "POPUP \"m\" CENTRED \"A\" : \"a\" : 1 ENDMENU\nNEXT", "58@2", "TO"},
      {"a choice without a colon", compiler::compile_menu_choice_statement, "CHOOSE \"A\" \"a\" TO x", "166@1", ""},
      {"a choice without its target", compiler::compile_menu_choice_statement, "CHOOSE \"A\" : \"a\" DEFAULT 1", "58@1",
       "TO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const forms_test::Compiled r = compile_one(c.handler, c.source);
    EXPECT_EQ(r.error, c.want);
    EXPECT_EQ(r.error_text, c.text);
  }
}

TEST(MenuDef, CountsOfTheTailAndTheListAreOneByte) {
  // Builds n entries of "1" with a line break before every twentieth, so the entry count can pass
  // 255 while each source line stays short.
  const auto list_of = [](int n) {
    std::string out;
    // Twenty a line: a source line holds at most 255 characters.
    for (int i = 0; i < n; ++i) out += std::string(i == 0 ? "" : i % 20 ? ", " : ",\n") + "1";
    return out;
  };
  for (const int n : {254, 255}) {
    SCOPED_TRACE(n);
    // The placed menu's operands: its title, the list and the target.
    const std::string at = "POPUP \"m\" CENTRED \"A\" : \"a\" : 1 ENDMENU LIST " + list_of(n - 2 + 1) + " TO x";
    // The list has n - 1 entries, and the title and the target bring the operands to n + 1. So 255
    // operands compile, and 256 are refused with 630.
    const forms_test::Compiled r = compile_one(compiler::compile_menu_at_statement, at, Source::File, 8000);
    EXPECT_EQ(r.error.substr(0, 4), n == 254 ? "" : "630@");
    // Only the list counts for this statement, so n + 1 entries reach the same limit: 255 pass and
    // 256 do not.
    const std::string install = "MENU ENDMENU LIST " + list_of(n + 1);
    const forms_test::Compiled k = compile_one(compiler::compile_menu_install_statement, install, Source::File, 8000);
    // Only the number and the "@" are compared, as the line depends on how the list was broken up.
    // An empty error gives an empty substring, which is the success case.
    EXPECT_EQ(k.error.substr(0, 4), n == 254 ? "" : "630@");
    if (n == 254) {
      // Without this check a code text shorter than eight characters would make the unsigned
      // subtraction below wrap, and substr would throw.
      ASSERT_GT(k.code.size(), 8u);
      EXPECT_EQ(k.code.substr(k.code.size() - 8), "E9 01 FF");
    }
  }
}

TEST(MenuDef, ItemsGiveTheirNodesAndTextsBack) {
  // 1,000 items of three nodes each would pass the 2,048 nodes of a
  // statement, and in memory their texts the 256 bytes of the token pool.
  std::string src = "MENU";
  for (int i = 0; i < 1000; ++i) src += std::string(i ? "," : "") + " \"item text\" : \"its help\" : " + "1";
  src += " ENDMENU NEXT";
  // Each item writes 28 bytes: 3 for the value, 11 for the help, 12 for the text and 2 for DDh
  // with its flags. The 1,000 items need 28,000, so a room of 40,000 keeps the code buffer from
  // being the limit that is hit.
  const forms_test::Compiled r = compile_one(compiler::compile_menu_install_statement, src, Source::Memory, 40000);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.after, "NEXT");
}

TEST(MenuDef, AnItemOfMoreThanFourOperandsIsAnInternalError) {
  const forms_test::Compiled r = compile_one(
      [](compiler::CompileState& cs) {
        compiler::OperandList list;
        // Text, help, hot key and value make four operands, the fullest item in the tables above.
        // The fifth node can only come from a direct call like this one, not from those sources.
        for (int i = 0; i < 5; ++i) list.push_back(compiler::forms_short_node(cs, int16_t(i)));
        compiler::emit_menu_item(cs, list, 0, 0, 0);
      },
      "X");
  EXPECT_EQ(r.error, "1008@1");
}

}  // namespace
