// system/not_available.h: what a command that comes with later work does
// when the user reaches it: one plain message, and nothing else.
#pragma once

namespace sys {

// Message kMessageNotAvailable (system/hooks.h) shown; 0.
int command_not_available();

}  // namespace sys
