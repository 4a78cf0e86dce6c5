// tests/compiler/fixup_test.cpp: the fix-up walk: marker compaction, jump and
// span shortening, and the visit of every procedure reference, checked on
// random structured programs against an independent offset map, and on the
// hand-made cases of the design.
#include "compiler/fixup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/random_seed.h"

namespace {

using compiler::FixupOptions;
using compiler::fixup_procedure;

// A generated procedure: its code and what the generator knows about it.
struct Program {
  std::vector<uint8_t> code;
  // Offsets in this struct refer to the code before compaction; image() maps them to where the
  // walk should leave them. A marker is 8 bytes long, its opcode and seven more.
  std::vector<size_t> markers;                  // offsets of 1Dh / 64h
  // A target is a marker's offset or, in programs generated with end_on_endfile, possibly the
  // offset of the closing 21h.
  struct Jump { size_t at; size_t target; };    // opcode offset, target offset
  std::vector<Jump> jumps;
  struct Span { size_t at; size_t end; };       // 62h offset, end of span
  std::vector<Span> spans;
  std::vector<size_t> refs;                     // 1Fh and 3Ch opcode offsets
  // operand is the offset of the two-byte distance; end is the offset just past the whole
  // instruction, from which the distance is counted.
  struct Pending { size_t operand; size_t end; };
  std::vector<Pending> pending;                 // forward jumps waiting for the next marker
};

void put16(std::vector<uint8_t>& c, size_t at, uint16_t v) {
  c[at] = uint8_t(v);
  c[at + 1] = uint8_t(v >> 8);
}
uint16_t get16(const std::vector<uint8_t>& c, size_t at) { return uint16_t(c[at] | c[at + 1] << 8); }

// A marker resolves every pending forward jump to itself.
void marker(Program& p, uint8_t op = 0x1D) {
  // Taken before any byte is appended, since the waiting jumps have to land on the marker's
  // opcode. With end 11 and a marker at 27 the stored distance is 16.
  const size_t at = p.code.size();
  for (const auto& j : p.pending) {
    put16(p.code, j.operand, uint16_t(at - j.end));
    p.jumps.push_back({j.operand - 1, at});
  }
  p.pending.clear();
  p.markers.push_back(at);
  p.code.push_back(op);
  for (int i = 0; i < 7; ++i) p.code.push_back(uint8_t(0x40 + i));
}

void forward(Program& p, uint8_t op) {
  p.code.push_back(op);
  const size_t operand = p.code.size();
  p.code.push_back(0);
  p.code.push_back(0);
  // The extra byte is part of the instruction, so it has to be pushed before end is recorded:
  // these three opcodes count their distance from operand + 3, the others from operand + 2.
  if (op == 0x68 || op == 0x78 || op == 0xC1) p.code.push_back(3);  // their trailing byte
  p.pending.push_back({operand, p.code.size()});
}

void call(Program& p, uint16_t ref) {
  p.refs.push_back(p.code.size());
  p.code.insert(p.code.end(), {0x1F, 2, uint8_t(ref), uint8_t(ref >> 8)});
}

// A 16h expression: a short, a text, a user call, an operator, 3Dh.
void expression(Program& p, bool with_call) {
  const size_t at = p.code.size();
  p.code.insert(p.code.end(), {0x16, 0, 0, 0x03, 7, 0, 0x01, 3, 'a', 'b', 0});
  if (with_call) {
    p.refs.push_back(p.code.size());
    p.code.insert(p.code.end(), {0x3C, 1, 5, 0});
  }
  p.code.insert(p.code.end(), {0x20, 0, 0, 0x3D});  // an expression jump, never patched
  // The length counts its own two bytes but not the 16h: without a call the expression is 15 bytes
  // and stores 14, with one it is 19 and stores 18.
  put16(p.code, at + 1, uint16_t(p.code.size() - (at + 1)));
}

void slot_load(Program& p) { p.code.insert(p.code.end(), {0x24, 0x23, 9, 0}); }

void block(Program& p, std::mt19937& rng, int depth);

void statement(Program& p, std::mt19937& rng, int depth) {
  // At depth 4 only the three leaf cases can come up, which ends the recursion between statement
  // and block.
  const int pick = depth > 3 ? int(rng() % 3) : int(rng() % 7);
  switch (pick) {
    case 0: marker(p); call(p, uint16_t(rng() % 9)); break;
    case 1: marker(p); expression(p, rng() % 2); break;
    case 2: marker(p); slot_load(p); break;
    case 3: {  // IF: a conditional forward jump past its body to the next statement
      static const uint8_t kForward[] = {0x87, 0x88, 0x34, 0x68, 0x78, 0xC1, 0xF8};
      marker(p);
      expression(p, false);
      forward(p, kForward[rng() % std::size(kForward)]);
      // The marker above emptied pending, so it holds just this IF's jump. Set aside, it is out of
      // reach of the markers inside the body; put back afterwards, it is resolved by the next
      // marker, together with any jump the body's last statement left waiting.
      const std::vector<Program::Pending> mine = p.pending;
      p.pending.clear();
      block(p, rng, depth + 1);
      p.pending.insert(p.pending.end(), mine.begin(), mine.end());
      break;
    }
    case 4: {  // WHILE: exit jump forward, back jump to the loop's own marker
      marker(p);
      // Saved now, because the body adds markers of its own and markers.back() moves on.
      const size_t head = p.markers.back();
      expression(p, false);
      forward(p, 0x87);
      const std::vector<Program::Pending> mine = p.pending;
      p.pending.clear();
      block(p, rng, depth + 1);
      // Resolves the jumps the body left open, so they land in front of the back jump. The loop's
      // own exit is still held in mine and is not caught here.
      marker(p);
      const uint8_t back = rng() % 2 ? 0x35 : 0x65;
      p.code.push_back(back);
      const size_t end = p.code.size() + 2;
      p.code.push_back(0);
      p.code.push_back(0);
      // A back jump stores a positive distance, to be subtracted from the offset just past the
      // instruction.
      put16(p.code, end - 2, uint16_t(end - head));
      p.jumps.push_back({end - 3, head});
      p.pending.insert(p.pending.end(), mine.begin(), mine.end());
      break;
    }
    default: {  // a marked span holding in-block statements
      marker(p);
      const size_t at = p.code.size();
      p.code.insert(p.code.end(), {0x62, 0, 0});
      std::vector<Program::Pending> outer = p.pending;
      p.pending.clear();
      const size_t n = 1 + rng() % 3;
      for (size_t i = 0; i < n; ++i) {
        marker(p, 0x64);
        slot_load(p);
      }
      // Counted from just past the three-byte 62h header. Each inner statement takes 12 bytes, so
      // two store 24; compacted they take 5 each, and the length should then read 10.
      put16(p.code, at + 1, uint16_t(p.code.size() - (at + 3)));
      p.spans.push_back({at, p.code.size()});
      p.pending.insert(p.pending.end(), outer.begin(), outer.end());
    }
  }
}

void block(Program& p, std::mt19937& rng, int depth) {
  const int n = 1 + int(rng() % 4);
  for (int i = 0; i < n; ++i) statement(p, rng, depth);
}

Program generate(std::mt19937& rng, bool end_on_endfile) {
  Program p;
  block(p, rng, 0);
  if (end_on_endfile) {  // forward jumps left over land on the 21h itself
    for (const auto& j : p.pending) {
      put16(p.code, j.operand, uint16_t(p.code.size() - j.end));
      p.jumps.push_back({j.operand - 1, p.code.size()});
    }
    p.pending.clear();
  } else {
    marker(p, 0x64);
  }
  p.code.push_back(0x21);
  return p;
}

// The comparison is strict so that a marker does not count itself: its image is the place of its
// one remaining byte.
size_t markers_before(const Program& p, size_t at) {
  size_t n = 0;
  for (size_t m : p.markers) n += m < at;
  return n;
}
// A marker shrinks from 8 bytes to 1, so each earlier one pulls an offset back by 7. With markers
// at 0, 11 and 19, offset 27 maps to 6.
size_t image(const Program& p, size_t at) { return at - 7 * markers_before(p, at); }

struct Visits {
  int mode1 = 0, mode2 = 0;
  std::vector<size_t> mode2_at;
};
// Counts without touching the code, so the tests see only the changes made by the walk itself.
int count_visit(void* ctx, std::span<uint8_t>, size_t opcode_at, size_t, int mode) {
  auto* v = static_cast<Visits*>(ctx);
  (mode == 1 ? v->mode1 : v->mode2) += 1;
  if (mode == 2) v->mode2_at.push_back(opcode_at);
  return 0;
}

size_t span_end_after(const Program& p, const std::vector<uint8_t>& out, size_t at) {
  return image(p, at) + 3 + get16(out, image(p, at) + 1);
}

TEST(Fixup, RandomStructuredProgramsCompactAndKeepEveryJumpOnItsTarget) {
  std::mt19937 rng(test_support::test_seed("fixup"));
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const Program p = generate(rng, round % 3 == 0);
    std::vector<uint8_t> code = p.code;
    Visits v;
    FixupOptions o;
    o.relocate = {count_visit, &v};
    size_t len = 0;
    ASSERT_EQ(fixup_procedure(code, uint16_t(p.markers.size()), o, &len), 0);
    ASSERT_EQ(len, p.code.size() - 7 * p.markers.size());
    // The walk compacts in place; the bytes past len are cut off before the checks.
    code.resize(len);
    for (size_t m : p.markers) EXPECT_EQ(code[image(p, m)], 0x1C);
    for (const auto& j : p.jumps) {
      const size_t at = image(p, j.at);
      const uint8_t op = code[at];
      // Distances run from the end of the instruction, so the opcodes with a trailing byte need 4
      // here; with 3 their targets would come out one byte short.
      const size_t end = at + (op == 0x68 || op == 0x78 || op == 0xC1 ? 4 : 3);
      const uint16_t d = get16(code, at + 1);
      const size_t target = (op == 0x35 || op == 0x65) ? end - d : end + d;
      EXPECT_EQ(target, image(p, j.target)) << "jump " << int(op) << " at " << j.at;
    }
    for (const auto& s : p.spans) EXPECT_EQ(span_end_after(p, code, s.at), image(p, s.end));
    // Each reference is offered once in mode 2, at its image in the compacted code.
    EXPECT_EQ(v.mode2, int(p.refs.size()));
    // The offsets are compared in order and without image(): refs was filled front to back, so the
    // visits must come that way too. The second bound prevents reading past a visit list that is
    // too short.
    for (size_t i = 0; i < p.refs.size() && i < v.mode2_at.size(); ++i)
      EXPECT_EQ(v.mode2_at[i], p.refs[i]) << "visited before the copy, at its place in the input";
  }
}

