// app/script_services.h: the statement services of the built-in commands
// that the interpreter runs through its command table (vm/stmt_opcodes.h):
// each row names a statement or extension and the subsystem routine that
// serves it. A statement with no row answers "Not available in this context".
#pragma once

namespace app {

void wire_script_services();

}  // namespace app
