// vm/value_cell.h: the 16-byte value cell, its type codes and flag bits. The
// payload of each type is listed with ValueType; texts are reached through
// 32-bit handles (vm/text_handle.h), never raw pointers, so the cell keeps
// its 12-byte payload on a 64-bit build.
#pragma once
#include <cstdint>
#include <cstring>

namespace vm {

// Type codes of cells, variables and element slots. Stored in compiled code
// and in the variable entries: never renumber.
enum ValueType : uint16_t {
  kTypeText = 1,         // u32 text handle
  kTypeDate = 2,         // i32 day number
  kTypeShort = 3,        // i16
  kTypeCurrency = 5,     // f64
  kTypeNumber = 6,       // f64
  kTypeVarName = 8,      // u32 text handle of a variable name for the query evaluator
  kTypeMemo = 12,        // a memo field value, read as text
  kTypeLogical = 24,     // i16: 0 false, anything else true
  kTypeVarRef = 27,      // u32 name handle; byte at 4: procedure level of the reference; byte at 5: name length + 1 (0: unmeasured)
  kTypeFrame = 28,       // FrameHead (vm/frames.h)
  kTypeElementRef = 29,  // u32 array name handle; u32 handle of the string-heap copy of the index cell
  kTypeDynarray = 30,    // as 29 on the stack; the dynarray variable type
  kTypeLongString = 31,  // u32 swap-file position, u32 length, u32 slack
  kTypeWaitState = 32,   // u32 handle of the saved WAIT procedure name (0 none); u32 handle of the trap data
  kTypeExecCode = 36,    // u32 handle of the string-heap copy of the code
  kTypeClause154 = 154,  // two u32 values
  kTypeClause221 = 221,  // u16 option word
  kTypeClause222 = 222,
  kTypeClause223 = 223,
  kTypeClause224 = 224,
  kTypeClause226 = 226,
  kTypeArray = 29,       // the array variable type shares code 29 with element references
};

constexpr uint8_t kCellBlank = 0x02;     // the value is blank
constexpr uint8_t kCellOfVar = 0x04;     // belongs to a variable; a long string so marked is never freed by the stack
constexpr uint8_t kCellOwnsHeap = 0x40;  // owns the top string-heap block
constexpr uint8_t kCellInBuffer = 0x80;  // the text lies in the caller's conversion buffer

constexpr uint8_t kMarkForeachKey = 0x01;  // a FOREACH key cell: a stop for error unwinding

struct ValueCell {
  uint16_t type;
  uint8_t flags;
  uint8_t marks;
  uint8_t payload[12];
};
static_assert(sizeof(ValueCell) == 16, "a cell is 16 bytes");

template <typename T>
inline T cell_get(const ValueCell& c, int at = 0) {
  T v;
  std::memcpy(&v, c.payload + at, sizeof v);
  return v;
}
template <typename T>
inline void cell_put(ValueCell& c, T v, int at = 0) {
  std::memcpy(c.payload + at, &v, sizeof v);
}

inline bool cell_is_blank(const ValueCell& c) { return (c.flags & kCellBlank) != 0; }
inline bool type_is_numeric(uint16_t t) { return t == kTypeShort || t == kTypeCurrency || t == kTypeNumber; }

}  // namespace vm
