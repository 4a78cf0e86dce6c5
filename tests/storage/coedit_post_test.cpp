// tests/storage/coedit_post_test.cpp: posting an image's held record on a
// keyed table of one user: new records, changes in place, changed keys, the
// clashes of each mode, a new record left unwritten, and where the image
// stands after a post.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/storage_state.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "storage/secondary_index.h"
#include "tests/storage/secondary_index_support.h"
#include "tests/storage/table_fixture.h"

namespace {

namespace share = storage::share;

std::vector<uint8_t> rec(const std::string& id, uint8_t qty) {
  std::vector<uint8_t> r(12, 0);
  std::memcpy(r.data(), id.data(), id.size());
  r[10] = 0x80;
  r[11] = qty;
  return r;
}

struct PostCase {
  const char* name;
  const char* edit_of;   // the existing record edited, or nullptr for a new record
  const char* key;       // the edited key
  int mode;
  bool edit_flag;
  bool forbid_replace;
  int want;              // kPostDone or kPostRefused
  int message;           // the last message afterwards (0 none)
  std::map<std::string, int> table;  // the table afterwards (key, Qty)
  bool held_after;
  uint8_t key_state_after = 0;   // 8 after a replacement this post wrote
  uint8_t key_state_before = 0;  // 8: an earlier post replaced a record
};

// The table holds K02 (2), K04 (4) and K06 (6) before each case; the edit's Qty is 9.
const PostCase kPosts[] = {
    {"new record on a free key", nullptr, "K03", 0, true, false, share::kPostDone, 559,
     {{"K02", 2}, {"K03", 9}, {"K04", 4}, {"K06", 6}}, false},
    {"new record on a taken key, mode 0", nullptr, "K04", 0, true, false, share::kPostRefused, 0,
     {{"K02", 2}, {"K04", 4}, {"K06", 6}}, true},
    {"new record on a taken key, mode 1 replaces", nullptr, "K04", 1, true, false, share::kPostDone, 559,
     {{"K02", 2}, {"K04", 9}, {"K06", 6}}, false, 8},
    {"replace forbidden by linked details", nullptr, "K04", 1, true, true, share::kPostRefused, 591,
     {{"K02", 2}, {"K04", 4}, {"K06", 6}}, true},
    {"new record on a taken key, mode 2 locks it", nullptr, "K04", 2, true, false, share::kPostRefused, 143,
     {{"K02", 2}, {"K04", 4}, {"K06", 6}}, true, 2},
    {"new record never changed is left unwritten", nullptr, "K05", 0, false, false, share::kPostDone, 144,
     {{"K02", 2}, {"K04", 4}, {"K06", 6}}, false},
    {"change in place", "K04", "K04", 0, true, false, share::kPostDone, 559, {{"K02", 2}, {"K04", 9}, {"K06", 6}}, false},
    {"key changed to a free key", "K04", "K07", 0, true, false, share::kPostDone, 559,
     {{"K02", 2}, {"K06", 6}, {"K07", 9}}, false},
    {"key changed onto a taken key, mode 0", "K04", "K06", 0, true, false, share::kPostRefused, 0,
     {{"K02", 2}, {"K04", 4}, {"K06", 6}}, true},
    {"key changed onto a taken key, mode 1", "K04", "K06", 1, true, false, share::kPostDone, 559,
     {{"K02", 2}, {"K06", 9}}, false, 8},
    {"after an earlier replacement a post starts afresh", "K04", "K04", 0, true, false, share::kPostDone, 559,
     {{"K02", 2}, {"K04", 9}, {"K06", 6}}, false, 0, 8},
};

class CoeditPost : public storage_test::TableTest {
 protected:
  std::map<std::string, int> contents(int16_t t) {
    std::map<std::string, int> out;
    for (int r = storage::first_record(t); r == 0; r = storage::next_record(t)) {
      const uint8_t* p = storage::refresh_record_pointer(t);
      out[std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 10))] = p[11];
    }
    return out;
  }
};

