// platform/file_find.cpp: DOS find first/next and delete by pattern. The
// wildcards act on the file-name part only; directory parts are literal.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "platform/dir_listing.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace platform {

namespace {

// Splits a file name at its last dot; a leading dot is part of the name.
void split_name(std::string_view f, std::string_view* base, std::string_view* ext, bool* has_dot) {
  size_t dot = f.rfind('.');
  *has_dot = dot != std::string_view::npos && dot != 0;
  *base = *has_dot ? f.substr(0, dot) : f;
  *ext = *has_dot ? f.substr(dot + 1) : std::string_view{};
}

bool part_matches(std::string_view pat, std::string_view s) {
  size_t i = 0;
  for (; i < pat.size(); ++i) {
    char p = pat[i];
    if (p == '*') return true;  // DOS fills the rest of the part with "?"
    if (i >= s.size()) {
      // Trailing "?" also match nothing.
      for (size_t k = i; k < pat.size(); ++k)
        if (pat[k] != '?' && pat[k] != '*') return false;
      return true;
    }
    if (p == '?') continue;
    if (std::toupper(static_cast<unsigned char>(p)) != std::toupper(static_cast<unsigned char>(s[i]))) return false;
  }
  return i >= s.size();
}

uint16_t dos_time_of(time_t t) {
  struct tm tm{};
  localtime_r(&t, &tm);
  return static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

uint16_t dos_date_of(time_t t) {
  struct tm tm{};
  localtime_r(&t, &tm);
  int y = tm.tm_year + 1900 - 1980;
  if (y < 0) y = 0;
  if (y > 127) y = 127;
  return static_cast<uint16_t>((y << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  std::string_view pb, pe, nb, ne;
  bool pdot, ndot;
  split_name(pattern, &pb, &pe, &pdot);
  split_name(name, &nb, &ne, &ndot);
  if (!part_matches(pb, nb)) return false;
  // "*" alone stands for "*.*" only in the command interpreter, not here.
  if (!pdot) return !ndot;
  return part_matches(pe, ne);
}

int dos_find(std::string_view pattern, int attrs, std::vector<DosFound>* out) {
  out->clear();
  std::string_view file = path_file_part(pattern);
  std::string dir_part(pattern.substr(0, pattern.size() - file.size()));
  std::string dir = dir_part.empty() ? std::string(".") : resolve_path(dir_part);
  if (dir.empty()) dir = "/";
  const DirListing* l = dir_listing(dir == "." ? std::string() : dir);
  if (!l) return -kDosPathNotFound;
  // Only names that begin with the pattern's leading literal letters can
  // match; the dot is left out, since "T.*" also matches a bare "T".
  const std::string literal(file.substr(0, std::min(file.find_first_of("?*."), file.size())));
  for (const std::string* name : dir_listing_with_prefix(*l, literal)) {
    std::string_view n = *name;
    if (!dos_wildcard_match(file, n)) continue;
    std::string native = (dir.back() == '/') ? dir + std::string(n) : dir + "/" + std::string(n);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) continue;
    DosFound f;
    f.name = std::string(n);
    f.path = dir_part + f.name;
    if (S_ISDIR(st.st_mode)) {
      if (!(attrs & kAttrDirectory)) continue;
      f.attributes = kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      f.attributes = kAttrArchive | (::access(native.c_str(), W_OK) != 0 ? kAttrReadOnly : 0);
      f.size = st.st_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
    } else {
      continue;  // devices, sockets and pipes are no DOS files
    }
    f.dos_time = dos_time_of(st.st_mtime);
    f.dos_date = dos_date_of(st.st_mtime);
    out->push_back(std::move(f));
  }
  // The listing is sorted: a stable order keeps runs repeatable.
  return out->empty() ? -kDosNoMoreFiles : 0;
}

int dos_delete_matching(std::string_view pattern) {
  std::vector<DosFound> found;
  int r = dos_find(pattern, 0, &found);
  if (r < 0) return r == -kDosNoMoreFiles ? 0 : r;
  int deleted = 0;
  for (const DosFound& f : found) {
    int d = dos_delete(f.path);
    if (d < 0) return d;
    ++deleted;
  }
  return deleted;
}

}  // namespace platform
