// app/kernel_wiring.h: the window kernel's and the menu line's calls up into
// the interactive engine, the interpreter and the views.
#pragma once

namespace app {

void wire_kernel_hooks();
// RETVAL set to a short integer.
void set_retval_short(int value);

}  // namespace app