TEST(Fixup, KeepMarkersChangesNoByteButVisitsEveryReference) {
  std::mt19937 rng(test_support::test_seed("fixup keep"));
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    const Program p = generate(rng, false);
    std::vector<uint8_t> code = p.code;
    Visits v;
    FixupOptions o;
    o.keep_markers = true;
    o.relocate = {count_visit, &v};
    size_t len = 0;
    ASSERT_EQ(fixup_procedure(code, uint16_t(p.markers.size()), o, &len), 0);
    EXPECT_EQ(len, p.code.size());
    EXPECT_EQ(code, p.code);
    EXPECT_EQ(v.mode2, int(p.refs.size()));
    size_t statement_calls = 0;
    // A 1Fh call is offered in mode 1 as well as in mode 2, a 3Ch call inside an expression in
    // mode 2 alone.
    for (size_t r : p.refs) statement_calls += p.code[r] == 0x1F;
    EXPECT_EQ(v.mode1, int(statement_calls));
  }
}

// The design's own cases, built by hand.
std::vector<uint8_t> m(uint8_t op = 0x1D) { return {op, 1, 2, 3, 4, 5, 6, 7}; }
void add(std::vector<uint8_t>& c, const std::vector<uint8_t>& b) { c.insert(c.end(), b.begin(), b.end()); }