TEST_F(CoeditPost, EachModeMeetsTheKeyAsItStands) {
  for (const PostCase& c : kPosts) {
    SCOPED_TRACE(c.name);
    std::string p = make(("T" + std::to_string(&c - kPosts) + ".DB").c_str());
    int16_t t;
    ASSERT_EQ(storage::open_table(p, &t, 0), 0);
    for (const char* k : {"K02", "K04", "K06"})
      ASSERT_EQ(storage::keyed_write_record(t, rec(k, static_cast<uint8_t>(k[2] - '0')).data()), 0);
    // A maintained index on Qty must follow every post.
    int16_t x = -1, y = -1;
    ASSERT_EQ(storage::build_secondary_index(t, storage_test::index_on({2}, true, false), false, &x, &y), storage::kBuildDone);
    int image = share::coedit_add_image(t);
    ASSERT_GE(image, 0);
    if (c.edit_of) {
      int32_t at = 0;
      ASSERT_EQ(share::coedit_find_key(t, rec(c.edit_of, 0).data(), &at), 1);
      ASSERT_EQ(share::coedit_show_record(image, at), 0);
      ASSERT_EQ(share::coedit_lock_record(image), 0);
      share::coedit_image(image)->edit = rec(c.key, 9);
      share::coedit_image(image)->edit_flag = c.edit_flag;
    } else {
      share::coedit_begin_new_record(image, rec(c.key, 9).data());
      share::coedit_image(image)->edit_flag = c.edit_flag;
    }
    share::coedit_image(image)->replace_forbidden = c.forbid_replace;
    share::coedit_image(image)->key_state = c.key_state_before;
    storage::storage_state().last_message = 0;
    EXPECT_EQ(share::post_current_record(image, c.mode, 0, 0), c.want);
    EXPECT_EQ(storage::storage_state().last_message, c.message);
    EXPECT_EQ(contents(t), c.table);
    EXPECT_EQ(share::coedit_image(image)->record_held, c.held_after);
    EXPECT_EQ(share::coedit_image(image)->key_state, c.key_state_after);
    if (c.message == 559) {  // written: the image knows the row it wrote
      int32_t at = 0;
      ASSERT_EQ(share::coedit_find_key(t, rec(c.key, 0).data(), &at), 1);
      EXPECT_EQ(share::coedit_image(image)->posted_record, at);
    }
    storage::TableCheckReport r;
    EXPECT_TRUE(storage::table_check(t, &r).ok()) << r.detail;
    EXPECT_EQ(r.indexes, 1u);  // held to the records, not skipped as stale
    EXPECT_EQ(r.stale, 0u);
    share::coedit_remove_image(image);
    ASSERT_EQ(storage::release_table(t), 0);
  }
}

TEST_F(CoeditPost, KeepZeroReturnsToTheRecordShownBefore) {
  std::string p = make("T.DB");
  int16_t t;
  ASSERT_EQ(storage::open_table(p, &t, 0), 0);
  for (const char* k : {"K02", "K04", "K06"}) ASSERT_EQ(storage::keyed_write_record(t, rec(k, 1).data()), 0);
  int image = share::coedit_add_image(t);
  // Each case posts into the table the cases before it left; the image
  // comes back to the record it showed, wherever that now stands.
  struct { int shown; const char* key; int32_t back; uint8_t id_at_back; } cases[] = {
      {2, "K01", 3, '4'},  // K02 K04 K06: posted before K04, which moves one on
      {2, "K05", 2, '2'},  // K01 K02 K04 K06: posted after K02
      {3, "K00", 4, '4'},  // K01 K02 K04 K05 K06: posted before K04
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(share::coedit_show_record(image, c.shown), 0);
    share::coedit_begin_new_record(image, rec(c.key, 9).data());
    ASSERT_EQ(share::post_current_record(image, 0, 0, 1), share::kPostDone);
    EXPECT_EQ(share::coedit_image(image)->current_record, c.back);
    EXPECT_EQ(share::coedit_image(image)->record[2], c.id_at_back);
  }
  share::coedit_remove_image(image);
  EXPECT_EQ(storage::release_table(t), 0);
}

}  // namespace
