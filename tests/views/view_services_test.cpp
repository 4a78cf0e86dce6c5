// tests/views/view_services_test.cpp: the views' start-up steps, index
// stamps, family names and the allocations that cannot fail quietly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform_state.h"
#include "storage/share/share_state.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "views/family_names.h"
#include "views/index_stamp.h"
#include "views/must_alloc.h"
#include "views/image_desktop.h"
#include "views/view_startup.h"
#include "views/views_state.h"

namespace {

using platform::Code;

// Resets the system and views state before each test. There is no TearDown, so a test that changes
// anything else, such as the session number or an environment variable, has to put it back itself.
class ViewServices : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::system_reset_for_tests();
    views::views_reset_for_tests();
  }
};

TEST_F(ViewServices, ImageArrayIsSizedFromTheParameterBlock) {
  struct Case { const char* name; uint32_t word; size_t want; };
  // A word up to 32767, the largest int16_t, is used as it stands, and anything above is cut down
  // to it. 0xFFFFFFFF would be -1 if read as signed, so that case also shows that the word is
  // taken as unsigned.
  const Case cases[] = {
      {"configured count", 40, 40},
      {"none", 0, 0},
      {"the 16-bit index limit", 32767, 32767},
      {"past the index limit", 32768, 32767},
      {"far past", 0xFFFFFFFFu, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sys::set_param_word(views::kParamImageCount, c.word);
    auto& st = views::views_state();
    // Stale values go in first, so the checks for 0 and -1 pass only if init_view_arrays writes
    // both fields.
    st.image_count = 3;
    st.current_image_index = 2;
    views::init_view_arrays();
    EXPECT_EQ(st.images.size(), c.want);
    // The array's size and image_count are separate things: 40 records can stand ready while the
    // count is still 0.
    EXPECT_EQ(st.image_count, 0);
    EXPECT_EQ(st.current_image_index, -1);
    EXPECT_TRUE(st.arrays_allocated);
  }
}

// A second start of the arrays (a test's, or the start-up after a reset)
// leaves nothing of the first: no marker, no WAIT level, no slot in use; the
// WAIT hooks the wiring filled stay; network_on follows the session number.
TEST_F(ViewServices, ViewArraysStartEmptyAndNetworkOnFollowsTheSession) {
  // Session 0 already counts as a network session, so the test has to be for a number not below 0,
  // not for a nonzero one.
  struct Case { const char* name; int16_t session; uint8_t want; };
  for (const Case& c : {Case{"single user", -1, 0}, Case{"session 0", 0, 1}, Case{"session 7", 7, 1}}) {
    SCOPED_TRACE(c.name);
    sys::set_param_word(views::kParamImageCount, 4);
    auto& st = views::views_state();
    // The first start makes the four records, so that images[1] exists when the lines below dirty
    // it.
    views::init_view_arrays();
    st.images[1].table_slot = 3;
    st.images[1].window = 9;
    st.images[1].view_index = 2;
    st.images[1].form_number = 101;
    st.record_marker.hidden = 0;
    st.record_marker.pick_field = 2;
    st.record_marker.col = 12;
    st.waits.depth = 3;
    st.waits.levels[0].action_top = 4;
    st.waits.hooks.set_retval_short = [](int) {};
    // Ten bytes of 0xAA are meant to be wrong in both length and content, so the second start has
    // to restore the size as well as the zeros.
    st.record_work[0].assign(10, 0xAA);
    std::strcpy(st.calc_field_error, "Bad calc");
    views::FormInstance form;
    // The form lives only for this pass of the loop. The second start must clear the pointer, or
    // it would outlast the object it points to.
    st.form_view.active_form = &form;
    // The session is set after the first start, so the network_on checked below can come only from
    // the second.
    storage::share::share_state().net_session = c.session;
    views::init_view_arrays();
    EXPECT_EQ(st.network_on, c.want);
    ASSERT_EQ(st.images.size(), 4u);
    for (const views::ImageRecord& im : st.images) {
      EXPECT_EQ(im.table_slot, -1);
      EXPECT_EQ(im.window, -1);
      EXPECT_EQ(im.view_index, -1);
      EXPECT_EQ(im.form_number, 0);
      EXPECT_EQ(im.form, nullptr);
    }
    EXPECT_EQ(st.record_marker.hidden, 1);
    EXPECT_EQ(st.record_marker.pick_field, 0);
    EXPECT_EQ(st.record_marker.col, 0);
    EXPECT_EQ(st.waits.depth, -1);
    EXPECT_EQ(st.waits.levels[0].action_top, -1);
    EXPECT_NE(st.waits.hooks.set_retval_short, nullptr);
    for (const std::vector<uint8_t>& b : st.record_work)
      EXPECT_EQ(b, std::vector<uint8_t>(views::kRecordWorkBytes, 0));
    EXPECT_EQ(st.calc_field_error[0], 0);
    EXPECT_EQ(st.form_view.active_form, nullptr);
  }
  // SetUp makes no direct reset of the share state, so the session number goes back to -1 by hand.
  storage::share::share_state().net_session = -1;
}

TEST_F(ViewServices, DebugDumpsOnlyWhenCheckMemoryFileIsOne) {
  struct Case { const char* name; const char* value; bool want; };
  // The whole value has to be "1": "11" starts with the right character and is still refused. A
  // null value stands for a variable that is not set at all.
  const Case cases[] = {{"one", "1", true}, {"zero", "0", false}, {"yes", "yes", false},
                        {"one and more", "11", false}, {"unset", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 1 passed to setenv makes it overwrite the value of the case before. A null cannot be
    // passed as a value, so that case removes the variable instead.
    if (c.value)
      setenv("CHECKMEMORYFILE", c.value, 1);
    else
      unsetenv("CHECKMEMORYFILE");
    views::init_compiler_and_pictures();
    EXPECT_EQ(views::views_state().check_memory_file, c.want);
  }
  unsetenv("CHECKMEMORYFILE");
}

TEST_F(ViewServices, IndexStampFollowsTheSortOrder) {
  struct Case { const char* order; uint8_t counter; uint8_t want; };
  // The wanted stamps fit (base + counter) modulo 255, with base 0 for ascii, 184 for intl, 242
  // for swedfin and 232 for nordan40. For swedfin, 242 + 12 gives 254, and 242 + 13 gives 255,
  // which wraps to 0. Upper and mixed case names select the same orders.
  const Case cases[] = {
      {"ascii", 0, 0},      {"ascii", 254, 254},   {"intl", 0, 184},     {"INTL", 70, 254},
      {"intl", 71, 0},      {"swedfin", 13, 0},    {"swedfin", 12, 254}, {"nordan40", 1, 233},
      {"Nordan40", 23, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " " + std::to_string(c.counter));
    // index_sync_stamp takes only the counter and reads the order from what was selected last, so
    // the selection has to come first.
    ASSERT_TRUE(views::views_select_sort_order(c.order).ok());
    EXPECT_EQ(views::index_sync_stamp(c.counter), c.want);
  }
}

TEST_F(ViewServices, StampBytesAndUnknownSortOrders) {
  views::SortStamp s;
  ASSERT_TRUE(views::sort_order_stamp("swedfin", &s).ok());
  // The two bytes add up to 242, the base that the swedfin stamps in the test above start from.
  EXPECT_EQ(s.first, 240);
  EXPECT_EQ(s.second, 2);
  ASSERT_TRUE(views::views_select_sort_order("intl").ok());
  // A name must match in full: the start of a known name, a trailing space and an empty name are
  // all refused.
  for (const char* bad : {"", "swed", "nordan", "ascii "}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(views::views_select_sort_order(bad).code, Code::NotFound);
  }
  EXPECT_EQ(views::index_sync_stamp(0), 184);  // a refused name leaves the order as it was
}

TEST(FamilyNames, ReplaceExtension) {
  struct Case { const char* name; const char* in; const char* ext; const char* want; };
  const Case cases[] = {
      {"plain", "CUSTOMER.DB", ".MB", "CUSTOMER.MB"},
      {"no dot: appended", "CUSTOMER", ".X01", "CUSTOMER.X01"},
      {"dot in a directory only", "/data/v1.2/ORDERS", ".PX", "/data/v1.2/ORDERS.PX"},
      {"last dot of the file part", "A.B.DB", ".VAL", "A.B.VAL"},
      {"DOS separators", "C:\\APP.D\\T.DB", ".SET", "C:\\APP.D\\T.SET"},
      {"lower case kept", "orders.db", ".mb", "orders.mb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(views::replace_extension(c.in, c.ext, 143, &out).ok());
    EXPECT_EQ(out, c.want);
  }
}

TEST(FamilyNames, ReplaceExtensionRefusesAResultTooLongForItsRecord) {
  std::string out = "untouched";
  // Without its extension the name has 139 characters, so .PX gives 142, exactly the limit, and
  // .VAL gives 143, one too many.
  const std::string name = std::string(139, 'n') + ".DB";  // 142 characters
  EXPECT_TRUE(views::replace_extension(name, ".PX", 142, &out).ok());
  EXPECT_EQ(views::replace_extension(name, ".VAL", 142, &out).code, Code::TooLong);
  // The size is still that of the .PX result, so the refused call did not store its longer name.
  EXPECT_EQ(out.size(), 142u);
}

TEST(FamilyNames, ExtensionKind) {
  struct Case { const char* in; int want; };
  // Kind 1 needs the extension to be exactly PX, so PXX gives 0. For kinds 2 and 3 the first
  // letter, X or Y, decides, whatever follows it. Case does not matter, and a dot in a directory
  // name is not an extension.
  const Case cases[] = {
      {"T.PX", 1},  {"t.px", 1},   {"T.pX", 1},  {"T.PXX", 0},  {"T.X01", 2}, {"T.xg1", 2},
      {"T.Y0A", 3}, {"t.y", 3},    {"T.DB", 0},  {"T", 0},          {"T.", 0},    {"/a.x/T", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(views::extension_kind(c.in), c.want);
  }
}

TEST(FamilyNames, FormNumbersAndLockCodes) {
  struct Case { const char* in; int number; };
  // A result of 0 covers both a plain .F and a name that is no form file. The digits must run to
  // the end of the name, so F1A gives 0 and not 1.
  const Case cases[] = {{"T.F", 0}, {"T.F1", 1}, {"T.f14", 14}, {"T.F7", 7}, {"T.DB", 0}, {"T.F1A", 0}, {"T", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(views::form_number_of_file_name(c.in), c.number);
  }
  struct Lock { int form; int code; };
  // Forms 0 to 14 get their number plus 2, so 14 gives 16. A number outside that range falls back
  // to 2, the same code as form 0.
  const Lock locks[] = {{0, 2}, {1, 3}, {7, 9}, {14, 16}, {15, 2}, {-1, 2}};
  for (const auto& l : locks) {
    SCOPED_TRACE(l.form);
    EXPECT_EQ(views::form_lock_code(l.form), l.code);
  }
}

// The allocator hooks below are lambdas without captures, so they count through these globals,
// which SetUp sets back to 0.
int g_out_of_memory = 0;
int g_allocs = 0;

class MustAlloc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests below put their own hooks into the views state, and the last one counts on no
    // out_of_memory hook being left from an earlier test.
    views::views_reset_for_tests();
    g_out_of_memory = 0;
    g_allocs = 0;
  }
};

TEST_F(MustAlloc, GivesAZeroedBlock) {
  views::views_state().alloc = [](size_t n) -> void* {
    ++g_allocs;
    void* p = std::malloc(n);
    std::memset(p, 0xAB, n);  // dirty, so the clearing shows
    return p;
  };
  void* p = nullptr;
  views::must_alloc(&p, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(g_allocs, 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char*>(p)[i], 0) << i;
  // must_free takes the address of the variable because it also sets it to null.
  views::must_free(&p);
  EXPECT_EQ(p, nullptr);
}

TEST_F(MustAlloc, FailureTakesTheWayOutAndLeavesTheVariable) {
  views::views_state().alloc = [](size_t) -> void* { return nullptr; };
  views::views_state().out_of_memory = [] { ++g_out_of_memory; };
  int marker = 0;
  // The variable starts out non-null, so a failure that stored a null in it would show. It points
  // to a local, so it must not be freed.
  void* p = &marker;
  views::must_alloc(&p, 16);
  EXPECT_EQ(g_out_of_memory, 1);
  EXPECT_EQ(p, &marker);
}

TEST_F(MustAlloc, FailureOnTheNthAllocationOnly) {
  // The failure moves through a sequence of allocations, one at a time.
  for (int fail_at = 1; fail_at <= 3; ++fail_at) {
    SCOPED_TRACE(fail_at);
    g_allocs = 0;
    g_out_of_memory = 0;
    // A static can be used in a lambda that captures nothing. It is assigned on each pass, since
    // an initializer would run only on the first.
    static int s_fail_at;
    s_fail_at = fail_at;
    views::views_state().alloc = [](size_t n) -> void* { return ++g_allocs == s_fail_at ? nullptr : std::malloc(n); };
    views::views_state().out_of_memory = [] { ++g_out_of_memory; };
    void* blocks[3] = {};
    for (void*& b : blocks) views::must_alloc(&b, 8);
    EXPECT_EQ(g_out_of_memory, 1);
    // fail_at counts from 1 and i from 0: with fail_at 2, only blocks[1] stays null, and the
    // allocation after the failure succeeds again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(blocks[i] == nullptr, i + 1 == fail_at) << i;
    // One of the three is null on each pass, so must_free has to accept a null block.
    for (void*& b : blocks) views::must_free(&b);
  }
}

TEST_F(MustAlloc, WithoutAWayOutTheProgramEndsWithCodeOne) {
  views::views_state().alloc = [](size_t) -> void* { return nullptr; };
  // The exit happens in a child process that EXPECT_EXIT starts, so the flag must be set before
  // it. The parent lives on and sets the flag back afterwards. The empty pattern accepts whatever
  // the child prints.
  platform::platform_state().console_quiet = true;
  void* p = nullptr;
  EXPECT_EXIT(views::must_alloc(&p, 8), ::testing::ExitedWithCode(1), "");
  platform::platform_state().console_quiet = false;
}

}  // namespace
