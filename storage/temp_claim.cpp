// storage/temp_claim.cpp: unused work-file names. Interface: storage/temp_claim.h.
#include "storage/temp_claim.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"

namespace storage {

// Cuts the file part's length off the end, so a path that is nothing but a file name gives an
// empty string.
std::string directory_of(std::string_view path) {
  std::string_view file = platform::path_file_part(path);
  return std::string(path.substr(0, path.size() - file.size()));
}

bool make_owner_only(std::string_view path) {
  std::error_code ec;
  // Replace mode sets exactly these two bits, so execute, group and other permissions are dropped.
  std::filesystem::permissions(platform::resolve_path(path),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  return !ec;
}

bool copy_file_mode(std::string_view from, std::string_view to) {
  std::error_code ec;
  const std::filesystem::perms mode = std::filesystem::status(platform::resolve_path(from), ec).permissions();
  if (ec) return false;
  std::filesystem::permissions(platform::resolve_path(to), mode, std::filesystem::perm_options::replace, ec);
  return !ec;
}

bool is_claimed_name(std::string_view path, std::string_view prefix, std::string_view ext) {
  const std::string f = platform::upper_case(platform::path_file_part(path));
  // The length test comes first: it keeps both compare positions inside f, where compare would
  // otherwise throw. Prefix "WK" with ext ".TMP" needs 10 characters.
  if (f.size() != prefix.size() + 4 + ext.size() || f.compare(0, prefix.size(), platform::upper_case(prefix)) != 0 ||
      f.compare(prefix.size() + 4, ext.size(), platform::upper_case(ext)) != 0)
    return false;
  for (size_t i = prefix.size(); i < prefix.size() + 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>(f[i]))) return false;
  return true;
}

std::string claim_unused_name(std::string_view dir, const char* prefix, const char* ext, bool owner_only) {
  // Stopping at 9999 keeps the number at the four digits is_claimed_name expects.
  for (int i = 0; i < 10000; ++i) {
    char base[32];
    // At most 8 + 4 + 4 characters, so base cannot overflow; "WORK", 7 and ".TMP" give
    // WORK0007.TMP.
    std::snprintf(base, sizeof base, "%.8s%04d%.4s", prefix, i, ext);
    std::string p = std::string(dir) + base;
    // Create-new also refuses a name that differs from an existing one only in case.
    int h = platform::dos_create_new(p);
    // Any failure moves on to the next number, not just a taken name.
    if (h < 0) continue;
    (void)platform::dos_close(h);
    // The file is still empty here; on failure it is removed and no further number is tried.
    if (owner_only && !make_owner_only(p)) {
      (void)platform::dos_delete(p);
      return {};
    }
    return p;
  }
  return {};
}

}  // namespace storage
