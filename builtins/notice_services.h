// builtins/notice_services.h: what the system layer asks of the built-in
// commands before they are built: the list of notices kept quiet.
#pragma once

namespace builtins {

// 1 for the class-6 message numbers that are not shown while parameter word
// 220 is 0, else 0.
int suppressed_notice(int n);

}  // namespace builtins
