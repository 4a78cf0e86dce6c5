// platform/file_delete.h: removing a file named in DOS style.
#pragma once
#include <string_view>

#include "platform/status.h"

namespace platform {

// Removes the file the resolver finds for the name. Code::NotFound when there
// is none. (A DOS read-only attribute blocked deletion; on Linux only the
// directory's permissions matter, so there is nothing to clear first.)
Status remove_file(std::string_view dos_name);

}  // namespace platform
