// system/secret_prompt.cpp: the password prompt on the prompt line
// (system/secret_prompt.h).
#include "system/secret_prompt.h"

#include <ctime>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "system/event_record.h"
#include "system/keyboard.h"
#include "system/menu_line.h"

namespace sys {

namespace {

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kMenuKey = -68;
constexpr int kBackspace = 8;
// Ten million nanoseconds is 10 ms, the wait between polls while no key is pending.
constexpr long kIdleNanoseconds = 10 * 1000 * 1000;

}  // namespace

// Polls until Enter, Esc, the menu key or the end of input. Each way out of the loop is a break,
// so the recorder call and the prompt line set up here are always undone below.
int read_secret_on_prompt_line(const char* label, const char* hint, std::string* out) {
  out->clear();
  set_prompt_line(std::string(label ? label : "") + " " + (hint ? hint : ""));
  platform::screen_present();
  recorder_password_prompt(true);
  int result = -1;
  for (;;) {
    if (read_key_event() != 0) {
      const EventRecord& e = keyboard_state().current;
      if (e.kind != kEventKey) continue;
      // The signed 16-bit reading lets a key word of 0xFFBC compare equal to kMenuKey, -68.
      const int code = static_cast<int16_t>(e.word[1]);
      if (code == kEnter) { result = 0; break; }
      if (code == kEsc || code == kMenuKey) { result = code; break; }
      if (code == kBackspace) {
        if (!out->empty()) out->pop_back();
      } else if (code >= 32 && code < 256 && out->size() < static_cast<size_t>(kSecretMaxLength)) {
        out->push_back(static_cast<char>(code));
      }
      continue;
    }
    // Asked only when no event was pending, so keys already queued are used before -1 is answered.
    if (platform::keyboard_input_ended()) break;
    timespec pause{0, kIdleNanoseconds};
    nanosleep(&pause, nullptr);
  }
  recorder_password_prompt(false);
  clear_prompt_line();
  platform::screen_present();
  // Text typed before Esc, the menu key or the end of input does not reach the caller.
  if (result != 0) out->clear();
  return result;
}

}  // namespace sys
