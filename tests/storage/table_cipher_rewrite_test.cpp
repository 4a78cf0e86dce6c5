// tests/storage/table_cipher_rewrite_test.cpp: protecting a table rewrites
// its data blocks, primary index and memo file under the key; the memo layer
// reads the result through the installed cipher; unprotecting gives the
// original bytes back.
#include "storage/table_cipher_rewrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_header.h"
#include "storage/primary_index.h"
#include "storage/secondary_index.h"
#include "tests/storage/failing_ops.h"
#include "tests/storage/record_support.h"
#include "tests/storage/secondary_index_support.h"
#include "tests/storage/table_fixture.h"

namespace {

using namespace storage;
using storage_test::slurp;

// Builds small tables on disk, runs rewrite_table_cipher or remove_table_cipher on the closed
// files, and checks the outcome as raw bytes or by reopening the table. filled() gives one table
// with its index and memo file; indexed_family() gives a table with secondary indexes. Byte
// snapshots are taken after the handles are released, since cached blocks may not be on disk
// before. The fault tests swap storage_state().os for failing operations, raise the failing write
// number round by round, and compare the directory with a snapshot until a round meets no fault.
class CipherRewrite : public storage_test::TableTest {
 protected:
  // T.DB with three data blocks of patterned bytes, a one-block T.PX and a
  // memo file of `memo_bytes`; answers the .DB path.
  std::string filled(size_t memo_bytes) {
    std::string db = make("T.DB");
    int16_t t = -1;
    EXPECT_EQ(open_table_default(db, &t), kOpenOk);
    // The primary index has a table number of its own, so one loop appends three blocks to the .DB
    // and three to the .PX.
    int16_t tables[] = {t, open_table_entry(t)->primary_index};
    for (int16_t which : tables)
      for (uint16_t after = 0, i = 0; i < 3; ++i) {
        BlockRef ref;
        // `after` carries the previous block's number, so each new block is linked behind the
        // last; 0 starts the chain.
        uint8_t* b = cache_new_block(which, after, &ref);
        EXPECT_NE(b, nullptr);
        if (!b) return db;
        // 2042 is the 2048-byte block less its 6-byte header, which the copy to b + 6 leaves as
        // the cache made it. The seed mixes block and table number: block 2 of table 1 gives 12,
        // block 2 of table 3 gives 32.
        std::string p = storage_test::pattern_bytes(2042, ref.block + 10u * static_cast<uint32_t>(which));
        std::memcpy(b + 6, p.data(), p.size());
        cache_mark_dirty(ref);
        after = ref.block;
      }
    // The release has to come before a test reads the files: the dirty blocks must reach the disk
    // first.
    release_table(t);
    storage_test::spit(path("T.MB"), storage_test::pattern_bytes(memo_bytes, 77));
    return db;
  }
  static std::vector<uint8_t> key_of(const char* password) {
    // password_key writes four bytes through the pointer, so the vector needs its size first.
    std::vector<uint8_t> k(4);
    password_key(password, k.data());
    return k;
  }
};

TEST_F(CipherRewrite, ProtectThenUnprotectGivesTheOriginalFilesBack) {
  std::string db = filled(4096);
  const std::string db0 = slurp(db), px0 = slurp(path("T.PX")), mb0 = slurp(path("T.MB"));
  std::vector<uint8_t> key = key_of("secret");
  ASSERT_TRUE(rewrite_table_cipher(db, key.data(), {}).ok());
  std::string db1 = slurp(db), px1 = slurp(path("T.PX")), mb1 = slurp(path("T.MB"));
  // The key itself is stored in the .DB header, so the removal below can work from the path alone.
  EXPECT_EQ(db1.substr(kHdrCipherV9, 4), std::string(key.begin(), key.end()));
  ASSERT_EQ(db1.size(), db0.size());
  EXPECT_FALSE(db1.substr(2048) == db0.substr(2048));
  EXPECT_FALSE(px1.substr(2048) == px0.substr(2048));
  EXPECT_TRUE(px1.substr(0, 2048) == px0.substr(0, 2048));  // an index header has no cipher word
  EXPECT_FALSE(mb1 == mb0);
  ASSERT_TRUE(remove_table_cipher(db).ok());
  EXPECT_TRUE(slurp(db) == db0);
  EXPECT_TRUE(slurp(path("T.PX")) == px0);
  EXPECT_TRUE(slurp(path("T.MB")) == mb0);
  EXPECT_FALSE(std::filesystem::exists(path("merltemp")));
}

TEST_F(CipherRewrite, ProtectedTableReadsBackThroughTheCacheAndTheMemoLayer) {
  std::string db = filled(4096);
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  std::vector<std::string> plain;
  for (uint16_t b = 1; b <= 3; ++b) {
    BlockRef ref;
    // The block is copied out at once, because the pointer refers to memory the cache may reuse
    // for another block.
    plain.push_back(std::string(reinterpret_cast<char*>(cache_get_block(t, b, &ref)), 2048));
  }
  release_table(t);
  std::vector<uint8_t> key = key_of("Duvuvav 4");
  ASSERT_TRUE(rewrite_table_cipher(db, key.data(), {}).ok());
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(table_is_enciphered(t), 1);
  for (uint16_t b = 1; b <= 3; ++b) {
    BlockRef ref;
    uint8_t* got = cache_get_block(t, b, &ref);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(got), 2048) == plain[b - 1u]) << b;
  }
  FileOpenRequest rq;
  ASSERT_TRUE(file_request(path("T.MB"), 0x0202, 0x0180, 0x40, &rq));
  int16_t mb = file_open(rq);
  ASSERT_GE(mb, 0);
  // The handle was opened as an ordinary file; the cipher kind tells the keyed read that it holds
  // memo pages. The key comes from table t, which is therefore still open here.
  file_set_cipher_kind(mb, kCipherMemoPages);
  std::string page(4096, '\0');
  ASSERT_EQ(file_read_keyed(mb, page.data(), 4096, t), 4096);
  EXPECT_TRUE(page == storage_test::pattern_bytes(4096, 77));
}

