// vm/var_entry_internal.h: the byte layout of a VariableEntry (tag 1 in the
// code heap), of array slots and of text blocks (tag 2), shared by the
// variable tables, arrays and the code heap's owner relocation. Links are
// 32-bit code-heap offsets (0 none), so an entry is name length + 43 bytes.
//
//   offset size meaning
//   0      12   value by type (text: text block; array chunk / dynarray: below)
//   12     2    block size (the code heap rewrites it when a block grows)
//   14     2    ValueType, 0xFFFF no value yet
//   16     1    name length
//   17     1    element prefix length (0 plain; dynarray elements: the dynarray name's length)
//   18     2    level (i16)
//   20     2    flags: bit 0 assigned, bit 1 blank, bits 3-5 kind (0 plain, 1 link, 2 alias, 3 retired)
//   22     2    bucket
//   24     4    previous in the frame's private list (elements: in the dynarray's list)
//   28     4    next in that list
//   32     2    frame cell (i16; -1 for dynarray elements)
//   34     4    previous in the hash chain (0: the bucket head points here)
//   38     4    next in the hash chain
//   42     n+1  name, upper case, NUL; an alias then holds its target's name and a NUL
//   43+n        array chunk: 13-byte slots from its first to its last element
//
// Array chunk value: +0 i16 element count, +2 i16 reference count, +4 u16 first, +6 u16 last.
// Dynarray value:    +0 i16 element count, +2 i16 reference count, +4 u32 first element.
// Slot: 12-byte value, then a flags byte: bit 0 blank, bit 1 assigned, bits 2-7 type (63 none).
// Text block: +0 u32 owner (entry or slot), +4 u16 block size, +6 the text and its NUL.
#pragma once
#include <cstdint>

#include "vm/code_heap.h"

namespace vm {

constexpr uint32_t kEntValue = 0, kEntBlockSize = 12, kEntType = 14, kEntNameLen = 16, kEntPrefix = 17,
                   kEntLevel = 18, kEntFlags = 20, kEntBucket = 22, kEntListPrev = 24, kEntListNext = 28,
                   kEntFrame = 32, kEntHashPrev = 34, kEntHashNext = 38, kEntName = 42;
constexpr uint32_t kEntryOverhead = 43;
constexpr uint32_t kSlotSize = 13;
constexpr uint32_t kTextOwner = 0, kTextSize = 4, kTextData = 6;
constexpr uint32_t kTextOverhead = 7;

constexpr uint16_t kNoType = 0xFFFF;
constexpr int16_t kFlagAssigned = 0x01, kFlagBlank = 0x02;
enum EntryKind : int { kKindPlain = 0, kKindLink = 1, kKindAlias = 2, kKindRetired = 3 };

constexpr uint8_t kSlotBlank = 0x01, kSlotAssigned = 0x02, kSlotFresh = 0xFC;

inline uint16_t ent_type(uint32_t e) { return heap_u16(e + kEntType); }
inline uint8_t ent_name_len(uint32_t e) { return *heap_ptr(e + kEntNameLen); }
inline uint8_t ent_prefix(uint32_t e) { return *heap_ptr(e + kEntPrefix); }
inline int16_t ent_level(uint32_t e) { return static_cast<int16_t>(heap_u16(e + kEntLevel)); }
inline int16_t ent_flags(uint32_t e) { return static_cast<int16_t>(heap_u16(e + kEntFlags)); }
inline void ent_set_flags(uint32_t e, int16_t f) { heap_put16(e + kEntFlags, static_cast<uint16_t>(f)); }
inline int ent_kind(uint32_t e) { return (ent_flags(e) >> 3) & 7; }
inline void ent_set_kind(uint32_t e, int k) {
  ent_set_flags(e, static_cast<int16_t>((ent_flags(e) & ~0x38) | (k << 3)));
}
inline const char* ent_name(uint32_t e) { return reinterpret_cast<const char*>(heap_ptr(e + kEntName)); }
inline int16_t ent_frame(uint32_t e) { return static_cast<int16_t>(heap_u16(e + kEntFrame)); }
inline uint32_t ent_slots(uint32_t e) { return e + kEntryOverhead + ent_name_len(e); }
inline uint8_t slot_type(uint32_t slot) { return static_cast<uint8_t>(*heap_ptr(slot + 12) >> 2); }

}  // namespace vm
