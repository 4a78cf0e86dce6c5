// tests/compiler/forms_run_support.h: running what a block statement
// compiled on the machine's statement half, with recording services in
// place of the desktop and the dialog builders, so that a test sees the
// values each instruction finds on the value stack in the order it takes
// them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/system_state.h"
#include "tests/vm/program_test_support.h"
#include "vm/expr_opcodes.h"
#include "vm/stmt_opcodes.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace forms_test {

// What the services saw, one line a call.
inline std::vector<std::string>& seen() {
  static std::vector<std::string> s;
  return s;
}

// The top value as text: texts and names as they are, shorts as numbers.
inline std::string pop_value() {
  const vm::ValueCell* c = vm::value_pop();
  if (c == nullptr) return "?";
  if (c->type == vm::kTypeShort) return std::to_string(vm::cell_get<int16_t>(*c));
  const char* t = vm::cell_text(*c, nullptr);
  if (t == nullptr && c->type == vm::kTypeText) return "";  // the empty text is a blank cell
  return t ? t : "type" + std::to_string(c->type);
}

// "hex bytes" as the harness prints them back into bytes.
inline std::vector<uint8_t> unhex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 3) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs the code, ended by 00h, with the services given until the 00h stops
// it; the values left on the stack above the base frame come back.
inline int run_with_services(const std::string& hex, const vm::StmtServiceOps* ops) {
  std::vector<uint8_t> code = unhex(hex);
  code.push_back(0x00);
  vm_test::fresh_machine();
  sys::system_state().messages.stop_request = 0;
  vm::stmt_set_service_ops(ops);
  seen().clear();
  vm_test::enter_code(code);
  vm::set_run_mode(1);
  const uint8_t& mode = vm::vm_state().interp.run_mode;
  for (int round = 0; round < 200 && mode == 1; ++round) vm::run_statement_code();
  const int left = vm::value_depth() - 1;
  vm::stmt_set_service_ops(nullptr);
  return left;
}

}  // namespace forms_test
