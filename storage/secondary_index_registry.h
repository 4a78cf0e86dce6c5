// storage/secondary_index_registry.h: registering, finding and removing the
// descriptors of an open table's secondary indexes (the link pool is
// described in storage/secondary_index_state.h).
#pragma once
#include <cstdint>

#include "storage/secondary_index_state.h"

namespace storage {

constexpr int kSameFields = 11;  // find_duplicate_index: an index on exactly these fields exists
constexpr int kSameLabel = 12;   // find_duplicate_index: an index with this label exists

// Appends a copy of the descriptor to table t's chain: 0, or -1 when t is not
// open or all 60 links are in use. The link taken goes to *link when given.
int add_index_descriptor(int16_t t, const IndexDescriptor& d, uint8_t* link = nullptr);
// Takes a link out of t's chain and frees it; a link not in the chain is left alone.
void unlink_index_descriptor(int16_t t, uint8_t link);
// The n-th descriptor of the chain (from 0), or nullptr past the end.
IndexDescriptor* index_descriptor_at(int16_t t, int n);
// The link of the n-th descriptor, kLinkEnd past the end.
uint8_t index_descriptor_link_at(int16_t t, int n);
// The descriptor whose .X table is x, its chain position into *position; nullptr when none.
IndexDescriptor* index_descriptor_for_table(int16_t t, int16_t x, int* position = nullptr);
// Descriptors in t's chain (0 for a table that is not open).
int index_descriptor_count(int16_t t);
// 12 when a descriptor has the label (letter case ignored), 11 when one has
// exactly these fields in this order with the same case flag, else 0; each
// descriptor is tested in chain order, label first. The one found goes to *found.
int find_duplicate_index(int16_t t, const char* label, int count, const uint8_t* fields, bool case_sensitive,
                         IndexDescriptor** found);

}  // namespace storage
