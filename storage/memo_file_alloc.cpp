// storage/memo_file_alloc.cpp: allocating and releasing .MB space. Small values
// take 16-byte units of shared blocks found through the free-space lists; large
// ones take runs of whole blocks. Layouts: memo_file_layout.cpp.
#include <algorithm>
#include <cstring>

#include "storage/memo_file_internal.h"

namespace storage {

using platform::Code;
using platform::Status;

namespace {

// Shared tables may have been changed by another user since our last look.
Status memo_reload_if_shared(MemoFile* f) { return f->shared ? memo_index_load(f) : Status{}; }

// Takes the number from bytes 3 and 4 of block 0 and leaves the next one there in the in-memory
// copy, so memo_alloc must save the index afterwards. The 16-bit counter wraps from 65535 to 0.
// Unshared files skip the counter and give every value 1.
uint16_t memo_next_modification(MemoFile* f) {
  if (!f->shared) return 1;
  uint8_t* b = f->lists[0].data();
  uint16_t m = memo_get16(b + 3);
  memo_put16(b + 3, static_cast<uint16_t>(m + 1));
  return m;
}

// Removes shared entry i: the lowest one moves into its place.
void memo_remove_shared(MemoList& l, uint32_t i) {
  // Shared entries fill the list without gaps from lowest() to its end. Filling the hole with the
  // lowest entry keeps that true at the cost of order, so an index held for another entry may be
  // stale after this call.
  const uint16_t lo = l.lowest();
  if (i != lo) l.set(i, l.get(lo));
  l.clear(lo);
  l.set_lowest(lo + 1u);
}

// Run entries grow up from index 0 and shared entries grow down from the end, so a list is full
// when the two meet. The test for lowest() above 0 comes first because lowest() - 1 would
// otherwise wrap.
bool memo_list_has_room(const MemoList& l) {
  return l.lowest() > 0 && l.get(l.lowest() - 1u).kind == kEntryEmpty;
}

// Finds a shared block with u free units; takes them. *pos is the block.
bool memo_find_shared_space(MemoFile* f, uint32_t u, uint32_t* pos) {
  for (size_t li = 0; li < f->lists.size(); ++li) {
    MemoList l = memo_list(f, li);
    auto take = [&](uint32_t i) {
      MemoEntry e = l.get(i);
      // Entries count free units, not bytes. An entry with 100 free units that gives 7 is left
      // with 93; one that reaches 0 is dropped from the index below.
      if (e.kind != kEntryShared || e.count < u) return false;
      *pos = e.pos;
      e.count = static_cast<uint16_t>(e.count - u);
      l.set(i, e);
      l.set_hint(i);
      if (e.count == 0) memo_remove_shared(l, i);
      return true;
    };
    // The entry used last is tried first. A removal can raise lowest() above the hint, so the hint
    // must be checked against both ends of the shared range before it is used.
    if (l.hint() < l.capacity() && l.hint() >= l.lowest() && take(l.hint())) return true;
    for (uint32_t i = l.lowest(); i < l.capacity(); ++i)
      if (take(i)) return true;
  }
  return false;
}

// Appends an empty index block at the end of the file and chains it.
Status memo_add_index_block(MemoFile* f) {
  uint32_t at = 0;
  if (Status s = memo_append_block(f, &at); !s.ok()) return s;
  std::vector<uint8_t> b(kMemoBlock, 0);
  b[0] = kMemoIndex;
  memo_put16(&b[1], 1);
  memo_put16(&b[3], kMemoIndexCapacity);
  memo_put16(&b[9], kMemoIndexCapacity);
  b[17] = 1;
  // This must be fetched before the push_back, while size() - 1 still names the old last list,
  // whose next link has to point at the new block.
  MemoList prev = memo_list(f, f->lists.size() - 1);
  prev.set_next(at);
  f->lists.push_back(std::move(b));
  // lists and list_pos run in parallel: entry li of one describes entry li of the other, so both
  // must grow together.
  f->list_pos.push_back(at);
  return {};
}

// Index of the first list with room for another entry, adding one when none.
Status memo_list_with_room(MemoFile* f, size_t* out) {
  for (size_t li = 0; li < f->lists.size(); ++li) {
    if (memo_list_has_room(memo_list(f, li))) {
      *out = li;
      return {};
    }
  }
  if (Status s = memo_add_index_block(f); !s.ok()) return s;
  *out = f->lists.size() - 1;
  return {};
}

// Number of run entries at the bottom of a list.
uint32_t memo_run_count(const MemoList& l) {
  // Relies on run entries being packed from index 0: counting stops at the first entry of another
  // kind, and a gap would hide the runs behind it.
  uint32_t n = 0;
  while (n < l.lowest() && l.get(n).kind == kEntryRun) ++n;
  return n;
}

// A new shared block with 235 - u free units recorded in the index.
Status memo_new_shared_block(MemoFile* f, uint32_t u, uint32_t* pos) {
  size_t li = 0;
  // A place for the entry is secured before a block is taken, so a block is not taken that the
  // index cannot record.
  if (Status s = memo_list_with_room(f, &li); !s.ok()) return s;
  MemoList l = memo_list(f, li);
  const uint32_t runs = memo_run_count(l);
  if (runs == 0) {
    if (Status s = memo_append_block(f, pos); !s.ok()) return s;
  } else {
    // The block comes from the front of this list's last run; runs in other lists are not looked
    // at. A run of 3 blocks at 0x5000 yields 0x5000 and becomes 2 blocks at 0x6000. Using the last
    // run means that clearing a used-up entry leaves no gap among the runs.
    MemoEntry r = l.get(runs - 1);
    *pos = r.pos;
    if (r.count == 1) {
      l.clear(runs - 1);
    } else {
      r.pos += kMemoBlock;
      r.count = static_cast<uint16_t>(r.count - 1);
      l.set(runs - 1, r);
    }
  }
  l = memo_list(f, li);
  const uint32_t at = l.lowest() - 1u;
  l.set(at, MemoEntry{kEntryShared, *pos, static_cast<uint16_t>(kMemoUnits - u)});
  l.set_lowest(at);
  return {};
}

// One 5-byte record of the slot table at byte 12 of a shared block. first is the starting 16-byte
// unit, with 0 meaning a free slot, and last_bytes is how many bytes of the final unit are used, 1
// to 16. The 64 records end at byte 331, below unit 21 at byte 336.
struct Slot {
  uint8_t first, units;
  uint16_t modification;
  uint8_t last_bytes;
};
Slot slot_get(const uint8_t* b, uint32_t i) {
  const uint8_t* p = b + 12 + 5 * i;
  return Slot{p[0], p[1], memo_get16(p + 2), p[4]};
}
void slot_set(uint8_t* b, uint32_t i, const Slot& s) {
  uint8_t* p = b + 12 + 5 * i;
  p[0] = s.first;
  p[1] = s.units;
  memo_put16(p + 2, s.modification);
  p[4] = s.last_bytes;
}

// Moves the used values down so they follow each other from unit 21.
void memo_pack_block(uint8_t* b) {
  // Slot numbers stay as they are and just their first units change, because references held in
  // records name the slot. Values of 3 units at 30 and 2 units at 40 move to 21 and 24.
  uint32_t order[kMemoSlots];
  uint32_t n = 0;
  for (uint32_t i = 0; i < kMemoSlots; ++i)
    if (slot_get(b, i).first != 0) order[n++] = i;
  // Moving in order of position means each value goes down or stays, and cannot overwrite one that
  // has yet to move. A value may still overlap its own old place, hence memmove.
  std::sort(order, order + n, [&](uint32_t x, uint32_t y) { return slot_get(b, x).first < slot_get(b, y).first; });
  uint32_t next = kMemoFirstUnit;
  for (uint32_t k = 0; k < n; ++k) {
    Slot s = slot_get(b, order[k]);
    std::memmove(b + kMemoUnit * next, b + kMemoUnit * s.first, kMemoUnit * s.units);
    s.first = static_cast<uint8_t>(next);
    slot_set(b, order[k], s);
    next += s.units;
  }
  // Byte 11 marks that freed values have left holes; memo_free sets it and the next allocation in
  // the block packs and clears it.
  b[11] = 0;
}

// Finds the list and index of the shared entry for a block, if any.
bool memo_find_shared_entry(MemoFile* f, uint32_t pos, size_t* li_out, uint32_t* i_out) {
  // A linear search through every list. Not finding an entry is normal for a block with no free
  // units or no free slot, since such blocks are taken out of the index.
  for (size_t li = 0; li < f->lists.size(); ++li) {
    MemoList l = memo_list(f, li);
    for (uint32_t i = l.lowest(); i < l.capacity(); ++i) {
      MemoEntry e = l.get(i);
      if (e.kind == kEntryShared && e.pos == pos) {
        *li_out = li;
        *i_out = i;
        return true;
      }
    }
  }
  return false;
}

// Checks that a shared block's slots lie inside its data area and agree.
Status memo_check_shared(MemoFile* f, const uint8_t* b, int number) {
  if (b[0] != kMemoShared) return memo_fail(f, number, Code::Corrupt, "memo block is not a shared block");
  // One mark per unit of the block, so two slots claiming the same unit are caught. Packing and
  // reading copy by these slot values, so they must be in range before either happens.
  uint8_t owner[256] = {};
  for (uint32_t i = 0; i < kMemoSlots; ++i) {
    Slot s = slot_get(b, i);
    if (s.first == 0) continue;
    if (s.first < kMemoFirstUnit || s.units == 0 || s.first + s.units > 256u || s.last_bytes == 0 ||
        s.last_bytes > kMemoUnit)
      return memo_fail(f, number, Code::Corrupt, "memo slot outside the block's data area");
    for (uint32_t u = s.first; u < s.first + s.units; ++u) {
      if (owner[u]) return memo_fail(f, number, Code::Corrupt, "memo slots overlap");
      owner[u] = 1;
    }
  }
  return {};
}

// Units taken by values, holes excluded. memo_free calls this after clearing the slot, so the
// freed value no longer counts.
uint32_t memo_used_units(const uint8_t* b) {
  uint32_t used = 0;
  for (uint32_t i = 0; i < kMemoSlots; ++i)
    if (slot_get(b, i).first != 0) used += slot_get(b, i).units;
  return used;
}

// Rounds up to whole units: 100 bytes need 7 units, and 2032 bytes need 127.
uint32_t memo_units_for(uint32_t length) { return (length + kMemoUnit - 1) / kMemoUnit; }

// Reserves units and a slot in a shared block and writes the block's slot table, not the value's
// bytes. The index entry has already been reduced by the time the block is read.
Status memo_alloc_small(MemoFile* f, uint32_t length, BlobRef* ref) {
  const uint32_t u = memo_units_for(length);
  uint32_t pos = 0;
  bool fresh = false;
  if (!memo_find_shared_space(f, u, &pos)) {
    if (Status s = memo_new_shared_block(f, u, &pos); !s.ok()) return s;
    fresh = true;
  }
  std::vector<uint8_t> b(kMemoBlock, 0);
  // A new block is built from zeros instead of being read, since a block taken from a free run
  // still holds old contents.
  if (fresh) {
    b[0] = kMemoShared;
    memo_put16(&b[1], 1);
  } else {
    if (Status s = memo_read_block(f, pos, b.data(), 7124); !s.ok()) return s;
    if (Status s = memo_check_shared(f, b.data(), 7124); !s.ok()) return s;
  }
  // The entry counts free units wherever they lie, but a value needs them in one stretch. Packing
  // gathers them all behind the last value.
  if (b[11]) memo_pack_block(b.data());
  uint32_t end = kMemoFirstUnit, slot = kMemoSlots, used_slots = 0;
  for (uint32_t i = 0; i < kMemoSlots; ++i) {
    Slot s = slot_get(b.data(), i);
    if (s.first == 0) {
      // Later free slots replace earlier ones, so the highest-numbered one is used; a new block
      // starts with slot 63.
      slot = i;
    } else {
      end = std::max<uint32_t>(end, s.first + s.units);
      ++used_slots;
    }
  }
  if (slot == kMemoSlots) return memo_fail(f, 7125, Code::Corrupt, "memo shared block has no free slot");
  if (end + u > 256) return memo_fail(f, 7125, Code::Corrupt, "memo shared block has fewer free units than its entry says");
  // A 100-byte value gets 7 units with 4 bytes in the last; a 96-byte value gets 6 units with 16
  // in the last, not 0.
  slot_set(b.data(), slot,
           Slot{static_cast<uint8_t>(end), static_cast<uint8_t>(u), ref->modification,
                static_cast<uint8_t>(length % kMemoUnit == 0 ? kMemoUnit : length % kMemoUnit)});
  // A block that can take no more values must leave the index. With the data area full, the entry
  // may already have gone when its count reached 0, so its absence is accepted. With the slots
  // used up but units left, the entry must still exist.
  if (used_slots + 1 == kMemoSlots || end + u == 256) {
    size_t li = 0;
    uint32_t i = 0;
    if (memo_find_shared_entry(f, pos, &li, &i)) {
      MemoList l = memo_list(f, li);
      memo_remove_shared(l, i);
    } else if (end + u != 256) {
      return memo_fail(f, 7126, Code::Corrupt, "memo shared block missing from the free-space index");
    }
  }
  // Computed after the last change to the block, as the sums would otherwise not match what is
  // written.
  memo_block_checksum(b.data());
  if (Status s = memo_write_block(f, pos, b.data(), 7124); !s.ok()) return s;
  // Blocks start at multiples of 4096, so the low byte is free for the slot: block 0x3000 with
  // slot 63 gives 0x303F.
  ref->location = pos | slot;
  return {};
}

// Takes n blocks from the first free run that holds them.
bool memo_take_run(MemoFile* f, uint32_t n, uint32_t* pos) {
  // First fit across all lists. Two blocks taken from a run of 5 at 0x8000 give 0x8000 and leave 3
  // blocks at 0xA000.
  for (size_t li = 0; li < f->lists.size(); ++li) {
    MemoList l = memo_list(f, li);
    const uint32_t runs = memo_run_count(l);
    for (uint32_t i = 0; i < runs; ++i) {
      MemoEntry e = l.get(i);
      if (e.count < n) continue;
      *pos = e.pos;
      if (e.count == n) {
        // An entry used up is closed over by shifting the later runs down, because memo_run_count
        // stops at the first gap.
        for (uint32_t k = i; k + 1 < runs; ++k) l.set(k, l.get(k + 1));
        l.clear(runs - 1);
      } else {
        e.pos += n * kMemoBlock;
        e.count = static_cast<uint16_t>(e.count - n);
        l.set(i, e);
      }
      return true;
    }
  }
  return false;
}

Status memo_alloc_run(MemoFile* f, uint32_t length, BlobRef* ref) {
  // The 9-byte head shares the first block with the data: 4087 bytes fit in one block, 4088 need
  // two. The length limit in memo_alloc keeps this within the 16-bit count.
  const uint32_t n = (length + kMemoRunHead + kMemoBlock - 1) / kMemoBlock;
  uint32_t pos = 0;
  if (!memo_take_run(f, n, &pos)) {
    // Blocks are added one by one at the end of the file, so they follow each other and the first
    // position stands for the run.
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t at = 0;
      if (Status s = memo_append_block(f, &at); !s.ok()) return s;
      if (k == 0) pos = at;
    }
  }
  std::vector<uint8_t> b(kMemoBlock, 0);
  b[0] = kMemoRun;
  memo_put16(&b[1], n);
  memo_put32(&b[3], length);
  memo_put16(&b[7], ref->modification);
  if (Status s = memo_write_block(f, pos, b.data(), 7123); !s.ok()) return s;
  // The low byte 0xFF tells a run from a shared value, whose slot is 0 to 63.
  ref->location = pos | kMemoRunSlot;
  return {};
}

// Returns n free blocks at pos to the runs, joining a run that ends there.
Status memo_add_run(MemoFile* f, uint32_t pos, uint32_t n) {
  for (size_t li = 0; li < f->lists.size(); ++li) {
    MemoList l = memo_list(f, li);
    const uint32_t runs = memo_run_count(l);
    for (uint32_t i = 0; i < runs; ++i) {
      MemoEntry e = l.get(i);
      // Joins just to a run that ends exactly at pos; a free run starting right after the returned
      // blocks stays separate. The size limit keeps the joined count within 16 bits.
      if (e.pos + e.count * kMemoBlock == pos && e.count + n <= kMemoMaxRunBlocks) {
        e.count = static_cast<uint16_t>(e.count + n);
        l.set(i, e);
        return {};
      }
    }
  }
  for (size_t li = 0;; ++li) {
    if (li == f->lists.size())
      if (Status s = memo_add_index_block(f); !s.ok()) return s;
    MemoList l = memo_list(f, li);
    const uint32_t runs = memo_run_count(l);
    // The new entry goes directly above the existing runs, which keeps them packed from index 0.
    // When no list has a place, an index block is added and tried in the same pass.
    if (runs < l.lowest()) {
      if (l.get(runs).kind != kEntryEmpty) return memo_fail(f, 7129, Code::Corrupt, "memo run entry place not empty");
      l.set(runs, MemoEntry{kEntryRun, pos, static_cast<uint16_t>(n)});
      return {};
    }
  }
}

// Gives u units back to a shared block that still holds `used` units.
Status memo_return_units(MemoFile* f, uint32_t pos, uint32_t used) {
  size_t li = 0;
  uint32_t i = 0;
  if (used == 0) {
    // The shared entry goes before the block joins the free runs; otherwise the same block could
    // be handed out both as shared space and as part of a run.
    if (memo_find_shared_entry(f, pos, &li, &i)) {
      MemoList l = memo_list(f, li);
      memo_remove_shared(l, i);
    }
    return memo_add_run(f, pos, 1);
  }
  if (memo_find_shared_entry(f, pos, &li, &i)) {
    MemoList l = memo_list(f, li);
    MemoEntry e = l.get(i);
    // The count is worked out from what the block holds, not added to the old one: 30 used units
    // leave 205 free.
    e.count = static_cast<uint16_t>(kMemoUnits - used);
    l.set(i, e);
    return {};
  }
  // The block had no entry because it was full or out of slots; now that it has space again it is
  // put back in the index.
  if (Status s = memo_list_with_room(f, &li); !s.ok()) return s;
  MemoList l = memo_list(f, li);
  const uint32_t at = l.lowest() - 1u;
  l.set(at, MemoEntry{kEntryShared, pos, static_cast<uint16_t>(kMemoUnits - used)});
  l.set_lowest(at);
  return {};
}

}  // namespace

