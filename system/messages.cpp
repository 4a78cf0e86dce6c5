// system/messages.cpp: numbered messages.
#include "system/messages.h"

#include <string>

#include "platform/process.h"
#include "system/cnf.h"

namespace sys {

std::string message_format(int n, std::initializer_list<std::string_view> texts) {
  std::string text = message_text(n);
  std::string out;
  auto next = texts.begin();
  size_t pos = 0;
  while (next != texts.end()) {
    size_t at = text.find("#?$", pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out.append(*next++);
    pos = at + 3;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

int message_dispatch(int n, std::initializer_list<std::string_view> texts) {
  platform::console_line(message_format(n, texts));
  return 0;
}

int show_msg(int n) { return message_dispatch(n); }
int show_msg1(int n, std::string_view a) { return message_dispatch(n, {a}); }
int show_msg2(int n, std::string_view a, std::string_view b) { return message_dispatch(n, {a, b}); }
int show_msg3(int n, std::string_view a, std::string_view b, std::string_view c) {
  return message_dispatch(n, {a, b, c});
}
int show_msg4(int n, std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  return message_dispatch(n, {a, b, c, d});
}
void report_internal_error(int n) { show_msg1(4, std::to_string(n)); }
void report_internal_error_32000(int n) { report_internal_error(n + 32000); }
void report_internal_error_32760(int n) { report_internal_error(n + 32760); }

}  // namespace sys
