// tests/storage/logical_file_test.cpp: the logical-file table, embedded files,
// memo pages, the read-only fallback and the full-disk path.
#include "storage/logical_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/dos_wrappers.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"
#include "tests/storage/storage_fixture.h"

namespace {

using namespace storage;
using storage_test::StorageTest;

// The entry keeps no count of its users: two opens return the same index, and a single close ends
// it for both.
TEST_F(StorageTest, TheSameNameOpenedTwiceSharesOneEntry) {
  page_cache_setup(storage_test::budget_for_pages(4));
  storage_test::spit(path("CUSTOMER.DB"), "abc");
  int16_t a = open(path("CUSTOMER.DB"));
  int16_t b = open(path("customer.db"));
  ASSERT_GT(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(file_find_open(path("Customer.Db")), a);
  EXPECT_EQ(file_is_open(path("CUSTOMER.DB")), 1);
  ASSERT_EQ(file_close(a), 0);
  EXPECT_EQ(file_is_open(path("CUSTOMER.DB")), 0);
  // The second user's index is stale now: using it is internal error 184.
  char c;
  EXPECT_EQ(file_read(b, &c, 1), -1);
  EXPECT_EQ(storage_state().last_internal_error, 184);
}

TEST_F(StorageTest, DosStyleNamesAndLinuxPathsShareOneEntry) {
  page_cache_setup(storage_test::budget_for_pages(4));
  // Maps drive D to the test directory, so D:\ORDERS.DB leads to the lower-case orders.db written
  // next.
  platform::set_drive_root('D', dir_.str());
  storage_test::spit(path("orders.db"), "0123456789");
  int16_t a = open("D:\\ORDERS.DB");
  ASSERT_GT(a, 0);
  EXPECT_EQ(open(path("Orders.DB")), a);
  EXPECT_EQ(file_find_open("d:\\orders.db"), a);
  ASSERT_EQ(file_write(a, "ab", 2), 2);
  // The two bytes may still sit in the page cache; the disk is compared only after the close has
  // written them out.
  ASSERT_EQ(file_close(a), 0);
  EXPECT_EQ(storage_test::slurp(path("orders.db")), "ab23456789");
  // The delete resolves drive letters and case as the open does, so the DOS spelling removes the
  // lower-case file.
  EXPECT_EQ(rkunlink("D:\\ORDERS.DB"), 0);
  EXPECT_EQ(file_exists(path("orders.db")), 0);
}

TEST_F(StorageTest, AFullTableShowsMessage631) {
  logical_files_init(5);  // entries 1 to 4 hold files
  int16_t lfs[4];
  for (int i = 0; i < 4; ++i) {
    std::string n = path(("F" + std::to_string(i) + ".DB").c_str());
    // None of these files exists yet; the flags 0x0262 let the open create them.
    lfs[i] = open(n, 0x0262);
    ASSERT_GT(lfs[i], 0) << i;
  }
  EXPECT_EQ(storage_state().last_message, 0);
  EXPECT_EQ(open(path("ONEMORE.DB"), 0x0262), -1);
  EXPECT_EQ(storage_state().last_message, 631);
  // A freed entry is taken again.
  ASSERT_EQ(file_close(lfs[2]), 0);
  // The other three entries are still held, so the freed one is the only place the new file can
  // go.
  EXPECT_EQ(open(path("ONEMORE.DB"), 0x0262), lfs[2]);
}

// An argument of 0 asks for the size in parameter word 16, here 7. If that word gives none, the
// built-in default applies. A nonzero argument, such as the 5 in the test above, sets the size
// itself.
TEST_F(StorageTest, TheTableSizeComesFromTheParameterBlock) {
  sys::set_param_word(16, 7);
  logical_files_init(0);
  EXPECT_EQ(logical_files_capacity(), 7);
  // Clears the parameter block, so the 7 set above no longer counts.
  sys::system_reset_for_tests();
  logical_files_init(0);
  EXPECT_EQ(logical_files_capacity(), kDefaultMaxLogicalFiles);
}

// 143 characters is the longest name a request accepts; 144 and the empty name make file_request
// return false.
TEST_F(StorageTest, NamesTooLongForTheRecordAreRefused) {
  FileOpenRequest rq;
  EXPECT_TRUE(file_request(std::string(143, 'a'), 0x0202, 0x0180, 0x40, &rq));
  EXPECT_FALSE(file_request(std::string(144, 'a'), 0x0202, 0x0180, 0x40, &rq));
  EXPECT_FALSE(file_request("", 0x0202, 0x0180, 0x40, &rq));
}

// Whence 0 counts from the start, 1 from the current position and 2 from the end: 10, then 10 + 5
// = 15, then 1000 - 100 = 900. An unknown whence gives -1, and so does a target before the start.
TEST_F(StorageTest, SeekWhenceAndPositions) {
  page_cache_setup(storage_test::budget_for_pages(4));
  storage_test::spit(path("S.DB"), std::string(1000, 's'));
  int16_t lf = open(path("S.DB"));
  EXPECT_EQ(file_seek(lf, 10, 0), 10);
  EXPECT_EQ(file_seek(lf, 5, 1), 15);
  EXPECT_EQ(file_seek(lf, -100, 2), 900);
  EXPECT_EQ(file_seek(lf, 0, 3), -1);
  // The file has 1000 bytes and the position was last set to 900, so going back 2000 would land at
  // -1100.
  EXPECT_EQ(file_seek(lf, -2000, 1), -1);
  EXPECT_EQ(seek_exact(lf, 4, 0), 4);
  // Two plain seeks have failed by now without showing a message; seek_exact is the one that turns
  // a failure into message 438.
  EXPECT_EQ(storage_state().last_message, 0);
  EXPECT_EQ(seek_exact(lf, 0, 3), -1);
  EXPECT_EQ(storage_state().last_message, 438);
}

// A short read_exact still returns the bytes it got, 5 of 10, and adds message 407. Callers must
// therefore compare the count and not just look for -1.
TEST_F(StorageTest, ExactTransfersTellWhenShort) {
  page_cache_setup(storage_test::budget_for_pages(4));
  storage_test::spit(path("X.DB"), "12345");
  int16_t lf = open(path("X.DB"));
  char buf[10];
  EXPECT_EQ(read_exact(lf, buf, 5), 5);
  EXPECT_EQ(storage_state().last_message, 0);
  // The first read left the position at 5, the end of the file; without this seek the next one
  // would find nothing to read.
  ASSERT_EQ(file_seek(lf, 0, 0), 0);
  EXPECT_EQ(read_exact(lf, buf, 10), 5);
  EXPECT_EQ(storage_state().last_message, 407);
}

TEST_F(StorageTest, AppendStartsAtTheEnd) {
  storage_test::spit(path("L.TXT"), "head");
  int16_t lf = open(path("L.TXT"), 0x0212);
  ASSERT_GT(lf, 0);
  // The open itself moves the position to the end, past the 4 bytes of "head", so the first write
  // needs no seek.
  EXPECT_EQ(logical_file_entry(lf)->position, 4);
  ASSERT_EQ(file_write(lf, "tail", 4), 4);
  ASSERT_EQ(file_close(lf), 0);
  EXPECT_EQ(storage_test::slurp(path("L.TXT")), "headtail");
}

TEST_F(StorageTest, RawOpenCreatesAndTruncates) {
  page_cache_setup(storage_test::budget_for_pages(2));
  storage_test::spit(path("SWAP.$$$"), "old contents");
  FileOpenRequest rq;
  ASSERT_TRUE(file_request(path("SWAP.$$$"), 0x0262, 0x0180, 0x40, &rq));
  int16_t lf = logical_file_open_raw(rq);
  ASSERT_GT(lf, 0);
  // The 12 old bytes are gone as soon as the raw open returns. Had they stayed, writing "new" over
  // them would leave "new contents" on disk.
  EXPECT_EQ(file_size(lf), 0);
  ASSERT_EQ(file_write(lf, "new", 3), 3);
  ASSERT_EQ(file_close(lf), 0);
  EXPECT_EQ(storage_test::slurp(path("SWAP.$$$")), "new");
}

// An open that refuses read/write, as for a file the user may only read.
int read_only_open(std::string_view name, int flags, int share, int perm) {
  // Refusing by flag lets a second attempt without read/write go through to the real open, which
  // is what the fallback relies on.
  if (flags & platform::kOpenReadWrite) return -platform::kDosAccessDenied;
  return platform::dos_open(name, flags, share, perm);
}

// The fallback to reading depends on the name. RO.DB opens and its entry is marked read-only,
// while the .LCK, .NET and .MB names fail with -1 when read/write is refused.
TEST_F(StorageTest, AReadOnlyFileFallsBackButLockAndMemoFilesDoNot) {
  page_cache_setup(storage_test::budget_for_pages(2));
  static platform::FileOps ops;  // outlives the test: the fixture's teardown closes through it
  ops = platform::posix_file_ops();
  ops.open = read_only_open;
  storage_state().os = &ops;
  for (const char* n : {"RO.DB", "ZOVODODE.LCK", "ZOVODODE.NET", "RO.MB"}) storage_test::spit(path(n), "data");
  int16_t lf = open(path("RO.DB"));
  ASSERT_GT(lf, 0);
  EXPECT_EQ(file_is_read_only(lf), kLfReadOnly);
  char c;
  EXPECT_EQ(file_read(lf, &c, 1), 1);
  // The write is refused from the entry's read-only mark and recorded as internal error 191; it is
  // not reported as a short count.
  EXPECT_EQ(file_write(lf, "x", 1), -1);
  EXPECT_EQ(storage_state().last_internal_error, 191);
  for (const char* n : {"ZOVODODE.LCK", "ZOVODODE.NET", "RO.MB"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(open(path(n)), -1);
    // A refused open must give its table entry back, or the name would count as open with no file
    // behind it.
    EXPECT_EQ(file_is_open(path(n)), 0);
  }
  ASSERT_EQ(file_close(lf), 0);
  storage_state().os = &platform::posix_file_ops();
}

TEST_F(StorageTest, ChangeStampIsReadPastTheCache) {
  page_cache_setup(storage_test::budget_for_pages(4));
  std::string header(2048, '\0');
  header[73] = 5;          // version 4 stamp
  header[112] = 7;         // version 9 stamps
  header[116] = 8;
  storage_test::spit(path("T.DB"), header);
  int16_t lf = open(path("T.DB"));
  char b[4];
  ASSERT_EQ(file_read(lf, b, 4), 4);  // the header page is now cached
  // Version 4 compares one stamp, at byte 73, and its last argument is passed as 0. Version 9
  // compares two, at bytes 112 and 116.
  EXPECT_EQ(file_changed_since(lf, 4, 5, 0), 0);
  EXPECT_EQ(file_changed_since(lf, 9, 7, 8), 0);
  // The first stamp, 7, still matches; the second is 8 on disk against the 9 passed, and one
  // difference is enough.
  EXPECT_EQ(file_changed_since(lf, 9, 7, 9), 1);
  // Another user changes the stamp on disk.
  header[73] = 6;
  header[112] = 9;
  // This rewrites the file outside the file layer, so the cached header page keeps the old stamps
  // 5 and 7. A comparison against that page would report no change.
  storage_test::spit(path("T.DB"), header);
  EXPECT_EQ(file_changed_since(lf, 4, 5, 0), 1);
  EXPECT_EQ(file_changed_since(lf, 9, 7, 8), 1);
}

// --- embedded files -------------------------------------------------------

class EmbeddedTest : public StorageTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A program file of 100 bytes of header, then an image whose base is 100,
  // carrying FORM.F at offset 20 (length 30).
  void make_program(bool loaded) {
    // The parts add up to 160 bytes. FORM.F starts at base 100 + offset 20 = 120 and ends at 149,
    // with the 10 bytes of 't' right behind it.
    std::string prog = std::string(100, 'h') + std::string(20, 'i') + std::string(30, 'F') + std::string(10, 't');
    storage_test::spit(path("APP.DLM"), prog);
    program_ = open(path("APP.DLM"), 0);
    ASSERT_GT(program_, 0);
    EmbeddedFile ef;
    ef.full_path = path("FORM.F");
    ef.name = "FORM.F";
    ef.offset = 20;
    ef.length = 30;
    // With loaded set, the catalogue also holds the contents in memory. The tests expect the same
    // answers either way.
    if (loaded) ef.loaded.assign(30, 'F');
    std::vector<EmbeddedFile> files;
    files.push_back(ef);
    embedded_catalogue_set(program_, 100, std::move(files));
  }
  int16_t program_ = -1;
};

TEST_P(EmbeddedTest, EmbeddedFilesAreServedFromTheProgramFile) {
  page_cache_setup(storage_test::budget_for_pages(2));
  make_program(GetParam());
  int16_t lf = open(path("form.f"));
  ASSERT_GT(lf, 0);
  EXPECT_NE(lf, program_);
  EXPECT_EQ(file_exists(path("FORM.F")), 1);
  // The size is that of the embedded file, 30, not the 160 bytes of the program file that carries
  // it.
  EXPECT_EQ(file_size(lf), 30);
  EXPECT_EQ(file_seek(lf, 0, 0), 120);  // absolute in the program file
  char buf[64] = {};
  // The request for 64 bytes is cut at the embedded length, so the 't' bytes after FORM.F are not
  // handed out; a further read gives 0, as at any end of file.
  EXPECT_EQ(file_read(lf, buf, 64), 30);
  EXPECT_EQ(std::string(buf, 30), std::string(30, 'F'));
  EXPECT_EQ(file_read(lf, buf, 64), 0);
  // A write to an embedded file transfers 0 bytes and does not return -1; the program file's bytes
  // stay as they were.
  EXPECT_EQ(file_write(lf, "zz", 2), 0);
  EXPECT_EQ(storage_test::slurp(path("APP.DLM")).substr(120, 30), std::string(30, 'F'));
  // The raw open refuses an embedded name.
  FileOpenRequest rq;
  ASSERT_TRUE(file_request(path("FORM.F"), 0x0262, 0x0180, 0x40, &rq));
  EXPECT_EQ(logical_file_open_raw(rq), -1);
  // Closing the embedded entry leaves the program file open.
  ASSERT_EQ(file_close(lf), 0);
  EXPECT_GE(file_handle(program_), 0);
  EXPECT_EQ(file_read(program_, buf, 4), 4);
  // Closing the program file ends the embedded entries that borrow its handle.
  int16_t again = open(path("FORM.F"));
  ASSERT_GT(again, 0);
  ASSERT_EQ(file_close(program_), 0);
  EXPECT_EQ(file_is_open(path("FORM.F")), 0);
}

TEST_P(EmbeddedTest, CloseAllClosesEmbeddedEntriesBeforeTheProgram) {
  page_cache_setup(storage_test::budget_for_pages(2));
  make_program(GetParam());
  ASSERT_GT(open(path("FORM.F")), 0);
  close_all_files();
  // Closing the program file also ends the embedded entries that borrow its handle. An error of 0
  // here shows that no such entry was used after it had ended.
  EXPECT_EQ(storage_state().last_internal_error, 0);
  EXPECT_EQ(file_is_open(path("FORM.F")), 0);
  EXPECT_EQ(file_is_open(path("APP.DLM")), 0);
}

// Runs each test twice: with FORM.F read from the program file, and with its contents already in
// memory.
INSTANTIATE_TEST_SUITE_P(LoadedOrNot, EmbeddedTest, ::testing::Bool());

// --- memo pages -----------------------------------------------------------

// A stand-in for the table cipher: each 256-byte step XORed with the key and
// the place in the step, so a misplaced step shows.
void fake_encipher(const uint8_t key[4], uint8_t* buf, uint32_t len) {
  // XOR undoes itself, so this one function serves both to encipher and to decipher. The sum is
  // cut to 8 bits: byte 4 is XORed with 0x5A + 4 = 0x5E, byte 255 with 0x21 + 0xFF = 0x120, cut to
  // 0x20. Byte 256 starts the pattern again.
  for (uint32_t i = 0; i < len; ++i) buf[i] ^= static_cast<uint8_t>(key[i % 4] + (i % 256));
}
bool fake_key(int16_t table, uint8_t key[4]) {
  // Returning false means that the table has no key; table 3 is the one that has.
  if (table != 3) return false;
  const uint8_t k[4] = {0x5A, 0x13, 0xC7, 0x21};
  std::memcpy(key, k, 4);
  return true;
}
// A memo file finds its key through the table of the same name: M.MB asks for M.DB and gets table
// 3, while N.MB asks for N.DB and gets -1.
int16_t fake_find(std::string_view name) { return name.find("/M.DB") != std::string_view::npos ? 3 : -1; }

// The parameter is the number of cache pages, with 0 for no cache.
class MemoTest : public StorageTest, public ::testing::WithParamInterface<int> {
 protected:
  void install() {
    storage_state().memo_cipher = MemoCipherHooks{fake_encipher, fake_encipher, fake_key, fake_find};
  }
};

TEST_P(MemoTest, MemoPagesAreEncipheredOnDiskAndReadBackPlain) {
  page_cache_setup(storage_test::budget_for_pages(GetParam()));
  install();
  int16_t lf = open(path("M.MB"), 0x0262);
  ASSERT_GT(lf, 0);
  // Set before the first write, so both pages go to disk enciphered.
  file_set_cipher_kind(lf, kCipherMemoPages);
  std::string first = storage_test::pattern_bytes(8192, 4);
  ASSERT_EQ(file_write(lf, first.data(), 8192), 8192);
  // A write across the page boundary, found through the table named like the file.
  std::string across = storage_test::pattern_bytes(600, 5);
  ASSERT_EQ(file_seek(lf, 3800, 0), 3800);
  // The write runs from 3800 to 4400 and the page ends at 4096, so 296 bytes fall in the first
  // page and 304 in the second. Each page has to be deciphered, changed and enciphered again as a
  // whole.
  ASSERT_EQ(file_write(lf, across.data(), 600), 600);
  EXPECT_EQ(logical_file_entry(lf)->position, 4400);
  std::string model = first;
  model.replace(3800, 600, across);
  std::string got(700, '\0');
  ASSERT_EQ(file_seek(lf, 3750, 0), 3750);
  // Here the caller names table 3 itself, where the plain writes above found it by file name; both
  // ways must lead to the same key.
  ASSERT_EQ(file_read_keyed(lf, got.data(), 700, 3), 700);
  EXPECT_EQ(got, model.substr(3750, 700));
  EXPECT_EQ(logical_file_entry(lf)->position, 4450);
  ASSERT_EQ(file_close(lf), 0);
  std::string disk = storage_test::slurp(path("M.MB"));
  ASSERT_EQ(disk.size(), 8192u);
  EXPECT_NE(disk.substr(3800, 600), across);
  std::string plain = disk;
  // Applies the same four key bytes again, one 4096-byte page at a time, which turns the disk
  // bytes back into plain ones. Each page starts its own run of 256-byte steps.
  fake_encipher(reinterpret_cast<const uint8_t*>("\x5A\x13\xC7\x21"), reinterpret_cast<uint8_t*>(plain.data()), 4096);
  fake_encipher(reinterpret_cast<const uint8_t*>("\x5A\x13\xC7\x21"), reinterpret_cast<uint8_t*>(plain.data() + 4096), 4096);
  EXPECT_EQ(plain, model);
}

TEST_P(MemoTest, WithoutAKeyAMemoTransferFailsAndLeavesTheFile) {
  page_cache_setup(storage_test::budget_for_pages(GetParam()));
  storage_test::spit(path("N.MB"), std::string(4096, 'n'));
  int16_t lf = open(path("N.MB"));
  file_set_cipher_kind(lf, kCipherMemoPages);
  char buf[8];
  EXPECT_EQ(file_read(lf, buf, 8), -1);  // no cipher installed
  install();
  EXPECT_EQ(file_write(lf, "abc", 3), -1);  // no open table N.DB holds the key
  ASSERT_EQ(file_close(lf), 0);
  // Neither failed transfer may leave a trace: an unciphered "abc" on disk would come back garbled
  // once a key was available.
  EXPECT_EQ(storage_test::slurp(path("N.MB")), std::string(4096, 'n'));
}

INSTANTIATE_TEST_SUITE_P(CacheOnAndOff, MemoTest, ::testing::Values(0, 1, 8));

// --- the full disk --------------------------------------------------------

// File operations whose writes stop short while the disk is "full".
struct DiskFullState { int room = 0; int shells = 0; int give_room_after = -1; };
DiskFullState& disk() { static DiskFullState d; return d; }
// A full disk shows as a short count, not as an error code. With room 10 a write of 3000 bytes
// stores 10 and returns 10, and the next returns 0 without reaching the disk.
int32_t short_write(int h, const void* buf, uint32_t n) {
  uint32_t c = std::min<uint32_t>(n, static_cast<uint32_t>(std::max(0, disk().room)));
  disk().room -= static_cast<int>(c);
  return c ? platform::dos_write(h, buf, c) : 0;
}
// Answering false tells the writer to give up.
bool headless_shell() { ++disk().shells; return false; }
bool helpful_shell() {
  // Returning true asks for another try whether or not space was freed; the early calls leave the
  // disk full, so the writer has to come back and ask again.
  if (++disk().shells >= disk().give_room_after) disk().room = 1 << 20;
  return true;
}

class FullDiskTest : public StorageTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // disk() is a static that outlives each test, so its counts must be cleared here.
    disk() = DiskFullState{};
    ops_ = platform::posix_file_ops();
    ops_.write = short_write;
    storage_state().os = &ops_;
  }
  // storage_state().os points at this member, which lasts through the fixture's teardown, when
  // files may still be closed through it.
  platform::FileOps ops_{};
};

