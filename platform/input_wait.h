// platform/input_wait.h: waiting for input. The event fetch calls it when a
// pass found nothing, so that an idle desktop sleeps in the kernel instead of
// spinning; a run without a terminal does not wait (its input is scripted
// and its clock is set by the script).
#pragma once

namespace platform {

constexpr int kWaitForInput = -1;  // no bound: until input or a signal

// Waits until the terminal has input, a signal arrives or ms milliseconds
// have passed (kWaitForInput: no bound). Keys the terminal decoder holds
// already, or an end request (SIGTERM, SIGHUP) not yet taken, end it at once.
void input_wait(int ms);

}  // namespace platform
