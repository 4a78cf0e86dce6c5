// tests/storage/secondary_index_test.cpp: building, loading, dropping and
// rebuilding secondary indexes, their stamps, and the table check's hold on
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/index_search.h"
#include "storage/key_compare.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/secondary_index_stamps.h"
#include "storage/storage_state.h"
#include "tests/storage/secondary_index_support.h"

namespace storage_test {
namespace {

using namespace storage;

// patch is made public here because the damage functions of one test call it through a
// SecondaryIndex pointer, where a protected member would be out of reach.
class SecondaryIndex : public TableTest {
 public:
  using TableTest::patch;

 protected:
  void SetUp() override {
    TableTest::SetUp();
    open_tables_init(40);
    block_cache_setup(4096 * 16);
  }
  // Uses EXPECT because gtest's ASSERT returns without a value and cannot stand in a function that
  // returns one. After a failed open the caller goes on with the t it got.
  int16_t open_people(const char* name, bool keyed = true) {
    std::string p = make(name, people_table(keyed));
    int16_t t = -1;
    EXPECT_EQ(open_table_default(p, &t), kOpenOk);
    return t;
  }
  // n records with names N000.., Qty cycling downwards, City in mixed case.
  void fill(int16_t t, int n) {
    static const char* kCities[] = {"paris", "Oslo", "PARIS", "lima", "oslo"};
    for (int i = 0; i < n; ++i) {
      char name[12];
      // 37 and 1000 share no factor, so up to 1000 records have distinct names: N000, N037, N074
      // and so on, with i = 28 giving N036. The names arrive out of key order.
      std::snprintf(name, sizeof name, "N%03d", (i * 37) % 1000);
      // Expecting 0 means each key must be new, so fill works on a table that holds none of these
      // names. Qty goes 50, 49 down to 38 and starts over at i = 13.
      ASSERT_EQ(keyed_write_record(t, bytes(person(name, static_cast<int16_t>(50 - i % 13), kCities[i % 5], i * 1.5))), 0);
    }
  }
  // Gives the .X table's number, or -1 if the build set none, and callers that need the index
  // check for >= 0. replacing is false, so a duplicate is a failure here.
  int16_t build(int16_t t, const NewIndex& ix) {
    int16_t x = -1, y = -1;
    EXPECT_EQ(build_secondary_index(t, ix, false, &x, &y), kBuildDone) << storage_state().last_failure.what;
    return x;
  }
};

TEST_F(SecondaryIndex, EachKindOfIndexIsNamedTypedAndHoldsOneEntryPerRecord) {
  // extension and type are what the .X must carry. label is what the open table's descriptor
  // shows, which can differ in case from the label stored in the file.
  struct Case {
    const char* name;
    NewIndex ix;
    const char* extension;
    uint8_t type;
    const char* label;
  };
  const Case cases[] = {
      {"single maintained", index_on({2}, true, false), "X02", 5, "Qty"},
      {"single plain", index_on({2}, false, false), "X02", 3, "Qty"},
      {"case-insensitive maintained", index_on({3}, true, true, "town"), "XG0", 8, "town"},
      {"composite plain", index_on({3, 2}, false, false, "cityqty"), "XG0", 6, "cityqty"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t t = open_people(("T" + std::to_string(i++) + ".DB").c_str());
    fill(t, 60);
    int16_t x = build(t, c.ix);
    ASSERT_GE(x, 0);
    const OpenTableEntry* xe = open_table_entry(x);
    EXPECT_EQ(platform::path_extension(xe->name), c.extension);
    EXPECT_EQ(xe->header[kHdrFileType], c.type);
    // The label stored in the .X: none for a single case-sensitive field,
    // which is known by its field's name; else capitalised.
    const size_t label_at = hdr_u16(xe->header.data(), 104) + 88u;
    // Must hold before the next line, which reads the header as text from that offset.
    ASSERT_LT(label_at, xe->header.size());
    std::string stored(reinterpret_cast<const char*>(xe->header.data() + label_at));
    // Types 3 and 5 are the single case-sensitive indexes and store an empty label. For the others
    // the first letter is raised: "town" is stored as "Town".
    EXPECT_EQ(stored, c.type == 3 || c.type == 5 ? std::string() : std::string(1, static_cast<char>(std::toupper(c.label[0]))) + (c.label + 1));
    ASSERT_EQ(index_descriptor_count(t), 1);
    const IndexDescriptor* d = index_descriptor_at(t, 0);
    // In the session that built the index, the descriptor keeps the label as the caller wrote it.
    EXPECT_STREQ(d->label, c.label);
    EXPECT_EQ(index_stamp_state(t, d->x_table, d->y_table), kIndexCurrent);
    EXPECT_EQ(table_record_count(x), 60u);
    TableCheckReport rep;
    ASSERT_TRUE(table_ok(t, &rep));
    EXPECT_EQ(rep.indexes, 1u);
    // A keyed write keeps a maintained index current; a plain one goes stale.
    ASSERT_EQ(keyed_write_record(t, bytes(person("ZZZ", 7, "Rome", 1))), 0);
    ASSERT_TRUE(table_ok(t, &rep));
    // For a maintained index the check counts 1 current and 0 stale after the write; for a plain
    // one, 0 and 1.
    EXPECT_EQ(rep.indexes, c.ix.maintained ? 1u : 0u);
    EXPECT_EQ(rep.stale, c.ix.maintained ? 0u : 1u);
    ASSERT_EQ(update_maintained_indexes(t), 0);
    ASSERT_TRUE(table_ok(t, &rep));
    EXPECT_EQ(rep.indexes, 1u);
    // The descriptor is fetched again, because the update may have replaced the .X table that x
    // stood for. 60 records and the added ZZZ make 61.
    EXPECT_EQ(table_record_count(index_descriptor_at(t, 0)->x_table), 61u);
    ASSERT_EQ(release_table(t), 0);
  }
}

TEST_F(SecondaryIndex, CaseInsensitiveEntriesAreUpperCasedInIndexOrder) {
  int16_t t = open_people("T.DB");
  fill(t, 25);
  int16_t x = build(t, index_on({3}, true, true, "town"));
  ASSERT_GE(x, 0);
  // Brute force: (upper-cased city, name) for every record, sorted.
  std::vector<std::string> want;
  for (const Record& r : read_all(t)) {
    std::string city = r.substr(kCityAt, 8);
    for (char& ch : city) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    want.push_back(city + r.substr(kNameAt, 10));
  }
  // Plain byte order is enough here: the cities are letters only and the names are N with three
  // digits, so folding cannot change their order.
  std::sort(want.begin(), want.end());
  std::vector<std::string> have;
  for (const Record& e : index_entries(x)) {
    // City 8, Name 10 and Hint 2 make 20 bytes. The first 18 are compared as a whole and the Hint
    // is tested by itself.
    ASSERT_EQ(e.size(), 8u + 10u + 2u);
    EXPECT_EQ(e.substr(18, 2), std::string(2, '\0'));  // the Hint
    have.push_back(e.substr(0, 18));
  }
  EXPECT_EQ(have, want);
}

// The signs between "Z" and "a" sort before the letters once case is
// folded down, after them in upper-cased byte order: the index must take the
// folded order, which its searches use.
TEST_F(SecondaryIndex, CaseInsensitiveIndexesFollowTheFoldedCompareOfTheirSearches) {
  // Take "a_b" and "ab". Folded down, "_" (95) comes before "b" (98), so "a_b" is first.
  // Upper-cased, "B" (66) comes before "_" (95), so "AB" would be first. An index sorted by its
  // upper-cased bytes would send such searches down the wrong branch.
  static const char* kCities[] = {"a_b", "A[c", "ab", "A^", "Zed", "_x", "zz", "[q", "Abc", "a`"};
  for (bool maintained : {true, false}) {
    SCOPED_TRACE(maintained ? "maintained" : "not maintained");
    SetUp();
    int16_t t = open_people("T.DB");
    for (int i = 0; i < 60; ++i) {
      char name[12];
      std::snprintf(name, sizeof name, "N%03d", (i * 37) % 1000);
      // 60 records over 10 cities give each city six entries, so the searches below meet runs of
      // equal keys.
      ASSERT_EQ(keyed_write_record(t, bytes(person(name, 1, kCities[i % 10], i))), 0);
    }
    int16_t x = build(t, index_on({3}, maintained, true, "town"));
    ASSERT_GE(x, 0);
    std::vector<std::string> cities;
    // Going through c_str cuts the text at its first zero byte and so drops the padding of the
    // 8-byte field.
    for (const Record& e : index_entries(x)) cities.push_back(e.substr(0, 8).c_str());
    ASSERT_EQ(cities.size(), 60u);
    // Neighbours may compare equal, since six records share each city; what may not happen is a
    // step backwards.
    for (size_t i = 1; i < cities.size(); ++i)
      ASSERT_LE(compare_text_nocase(cities[i - 1].c_str(), cities[i].c_str()), 0) << cities[i - 1] << " then " << cities[i];
    EXPECT_TRUE(table_ok(t));
    const int16_t y = descriptor_labelled(t, "Town")->y_table;
    for (const char* c : kCities) {
      SCOPED_TRACE(c);
      // The tree is searched with a key in the form of its entries: upper-cased and filled with
      // zeros to 8 bytes.
      uint8_t key[8] = {};
      for (size_t i = 0; c[i]; ++i) key[i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c[i])));
      ASSERT_EQ(index_btree_search(y, x, key, 8), 0);
      EXPECT_EQ(compare_text_nocase(reinterpret_cast<const char*>(refresh_record_pointer(x)), c), 0);
      // The locate is given the value as a caller would write it, not upper-cased. The record it
      // reaches may spell the city differently, so the comparison ignores letter case.
      uint8_t value[8] = {};
      std::memcpy(value, c, std::strlen(c));
      ASSERT_EQ(index_locate_first(t, 3, value), 0);
      EXPECT_EQ(compare_text_nocase(reinterpret_cast<const char*>(refresh_record_pointer(t) + kCityAt), c), 0);
    }
    TearDown();
  }
}

// A .Y is trusted only when it is its .X's tree: the stamps of another
// index's tree can agree by chance, and a damaged depth would stop every
// descent.
TEST_F(SecondaryIndex, ForeignOrDamagedTreesAreNeverTakenForCurrent) {
  namespace fs = std::filesystem;
  // harm is a plain function pointer, so the lambdas capture nothing and get the fixture and the
  // file stem as arguments. chain lists the labels that must be registered after the reopen; in
  // the last case it is empty although only Qty's tree is removed.
  struct Case { const char* name; void (*harm)(SecondaryIndex*, const std::string& stem); std::vector<std::string> chain; };
  const Case cases[] = {
      {"untouched", [](SecondaryIndex*, const std::string&) {}, {"Qty", "City"}},
      {"trees swapped", [](SecondaryIndex*, const std::string& stem) {
         // Three renames by way of a spare name, since renaming straight onto Y03 would lose that
         // tree.
         fs::rename(stem + "Y02", stem + "tmp");
         fs::rename(stem + "Y03", stem + "Y02");
         fs::rename(stem + "tmp", stem + "Y03");
       }, {}},
      {"a tree over another field type", [](SecondaryIndex* f, const std::string& stem) { f->patch(stem + "Y03", 88, {6}); },
       {"Qty"}},
      {"a tree 25 levels deep", [](SecondaryIndex* f, const std::string& stem) { f->patch(stem + "Y03", kHdrLevels, {25}); },
       {"Qty"}},
      {"an index without its tree", [](SecondaryIndex*, const std::string& stem) { fs::remove(stem + "Y02"); }, {}},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "F" + std::to_string(i++) + ".DB";
    int16_t t = open_people(name.c_str());
    fill(t, 40);
    ASSERT_GE(build(t, index_on({2}, true, false)), 0);
    ASSERT_GE(build(t, index_on({3}, true, false)), 0);
    // The table is released before the harm is done, so the damage is met by the reopen and is not
    // hidden behind headers still held open.
    ASSERT_EQ(release_table(t), 0);
    const std::string p = path(name.c_str());
    // Taking the two letters of "DB" off leaves the stem with its dot, "F0.", to which the cases
    // add Y02 or Y03.
    c.harm(this, p.substr(0, p.size() - 2));
    ASSERT_EQ(open_table_default(p, &t), kOpenOk);
    EXPECT_EQ(labels_in_chain(t), c.chain);
    // What has been registered must also be current: a damaged index is left out of the chain, not
    // kept as stale. With an empty chain the loop does nothing.
    for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n) EXPECT_EQ(d->current, 1);
    EXPECT_TRUE(table_ok(t));
    ASSERT_EQ(keyed_write_record(t, bytes(person("Zz", 3, "rome", 1))), 0);  // the registered ones follow
    EXPECT_TRUE(table_ok(t));
    ASSERT_EQ(release_table(t), 0);
  }
}

