// views/index_stamp.h: the stamp a current primary index carries: the
// table's change counter (header byte 45) shifted by the two stamp bytes of
// the configured sort order, so that a change of sort order also makes the
// indexes out of date.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace views {

struct SortStamp {
  uint8_t first = 0;   // also the sort order code written into a new table (header byte 41)
  uint8_t second = 0;
};

// The stamp bytes by sort order name ("ascii", "intl", "swedfin", "nordan40"),
// compared ignoring case. These must match existing index files: never change.
platform::Status sort_order_stamp(std::string_view name, SortStamp* out);
platform::Status views_select_sort_order(std::string_view name);

// (counter + the two stamp bytes of the current sort order) mod 255.
uint8_t index_sync_stamp(uint8_t counter);

}  // namespace views
