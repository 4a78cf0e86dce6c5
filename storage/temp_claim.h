// storage/temp_claim.h: claiming a name for a work file beside the user's
// files that no file has, in any letter case, so that a rewrite never
// overwrites something of the user's. Naming only: no file format.
#pragma once
#include <string>
#include <string_view>

namespace storage {

// Creates an empty file named dir + prefix + four digits + ext that did not
// exist before (owner-only when asked) and answers its name; empty when
// every name is taken or the file cannot be made.
std::string claim_unused_name(std::string_view dir, const char* prefix, const char* ext, bool owner_only);

// Leaves only the owner's read and write permission on a file: false when it cannot.
bool make_owner_only(std::string_view path);
// Gives `to` the permissions `from` has: false when it cannot.
bool copy_file_mode(std::string_view from, std::string_view to);
// Whether a path's file part is a name claim_unused_name gives: prefix,
// four digits and ext, in any letter case.
bool is_claimed_name(std::string_view path, std::string_view prefix, std::string_view ext);

// The directory part of a path, with its separator.
std::string directory_of(std::string_view path);

}  // namespace storage
