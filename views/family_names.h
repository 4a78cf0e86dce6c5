// views/family_names.h: names of a table's family members: extensions
// replaced, the kind of an extension, and the numbers of form files.
#pragma once
#include <string>
#include <string_view>

#include "platform/status.h"

namespace views {

enum ExtensionKind : int { kExtOther = 0, kExtPrimaryIndex = 1, kExtSecondaryX = 2, kExtSecondaryY = 3 };

// The name up to the last '.' of its file-name part, then the new extension
// (given with its dot); appended when the file name has no dot. A result
// longer than limit is refused, never cut.
platform::Status replace_extension(std::string_view name, std::string_view extension, size_t limit, std::string* out);
// 1 for "px" (any case), 2 when the extension begins with X or x, 3 with Y or
// y, else 0 (also without an extension).
int extension_kind(std::string_view name);
// Form numbers 1 to 14 give lock codes 3 to 16; the standard form (0) 2.
int form_lock_code(int form_number);
// The digits after ".F" of a form file's name; 0 for the standard form ".F".
int form_number_of_file_name(std::string_view name);

}  // namespace views
