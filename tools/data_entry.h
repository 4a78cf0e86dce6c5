// tools/data_entry.h: DataEntry's entry image and its DO-IT!. The entry
// table is a temporary table shaped like the table it stands for; its image
// is the last one on the desktop while DataEntry runs.
#pragma once
#include <cstdint>
#include <string_view>

namespace tools {

constexpr int kMsgImageListFull = 483;
constexpr int kEntryImageEdited = 1;  // the image's edit-state byte while DataEntry runs

// Adds the image of entry table t at the end of the image list, titled
// "Data Entry: " and the table's shown name; an empty table gets one blank
// record first. 0, or -1 (message 483 when the image list is full).
int add_entry_table_image(int16_t t, std::string_view name);

// The posting of an entry into one table comes with DataEntry's front end
// (a named seam of app/map_entry_wiring.cpp): until then the mode goes on.
constexpr int kEntryGoesOn = 100;
int post_single_table_entry();

// DataEntry's DO-IT!: the view locks go back first; a multi-table entry
// posts through its own routine, an entry into one table through the
// posting of the entry table. 0 when the mode ended.
int data_entry_do_it();

// DataEntry's Cancel: the view locks given back, the entry image removed
// and the entry table deleted with its undo log, nothing posted; Main
// mode. Answers 100.
constexpr int kDataEntryCancelled = 100;
int cancel_data_entry();

}  // namespace tools