// The key part after the indexed fields (a maintained index's primary key)
// is ordered without regard to case too: the entries of one city come in
// the folded order of their names, which differs from the table's own
// order of the names. A locate of the city still meets every record once,
// in the table's order.
TEST_F(SecondaryIndex, ACaseInsensitiveIndexOrdersTheKeysTailWithoutRegardToCase) {
  int16_t t = open_people("T.DB");
  for (const char* n : {"abe", "ABF", "abc", "ABD", "Abg"})
    ASSERT_EQ(keyed_write_record(t, bytes(person(n, 1, "Leeds", 0))), 0);
  // "aaa" is the smallest name of all, yet its entry must come last, because the city is compared
  // before the name.
  ASSERT_EQ(keyed_write_record(t, bytes(person("aaa", 1, "York", 0))), 0);
  int16_t x = build(t, index_on({3}, true, true, "town"));
  ASSERT_GE(x, 0);
  std::vector<std::string> names;
  // The name follows the 8 bytes of the city in the entry.
  for (const Record& e : index_entries(x)) names.push_back(e.substr(8, 10).c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"abc", "ABD", "abe", "ABF", "Abg", "aaa"}));
  EXPECT_TRUE(table_ok(t));
  // The table's own order: ABD ABF Abg aaa abc abe.
  std::vector<std::string> met;
  uint8_t value[8] = {};
  // The value is in lower case while the records hold "Leeds". The three bytes after it stay zero,
  // as in a stored field.
  std::memcpy(value, "leeds", 5);
  for (int r = index_locate_first(t, 3, value); r == 0; r = index_locate_next(t, 3, value))
    met.push_back(reinterpret_cast<const char*>(refresh_record_pointer(t) + kNameAt));
  // The index holds these as abc, ABD, abe, ABF, Abg. The locate must not hand on that order but
  // the table's, where capitals sort before small letters.
  EXPECT_EQ(met, (std::vector<std::string>{"ABD", "ABF", "Abg", "abc", "abe"}));
}

