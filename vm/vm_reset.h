// vm/vm_reset.h: the run-time's set-up at start-up and its reset between
// programs: the machine's globals back to their start values, the code
// heap, the swap file and both stacks emptied.
#pragma once
#include <cstdint>
#include <string>

namespace vm {

// Once at start-up, after vm_setup: the error road's hook in the message
// dispatcher and the RETVAL bucket.
void vm_startup();
// Between programs: every variable, long string, code block and both stacks
// discarded, the base frame pushed, the globals at their start values.
void vm_reset();
// The interpreter's run-time globals back to their start values.
void vm_reset_state();

// The development environment's Run: the program's tables read with all
// six procedure columns, its embedded files loaded, the run-time reset and
// no stop pending. 0, or 244 after message 506 when the file cannot be read
// as a program. The caller then loads the main procedure and runs it.
int program_run_from_ide(const std::string& path, uint32_t build_stamp);

}  // namespace vm
