// app/record_command_wiring.h: fills the record commands' hooks
// (modes/record_commands.h): the form view's own record commands are named
// seams (kRecordCommandSeams) that refuse (100) with nothing changed.
#pragma once

namespace app {

void wire_record_commands();

extern const char* const kRecordCommandSeams[];
extern const int kRecordCommandSeamCount;

}  // namespace app
