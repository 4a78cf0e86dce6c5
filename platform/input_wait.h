// platform/input_wait.h: waiting for input with a bound. The event fetch
// calls it when a pass found nothing, so that an idle desktop sleeps in the
// kernel instead of spinning; a run without a terminal does not wait (its
// input is scripted and its clock is set by the script).
#pragma once

namespace platform {

// Waits until the terminal has input or ms milliseconds have passed.
void input_wait(int ms);

}  // namespace platform
