// platform/keyboard_script_fuzz.cpp: fuzz target of the headless input
// script (the text of DUVKEYS): it is read, then played to its end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/platform_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::platform_reset_for_tests();
  platform::platform_state().mouse.present = true;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!platform::keyboard_script_parse(text).ok()) return 0;
  while (!platform::keyboard_input_ended()) {
    platform::keyboard_poll();
    while (platform::keyboard_read_key() != 0) {
    }
  }
  return 0;
}
