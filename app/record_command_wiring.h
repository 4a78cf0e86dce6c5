// app/record_command_wiring.h: fills the record commands' hooks
// (modes/record_commands.h) with the form view's own record commands
// (modes/form_editing.h).
#pragma once

namespace app {

void wire_record_commands();

}  // namespace app
