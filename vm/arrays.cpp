// vm/arrays.cpp: fixed arrays and dynarrays: creation, element store and
// read, removal and freeing. Entry, chunk and slot layouts:
// vm/var_entry_internal.h. Every routine that allocates keeps copies of the
// names it needs and finds its entries again after a compaction.
#include "vm/arrays.h"

#include <cstring>

#include "vm/swap_file.h"
#include "vm/var_entry_internal.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

VariableState& vs() { return vm_state().vars; }

// For an array this is the size of the whole array, repeated in each chunk; for a dynarray it is
// the number of its elements.
int16_t count_of(uint32_t e) { return static_cast<int16_t>(heap_u16(e)); }
void set_count(uint32_t e, int v) { heap_put16(e, static_cast<uint16_t>(v)); }
// The four bytes at offset 4 depend on the type: a dynarray keeps the head of its element list
// there, an array chunk its first and last element numbers as two u16. Use this pair on dynarrays
// only.
uint32_t first_element(uint32_t d) { return heap_u32(d + 4); }
void set_first_element(uint32_t d, uint32_t e) { heap_put32(d + 4, e); }
// The byte after the 12 value bytes holds two flag bits at the bottom and the value type in the
// upper six, which is why readers shift it right by 2.
uint8_t& slot_flags(uint32_t slot) { return *heap_ptr(slot + 12); }

void set_entry_flag(uint32_t e, int16_t bit, bool on) {
  int16_t f = ent_flags(e);
  ent_set_flags(e, static_cast<int16_t>(on ? (f | bit) : (f & ~bit)));
}

// The chunks of the array whose first chunk is first, in chain order.
int chunks_of(uint32_t first, uint32_t out[3]) {
  std::string name = ent_name(first);
  int16_t level = ent_level(first);
  uint32_t serial = array_serial(first);
  int n = 0;
  // The walk starts at first itself, not at the bucket head, so it finds chunks from there on and
  // ends after three. The serial keeps out another array of the same name and level, which exists
  // for a while when array_create replaces one.
  for (uint32_t e = first; e && n < 3; e = heap_u32(e + kEntHashNext))
    if (ent_prefix(e) == 0 && ent_type(e) == kTypeArray && ent_level(e) == level && array_serial(e) == serial &&
        name == ent_name(e))
      out[n++] = e;
  return n;
}

// The (first chunk of the) array or dynarray of that name, level and serial.
uint32_t find_by_serial(const std::string& name, int16_t level, uint32_t serial, uint16_t type) {
  // Searches the whole bucket by identity rather than by offset, which is what callers need once a
  // compaction has made their offsets stale.
  for (uint32_t e = vs().buckets[var_name_hash(name)]; e; e = heap_u32(e + kEntHashNext))
    if (ent_prefix(e) == 0 && ent_type(e) == type && ent_level(e) == level && array_serial(e) == serial &&
        name == ent_name(e))
      return e;
  return 0;
}
uint32_t find_first_chunk(const std::string& name, int16_t level, uint32_t serial) {
  return find_by_serial(name, level, serial, kTypeArray);
}
uint32_t find_dynarray(const std::string& name, int16_t level, uint32_t serial) {
  return find_by_serial(name, level, serial, kTypeDynarray);
}

// The slot of element n, or 0 when no chunk holds it.
uint32_t slot_of(uint32_t first, int n) {
  uint32_t chunks[3];
  int k = chunks_of(first, chunks);
  for (int i = 0; i < k; ++i) {
    // Chunks hold inclusive ranges. For an array split into 1 to 5000 and 5001 to 10000, element
    // 5003 is found in the second chunk at slot index 5003 - 5001 = 2.
    uint16_t lo = heap_u16(chunks[i] + 4), hi = heap_u16(chunks[i] + 6);
    if (n >= lo && n <= hi) return ent_slots(chunks[i]) + static_cast<uint32_t>(n - lo) * kSlotSize;
  }
  return 0;
}

// An unassigned or blank slot owns nothing. A text owns a heap block, and a long string owns a
// swap block of length plus slack bytes. The flag byte is not changed, so the caller must
// overwrite or free the slot afterwards.
void release_slot(uint32_t slot) {
  uint8_t f = slot_flags(slot);
  if (!(f & kSlotAssigned) || (f & kSlotBlank)) return;
  uint8_t t = static_cast<uint8_t>(f >> 2);
  if (t == kTypeText) {
    uint32_t block = heap_u32(slot);
    code_heap_free_block(block, static_cast<uint32_t>(code_heap_block_size(block)));
  } else if (t == kTypeLongString) {
    (void)swapfile_free(static_cast<int32_t>(heap_u32(slot)), heap_u32(slot + 4) + heap_u32(slot + 8));
  }
}

