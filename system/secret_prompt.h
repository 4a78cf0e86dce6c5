// system/secret_prompt.h: a value typed on the prompt line without echo, for
// passwords. The line shows the label and the hint only; the keys typed are
// not shown, not recorded by the event recorder, and go nowhere but to the
// caller. This is the program's password prompt until the desktop's
// password dialog takes its place (the storage engine reaches it through
// StorageState.passwords.ask, filled by the wiring in app/).
#pragma once
#include <string>

namespace sys {

constexpr int kSecretMaxLength = 255;  // keys past it are dropped (the checks refuse 16 and more)

// 0 with the text after Enter; 27 for Esc, -68 for the menu key (F10); -1
// when the input ends (a run without a terminal whose keys ran out).
int read_secret_on_prompt_line(const char* label, const char* hint, std::string* out);

}  // namespace sys
