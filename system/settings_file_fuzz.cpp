// system/settings_file_fuzz.cpp: the text settings file reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/platform_state.h"
#include "system/settings.h"
#include "system/system_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sys::system_reset_for_tests();
  platform::platform_state().console_quiet = true;
  auto& cnf = sys::system_state().cnf;
  cnf.parameter_block.assign(240, 0);
  cnf.items.resize(3);
  std::strcpy(cnf.items[1].name, "STACK");
  cnf.items[1].maximum = 5000;
  std::strcpy(cnf.items[2].name, "FILES");
  cnf.items[2].maximum = 0xFFFFFFFFu;
  // Unknown SORT and NETTYPE names show messages: give them a table.
  cnf.messages.texts.assign(700, "text #?$");
  cnf.message_classes.assign(700, 2);
  cnf.message_error_codes.assign(700, 0);
  sys::settings_text_apply(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
