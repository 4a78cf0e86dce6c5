// app/ide_wiring.h: the IDE's desktop (editor/ide_mode.h) wired to the IDE's
// command table (compiler/ide_commands.h). The Desktop, Shell and Exit rows
// are real; the text editor's commands, the build prompts and Run belong to
// subsystems still to come and are named seams (kIdeCommandSeams), answering
// as their routine would with nothing to do.
#pragma once

namespace app {

void wire_ide();

extern const char* const kIdeCommandSeams[];
extern const int kIdeCommandSeamCount;

}  // namespace app
