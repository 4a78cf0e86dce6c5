// app/script_services.h: the built-in functions' and commands' service
// tables (builtins/opcode_table.h) installed into the interpreter, and the
// kernel's focus-window hook of the printing statements.
#pragma once

namespace app {

void wire_script_services();
// A started program's statements run until it wants the user's input, ends
// or hands the desktop a request (which the desktop then has in hand).
void run_program_statements();

}  // namespace app
