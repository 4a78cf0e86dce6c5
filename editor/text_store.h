// editor/text_store.h: the text of a session kept twice in temporary logical
// files of the private directory, forwards in text_file (byte i at
// text_base + i) and backwards in reverse_file (byte i at reverse_base +
// length - 1 - i). Neither file ever shrinks; free space lies in front of
// and behind the text. Gaps open and close on the shorter side, in pieces
// of 4,096 bytes. A change is made on both copies or on neither (message
// 406). All routines work on the current session.
#pragma once
#include <cstdint>
#include <string>

#include "editor/editor_session.h"

namespace editor {

constexpr int kMovePiece = 4096;  // bytes moved, copied or reversed at a time
constexpr int32_t kGapSlack = 256;  // room added in front when the front runs out

// The temporary file names: the private directory, "ED", the number, ".T00".
std::string editor_temp_name(int n);
// Creates temporary file k (0 forward, 1 reverse) of slot `slot` of the
// active array, discard-on-close, into text_file or reverse_file; -1 on failure.
int editor_session_temp_open(int slot, int k);
// Closes both copies and deletes their files: they never outlive the session.
void editor_session_close_text_files(EditorSession& s);
// The reverse copy closed and deleted; it is made again when next needed.
void editor_session_drop_reverse_copy(EditorSession& s);

// The gap routines on one copy (L the text length before the change); both
// answer the new base, or -1 when a transfer failed.
int32_t text_open_gap(int16_t file, int32_t pos, int32_t count, int32_t base, int32_t length);
int32_t text_close_gap(int16_t file, int32_t pos, int32_t count, int32_t base, int32_t length);

// The text changes; 0, or -1 with message 406 (407 for a short read) and the
// text as before. The caller brings length up to date (editor_after_change).
int editor_replace_text(int32_t pos, int32_t old_count, const uint8_t* bytes, int32_t new_count);
int editor_delete(int32_t pos, int32_t count);
// Replaces the marked block (or nothing at the cursor) with count bytes of
// another logical file from offset, then editor_after_change; count < 1 only
// drops the block mark.
int editor_replace_from_file(int16_t file, int32_t offset, int32_t count);

// The reverse copy, made from the forward one the first time it is needed;
// 0, or -1 (message 401, 406 or 407).
int editor_ensure_reverse_copy();

// Reads n text bytes from pos (forward copy), or the n bytes that end at pos
// read backwards (reverse copy; out[0] is the byte before pos). Answers the
// bytes read, -1 on failure.
int32_t editor_read_text(int32_t pos, uint8_t* out, int32_t n);
int32_t editor_read_backwards(int32_t pos, uint8_t* out, int32_t n);

}  // namespace editor
