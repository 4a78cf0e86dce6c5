// storage/table_sort_leftovers.cpp: what a sort that was killed leaves, and
// its removal by the next start in the same private directory. The merge
// work files are "tempsort.0" to "tempsort.2" of the private directory; the
// work table of a sort in place lies beside the table sorted, in a
// directory other users may share, so the private directory keeps a note
// naming it ("srtwork.nam": the work table's path, nothing else) while it
// exists: only the file this user's run made is ever removed.
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/private_note.h"
#include "storage/table_sort.h"
#include "storage/temp_claim.h"

namespace storage {

namespace {

constexpr const char* kNote = "srtwork.nam";

// The names claim_unused_name gives the work table: "SRT", four digits, ".DB".
bool is_sort_work_name(std::string_view path) { return is_claimed_name(path, "SRT", ".DB"); }

}  // namespace

bool sort_work_table_note(std::string_view work) { return private_note_write(kNote, {std::string(work)}); }

void sort_work_table_done() { private_note_remove(kNote); }

int remove_killed_sort_files() {
  int removed = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string work = path_in_private_dir("tempsort." + std::to_string(i));
    if (!work.empty() && platform::path_exists(work) && platform::dos_delete(work) == 0) ++removed;
  }
  std::vector<std::string> work;
  // A note that is not exactly such a name is left unused: nothing else is deleted on its word.
  if (private_note_read(kNote, &work) && work.size() == 1 && is_sort_work_name(work[0]) && file_exists(work[0]) &&
      platform::dos_delete(work[0]) == 0)
    ++removed;
  private_note_remove(kNote);
  return removed;
}

}  // namespace storage
