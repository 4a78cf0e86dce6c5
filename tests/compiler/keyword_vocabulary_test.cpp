// tests/compiler/keyword_vocabulary_test.cpp: the keyword vocabulary as the
// build makes it (resources/src/keywords.tsv and reserved.tsv) tied to the
// statement compiler and the interpreter: every keyword reaches a statement
// compiler, every statement compiler has a keyword, and every opcode they
// write has a row in the interpreter's tables.
#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiler_state.h"
#include "compiler/statement.h"
#include "compiler/statement_internal.h"
#include "tests/compiler/statement_support.h"
#include "vm/stmt_opcodes.h"

namespace {

using compiler::KeywordRecord;

const compiler::KeywordTable& table() { return compiler::compiler_state().vocabulary.keywords; }

// The extension numbers entries 61 to 100 write after FFh.
int extension_of_entry(int entry) {
  static const std::map<int, int> kFixed = {{61, 0x00}, {62, 0x01}, {63, 0x02}, {64, 0x03}, {65, 0x03},
                                            {66, 0x03}, {67, 0x03}, {68, 0x03}, {69, 0x08}, {71, 0x0A},
                                            {72, 0x0B}, {73, 0x0C}, {74, 0x0D}, {75, 0x0E}, {76, 0x0F},
                                            {77, 0x0F}, {78, 0x11}, {79, 0x11}, {80, 0x13}, {81, 0x14},
                                            {82, 0x15}, {83, 0x16}, {84, 0x17}, {85, 0x18}, {86, 0x19},
                                            {87, 0x1A}, {1, 0x01}};
  const auto it = kFixed.find(entry);
  if (it != kFixed.end()) return it->second;
  if (entry >= 88 && entry <= 100) return 0x1B + entry - 88;
  return -1;
}

class KeywordVocabulary : public ::testing::Test {
 protected:
  void SetUp() override { stmt_test::use_built_vocabulary(); }
};

TEST_F(KeywordVocabulary, TheBuiltTableHoldsEverySourceRow) {
  std::ifstream in(std::string(DUV_SOURCE_DIR) + "/resources/src/keywords.tsv");
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.insert(line.substr(0, line.find('\t')));
  ASSERT_GT(names.size(), 100u);
  EXPECT_EQ(table().records.size(), names.size());
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const int r = compiler::keyword_lookup(table(), n);
    ASSERT_NE(r, compiler::kNoKeyword);
    EXPECT_EQ(table().records[size_t(r)].name, n);
  }
}

TEST_F(KeywordVocabulary, EveryStatementKeywordReachesAHandlerWhoseOpcodesTheInterpreterRuns) {
  for (const KeywordRecord& r : table().records) {
    SCOPED_TRACE(r.name);
    if (r.klass > 15) continue;
    const int entry = compiler::statement_table_entry(r.value, r.opcode);
    ASSERT_GE(entry, 0);
    ASSERT_LT(entry, compiler::kStatementEntries);
    const compiler::StatementEntry& e = compiler::statement_entry(entry);
    ASSERT_NE(e.run, nullptr) << "entry " << entry;
    for (uint8_t op : e.emits) {
      if (op == 0) break;
      EXPECT_TRUE(vm::stmt_opcode_handled(op)) << "entry " << entry << " opcode " << std::hex << int(op);
    }
    const int ext = extension_of_entry(entry);
    if (ext >= 0) {
      EXPECT_TRUE(vm::ext_opcode_handled(uint8_t(ext))) << "entry " << entry;
    }
  }
}

TEST_F(KeywordVocabulary, EveryTableDrivenKeywordsOpcodeHasAnInterpreterRow) {
  for (const KeywordRecord& r : table().records) {
    SCOPED_TRACE(r.name);
    if (r.klass <= 15) continue;
    EXPECT_TRUE(vm::stmt_opcode_handled(r.opcode)) << std::hex << int(r.opcode);
    if (r.klass >= 80 && r.klass <= 111 && r.opcode == 0xD6) {
      EXPECT_TRUE(vm::stmt_opcode_handled(0xBA));
    }
  }
}

TEST_F(KeywordVocabulary, EveryStatementCompilerHasAKeyword) {
  // 62 is entry 1's handler again; 64 to 68 write the extension that does
  // nothing, which no statement of this vocabulary needs.
  const std::set<int> without = {62, 64, 65, 66, 67, 68};
  std::set<int> reached;
  for (const KeywordRecord& r : table().records)
    if (r.klass <= 15) reached.insert(compiler::statement_table_entry(r.value, r.opcode));
  for (int entry = 0; entry < compiler::kStatementEntries; ++entry) {
    if (!compiler::statement_entry(entry).run || without.count(entry)) continue;
    EXPECT_EQ(reached.count(entry), 1u) << "entry " << entry;
  }
}

TEST_F(KeywordVocabulary, WordListsAndDescriptorsNameSpelledReservedWords) {
  for (const KeywordRecord& r : table().records) {
    SCOPED_TRACE(r.name);
    const auto& pool = table().arguments;
    if (r.klass >= 80 && r.klass <= 111) {
      for (size_t i = 0; i < 2u * (r.klass & 15); ++i) {
        ASSERT_LT(size_t(r.value) + i, pool.size());
        const int w = pool[r.value + i];
        if (w == 254) break;
        if (w > 240) continue;  // a place no word takes
        EXPECT_NE(compiler::reserved_word_name(table(), w), "") << w;
      }
    } else if (r.klass > 47) {
      for (size_t i = 0; i < (r.klass & 15u); ++i) {
        ASSERT_LE(size_t(r.value) + 2 * i + 2, pool.size());
        const int w = pool[r.value + 2 * i + 1];
        if (w <= 240) {
          EXPECT_NE(compiler::reserved_word_name(table(), w), "") << w;
        }
      }
    }
  }
}

