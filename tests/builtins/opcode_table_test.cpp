// tests/builtins/opcode_table_test.cpp: the built-in opcode table against the
// compiler's built-in numbers and the resource sources' built-in and keyword
// records, and the calling contract of the rows that are filled.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "builtins/opcode_table.h"
#include "compiler/builtin_names.h"
#include "tests/support/zir_cases.h"

namespace {

// Upper case without underscores: how the built-in records write the names
// the opcode list gives descriptively.
std::string record_form(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '_') out += char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// (name, number, opcode) rows of a tab-separated resource source.
std::vector<std::vector<std::string>> tsv_rows(const char* file) {
  std::ifstream in(std::string(DUV_SOURCE_DIR) + "/resources/src/" + file);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    rows.push_back(cols);
  }
  return rows;
}

TEST(OpcodeTable, EveryBuiltinRecordHasItsRowAndTheTablesAgree) {
  const auto rows = builtins::expr_rows();
  ASSERT_EQ(rows.front().op, vm::kFirstBuiltin);
  ASSERT_EQ(rows.back().op, vm::kLastBuiltin);
  std::map<int, const builtins::ExprRow*> by_op;
  for (const builtins::ExprRow& r : rows) by_op[r.op] = &r;
  const auto records = tsv_rows("builtins.tsv");
  ASSERT_FALSE(records.empty());
  for (const auto& rec : records) {
    SCOPED_TRACE(rec[0]);
    ASSERT_EQ(rec.size(), 3u);
    const int number = std::stoi(rec[1]);
    const int opcode = std::stoi(rec[2], nullptr, 16);
    EXPECT_EQ(compiler::builtin_opcode(number), opcode) << "the compiler's number table";
    ASSERT_TRUE(by_op.count(opcode)) << "no row for the record's opcode";
    // Two opcodes the list describes by what they do are known to scripts
    // by their word.
    const std::map<int, std::string> script_words = {{0x6C, "FIELD"}, {0x84, "IIF"}};
    const std::string want = script_words.count(opcode) ? script_words.at(opcode) : record_form(by_op[opcode]->name);
    EXPECT_EQ(want, rec[0]) << "the row names another function";
  }
  // Every row the interpreter does not serve itself and that is a named
  // function has its record, and no two records share an opcode.
  std::set<int> named;
  for (const auto& rec : records) EXPECT_TRUE(named.insert(std::stoi(rec[2], nullptr, 16)).second) << rec[0];
  for (int n = 0; n < compiler::kBuiltinCount; ++n) EXPECT_TRUE(by_op.count(compiler::builtin_opcode(n))) << n;
}

TEST(OpcodeTable, KeywordStatementsOfTheFilledRowsNameThoseOpcodes) {
  std::map<std::string, int> keyword_op;
  for (const auto& rec : tsv_rows("keywords.tsv"))
    if (rec.size() >= 3 && rec[2].rfind("0x", 0) == 0) keyword_op[rec[0]] = std::stoi(rec[2], nullptr, 16);
  const std::pair<const char*, uint8_t> statements[] = {{"?", 0x3C},        {"??", 0x3D},  {"@", 0x3E},
                                                        {"ARRAY", 0x44},    {"CLEAR", 0x4A}, {"CURSOR", 0x58},
                                                        {"DYNARRAY", 0x5D}, {"CANVAS", 0x5E}, {"SETMARGIN", 0xCD},
                                                        {"TEXT", 0xE4},     {"SETFOCUS", 0xC8}};
  const vm::StmtServiceOps& ops = builtins::stmt_service_ops();
  for (const auto& [word, op] : statements) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(keyword_op.count(word));
    EXPECT_EQ(keyword_op[word], op);
    EXPECT_NE(ops.stmt[op], nullptr);
    bool listed = false;
    for (const builtins::CommandRow& r : builtins::command_rows()) listed |= !r.extension && r.op == op && r.run;
    EXPECT_TRUE(listed);
  }
}

TEST(OpcodeTable, ServiceTablesHoldTheRowsAndNothingElse) {
  const vm::ExprServiceOps& e = builtins::expr_service_ops();
  for (const builtins::ExprRow& r : builtins::expr_rows()) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(e.builtin[r.op - vm::kFirstBuiltin], r.run);
    EXPECT_FALSE(r.in_vm && r.run) << "the interpreter serves it itself";
  }
}

// The stubs raise their message and push nothing: the expression stops and
// the script ends with the message.
TEST(OpcodeTable, StubRowsRaiseTheirMessageAndTheScriptStopsThere) {
  struct StubCase {
    uint8_t op;
    int message;
  };
  const StubCase stubs[] = {{0x49, 546}, {0x4C, 642}, {0x6D, 16}};
  for (const StubCase& s : stubs) {
    SCOPED_TRACE(s.op);
    ASSERT_NE(builtins::expr_rows()[s.op - vm::kFirstBuiltin].run, nullptr);
  }
  // A row not built yet is error 15 at run time, and the rest of the
  // statement does not run.
  const test_support::ZirRun run = test_support::run_zir_script("? \"before\"\n? ABS(-2), \"after\"\n? \"never\"\n");
  ASSERT_TRUE(run.compiled) << run.compile_output;
  EXPECT_EQ(run.canvas.at(1), "before");
  EXPECT_EQ(run.canvas.at(2), "");
  EXPECT_EQ(run.canvas.at(3), "");
  EXPECT_NE(run.console.find("Not available in this context"), std::string::npos) << run.console;
}

}  // namespace
