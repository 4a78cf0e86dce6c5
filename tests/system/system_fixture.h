// tests/system/system_fixture.h: a clean system layer for each test, with
// settings items, a parameter block and message texts put in as the
// resource file would give them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/platform_state.h"
#include "system/cnf.h"
#include "system/system_state.h"

namespace test_support {

struct TestItem {
  const char* name;
  uint32_t minimum;
  uint32_t maximum;
};

struct TestMessage {
  int number;
  int cls;
  int error_code;
  const char* text;
};

// Settings items 0..N-1 (item 0 names the environment prefix) and a zeroed
// parameter block of sixty words.
inline void load_items(std::initializer_list<TestItem> items) {
  auto& cnf = sys::system_state().cnf;
  cnf.items.clear();
  for (const TestItem& t : items) {
    sys::CnfSettingsItem item;
    item.minimum = t.minimum;
    item.maximum = t.maximum;
    std::strncpy(item.name, t.name, sizeof item.name - 1);
    cnf.items.push_back(item);
  }
  cnf.parameter_block.assign(240, 0);
}

// A message table as large as the highest number given + 1 (and at least
// up to 295, the out-of-range message); numbers not given are empty class 2.
inline void load_messages(std::initializer_list<TestMessage> messages) {
  auto& cnf = sys::system_state().cnf;
  size_t size = 296;
  for (const TestMessage& m : messages) size = std::max(size, size_t(m.number) + 1);
  cnf.messages.texts.assign(size, "");
  cnf.message_classes.assign(size, 2);
  cnf.message_error_codes.assign(size, 0);
  for (const TestMessage& m : messages) {
    cnf.messages.texts[size_t(m.number)] = m.text;
    cnf.message_classes[size_t(m.number)] = uint8_t(m.cls);
    cnf.message_error_codes[size_t(m.number)] = int16_t(m.error_code);
  }
}

// What the fixture records when a message ends the program.
struct EndRecord {
  int calls = 0;
  bool keep_screen = false;
  int exit_code = -1;
};
inline EndRecord& end_record() {
  static EndRecord r;
  return r;
}
inline void record_end(bool keep_screen, int code) {
  EndRecord& r = end_record();
  ++r.calls;
  r.keep_screen = keep_screen;
  r.exit_code = code;
}

class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    platform::platform_reset_for_tests();
    platform::platform_state().console_quiet = true;
    sys::system_reset_for_tests();
    sys::system_state().messages.hooks.end_program = record_end;
    end_record() = EndRecord{};
  }
};

}  // namespace test_support