// The same release for a dynarray element, whose value lies at the start of its entry and whose
// flags and type are entry fields. It relies on the old type, so call it before a new one is
// written.
void release_element_value(uint32_t e) {
  int16_t f = ent_flags(e);
  if (!(f & kFlagAssigned) || (f & kFlagBlank)) return;
  if (ent_type(e) == kTypeText) {
    uint32_t block = heap_u32(e);
    code_heap_free_block(block, static_cast<uint32_t>(code_heap_block_size(block)));
  } else if (ent_type(e) == kTypeLongString) {
    if (swapfile_free(static_cast<int32_t>(heap_u32(e)), heap_u32(e + 4) + heap_u32(e + 8)) != 0)
      vm_internal_error(20117);
  }
}

// A retired array whose frame was left has frame -1 and no list to leave.
void unlink_from_frame(uint32_t e) {
  if (ent_frame(e) >= 0) var_frame_unlink(e);
}

void free_entry_block(uint32_t e) { code_heap_free_block(e, static_cast<uint32_t>(code_heap_block_size(e))); }


// Lets a FOREACH continue after its current element has been removed. It must run while the
// element is still linked, because it reads the successor from it. Outside a loop, or for the last
// element in the list, there is nothing to record.
void note_removal(uint32_t element) {
  ForeachState& f = vm_state().foreach;
  uint32_t next = heap_u32(element + kEntListNext);
  if (f.depth <= 0 || !next) return;
  if (f.record_top < 0 || f.records[f.record_top].depth != f.depth) {
    // Six records serve six nested loops; a seventh reuses the top one.
    if (f.record_top < kForeachRecords - 1) ++f.record_top;
  }
  ForeachRecord& r = f.records[f.record_top];
  r.depth = static_cast<uint8_t>(f.depth);
  r.removed = ent_name(element);
  r.removed_level = ent_level(element);
  r.removed_prefix = ent_prefix(element);
  // The successor is recorded by name, level and prefix because its offset may change before the
  // loop asks for it.
  r.next = ent_name(next);
  r.next_level = ent_level(next);
  r.next_prefix = ent_prefix(next);
}

void remove_element(uint32_t e) {
  note_removal(e);
  // The owner is not stored in the element. Its name is the first prefix characters of the
  // element's name, and the search skips link and alias entries so that the count and list head
  // are changed in the owning dynarray.
  std::string dyn_name(ent_name(e), ent_prefix(e));
  uint32_t d = 0;
  for (uint32_t c = vs().buckets[var_name_hash(dyn_name)]; c; c = heap_u32(c + kEntHashNext))
    if (ent_prefix(c) == 0 && ent_type(c) == kTypeDynarray && ent_level(c) == ent_level(e) &&
        ent_kind(c) != kKindLink && ent_kind(c) != kKindAlias && dyn_name == ent_name(c)) {
      d = c;
      break;
    }
  if (!d) {
    vm_internal_error(20120);
    return;
  }
  set_count(d, count_of(d) - 1);
  uint32_t prev = heap_u32(e + kEntListPrev), next = heap_u32(e + kEntListNext);
  // The first element's previous link is the dynarray itself, so removing it moves the head
  // instead of a neighbour's next link. In a list C, B, A, removing B joins C to A; removing C
  // makes B the head, with the dynarray as its previous link.
  if (prev == d || prev == 0) set_first_element(d, next);
  else heap_put32(prev + kEntListNext, next);
  if (next) heap_put32(next + kEntListPrev, prev);
  if (count_of(d) == 0) set_first_element(d, 0);
  uint16_t t = ent_type(e);
  if (t != kNoType && t != kTypeText && t != kTypeDate && t != kTypeShort && t != kTypeCurrency &&
      t != kTypeNumber && t != kTypeLogical && t != kTypeLongString)
    vm_internal_error(20121);
  // The value goes first, while the entry still says what it owns, then the entry leaves its hash
  // chain, and its block is freed last because both earlier steps read it.
  release_element_value(e);
  var_chain_remove(e);
  free_entry_block(e);
}

}  // namespace

