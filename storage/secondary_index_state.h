// storage/secondary_index_state.h: the pool of links through which every open
// table reaches the descriptors of its secondary indexes. The files
// themselves are written atop storage/table_index_create.cpp.
#pragma once
#include <cstdint>

namespace storage {

constexpr int kIndexLinksMax = 60;
constexpr uint8_t kLinkEnd = 255;       // ends a chain; also "no link"
constexpr uint8_t kLinkUnlinked = 254;  // a link freed by unlinking
constexpr int kIndexLabelSize = 26;     // NUL-terminated, at most 25 used
constexpr int kIndexFieldsMax = 16;

struct IndexDescriptor {
  char label[kIndexLabelSize];      // empty for a single case-sensitive field, known by its field's name
  int16_t x_table;                  // open-table index of the .X file
  int16_t y_table;                  // open-table index of the .Y file
  uint8_t maintained;               // 1 for file types 5 and 8
  uint8_t case_sensitive;           // 1 when values are kept as written
  uint8_t fields[kIndexFieldsMax];  // base-table field numbers from 1, index order
  uint8_t field_count;              // 1 to 16
  uint8_t current;                  // 1 when its stamps showed it up to date when registered
};

struct IndexLink {
  bool used;                   // holds a descriptor
  uint8_t next;                // next link of the table's chain; kLinkEnd, or kLinkUnlinked once freed
  IndexDescriptor descriptor;  // valid while used
};

// What the image layer (above storage) does when an index goes away; null
// members: only the table's own active index is switched off.
struct IndexImageHooks {
  void (*drop_index_link)(int16_t table);  // every image on the table stops reading through an index
  bool (*index_in_use)(int16_t x);         // the .X is the active index of a table shown in an image
};

// The form view's side of a search (above storage; null members: no form
// is shown and no table has undo entries, as in a run before the desktop).
struct SearchFormHooks {
  // The active form is a detail linked to its master while the form view
  // shows: its table, its first record and how many follow; false otherwise.
  bool (*linked_detail)(int16_t* table, int32_t* first, int32_t* count);
  bool (*has_undo_entries)(int16_t table);  // Edit holds undo entries for the table
};

// The index of the last locate, which its "next" continues (storage/index_search.cpp).
struct IndexSearch {
  int16_t x = -1;         // .X of the last locate; -1 when it scanned the table
  int16_t y = -1;         // its .Y
  int position = -1;      // multi-field locates: the index's place in the chain, -1 none
  int16_t table = -1;     // the table it searched
};

struct IndexRegistry {
  IndexLink links[kIndexLinksMax] = {};  // shared by every open table
  int16_t in_use = 0;                    // links holding a descriptor
  IndexImageHooks images{};              // filled by the image layer at start-up; null in tests
  IndexSearch search{};                  // set by each first locate, read by the next
  SearchFormHooks form{};                // filled by the form view at start-up; null in tests and before the desktop
};

}  // namespace storage
