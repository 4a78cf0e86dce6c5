// app/password_wiring.cpp: the password prompt of the storage engine
// (app/password_wiring.h).
#include "app/password_wiring.h"

#include "storage/password_state.h"
#include "storage/storage_state.h"
#include "system/message_box.h"
#include "system/secret_prompt.h"

namespace app {

// The checks ask on the prompt line until the desktop's password dialog
// takes that place; their notice goes to the message line.
void wire_password_prompt() {
  storage::PasswordHooks& p = storage::storage_state().passwords;
  p.ask = sys::read_secret_on_prompt_line;
  p.notice = [](const char* text) { (void)sys::show_message(text); };
}

}  // namespace app