// Without a cache the write itself fails with -1. With one, the write succeeds into the cache and
// the full disk is met at the flush, so the checks after the branch hold for both routes.
TEST_P(FullDiskTest, AHeadlessRunFailsTheWriteWithAMessage) {
  page_cache_setup(storage_test::budget_for_pages(GetParam()));
  storage_state().full_disk_shell = headless_shell;
  disk().room = 10;
  int16_t lf = open(path("BIG.DB"), 0x0262);
  std::string data(3000, 'd');
  int32_t w = file_write(lf, data.data(), 3000);
  if (GetParam() > 0) {
    EXPECT_EQ(w, 3000);               // in the cache for now
    file_flush(lf);
  } else {
    EXPECT_EQ(w, -1);
  }
  EXPECT_EQ(disk().shells, 1);        // asked once, never looping
  EXPECT_EQ(storage_state().last_message, 3);
  // The page that could not be written keeps its data for a later try.
  if (GetParam() > 0) { EXPECT_EQ(page_cache_dirty_count(), 1); }
  EXPECT_EQ(storage_state().last_failure.code, platform::Code::NoSpace);
}

// The disk takes 100 bytes, then four shell calls return true without making room and the fifth
// frees 1 << 20 bytes. The write must go on from where it stopped, so the file ends up with all
// 3000 bytes in their places.
TEST_P(FullDiskTest, AfterTheUserMakesRoomTheWriteCompletes) {
  page_cache_setup(storage_test::budget_for_pages(GetParam()));
  storage_state().full_disk_shell = helpful_shell;
  disk().room = 100;
  disk().give_room_after = 5;
  int16_t lf = open(path("BIG.DB"), 0x0262);
  std::string data = storage_test::pattern_bytes(3000, 9);
  EXPECT_EQ(file_write(lf, data.data(), 3000), 3000);
  // With the cache on, the data may reach the disk only here, so the close has to go through the
  // same retries.
  ASSERT_EQ(file_close(lf), 0);
  EXPECT_EQ(disk().shells, 5);
  EXPECT_EQ(storage_state().last_message, 3);  // shown before the fifth shell
  EXPECT_EQ(storage_test::slurp(path("BIG.DB")), data);
}

