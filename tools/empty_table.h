// tools/empty_table.h: Empty, the command of the Tools menu that removes
// every record of a table and keeps the rest of it: its header area with
// the field list, stamps and change counters (so its forms and validity
// checks still load), its family and its secondary index definitions.
#pragma once
#include <cstdint>
#include <string_view>

namespace tools {

constexpr int kPromptEmptyTable = 52;     // numbered text of the table prompt
constexpr int kTextEmptyConfirm = 118;    // numbered text of the confirmation
constexpr int kMenuEmptyConfirm = 69;     // its choice menu
constexpr int kChoiceEmptyCancel = 27600;
constexpr int kInternalEmptyConfirmText = 353, kInternalEmptyOpen = 354, kInternalEmptyArea = 355,
              kInternalEmptyRead = 356, kInternalEmptyIndexSeek = 357, kInternalEmptyIndexRead = 358,
              kInternalEmptyIndexOpen = 359;

// The Empty command: 0, or the key that left it.
int empty_command();
// The confirmation step: the table emptied unless the user cancels.
void confirm_empty(std::string_view table_name);
// Empties the table: 0, or -1 when it could not be (the table is then as it
// was, or already empty with its indexes not yet emptied). The new .DB, .PX
// and .MB are written under claimed names and renamed over the old ones, so
// no moment leaves a file without its header.
int empty_table(std::string_view table_name);

}  // namespace tools
