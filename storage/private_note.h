// storage/private_note.h: notes in the private directory naming the files of
// this run's unfinished work that lie elsewhere (a sort's work table, a
// rewrite's staged copies), so that the next start there removes what a
// killed run left and nothing else. A note is plain text, one full path a
// line, at most kPrivateNoteMax bytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

constexpr size_t kPrivateNoteMax = 16384;

// Whether the run has a private directory to keep notes in.
bool private_notes_kept();
// Writes the note whole (replacing one of the name): false when there is no
// private directory, the lines pass kPrivateNoteMax or it cannot be written.
bool private_note_write(std::string_view note, const std::vector<std::string>& lines);
// The note's lines; false when there is none, or it is larger than a note
// can be (nothing is then done on its word).
bool private_note_read(std::string_view note, std::vector<std::string>* lines);
void private_note_remove(std::string_view note);

}  // namespace storage
