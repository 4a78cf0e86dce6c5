// tests/compiler/vocabulary_test.cpp: the built-in names of the resource
// file as the build makes them, tied to the compiler's built-in opcode map
// and read by the lexer.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/builtin_names.h"
#include "compiler/lexer.h"
#include "system/cnf.h"
#include "system/system_state.h"

namespace {

struct SourceRow {
  std::string name;
  int number;
  int opcode;
};

std::vector<SourceRow> builtins_source() {
  std::ifstream in(std::string(DUV_SOURCE_DIR) + "/resources/src/builtins.tsv");
  std::vector<SourceRow> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    SourceRow r;
    std::string number, opcode;
    std::getline(f, r.name, '\t');
    std::getline(f, number, '\t');
    std::getline(f, opcode, '\t');
    r.number = std::stoi(number);
    r.opcode = std::stoi(opcode, nullptr, 16);
    rows.push_back(r);
  }
  return rows;
}

class Vocabulary : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::system_reset_for_tests();
    ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
    ASSERT_TRUE(sys::cnf_load_tables(0).ok());
    ASSERT_TRUE(compiler::builtin_names_decode(sys::system_state().cnf.function_table, &names_).ok());
  }
  void TearDown() override { sys::cnf_close(); }
  compiler::BuiltinNames names_;
};

TEST_F(Vocabulary, EveryNamedBuiltinLandsOnTheOpcodeItsRowSays) {
  const std::vector<SourceRow> rows = builtins_source();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(names_.records.size(), rows.size());
  for (const SourceRow& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(compiler::builtin_opcode(r.number), r.opcode);
    const int found = compiler::builtin_names_find(names_, r.name);
    ASSERT_GE(found, 0);
    EXPECT_EQ(names_.records[size_t(found)].number, r.number);
  }
}

TEST_F(Vocabulary, EveryBuiltinFunctionOpcodeHasAName) {
  // Not functions a script names: the message-only stubs, the no-effect
  // EEh and F0h, the dialog control value ECh and the
  // reference by name EDh, which the statement compilers emit themselves.
  const std::set<int> unnamed = {0x49, 0x4C, 0x5B, 0x5C, 0x6D, 0xC1, 0xEE, 0xF0, 0xEC, 0xED};
  std::set<int> named;
  for (const SourceRow& r : builtins_source()) named.insert(r.opcode);
  for (int n = 0; n < compiler::kBuiltinCount; ++n) {
    const int op = compiler::builtin_opcode(n);
    EXPECT_EQ(named.count(op) == 1, unnamed.count(op) == 0) << std::hex << op;
  }
}

TEST_F(Vocabulary, LexerKnowsTheBuiltinsOfTheResourceFile) {
  const struct {
    const char* source;
    uint16_t token;
  } cases[] = {{"ABS(1)", 0x40}, {"upper (x)", 0xE4}, {"Today()", 0xE2}, {"RecordStatus(1)", 0xCB},
               {"KEYNAME(-59)", 0x83}, {"SUBSTR(a,1,2)", 0xDA}, {"IIF(a,b,c)", 0x84}, {"abs", compiler::kTokWord}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    compiler::CompileState cs;
    compiler::lex_begin_memory(cs, c.source, false, &names_);
    compiler::lex_next_token(cs);
    EXPECT_EQ(cs.lex.token, c.token);
  }
}

}  // namespace