TEST_F(CipherRewrite, PasswordAreaHoldsTheFieldBytesAndTheEncipheredRecords) {
  std::string db = filled(0);
  const std::string db0 = slurp(db);
  std::vector<std::vector<uint8_t>> aux = {std::vector<uint8_t>(26, 0xA1), std::vector<uint8_t>(26, 0xB2)};
  std::vector<uint8_t> key = key_of("a");
  ASSERT_TRUE(rewrite_table_cipher(db, key.data(), aux).ok());
  std::string h = slurp(db);
  const uint8_t* u = reinterpret_cast<const uint8_t*>(h.data());
  EXPECT_EQ(u[kHdrAuxPasswords], 2);
  // The names count their NULs: 12 + 203 + 3 + 4 = 222.
  const int names_end = 222;  // 6 × 2 + 203 + "Id" + "Qty"
  EXPECT_EQ(u[names_end], 0);      // the u16 sequence 0, 1: its first two bytes
  EXPECT_EQ(u[names_end + 1], 0);
  std::vector<uint8_t> area(u + names_end + 2, u + names_end + 2 + 256);
  // Deciphers the copy in place; h keeps the enciphered bytes.
  table_cipher_block(key.data(), area.data(), 256);
  EXPECT_EQ(area[0], 0xA1);
  EXPECT_EQ(area[26], 0xB2);
  // The records lie back to back, at 0 and 26, so byte 52 is the first of the zero fill.
  EXPECT_EQ(area[52], 0);
  EXPECT_EQ(hdr_u16(u, kHdrContentsLength), 232 + 2 + 256);
  // The ten bytes that followed the names move up by 2 + 256, from 222 to 480, and the contents
  // length goes from 232 to 490.
  EXPECT_EQ(h.substr(names_end + 258, 10), db0.substr(names_end, 10));  // field numbers and "ascii" follow
  // Under a new key the old records are replaced and the file stays readable.
  std::vector<uint8_t> key2 = key_of("b");
  // No removal in between: the blocks are under the first key here, so the rewrite has to undo
  // that one before applying the second.
  ASSERT_TRUE(rewrite_table_cipher(db, key2.data(), {}).ok());
  ASSERT_TRUE(remove_table_cipher(db).ok());
  EXPECT_TRUE(slurp(db) == db0);
}

TEST_F(CipherRewrite, ShortMemoTailIsKeptWhole) {
  std::string db = filled(3000);
  std::vector<uint8_t> key = key_of("secret");
  ASSERT_TRUE(rewrite_table_cipher(db, key.data(), {}).ok());
  ASSERT_TRUE(remove_table_cipher(db).ok());
  std::string mb = slurp(path("T.MB"));
  // The cipher works on 256-byte pieces: 3000 = 11 × 256 + 184, so 72 zero bytes fill the twelfth
  // piece. The removal keeps this fill; the old length is not restored.
  ASSERT_EQ(mb.size(), 3072u);
  EXPECT_TRUE(mb.substr(0, 3000) == storage_test::pattern_bytes(3000, 77));
  EXPECT_EQ(mb.substr(3000), std::string(72, '\0'));
}

