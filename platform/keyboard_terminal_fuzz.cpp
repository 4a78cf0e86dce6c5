// platform/keyboard_terminal_fuzz.cpp: fuzz target of the terminal byte
// decoder: any bytes are taken step by step to their end, every step taking
// at least one byte and never more than there are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool more : {false, true}) {
    size_t at = 0;
    while (at < size) {
      platform::TerminalInput in = platform::keyboard_decode_terminal_bytes(data + at, size - at, more);
      if (in.step == platform::TerminalStep::Incomplete) {
        if (!more || in.used != 0) std::abort();
        break;
      }
      if (in.used == 0 || in.used > size - at) std::abort();
      at += in.used;
    }
  }
  return 0;
}