void array_set_table_ops(const ArrayTableOps* ops) { vm_state().table_ops = ops; }

uint32_t array_serial(uint32_t e) { return heap_u32(e + 8); }

int array_chunk_counts(std::string_view name, int n, int counts[3]) {
  // Each element costs 13 bytes, so a single chunk is used while name, slots and overhead fit
  // within kChunkMax.
  if (name.size() + 13u * static_cast<uint32_t>(n) + kEntryOverhead <= kChunkMax) {
    counts[0] = n;
    return 1;
  }
  if (n <= 10000) {
    // The last chunk takes the remainder of the division: 9999 elements split into 4999 and 5000,
    // and 10001 into 3333, 3333 and 3335.
    counts[0] = n / 2;
    counts[1] = n - n / 2;
    return 2;
  }
  counts[0] = n / 3;
  counts[1] = n / 3;
  counts[2] = n - 2 * (n / 3);
  return 3;
}

// Builds the new array completely before releasing an older variable in its place, so a failed
// allocation returns -4 and leaves the older one standing. var_creation_place may change the
// level, so the adjusted one is used from there on.
int array_create(std::string_view name_in, int n, int16_t level) {
  std::string name = var_upper(name_in);
  int16_t frame;
  uint32_t older = var_creation_place(name, &level, &frame, true);
  // These identify the older entry if it has to be found again. The serial means something for
  // arrays and dynarrays only; other types are matched without it further down.
  uint32_t older_serial = older ? array_serial(older) : 0;
  uint16_t older_type = older ? ent_type(older) : 0;
  int counts[3];
  int k = array_chunk_counts(name, n, counts);
  uint32_t serial = vs().next_serial++;
  // Last chunk first: each is hashed and linked at once, so a compaction
  // during the next allocation moves it with its owners told.
  int before[3] = {0, counts[0], counts[0] + (k > 1 ? counts[1] : 0)};
  // A later allocation that fits at once clears the flag: remember any move.
  bool moved = false;
  for (int i = k - 1; i >= 0; --i) {
    uint32_t e = var_entry_new(name, level, 0, kSlotSize * static_cast<uint32_t>(counts[i]));
    moved = moved || vm_state().code.heap_compacted;
    if (!e) {
      // The chunks made so far are already hashed, so they can be found by serial and freed
      // together.
      if (uint32_t made = find_first_chunk(name, level, serial)) array_free_whole(made);
      return -4;
    }
    heap_put16(e + kEntType, kTypeArray);
    // Each chunk gets the full count n, not its own share, so a bounds check can be made from the
    // first chunk alone.
    set_count(e, n);
    heap_put16(e + 2, 0);
    // With counts 3333, 3333 and 3335 the chunks start after 0, 3333 and 6666 elements, giving the
    // ranges 1 to 3333, 3334 to 6666 and 6667 to 10001.
    heap_put16(e + 4, static_cast<uint16_t>(before[i] + 1));
    heap_put16(e + 6, static_cast<uint16_t>(before[i] + counts[i]));
    heap_put32(e + 8, serial);
    std::memset(heap_ptr(ent_slots(e)), 0, kSlotSize * static_cast<uint32_t>(counts[i]));
    for (int s = 0; s < counts[i]; ++s) slot_flags(ent_slots(e) + static_cast<uint32_t>(s) * kSlotSize) = kSlotFresh;
    set_entry_flag(e, kFlagAssigned, true);
    var_chain_insert(e);
    var_frame_link(e, frame);
  }
  // After a move the older offset may be stale. The new array now has the same name and level, so
  // an older array is told apart from it by its serial and a scalar by its type.
  if (older && moved) {
    older = 0;
    for (uint32_t e = vs().buckets[var_name_hash(name)]; e; e = heap_u32(e + kEntHashNext))
      if (ent_prefix(e) == 0 && name == ent_name(e) && ent_level(e) == level && ent_type(e) == older_type &&
          (older_type != kTypeArray && older_type != kTypeDynarray ? true : array_serial(e) == older_serial)) {
        older = e;
        break;
      }
    vm_state().code.heap_compacted = false;
  }
  if (older) variable_release_entry(older);
  return 0;
}

