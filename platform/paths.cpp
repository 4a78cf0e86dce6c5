// platform/paths.cpp: the one resolver from DOS-style names to Linux paths.
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/platform_state.h"
#include "platform/process.h"

namespace platform {

namespace {

int drive_index(char letter) {
  // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
  int c = std::toupper(static_cast<unsigned char>(letter));
  return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals want ignoring case; exact matches win so
// that two files differing only in case (made by some other program) resolve
// the way the user typed them.
bool find_any_case(const std::string& dir, const std::string& want, std::string* found) {
  // An empty dir leaves the probe a bare name, which stat looks up in the current directory.
  std::string probe = dir;
  if (!probe.empty() && probe.back() != '/') probe.push_back('/');
  probe.append(want);
  if (exists(probe)) { *found = want; return true; }
  // The directory is listed only after the exact name has failed.
  const DirListing* l = dir_listing(dir);
  const std::string* name = l ? dir_listing_find_folded(*l, want) : nullptr;
  if (!name) return false;
  *found = *name;
  return true;
}

}  // namespace

// A letter outside A to Z is ignored without an error.
void set_drive_root(char letter, std::string_view root) {
  int i = drive_index(letter);
  if (i >= 0) platform_state().drive_roots[i] = std::string(root);
}

std::string drive_root(char letter) {
  int i = drive_index(letter);
  if (i < 0) return "/";
  const std::string& r = platform_state().drive_roots[i];
  // An empty entry means the drive was never mapped.
  return r.empty() ? "/" : r;
}

Status set_drive_roots(std::string_view list) {
  // Items are gathered here first, so a bad one returns before any state is touched. When a drive
  // is named twice, the later item wins.
  std::string roots[26];
  bool more = !list.empty();
  for (size_t i = 0; more; ++i) {
    std::string item = env_list_item(list, i, &more);
    if (item.empty()) continue;
    int d = drive_index(item[0]);
    if (d < 0 || item.size() < 3 || item[1] != '=' || item[2] != '/')
      return fail(Code::Invalid, "drive map item is not LETTER=/directory");
    // Dropping two characters keeps the slash: "D=/data" stores "/data".
    roots[d] = item.substr(2);
  }
  // Drives the list does not name keep the root they had.
  for (int d = 0; d < 26; ++d)
    if (!roots[d].empty()) platform_state().drive_roots[d] = roots[d];
  return {};
}

char current_drive() { return platform_state().current_drive; }

// The root must be a directory at this moment. Only the letter changes; the process's current
// directory stays where it is.
Status select_drive(char letter) {
  int i = drive_index(letter);
  if (i < 0) return fail(Code::Invalid, "no such drive");
  if (!is_directory(drive_root(letter))) return fail(Code::NotFound, "Drive not ready");
  platform_state().current_drive = static_cast<char>('A' + i);
  return {};
}

std::string native_path(std::string_view name) {
  std::string out;
  // Only a valid letter followed by a colon counts as a drive; any other name passes through with
  // just its separators turned.
  if (name.size() >= 2 && name[1] == ':' && drive_index(name[0]) >= 0) {
    std::string root = drive_root(name[0]);
    name.remove_prefix(2);
    if (name.empty()) return root;
    if (!is_sep(name[0])) {
      // "C:X" is relative to the drive's current directory; with one current
      // directory for all drives that is the current directory when it lies
      // under the drive's root, else the root.
      std::string cwd = current_directory();
      out = (cwd.rfind(root, 0) == 0) ? cwd : root;
      if (out.empty() || out.back() != '/') out += '/';
    } else {
      out = root;
      // The name brings its own separator, so the root's is dropped: with root "/", "C:\X" becomes
      // "/X" and not "//X".
      if (!out.empty() && out.back() == '/') out.pop_back();
    }
  }
  for (char c : name) out += is_sep(c) ? '/' : c;
  return out;
}

std::string resolve_path(std::string_view dos_name) {
  std::string p = native_path(dos_name);
  // The common case ends here, without listing a directory or counting a search.
  if (p.empty() || exists(p)) return p;
  ++platform_state().path_searches;
  std::string dir = (p[0] == '/') ? "/" : "";
  std::string result = dir;
  size_t i = (p[0] == '/') ? 1 : 0;
  // Once a component is not found, nothing below it can exist, so the rest is copied as typed
  // without further lookups.
  bool still_on_disk = true;
  // With /home/X.txt on disk, "/HOME/x.TXT" grows from "/" to "/home" and then "/home/X.txt", each
  // component being looked up in the directory resolved so far. The bound includes p.size() so
  // that a name ending in a separator gets a last, empty component.
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    if (!comp.empty()) {
      std::string found = comp;
      if (still_on_disk && comp != "." && comp != "..") {
        // The directory to search: root stays "/", and an empty result stays empty, meaning the
        // current directory.
        std::string base = result.empty() ? "" : (result.size() > 1 && result.back() == '/' ? result.substr(0, result.size() - 1) : result);
        if (!find_any_case(base, comp, &found)) { found = comp; still_on_disk = false; }
      }
      if (!result.empty() && result.back() != '/') result += '/';
      result += found;
    }
    if (j == p.size()) {
      // A trailing separator adds no component of its own, so it is put back here.
      if (!p.empty() && p.back() == '/' && (result.empty() || result.back() != '/')) result += '/';
      break;
    }
    i = j + 1;
  }
  return result;
}

uint64_t path_searches() { return platform_state().path_searches; }

bool path_exists(std::string_view dos_name) { return exists(resolve_path(dos_name)); }

bool is_directory(std::string_view dos_name) {
  struct stat st;
  return ::stat(resolve_path(dos_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string full_path(std::string_view dos_name) {
  std::string p = native_path(dos_name);
  if (p.empty() || p[0] != '/') {
    std::string cwd = current_directory();
    // A current directory of "/" already ends in the separator.
    p = cwd + (cwd.size() > 1 ? "/" : "") + p;
  }
  // Noted before the split, which drops empty parts and with them the final separator.
  bool trailing = p.size() > 1 && p.back() == '/';
  std::vector<std::string> parts;
  size_t i = 1;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    // Folding is done on the text alone: ".." after a symbolic link drops the link's name, and at
    // the root it drops nothing, so "/a/../../b" gives "/b".
    if (comp == "..") { if (!parts.empty()) parts.pop_back(); }
    else if (!comp.empty() && comp != ".") parts.push_back(comp);
    i = j + 1;
  }
  std::string out;
  for (const auto& c : parts) {
    out.push_back('/');
    out.append(c);
  }
  if (out.empty()) out.assign(1, '/');
  else if (trailing) out += "/";
  // Case is resolved last, so components folded away are never looked up.
  return resolve_path(out);
}

Status check_path_fits(std::string_view path, size_t limit) {
  if (path.size() > limit) return fail(Code::TooLong, "path too long for its record");
  return {};
}

bool path_has_drive(std::string_view name) { return name.size() >= 2 && name[1] == ':' && drive_index(name[0]) >= 0; }

// The result points into the caller's characters and is valid only as long as they are; the base
// name and extension below share this rule.
std::string_view path_file_part(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  size_t start = (cut == std::string_view::npos) ? 0 : cut + 1;
  // The colon matters only when no separator was found: "C:X.TXT" gives "X.TXT".
  if (start == 0 && path.size() >= 2 && path[1] == ':' && drive_index(path[0]) >= 0) start = 2;
  return path.substr(start);
}

std::string_view path_base_name(std::string_view path) {
  std::string_view f = path_file_part(path);
  size_t dot = f.rfind('.');
  // A leading dot starts a name rather than an extension, so ".profile" stays whole; "A.B.C" gives
  // "A.B".
  return (dot == std::string_view::npos || dot == 0) ? f : f.substr(0, dot);
}

std::string_view path_extension(std::string_view path) {
  std::string_view f = path_file_part(path);
  size_t dot = f.rfind('.');
  // The same dot rule as path_base_name: "A.B.C" gives "C", while ".profile" and "NAME." give
  // nothing.
  return (dot == std::string_view::npos || dot == 0) ? std::string_view{} : f.substr(dot + 1);
}

std::string upper_case(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string current_directory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means the buffer was too small, so it doubles from 4096 bytes; past 1 MiB, or on any
    // other error, the answer is the relative name ".".
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

Status change_directory(std::string_view dos_name) {
  std::string p = resolve_path(dos_name);
  if (p.empty()) return fail(Code::Invalid, "empty directory name");
  // The change holds for the whole process, so relative names resolve differently afterwards; the
  // current drive letter is not touched.
  if (::chdir(p.c_str()) != 0) return status_from_errno(errno, "cannot change directory");
  return {};
}

}  // namespace platform
