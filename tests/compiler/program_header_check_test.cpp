// tests/compiler/program_header_check_test.cpp: the IDE's header check
// before Run.
#include "compiler/program_header_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler_state.h"

namespace {

// Feeds encoded program headers to program_read_header and checks its result together with the
// messages it shows. record stands in as the message function and notes each message as its number
// and first text. The fixture resets the compiler state and empties this list before each test.
// The capacities in kRoom are small so that a header can sit exactly on a limit or one past it.
std::vector<std::string> g_shown;
int record(int n, std::initializer_list<std::string_view> texts) {
  // A message may come without texts, and then begin() must not be read.
  const std::string_view text = texts.size() ? *texts.begin() : std::string_view();
  g_shown.push_back(std::to_string(n) + (text.empty() ? "" : " " + std::string(text)));
  return 0;
}

constexpr uint32_t kStamp = 0x5150;
// Room for 10 procedures, 100 bytes of name area and 3 objects.
constexpr compiler::LoaderCapacities kRoom{10, 100, 3};

// Encodes through the real header encoder, so the fields land where the check reads them.
std::vector<uint8_t> header(uint16_t n, uint16_t pool, uint16_t objects, uint32_t stamp) {
  compiler::ProgramHeader h;
  h.numProc = n;
  h.name_pool_size = pool;
  h.object_count = objects;
  h.build_stamp = stamp;
  std::vector<uint8_t> b(vm::kProgramHeaderSize);
  vm::program_header_encode(h, b.data());
  return b;
}

class HeaderCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    compiler::compiler_reset_for_tests();
    compiler::compiler_state().show_msg = record;
    g_shown.clear();
  }
};

TEST_F(HeaderCheck, AcceptsWhatTheLoaderHoldsAndRefusesTheRest) {
  struct Case { const char* name; uint16_t n, pool, objects; int want; std::vector<std::string> shown; };
  // With 10 procedures a name area of 80 passes and 81 does not, though the capacity is 100, so
  // the other 20 bytes are already taken. A refusal gives -12 and exactly one message.
  const Case cases[] = {
      {"well inside", 3, 20, 1, 0, {}},
      {"every capacity exactly", 10, 80, 3, 0, {}},
      {"one procedure too many", 11, 0, 0, -12, {"507"}},
      {"name area one byte too large", 10, 81, 0, -12, {"508"}},
      {"one object too many", 1, 0, 4, -12, {"509"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_shown.clear();
    compiler::ProgramHeader h;
    EXPECT_EQ(compiler::program_read_header(header(c.n, c.pool, c.objects, kStamp), "APP.TLN", kStamp, kRoom, &h),
              c.want);
    EXPECT_EQ(g_shown, c.shown);
    if (c.want == 0) {
      EXPECT_EQ(h.numProc, c.n);
    }
  }
}

TEST_F(HeaderCheck, ShortHeaderIsMessage506) {
  const std::vector<uint8_t> b = header(1, 1, 0, kStamp);
  compiler::ProgramHeader h;
  // The header itself is valid; only the 23 bytes handed over are too few for it.
  EXPECT_EQ(compiler::program_read_header({b.data(), 23}, "APP.TLN", kStamp, kRoom, &h), -12);
  EXPECT_EQ(g_shown, std::vector<std::string>{"506"});
}

TEST_F(HeaderCheck, OtherBuildStampIsReportedAndTheCheckGoesOn) {
  compiler::ProgramHeader h;
  // A different build stamp only shows 643 with the file name; the result is still 0.
  EXPECT_EQ(compiler::program_read_header(header(2, 4, 0, kStamp + 1), "APP.TLN", kStamp, kRoom, &h), 0);
  EXPECT_EQ(g_shown, std::vector<std::string>{"643 APP.TLN"});
  g_shown.clear();
  // The stamp message comes first and the capacity check still follows, so 20 procedures against
  // 10 give both 643 and 507.
  EXPECT_EQ(compiler::program_read_header(header(20, 4, 0, 0), "B.TLN", kStamp, kRoom, &h), -12);
  EXPECT_EQ(g_shown, (std::vector<std::string>{"643 B.TLN", "507"}));
}

}  // namespace