// jump_at and before describe the code as built, after the compacted code. Each marker crossed
// takes 7 off the distance.
struct DropCase {
  const char* what;
  std::vector<uint8_t> code;
  size_t jump_at;       // offset of the patched opcode
  uint16_t before;      // its distance (or span length) before
  uint16_t after;
};

std::vector<DropCase> drop_cases() {
  std::vector<DropCase> cases;
  {  // IF with two statements: 87h crosses two markers before its target marker
    std::vector<uint8_t> c = m();
    // The jump ends at 11 and its target marker stands at 27, hence 16. The two markers between
    // them lose 14 bytes, which leaves 2; the target itself is not crossed.
    c.insert(c.end(), {0x87, 16, 0});
    add(c, m()); add(c, m()); add(c, m(0x64)); c.push_back(0x21);
    cases.push_back({"IF with two statements", c, 8, 16, 2});
  }
  {  // WHILE with three statements: 35h back over five markers
    std::vector<uint8_t> c = m();
    c.insert(c.end(), {0x87, 35, 0});
    add(c, m()); add(c, m()); add(c, m()); add(c, m());
    // The 35h stands at 43 and ends at 46, so 46 leads back to offset 0. Going backwards the
    // target marker lies within the distance and counts as crossed, which makes five: 46 - 35 =
    // 11.
    c.insert(c.end(), {0x35, 46, 0});
    add(c, m(0x64)); c.push_back(0x21);
    cases.push_back({"WHILE with three statements", c, 43, 46, 11});
  }
  {  // a 62h span with two statements inside drops by 14
    std::vector<uint8_t> c = m();
    // The span covers offsets 11 to 26. The third 64h, at 27, lies outside and takes nothing off
    // the length.
    c.insert(c.end(), {0x62, 16, 0});
    add(c, m(0x64)); add(c, m(0x64)); add(c, m(0x64)); c.push_back(0x21);
    cases.push_back({"span with two statements", c, 8, 16, 2});
  }
  {  // a forward jump onto the 21h crosses every marker after it
    std::vector<uint8_t> c = m();
    c.insert(c.end(), {0x34, 16, 0});
    add(c, m()); add(c, m()); c.push_back(0x21);
    cases.push_back({"jump onto Endfile", c, 8, 16, 2});
  }
  return cases;
}