TEST_F(SecondaryIndex, ADuplicateLabelOrFieldListIsRefusedUnlessReplaced) {
  // Each case starts from a table with two maintained indexes, Qty on field 2 and Cityqty on
  // fields 3 and 2, and tries to add ix to them.
  struct Case {
    const char* name;
    NewIndex ix;
    bool replacing;
    int want;
    const char* message;           // the message box, when refused
    std::vector<std::string> chain;  // labels afterwards
  };
  // Whether an index is maintained plays no part in the duplicate test: the plain "other" is
  // refused because of the maintained Cityqty. A replacement takes the place of the index it
  // matched, by label or by fields, and ends up last in the chain.
  const Case cases[] = {
      {"label in other case", index_on({2}, true, false, "CITYQTY"), false, kBuildRefused,
       "Index with the same label name exist", {"Qty", "Cityqty"}},
      {"same fields and case", index_on({3, 2}, false, false, "other"), false, kBuildRefused,
       "Index with the same fields exist", {"Qty", "Cityqty"}},
      {"a single field's name is its label", index_on({2}, false, false), false, kBuildRefused,
       "Index with the same label name exist", {"Qty", "Cityqty"}},
      {"same fields, other order", index_on({2, 3}, false, false, "qtycity"), false, kBuildDone, "",
       {"Qty", "Cityqty", "qtycity"}},
      {"same field, other case flag", index_on({2}, false, true, "qtyi"), false, kBuildDone, "",
       {"Qty", "Cityqty", "qtyi"}},
      {"label replaced", index_on({4}, true, true, "cityqty"), true, kBuildDone, "", {"Qty", "cityqty"}},
      {"fields replaced", index_on({3, 2}, false, false, "other"), true, kBuildDone, "", {"Qty", "other"}},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t t = open_people(("D" + std::to_string(i++) + ".DB").c_str());
    fill(t, 10);
    ASSERT_GE(build(t, index_on({2}, true, false)), 0);
    int16_t cx = -1, cy = -1;
    // Labels keep what the caller wrote; the .X header stores it capitalised.
    ASSERT_EQ(build_secondary_index(t, index_on({3, 2}, true, false, "Cityqty"), false, &cx, &cy), kBuildDone);
    // Cleared so that the empty message expected of a successful build is not spoiled by an
    // earlier failure.
    storage_state().last_failure = {};
    int16_t x = -1, y = -1;
    EXPECT_EQ(build_secondary_index(t, c.ix, c.replacing, &x, &y), c.want);
    EXPECT_STREQ(storage_state().last_failure.what, c.message);
    EXPECT_EQ(labels_in_chain(t), c.chain);
    EXPECT_TRUE(table_ok(t));
    ASSERT_EQ(release_table(t), 0);
  }
}

