// storage/table_sort_leftovers.cpp: what a sort that was killed leaves, and
// its removal by the next start in the same private directory. The merge
// work files are "tempsort.0" to "tempsort.2" of the private directory; the
// work table of a sort in place lies beside the table sorted, in a
// directory other users may share, so the private directory keeps a note
// naming it ("srtwork.nam": the work table's path, nothing else) while it
// exists: only the file this user's run made is ever removed.
#include <cctype>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/table_sort.h"

namespace storage {

namespace {

constexpr const char* kNote = "srtwork.nam";
constexpr size_t kNoteMax = 1024;

// The names claim_unused_name gives the work table: "SRT", four digits, ".DB".
bool is_sort_work_name(std::string_view path) {
  std::string_view f = platform::path_file_part(path);
  if (f.size() != 10 || platform::upper_case(f.substr(0, 3)) != "SRT" || platform::upper_case(f.substr(7)) != ".DB")
    return false;
  for (size_t i = 3; i < 7; ++i)
    if (!std::isdigit(static_cast<unsigned char>(f[i]))) return false;
  return true;
}

}  // namespace

bool sort_work_table_note(std::string_view work) {
  const std::string note = path_in_private_dir(kNote);
  if (note.empty() || work.size() > kNoteMax) return false;
  int h = platform::dos_create(note, 0x0180);
  if (h < 0) return false;
  const bool ok = platform::dos_write(h, work.data(), static_cast<uint32_t>(work.size())) == static_cast<int32_t>(work.size());
  (void)platform::dos_close(h);
  return ok;
}

void sort_work_table_done() {
  const std::string note = path_in_private_dir(kNote);
  if (!note.empty() && platform::path_exists(note)) (void)platform::dos_delete(note);
}

int remove_killed_sort_files() {
  int removed = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string work = path_in_private_dir("tempsort." + std::to_string(i));
    if (!work.empty() && platform::path_exists(work) && platform::dos_delete(work) == 0) ++removed;
  }
  const std::string note = path_in_private_dir(kNote);
  if (note.empty() || !platform::path_exists(note)) return removed;
  std::string work(kNoteMax + 1, '\0');
  int h = platform::dos_open(note, 0, 0x40, 0);
  int32_t got = h >= 0 ? platform::dos_read(h, work.data(), static_cast<uint32_t>(work.size())) : -1;
  if (h >= 0) (void)platform::dos_close(h);
  // A note that is not exactly such a name is left unused: nothing else is deleted on its word.
  if (got > 0 && static_cast<size_t>(got) <= kNoteMax) {
    work.resize(static_cast<size_t>(got));
    if (is_sort_work_name(work) && file_exists(work) && platform::dos_delete(work) == 0) ++removed;
  }
  (void)platform::dos_delete(note);
  return removed;
}

}  // namespace storage
