// tests/vm/operands_test.cpp: operand lengths of value forms and slot
// loads, as the code skippers of the error road step over them.
#include "vm/operands.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;
using platform::Code;

// Takes a view with its own length, so NUL bytes inside the code survive. The rows rely on the s
// suffix for the same reason: a bare literal would end at its first NUL.
std::vector<uint8_t> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The wanted length leaves out the opcode but includes any length prefix or selector that belongs
// to the operand.
struct LengthCase {
  const char* name;
  std::string code;  // the opcode, its operand, and whatever follows
  size_t want;
};

using Reader = platform::Status (*)(std::span<const uint8_t>, size_t, size_t*);

// Carries its own position, since some rows point before the first operand or past the end of the
// code.
struct RefusedCase {
  const char* name;
  std::string code;
  size_t ip;
  Code want;
};

// Each row's code holds its opcode at 0, so the reader starts at 1.
template <size_t N>
void expect_lengths(Reader read, const LengthCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto code = bytes(c.code);
    // A wrong value to begin with, so a reader that reports success without setting the length
    // also fails on the rows that expect 0.
    size_t len = 99;
    ASSERT_TRUE(read(code, 1, &len).ok());
    EXPECT_EQ(len, c.want);
  }
}

template <size_t N>
void expect_refused(Reader read, const RefusedCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto code = bytes(c.code);
    size_t len = 0;
    EXPECT_EQ(read(code, c.ip, &len).code, c.want);
  }
}

TEST(OperandLength, MeasuresEveryValueForm) {
  // A counted text measures its prefix plus its count, and the count includes the NUL: 03h with
  // "ab" gives 1 + 3 = 4. The long form has a two-byte count, low byte first: 00 01 is 256, so
  // 258. Literals are split before "ab" because a hex escape would swallow those letters as
  // digits.
  const LengthCase cases[] = {
      {"short string of 2 with NUL", "\x01\x03" "ab\0" "\x3D"s, 4},
      {"short string, empty text", "\x01\x01\0"s, 2},
      {"short string of 255", "\x01\xFF"s + std::string(255, 'x'), 256},
      {"long string", "\x02\x00\x01"s + std::string(256, 'y'), 258},
      {"short", "\x03\x34\x12\x3D"s, 2},
      {"number", "\x04"s + std::string(8, '\x40'), 8},
      {"date", "\x05\x01\x02\x03\x04"s, 4},
      {"TRUE", "\x06\x3D"s, 0},
      {"FALSE", "\x07"s, 0},
      {"name", "\x08\x02X\0"s, 3},
      {"element reference", "\x09"s, 0},
      {"first field form", "\x0A"s, 0},
      {"last field form", "\x15"s, 0},
      {"18h counted", "\x18\x04" "ABC\0"s, 5},
      {"1Bh counted", "\x1B\x00"s, 1},
  };
  expect_lengths(vm::operand_length, cases);
}

// The position is that of the operand: the opcode 03h stands at 2, one byte before it, and the
// code around them does not affect the result.
TEST(OperandLength, MeasuresAtAPositionInsideLongerCode) {
  const auto code = bytes("\x1C\x3D\x03\x05\x00\x3D"s);
  size_t len = 0;
  ASSERT_TRUE(vm::operand_length(code, 3, &len).ok());
  EXPECT_EQ(len, 2u);
}

TEST(OperandLength, RefusesOtherOpcodesAndOperandsPastTheCode) {
  // Invalid means there is no value form to measure, by opcode or by position; Corrupt means the
  // form is known but its operand runs past the end of the code.
  const RefusedCase cases[] = {
      {"not a value form (16h)", "\x16\x00\x00"s, 1, Code::Invalid},
      {"not a value form (17h)", "\x17"s, 1, Code::Invalid},
      {"not a value form (00h)", "\x00"s, 1, Code::Invalid},
      {"position 0 has no opcode", "\x03\x00\x00"s, 0, Code::Invalid},
      {"position past the code", "\x03"s, 2, Code::Invalid},
      {"short cut after one byte", "\x03\x00"s, 1, Code::Corrupt},
      {"number cut", "\x04\x00\x00\x00\x00\x00\x00\x00"s, 1, Code::Corrupt},
      {"length byte missing", "\x01"s, 1, Code::Corrupt},
      {"text shorter than its length", "\x01\x05" "ab"s, 1, Code::Corrupt},
      {"long length cut", "\x02\x05"s, 1, Code::Corrupt},
      {"long text cut", "\x02\x05\x00" "abcd"s, 1, Code::Corrupt},
  };
  expect_refused(vm::operand_length, cases);
}