TEST_F(CipherRewrite, RefusesWhatItCannotRewriteAndLeavesTheFile) {
  std::string db = filled(0);
  patch(db, kHdrBlockKb, {9});
  const std::string before = slurp(db);
  std::vector<uint8_t> key = key_of("x");
  platform::Status s = rewrite_table_cipher(db, key.data(), {});
  EXPECT_STREQ(s.what, "block size out of range");
  EXPECT_TRUE(slurp(db) == before);
  EXPECT_FALSE(rewrite_table_cipher(path("NONE.DB"), key.data(), {}).ok());
  // A plain table is left alone by the removal.
  std::string plain = make("P.DB");
  const std::string p0 = slurp(plain);
  EXPECT_TRUE(remove_table_cipher(plain).ok());
  EXPECT_TRUE(slurp(plain) == p0);
}

TEST_F(CipherRewrite, OverlongHeaderIsInternalError13435) {
  std::string db = make("T.DB");
  patch(db, kHdrContentsLength, {0x61, 0xEA});  // 60001
  FileOpenRequest rq;
  ASSERT_TRUE(file_request(db, 0x0200, 0x0180, 0x40, &rq));
  int16_t lf = file_open(rq);
  std::vector<uint8_t> h;
  // The reader reports failure as 0; the reason is left in last_internal_error.
  EXPECT_EQ(read_table_header_block(lf, &h), 0);
  EXPECT_EQ(storage_state().last_internal_error, 13435);
}

// P.DB keyed, with `records` records, a maintained index on Qty and a plain
// composite one on City and Qty; closed. Answers the .DB path.
std::string indexed_family(const std::string& db, int records = 60) {
  EXPECT_TRUE(table_create(db, storage_test::people_table()).ok());
  int16_t t = -1;
  EXPECT_EQ(open_table_default(db, &t), kOpenOk);
  for (int i = 0; i < records; ++i) {
    char name[12];
    // 37 and 1000 share no factor, so names stay distinct up to 1000 records while arriving out of
    // key order: N0000, N0037 and so on, then N0036 at i = 28.
    std::snprintf(name, sizeof name, "N%04d", (i * 37) % 1000);
    EXPECT_EQ(keyed_write_record(t, storage_test::bytes(storage_test::person(name, static_cast<int16_t>(i % 7), "c" + std::to_string(i % 5), i))), 0);
  }
  int16_t x = -1, y = -1;
  // The index on one field is named by its number, P.X02 and P.Y02; the composite one below gets
  // P.XG0 and P.YG0.
  EXPECT_EQ(build_secondary_index(t, storage_test::index_on({2}, true, false), false, &x, &y), kBuildDone);
  EXPECT_EQ(build_secondary_index(t, storage_test::index_on({3, 2}, false, false, "cq"), false, &x, &y), kBuildDone);
  EXPECT_EQ(release_table(t), 0);
  return db;
}

// Takes the whole directory by file name, so one comparison catches changed bytes, a lost file and
// a leftover working file.
std::map<std::string, std::string> family_bytes(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out[e.path().filename().string()] = slurp(e.path().string());
  return out;
}

