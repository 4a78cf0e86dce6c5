// tests/vm/variables_test.cpp: names, scopes, links, RETVAL, parameters,
// removal and RELEASE VARS ALL.
#include "vm/variables.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/vm/var_test_support.h"
#include "vm/arrays.h"
#include "vm/value_text.h"
#include "vm/var_entry_internal.h"

namespace {

using namespace vm_test;

// Each test starts on a freshly reset machine that has only its base frame, so entry counts and
// message numbers in a test come from that test alone. A failed assertion inside fresh_scope is
// fatal in SetUp, and gtest then skips the test body.
class Vars : public ::testing::Test {
 protected:
  void SetUp() override { fresh_scope(); }
  void TearDown() override { vm::vm_reset_for_tests(); }
};

// The bucket count is 16 bits wide because one case uses 256, which a byte cannot hold.
struct HashCase { const char* name; std::string text; uint16_t buckets; };

// An independent model of the name hash, to compare with var_name_hash. For "ABC" the sum is 65 +
// 66 + 67 = 198, and with 64 buckets 198 % 64 gives bucket 6. The bucket count must not be 0, and
// up to 256 buckets the remainder fits the returned byte.
uint8_t model_hash(const std::string& s, uint16_t buckets) {
  int32_t sum = 0;
  for (char c : s) {
    // Only ASCII a to z are folded ('a' 97 becomes 65); bytes from 0x80 up keep their value,
    // whether plain char is signed or not.
    char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    // The explicit signed char makes high bytes negative on every platform: 0xF0 adds -16, so
    // "\xF0\xF0\xF0" sums to -48.
    sum += static_cast<signed char>(u);
  }
  // The sum is cut to 16 bits and then sign-extended to 32 before the unsigned modulo. For -48
  // that is 4294967248, which leaves 9 with 61 buckets; without the extension it would be 65488,
  // which leaves 35.
  int16_t s16 = static_cast<int16_t>(sum & 0xFFFF);
  uint32_t widened = static_cast<uint32_t>(static_cast<int32_t>(s16));
  return static_cast<uint8_t>(widened % buckets);
}

TEST(VarHash, SumOfSignedBytesSignExtendedThenUnsignedModulo) {
  const HashCase cases[] = {
    {"plain",            "ABC",             64},
    {"case folded",      "abc",             64},
    {"high characters",  "K\xC8\xC9",       64},
    {"negative sum",     "\xF0\xF0\xF0",    61},
    {"one bucket",       "XYZ",             1},
    {"256 buckets",      "\x80\x80",        256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm::VmConfig cfg;
    cfg.bucket_count = c.buckets;
    // The bucket count is part of the configuration given to setup, so each case needs a machine
    // of its own.
    fresh_machine(cfg);
    EXPECT_EQ(vm::var_name_hash(c.text), model_hash(c.text, c.buckets));
  }
  fresh_machine();
  EXPECT_EQ(vm::var_name_hash("abc"), vm::var_name_hash("ABC"));
  // -48 * 3 = -144: widened to 0xFFFFFF70 before the modulo, not 65392.
  vm::VmConfig cfg;
  // 61 does not divide 65536, so the two ways of widening give different buckets. With a power of
  // two up to 256 they would agree and the check would show nothing.
  cfg.bucket_count = 61;
  fresh_machine(cfg);
  // 0xFFFFFF70 % 61 is 35, while 65392 is exactly 61 * 1072 and would give bucket 0.
  EXPECT_EQ(vm::var_name_hash("\xD0\xD0\xD0"), static_cast<uint8_t>(0xFFFFFF70u % 61));
  EXPECT_NE(vm::var_name_hash("\xD0\xD0\xD0"), static_cast<uint8_t>(65392u % 61));
}

TEST_F(Vars, NamesDifferingInCaseAreOneVariable) {
  ASSERT_EQ(assign_short("Total", 0, 5), 0);
  ASSERT_EQ(assign_short("TOTAL", 0, 6), 0);
  EXPECT_EQ(read_value("total", 0), "6");
  // The values alone would not show a second entry hidden behind the first; the count does.
  EXPECT_EQ(count_entries(), 1);
}

// A name laid in a new code block as loaded code holds it; the site is the
// address of its first byte.
uint32_t place_name(const std::string& name, uint32_t* block, uint32_t* size) {
  *size = static_cast<uint32_t>(name.size()) + 8;
  *block = vm::code_heap_alloc(size, vm::kTagCode);
  // A failed allocation gives site 0, which the caller checks before using it.
  if (!*block) return 0;
  // The name lies 4 bytes into the block and is copied with its terminator. "ALPHA" ends at byte 4
  // + 6 = 10 of the 13 requested.
  std::memcpy(vm::heap_ptr(*block + 4), name.c_str(), name.size() + 1);
  return *block + 4;
}

// A search remembered by its site gives what a search by name gives, and
// only while the code there and the chain searched stay as they were: code
// placed where other code was, a new variable of the name at the level
// searched; reads and assignments by the site go to the entry found.
TEST_F(Vars, ASiteRemembersItsSearchOnlyWhileItsCodeAndChainHold) {
  ASSERT_EQ(assign_short("ALPHA", 0, 1), 0);
  ASSERT_EQ(assign_short("BETA", 0, 2), 0);
  uint32_t block = 0, size = 0;
  const uint32_t site = place_name("ALPHA", &block, &size);
  ASSERT_NE(site, 0u);
  // The search by name is the reference against which the results by site are compared.
  const uint32_t alpha = vm::var_table_find("ALPHA", 0, 0, -1);
  ASSERT_NE(alpha, 0u);
  // The first call has to search; the second repeats it with code and chain unchanged, so a
  // remembered result must be the same entry.
  EXPECT_EQ(vm::var_table_find_at(site, "ALPHA", 0), alpha);
  EXPECT_EQ(vm::var_table_find_at(site, "ALPHA", 0), alpha) << "remembered";

  // Other code placed at the same address names another variable.
  vm::code_heap_free_block(block, size);
  uint32_t block2 = 0, size2 = 0;
  // This must be the same address, or the next check would use a new site and say nothing about a
  // stale result. The request for "BETA" is one byte smaller than the one for "ALPHA", so the
  // freed block can hold it.
  ASSERT_EQ(place_name("BETA", &block2, &size2), site) << "the freed block is used again";
  EXPECT_EQ(vm::var_table_find_at(site, "BETA", 0), vm::var_table_find("BETA", 0, 0, -1));

  // A search at level 1 first finds nothing, then the level-1 variable made
  // after it.
  EXPECT_EQ(vm::var_table_find_at(site, "BETA", 1), 0u);
  ASSERT_EQ(assign_short("BETA", 1, 3), 0);
  const uint32_t deep = vm::var_table_find("BETA", 1, 0, -1);
  ASSERT_NE(deep, 0u);
  EXPECT_EQ(vm::var_table_find_at(site, "BETA", 1), deep);
  vm::TextBuf buf;
  bool blank = false;
  uint16_t type = 0;
  // Reading by site must reach the level-1 value 3, not the 2 held at level 0.
  ASSERT_EQ(vm::variable_read_at(site, "BETA", 1, buf.s, &blank, &type), 0);
  int16_t v = 0;
  std::memcpy(&v, buf.s, 2);
  EXPECT_EQ(v, 3);
  const int16_t seven = 7;
  // The new value has the same scalar type, so the entry keeps its address, and the last check
  // compares that address with the one found before.
  ASSERT_EQ(vm::variable_assign_at(site, "BETA", 1, vm::kTypeShort, &seven, false), 0);
  EXPECT_EQ(read_value("BETA", 1), "7");
  EXPECT_EQ(vm::var_table_find("BETA", 1, 0, -1), deep) << "assigned in place, no new entry";
}

// An entry made and linked into its chain by hand, and taken out again, as
// a call binds a parameter and its return drops it.
uint32_t linked_entry(const std::string& name, int16_t level) {
  // Making an entry does not put it in a chain; the insertion is a separate step. If no entry
  // could be made, nothing is linked and the caller gets 0.
  const uint32_t e = vm::var_entry_new(name, level, 0, 0);
  if (e) vm::var_chain_insert(e);
  return e;
}
// Deletes through the entry's address rather than its name, after overwriting its frame field. The
// address must not be used afterwards except to compare it with that of a new entry.
void drop_entry(uint32_t e) {
  vm::heap_put16(e + vm::kEntFrame, 0xFFFF);
  vm::variable_delete_entry(e);
}

// A chain that an entry left and that the same entry joins again, at the
// same address and place, is as it was: the searches remembered before it
// left hold again. An entry of another name or level at that address is
// another chain: what was remembered never answers for it.
TEST_F(Vars, AChainTakesBackItsGenerationOnlyWhenTheSameEntryComesBack) {
  const uint16_t chain = vm::var_name_hash("PX");
  // Reads the counter anew at each call. The chain index is worked out once, which holds because
  // the bucket count does not change during the test.
  auto generation = [&] { return vm::vm_state().vars.chain_generation[chain]; };
  {
    SCOPED_TRACE("the same entry again");
    const uint32_t e = linked_entry("PX", 1);
    ASSERT_NE(e, 0u);
    // This search leaves a result to be remembered under the generation read on the next line; the
    // check after relinking relies on it.
    EXPECT_EQ(vm::var_table_find("PX", 1, 0, -1), e);
    const uint32_t with = generation();
    drop_entry(e);
    // A search while the entry is out must miss, although the result found earlier may hold again
    // later.
    EXPECT_EQ(vm::var_table_find("PX", 1, 0, -1), 0u);
    const uint32_t again = linked_entry("PX", 1);
    ASSERT_EQ(again, e) << "the freed block is taken again";
    EXPECT_EQ(generation(), with);
    EXPECT_EQ(vm::var_table_find("PX", 1, 0, -1), e);
    drop_entry(again);
  }
  {
    SCOPED_TRACE("another level at the same address");
    // The level given to a search is a lower bound: from level 1 an entry at level 2 is found, but
    // the one at level 0 that follows at the same address is not.
    const uint32_t e = linked_entry("PX", 2);
    EXPECT_EQ(vm::var_table_find("PX", 1, 0, -1), e) << "a deeper level is seen";
    drop_entry(e);
    const uint32_t global = linked_entry("PX", 0);
    ASSERT_EQ(global, e);
    EXPECT_EQ(vm::var_table_find("PX", 1, 0, -1), 0u) << "level 0 lies below the search";
    drop_entry(global);
  }
  {
    SCOPED_TRACE("another name of the same chain at the same address");
    std::string other;
    // Tries the names AA to ZZ until one falls in the chain of PX. One is bound to turn up: the
    // hash adds the bytes without regard to order, so "XP" has the same sum, 80 + 88 = 168.
    for (char a = 'A'; a <= 'Z' && other.empty(); ++a)
      for (char b = 'A'; b <= 'Z' && other.empty(); ++b)
        if (const std::string n{a, b}; n != "PX" && vm::var_name_hash(n) == chain) other = n;
    ASSERT_FALSE(other.empty());
    const uint32_t e = linked_entry("PX", 1);
    EXPECT_EQ(vm::var_table_find("PX", 1, 0, -1), e);
    drop_entry(e);
    const uint32_t o = linked_entry(other, 1);
    // The same address is the point of the case: only the name tells the new entry from the one
    // remembered for PX.
    ASSERT_EQ(o, e);
    EXPECT_EQ(vm::var_table_find("PX", 1, 0, -1), 0u);
    EXPECT_EQ(vm::var_table_find(other, 1, 0, -1), o);
    drop_entry(o);
  }
}

TEST_F(Vars, SameScalarTypeUpdatesInPlaceAndANewTypeReplaces) {
  ASSERT_EQ(assign_short("X", 0, 1), 0);
  uint32_t e = vm::var_table_find("X", 0, 0, -1);
  ASSERT_EQ(assign_short("X", 0, 2), 0);
  // An unchanged address shows that the second short was written into the existing entry.
  EXPECT_EQ(vm::var_table_find("X", 0, 0, -1), e);
  ASSERT_EQ(assign_text("X", 0, "hello"), 0);
  EXPECT_EQ(read_value("X", 0), "hello");
  ASSERT_EQ(assign_text("X", 0, "a longer text than before"), 0);
  EXPECT_EQ(read_value("X", 0), "a longer text than before");
  ASSERT_EQ(assign_short("X", 0, 3), 0);
  EXPECT_EQ(read_value("X", 0), "3");
  EXPECT_EQ(count_entries(), 1) << "text blocks freed, one entry";
}

// Here the empty string alone has to produce the blank; assign_text, by contrast, passes the blank
// flag itself.
TEST_F(Vars, EmptyTextThroughSetStringVariableIsBlank) {
  ASSERT_EQ(vm::set_string_variable("S", ""), 0);
  EXPECT_EQ(read_value("S", 0), "(blank)");
  ASSERT_EQ(vm::set_string_variable("S", "x"), 0);
  EXPECT_EQ(read_value("S", 0), "x");
}

// The bytes are the raw value as it lies in memory, lowest byte first, and their number must match
// what the type reads.
struct BlankCase { const char* name; int type; std::vector<uint8_t> bytes; bool blank; };

// Negative zero is the telling case: only the sign bit, in the last byte, is set. Such a number
// compares equal to 0.0 yet must not count as blank, so a plain numeric comparison with zero would
// fail here.
TEST_F(Vars, DetectBlankByType) {
  const BlankCase cases[] = {
    {"zero short",      vm::kTypeShort,  {0, 0},                   true},
    {"short 1",         vm::kTypeShort,  {1, 0},                   false},
    {"zero date",       vm::kTypeDate,   {0, 0, 0, 0},             true},
    {"zero number",     vm::kTypeNumber, {0, 0, 0, 0, 0, 0, 0, 0}, true},
    {"negative zero",   vm::kTypeNumber, {0, 0, 0, 0, 0, 0, 0, 0x80}, false},
    {"empty text",      vm::kTypeText,   {0},                      true},
    {"text",            vm::kTypeText,   {'a', 0},                 false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(vm::variable_assign_detect_blank("B", 0, c.type, c.bytes.data()), 0);
    // read_value looks at the blank flag before the type, so this comparison also works for dates
    // and numbers, which it otherwise shows only as "type" and a number.
    EXPECT_EQ(read_value("B", 0) == "(blank)", c.blank);
  }
}

// An unknown name raises 17 with the name as its text, while an array read without an index raises
// 233, so the two refusals can be told apart.
TEST_F(Vars, MissingUnassignedAndArrayReadsAreRefused) {
  EXPECT_EQ(read_value("NOPE", 0), "#17");
  EXPECT_EQ(log().texts.back().at(0), "NOPE");
  ASSERT_EQ(vm::array_create("ARR", 3, 0), 0);
  EXPECT_EQ(read_value("ARR", 0), "#233");
}

TEST_F(Vars, PrivateHidesGlobalUntilReturn) {
  ASSERT_EQ(assign_short("X", 0, 1), 0);
  ASSERT_EQ(call_procedure({}, {}, {}, {"x"}, false), 0);
  EXPECT_EQ(read_value("X", vm::vm_state().vars.proc_level), "#17") << "the private is unassigned";
  ASSERT_EQ(assign_short("X", vm::vm_state().vars.proc_level, 2), 0);
  // Even a search from level 0 meets the private first, because deeper levels are seen. The
  // global's 1 comes back only when the return drops the private.
  EXPECT_EQ(read_value("X", 0), "2");
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(read_value("X", 0), "1");
  EXPECT_EQ(vm::vm_state().vars.proc_depth, 0);
}

// A closed procedure raises the level from which names are searched to 1, so the caller's level-0
// names are out of reach unless linked. A is linked and writes through; B is not, so it is created
// at level 1 and goes at the return.
TEST_F(Vars, ClosedProcedureWritesThroughLinksOnly) {
  ASSERT_EQ(assign_short("A", 0, 1), 0);
  ASSERT_EQ(call_procedure({}, {}, {"A"}, {}, true), 0);
  uint8_t level = vm::vm_state().vars.proc_level;
  EXPECT_EQ(level, 1);
  ASSERT_EQ(assign_short("A", level, 5), 0);
  ASSERT_EQ(assign_short("B", level, 7), 0);
  EXPECT_EQ(read_value("B", level), "7");
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(vm::vm_state().vars.proc_level, 0);
  EXPECT_EQ(read_value("A", 0), "5") << "the link wrote the caller's variable";
  EXPECT_EQ(read_value("B", 0), "#17") << "the undeclared name went with the procedure";
}

TEST_F(Vars, ClosedProcedureCannotSeeUndeclaredCallerVariables) {
  ASSERT_EQ(assign_short("HIDDEN", 0, 1), 0);
  ASSERT_EQ(call_procedure({}, {}, {}, {}, true), 0);
  EXPECT_EQ(read_value("HIDDEN", vm::vm_state().vars.proc_level), "#17");
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(read_value("HIDDEN", 0), "1");
}

TEST_F(Vars, RetvalOfAClosedProcedureIsSeenByTheCaller) {
  ASSERT_EQ(call_procedure({}, {}, {}, {}, true), 0);
  // The return value has to be on the value stack before the return, whose true argument says that
  // there is one to take.
  vm::push_short(42);
  ASSERT_EQ(vm::return_from_procedure(true), 0);
  EXPECT_EQ(read_value("RETVAL", 0), "42");
  EXPECT_EQ(vm::vm_state().vars.return_code, 42);
}

// Without a returned value, RETVAL set while the search level is raised must still land at level
// 0, or it would go with the procedure as any undeclared name does.
TEST_F(Vars, RetvalSetInsideAClosedProcedureGoesToTheGlobal) {
  ASSERT_EQ(call_procedure({}, {}, {}, {}, true), 0);
  const char* t = "done";
  ASSERT_EQ(vm::retval_set(vm::kTypeText, t, false), 0);
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(read_value("RETVAL", 0), "done");
}

TEST_F(Vars, ParametersBindArgumentsInOrder) {
  ASSERT_EQ(assign_text("SRC", 0, "from caller"), 0);
  // The three arguments cover a pushed number, a variable named in another case and a literal
  // text. call_procedure pushes them last to first, so 9 is popped first and goes to P1.
  ASSERT_EQ(call_procedure({{CallArg::Short, 9, ""}, {CallArg::Ref, 0, "src"}, {CallArg::Text, 0, "lit"}},
                           {"P1", "P2", "P3"}, {}, {}, false),
            0);
  int16_t depth = vm::vm_state().vars.proc_depth;
  EXPECT_EQ(read_value("P1", depth), "9");
  EXPECT_EQ(read_value("P2", depth), "from caller");
  EXPECT_EQ(read_value("P3", depth), "lit");
  ASSERT_EQ(assign_text("P2", depth, "changed"), 0);
  EXPECT_EQ(read_value("SRC", 0), "from caller") << "a scalar is passed by value";
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(read_value("P1", 0), "#17");
  // The one entry left is SRC: the parameters went with the frame, and a return without a value
  // made no RETVAL.
  EXPECT_EQ(count_entries(), 1);
}

// An event procedure keeps one parameter unbound, so it needs one argument fewer than it has
// parameters: 2 for 3 is right and 3 for 3 is refused.
struct CountCase { const char* name; int args; int params; uint8_t kind; bool ok; };
constexpr CountCase kCounts[] = {
  {"equal",            2, 2, vm::kFrameCall,  true},
  {"one short",        1, 2, vm::kFrameCall,  false},
  {"one over",         3, 2, vm::kFrameCall,  false},
  {"event 2 for 3",    2, 3, vm::kFrameEvent, true},
  {"event 3 for 3",    3, 3, vm::kFrameEvent, false},
};

TEST_F(Vars, ArgumentCountMustMatch) {
  for (const auto& c : kCounts) {
    SCOPED_TRACE(c.name);
    // A new scope for each case also clears the message log, so the message checked below belongs
    // to this case.
    fresh_scope();
    std::vector<CallArg> args(static_cast<size_t>(c.args), CallArg{CallArg::Short, 1, ""});
    std::vector<std::string> params;
    for (int i = 0; i < c.params; ++i) params.push_back("P" + std::to_string(i));
    int r = call_procedure(args, params, {}, {}, false, c.kind);
    EXPECT_EQ(r == 0, c.ok);
    if (!c.ok) {
      EXPECT_EQ(log().last(), 197);
      // The message names the number of declared parameters, not the number expected from the
      // caller: "event 3 for 3" reports 3, although 2 arguments would have been accepted.
      EXPECT_EQ(log().texts.back().at(0), std::to_string(c.params));
      EXPECT_EQ(vm::vm_state().vars.proc_depth, 0) << "nothing bound";
    }
  }
}

// The wanted values stand in the order A, B, C, D, and "#17" marks a name left without a value.
struct KeptCase { const char* name; uint8_t kind; uint16_t proc; int args; std::vector<std::string> want; };

// Trap and event procedures keep one formal name for the frame; the others
// bind in order.
TEST_F(Vars, TrapAndEventProceduresKeepOneParameterUnbound) {
  // The event has parameters A, B and C: 1 goes to A, B is kept, 2 goes to C, and D is not a
  // parameter at all. Both traps keep C. With three arguments D takes the third; with four, the
  // third is bound to nothing and D takes the fourth.
  const KeptCase cases[] = {
    {"event: second kept",      vm::kFrameEvent, 3,      2, {"1", "#17", "2", "#17"}},
    {"trap of a dialog",        vm::kFrameTrap,  0xFFFF, 3, {"1", "2", "#17", "3"}},
    {"trap of a procedure",     vm::kFrameTrap,  3,      4, {"1", "2", "#17", "4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_scope();
    // Pushed from the last to the first so that 1 is on top. The order of call_procedure is
    // repeated by hand (arguments, frame, names) because that helper always uses the same
    // procedure number, which has to vary here.
    for (int i = c.args; i >= 1; --i) vm::push_short(static_cast<int16_t>(i));
    vm::frame_push(c.kind, static_cast<uint8_t>(c.args), 0, c.proc);
    std::vector<std::string> params = {"A", "B", "C", "D"};
    if (c.kind == vm::kFrameEvent) params.pop_back();
    for (auto it = params.rbegin(); it != params.rend(); ++it) vm::push_variable_ref_copy(*it);
    ASSERT_EQ(vm::procedure_enter(0, 0, static_cast<int>(params.size()), false), 0);
    int16_t depth = vm::vm_state().vars.proc_depth;
    std::vector<std::string> got;
    for (const char* p : {"A", "B", "C", "D"}) got.push_back(read_value(p, depth));
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(Vars, MissingArgumentVariableIsReported) {
  EXPECT_EQ(call_procedure({{CallArg::Ref, 0, "GHOST"}}, {"P"}, {}, {}, false), 1);
  EXPECT_EQ(log().last(), 17);
  // The text is the name of the missing argument, not of the parameter P it was meant for.
  EXPECT_EQ(log().texts.back().at(0), "GHOST");
}

// Replacing an array that still has an alias retires it instead of freeing it. P goes on reading
// the old element while the name ARR already means the new array, and the return drops both P and
// the retired array.
TEST_F(Vars, ArrayPassedByReferenceSurvivesTheCallersReassignment) {
  ASSERT_EQ(vm::array_create("ARR", 3, 0), 0);
  const char* old_text = "old";
  ASSERT_EQ(vm::array_set_element("ARR", 1, 0, vm::kTypeText, old_text, false), 0);
  int before = count_entries();
  ASSERT_EQ(call_procedure({{CallArg::Ref, 0, "ARR"}}, {"P"}, {}, {}, false), 0);
  // The caller's scope replaces the array while the procedure runs.
  ASSERT_EQ(vm::array_create("ARR", 5, 0), 0);
  vm::ValueCell idx{};
  idx.type = vm::kTypeShort;
  vm::cell_put<int16_t>(idx, 1);
  vm::TextBuf out;
  bool blank = false;
  uint16_t type = 0;
  ASSERT_EQ(vm::element_read_by_index("P", idx, nullptr, &type, out.s, &blank), 0);
  EXPECT_STREQ(out.s, "old");
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(count_entries(), before) << "the retired array went with the last alias";
  int count = 0, t = 0;
  vm::array_variable_info("ARR", 0, &count, &t);
  EXPECT_EQ(count, 5);
  // The new array did not inherit the old text: its element 1 is unassigned and raises 17.
  EXPECT_EQ(vm::element_read_by_index("ARR", idx, nullptr, &type, out.s, &blank), 1);
  EXPECT_EQ(log().last(), 17);
}

TEST_F(Vars, NestedAliasesCountTheirReferencesBackToZero) {
  ASSERT_EQ(vm::array_create("ARR", 2, 0), 0);
  const char* t = "kept";
  ASSERT_EQ(vm::array_set_element("ARR", 2, 0, vm::kTypeText, t, false), 0);
  // This address is used to read the reference count, a 16-bit field 2 bytes into the entry, after
  // each call and return, so it must remain the array's address throughout. The count goes 0, 1,
  // 2, 1, 0.
  uint32_t arr = vm::var_table_find("ARR", 0, 0, -1);
  ASSERT_EQ(call_procedure({{CallArg::Ref, 0, "ARR"}}, {"P"}, {}, {}, false), 0);
  EXPECT_EQ(static_cast<int16_t>(vm::heap_u16(arr + 2)), 1);
  ASSERT_EQ(call_procedure({{CallArg::Ref, 0, "P"}}, {"Q"}, {}, {}, false), 0);
  EXPECT_EQ(static_cast<int16_t>(vm::heap_u16(arr + 2)), 2) << "an alias of an alias names the array itself";
  vm::ValueCell idx{};
  idx.type = vm::kTypeShort;
  vm::cell_put<int16_t>(idx, 2);
  vm::TextBuf out;
  bool blank;
  uint16_t type;
  ASSERT_EQ(vm::element_read_by_index("Q", idx, nullptr, &type, out.s, &blank), 0);
  EXPECT_STREQ(out.s, "kept");
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(static_cast<int16_t>(vm::heap_u16(arr + 2)), 1);
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(static_cast<int16_t>(vm::heap_u16(arr + 2)), 0);
  // A count of zero frees only a retired array. This one was not replaced, so it stays and can
  // still be read.
  EXPECT_EQ(vm::ent_kind(arr), vm::kKindPlain) << "still live, never retired";
  ASSERT_EQ(vm::element_read_by_index("ARR", idx, nullptr, &type, out.s, &blank), 0);
  EXPECT_STREQ(out.s, "kept");
  EXPECT_EQ(count_entries(), 1);
}

// Arrays of three chunks leave with their frame, their last alias or
// RELEASE VARS ALL, chunks and all, with no internal error on the way.
class BigArrays : public ::testing::Test {
 protected:
  // The heap must hold two large arrays at once. At 13 bytes an element, 10,001 elements take
  // 130,013 bytes and two such arrays 260,026, which fits in 600,000.
  void SetUp() override {
    vm::VmConfig cfg;
    cfg.code_heap_budget = 600000;
    fresh_scope(cfg);
  }
  void TearDown() override {
    // Checked here so that it covers each test of the fixture, including the frees done by its
    // last statements.
    EXPECT_TRUE(log().internal.empty());
    vm::vm_reset_for_tests();
  }
};

TEST_F(BigArrays, PrivateArrayGoesWithItsFrame) {
  ASSERT_EQ(call_procedure({}, {}, {}, {}, false), 0);
  ASSERT_EQ(vm::array_create("BIG", 10001, vm::vm_state().vars.proc_depth), 0);
  // Each chunk counts as an entry of its own, so 3 stands for a single array.
  EXPECT_EQ(count_entries(), 3);
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(count_entries(), 0);
}

TEST_F(BigArrays, RetiredArrayGoesWithItsLastAlias) {
  ASSERT_EQ(vm::array_create("BIG", 10001, 0), 0);
  ASSERT_EQ(call_procedure({{CallArg::Ref, 0, "BIG"}}, {"P"}, {}, {}, false), 0);
  ASSERT_EQ(vm::array_create("BIG", 10001, 0), 0);
  // The retired array, the new one and the alias P. The return must drop four of these seven
  // entries and leave the three chunks of the new array.
  EXPECT_EQ(count_entries(), 3 + 3 + 1);
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(count_entries(), 3);
}

TEST_F(BigArrays, ReleaseVarsAllTakesEveryChunk) {
  ASSERT_EQ(vm::array_create("BIG", 15000, 0), 0);
  ASSERT_EQ(assign_short("X", 0, 1), 0);
  vm::release_all_variables();
  EXPECT_EQ(count_entries(), 0);
}

TEST_F(Vars, AssigningToAnAliasLetsItsArrayGo) {
  ASSERT_EQ(vm::array_create("ARR", 3, 0), 0);
  ASSERT_EQ(call_procedure({{CallArg::Ref, 0, "ARR"}}, {"P"}, {}, {}, false), 0);
  ASSERT_EQ(vm::array_create("ARR", 3, 0), 0);
  EXPECT_EQ(count_entries(), 3) << "the new array, the retired one, the alias";
  // Assigned at the procedure's own depth, so that the alias itself is replaced. It held the last
  // reference to the retired array, which goes at once rather than at the return: the new array
  // and P remain.
  ASSERT_EQ(assign_short("P", vm::vm_state().vars.proc_depth, 5), 0);
  EXPECT_EQ(count_entries(), 2) << "the retired array went when its alias became a plain variable";
  EXPECT_EQ(read_value("P", vm::vm_state().vars.proc_depth), "5");
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(count_entries(), 1);
  EXPECT_TRUE(log().internal.empty());
}

// The release happens while a private KEEP hides the global one. The hidden global must come back
// with its value after the return, while GONE, which no private hides, is removed.
TEST_F(Vars, ReleaseVarsAllKeepsPrivatesOfProceduresInProgress) {
  ASSERT_EQ(assign_short("KEEP", 0, 1), 0);
  ASSERT_EQ(assign_short("GONE", 0, 2), 0);
  ASSERT_EQ(call_procedure({}, {}, {}, {"KEEP"}, false), 0);
  vm::release_all_variables();
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(read_value("KEEP", 0), "1");
  EXPECT_EQ(read_value("GONE", 0), "#17");
}

TEST_F(Vars, RemovingAPrivateFromAnotherLevelLeavesItUnassigned) {
  ASSERT_EQ(assign_short("X", 0, 1), 0);
  ASSERT_EQ(call_procedure({}, {}, {}, {"X"}, false), 0);
  int16_t depth = vm::vm_state().vars.proc_depth;
  ASSERT_EQ(assign_short("X", depth, 2), 0);
  // The removal is asked for at level 0 but meets the private, as any search from there does. The
  // entry must stay in place without a value; if it were taken out, the next read would show the
  // global's 1.
  vm::variable_remove("X", 0);
  EXPECT_EQ(read_value("X", 0), "#17") << "still private, now unassigned";
  ASSERT_EQ(vm::return_from_procedure(false), 0);
  EXPECT_EQ(read_value("X", 0), "1");
}

TEST_F(Vars, AssigningTypeMinusOneRemoves) {
  ASSERT_EQ(assign_short("X", 0, 1), 0);
  // Type -1 carries no value, so the null pointer is allowed here, and the entry itself goes, not
  // only its contents.
  ASSERT_EQ(vm::variable_assign("X", 0, -1, nullptr, false), 0);
  EXPECT_EQ(read_value("X", 0), "#17");
  EXPECT_EQ(count_entries(), 0);
}

TEST_F(Vars, QueryValuesComeAsText) {
  ASSERT_EQ(assign_short("N", 0, 12), 0);
  vm::TextBuf out;
  bool blank;
  uint16_t type;
  ASSERT_EQ(vm::variable_value_for_query("N", out.s, &blank, &type, true), 0);
  EXPECT_STREQ(out.s, "12");
  // A query reports an unknown name with message 37, where an ordinary read raises 17.
  EXPECT_EQ(vm::variable_value_for_query("UNKNOWN", out.s, &blank, &type, true), 1);
  EXPECT_EQ(log().last(), 37);
}

// The code-heap figures scripts read follow from these sizes.
TEST_F(Vars, EntryAndBlockSizes) {
  ASSERT_EQ(assign_short("ABC", 0, 1), 0);
  // A scalar entry takes 43 bytes plus its name, here 46. An array adds 13 bytes for each element,
  // so A with 10 elements takes 1 + 130 + 43 = 174.
  EXPECT_EQ(vm::code_heap_block_size(vm::var_table_find("ABC", 0, 0, -1)), 3 + 43);
  ASSERT_EQ(assign_text("T", 0, "hello"), 0);
  uint32_t t = vm::var_table_find("T", 0, 0, -1);
  // The first four bytes of a text variable's entry hold the address of its text block, which
  // takes 7 bytes more than the text.
  EXPECT_EQ(vm::code_heap_block_size(vm::heap_u32(t)), 5 + 7) << "a text block";
  ASSERT_EQ(vm::array_create("A", 10, 0), 0);
  EXPECT_EQ(vm::code_heap_block_size(vm::var_table_find("A", 0, 0, -1)), 1 + 13 * 10 + 43);
  uint32_t before = vm::code_heap_free_bytes();
  ASSERT_EQ(assign_short("XY", 0, 1), 0);
  // The block size leaves out the two tag bytes around a block, so XY costs 45 + 2 = 47 bytes of
  // free space.
  EXPECT_EQ(vm::code_heap_free_bytes(), before - (2 + 43 + 2)) << "the entry and its two tags";
}

// A tiny code heap, texts growing and shrinking, removals and forced
// compactions, checked against a shadow map after every step.
TEST(VarsStress, CompactionNeverLosesAVariable) {
  uint32_t seed = vm_test::test_seed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  // With 24 names and texts of up to 120 characters, a 5,000-byte heap is soon crowded, so blocks
  // must be moved or an assignment fails for lack of memory.
  fresh_tiny_scope();
  std::map<std::string, std::string> shadow;
  for (int step = 0; step < 2000; ++step) {
    std::string name = "V" + std::to_string(rng() % 24);
    unsigned r = rng() % 10;
    // Of ten steps, about seven assign, two remove and one forces a compaction. Removing a name
    // that does not exist is allowed and changes nothing in the map.
    if (r < 7) {
      // The length is at least 1, because an empty text would read back as "(blank)" and not match
      // the map.
      std::string text(1 + rng() % 120, static_cast<char>('a' + rng() % 26));
      int res = assign_text(name, 0, text);
      // Running out of memory is an accepted outcome, provided message 257 was raised. The name
      // then leaves both the map and the machine, so that the two agree again.
      if (res == vm::kVarNoMemory) {
        EXPECT_EQ(log().last(), 257);
        log().clear();
        // The old value was released before the new one failed.
        shadow.erase(name);
        vm::variable_remove(name, 0);
      } else {
        ASSERT_EQ(res, 0);
        shadow[name] = text;
      }
    } else if (r < 9) {
      vm::variable_remove(name, 0);
      shadow.erase(name);
    } else {
      vm::code_heap_compact();
    }
    // Checking the whole map after each step ties a lost or altered value to the step that caused
    // it, even when that step worked on another name.
    for (const auto& [n, t] : shadow) ASSERT_EQ(read_value(n, 0), t) << n << " at step " << step;
  }
  // This test has no fixture to reset the machine. If an assertion ends it early, the next
  // fresh_machine does the reset.
  vm::vm_reset_for_tests();
}

}  // namespace
