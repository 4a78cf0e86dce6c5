// tests/system/secret_prompt_test.cpp: the password prompt on the prompt
// line: what it answers for the keys typed, that it shows none of them, and
// that a run whose keys run out ends it instead of waiting.
#include "system/secret_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "tests/system/window_fixture.h"

namespace {

class SecretPrompt : public window_test::Kernel {
 protected:
  void SetUp() override {
    window_test::Kernel::SetUp();
    sys::keyboard_init();
  }
  std::string screen_text() {
    std::string all;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) all += static_cast<char>(platform::screen_char_at(window_test::scr(), c, r));
    return all;
  }
};

TEST_F(SecretPrompt, AnswersForTheKeysTypedAndShowsNoneOfThem) {
  struct Case { const char* what; const char* keys; int want; const char* text; };
  const Case cases[] = {
      {"a word and Enter", "1F73 1265 1363 1C0D", 0, "sec"},
      {"backspace takes the last letter back", "1F73 1265 0E08 1372 1C0D", 0, "sr"},
      {"Enter alone", "1C0D", 0, ""},
      {"Esc", "1F73 011B", 27, ""},
      {"the menu key", "1F73 4400", -68, ""},
      {"keys that run out", "1F73 1265", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::keyboard_script_parse(c.keys).ok());
    std::string typed = "left over";
    EXPECT_EQ(sys::read_secret_on_prompt_line("Password:", "Enter password for table.", &typed), c.want);
    EXPECT_EQ(typed, c.text);
    EXPECT_EQ(sys::prompt_line_in_use(), 0) << "the prompt line is given back";
    EXPECT_EQ(screen_text().find("sec"), std::string::npos) << "a typed letter is on the screen";
  }
}

}  // namespace