TEST(Fixup, DesignCasesShortenByTheMarkersCrossed) {
  for (const DropCase& c : drop_cases()) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(get16(c.code, c.jump_at + 1), c.before);
    std::vector<uint8_t> code = c.code;
    size_t markers = 0;
    // Steps over a marker whole, so its payload is not taken for opcodes. Other bytes are walked
    // singly, which works because no operand byte in these cases equals 1Dh or 64h.
    for (size_t i = 0; i < code.size(); i += (code[i] == 0x1D || code[i] == 0x64) ? 8 : 1)
      markers += code[i] == 0x1D || code[i] == 0x64;
    size_t len = 0;
    ASSERT_EQ(fixup_procedure(code, uint16_t(markers), {}, &len), 0);
    EXPECT_EQ(len, c.code.size() - 7 * markers);
    size_t before = 0;
    for (size_t i = 0; i < c.jump_at; i += (c.code[i] == 0x1D || c.code[i] == 0x64) ? 8 : 1)
      before += c.code[i] == 0x1D || c.code[i] == 0x64;
    // In the WHILE case five markers precede offset 43, so the 35h is looked for at 43 - 35 = 8.
    const size_t at = c.jump_at - 7 * before;
    EXPECT_EQ(code[at], c.code[c.jump_at]);
    EXPECT_EQ(get16(code, at + 1), c.after);
  }
}