TEST_F(SecondaryIndex, ATableMadeAgainUnderItsNameLeavesNoOldIndexBehind) {
  std::string p = make("O.DB", people_table());
  int16_t t = -1;
  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  fill(t, 20);
  ASSERT_GE(build(t, index_on({2}, true, false)), 0);
  ASSERT_EQ(release_table(t), 0);
  // The second pass makes an unkeyed table over a keyed one, so the primary index of the first
  // pass must be gone as well as the secondary index.
  for (bool keyed : {true, false}) {
    SCOPED_TRACE(keyed);
    // The table is made again while its name still has the files of the old Qty index beside it.
    // Had they stayed, the open below could register them for a table they do not describe.
    ASSERT_TRUE(table_create(p, people_table(keyed)).ok());
    ASSERT_EQ(open_table_default(p, &t), kOpenOk);
    EXPECT_EQ(index_descriptor_count(t), 0);
    EXPECT_EQ(open_table_entry(t)->primary_index >= 0, keyed);
    TableCheckReport rep;
    EXPECT_TRUE(table_ok(t, &rep));
    ASSERT_EQ(release_table(t), 0);
  }
}

TEST_F(SecondaryIndex, AReopenedTableRegistersItsIndexesFromTheirHeaders) {
  std::string p = make("R.DB", people_table());
  int16_t t = -1;
  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  fill(t, 30);
  ASSERT_GE(build(t, index_on({2}, true, false)), 0);
  ASSERT_GE(build(t, index_on({3}, true, true, "town")), 0);
  ASSERT_GE(build(t, index_on({3, 4}, false, false, "cityamount")), 0);
  ASSERT_EQ(release_table(t), 0);
  // Releasing the table gives back the links of its three descriptors and the open slots of their
  // .X and .Y tables, not just its own slot.
  EXPECT_EQ(storage_state().indexes.in_use, 0);
  EXPECT_EQ(open_slots_in_use(), 0);

  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  // The labels are now those read from the headers, so "town" appears as "Town". Qty has none
  // stored and takes its field's name.
  struct Want { const char* label; std::vector<uint8_t> fields; uint8_t maintained, case_sensitive; };
  const Want want[] = {
      {"Qty", {2}, 1, 1},
      {"Town", {3}, 1, 0},
      {"Cityamount", {3, 4}, 0, 1},
  };
  ASSERT_EQ(index_descriptor_count(t), 3);
  std::vector<std::string> labels = labels_in_chain(t);
  for (const Want& w : want) {
    SCOPED_TRACE(w.label);
    // Looked up by label, so the test does not depend on the order in which the reopen finds the
    // index files.
    const IndexDescriptor* d = descriptor_labelled(t, w.label);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(d->fields, d->fields + d->field_count), w.fields);
    EXPECT_EQ(d->maintained, w.maintained);
    EXPECT_EQ(d->case_sensitive, w.case_sensitive);
    EXPECT_EQ(d->current, 1);
    // An .X holds its .Y as its primary index, the same link a keyed table has to its own tree.
    EXPECT_EQ(open_table_entry(d->x_table)->primary_index, d->y_table);
  }
  TableCheckReport rep;
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.indexes, 3u);
  // Changes made now are still held by the maintained indexes after a reopen.
  ASSERT_EQ(keyed_write_record(t, bytes(person("N000", 99, "Quito", 2))), kPxFound);
  // The record passed has the key N037 but a Qty, City and Amount that differ from the stored
  // ones: the delete goes by the key alone.
  ASSERT_EQ(delete_matching_record(t, bytes(person("N037", 0, "", 0))), 0);
  ASSERT_EQ(release_table(t), 0);
  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  ASSERT_TRUE(table_ok(t, &rep));
  // Qty and Town took both changes in. Cityamount is plain, so it stays registered but stale until
  // the update below.
  EXPECT_EQ(rep.indexes, 2u);
  EXPECT_EQ(rep.stale, 1u);
  EXPECT_EQ(descriptor_labelled(t, "Cityamount")->current, 0);
  ASSERT_EQ(update_maintained_indexes(t), 0);
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.indexes, 3u);
}

