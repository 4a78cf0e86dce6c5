// views/index_stamp.cpp: index stamps by sort order (see views/index_stamp.h).
#include "views/index_stamp.h"

#include "views/views_state.h"

namespace views {

namespace {

struct StampRow {
  const char* name;
  SortStamp stamp;
};

constexpr StampRow kStamps[] = {
    {"ascii", {0, 0}},
    {"intl", {183, 1}},
    {"swedfin", {240, 2}},
    {"nordan40", {230, 2}},
};

// Folds A to Z only, without the locale, so a name compares the same on every system.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

platform::Status sort_order_stamp(std::string_view name, SortStamp* out) {
  // An unknown name leaves *out untouched, so views_select_sort_order keeps the sort order in
  // force when it fails.
  for (const auto& r : kStamps)
    if (same_ignoring_case(name, r.name)) {
      *out = r.stamp;
      return {};
    }
  return platform::fail(platform::Code::NotFound, "unknown sort order");
}

platform::Status views_select_sort_order(std::string_view name) {
  return sort_order_stamp(name, &views_state().sort_stamp);
}

uint8_t index_sync_stamp(uint8_t counter) {
  const SortStamp s = views_state().sort_stamp;
  // The sum is taken in unsigned before the remainder: counter 100 under intl gives 100 + 183 + 1
  // = 284, stamp 29. Results run from 0 to 254.
  return uint8_t((unsigned(counter) + s.first + s.second) % 255);
}

}  // namespace views
