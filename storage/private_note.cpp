// storage/private_note.cpp: notes of unfinished work in the private
// directory (storage/private_note.h).
#include "storage/private_note.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/storage_state.h"

namespace storage {

namespace {

// An empty path is the sign for "no private directory": write, read and remove each test for it
// before they touch a file.
std::string note_path(std::string_view note) {
  return private_notes_kept() ? path_in_private_dir(note) : std::string();
}

}  // namespace

bool private_notes_kept() { return !storage_state().dirs.private_dir.empty(); }

bool private_note_write(std::string_view note, const std::vector<std::string>& lines) {
  const std::string path = note_path(note);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  // Tested before dos_create, so a list that is too long leaves an earlier note of this name as it
  // was. The size includes one newline for each line.
  if (path.empty() || text.size() > kPrivateNoteMax) return false;
  int h = platform::dos_create(path, 0x0180);
  if (h < 0) return false;
  const bool ok = platform::dos_write(h, text.data(), static_cast<uint32_t>(text.size())) == static_cast<int32_t>(text.size());
  (void)platform::dos_close(h);
  return ok;
}

bool private_note_read(std::string_view note, std::vector<std::string>* lines) {
  lines->clear();
  const std::string path = note_path(note);
  if (path.empty() || !platform::path_exists(path)) return false;
  // One byte beyond the limit: a larger file then reads as 16385 bytes and is refused below, where
  // a buffer of exactly the limit would pass off a cut list, perhaps ending in half a path, as
  // whole.
  std::string text(kPrivateNoteMax + 1, '\0');
  int h = platform::dos_open(path, 0, 0x40, 0);
  const int32_t got = h >= 0 ? platform::dos_read(h, text.data(), static_cast<uint32_t>(text.size())) : -1;
  if (h >= 0) (void)platform::dos_close(h);
  if (got < 0 || static_cast<size_t>(got) > kPrivateNoteMax) return false;
  text.resize(static_cast<size_t>(got));
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // Empty lines are dropped, and a last line without a newline still counts: "a\n\nb" gives a
    // and b.
    if (end > at) lines->push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

void private_note_remove(std::string_view note) {
  const std::string path = note_path(note);
  if (!path.empty() && platform::path_exists(path)) (void)platform::dos_delete(path);
}

}  // namespace storage
