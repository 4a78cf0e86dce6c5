// system/event_recording_fuzz.cpp: fuzz target of the text recording reader
// (layout in system/event_record_format.cpp): any text is read within its
// bound, every event read is written and read back unchanged, and the same
// bytes taken as a binary recording convert to text the reader accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "system/event_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t limit = size / (sys::kRecordingLineSize - 1) + 1;
  std::vector<sys::EventRecord> events;
  (void)sys::recording_parse(text, limit, &events);
  if (events.size() > limit) std::abort();
  for (const sys::EventRecord& e : events) {
    char line[sys::kRecordingLineSize + 1];
    sys::recording_format_line(e, line);
    std::vector<sys::EventRecord> again;
    if (!sys::recording_parse(line, 1, &again).ok() || again.size() != 1) std::abort();
    char line2[sys::kRecordingLineSize + 1];
    sys::recording_format_line(again[0], line2);
    if (std::string_view(line) != std::string_view(line2)) std::abort();
  }
  std::string converted = sys::recording_from_binary(text);
  if (!sys::recording_parse(converted, converted.size(), &events).ok()) std::abort();
  return 0;
}
