// system/cnf.cpp: the resource file reader.
#include "system/cnf.h"

#include <cstring>

#include "system/system_state.h"

namespace sys {

// Looks up message texts, classes and error codes by number, and reads and writes 32-bit words of
// the parameter block by byte offset. The lookups go to the shared system_state().cnf on each
// call, and a message number outside its table yields a fallback instead of a failure.
platform::Status cnf_open(const std::string&) { return platform::fail(platform::Code::NotFound, "no reader yet"); }
platform::Status cnf_load_tables(int) { return {}; }
void cnf_close() {}
bool cnf_entry_location(int, uint32_t*, uint32_t*) { return false; }
std::string startup_message_text(int) { return {}; }
std::string message_text(int n) {
  const auto& t = system_state().cnf.messages.texts;
  // A table too short to hold the fallback number gives an empty text through the second range
  // test.
  if (n < 0 || size_t(n) >= t.size()) n = kCnfMessageFallback;
  return size_t(n) < t.size() ? t[size_t(n)] : std::string();
}
std::string numbered_text(int) { return {}; }
std::string_view cnf_text_entry(int) { return {}; }
int message_class(int n) {
  const auto& c = system_state().cnf.message_classes;
  return n >= 0 && size_t(n) < c.size() ? c[size_t(n)] : 0;
}
int message_error_code(int n) {
  const auto& c = system_state().cnf.message_error_codes;
  return n >= 0 && size_t(n) < c.size() ? c[size_t(n)] : 0;
}
int message_count() { return int(system_state().cnf.messages.texts.size()); }
void cnf_set_pending_detail(std::string_view d) { system_state().cnf.pending_detail = std::string(d); }

uint32_t param_word(unsigned offset) {
  const auto& pb = system_state().cnf.parameter_block;
  if (offset + 4 > pb.size()) return 0;
  uint32_t v;
  std::memcpy(&v, pb.data() + offset, 4);
  return v;
}

void set_param_word(unsigned offset, uint32_t value) {
  auto& pb = system_state().cnf.parameter_block;
  // Growth fills with zeros: writing at offset 240 of a 100-byte block makes it 244 bytes, with
  // 100 to 239 zero.
  if (offset + 4 > pb.size()) pb.resize(offset + 4);
  std::memcpy(pb.data() + offset, &value, 4);
}

}  // namespace sys