// Reserves space under the file lock. ref is filled along the way, so after a failure it can hold
// a length and modification number without a valid location.
Status memo_alloc(MemoFile* f, uint32_t length, BlobRef* ref) {
  if (length == 0 || length > kMemoMaxLength) return memo_fail(f, 7123, Code::Invalid, "memo value length out of range");
  MemoLock held(f, kMemoFileLockOffset);
  if (Status s = held.take(7093); !s.ok()) return s;
  // Must follow the lock: lists read earlier could be changed by another user before the lock is
  // held.
  if (Status s = memo_reload_if_shared(f); !s.ok()) return s;
  ref->length = length;
  // Set before the space is taken, because both allocation paths copy ref->modification into the
  // slot or run head.
  ref->modification = memo_next_modification(f);
  // A value of 2032 bytes still goes to a shared block; one of 2033 gets a run, here of one block.
  Status s = length <= kMemoSmallMax ? memo_alloc_small(f, length, ref) : memo_alloc_run(f, length, ref);
  if (!s.ok()) return s;
  return memo_index_save(f);
}

// Releases on every way out of the holder's scope, including early error returns, but only when
// take really locked.
MemoLock::~MemoLock() {
  if (held_) f_->dev.unlock(f_->dev.ctx, offset_);
}

Status MemoLock::take(int number) {
  // Succeeds without locking when the file is not shared, the device has no lock call, or the
  // offset is 0, the answer memo_value_lock_offset gives for runs. held_ then stays false and
  // nothing is unlocked.
  if (!f_->shared || !f_->dev.lock || offset_ == 0) return {};
  if (!f_->dev.lock(f_->dev.ctx, offset_))
    return memo_fail(f_, number, Code::Locked,
                     offset_ == kMemoFileLockOffset ? "memo file is locked by another user"
                                                    : "memo value is locked by another user");
  held_ = true;
  return {};
}

