// views/picture_fuzz.cpp: fuzz preset only. A picture text (up to the first
// NUL) is compiled, printed and compiled again, and the rest of the input is
// typed into it: no crash, no hang, the matcher's text within its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "views/picture.h"
#include "views/views_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nul = in.find('\0');
  const std::string_view picture = in.substr(0, nul);
  const std::string_view keys = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1, 300);
  uint8_t buf[views::kAcceptPictureBufferSize];
  size_t length = 0;
  if (views::picture_compile(picture, buf, sizeof buf, &length) != 0) return 0;
  const std::string printed = views::picture_print(buf);
  uint8_t again[views::kAcceptPictureBufferSize];
  if (views::picture_compile(printed, again, sizeof again, &length) != 0) std::abort();  // what we print must compile
  views::picture_begin_match(buf, 1, (size & 1) != 0);
  std::string field;
  for (char k : keys) {
    (void)views::picture_edit_key(&field, static_cast<uint8_t>(k));
    if (field.size() > views::kPictureTextLimit) std::abort();
  }
  (void)views::picture_check_text(&field);
  return 0;
}
