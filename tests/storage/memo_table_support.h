// tests/storage/memo_table_support.h: open tables with memo and BLOB fields,
// and helpers that put whole values into record buffers and read them back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/memo_fields.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "tests/storage/memo_test_support.h"
#include "tests/storage/table_fixture.h"

namespace memo_test {

class MemoTableTest : public storage_test::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    storage::table_memo_install_hooks();
  }
  // An unkeyed table whose fields are an id and memo or BLOB fields of the
  // given widths; answers the open table.
  int16_t open_memo_table(const char* name, std::vector<uint8_t> widths, uint8_t type = 12) {
    storage::NewTable spec{{{1, 10, "Id"}}, 0};
    for (size_t i = 0; i < widths.size(); ++i)
      spec.fields.push_back({static_cast<uint8_t>(i % 2 ? 13 : type), widths[i], "M" + std::to_string(i)});
    std::string db = make(name, spec);
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
    EXPECT_NE(storage::table_memo_file(t), nullptr);
    return t;
  }
  static std::vector<uint8_t> record_for(int16_t t) {
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    size_t n = 0;
    for (const storage::FieldDescriptor& f : e->fields) n += f.width;
    return std::vector<uint8_t>(n, 0);
  }
  // Puts a value into field `field` of a record the way the editing layers
  // store one: inline when it fits, else in the .MB with its leading bytes.
  static void set_value(int16_t t, uint8_t* record, int field, const std::vector<uint8_t>& v) {
    const storage::FieldDescriptor& d = storage::open_table_entry(t)->fields[static_cast<size_t>(field)];
    const uint32_t w = d.width - 10u;
    std::memset(record + d.offset, 0, d.width);
    if (!v.empty()) std::memcpy(record + d.offset, v.data(), std::min<size_t>(v.size(), w));
    storage::BlobRef r{0, static_cast<uint32_t>(v.size()), 0};
    if (v.size() > w) {
      platform::Status s = storage::memo_store(storage::table_memo_file_or_open(t), v.data(), static_cast<uint32_t>(v.size()), &r);
      ASSERT_TRUE(s.ok()) << s.what;
    }
    storage::blob_ref_encode(r, record + d.offset + w);
  }
  // The whole value of a field, checking the leading bytes agree with it.
  static std::vector<uint8_t> value_of(int16_t t, const uint8_t* record, int field) {
    const storage::FieldDescriptor& d = storage::open_table_entry(t)->fields[static_cast<size_t>(field)];
    const uint32_t w = d.width - 10u;
    storage::BlobRef r;
    storage::blob_ref_decode(record + d.offset + w, &r);
    std::vector<uint8_t> v;
    if (storage::blob_field_length(t, record, field) != 0) {
      platform::Status s = storage::memo_read(storage::table_memo_file_or_open(t), r, &v);
      EXPECT_TRUE(s.ok()) << s.what;
    } else {
      v.assign(record + d.offset, record + d.offset + std::min(r.length, w));
    }
    std::vector<uint8_t> lead(record + d.offset, record + d.offset + w), want(w, 0);
    if (!v.empty()) std::memcpy(want.data(), v.data(), std::min<size_t>(v.size(), w));
    EXPECT_EQ(lead, want) << "leading bytes of field " << field;
    return v;
  }
  // True when the table's .MB holds no value: every block but block 0 is a
  // free run or an index block.
  static bool memo_file_empty(int16_t t) {
    storage::MemoFile* f = storage::table_memo_file(t);
    storage::MemoSpace sp;
    EXPECT_TRUE(storage::memo_space(f, &sp).ok());
    return sp.shared_entries == 0 && sp.free_run_blocks + sp.index_blocks == f->last_block;
  }
};

}  // namespace memo_test
