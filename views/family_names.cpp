// views/family_names.cpp: family member names (see views/family_names.h).
#include "views/family_names.h"

#include "platform/paths.h"

namespace views {

// Replaces file extensions, sorts them into kinds, and maps form numbers to lock codes and back
// out of file names; the routines share no state.
platform::Status replace_extension(std::string_view name, std::string_view extension, size_t limit,
                                   std::string* out) {
  const std::string_view file = platform::path_file_part(name);
  const size_t dot = file.rfind('.');
  // For a 20-character name whose 7-character file part has its dot at 4, keep is 17; dots in
  // directories do not count.
  const size_t keep = dot == std::string_view::npos ? name.size() : name.size() - file.size() + dot;
  std::string r(name.substr(0, keep));
  r.append(extension);
  // Checked before the move, so a refusal leaves *out untouched.
  if (platform::Status s = platform::check_path_fits(r, limit); !s.ok()) return s;
  *out = std::move(r);
  return {};
}

int extension_kind(std::string_view name) {
  const std::string_view ext = platform::path_extension(name);
  if (ext.empty()) return kExtOther;
  if (ext.size() == 2 && (ext[0] == 'p' || ext[0] == 'P') && (ext[1] == 'x' || ext[1] == 'X'))
    return kExtPrimaryIndex;
  if (ext[0] == 'x' || ext[0] == 'X') return kExtSecondaryX;
  if (ext[0] == 'y' || ext[0] == 'Y') return kExtSecondaryY;
  return kExtOther;
}

int form_lock_code(int form_number) { return form_number >= 1 && form_number <= 14 ? form_number + 2 : 2; }

int form_number_of_file_name(std::string_view name) {
  const std::string_view ext = platform::path_extension(name);
  if (ext.empty() || (ext[0] != 'F' && ext[0] != 'f')) return 0;
  int n = 0;
  for (size_t i = 1; i < ext.size(); ++i) {
    if (ext[i] < '0' || ext[i] > '9') return 0;
    n = n * 10 + (ext[i] - '0');
    // Stops at the third significant digit, which also keeps n from overflowing: "F12" gives 12,
    // "F100" gives 0.
    if (n > 99) return 0;
  }
  return n;
}

}  // namespace views