struct BadCase {
  const char* what;
  std::vector<uint8_t> code;
  int want;
};

TEST(Fixup, CodeItCannotMeasureOrPatchIsAnInternalError) {
  std::vector<uint8_t> off_target = m();
  // Distance 0 lands on the 33h at offset 11, which is neither a marker nor the 21h.
  off_target.insert(off_target.end(), {0x34, 0, 0, 0x33});
  add(off_target, m());
  std::vector<uint8_t> back_past_start = m();
  // The jump ends at 11, so going back 40 would lead 29 bytes before the start.
  back_past_start.insert(back_past_start.end(), {0x35, 40, 0});
  // In the row with expression length 5 the expression ends exactly with the code, but its last
  // byte is not the 3Dh.
  const BadCase cases[] = {
      {"jump into the middle of a statement", off_target, compiler::kErrFixupJumpTarget},
      {"back jump before the code", back_past_start, compiler::kErrFixupJumpTarget},
      {"slot load of an unknown type", {0x24, 0x04, 0, 0}, compiler::kErrFixupSlotType},
      {"text running past the end", {0x01, 9, 'a'}, compiler::kErrFixupValueForm},
      {"marker cut short", {0x1D, 1, 2}, compiler::kErrFixupValueForm},
      {"expression without its end", {0x16, 5, 0, 0x03, 1, 0}, compiler::kErrFixupValueForm},
      {"expression length below its own two bytes", {0x16, 1, 0}, compiler::kErrFixupValueForm},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> code = c.code;
    size_t len = 0;
    EXPECT_EQ(fixup_procedure(code, 1, {}, &len), c.want);
  }
}

struct LengthCase {
  const char* what;
  std::vector<uint8_t> code;
  int want;
  // Length of what follows the opcode byte, prefixes included: the short text has a length byte
  // and 3 bytes of text, so 4; a slot form also counts its type byte, so the same text gives 5.
  size_t n;
};

TEST(Fixup, ValueFormAndSlotLengths) {
  const LengthCase cases[] = {
      {"short text", {0x01, 3, 'a', 'b', 0}, 0, 4},
      {"long text", {0x02, 2, 0, 'a', 0}, 0, 4},
      {"short", {0x03, 1, 0}, 0, 2},
      {"number", {0x04, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 8},
      {"name", {0x08, 2, 'x', 0}, 0, 3},
      {"select name", {0x18, 2, 'x', 0}, 0, 3},
      {"field reference", {0x0C}, 0, 0},
      {"extension", {0xFF, 0}, compiler::kErrFixupValueForm, 0},
      {"slot text", {0x24, 0x21, 3, 'a', 'b', 0}, 0, 5},
      {"slot date", {0x24, 0x02, 0, 0, 0, 0}, 0, 5},
      {"slot short", {0x24, 0x43, 0, 0}, 0, 3},
      {"slot logical", {0x24, 0x18, 1, 0}, 0, 3},
      {"slot number", {0x24, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 9},
      {"slot name", {0x24, 0x1B, 2, 'x', 0}, 0, 4},
      {"slot of type 4", {0x24, 0x04, 0, 0}, compiler::kErrFixupSlotType, 0},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value no row expects, so a call that succeeds without setting n is noticed.
    // After an error n is not checked.
    size_t n = 99;
    EXPECT_EQ(compiler::value_form_length(c.code, 0, &n), c.want);
    if (c.want == 0) {
      EXPECT_EQ(n, c.n);
    }
  }
}

}  // namespace