int dynarray_create(std::string_view name_in, int16_t level) {
  std::string name = var_upper(name_in);
  int16_t frame;
  uint32_t older = var_creation_place(name, &level, &frame, true);
  // Here the older variable goes before the allocation, so no offset has to be kept across it; if
  // the allocation then fails, neither variable exists.
  if (older) variable_release_entry(older);
  uint32_t e = var_entry_new(name, level, 0, 0);
  if (!e) return -4;
  heap_put16(e + kEntType, kTypeDynarray);
  heap_put32(e + 8, vs().next_serial++);
  set_entry_flag(e, kFlagAssigned, true);
  var_chain_insert(e);
  var_frame_link(e, frame);
  return 0;
}

void array_free_whole(uint32_t e) {
  if (ent_type(e) == kTypeArray) {
    uint32_t chunks[3];
    // All chunks are collected before the first is freed, because the search follows the hash
    // links that the loop takes apart.
    int k = chunks_of(e, chunks);
    for (int i = 0; i < k; ++i) {
      uint32_t c = chunks[i];
      uint16_t lo = heap_u16(c + 4), hi = heap_u16(c + 6);
      for (uint32_t s = 0; s + lo <= hi; ++s) release_slot(ent_slots(c) + s * kSlotSize);
      var_chain_remove(c);
      unlink_from_frame(c);
      free_entry_block(c);
    }
    return;
  }
  if (ent_type(e) != kTypeDynarray) {
    vm_internal_error(20122);
    return;
  }
  // A link or alias entry gives up just its own block; the elements stay with the dynarray that
  // owns them.
  bool owns_elements = ent_kind(e) != kKindLink && ent_kind(e) != kKindAlias;
  // The list head is read before the dynarray's block is freed, and each next link before its
  // element is freed. The elements' list links are not repaired on the way, since the whole list
  // goes.
  uint32_t element = first_element(e);
  var_chain_remove(e);
  unlink_from_frame(e);
  free_entry_block(e);
  while (owns_elements && element) {
    uint32_t next = heap_u32(element + kEntListNext);
    release_element_value(element);
    var_chain_remove(element);
    free_entry_block(element);
    element = next;
  }
}

int array_set_element(std::string_view name, int n, int16_t level, int type, const void* value, bool blank) {
  uint32_t first = variable_lookup(name, level);
  if (!first) return -1;
  return array_store_element(&first, n, type, value, blank);
}

// Returns 0, or a code without a range message: -6 for a number outside the array, -4 for no room,
// -8 when the array is gone after a compaction, 1 for a failed scalar write. Type -1 makes the
// element unassigned. The caller's offset in first is updated if the array moves.
int array_store_element(uint32_t* first, int n, int type, const void* value, bool blank) {
  if (n < 1 || n > count_of(*first)) return -6;
  uint32_t slot = slot_of(*first, n);
  if (!slot) {
    vm_internal_error(20116);
    return -6;
  }
  release_slot(slot);
  uint8_t flags = static_cast<uint8_t>(slot_flags(slot) & ~(kSlotBlank | kSlotAssigned));
  if (blank) {
    flags |= kSlotBlank;
  } else if (type == kTypeText) {
    // Allocating the text block can compact the heap, so the name, level and serial are saved to
    // find the array and its slot again.
    std::string name = ent_name(*first), text = static_cast<const char*>(value);
    int16_t level = ent_level(*first);
    uint32_t serial = array_serial(*first);
    uint32_t block = var_text_block_new(text);
    if (!block) return -4;
    if (vm_state().code.heap_compacted) {
      vm_state().code.heap_compacted = false;
      *first = find_first_chunk(name, level, serial);
      if (!*first) {
        code_heap_free_block(block, static_cast<uint32_t>(code_heap_block_size(block)));
        return -8;
      }
      slot = slot_of(*first, n);
    }
    // Block and slot point at each other, so a later move of the text block can be passed on to
    // the slot.
    heap_put32(block + kTextOwner, slot);
    std::memset(heap_ptr(slot), 0, 12);
    heap_put32(slot, block);
  } else if (type != -1) {
    if (var_write_scalar(slot, type, value) != 0) return 1;
  }
  // 63 is the largest value the six type bits hold and stands for no type; shifted left by 2 it is
  // 252, which still fits the byte. The two low flag bits are kept.
  uint8_t t = type == -1 ? 63 : static_cast<uint8_t>(type);
  flags = static_cast<uint8_t>((flags & 0x03) | (t << 2));
  if (type != -1) flags |= kSlotAssigned;
  slot_flags(slot) = flags;
  return 0;
}