uint32_t memo_value_lock_offset(const BlobRef& ref) {
  // Dividing by 1024 drops the slot, so all values of one shared block use the same lock byte:
  // location 0x3005 gives 12 and offset 0xFFFFFFF1. The result is at most 0xFFFFFFFD, which keeps
  // it apart from the file lock.
  return blob_ref_slot(ref) == kMemoRunSlot ? 0 : 0xFFFFFFFDu - ref.location / 1024u;
}

// Checks a reference against the block it names and leaves that block in `block` for the caller,
// which memo_free goes on to edit.
Status memo_check_ref(MemoFile* f, const BlobRef& ref, uint8_t* block, int number) {
  const uint32_t pos = blob_ref_block(ref);
  // Position 0 is the file's header block, so no value can live there.
  if (pos == 0 || ref.length == 0 || ref.length > kMemoMaxLength)
    return memo_fail(f, number, Code::Corrupt, "memo reference location or length impossible");
  if (Status s = memo_read_block(f, pos, block, number); !s.ok()) return s;
  if (blob_ref_slot(ref) == kMemoRunSlot) {
    if (block[0] != kMemoRun) return memo_fail(f, 158, Code::Corrupt, "memo reference names a block that is not a run");
    const uint32_t n = memo_get16(block + 1);
    // Length, block count and the end of the run must all agree with the reference. A 5000-byte
    // value needs n = 2, and a run at block 7 then requires last_block to be at least 8.
    if (memo_get32(block + 3) != ref.length || ref.length <= kMemoSmallMax ||
        n != (ref.length + kMemoRunHead + kMemoBlock - 1) / kMemoBlock ||
        pos / kMemoBlock + n - 1 > f->last_block)
      return memo_fail(f, 158, Code::Corrupt, "memo run head does not match its reference");
    return {};
  }
  // Must come before slot_get, which does no range check and would read past the 64 records.
  if (blob_ref_slot(ref) >= kMemoSlots) return memo_fail(f, 983, Code::Corrupt, "memo slot number out of range");
  if (Status s = memo_check_shared(f, block, 7133); !s.ok()) return s;
  Slot sl = slot_get(block, blob_ref_slot(ref));
  // The same split as when the value was stored: 32 bytes give 2 units with 16 in the last, 33
  // give 3 units with 1.
  if (sl.first == 0 || ref.length > kMemoSmallMax || memo_units_for(ref.length) != sl.units ||
      (ref.length - 1) % kMemoUnit + 1 != sl.last_bytes)
    return memo_fail(f, 977, Code::Corrupt, "memo slot does not match its reference");
  return {};
}