TEST_F(CipherRewrite, ProtectAndUnprotectRekeyEveryIndexOfTheFamily) {
  const std::string db = indexed_family(path("P.DB"));
  const auto before = family_bytes(path(""));
  ASSERT_TRUE(before.count("P.X02") && before.count("P.YG0"));
  std::vector<uint8_t> key = key_of("family");
  ASSERT_TRUE(rewrite_table_cipher(db, key.data(), {}).ok());
  const auto protected_bytes = family_bytes(path(""));
  for (const char* f : {"P.PX", "P.X02", "P.Y02", "P.XG0", "P.YG0"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(protected_bytes.at(f).size(), before.at(f).size());
    EXPECT_NE(protected_bytes.at(f), before.at(f)) << "blocks left plain";
  }
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(storage_test::labels_in_chain(t), (std::vector<std::string>{"Qty", "Cq"}));
  EXPECT_TRUE(storage_test::table_ok(t));
  // A record added under the key: its index entries are written enciphered.
  ASSERT_EQ(keyed_write_record(t, storage_test::bytes(storage_test::person("Zed", 3, "c9", 1))), 0);
  // Closed before the removal, so the new record and its index entries are on disk when the files
  // are rewritten.
  ASSERT_EQ(release_table(t), 0);
  ASSERT_TRUE(remove_table_cipher(db).ok());
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(table_is_enciphered(t), 0);
  storage::TableCheckReport rep;
  EXPECT_TRUE(storage_test::table_ok(t, &rep));
  EXPECT_EQ(rep.records, 61u);
  EXPECT_EQ(rep.indexes, 1u) << "the maintained index, written under the key, read plain";
  EXPECT_EQ(rep.stale, 1u) << "the plain index is stale after the write";
  ASSERT_EQ(release_table(t), 0);
}

TEST_F(CipherRewrite, AProtectThatFailsPartWayLeavesTheWholeFamilyUnderTheOldKey) {
  const std::string db = indexed_family(path("P.DB"));
  const auto before = family_bytes(path(""));
  std::vector<uint8_t> key = key_of("half");
  bool done = false;
  for (int n = 1; n < 400 && !done; ++n) {
    SCOPED_TRACE(n);
    storage_test::plan() = {storage_test::Fault::Write, n, 0, false};
    storage_state().os = &storage_test::failing_file_ops();
    platform::Status s = rewrite_table_cipher(db, key.data(), {});
    storage_state().os = &platform::posix_file_ops();
    // A round whose fault did not fire made fewer than n writes, so each earlier write position
    // has been tried and this rewrite is the undisturbed one.
    if (!storage_test::plan().fired) {
      ASSERT_TRUE(s.ok());
      done = true;
      break;
    }
    EXPECT_FALSE(s.ok());
    // Being unchanged, the files serve the next round as they are, with no rebuilding.
    ASSERT_EQ(family_bytes(path("")), before) << "a file was changed or left behind";
  }
  EXPECT_TRUE(done);
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(table_is_enciphered(t), 1);
  EXPECT_TRUE(storage_test::table_ok(t));
}

// A full disk: every write from the Nth on fails. The rewritten copy's pages
// could not be written, so they must not stay in a small page cache to push
// out the table's own pages when the same run reads it afterwards.
TEST_F(CipherRewrite, AProtectOrUnprotectFailingOnAFullDiskLeavesTheTableReadableWhole) {
  // Three pages are far fewer than 401 records and their indexes need, so pages left by a failed
  // rewrite would compete with the reads below.
  page_cache_setup(storage_test::budget_for_pages(3));
  const std::string db = indexed_family(path("P.DB"), 401);
  std::vector<uint8_t> key = key_of("full");
  for (bool protect : {true, false}) {
    SCOPED_TRACE(protect ? "protect" : "unprotect");
    // The protect's last round went through: the unprotect starts from it.
    const auto before = family_bytes(path(""));
    bool done = false;
    for (int n = 1; n < 400 && !done; ++n) {
      SCOPED_TRACE(n);
      // The fifth value keeps the fault on for the later writes too, where the test above fails a
      // single write.
      storage_test::plan() = {storage_test::Fault::Write, n, 0, false, true};
      storage_state().os = &storage_test::failing_file_ops();
      platform::Status s = protect ? rewrite_table_cipher(db, key.data(), {}) : remove_table_cipher(db);
      done = !storage_test::plan().fired;
      if (done) {
        storage_state().os = &platform::posix_file_ops();
        ASSERT_TRUE(s.ok()) << s.what;
        break;
      }
      EXPECT_FALSE(s.ok());
      ASSERT_TRUE(page_cache_validate().ok()) << page_cache_validate().what;
      // Still full while the table is read: reading needs no write.
      int16_t t = -1;
      ASSERT_EQ(open_table_default(db, &t), kOpenOk);
      storage::TableCheckReport rep;
      EXPECT_TRUE(storage_test::table_ok(t, &rep));
      EXPECT_EQ(rep.records, 401u);
      // A dirty page left over would need a write to be evicted, and the disk is still full.
      EXPECT_EQ(page_cache_dirty_count(), 0);
      (void)release_table(t);
      storage_state().os = &platform::posix_file_ops();
      ASSERT_EQ(family_bytes(path("")), before) << "a file was changed or left behind";
    }
    EXPECT_TRUE(done);
  }
}

}  // namespace
