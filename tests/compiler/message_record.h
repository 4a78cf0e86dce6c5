// tests/compiler/message_record.h: what the build, project and RKC tests
// share: the numbers of the messages a test saw, and the resource file the
// build made, loaded for message texts, numbered texts and settings names.
#pragma once
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "compiler/compiler_state.h"
#include "system/cnf.h"
#include "tests/support/cnf_fixture.h"

namespace message_record {

inline std::vector<int>& shown() {
  static std::vector<int> numbers;  // cleared by each test's set-up
  return numbers;
}

inline int record(int n, std::initializer_list<std::string_view>) {
  shown().push_back(n);
  return 0;
}

inline void load_built_cnf() {
  ASSERT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "DUVUVAV.CNF").ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
}

// A fresh compiler state whose messages are recorded, over the built
// resource file.
class CompilerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load_built_cnf(); }
  void SetUp() override {
    compiler::compiler_reset_for_tests();
    compiler::compiler_state().show_msg = record;
    shown().clear();
  }
};

}  // namespace message_record
