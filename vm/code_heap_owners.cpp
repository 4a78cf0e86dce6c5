// vm/code_heap_owners.cpp: telling a moving block's owners its new address.
// Entry, slot and text-block layouts: vm/var_entry_internal.h.
#include "vm/code_heap.h"
#include "vm/frames.h"
#include "vm/var_entry_internal.h"

namespace vm {

namespace {

bool is_text_value(uint16_t type, int16_t flags) {
  return type == kTypeText && (flags & kFlagAssigned) && !(flags & kFlagBlank);
}

// The element list: the first element's previous link is its dynarray.
void relocate_element_list(uint32_t from, uint32_t to) {
  uint32_t prev = heap_u32(from + kEntListPrev), next = heap_u32(from + kEntListNext);
  if (prev) {
    if (ent_prefix(prev) == 0) {
      if (ent_type(prev) != kTypeDynarray) vm_internal_error(20112);
      heap_put32(prev + kEntValue + 4, to);
    } else {
      heap_put32(prev + kEntListNext, to);
    }
  }
  if (next) heap_put32(next + kEntListPrev, to);
}

void relocate_frame_list(uint32_t from, uint32_t to) {
  uint32_t prev = heap_u32(from + kEntListPrev), next = heap_u32(from + kEntListNext);
  int16_t frame = ent_frame(from);
  if (prev) {
    heap_put32(prev + kEntListNext, to);
  } else if (cell_is_frame(frame) && frame_private_head(frame) == from) {
    frame_set_private_head(frame, to);
  }
  if (next) heap_put32(next + kEntListPrev, to);
  if (ent_type(from) == kTypeDynarray) {
    uint32_t first = heap_u32(from + kEntValue + 4);
    if (first) heap_put32(first + kEntListPrev, to);
  }
}

void relocate_entry(uint32_t from, uint32_t to) {
  VariableState& v = vm_state().vars;
  uint32_t hp = heap_u32(from + kEntHashPrev), hn = heap_u32(from + kEntHashNext);
  uint16_t bucket = heap_u16(from + kEntBucket);
  std::vector<uint32_t>& heads = ent_prefix(from) ? v.element_buckets : v.buckets;
  if (hp) heap_put32(hp + kEntHashNext, to);
  else if (bucket < heads.size() && heads[bucket] == from) heads[bucket] = to;
  if (hn) heap_put32(hn + kEntHashPrev, to);

  uint16_t type = ent_type(from);
  if (is_text_value(type, ent_flags(from))) heap_put32(heap_u32(from) + kTextOwner, to);
  if (type == kTypeArray && ent_prefix(from) == 0 && ent_kind(from) != kKindAlias) {
    uint16_t first = heap_u16(from + 4), last = heap_u16(from + 6);
    uint32_t slot = ent_slots(from);
    for (uint32_t n = first; n <= last && n != 0; ++n, slot += kSlotSize) {
      uint8_t f = *heap_ptr(slot + 12);
      if ((f >> 2) == kTypeText && (f & kSlotAssigned) && !(f & kSlotBlank))
        heap_put32(heap_u32(slot) + kTextOwner, slot - from + to);
    }
  }
  if (ent_prefix(from)) relocate_element_list(from, to);
  else relocate_frame_list(from, to);
}

}  // namespace

int code_heap_relocate_owner(uint8_t tag, uint32_t from, uint32_t to) {
  if (from == 0 || to == 0) {
    vm_internal_error(20113);
    return -16;
  }
  CodeHeapState& c = vm_state().code;
  switch (tag) {
    case kTagEntry: relocate_entry(from, to); return 0;
    case kTagText: {
      uint32_t owner = heap_u32(from + kTextOwner);
      if (heap_u32(owner) != from) {
        vm_internal_error(20114);
        return -16;
      }
      heap_put32(owner, to);
      return 0;
    }
    case kTagCode: {
      uint16_t proc = heap_u16(from);
      if (proc < c.proc_code_blocks.size()) c.proc_code_blocks[proc] = to;
      code_layout_changed();
      if (proc == c.cur_proc) c.code_ip = c.code_ip - from + to;
      return 0;
    }
    default: return -16;
  }
}

}  // namespace vm
