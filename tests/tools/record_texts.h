// tests/tools/record_texts.h: a record of an open table made from one text
// per field (alphanumeric as given, cut to the width; others converted to
// their stored form; missing fields blank).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage/record.h"
#include "storage/table_open.h"
#include "vm/convert.h"

namespace tools_test {

inline std::vector<uint8_t> record_from_texts(int16_t t, const std::vector<std::string>& row) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  std::vector<uint8_t> r(storage::table_record_size(t), 0);
  for (size_t f = 0; f < row.size() && f < e->fields.size(); ++f) {
    const storage::FieldDescriptor& d = e->fields[f];
    const bool alpha = d.type == vm::kFieldAlpha;
    char buf[64] = {};
    std::strncpy(buf, row[f].c_str(), sizeof buf - 1);
    if (!alpha) {
      EXPECT_EQ(vm::value_from_text(buf, sizeof buf, d.type, true), 0) << row[f];
    }
    std::memcpy(r.data() + d.offset, buf, alpha ? std::min<size_t>(row[f].size(), d.width) : d.width);
  }
  return r;
}

}  // namespace tools_test
