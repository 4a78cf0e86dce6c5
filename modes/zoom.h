// modes/zoom.h: Zoom (Ctrl-Z) and Zoom next (Alt-Z): search the current
// column for a value or pattern the user types, and move the image to the
// record found. The value typed last is kept in the image's search-value
// area (views::ImageRecord::work_block: the field number in byte 0, then the
// text, up to 256 characters); Zoom next uses it only on that field.
#pragma once

namespace modes {

constexpr const char* kTextZoomNeedsTable = "Current image must be a table";
constexpr const char* kTextZoomRecordColumn = "Can't use Zoom/Value in record number column";
constexpr const char* kTextZoomNextRecordColumn = "Can't use Zoom/value in record number column";
constexpr const char* kTextNoSearchValue = "No search value specified";
constexpr const char* kTextMatchNotFound = "Match not found";
constexpr const char* kTextZoomWrongType = "Please provide a value of the correct type";
constexpr const char* kZoomLabel = "Value:";
constexpr const char* kZoomHint = "Enter value (exact match or pattern) to search for.";
constexpr int kMsgZoomShortRange = 479, kMsgNoFieldRights = 587;
constexpr int kSearchValueBytes = 257, kSearchTextMax = 256;

// Ctrl-Z, with its own event loop over the "Value:" prompt: 0, or the key
// that ended the prompt (for the mode loop to handle).
int zoom_command();
// CoEdit: the record in hand posted before the image moves to another
// record (an image left on no record gets its blank record back); false
// when the post was refused. True at once outside CoEdit.
bool zoom_post_first(int image);
// Alt-Z: the stored value searched from the record after the current one;
// 0 found, 1 not found or refused, -1 without an image.
int zoom_next_command();

}  // namespace modes