// Unlike the store, a number out of range shows message 152, and an unassigned element message 17.
// The caller's buffer must hold 12 bytes, or the whole text with its terminator. A blank element
// still reports its type, with the 12 bytes zeroed.
int array_get_element(uint32_t first, int n, void* out, bool* blank, uint16_t* type) {
  int16_t count = count_of(first);
  if (n < 1 || n > count) {
    vm_message(152, {std::to_string(n), "1", std::to_string(count)});
    return 1;
  }
  uint32_t slot = slot_of(first, n);
  if (!slot) {
    vm_internal_error(20119);
    return 1;
  }
  uint8_t f = slot_flags(slot);
  if (!(f & kSlotAssigned)) {
    vm_message(17, {array_element_name(ent_name(first), n)});
    return 1;
  }
  *type = static_cast<uint16_t>(f >> 2);
  *blank = (f & kSlotBlank) != 0;
  if (*blank) {
    std::memset(out, 0, 12);
    return 0;
  }
  if (*type == kTypeText) {
    const char* t = reinterpret_cast<const char*>(heap_ptr(heap_u32(slot) + kTextData));
    std::memcpy(out, t, std::strlen(t) + 1);
    return 0;
  }
  std::memcpy(out, heap_ptr(slot), var_value_width(*type));
  return 0;
}

// Returns -2 without a message when the name is not a dynarray. The key is put behind the stored
// name, whose length is passed as the prefix so that the two parts can be separated again.
int dynarray_set_element(std::string_view name, std::string_view key, int16_t level, int type, const void* value,
                         bool blank) {
  uint32_t d = variable_lookup(name, level);
  if (!d || ent_type(d) != kTypeDynarray) return -2;
  std::string element = std::string(ent_name(d)) + std::string(key);
  return dynarray_store_element(&d, element, ent_name_len(d), type, value, blank);
}

int dynarray_store_element(uint32_t* dyn, std::string_view element_name, uint8_t prefix, int type,
                           const void* value, bool blank) {
  std::string dyn_name = ent_name(*dyn);
  // The prefix characters of the given name are replaced by the stored dynarray name, and the
  // result is put in upper case: "ITEMSab" with prefix 5 in ITEMS becomes "ITEMSAB".
  std::string name = var_upper(dyn_name + std::string(element_name.substr(prefix)));
  int16_t level = ent_level(*dyn);
  uint32_t serial = array_serial(*dyn);
  std::string text;
  // The text is copied before anything is released or allocated, since the value may lie in the
  // block that this element is about to give up.
  if (type == kTypeText && !blank) text = static_cast<const char*>(value);
  if (name.size() > 255) {
    // The name length is one byte: a key that would pass it is refused.
    vm_message(242);
    return 1;
  }
  uint32_t e = var_table_find_exact(name, level, prefix, -1);
  // Type -1 removes the element; a key that does not exist is not an error and also gives 0.
  if (type == -1) {
    if (e) remove_element(e);
    return 0;
  }
  if (e) {
    release_element_value(e);
    // Marking the element blank keeps it from referring to the value just released: if the new
    // text cannot be allocated, it stays a blank element.
    set_entry_flag(e, kFlagBlank, true);
  } else {
    e = var_entry_new(name, level, prefix, 0);
    if (!e) return -4;
    if (vm_state().code.heap_compacted) {
      *dyn = find_dynarray(dyn_name, level, serial);
      if (!*dyn) {
        vm_internal_error(32002);
        free_entry_block(e);
        return 1;
      }
    }
    set_entry_flag(e, kFlagAssigned, true);
    // This reads back as frame -1: an element is in no frame list and goes away with its dynarray.
    heap_put16(e + kEntFrame, 0xFFFF);
    set_count(*dyn, count_of(*dyn) + 1);
    uint32_t old_first = first_element(*dyn);
    heap_put32(e + kEntListPrev, *dyn);
    // New elements go to the head of the list, so FOREACH visits the newest first and does not
    // meet elements added after it started.
    heap_put32(e + kEntListNext, old_first);
    if (old_first) heap_put32(old_first + kEntListPrev, e);
    set_first_element(*dyn, e);
    var_chain_insert(e);
  }
  if (blank) {
    set_entry_flag(e, kFlagBlank, true);
  } else if (type == kTypeText) {
    uint32_t block = var_text_block_new(text);
    if (!block) return -4;
    if (vm_state().code.heap_compacted) {
      vm_state().code.heap_compacted = false;
      // The allocation may have moved the entry, so it is looked up again by name. If it is gone,
      // the new block has no owner and is freed before -8 is returned.
      e = var_table_find_exact(name, level, prefix, -1);
      *dyn = find_dynarray(dyn_name, level, serial);
      if (!e) {
        code_heap_free_block(block, static_cast<uint32_t>(code_heap_block_size(block)));
        return -8;
      }
      if (!*dyn) {
        vm_internal_error(20118);
        return 1;
      }
    }
    heap_put32(block + kTextOwner, e);
    std::memset(heap_ptr(e), 0, 12);
    heap_put32(e, block);
    set_entry_flag(e, kFlagBlank, false);
  } else {
    if (var_write_scalar(e, type, value) != 0) return 1;
    set_entry_flag(e, kFlagBlank, false);
  }
  heap_put16(e + kEntType, static_cast<uint16_t>(type));
  return 0;
}

