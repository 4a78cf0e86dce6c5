// tests/compiler/roundtrip_support.h: what the tests that compile code and
// run it on the machine share: a built-in name table holding IIF, the code
// entered into a fresh machine and run until it stops, and a variable's
// value as text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/builtin_names.h"
#include "system/system_state.h"
#include "tests/vm/program_test_support.h"
#include "vm/expr_opcodes.h"
#include "vm/stmt_opcodes.h"
#include "vm/variables.h"

namespace compiler_test {

inline const compiler::BuiltinNames& roundtrip_names() {
  static compiler::BuiltinNames t = [] {
    const std::pair<std::string_view, int> list[] = {{"IIF", 65}};
    compiler::BuiltinNames b;
    EXPECT_TRUE(compiler::builtin_names_from_list(list, &b).ok());
    return b;
  }();
  return t;
}

// A variable as "type:value", "unset" when it does not exist.
inline std::string variable_text(const std::string& name) {
  char buf[300] = {};
  bool blank = false;
  uint16_t type = 0;
  if (vm::variable_read(name, vm::vm_state().vars.proc_level, buf, &blank, &type) != 0) return "unset";
  if (blank) return "blank";
  char b[64];
  int16_t s = 0;
  double d = 0;
  switch (type) {
    case vm::kTypeShort: std::memcpy(&s, buf, 2); return "s:" + std::to_string(s);
    case vm::kTypeLogical: std::memcpy(&s, buf, 2); return s ? "TRUE" : "FALSE";
    case vm::kTypeNumber:
      std::memcpy(&d, buf, 8);
      std::snprintf(b, sizeof b, "n:%g", d);
      return b;
    case vm::kTypeText: return "t:" + std::string(buf);
    default: return "type " + std::to_string(type);
  }
}

inline void enter_fresh(const std::vector<uint8_t>& code) {
  vm_test::fresh_machine();
  sys::system_state().messages.stop_request = 0;
  vm_test::enter_code(code);
}

// Runs code that ends in 00h, handing over between the two halves as the
// input loop does, until the 00h stops it (message 480). Empty when exactly
// that happened, else what went wrong. entered runs once the code is entered,
// before the first statement (to make what the code expects, an array say).
inline std::string run_until_stopped(const std::vector<uint8_t>& code, void (*entered)() = nullptr) {
  constexpr int kMsgBadStatementOpcode = 480;
  enter_fresh(code);
  if (entered) entered();
  vm::set_run_mode(1);
  const uint8_t& mode = vm::vm_state().interp.run_mode;
  for (int round = 0; round < 10000 && (mode == 1 || mode == 2); ++round) {
    if (mode == 1)
      vm::run_statement_code();
    else
      vm::run_expression_code();
  }
  const std::vector<int>& messages = vm_test::log().numbers;
  if (messages.size() != 1 || messages[0] != kMsgBadStatementOpcode) {
    std::string m = "messages";
    for (int n : messages) m += " " + std::to_string(n);
    return m;
  }
  if (mode != 0) return "run mode " + std::to_string(mode);
  return "";
}

}  // namespace compiler_test
