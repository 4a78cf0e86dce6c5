// tests/storage/secondary_index_registry_test.cpp: the descriptor chains of
// open tables: order, unlinking, the shared pool of 60 links, lookup by .X
// table, and the duplicate test (label first, letter case ignored).
#include "storage/secondary_index_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "tests/storage/index_registry_support.h"
#include "tests/storage/table_fixture.h"

namespace storage_test {
namespace {

using namespace storage;

class IndexRegistryTest : public TableTest {
 protected:
  int16_t open_new(const char* name) {
    int16_t t = -1;
    EXPECT_EQ(open_table_default(make(name), &t), 0);
    return t;
  }
  // Reads the chain from place 0 until there is no descriptor, so the result shows both the order
  // and the length.
  std::vector<std::string> labels(int16_t t) {
    std::vector<std::string> out;
    for (int n = 0; IndexDescriptor* d = index_descriptor_at(t, n); ++n) out.push_back(d->label);
    return out;
  }
};

TEST_F(IndexRegistryTest, ChainsKeepRegistrationOrderAndSurviveUnlinking) {
  const int16_t t = open_new("A.DB");
  EXPECT_EQ(index_descriptor_count(t), 0);
  EXPECT_EQ(index_descriptor_at(t, 0), nullptr);
  // Receives the number of the pool link each descriptor was given. Unlinking goes by this number,
  // not by the place in the chain, so it stays usable after earlier descriptors are gone.
  uint8_t links[3];
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(add_index_descriptor(t, descriptor(("L" + std::to_string(i)).c_str(), static_cast<int16_t>(10 + i), {2}),
                                   &links[i]), 0);
  EXPECT_EQ(labels(t), (std::vector<std::string>{"L0", "L1", "L2"}));
  EXPECT_EQ(open_table_entry(t)->index_count, 3);
  unlink_index_descriptor(t, links[1]);
  EXPECT_EQ(labels(t), (std::vector<std::string>{"L0", "L2"}));
  EXPECT_EQ(storage_state().indexes.links[links[1]].next, kLinkUnlinked);
  unlink_index_descriptor(t, links[0]);
  EXPECT_EQ(labels(t), (std::vector<std::string>{"L2"}));
  unlink_index_descriptor(t, links[0]);  // already gone: nothing happens
  // Three were added and two removed, so one link is in use. A repeated unlink that lowered the
  // count again would leave 0 here.
  EXPECT_EQ(storage_state().indexes.in_use, 1);
  ASSERT_EQ(add_index_descriptor(t, descriptor("L3", 20, {3})), 0);
  EXPECT_EQ(labels(t), (std::vector<std::string>{"L2", "L3"}));
  int at = -1;
  // 20 is the .X table number and not a place; the place comes back through at. L3 was added after
  // L2, so it is 1.
  ASSERT_NE(index_descriptor_for_table(t, 20, &at), nullptr);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(index_descriptor_for_table(t, 11, &at), nullptr);
  // A table number of -1 is refused.
  EXPECT_EQ(add_index_descriptor(-1, descriptor("x", 1, {1})), -1);
}

TEST_F(IndexRegistryTest, SixtyLinksAreSharedByAllTables) {
  const int16_t a = open_new("A.DB");
  const int16_t b = open_new("B.DB");
  // Odd numbers go to a and even ones to b, so each table holds 30 of the 60 links and neither has
  // used up the pool alone.
  for (int i = 0; i < kIndexLinksMax; ++i)
    ASSERT_EQ(add_index_descriptor(i % 2 ? a : b, descriptor("L", static_cast<int16_t>(i), {2})), 0) << i;
  EXPECT_EQ(add_index_descriptor(a, descriptor("one more", 99, {2})), -1);
  EXPECT_EQ(index_descriptor_count(a) + index_descriptor_count(b), kIndexLinksMax);
  // Frees the fifth link of b, which a can then take: a goes to 31 and b to 29. The new descriptor
  // stands at place 30 of a, the end of its chain, whichever link it was given.
  unlink_index_descriptor(b, index_descriptor_link_at(b, 4));
  EXPECT_EQ(add_index_descriptor(a, descriptor("one more", 99, {2})), 0);
  EXPECT_EQ(index_descriptor_count(a), kIndexLinksMax / 2 + 1);
  EXPECT_EQ(index_descriptor_at(a, kIndexLinksMax / 2)->x_table, 99);
}

TEST_F(IndexRegistryTest, DuplicatesByLabelFirstThenByFields) {
  const int16_t t = open_new("A.DB");
  ASSERT_EQ(add_index_descriptor(t, descriptor("ByName", 10, {2, 3})), 0);
  ASSERT_EQ(add_index_descriptor(t, descriptor("Other", 12, {3}, false)), 0);
  // want is the kind of match, 0 for none, and x the .X table of the descriptor that must be
  // found, -1 for none.
  struct Case { const char* name; const char* label; std::vector<uint8_t> fields; bool cs; int want; int16_t x; };
  const Case cases[] = {
    {"same label, other case", "BYNAME", {4}, true, kSameLabel, 10},
    {"same fields, same flag", "New", {2, 3}, true, kSameFields, 10},
    {"same fields, other order", "New", {3, 2}, true, 0, -1},
    {"same fields, other case flag", "New", {2, 3}, false, 0, -1},
    {"prefix of the fields", "New", {2}, true, 0, -1},
    {"an earlier field match comes before a later label", "other", {2, 3}, true, kSameFields, 10},  // chain order decides
    {"fields of the second", "", {3}, false, kSameFields, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as null so that a search without a match, which should leave no descriptor, reads as
    // -1 below.
    IndexDescriptor* found = nullptr;
    EXPECT_EQ(find_duplicate_index(t, c.label, static_cast<int>(c.fields.size()), c.fields.data(), c.cs, &found),
              c.want);
    // Checking the .X table proves which of the two descriptors matched, which the code alone does
    // not tell.
    EXPECT_EQ(found ? found->x_table : -1, c.x);
  }
}

}  // namespace
}  // namespace storage_test
