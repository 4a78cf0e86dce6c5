// vm/operands.cpp: operand lengths of value forms and slot loads.
//
// Value forms (the operand follows the opcode byte; integers little-endian):
//   01h        short string: byte n, then n bytes (text and its NUL)
//   02h        long string:  u16 n, then n bytes
//   03h        i16 short
//   04h        f64 number
//   05h        i32 date (day number)
//   06h, 07h   TRUE, FALSE: no operand
//   08h        name: as a short string
//   09h-15h    element and field references: no operand
//   18h, 1Bh   as a short string (byte length, then the bytes)
//
// Inside an expression, 01h-15h are value forms as above (there 16h-1Bh are
// operators without operands); the other opcodes' operand bytes are in the
// expression opcode table (vm/expr_opcodes.cpp).
//
// Slot load 24h: a selector byte (slot number in bits 5-7, ValueType in bits
// 0-4), then the value: types 1 and 27 byte n and n bytes; 2 four bytes; 3
// and 24 two bytes; 5 and 6 eight bytes. Any other type is refused.
#include "vm/operands.h"

#include <iterator>

#include "platform/little_endian.h"
#include "vm/expr_opcodes.h"

namespace vm {

using platform::Code;
using platform::fail;
using platform::Status;

namespace {

enum class Measure : uint8_t { Fixed, ByteCounted, WordCounted };

struct ValueFormRow {
  uint8_t op;
  Measure measure;
  uint8_t fixed;  // the operand length when measure is Fixed
};

constexpr ValueFormRow kValueForms[] = {
    // op    measure               fixed
    {0x01, Measure::ByteCounted, 0},  // short string
    {0x02, Measure::WordCounted, 0},  // long string
    {0x03, Measure::Fixed, 2},        // short
    {0x04, Measure::Fixed, 8},        // number
    {0x05, Measure::Fixed, 4},        // date
    {0x06, Measure::Fixed, 0},        // TRUE
    {0x07, Measure::Fixed, 0},        // FALSE
    {0x08, Measure::ByteCounted, 0},  // variable name
    {0x09, Measure::Fixed, 0},        // element reference
    {0x0A, Measure::Fixed, 0},        // field reference forms 10-21
    {0x0B, Measure::Fixed, 0},
    {0x0C, Measure::Fixed, 0},
    {0x0D, Measure::Fixed, 0},
    {0x0E, Measure::Fixed, 0},
    {0x0F, Measure::Fixed, 0},
    {0x10, Measure::Fixed, 0},
    {0x11, Measure::Fixed, 0},
    {0x12, Measure::Fixed, 0},
    {0x13, Measure::Fixed, 0},
    {0x14, Measure::Fixed, 0},
    {0x15, Measure::Fixed, 0},
    {0x18, Measure::ByteCounted, 0},
    {0x1B, Measure::ByteCounted, 0},
};

consteval bool value_forms_ascending() {
  for (size_t i = 1; i < std::size(kValueForms); ++i)
    if (kValueForms[i - 1].op >= kValueForms[i].op) return false;
  return true;
}
static_assert(value_forms_ascending(), "rows in opcode order, one per opcode");

// Every literal, name and slot load measures its operand, so its row is
// found by its key (the opcode, the slot's type) at once: row + 1, 0 none.
template <size_t Keys>
struct RowIndex {
  uint8_t row_plus_one[Keys];
};
template <size_t Keys, typename Row, size_t Rows>
consteval RowIndex<Keys> index_rows(const Row (&rows)[Rows], uint8_t Row::*key) {
  RowIndex<Keys> x{};
  for (size_t i = 0; i < Rows; ++i) x.row_plus_one[rows[i].*key] = uint8_t(i + 1);
  return x;
}
constexpr RowIndex<256> kValueFormIndex = index_rows<256>(kValueForms, &ValueFormRow::op);

const ValueFormRow* value_form_row(uint8_t op) {
  const uint8_t k = kValueFormIndex.row_plus_one[op];
  return k ? &kValueForms[k - 1] : nullptr;
}

struct SlotTypeRow {
  uint8_t type;
  Measure measure;
  uint8_t fixed;  // bytes after the selector when measure is Fixed
};

constexpr SlotTypeRow kSlotTypes[] = {
    {1, Measure::ByteCounted, 0},   // text
    {2, Measure::Fixed, 4},         // date
    {3, Measure::Fixed, 2},         // short
    {5, Measure::Fixed, 8},         // currency
    {6, Measure::Fixed, 8},         // number
    {24, Measure::Fixed, 2},        // logical
    {27, Measure::ByteCounted, 0},  // variable name
};

constexpr RowIndex<32> kSlotTypeIndex = index_rows<32>(kSlotTypes, &SlotTypeRow::type);

constexpr uint8_t kLastValueForm = 0x15;

// Length of a counted or fixed operand starting at code[at].
Status measure_at(std::span<const uint8_t> code, size_t at, Measure m, uint8_t fixed, size_t* len) {
  size_t n = fixed;
  if (m == Measure::ByteCounted) {
    if (at >= code.size()) return fail(Code::Corrupt, "operand length past the code");
    n = 1 + size_t(code[at]);
  } else if (m == Measure::WordCounted) {
    if (at > code.size() || code.size() - at < 2) return fail(Code::Corrupt, "operand length past the code");
    n = 2 + size_t(platform::le_get_u16(code.data() + at));
  }
  if (at > code.size() || n > code.size() - at) return fail(Code::Corrupt, "operand runs past the code");
  *len = n;
  return {};
}

}  // namespace

Status operand_length(std::span<const uint8_t> code, size_t ip, size_t* len) {
  if (ip == 0 || ip > code.size()) return fail(Code::Invalid, "no opcode before the position");
  const ValueFormRow* row = value_form_row(code[ip - 1]);
  if (!row) return fail(Code::Invalid, "not a value-form opcode");
  return measure_at(code, ip, row->measure, row->fixed, len);
}

Status operand_slot_length(std::span<const uint8_t> code, size_t ip, size_t* len) {
  if (ip == 0 || ip > code.size()) return fail(Code::Invalid, "no opcode before the position");
  if (code[ip - 1] != kOpSlotLoad) return fail(Code::Invalid, "not a slot-load opcode");
  if (ip >= code.size()) return fail(Code::Corrupt, "slot selector past the code");
  const uint8_t k = kSlotTypeIndex.row_plus_one[code[ip] & 0x1F];
  if (!k) return fail(Code::Corrupt, "slot load of an unknown value type");
  const SlotTypeRow& r = kSlotTypes[k - 1];
  size_t value = 0;
  if (Status s = measure_at(code, ip + 1, r.measure, r.fixed, &value); !s.ok()) return s;
  *len = 1 + value;
  return {};
}

int slot_fixed_value_bytes(uint8_t type) {
  const uint8_t k = type < 32 ? kSlotTypeIndex.row_plus_one[type] : 0;
  return k && kSlotTypes[k - 1].measure == Measure::Fixed ? kSlotTypes[k - 1].fixed : -1;
}

Status skip_statement_code(std::span<const uint8_t> code, size_t* ip) {
  size_t at = *ip;
  while (at < code.size()) {
    const uint8_t op = code[at++];
    if (op == kOpEndExpression) {
      *ip = at;
      return {};
    }
    size_t len = 0;
    if (op >= 0x01 && op <= kLastValueForm) {
      if (Status s = operand_length(code, at, &len); !s.ok()) return s;
    } else {
      len = expr_operand_bytes(op);
    }
    if (len > code.size() - at) return fail(Code::Corrupt, "operand runs past the code");
    at += len;
  }
  return fail(Code::Corrupt, "no end of expression");
}

}  // namespace vm
