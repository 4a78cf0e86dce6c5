// platform/paths.h: DOS-style names on a Linux file system. Both "\" and "/"
// separate, a drive letter maps to a directory (every drive is "/" unless a
// setting says otherwise), and an existing file is found whatever the case of
// its name. Every lookup of the system goes through resolve_path.
#pragma once
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// The drive-letter map; letters are 'A' to 'Z', either case accepted.
void set_drive_root(char letter, std::string_view root);
std::string drive_root(char letter);
// Sets drive roots from a list of "X=/directory" items separated as a PATH
// list is (":", or ";" when the list holds one). A list with any other item
// (no letter, no "=", a root that is not absolute) changes nothing and is
// refused, so a mistyped map never sends a drive somewhere unintended.
Status set_drive_roots(std::string_view list);
// The current DOS drive as a letter ('C' at start) and its selection.
char current_drive();
Status select_drive(char letter);

// The name with "\" turned into "/" and a leading "X:" replaced by that
// drive's root; nothing is looked up on disk.
std::string native_path(std::string_view dos_name);
// native_path, then each component that exists under another case is taken
// with its case on disk; components that don't exist keep the case given.
std::string resolve_path(std::string_view dos_name);
// How many names resolve_path had to look for component by component (the
// exact name was not on disk): tests see that a name is resolved once.
uint64_t path_searches();
// True when resolve_path(name) names an existing file or directory.
bool path_exists(std::string_view dos_name);
bool is_directory(std::string_view dos_name);

// The absolute form of a name (against the current directory), with "." and
// ".." folded; the case is resolved as by resolve_path.
std::string full_path(std::string_view dos_name);

// Refuses a path longer than a record can hold: never cut silently.
Status check_path_fits(std::string_view path, size_t limit);

// True when the name begins with a drive letter and a colon ("C:...").
bool path_has_drive(std::string_view name);

// The file-name part of a path (after the last "\", "/" or drive colon).
std::string_view path_file_part(std::string_view path);
// The file-name part without its extension; the dot is searched in the
// file-name part only, since directories may hold dots.
std::string_view path_base_name(std::string_view path);
// The extension of the file-name part, without its dot ("" when none).
std::string_view path_extension(std::string_view path);

std::string upper_case(std::string_view s);

// The current directory, ending without a separator (as the OS gives it).
std::string current_directory();
Status change_directory(std::string_view dos_name);

}  // namespace platform
