// builtins/notice_services.cpp: the quiet-notice list lives with the message
// dispatcher, which applies it; this is the name scripts' code knows it by.
#include "builtins/notice_services.h"

#include "system/messages.h"

namespace builtins {

int suppressed_notice(int n) { return sys::message_is_quiet_notice(n) ? 1 : 0; }

}  // namespace builtins
