// views/locate.h: LOCATE on the current image: records whose fields equal
// given values or match patterns, found through the primary key, a
// secondary index or record by record, forward, onward or backward, inside a
// linked detail's group when the image is the detail of the form shown.
// Values lie one after another in the fields' stored forms at their widths
// (patterns: the texts, each ended by a NUL or its field's width).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/secondary_index_state.h"
#include "storage/table_header.h"

namespace views {

constexpr int kLocateFound = 0, kLocateNotFound = 1, kLocateNearest = 2, kLocateFailed = -1;
constexpr int kLocateNoSearch = 10;  // an empty table: nothing searched
constexpr size_t kLocateValueBytes = 1400;  // the values' record-layout buffer
constexpr int kMsgLocateRecordNumber = 205, kMsgLocateNoRights = 586, kMsgIndexesStale = 354;
constexpr int kInternalLocate = 323, kInternalLocateLock = 420, kInternalLocateIndex = 19876,
              kInternalLocateKeyPosition = 10598;

// Match modes and directions.
constexpr int kLocateExact = 0, kLocateByIndex = 1, kLocateNearestMode = 2, kLocateIndexFirst = 3,
              kLocateIndexLast = 4;
constexpr int kLocateFromFirst = 0, kLocateOnward = 1, kLocateBackward = -1;

// A LOCATE as the script layer hands it over.
struct LocateArgs {
  int direction = kLocateFromFirst;
  bool pattern = false;
  int count = 1;                 // values: 1 the current field, n the fields 1..n (or an index's fields)
  std::vector<uint8_t> values;   // at most kLocateValueBytes
  std::string label;             // an index label; empty: none named
  int mode = kLocateExact;       // 0..4
};

// The search on the current image: -1 bad arguments or an engine failure
// (internal error 323), 0 found, 1 not found, 2 on the nearest record only.
// RETVAL becomes True exactly on 0; the image's locate state 0 on 0 and 2.
// The table is left on the record found; on a shared table the image (and
// the form shown) take that record too. The caller moves the view.
int locate_search(const LocateArgs& args);

// Mode 0 on open table t without the image's set-up: the search itself
// that locate_search runs (and Zoom's one-value case): 0 found, 1 not.
// One value searches t's current field; a pattern on a field that is not a
// memo is then a NUL-ended text of any length up to the buffer.
int locate_fields(int16_t t, int direction, bool pattern, int count, const uint8_t* values);

// A stored field of a record as the user reads it (alphanumeric as stored,
// numbers, currency and dates by their text forms; blank is ""): false for a
// type without a text form.
bool stored_field_text(const storage::FieldDescriptor& f, const uint8_t* record, std::string* out);

// The index choosers. fields holds the field list (1-based) on return.
// choose_index_for_locate: 1 with a descriptor, 0 none, -1 after message 354.
int choose_index_for_locate(int16_t t, std::vector<uint8_t>* fields, int n, const std::string& label,
                            storage::IndexDescriptor* out);
// The same for modes 1 and 2; *primary set when the primary key serves.
int choose_locate_index(int16_t t, std::vector<uint8_t>* fields, int n, const std::string& label,
                        storage::IndexDescriptor* out, bool* primary);
// Modes 3 and 4 on one field.
int choose_edge_index(int16_t t, uint8_t field, const std::string& label, storage::IndexDescriptor* out,
                      bool* primary);

// The current image's current field number (1-based; the record-number
// column is field count + 1), stored into *out and returned; 0 without an image.
int current_field_number_out(int* out);

}  // namespace views
