// tests/storage/coedit_blobs_test.cpp: the .MB values a CoEdit image's
// record in hand leaves behind: which of them go when the record is let go
// for good, and which when its edit is taken back. Every value the case
// says stays is read back and then freed by the test: the .MB must then be
// empty (a value left over leaks; a value freed that should have stayed
// fails to read or to free).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/memo_fields.h"
#include "storage/share/coedit.h"
#include "tests/storage/memo_table_support.h"

namespace {

namespace share = storage::share;
using memo_test::memo_pattern;

// Fields: 0 Id, 1 memo, 2 BLOB, 3 memo; each value is kept in the .MB.
enum Buffer { kEdit, kSaved, kKeyView };

struct Value {
  Buffer buffer;
  int field;
  int pattern;     // its contents (memo_pattern seed); the same seed in two buffers is one shared value
  bool freed;      // the call must free it (its reference then cleared)
};

struct Case {
  const char* what;
  bool release;    // image_release_replaced_blobs; else free_changed_memo_values
  uint8_t marked;  // bitmap bits of fields 1 to 3 (0x40 field 1, 0x20 field 2, 0x10 field 3)
  uint8_t key_state;
  std::vector<Value> values;
  bool saved_missing = false;  // the image holds no saved copy
};

const Case kCases[] = {
    {"a posted change: the old value of a marked field goes", true, 0x40, 0,
     {{kSaved, 1, 1, true}, {kEdit, 1, 2, false}}},
    {"an unmarked field keeps its old value", true, 0x00, 0, {{kSaved, 1, 1, false}, {kEdit, 1, 2, false}}},
    {"a marked field the edit did not replace keeps its value", true, 0x40, 0,
     {{kSaved, 1, 1, false}, {kEdit, 1, 1, false}}},
    {"a deleted record's values go once the edit buffer is cleared", true, 0x70, 0,
     {{kSaved, 1, 3, true}, {kSaved, 2, 4, true}, {kSaved, 3, 5, true}}},
    {"BLOB fields count as memo fields", true, 0x20, 0, {{kSaved, 2, 6, true}, {kEdit, 2, 7, false}}},
    {"key state 8: the replaced record's values go too", true, 0x00, 8,
     {{kKeyView, 1, 8, true}, {kKeyView, 2, 9, true}, {kSaved, 1, 10, false}, {kEdit, 1, 11, false}}},
    {"other key states keep the key view's values", true, 0x00, 6, {{kKeyView, 1, 8, false}}},
    {"a saved copy missing: nothing is freed", true, 0x40, 0, {{kEdit, 1, 2, false}}, true},
    {"Undo: the edit's new value goes, the table's stays", false, 0x40, 0,
     {{kSaved, 1, 1, false}, {kEdit, 1, 2, true}}},
    {"Undo: a value the edit kept stays", false, 0x40, 0, {{kSaved, 3, 1, false}, {kEdit, 3, 1, false}}},
    {"Undo: a new record's values go (nothing saved in the field)", false, 0x00, 0,
     {{kEdit, 1, 12, true}, {kEdit, 2, 13, true}}},
    {"Undo without a saved copy frees nothing", false, 0x40, 0, {{kEdit, 1, 2, false}}, true},
};

class CoeditBlobs : public memo_test::MemoTableTest {};

TEST_F(CoeditBlobs, OnlyValuesNoStoredRecordNamesAreFreed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "B" + std::to_string(&c - kCases) + ".DB";
    const int16_t t = open_memo_table(name.c_str(), {30, 30, 30});
    const int image = share::coedit_add_image(t);
    share::CoeditImage* im = share::coedit_image(image);
    ASSERT_NE(im, nullptr);
    im->edit = record_for(t);
    im->saved = record_for(t);
    im->key_view = record_for(t);
    im->changed_fields[0] = c.marked;
    im->key_state = c.key_state;
    auto buffer_of = [&](Buffer b) -> std::vector<uint8_t>& {
      return b == kEdit ? im->edit : b == kSaved ? im->saved : im->key_view;
    };
    // One stored value per seed; a seed met again shares its reference.
    for (const Value& v : c.values) {
      std::vector<uint8_t>& into = buffer_of(v.buffer);
      const Value* first = &v;
      for (const Value& w : c.values)
        if (w.pattern == v.pattern) {
          first = &w;
          break;
        }
      if (first == &v) {
        set_value(t, into.data(), v.field, memo_pattern(500, v.pattern));
      } else {
        std::vector<uint8_t>& from = buffer_of(first->buffer);
        const storage::FieldDescriptor& d = storage::open_table_entry(t)->fields[size_t(v.field)];
        std::copy_n(from.begin() + d.offset, d.width, into.begin() + d.offset);
      }
    }
    if (c.saved_missing) im->saved.clear();
    ASSERT_EQ(c.release ? share::image_release_replaced_blobs(image) : share::free_changed_memo_values(image), 0);
    if (c.release) {
      EXPECT_EQ(im->changed_fields[0], 0);
      // Called again it finds nothing more to free.
      EXPECT_EQ(share::image_release_replaced_blobs(image), 0);
    }
    // The values that stay read back whole; then they go, once each.
    for (const Value& v : c.values) {
      SCOPED_TRACE(v.pattern);
      std::vector<uint8_t>& in = buffer_of(v.buffer);
      if (in.empty()) continue;
      const uint8_t* ref = storage::blob_field_ref(t, in.data(), v.field);
      const bool cleared = std::all_of(ref, ref + storage::kBlobRefBytes, [](uint8_t b) { return b == 0; });
      EXPECT_EQ(cleared, v.freed);
      if (!v.freed) {
        EXPECT_EQ(value_of(t, in.data(), v.field), memo_pattern(500, v.pattern));
      }
    }
    std::vector<int> freed_by_test;
    for (const Value& v : c.values) {
      std::vector<uint8_t>& in = buffer_of(v.buffer);
      if (in.empty() || v.freed ||
          std::find(freed_by_test.begin(), freed_by_test.end(), v.pattern) != freed_by_test.end())
        continue;
      freed_by_test.push_back(v.pattern);
      EXPECT_TRUE(storage::blob_free_value(t, storage::blob_field_ref(t, in.data(), v.field)).ok());
    }
    EXPECT_TRUE(memo_file_empty(t));
    share::coedit_remove_image(image);
    EXPECT_EQ(storage::release_table(t), 0);
  }
}

}  // namespace