TEST_F(SecondaryIndex, DroppingRemovesTheFilesAndDeletingAllWaitsForTheActiveIndex) {
  std::string p = make("P.DB", people_table());
  int16_t t = -1;
  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  fill(t, 5);
  int16_t x = build(t, index_on({2}, true, false));
  ASSERT_GE(build(t, index_on({3}, false, true, "town")), 0);
  // Copied before the drop, which closes the .X and leaves its table entry no longer fit to read
  // the name from.
  const std::string x_name = open_table_entry(x)->name;
  drop_secondary_index(t, "qty");  // byte for byte: not this one
  EXPECT_EQ(index_descriptor_count(t), 2);
  drop_secondary_index(t, "Qty");
  EXPECT_EQ(labels_in_chain(t), std::vector<std::string>{"town"});
  EXPECT_EQ(file_exists(x_name), 0);
  EXPECT_EQ(file_exists(path("P.Y02")), 0);

  const IndexDescriptor* d = index_descriptor_at(t, 0);
  // Makes the town index the one the table is viewed through. Deleting all must then refuse with 1
  // and leave the descriptor in the chain.
  open_table_entry(t)->active_index = d->x_table;
  EXPECT_EQ(delete_all_table_indexes(t), 1);
  EXPECT_STREQ(storage_state().last_failure.what, "Index is open for a table on the desktop");
  EXPECT_EQ(index_descriptor_count(t), 1);
  open_table_entry(t)->active_index = -1;
  EXPECT_EQ(delete_all_table_indexes(t), 0);
  EXPECT_EQ(index_descriptor_count(t), 0);
  EXPECT_EQ(file_exists(path("P.XG0")), 0);
  ASSERT_EQ(release_table(t), 0);
  // The reopen shows that no index file was left behind for the open to register again.
  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  EXPECT_EQ(index_descriptor_count(t), 0);
}

