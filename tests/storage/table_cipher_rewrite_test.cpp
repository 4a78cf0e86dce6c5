// tests/storage/table_cipher_rewrite_test.cpp: protecting a table rewrites
// its data blocks, primary index and memo file under the key; the memo layer
// reads the result through the installed cipher; unprotecting gives the
// original bytes back.
#include "storage/table_cipher_rewrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_header.h"
#include "tests/storage/table_fixture.h"

namespace {

using namespace storage;
using storage_test::slurp;

class CipherRewrite : public storage_test::TableTest {
 protected:
  // T.DB with three data blocks of patterned bytes, a one-block T.PX and a
  // memo file of `memo_bytes`; answers the .DB path.
  std::string filled(size_t memo_bytes) {
    std::string db = make("T.DB");
    int16_t t = -1;
    EXPECT_EQ(open_table_default(db, &t), kOpenOk);
    int16_t tables[] = {t, open_table_entry(t)->primary_index};
    for (int16_t which : tables)
      for (uint16_t after = 0, i = 0; i < 3; ++i) {
        BlockRef ref;
        uint8_t* b = cache_new_block(which, after, &ref);
        EXPECT_NE(b, nullptr);
        if (!b) return db;
        std::string p = storage_test::pattern_bytes(2042, ref.block + 10u * static_cast<uint32_t>(which));
        std::memcpy(b + 6, p.data(), p.size());
        cache_mark_dirty(ref);
        after = ref.block;
      }
    release_table(t);
    storage_test::spit(path("T.MB"), storage_test::pattern_bytes(memo_bytes, 77));
    return db;
  }
  static std::vector<uint8_t> key_of(const char* password) {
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
  const int names_end = 222;  // 6 × 2 + 203 + "Id" + "Qty"
  EXPECT_EQ(u[names_end], 0);      // the u16 sequence 0, 1: its first two bytes
  EXPECT_EQ(u[names_end + 1], 0);
  std::vector<uint8_t> area(u + names_end + 2, u + names_end + 2 + 256);
  table_cipher_block(key.data(), area.data(), 256);
  EXPECT_EQ(area[0], 0xA1);
  EXPECT_EQ(area[26], 0xB2);
  EXPECT_EQ(area[52], 0);
  EXPECT_EQ(hdr_u16(u, kHdrContentsLength), 232 + 2 + 256);
  EXPECT_EQ(h.substr(names_end + 258, 10), db0.substr(names_end, 10));  // field numbers and "ascii" follow
  // Under a new key the old records are replaced and the file stays readable.
  std::vector<uint8_t> key2 = key_of("b");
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
  EXPECT_EQ(read_table_header_block(lf, &h), 0);
  EXPECT_EQ(storage_state().last_internal_error, 13435);
}

}  // namespace
