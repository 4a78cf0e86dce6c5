// tests/support/fresh_state.h: a fixture that gives each test the state
// records of every subsystem as the program starts with them, and puts them
// back so afterwards.
#pragma once
#include <gtest/gtest.h>

namespace test_support {

// Resets every subsystem's state record (and the platform's).
void reset_all_states();

class FreshState : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_states(); }
  void TearDown() override { reset_all_states(); }
};

}  // namespace test_support