int dynarray_get_element(std::string_view name, std::string_view key, int16_t level, void* out, bool* blank,
                         uint16_t* type) {
  uint32_t d = variable_lookup(name, level);
  if (!d || ent_type(d) != kTypeDynarray) return -2;
  std::string element = std::string(ent_name(d)) + std::string(key);
  return dynarray_read_element(d, element, ent_name_len(d), out, blank, type);
}

// A missing element and one without a value both show message 17 and return 1; a blank one
// succeeds with zeroed bytes and its type.
int dynarray_read_element(uint32_t d, std::string_view element_name, uint8_t prefix, void* out, bool* blank,
                          uint16_t* type) {
  std::string name = std::string(ent_name(d)) + std::string(element_name.substr(prefix));
  uint32_t e = var_table_find_exact(name, ent_level(d), prefix, -1);
  if (!e || !(ent_flags(e) & kFlagAssigned) || ent_type(e) == kNoType) {
    vm_message(17, {dynarray_element_name(ent_name(d), element_name.substr(prefix))});
    return 1;
  }
  *type = ent_type(e);
  *blank = (ent_flags(e) & kFlagBlank) != 0;
  if (*blank) {
    std::memset(out, 0, 12);
    return 0;
  }
  return variable_copy_value(e, *type, out) == 0 ? 0 : 1;
}

// A quiet probe: a missing or unassigned element returns -1 and a name that is not a dynarray -2,
// both without a message, so the caller can decide what absence means.
int dynarray_element_if_any(std::string_view name, std::string_view key, int16_t level, void* out, bool* blank,
                            uint16_t* type) {
  uint32_t d = variable_lookup(name, level);
  if (!d || ent_type(d) != kTypeDynarray) return -2;
  const std::string element = var_upper(std::string(ent_name(d)) + std::string(key));
  const uint32_t e = var_table_find_exact(element, ent_level(d), ent_name_len(d), -1);
  if (!e || !(ent_flags(e) & kFlagAssigned) || ent_type(e) == kNoType) return -1;
  *type = ent_type(e);
  *blank = (ent_flags(e) & kFlagBlank) != 0;
  if (*blank) {
    std::memset(out, 0, 12);
    return 0;
  }
  return variable_copy_value(e, *type, out) == 0 ? 0 : 1;
}

// Works on the variable visible at the current procedure level and does nothing when the dynarray
// or key is missing. Going through remove_element keeps an open FOREACH informed.
void dynarray_remove_element(std::string_view name, std::string_view key) {
  uint32_t d = variable_lookup(name, vs().proc_level);
  if (!d || ent_type(d) != kTypeDynarray) return;
  std::string element = var_upper(std::string(ent_name(d)) + std::string(key));
  if (uint32_t e = var_table_find_exact(element, ent_level(d), ent_name_len(d), -1)) remove_element(e);
}

// Forms the name shown in messages, for example A[3].
std::string array_element_name(std::string_view name, int n) {
  return std::string(name) + "[" + std::to_string(n) + "]";
}

// The dynarray counterpart puts the key in quotes, for example A['KEY'].
std::string dynarray_element_name(std::string_view name, std::string_view key) {
  return std::string(name) + "['" + std::string(key) + "']";
}

}  // namespace vm
