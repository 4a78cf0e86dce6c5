// tools/operation_internal.h: what the two halves of the multi-step
// operation share (tools/operation.cpp, tools/operation_locks.cpp).
#pragma once

namespace tools {

// Gives back the locks taken at `step` (op_step_reset's step 4): 0, or -1
// after the operation was aborted with message 366.
int op_release_step_locks(int step);

}  // namespace tools
