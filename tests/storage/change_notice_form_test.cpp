// tests/storage/change_notice_form_test.cpp: the probe of a form file for a
// marked region: byte 45, then the region mark searched from offset 96 and
// the two bytes 96 and 98 after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/share/change_notice.h"
#include "storage/storage_state.h"
#include "tests/storage/storage_fixture.h"

namespace {

namespace share = storage::share;

// Recipe for one synthetic form file. Offsets are absolute, and build() does not check them, so a
// mark needs four bytes left before size and a set offset must be below size.
struct Form {
  size_t size;
  bool flag;
  std::vector<size_t> marks;  // offsets of the mark 01 01 60 00
  std::vector<size_t> set;    // offsets given a non-zero byte
};
std::vector<uint8_t> build(const Form& f) {
  std::vector<uint8_t> b(f.size, 0);
  // The size test lets the 45-byte case exist: its last index is 44, so the flag has no byte to
  // live in.
  if (f.flag && f.size > 45) b[45] = 1;
  for (size_t m : f.marks) {
    b[m] = 0x01;
    b[m + 1] = 0x01;
    b[m + 2] = 0x60;
    b[m + 3] = 0x00;
  }
  // Runs after the marks, so a set offset that overlapped a mark would overwrite it.
  for (size_t s : f.set) b[s] = 0xFF;
  return b;
}

struct FormCase { const char* name; Form form; int want; };
// A mark at 100 is probed at 196 and 198, so 199 bytes are just enough and 198 are one too few.
// After the mark at 100 fails its probe, the search resumes beyond 150 but no later than 250,
// which is why the mark at 150 goes unseen although its own bytes 246 and 248 are set.
const FormCase kForms[] = {
    {"marked region", {400, true, {100}, {196, 198}}, 1},
    {"mark at the first searched offset", {400, true, {96}, {192, 194}}, 1},
    {"flag clear", {400, false, {100}, {196, 198}}, 0},
    {"second byte zero", {400, true, {100}, {196}}, 0},
    {"first byte zero", {400, true, {100}, {198}}, 0},
    {"mark before the searched part", {400, true, {95}, {191, 193}}, 0},
    {"probe past the end", {198, true, {100}, {196}}, 0},
    {"probe on the last byte pair", {199, true, {100}, {196, 198}}, 1},
    {"second mark is marked", {600, true, {100, 250}, {346, 348}}, 1},
    {"mark inside the skipped bytes is not seen", {600, true, {100, 150}, {246, 248}}, 0},
    {"too short for the flag", {45, true, {}, {}}, 0},
    {"no mark", {400, true, {}, {196, 198}}, 0},
};

TEST(FormProbe, FindsOnlyAMarkedRegion) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = build(c.form);
    EXPECT_EQ(share::form_bytes_have_marked_region(b.data(), b.size()), c.want);
  }
}

class FormProbeFile : public storage_test::StorageTest {};

// Number 0 maps T.DB to T.F, and 2 maps it to T.F2. A plain form and a refused file both return 0,
// so the error state is what tells them apart: 7103 for the one-byte T.F3, 7101 for the absent
// T.F4.
TEST_F(FormProbeFile, NamesTheFormFileAfterTheTableAndRefusesBadFiles) {
  std::vector<uint8_t> marked = build({400, true, {100}, {196, 198}}), plain = build({400, true, {}, {}});
  storage_test::spit(path("T.F"), std::string(plain.begin(), plain.end()));
  storage_test::spit(path("T.F2"), std::string(marked.begin(), marked.end()));
  storage_test::spit(path("T.F3"), "x");
  EXPECT_EQ(share::form_has_marked_region(path("T.DB"), 0), 0);
  EXPECT_EQ(share::form_has_marked_region(path("T.DB"), 2), 1);
  EXPECT_EQ(storage::storage_state().last_internal_error, 0);
  EXPECT_EQ(share::form_has_marked_region(path("T.DB"), 3), 0);
  EXPECT_EQ(storage::storage_state().last_internal_error, 7103);
  EXPECT_EQ(share::form_has_marked_region(path("T.DB"), 4), 0);
  EXPECT_EQ(storage::storage_state().last_internal_error, 7101);
  // One byte over the limit, the smallest size that must be refused; this refusal shows in
  // last_message.
  storage_test::spit(path("T.F5"), std::string(share::kFormProbeLimit + 1, '\1'));
  EXPECT_EQ(share::form_has_marked_region(path("T.DB"), 5), 0);
  EXPECT_EQ(storage::storage_state().last_message, 628) << "a file past the limit is not read";
}

TEST(FormProbe, LowerAsciiTouchesOnlyCapitals) {
  // '@' and '[' are the neighbours of 'A' and 'Z' in ASCII, so a range test off by one would alter
  // them; \xC4 covers bytes above 127. It is an array because the function writes into it.
  char text[] = "AbZ[@az\xC4";
  EXPECT_STREQ(share::lower_ascii_in_place(text), "abz[@az\xC4");
}

}  // namespace
