// modes/restructure_mode.h: Restructure (interface mode 133): the Edit key
// loop on the structure table that describes a table's fields, and the
// fill of such a table from an open table.
#pragma once
#include <cstdint>

namespace modes {

// Restructure's flags: set while its key loop runs and once the structure
// has been changed.
struct RestructureState {
  uint8_t active = 0;
  uint8_t structure_changed = 0;
};
RestructureState& restructure_state();

// The mode handler of 133.
void restructure_mode();

// Writes one record per field of `table` into the structure table: the
// field's name and its type text (A+width, M+(width-10), D, S, $, N), key
// fields marked "*". 0, or -1 when a record could not be written.
int fill_structure_table(int16_t structure, int16_t table);

}  // namespace modes