// The reserved words the compiler's own sources read by number: the word
// constants of compiler/statement_internal.h, every "kWord..." constant and
// every constant list of words in compiler/. Each has a spelling, or a script
// could never write it (ACCEPT's PICTURE, LOOKUP and REQUIRED were so).
std::string compiler_source(const std::string& name) {
  std::ifstream in(std::string(DUV_SOURCE_DIR) + "/compiler/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "constexpr int kName = 12;" and "constexpr int kNames[3] = {1, 2, 3};":
// each name with its value text (a list keeps its "{" and numbers).
std::vector<std::pair<std::string, std::string>> int_constants(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string head = "constexpr int ";
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    size_t i = at + head.size();
    const size_t name = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    const std::string id = text.substr(name, i - name);
    if (i < text.size() && text[i] == '[') i = text.find(']', i) + 1;
    if (text.compare(i, 3, " = ") != 0) continue;
    i += 3;
    const size_t stop = text.find(text[i] == '{' ? '}' : ';', i);
    if (stop == std::string::npos) continue;
    out.emplace_back(id, text.substr(i, stop - i));
  }
  return out;
}

// A decimal number with blanks around, else -1 (a name, an expression).
int number_text(const std::string& text) {
  const size_t a = text.find_first_not_of(" \n\t"), b = text.find_last_not_of(" \n\t");
  if (a == std::string::npos) return -1;
  const std::string t = text.substr(a, b - a + 1);
  if (t.size() > 6 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return std::stoi(t);
}

TEST_F(KeywordVocabulary, EveryWordTheCompilerReadsHasASpelling) {
  std::map<int, std::string> used;  // word -> where
  const std::string internal = compiler_source("statement_internal.h");
  const size_t begin = internal.find("namespace w {"), end = internal.find("}  // namespace w");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string words = internal.substr(begin, end - begin);
  for (const auto& [name, value] : int_constants(words))
    if (const int n = number_text(value); n >= 0) used[n] = "w::" + name;
  for (const char* file : {"dialog_def.cpp", "forms_parse.cpp", "statement.cpp", "control_block.cpp", "menu_def.cpp",
                           "query_block.cpp", "statement_table.cpp", "statement_second.cpp", "statement_ext.cpp",
                           "statement_foreign.cpp"}) {
    const std::string text = compiler_source(file);
    ASSERT_FALSE(text.empty()) << file;
    for (const auto& [name, value] : int_constants(text)) {
      const bool word = name.rfind("kWord", 0) == 0 && value.find('{') == std::string::npos;
      const bool list = name.size() > 6 && name.compare(name.size() - 5, 5, "Words") == 0 && value[0] == '{';
      if (!word && !list) continue;
      std::stringstream numbers(list ? value.substr(1) : value);
      for (std::string n; std::getline(numbers, n, ',');)
        if (const int w = number_text(n); w >= 0) used[w] = std::string(file) + " " + name;
    }
  }
  ASSERT_GT(used.count(90), 0u) << "the option words were not found: the scan is broken";
  for (const auto& [word, where] : used) {
    if (word > 240) continue;  // the brackets and the places no word takes
    EXPECT_NE(compiler::reserved_word_name(table(), word), "") << "reserved word " << word << " (" << where << ")";
  }
}

// The words the statements read by number that the Parts spell out.
TEST_F(KeywordVocabulary, TheSpelledWordsStandAsGiven) {
  const std::pair<int, const char*> cases[] = {
      {compiler::w::kEndIf, "ENDIF"},       {compiler::w::kEndWhile, "ENDWHILE"},
      {compiler::w::kEndSwitch, "ENDSWITCH"}, {compiler::w::kField, "FIELD"},
      {compiler::w::kFill, "FILL"},
  };
  for (const auto& [n, word] : cases) EXPECT_EQ(compiler::reserved_word_name(table(), n), word);
  // The words a built-in may stand for are that built-in's name.
  const auto& builtins = compiler::compiler_state().vocabulary.builtins;
  EXPECT_GE(compiler::builtin_names_find(builtins, "FIELD"), 0);
  EXPECT_GE(compiler::builtin_names_find(builtins, "FILL"), 0);
}

TEST_F(KeywordVocabulary, KeyNamesGoBothWays) {
  const std::pair<const char*, int> cases[] = {
      {"F1", -59},  {"F10", -68}, {"F11", -84}, {"F40", -113}, {"ENTER", 13}, {"ESC", 27},
      {"HOME", -71}, {"CTRLPGUP", -132}, {"MENU", -68}, {"F41", 0}, {"F0", 0}, {"IF", 0},
  };
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(compiler::key_code_from_name(table(), name), code);
  }
  EXPECT_EQ(compiler::key_name_from_code(table(), -71), "HOME");
  EXPECT_EQ(compiler::key_name_from_code(table(), 13), "ENTER");
  EXPECT_EQ(compiler::key_name_from_code(table(), -200), "");
}

}  // namespace
