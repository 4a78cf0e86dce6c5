// tests/vm/var_test_support.h: helpers of the variable and array tests:
// typed assignment and reading, and a procedure call made the way the
// interpreter makes one (arguments, frame cell, name cells, entry).
#pragma once
#include <string>
#include <vector>

#include "tests/vm/vm_test_support.h"
#include "vm/code_heap.h"
#include "vm/frames.h"
#include "vm/value_stack.h"
#include "vm/variables.h"

namespace vm_test {

inline int assign_short(const std::string& name, int16_t level, int16_t v) {
  return vm::variable_assign(name, level, vm::kTypeShort, &v, false);
}
inline int assign_text(const std::string& name, int16_t level, const std::string& t) {
  return vm::variable_assign(name, level, vm::kTypeText, t.c_str(), t.empty());
}

// The value as text ("#17" when reading raised message 17, "#233" for 233).
inline std::string read_value(const std::string& name, int16_t level) {
  vm::TextBuf buf;
  bool blank = false;
  uint16_t type = 0;
  size_t before = log().numbers.size();
  if (vm::variable_read(name, level, buf.s, &blank, &type) != 0)
    return log().numbers.size() > before ? "#" + std::to_string(log().last()) : "#?";
  if (blank) return "(blank)";
  if (type == vm::kTypeText) return buf.s;
  if (type == vm::kTypeShort) {
    int16_t v;
    std::memcpy(&v, buf.s, 2);
    return std::to_string(v);
  }
  return "type " + std::to_string(type);
}

// A fresh machine with a base frame, as every reset leaves it.
inline void fresh_scope(vm::VmConfig cfg = {}) {
  fresh_machine(cfg);
  ASSERT_EQ(vm::variables_push_base_frame(), 0);
}

// A scope on a 5,000-byte code heap, where allocations soon compact.
inline void fresh_tiny_scope() {
  vm::VmConfig cfg;
  cfg.code_heap_budget = 5000;
  fresh_scope(cfg);
}

struct CallArg {
  enum Kind { Short, Text, Ref } kind;
  int16_t v;
  std::string text;
};

// Pushes the arguments and the frame, then the names, each list as the
// compiled call does, from the last to the first, so that the first
// argument and the first parameter are popped first, and enters.
inline int call_procedure(const std::vector<CallArg>& args, const std::vector<std::string>& params,
                          const std::vector<std::string>& links, const std::vector<std::string>& privates,
                          bool closed, uint8_t kind = vm::kFrameCall) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    const CallArg& a = *it;
    if (a.kind == CallArg::Short) vm::push_short(a.v);
    else if (a.kind == CallArg::Text) vm::push_string(a.text);
    else vm::push_variable_ref_copy(a.text);
  }
  vm::frame_push(kind, static_cast<uint8_t>(args.size()), 1, 3);
  std::vector<std::string> names = params;
  names.insert(names.end(), links.begin(), links.end());
  names.insert(names.end(), privates.begin(), privates.end());
  for (auto it = names.rbegin(); it != names.rend(); ++it) vm::push_variable_ref_copy(*it);
  return vm::procedure_enter(static_cast<int>(privates.size()), static_cast<int>(links.size()),
                             static_cast<int>(params.size()), closed);
}

// Entries (tag 1 blocks) in the whole code heap.
inline int count_entries() {
  int n = 0;
  for (const auto& seg : vm::vm_state().code.segments) {
    uint32_t b = seg.base + 2;
    while (b - 1 < seg.base + seg.size - 1) {
      if (vm::heap_ptr(b)[-1] == vm::kTagEntry) ++n;
      b += static_cast<uint32_t>(vm::code_heap_block_size(b)) + 2;
    }
  }
  return n;
}

}  // namespace vm_test