TEST_F(SecondaryIndex, ABuildThatCannotRegisterLeavesNoFiles) {
  int16_t t = open_people("F.DB");
  fill(t, 5);
  IndexRegistry& r = storage_state().indexes;
  // The links are marked by hand and in_use is set to match, which fills the pool without opening
  // other tables. With 59 of 60 taken, one build still fits.
  for (int i = 0; i < kIndexLinksMax - 1; ++i) r.links[i].used = true;  // 59 links taken elsewhere
  r.in_use = kIndexLinksMax - 1;
  ASSERT_GE(build(t, index_on({2}, true, false)), 0);  // the 60th
  int16_t x = -1, y = -1;
  // The files are made before the lack of a link ends the build, so the failure must remove both
  // again and leave x at -1. The Qty index already registered must not suffer.
  EXPECT_EQ(build_secondary_index(t, index_on({3}, true, false, "city"), false, &x, &y), kBuildFailed);
  EXPECT_EQ(storage_state().last_message, 352);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(file_exists(path("F.XG0")), 0);
  EXPECT_EQ(file_exists(path("F.YG0")), 0);
  EXPECT_EQ(labels_in_chain(t), std::vector<std::string>{"Qty"});
}

TEST_F(SecondaryIndex, EmptyingRebuildsEachIndexOnce) {
  int16_t t = open_people("E.DB");
  fill(t, 12);
  ASSERT_GE(build(t, index_on({2}, true, false)), 0);
  ASSERT_GE(build(t, index_on({3}, true, true, "town")), 0);
  ASSERT_GE(build(t, index_on({3, 4}, false, false, "ca")), 0);
  // The table emptied behind the indexes' back.
  while (table_record_count(t) > 0) {
    // Goes back to the first record each time, as the delete takes away the one the cursor stood
    // on. record_under_cursor supplies the bytes that the delete matches.
    ASSERT_EQ(first_record(t), 0);
    ASSERT_EQ(delete_matching_record(t, bytes(record_under_cursor(t))), 0);
  }
  TableCheckReport rep;
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.stale, 1u);  // the plain one
  ASSERT_EQ(empty_secondary_indexes(t), 0);
  // Each rebuild puts its index at the end: once round, the order is back.
  EXPECT_EQ(labels_in_chain(t), (std::vector<std::string>{"Qty", "town", "ca"}));
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.indexes, 3u);
  // The rebuild reads the emptied table, so all three indexes must hold no entries, the one that
  // had been stale included.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(table_record_count(index_descriptor_at(t, n)->x_table), 0u);
}

TEST_F(SecondaryIndex, StampsTellCurrentStaleAndForeign) {
  int16_t t = open_people("U.DB", false);
  // An append to an unkeyed table does not update its indexes, so even one marked maintained goes
  // stale below.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(append_record(t, bytes(person("u" + std::to_string(i), 3, "a", i))), 0);
  int16_t x = build(t, index_on({2}, true, false));
  ASSERT_GE(x, 0);
  const IndexDescriptor* d = index_descriptor_at(t, 0);
  EXPECT_EQ(index_stamp_state(t, d->x_table, d->y_table), kIndexCurrent);
  ASSERT_EQ(append_record(t, bytes(person("late", 1, "b", 0))), 0);
  EXPECT_EQ(index_stamp_state(t, d->x_table, d->y_table), kIndexStale);
  ASSERT_EQ(update_maintained_indexes(t), 0);
  // Fetched again because the update rebuilds the index, after which the old pointer may no longer
  // describe it.
  d = index_descriptor_at(t, 0);
  EXPECT_EQ(index_stamp_state(t, d->x_table, d->y_table), kIndexCurrent);
  TableCheckReport rep;
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.indexes, 1u);
  // A .Y that belongs to another .X: never trusted, never rebuilt.
  OpenTableEntry* ye = open_table_entry(d->y_table);
  // Changes the stamp in the open .Y header by one, so the tree no longer fits its .X although its
  // contents are untouched. The cast wraps 255 to 0.
  ye->header[kHdrIndexStamp] = static_cast<uint8_t>(ye->header[kHdrIndexStamp] + 1);
  EXPECT_EQ(index_stamp_state(t, d->x_table, d->y_table), kIndexForeign);
  const int16_t x_before = d->x_table;
  ASSERT_EQ(update_maintained_indexes(t), 0);
  // The same .X number as before shows that the update passed over the foreign index, although it
  // returned 0.
  EXPECT_EQ(index_descriptor_at(t, 0)->x_table, x_before);
  ASSERT_TRUE(table_ok(t, &rep));
  // The check has no count of its own for a foreign index: it adds it to the stale ones.
  EXPECT_EQ(rep.stale, 1u);
}