TEST(OperandSlotLength, MeasuresSelectorAndValueByType) {
  // The low five bits of the selector give the type and the upper three the slot: E1h is type 1 in
  // slot 7. The selector byte is counted, so a short takes 1 + 2 = 3.
  const LengthCase cases[] = {
      {"text in slot 0", "\x24\x01\x03" "ab\0"s, 5},
      {"text in slot 7", "\x24\xE1\x01\0"s, 3},
      {"variable name", "\x24\x1B\x02X\0"s, 4},
      {"date", "\x24\x02\x01\x02\x03\x04"s, 5},
      {"short", "\x24\x23\x05\x00"s, 3},
      {"logical", "\x24\x18\x01\x00"s, 3},
      {"currency", "\x24\x05"s + std::string(8, '\0'), 9},
      {"number", "\x24\x46"s + std::string(8, '\0'), 9},
  };
  expect_lengths(vm::operand_slot_length, cases);
}

TEST(OperandSlotLength, RefusesUnknownTypesOtherOpcodesAndCutValues) {
  // An unknown type is Corrupt, not Invalid, because the opcode itself was right; only a different
  // opcode gives Invalid.
  const RefusedCase cases[] = {
      {"type 0", "\x24\x00\x00\x00"s, 1, Code::Corrupt},
      {"type 4", "\x24\x04\x00\x00"s, 1, Code::Corrupt},
      {"type 31", "\x24\x1F\x00\x00"s, 1, Code::Corrupt},
      {"not 24h", "\x25\x03\x00\x00"s, 1, Code::Invalid},
      {"selector missing", "\x24"s, 1, Code::Corrupt},
      {"short cut", "\x24\x03\x00"s, 1, Code::Corrupt},
      {"text length missing", "\x24\x01"s, 1, Code::Corrupt},
      {"text cut", "\x24\x01\x04" "ab"s, 1, Code::Corrupt},
  };
  expect_refused(vm::operand_slot_length, cases);
}

}  // namespace

namespace {

struct SkipCase {
  const char* name;
  std::string code;  // an expression body from ip 0
  size_t want_ip;    // just past its 3Dh
};

TEST(SkipStatementCode, StepsOverOperandsToTheEndOfExpression) {
  // Many operands contain 3Dh, so a plain search for that byte would stop too early. In an
  // expression 18h is a multiply without an operand, although operand_length() measures it as a
  // counted form. For 06 20 3D 00 07 3D, the two bytes after 20h are skipped and the last byte
  // ends it at 6.
  const SkipCase cases[] = {
      {"end at once", "\x3D"s, 1},
      {"short then end", "\x03\x3D\x00\x3D"s, 4},  // the 3Dh inside the operand is not the end
      {"text holding 3Dh", "\x01\x03\x3D\x3D\0\x3D"s, 6},
      {"long text", "\x02\x02\x00\x3D\0\x3D"s, 6},
      {"number, date, TRUE", "\x04"s + std::string(8, '\x3D') + "\x05\x3D\x3D\x3D\x3D\x06\x3D"s, 16},
      {"multiply has no operand here", "\x03\x01\x00\x03\x02\x00\x18\x3D"s, 8},
      {"AND with distance", "\x06\x20\x3D\x00\x07\x3D"s, 6},
      {"user function call", "\x3C\x3D\x3D\x3D\x3D"s, 5},
      {"variable-count built-in", "\x03\x01\x00\xAC\x3D\x3D"s, 6},
      {"F2h takes three", "\xF2\x3D\x3D\x3D\x3D"s, 5},
      {"E3h takes one", "\xE3\x3D\x3D"s, 3},
      {"field form has no operand", "\x0A\x3D"s, 2},
      {"plain built-in has none", "\x40\x3D"s, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra bytes after the end show that the skipper stops at the closing 3Dh and not at the
    // end of the code.
    const auto code = bytes(c.code + "\x99\x99"s);
    size_t ip = 0;
    ASSERT_TRUE(vm::skip_statement_code(code, &ip).ok());
    EXPECT_EQ(ip, c.want_ip);
  }
}

TEST(SkipStatementCode, StartsWhereItIsToldAndRefusesCodeWithoutAnEnd) {
  const auto code = bytes("\x1C\x16\x05\x00\x3D\x3D"s);
  size_t ip = 4;
  ASSERT_TRUE(vm::skip_statement_code(code, &ip).ok());
  EXPECT_EQ(ip, 5u);
  // These fail in two ways: the code runs out with no 3Dh, or an operand is cut short. In 3C 00 3D
  // the user call wants three bytes, so the 3Dh belongs to its operand.
  const std::string bad[] = {""s, "\x03\x00"s, "\x03\x00\x00"s, "\x3C\x00\x3D"s, "\x01\x09" "ab\x3D"s, "\x20\x3D"s};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.size());
    const auto c = bytes(b);
    size_t at = 0;
    EXPECT_EQ(vm::skip_statement_code(c, &at).code, Code::Corrupt);
    // On failure the position is left where it was, even when some operands had already been
    // stepped over.
    EXPECT_EQ(at, 0u);
  }
}

}  // namespace
