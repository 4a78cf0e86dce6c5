// system/event_record_fuzz.cpp: fuzz target of the packed event record as
// recordings and event arrays hold it: every 11 bytes are read, packed again
// and read back, and a message's text slot is looked up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "system/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + sys::kEventPackedSize <= size; at += sys::kEventPackedSize) {
    sys::EventRecord e = sys::event_unpack(data + at);
    (void)sys::event_text(e.text);
    uint8_t again[sys::kEventPackedSize];
    sys::event_pack(e, again);
    sys::EventRecord f = sys::event_unpack(again);
    if (f.kind != e.kind || f.text != e.text) std::abort();
    (void)sys::key_code_from_bios(e.word[0]);
  }
  return 0;
}