TEST_F(SecondaryIndex, TheTableCheckFindsAnEntryThatDisagreesWithItsRecord) {
  struct Case {
    const char* name;
    // The four fields fill the 10-byte entry: value at 0, record number at 2, block at 6 and
    // offset at 8.
    size_t offset;  // of the bytes set to 0xFF in the last entry, which keeps the key order
    size_t length;
  };
  // Plain index on Qty: Sec Key S2, Tup No 4, Blk Num 2, Tup Offset 2.
  const Case cases[] = {
      {"value", 0, 2},
      {"record number", 2, 4},
      {"block", 6, 2},
      {"offset in the block", 8, 2},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t t = open_people(("C" + std::to_string(i++) + ".DB").c_str());
    fill(t, 20);
    int16_t x = build(t, index_on({2}, false, false));
    ASSERT_TRUE(table_ok(t));
    // The harm goes into the last entry, because nothing follows it that a larger value could be
    // out of order with. The check must then fail on the comparison with the record and not on the
    // key order.
    ASSERT_EQ(last_record(x), 0);
    uint8_t* e = refresh_record_pointer(x);
    ASSERT_NE(e, nullptr);
    // The bytes are kept so that the entry can be put back. That the check passes again then shows
    // that the changed field alone caused the failure.
    std::vector<uint8_t> saved(e + c.offset, e + c.offset + c.length);
    std::memset(e + c.offset, 0xFF, c.length);
    TableCheckReport rep;
    // Calls table_check itself instead of table_ok, as the test needs the status code and its
    // text.
    platform::Status s = table_check(t, &rep);
    EXPECT_EQ(s.code, platform::Code::Corrupt);
    EXPECT_STREQ(s.what, "entry does not match its record") << rep.detail;
    std::memcpy(e + c.offset, saved.data(), c.length);
    EXPECT_TRUE(table_ok(t));
    ASSERT_EQ(release_table(t), 0);
  }
}

TEST_F(SecondaryIndex, AnIndexOnAnUnkeyedTableHoldsEqualValues) {
  int16_t t = open_people("Q.DB", false);
  // 1500 records with three values make runs of 500 equal keys. An entry is 2 bytes of Qty and 2
  // of Hint, 6000 bytes in all, so the entries do not fit in one block.
  for (int i = 0; i < 1500; ++i)
    ASSERT_EQ(append_record(t, bytes(person("same", static_cast<int16_t>(i % 3), "c", 0))), 0);
  int16_t x = build(t, index_on({2}, true, false));
  ASSERT_GE(x, 0);
  TableCheckReport rep;
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.indexes, 1u);
  // The .X is checked as a table of its own, which gives the depth of its tree and its number of
  // blocks.
  TableCheckReport xrep;
  ASSERT_TRUE(table_ok(x, &xrep));
  EXPECT_GE(xrep.levels, 1);
  EXPECT_GT(xrep.data_blocks, 1u);  // equal keys spread over blocks
}

