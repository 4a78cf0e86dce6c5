// tests/modes/sort_statement_support.h: the script's SORT called as the
// interpreter calls it: its operands pushed as the compiled statement
// pushes them, and the machine's messages recorded as a running script
// takes them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modes/sort_mode.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace modes_test {

// The target, each listed field's name and descending flag from the last,
// then the source on top.
inline void push_sort(const std::string& source, const std::vector<std::pair<std::string, bool>>& fields,
                      const std::string& target) {
  if (!target.empty()) {
    ASSERT_GE(vm::push_string(target), 0);
  }
  for (size_t i = fields.size(); i-- > 0;) {
    ASSERT_GE(vm::push_string(fields[i].first), 0);
    ASSERT_GE(vm::push_logical(fields[i].second ? 1 : 0), 0);
  }
  ASSERT_GE(vm::push_string(source), 0);
}

// One SORT: the options follow from what is given.
struct SortCall {
  const char* what;
  std::string source;
  std::vector<std::pair<std::string, bool>> fields;
  std::string target;
  int message;  // what the statement answers
};
inline int run_sort(const SortCall& c) {
  push_sort(c.source, c.fields, c.target);
  const uint8_t options = uint8_t((c.fields.empty() ? 0 : 1) | (c.target.empty() ? 0 : 2));
  return modes::sort_statement(options, uint8_t(c.fields.size()));
}

// While it lives: the value stack and string heap as start-up sizes them,
// and the machine's messages (internal errors negative) in `numbers`.
struct VmMessageRecorder {
  VmMessageRecorder() {
    vm::vm_setup(vm::vm_config_from_params());
    numbers().clear();
    vm::vm_state().msg = &kOps;
  }
  ~VmMessageRecorder() { vm::vm_state().msg = nullptr; }
  static std::vector<int>& numbers() {
    static std::vector<int> n;
    return n;
  }
  static constexpr vm::VmMessageOps kOps = {
      [](int n, const std::string_view*, size_t) {
        numbers().push_back(n);
        return 0;
      },
      [](int n) { numbers().push_back(-n); }};
};

}  // namespace modes_test