uint32_t memo_slot_first_unit(const uint8_t* block, uint8_t slot) { return slot_get(block, slot).first; }

Status memo_free(MemoFile* f, BlobRef* ref) {
  // A blank or inline value owns no .MB space, so clearing the reference is all there is to do,
  // with no lock or file access.
  if (blob_ref_block(*ref) == 0) {
    *ref = BlobRef{};
    return {};
  }
  MemoLock held(f, kMemoFileLockOffset);
  if (Status s = held.take(7127); !s.ok()) return s;
  if (Status s = memo_reload_if_shared(f); !s.ok()) return s;
  std::vector<uint8_t> b(kMemoBlock);
  // The check runs before anything is changed, so a reference that does not match its block cannot
  // release another value's space.
  if (Status s = memo_check_ref(f, *ref, b.data(), 7128); !s.ok()) return s;
  const uint32_t pos = blob_ref_block(*ref);
  if (blob_ref_slot(*ref) == kMemoRunSlot) {
    const uint32_t n = memo_get16(&b[1]);
    // Only the head block is rewritten; the count read above is what returns the remaining blocks
    // of the run.
    b[0] = kMemoFree;
    memo_put16(&b[7], 0);
    if (Status s = memo_write_block(f, pos, b.data(), 158); !s.ok()) return s;
    if (Status s = memo_add_run(f, pos, n); !s.ok()) return s;
  } else {
    // The freed units stay where they are as a hole; the values around them move at the next
    // allocation in this block.
    b[11] = 1;
    slot_set(b.data(), blob_ref_slot(*ref), Slot{0, 0, 0, 0});
    memo_block_checksum(b.data());
    if (Status s = memo_write_block(f, pos, b.data(), 7128); !s.ok()) return s;
    if (Status s = memo_return_units(f, pos, memo_used_units(b.data())); !s.ok()) return s;
  }
  // The reference is cleared after the index is saved, so a failure in any step leaves the
  // caller's copy as it was.
  if (Status s = memo_index_save(f); !s.ok()) return s;
  *ref = BlobRef{};
  return {};
}

}  // namespace storage