TEST_F(SecondaryIndex, TheIndexStatementsServicesFindFieldsTablesAndLabels) {
  int16_t t = open_people("N.DB");
  fill(t, 30);
  // numbers is what the output must hold after a failure too: City is resolved to 3 before the
  // unknown Zip stops the search, while a list of seventeen names is refused before any is
  // resolved.
  struct Names { const char* name; std::vector<std::string> names; int want; std::vector<uint8_t> numbers; };
  const Names rows[] = {
      {"any case", {"city", "QTY"}, 0, {3, 2}},
      {"one unknown", {"City", "Zip"}, -1, {3}},
      {"seventeen", std::vector<std::string>(17, "Qty"), -1, {}},
  };
  for (const Names& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> got;
    EXPECT_EQ(resolve_index_field_names(t, r.names, &got), r.want);
    EXPECT_EQ(got, r.numbers);
  }
  ASSERT_GE(build(t, index_on({3}, false, true, "town")), 0);
  ASSERT_EQ(keyed_write_record(t, bytes(person("AAA", 1, "zz", 0))), 0);  // the plain index goes stale
  // The label is found whatever its letter case, and the stale index is brought up to date on the
  // way: 30 filled records and AAA give the 31 entries tested below, with the .X standing on its
  // first entry.
  const int16_t x = index_table_by_label(t, "TOWN");
  ASSERT_GE(x, 0);
  EXPECT_EQ(index_descriptor_for_table(t, x)->field_count, 1);
  EXPECT_EQ(index_stamp_state(t, x, index_descriptor_for_table(t, x)->y_table), kIndexCurrent);
  EXPECT_EQ(open_table_entry(x)->position, 1);
  EXPECT_EQ(table_record_count(x), 31u);
  EXPECT_EQ(index_table_by_label(t, "nothing"), -1);

  struct Open { const char* name; std::string file; int message; };
  spit(path("BAD.DB"), "not a table");
  // A damaged header is open's code 1 too (the open itself shows 317).
  const Open opens[] = {{"missing", path("NONE.DB"), 310}, {"damaged", path("BAD.DB"), 310}};
  for (const Open& o : opens) {
    SCOPED_TRACE(o.name);
    storage_state().last_message = 0;
    int16_t out = -1;
    // With true as the last argument, both failures end with message 310. With false, the missing
    // file stays silent and the damaged one leaves just the 317 of the open itself.
    EXPECT_EQ(open_table_checked(o.file, &out, true), -1);
    EXPECT_EQ(storage_state().last_message, o.message);
    storage_state().last_message = 0;
    EXPECT_EQ(open_table_checked(o.file, &out, false), -1);
    EXPECT_EQ(storage_state().last_message, o.name == std::string("damaged") ? 317 : 0);  // the open's own message
  }
  // Several fields need a label: refused without a message.
  storage_state().last_message = 0;
  storage_state().last_failure = {};
  int16_t nx = -1, ny = -1;
  // A single field can lend the index its name, but two fields have no such default, so the build
  // stops before it makes anything.
  EXPECT_EQ(build_secondary_index(t, index_on({2, 3}, false, false), false, &nx, &ny), kBuildFailed);
  EXPECT_EQ(storage_state().last_message, 0);
  EXPECT_STREQ(storage_state().last_failure.what, "");
  int16_t again = -1;
  EXPECT_EQ(open_table_checked(path("N.DB"), &again, true), 0);
  // Opening a file that is already open returns its existing table number instead of taking a
  // second one.
  EXPECT_EQ(again, t);
}

TEST_F(SecondaryIndex, DeletingTheEntryAZoomLastMatchedVoidsItsPosition) {
  struct Case { const char* name; const char* deleted; bool zoom_on_index; int32_t want; };
  // Index on Qty: the entry of N000 (Qty 50) is the last, number 10.
  const Case cases[] = {
      {"the zoomed entry", "N000", true, -2},
      {"another entry", "N037", true, 10},
      {"zoom on no index", "N000", false, 10},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t t = open_people(("V" + std::to_string(i++) + ".DB").c_str());
    fill(t, 10);
    int16_t x = build(t, index_on({2}, true, false));
    ASSERT_EQ(last_record(x), 0);
    ASSERT_EQ(record_under_cursor(x).substr(2, 4), "N000");
    // zoom_position holds two different things: in the table it is the number of the .X that the
    // zoom went through, and in that .X it is the number of the entry last matched, here 10.
    open_table_entry(t)->zoom_position = c.zoom_on_index ? x : -1;
    open_table_entry(x)->zoom_position = open_table_entry(x)->record_number;
    ASSERT_EQ(delete_matching_record(t, bytes(person(c.deleted, 0, "", 0))), 0);
    // Deleting N000 removes entry 10 itself and turns the position into -2. Deleting N037 (Qty 49,
    // entry 9) leaves the stored 10 as it was, and so does any delete when the table names no
    // index for the zoom.
    EXPECT_EQ(open_table_entry(x)->zoom_position, c.want);
    ASSERT_TRUE(table_ok(t));
    ASSERT_EQ(release_table(t), 0);
  }
}

}  // namespace
}  // namespace storage_test
