// storage/table_check.h: the deep consistency check of an open table: its
// block chain, record count and key order, every entry of its primary
// index tree (counts, first keys, level chains, levels), and every
// secondary index that its stamps call current: its tree, and its entries
// against the records. Layouts: storage/data_block.cpp,
// storage/primary_index.cpp and storage/secondary_index_entry.cpp.
#pragma once
#include <cstdint>
#include <string>
#include "platform/status.h"
namespace storage {
struct TableCheckReport {
  uint32_t records = 0;      // records met walking the chain
  uint32_t data_blocks = 0;  // blocks in the chain
  int levels = 0;            // index levels (0 unkeyed or empty)
  uint32_t entries = 0;      // index entries met
  uint32_t indexes = 0;      // current secondary indexes checked against the records
  uint32_t stale = 0;        // secondary indexes not checked: their stamps say stale or foreign
  std::string detail;        // where the first fault was met
};
// Code::Corrupt with a `what` per kind of fault, and report->detail.
platform::Status table_check(int16_t t, TableCheckReport* report);
// The secondary-index part alone (storage/table_check_index.cpp).
platform::Status table_check_secondary_indexes(int16_t t, TableCheckReport* report);
}  // namespace storage
