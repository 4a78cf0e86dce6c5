// storage/table_check.h: the deep consistency check of an open table: its
// block chain, record count and key order, and every entry of its primary
// index tree (counts, first keys, level chains, levels). Layouts:
// storage/data_block.cpp and storage/primary_index.cpp.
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
  std::string detail;        // where the first fault was met
};
// Code::Corrupt with a `what` per kind of fault, and report->detail.
platform::Status table_check(int16_t t, TableCheckReport* report);
}  // namespace storage