INSTANTIATE_TEST_SUITE_P(CacheOnAndOff, FullDiskTest, ::testing::Values(0, 2));

// Writes that fail outright (not a full disk: an error).
int32_t broken_write(int, const void*, uint32_t) { return -platform::kDosWriteFault; }

// pages picks the route by which the data reaches the disk. The cached routes record an internal
// error and show no message; the direct write shows a message and records no internal error.
struct WriteErrorCase { const char* name; int pages; int want_internal; int want_message; };
constexpr WriteErrorCase kWriteErrors[] = {
  {"flush of a cached page", 2, 182, 0},
  {"eviction of a cached page", 1, 195, 0},
  {"direct write", 0, 0, 493},
};

TEST_F(StorageTest, WriteErrorsAreReportedAndKeepTheData) {
  for (const auto& c : kWriteErrors) {
    SCOPED_TRACE(c.name);
    // All cases run inside one test, so the state starts afresh each time; otherwise the error and
    // message of the previous case would still be standing.
    storage_reset_for_tests();
    logical_files_init(10);
    page_cache_setup(storage_test::budget_for_pages(c.pages));
    static platform::FileOps ops;  // outlives the case: the reset closes through it
    ops = platform::posix_file_ops();
    ops.write = broken_write;
    storage_state().os = &ops;
    storage_test::spit(path("W1.DB"), std::string(100, 'a'));
    storage_test::spit(path("W2.DB"), std::string(100, 'b'));
    int16_t a = open(path("W1.DB")), b = open(path("W2.DB"));
    int32_t w = file_write(a, "x", 1);
    if (c.pages == 0) {
      EXPECT_EQ(w, -1);
    } else {
      EXPECT_EQ(w, 1);
      char ch;
      if (c.pages == 1) {
        // The single page holds the change to W1.DB. Reading W2.DB has to write it out first, and
        // as that fails the read fails too, rather than dropping the change.
        EXPECT_EQ(file_read(b, &ch, 1), -1);  // needs a's page, which cannot be written
      } else {
        file_flush(a);
      }
      EXPECT_EQ(page_cache_dirty_count(), 1);
    }
    EXPECT_EQ(storage_state().last_internal_error, c.want_internal);
    EXPECT_EQ(storage_state().last_message, c.want_message);
    // With working writes back in place, the close can store the page that was kept. W1.DB then
    // starts with 'x'; after the failed direct write nothing was kept and it still starts with
    // 'a'.
    storage_state().os = &platform::posix_file_ops();
    EXPECT_EQ(file_close(a), 0);
    EXPECT_EQ(storage_test::slurp(path("W1.DB"))[0], c.pages == 0 ? 'a' : 'x');
  }
}

