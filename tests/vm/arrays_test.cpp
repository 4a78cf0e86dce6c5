// tests/vm/arrays_test.cpp: array chunks, element access by any index,
// dynarrays, element names in messages, and FOREACH.
#include "vm/arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/vm/var_test_support.h"
#include "vm/var_entry_internal.h"

namespace {

using namespace vm_test;

// Gives each test a fresh scope and resets the machine afterwards, so variables, logged messages
// and FOREACH state start anew.
class Arrays : public ::testing::Test {
 protected:
  void SetUp() override { fresh_scope(cfg()); }
  void TearDown() override { vm::vm_reset_for_tests(); }
  static vm::VmConfig cfg() {
    vm::VmConfig c;
    // The largest array here has 15,000 elements of 13 bytes each, which is 195,000 bytes for the
    // slots alone, so the heap must have room well beyond that.
    c.code_heap_budget = 400000;
    return c;
  }
};

// The cell is zeroed first, so no flag is set, and the type must agree with the C++ type that is
// stored.
vm::ValueCell short_cell(int16_t v) {
  vm::ValueCell c{};
  c.type = vm::kTypeShort;
  vm::cell_put<int16_t>(c, v);
  return c;
}
// Used for indexes that are numbers but not shorts, both whole and with a fraction.
vm::ValueCell number_cell(double v) {
  vm::ValueCell c{};
  c.type = vm::kTypeNumber;
  vm::cell_put<double>(c, v);
  return c;
}
// A text cell whose text lies in a conversion buffer.
vm::ValueCell buffer_text_cell() {
  // The cell itself carries no text: the flag says that the text is in the buffer passed beside
  // it. One cell can therefore serve for many keys, as the field name test does.
  vm::ValueCell c{};
  c.type = vm::kTypeText;
  c.flags = vm::kCellInBuffer;
  return c;
}

// Turns each outcome into one string to compare: "#" and the last message number on failure,
// "(blank)" for a blank element, the digits of a short, or the text itself. Other types would be
// taken for text, so only shorts and texts should be read through it.
std::string read_element(const std::string& name, const vm::ValueCell& idx, const char* buf = nullptr) {
  vm::TextBuf out;
  uint16_t type = 0;
  bool blank = false;
  if (vm::element_read_by_index(name, idx, buf, &type, out.s, &blank) != 0) return "#" + std::to_string(log().last());
  if (blank) return "(blank)";
  if (type == vm::kTypeShort) {
    int16_t v;
    // The buffer holds the raw bytes of the value, so a short is copied out and not read as text.
    std::memcpy(&v, out.s, 2);
    return std::to_string(v);
  }
  return out.s;
}

struct ChunkCase { const char* name; int n; std::vector<int> counts; };

TEST_F(Arrays, ChunkingByNameAndSize) {
  // The last chunk takes the remainder: 10,001 / 3 is 3,333 with 2 left over, so it gets 3,335.
  // Halves of 5,000 and 5,001 would each fit the byte limit below, yet 10,001 is already split in
  // three, so that limit alone does not decide the number of chunks.
  const ChunkCase cases[] = {
    {"5,000 fits one chunk",   5000,  {5000}},
    {"10,000 in two halves",   10000, {5000, 5000}},
    {"10,001 in three",        10001, {3333, 3333, 3335}},
    {"15,000 in three",        15000, {5000, 5000, 5000}},
    {"one element",            1,     {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int counts[3] = {};
    int k = vm::array_chunk_counts("A", c.n, counts);
    EXPECT_EQ(std::vector<int>(counts, counts + k), c.counts);
  }
  // The one-chunk limit: 1 + 13 n + 43 <= 65,400.
  int counts[3];
  // For 5,027 elements the sum is 1 + 65,351 + 43 = 65,395, which fits. One more element makes it
  // 65,408, which does not.
  EXPECT_EQ(vm::array_chunk_counts("A", 5027, counts), 1);
  EXPECT_EQ(vm::array_chunk_counts("A", 5028, counts), 2);
}

TEST_F(Arrays, LargestArrayReachesBothEndsAndRefusesOutside) {
  // 15,000 elements make three chunks of 5,000, so elements 1, 7,500 and 15,000 fall in the first,
  // the middle and the last chunk.
  ASSERT_EQ(vm::array_create("A", 15000, 0), 0);
  int16_t one = 1, last = 15000;
  ASSERT_EQ(vm::array_set_element("A", 1, 0, vm::kTypeShort, &one, false), 0);
  ASSERT_EQ(vm::array_set_element("A", 15000, 0, vm::kTypeShort, &last, false), 0);
  ASSERT_EQ(vm::array_set_element("A", 7500, 0, vm::kTypeText, "middle", false), 0);
  EXPECT_EQ(read_element("A", short_cell(1)), "1");
  EXPECT_EQ(read_element("A", short_cell(15000)), "15000");
  EXPECT_EQ(read_element("A", short_cell(7500)), "middle");
  for (int16_t bad : {int16_t(0), int16_t(15001)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(read_element("A", short_cell(bad)), "#152");
    EXPECT_EQ(log().texts.back(), (std::vector<std::string>{std::to_string(bad), "1", "15000"}))
        << "the text's three slots: the element number and the bounds";
  }
  // A store by element number reports the bad number through its result, -6, while the reads by
  // index above raise message 152.
  EXPECT_EQ(vm::array_set_element("A", 15001, 0, vm::kTypeShort, &one, false), -6);
  // The array takes one entry for each of its three chunks, and the refused store has added none.
  EXPECT_EQ(count_entries(), 3);
}

TEST_F(Arrays, FreshSlotsAreUnassignedAndNamedInMessages) {
  ASSERT_EQ(vm::array_create("A", 10, 0), 0);
  // Message 17 is what a read of an unassigned element raises. Its text names the element the way
  // a script would write it, with a bare number for an array and a quoted key for a dynarray.
  EXPECT_EQ(read_element("A", short_cell(5)), "#17");
  EXPECT_EQ(log().texts.back().at(0), "A[5]");
  uint32_t first = vm::var_table_find("A", 0, 0, -1);
  // The state byte is at offset 12, the last of the slot's 13 bytes. This is the slot of element
  // 1, which nothing has written to.
  EXPECT_EQ(vm::heap_ptr(vm::ent_slots(first) + 12)[0], vm::kSlotFresh);
  ASSERT_EQ(vm::dynarray_create("D", 0), 0);
  vm::ValueCell idx = buffer_text_cell();
  EXPECT_EQ(read_element("D", idx, "k"), "#17");
  EXPECT_EQ(log().texts.back().at(0), "D['k']");
}

TEST_F(Arrays, SlotBitsAreTheOtherWayRoundFromEntries) {
  ASSERT_EQ(vm::array_create("A", 3, 0), 0);
  ASSERT_EQ(vm::array_set_element("A", 2, 0, vm::kTypeShort, nullptr, true), 0);
  // Element numbers start at 1 and slots at 0, so element 2 is one slot size past the start.
  uint32_t slot = vm::ent_slots(vm::var_table_find("A", 0, 0, -1)) + vm::kSlotSize;
  // The state byte keeps the type above its two lowest bits, which hold the assigned and blank
  // flags. A blank element thus still counts as assigned and keeps its type.
  EXPECT_EQ(vm::heap_ptr(slot + 12)[0], (vm::kTypeShort << 2) | vm::kSlotAssigned | vm::kSlotBlank);
  EXPECT_EQ(read_element("A", short_cell(2)), "(blank)");
  ASSERT_EQ(vm::array_set_element("A", 2, 0, -1, nullptr, false), 0);
  EXPECT_EQ(read_element("A", short_cell(2)), "#17") << "type -1 clears the element";
}

// The messages are listed in the order in which they are raised.
struct IndexCase { const char* name; vm::ValueCell idx; std::vector<int> messages; };

TEST_F(Arrays, IndexOfTheWrongKindIsRefused) {
  ASSERT_EQ(vm::array_create("A", 5, 0), 0);
  vm::ValueCell date{};
  date.type = vm::kTypeDate;
  vm::ValueCell logical{};
  logical.type = vm::kTypeLogical;
  // 2.5 has a numeric type but is not whole, so it raises 528 before the general 33. The other two
  // fail on their type and raise 33 alone.
  const IndexCase cases[] = {
    {"fraction",  number_cell(2.5), {528, 33}},
    {"date",      date,             {33}},
    {"logical",   logical,          {33}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log gathers messages until it is cleared, so without this each case would also see those
    // of the one before.
    log().clear();
    int16_t v = 1;
    EXPECT_EQ(vm::element_assign_by_index("A", c.idx, nullptr, vm::kTypeShort, &v, false), 1);
    EXPECT_EQ(log().numbers, c.messages);
  }
  log().clear();
  int16_t v = 4;
  ASSERT_EQ(vm::element_assign_by_index("A", number_cell(3.0), nullptr, vm::kTypeShort, &v, false), 0);
  EXPECT_EQ(read_element("A", short_cell(3)), "4") << "a whole number is an element number";
}

// A fake table: CUST.db with the fields Name and City.
int fake_field_number(std::string_view table, std::string_view field) {
  // Answers -1 for an unknown table, -2 for an unknown field, and otherwise a field number counted
  // from 1. The table name is matched in these two spellings only, while field names match in any
  // case.
  if (table != "CUST.db" && table != "cust.db") return -1;
  if (vm::name_equal_nocase(field, "Name")) return 1;
  if (vm::name_equal_nocase(field, "City")) return 2;
  return -2;
}
const vm::ArrayTableOps kFakeTables = {fake_field_number};

TEST_F(Arrays, FieldNameIndexGoesThroughElementOne) {
  vm::array_set_table_ops(&kFakeTables);
  ASSERT_EQ(vm::array_create("REC", 4, 0), 0);
  // Element 1 holds the table name without its extension, so "cust" is looked up as "cust.db". The
  // fields follow it, so field n is element n + 1.
  ASSERT_EQ(vm::array_set_element("REC", 1, 0, vm::kTypeText, "cust", false), 0);
  ASSERT_EQ(vm::array_set_element("REC", 3, 0, vm::kTypeText, "Oslo", false), 0);
  vm::ValueCell idx = buffer_text_cell();
  EXPECT_EQ(read_element("REC", idx, "City"), "Oslo") << "City is field 2: element 3";
  EXPECT_EQ(read_element("REC", idx, "Zip"), "#192");
  EXPECT_EQ(log().texts.back().at(0), "Zip");
  // An unknown table raises 13 with the full file name, where an unknown field raised 192 with the
  // field's name.
  ASSERT_EQ(vm::array_set_element("REC", 1, 0, vm::kTypeText, "nosuch", false), 0);
  EXPECT_EQ(read_element("REC", idx, "City"), "#13");
  EXPECT_EQ(log().texts.back().at(0), "nosuch.db");
  int16_t n = 5;
  // With a short in element 1 there is no table name to look up, which has its own message, 277.
  ASSERT_EQ(vm::array_set_element("REC", 1, 0, vm::kTypeShort, &n, false), 0);
  EXPECT_EQ(read_element("REC", idx, "City"), "#277");
  // The operations are set for the whole machine, not for one array, so they are taken out again
  // before other tests run.
  vm::array_set_table_ops(nullptr);
}

TEST_F(Arrays, DynarrayKeysIgnoreCaseAndCountElements) {
  ASSERT_EQ(vm::dynarray_create("D", 0), 0);
  int16_t one = 1, two = 2;
  ASSERT_EQ(vm::dynarray_set_element("D", "key", 0, vm::kTypeShort, &one, false), 0);
  // The dynarray's name and the key both differ only in case, so this overwrites the first value
  // and the count stays 1.
  ASSERT_EQ(vm::dynarray_set_element("d", "KEY", 0, vm::kTypeShort, &two, false), 0);
  vm::TextBuf out;
  bool blank;
  uint16_t type;
  ASSERT_EQ(vm::dynarray_get_element("D", "Key", 0, out.s, &blank, &type), 0);
  int16_t v;
  std::memcpy(&v, out.s, 2);
  EXPECT_EQ(v, 2);
  int count, t;
  vm::array_variable_info("D", 0, &count, &t);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(t, vm::kTypeDynarray);
  vm::dynarray_remove_element("D", "kEy");
  vm::array_variable_info("D", 0, &count, &t);
  EXPECT_EQ(count, 0);
  // The result tells a missing element, 1, from a missing dynarray, -2. Removing the last element
  // leaves the dynarray itself in place.
  EXPECT_EQ(vm::dynarray_get_element("D", "key", 0, out.s, &blank, &type), 1);
  EXPECT_EQ(vm::dynarray_get_element("NONE", "key", 0, out.s, &blank, &type), -2);
}

TEST_F(Arrays, ElementNamePastOneByteIsRefused) {
  ASSERT_EQ(vm::dynarray_create("D", 0), 0);
  int16_t one = 1;
  // These are the two sides of the limit: a key of 254 characters is stored and one of 255 is
  // refused with message 242.
  EXPECT_EQ(vm::dynarray_set_element("D", std::string(254, 'k'), 0, vm::kTypeShort, &one, false), 0);
  EXPECT_EQ(vm::dynarray_set_element("D", std::string(255, 'k'), 0, vm::kTypeShort, &one, false), 1);
  EXPECT_EQ(log().last(), 242);
}

// Runs a FOREACH over D; at each key, act may remove elements. Answers the
// keys visited.
template <typename Act>
std::vector<std::string> run_foreach(const std::string& dyn, Act act) {
  std::vector<std::string> seen;
  int r = vm::foreach_first_key("K", dyn);
  while (r == 0) {
    // The key is copied because it lies in shared state, which the next step, or another FOREACH
    // run by act, writes over.
    std::string key = vm::vm_state().foreach.key;
    seen.push_back(key);
    act(key);
    // The step is given the key just visited, which act may have removed by now. The machine must
    // still find the element after it.
    r = vm::foreach_next_key("K", dyn, key);
    // Ends a loop that would go round for ever. No dynarray here has more than 30 keys, so a
    // correct run stays below this.
    if (seen.size() > 50) break;
  }
  // Leaving is due even if the first step found nothing, or the depth would not come back to 0.
  vm::foreach_leave();
  return seen;
}

// Stores the keys in the order given, so a FOREACH visits them from last to first. A failed ASSERT
// ends only this helper, and the calling test goes on.
void fill_dynarray(const std::string& dyn, const std::vector<std::string>& keys) {
  ASSERT_EQ(vm::dynarray_create(dyn, 0), 0);
  for (const auto& k : keys) {
    int16_t v = 1;
    ASSERT_EQ(vm::dynarray_set_element(dyn, k, 0, vm::kTypeShort, &v, false), 0);
  }
}

TEST_F(Arrays, ForeachVisitsNewestFirstInUpperCase) {
  fill_dynarray("D", {"a", "B", "c"});
  EXPECT_EQ(run_foreach("D", [](const std::string&) {}), (std::vector<std::string>{"C", "B", "A"}));
  // The loop variable keeps the last key visited once the loop has ended.
  EXPECT_EQ(read_value("K", 0), "A");
  EXPECT_EQ(vm::vm_state().foreach.depth, 0);
}

TEST_F(Arrays, ForeachContinuesAfterRemovingTheCurrentElement) {
  fill_dynarray("D", {"a", "b", "c", "d"});
  auto seen = run_foreach("D", [](const std::string& k) {
    // Keys arrive in upper case, whatever case they were stored in. C and B are neighbours in
    // visiting order, so the element reached after the first removal is the next to go.
    if (k == "C" || k == "B") vm::dynarray_remove_element("D", k);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"D", "C", "B", "A"}));
  int count, t;
  vm::array_variable_info("D", 0, &count, &t);
  EXPECT_EQ(count, 2);
}

TEST_F(Arrays, NestedForeachRemovesAtTwoDepths) {
  fill_dynarray("OUTER", {"x", "y", "z"});
  fill_dynarray("INNER", {"p", "q", "r"});
  std::vector<std::string> inner_seen;
  auto outer = run_foreach("OUTER", [&](const std::string& k) {
    if (k == "Y") {
      // The inner loop has its own variable, J, and shares the foreach state with the outer one.
      // After it leaves, the outer loop must carry on from Y, which is then removed as well.
      int r = vm::foreach_first_key("J", "INNER");
      while (r == 0) {
        std::string ik = vm::vm_state().foreach.key;
        inner_seen.push_back(ik);
        if (ik == "Q") vm::dynarray_remove_element("INNER", ik);
        r = vm::foreach_next_key("J", "INNER", ik);
      }
      vm::foreach_leave();
    }
    if (k == "Y") vm::dynarray_remove_element("OUTER", k);
  });
  EXPECT_EQ(outer, (std::vector<std::string>{"Z", "Y", "X"}));
  EXPECT_EQ(inner_seen, (std::vector<std::string>{"R", "Q", "P"}));
  // No record may be left once both loops have been left, so the top is back at -1.
  EXPECT_EQ(vm::vm_state().foreach.record_top, -1);
}

TEST_F(Arrays, ForeachOverNothing) {
  // A missing dynarray gives 1 and an empty one gives 2, and foreach_leave is still owed after
  // either.
  EXPECT_EQ(vm::foreach_first_key("K", "NOPE"), 1);
  vm::foreach_leave();
  ASSERT_EQ(vm::dynarray_create("EMPTY", 0), 0);
  EXPECT_EQ(vm::foreach_first_key("K", "EMPTY"), 2);
  vm::foreach_leave();
  EXPECT_EQ(vm::vm_state().foreach.depth, 0);
}

TEST_F(Arrays, ReplacingAnArrayFreesTheOldOne) {
  ASSERT_EQ(vm::array_create("A", 100, 0), 0);
  ASSERT_EQ(vm::array_set_element("A", 1, 0, vm::kTypeText, "text", false), 0);
  // Arrays and dynarrays share one set of names, so creating D's kind under the name A replaces
  // the array and its text.
  ASSERT_EQ(vm::dynarray_create("A", 0), 0);
  EXPECT_EQ(count_entries(), 1);
  int16_t v = 1;
  ASSERT_EQ(vm::dynarray_set_element("A", "k", 0, vm::kTypeShort, &v, false), 0);
  ASSERT_EQ(vm::array_create("A", 2, 0), 0);
  EXPECT_EQ(count_entries(), 1) << "the dynarray went with its element";
}

// Array slots holding texts keep their text blocks through compactions.
TEST(ArraysCompaction, SlotTextsFollowTheirBlocks) {
  // These tests do not use the fixture, because they want a much smaller heap, so they must also
  // do the reset at the end themselves.
  fresh_tiny_scope();
  ASSERT_EQ(vm::array_create("A", 20, 0), 0);
  for (int round = 0; round < 30; ++round) {
    for (int i = 1; i <= 20; ++i) {
      // Lengths run from 1 to 60 and change each round: element 1 has 8 characters in round 0 and
      // 21 in round 1. Each store thus replaces a text by one of another size, which leaves gaps
      // for the compaction to close.
      std::string t(static_cast<size_t>(1 + (i * 7 + round * 13) % 60), static_cast<char>('a' + i));
      ASSERT_EQ(vm::array_set_element("A", i, 0, vm::kTypeText, t.c_str(), false), 0) << round << " " << i;
    }
    vm::code_heap_compact();
    for (int i = 1; i <= 20; ++i) {
      // The expected text is built again by the same formula, so both lines must be changed
      // together.
      std::string t(static_cast<size_t>(1 + (i * 7 + round * 13) % 60), static_cast<char>('a' + i));
      ASSERT_EQ(read_element("A", short_cell(static_cast<int16_t>(i))), t);
    }
  }
  vm::vm_reset_for_tests();
}

// Dynarray elements with texts in a tiny heap: stores, removals and the
// compactions they cause keep every element and the newest-first order.
TEST(ArraysCompaction, DynarrayElementsSurviveCompaction) {
  uint32_t seed = vm_test::test_seed();
  // The seed appears with any failure, so the same sequence of steps can be identified.
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  fresh_tiny_scope();
  ASSERT_EQ(vm::dynarray_create("D", 0), 0);
  std::vector<std::pair<std::string, std::string>> model;  // newest first
  for (int step = 0; step < 1500; ++step) {
    // Thirty possible keys make repeats frequent, so overwriting and removal both occur, and they
    // stay below the stop at 50 in run_foreach.
    std::string key = "K" + std::to_string(rng() % 30);
    auto it = std::find_if(model.begin(), model.end(), [&](const auto& p) { return p.first == key; });
    if (rng() % 4 == 0) {
      // The key may not be there, and then the removal must change nothing, just as the model is
      // left alone.
      vm::dynarray_remove_element("D", key);
      if (it != model.end()) model.erase(it);
    } else {
      std::string text(1 + rng() % 50, static_cast<char>('a' + rng() % 26));
      int r = vm::dynarray_set_element("D", key, 0, vm::kTypeText, text.c_str(), false);
      // On -4 the text was not stored. The key is removed on both sides, so the two agree whatever
      // the failed store left behind. The continue also skips the compaction and the comparison
      // for this step.
      if (r == -4) {
        log().clear();
        vm::dynarray_remove_element("D", key);
        if (it != model.end()) model.erase(it);
        continue;
      }
      ASSERT_EQ(r, 0);
      // Overwriting keeps an element's place in the order, and only a new key goes to the front.
      if (it != model.end()) it->second = text;
      else model.insert(model.begin(), {key, text});
    }
    if (step % 50 == 0) vm::code_heap_compact();
    std::vector<std::string> want, seen;
    for (const auto& [k, t] : model) want.push_back(k);
    seen = run_foreach("D", [](const std::string&) {});
    ASSERT_EQ(seen, want) << "step " << step;
    for (const auto& [k, t] : model) {
      vm::TextBuf out;
      bool blank;
      uint16_t type;
      ASSERT_EQ(vm::dynarray_get_element("D", k, 0, out.s, &blank, &type), 0);
      ASSERT_EQ(std::string(out.s), t);
    }
  }
  vm::vm_reset_for_tests();
}

}  // namespace
