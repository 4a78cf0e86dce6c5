// app/password_wiring.h: the storage engine's password prompt and notice
// line filled with the desktop's: the prompt-line reader that never echoes
// what is typed, and the message line. The start-up calls it after the
// storage set-up; the desktop tests call it as the program does.
#pragma once

namespace app {

void wire_password_prompt();

}  // namespace app