// --- DOS wrappers ---------------------------------------------------------

TEST_F(StorageTest, DosWrappersAnswerWithBit15OnError) {
  storage_test::spit(path("E.LCK"), "x");
  int16_t h = create_new_file(path("E.LCK"));
  EXPECT_EQ(h, dos_error_result(platform::kDosFileExists));
  // Bit 15 is the sign bit of an int16_t, so a caller can test for an error with a plain "less
  // than 0".
  EXPECT_LT(h, 0);
  int16_t s = open_file_shared(path("E.LCK"));
  ASSERT_GE(s, 0);
  EXPECT_EQ(lock_byte_range(s, 0, 10, false), 0);
  int16_t t = open_file_shared(path("E.LCK"));
  // Byte 5 lies in the locked range 0 to 9. The lock belongs to the handle s, so a second handle
  // in the same process is refused as well.
  EXPECT_EQ(lock_byte_range(t, 5, 1, false), static_cast<int16_t>(0xFFFD));
  // An unlock must name the same range as the lock: 9 bytes out of the 10 is a lock violation, and
  // the lock stays.
  EXPECT_EQ(unlock_byte_range(s, 0, 9), dos_error_result(platform::kDosLockViolation));
  EXPECT_EQ(unlock_byte_range(s, 0, 10), 0);
  EXPECT_EQ(lock_byte_range(t, 5, 1, true), 0);
  EXPECT_EQ(lock_byte_range(-1, 5, 1, false), static_cast<int16_t>(0xFFFF));
  EXPECT_EQ(platform::dos_close(s), 0);
  EXPECT_EQ(platform::dos_close(t), 0);
  // The answer turns on the directory, not the file: "none" does not exist and still gives 1,
  // while a name in a directory that does not exist gives 0.
  EXPECT_EQ(path_exists_on_disk(path("none")), 1);
  EXPECT_EQ(path_exists_on_disk(path("nodir/none")), 0);
  EXPECT_EQ(path_attribute_probe(path("E.LCK")), 0);
  EXPECT_EQ(path_attribute_probe(path("none")), 0);
  // path_attribute_probe answers the other way round: 0 when the directory can be reached, 1 when
  // it cannot.
  EXPECT_EQ(path_attribute_probe(path("nodir/none")), 1);
  EXPECT_EQ(drive_is_valid(3), 1);
  EXPECT_EQ(drive_is_valid(0), 0);
  // Drive numbers count from 1, so 0 is no drive and 27 is past the last letter.
  EXPECT_EQ(drive_is_valid(27), 0);
}

}  // namespace
