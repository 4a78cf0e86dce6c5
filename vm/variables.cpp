// vm/variables.cpp: the name tables, scope rules and entry life of ZIR
// variables. Entry layout: vm/var_entry_internal.h. Names handed in may lie
// in the code heap, and any allocation may move it, so every routine that
// allocates works on its own copy of the name and the text value.
#include "vm/variables.h"

#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <string>
#include <vector>

#include "vm/arrays.h"
#include "vm/frames.h"
#include "vm/swap_file.h"
#include "vm/text_handle.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/var_entry_internal.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = fold(c);
  return u;
}

VariableState& vs() { return vm_state().vars; }

std::vector<uint32_t>& table_of(uint8_t prefix) { return prefix ? vs().element_buckets : vs().buckets; }

bool level_matches(uint32_t e, int16_t level, uint8_t prefix) {
  if (level == -1) return true;
  return prefix ? ent_level(e) == level : ent_level(e) >= level;
}

// The width of a scalar's native value in an entry or slot.
uint32_t value_width(int type) {
  switch (type) {
    case kTypeDate: return 4;
    case kTypeShort:
    case kTypeLogical: return 2;
    case kTypeCurrency:
    case kTypeNumber: return 8;
    case kTypeLongString: return 12;
    default: return 0;
  }
}

// Copies a scalar of width w (value_width); false for width 0. Every read
// and write of a number passes here: each width is a copy of its own size
// rather than a call.
bool copy_value_bytes(void* to, const void* from, uint32_t w) {
  switch (w) {
    case 2: std::memcpy(to, from, 2); return true;
    case 4: std::memcpy(to, from, 4); return true;
    case 8: std::memcpy(to, from, 8); return true;
    case 12: std::memcpy(to, from, 12); return true;
    default: return false;
  }
}

bool is_array_type(uint16_t t) { return t == kTypeArray || t == kTypeDynarray; }

void set_flag(uint32_t e, int16_t bit, bool on) {
  int16_t f = ent_flags(e);
  ent_set_flags(e, static_cast<int16_t>(on ? (f | bit) : (f & ~bit)));
}

const char* alias_target(uint32_t e) { return ent_name(e) + ent_name_len(e) + 1; }

// Frees an entry's text block or swap block, leaving the entry itself.
void release_value(uint32_t e) {
  uint16_t t = ent_type(e);
  int16_t f = ent_flags(e);
  if (t == kTypeText && (f & kFlagAssigned) && !(f & kFlagBlank)) {
    uint32_t block = heap_u32(e);
    code_heap_free_block(block, static_cast<uint32_t>(code_heap_block_size(block)));
    heap_put32(e, 0);
  } else if (t == kTypeLongString && (f & kFlagAssigned) && !(f & kFlagBlank)) {
    if (swapfile_free(static_cast<int32_t>(heap_u32(e)), heap_u32(e + 4) + heap_u32(e + 8)) != 0)
      vm_internal_error(20108);
  }
}

}  // namespace

std::string var_upper(std::string_view s) { return upper(s); }
uint32_t var_value_width(int type) { return value_width(type); }

uint32_t var_text_block_new(const std::string& text) {
  uint32_t size = static_cast<uint32_t>(text.size()) + kTextOverhead;
  uint32_t block = code_heap_alloc(&size, kTagText);
  if (block) std::memcpy(heap_ptr(block + kTextData), text.c_str(), text.size() + 1);
  return block;
}

// Stores a value into a value area whose block stays put (no allocation).
int var_write_scalar(uint32_t e, int type, const void* value) {
  uint32_t w = value_width(type);
  if (w == 0) {
    vm_internal_error(20100);
    return 1;
  }
  std::memset(heap_ptr(e), 0, 12);
  if (type == kTypeLogical) {
    // A logical comes as its low byte and is kept as a 2-byte value.
    heap_put16(e, *static_cast<const uint8_t*>(value));
  } else {
    (void)copy_value_bytes(heap_ptr(e), value, w);
  }
  return 0;
}


bool name_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

uint8_t var_name_hash(std::string_view name) {
  uint16_t sum = 0;
  for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<int8_t>(fold(c)));
  // A negative sum is widened with its sign, then divided unsigned.
  uint32_t widened = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(sum)));
  // Every reference hashes its name: a power-of-two count (the default)
  // takes the same remainder by a mask instead of a division.
  const uint32_t count = vm_state().config.bucket_count;
  return static_cast<uint8_t>((count & (count - 1)) == 0 ? widened & (count - 1) : widened % count);
}

void variables_reset() {
  VmState& s = vm_state();
  VariableState& v = s.vars;
  v = VariableState{};
  v.buckets.assign(s.config.bucket_count, 0);
  v.element_buckets.assign(s.config.bucket_count, 0);
  v.chain_generation.assign(2 * size_t(s.config.bucket_count), 1u);
  v.chain_changes.assign(v.chain_generation.size(), ChainChange{});
  v.retval_bucket = var_name_hash("RETVAL");
}

int variables_push_base_frame() {
  int f = frame_push(kFrameBase, 0, 1, 0xFFFF);
  if (f >= 0) vs().proc_frame_base = static_cast<int16_t>(f);
  return f;
}

namespace {

uint16_t chain_index(uint8_t bucket, uint8_t prefix) {
  return static_cast<uint16_t>(prefix ? vs().buckets.size() + bucket : bucket);
}

// A chain changed: the searches remembered over it are stale.
void chain_changed(uint8_t bucket, uint8_t prefix) {
  VariableState& v = vs();
  if (++v.generation == 0) {
    // Wrapped: no memo made before may look current again.
    for (FindMemo& m : v.find_memo) m.generation = 0;
    for (SiteMemo& m : v.site_memo) m.generation = 0;
    std::fill(v.chain_generation.begin(), v.chain_generation.end(), 1u);
    for (ChainChange& c : v.chain_changes) c.after = 0;
    v.generation = 2;
  }
  const uint16_t i = chain_index(bucket, prefix);
  if (i < v.chain_generation.size()) v.chain_generation[i] = v.generation;
}

bool same_bytes(const char* a, const char* b, uint8_t n) {
  for (uint8_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// Entry e left its chain from between prev and next: remembered, so that
// the same entry made again there takes back the chain's generation from
// before it left (chain_joined). Names longer than a memo's are not.
void chain_left(uint8_t bucket, uint32_t e, uint32_t prev, uint32_t next) {
  VariableState& v = vs();
  const uint8_t prefix = ent_prefix(e);
  const uint16_t i = chain_index(bucket, prefix);
  const uint32_t before = i < v.chain_generation.size() ? v.chain_generation[i] : 0, counter = v.generation;
  chain_changed(bucket, prefix);
  if (i >= v.chain_changes.size()) return;
  ChainChange& last = v.chain_changes[i];
  const uint8_t len = ent_name_len(e);
  // A wrapped count forgot every generation handed out before: none may
  // come back.
  if (len > kFindMemoName || v.generation < counter) {
    last.after = 0;
    return;
  }
  last.before = before;
  last.after = v.chain_generation[i];
  last.entry = e;
  last.prev = prev;
  last.next = next;
  last.level = ent_level(e);
  last.prefix = prefix;
  last.len = len;
  const char* name = ent_name(e);
  for (uint8_t k = 0; k < len; ++k) last.name[k] = name[k];
}

// Entry e joins its chain between prev and next. When it is the entry that
// last left that chain, from that place, with the same name, level and
// prefix, and nothing else changed the chain since, the chain is as it was
// before it left and takes that generation back; otherwise it draws a new
// one.
void chain_joined(uint8_t bucket, uint32_t e, uint32_t prev, uint32_t next) {
  VariableState& v = vs();
  const uint8_t prefix = ent_prefix(e);
  const uint16_t i = chain_index(bucket, prefix);
  if (i < v.chain_changes.size() && i < v.chain_generation.size()) {
    ChainChange& last = v.chain_changes[i];
    if (last.after && last.after == v.chain_generation[i] && last.entry == e && last.prev == prev &&
        last.next == next && last.level == ent_level(e) && last.prefix == prefix && last.len == ent_name_len(e) &&
        same_bytes(last.name, ent_name(e), last.len)) {
      v.chain_generation[i] = last.before;
      last.after = 0;
      return;
    }
  }
  chain_changed(bucket, prefix);
}

}  // namespace

void var_chain_insert(uint32_t e) {
  std::vector<uint32_t>& heads = table_of(ent_prefix(e));
  uint8_t b = var_name_hash(ent_name(e));
  heap_put16(e + kEntBucket, b);
  uint32_t prev = 0, cur = heads[b];
  while (cur && ent_level(cur) > ent_level(e)) {
    prev = cur;
    cur = heap_u32(cur + kEntHashNext);
  }
  chain_joined(b, e, prev, cur);
  heap_put32(e + kEntHashPrev, prev);
  heap_put32(e + kEntHashNext, cur);
  if (prev) heap_put32(prev + kEntHashNext, e); else heads[b] = e;
  if (cur) heap_put32(cur + kEntHashPrev, e);
}

void var_chain_remove(uint32_t e) {
  std::vector<uint32_t>& heads = table_of(ent_prefix(e));
  uint32_t prev = heap_u32(e + kEntHashPrev), next = heap_u32(e + kEntHashNext);
  uint16_t b = heap_u16(e + kEntBucket);
  chain_left(static_cast<uint8_t>(b), e, prev, next);
  if (prev) heap_put32(prev + kEntHashNext, next);
  else if (b < heads.size() && heads[b] == e) heads[b] = next;
  if (next) heap_put32(next + kEntHashPrev, prev);
  heap_put32(e + kEntHashPrev, 0);
  heap_put32(e + kEntHashNext, 0);
}

void var_frame_link(uint32_t e, int16_t frame) {
  if (!cell_is_frame(frame)) {
    vm_internal_error(20101);
    return;
  }
  uint32_t head = frame_private_head(frame);
  heap_put32(e + kEntListPrev, 0);
  heap_put32(e + kEntListNext, head);
  if (head) heap_put32(head + kEntListPrev, e);
  frame_set_private_head(frame, e);
  heap_put16(e + kEntFrame, static_cast<uint16_t>(frame));
}

void var_frame_unlink(uint32_t e) {
  int16_t frame = ent_frame(e);
  if (!cell_is_frame(frame)) {
    vm_internal_error(20106);
    return;
  }
  uint32_t prev = heap_u32(e + kEntListPrev), next = heap_u32(e + kEntListNext);
  if (prev) {
    heap_put32(prev + kEntListNext, next);
  } else if (frame_private_head(frame) == e) {
    frame_set_private_head(frame, next);
  } else {
    vm_internal_error(20110);
    return;
  }
  if (next) heap_put32(next + kEntListPrev, prev);
  heap_put32(e + kEntListPrev, 0);
  heap_put32(e + kEntListNext, 0);
}

uint32_t var_entry_new(std::string_view name, int16_t level, uint8_t prefix, uint32_t extra) {
  std::string n = upper(name);
  uint32_t size = static_cast<uint32_t>(n.size()) + kEntryOverhead + extra;
  uint32_t e = code_heap_alloc(&size, kTagEntry);
  if (!e) return 0;
  heap_put16(e + kEntType, kNoType);
  *heap_ptr(e + kEntNameLen) = static_cast<uint8_t>(n.size());
  *heap_ptr(e + kEntPrefix) = prefix;
  heap_put16(e + kEntLevel, static_cast<uint16_t>(level));
  heap_put16(e + kEntFrame, static_cast<uint16_t>(vm_state().stack.frame_top));
  std::memcpy(heap_ptr(e + kEntName), n.c_str(), n.size() + 1);
  return e;
}

namespace {

// The memo slot of a search: its first, second and last bytes, length and
// level, mixed so that short names spread over the slots.
uint32_t memo_slot_of(std::string_view name, int16_t level, uint8_t prefix) {
  const auto* b = reinterpret_cast<const uint8_t*>(name.data());
  const size_t n = name.size();
  uint32_t h = b[0] | uint32_t(b[n > 1 ? 1 : 0]) << 8 | uint32_t(b[n - 1]) << 16 | uint32_t(n) << 24;
  h ^= uint32_t(uint16_t(level)) * 0x85EBCA6Bu ^ prefix;
  static_assert(kFindMemoSlots == 64, "the mix keeps six bits");
  return (h * 0x9E3779B1u) >> 26;
}

bool memo_names(const FindMemo& m, std::string_view name) {
  if (m.len != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)  // names are a few bytes: no call
    if (m.name[i] != name[i]) return false;
  return true;
}

// Makes m the memo of this search, empty until memo_store fills it in.
[[gnu::noinline]] void memo_claim(FindMemo& m, std::string_view name, int16_t level, uint8_t prefix) {
  m.generation = 0;
  m.compactions = vm_state().code.compactions;
  m.level = level;
  m.prefix = prefix;
  m.len = static_cast<uint8_t>(name.size());
  std::memcpy(m.name, name.data(), name.size());
}

// The memo slot of this search: its generation is 0 unless it holds this
// search's answer (memo_store then fills it in); null when the name is too
// long to remember.
FindMemo* find_memo_slot(std::string_view name, int16_t level, uint8_t prefix) {
  if (name.empty() || name.size() > kFindMemoName) return nullptr;
  VariableState& v = vs();
  FindMemo& m = v.find_memo[memo_slot_of(name, level, prefix)];
  if (m.generation && m.chain < v.chain_generation.size() && m.generation == v.chain_generation[m.chain] &&
      m.compactions == vm_state().code.compactions && m.level == level && m.prefix == prefix && memo_names(m, name))
    return &m;
  memo_claim(m, name, level, prefix);
  return &m;
}

void memo_store(FindMemo* m, uint8_t bucket, uint32_t entry) {
  const std::vector<uint32_t>& generations = vs().chain_generation;
  m->entry = entry;
  m->chain = chain_index(bucket, m->prefix);
  m->generation = m->chain < generations.size() ? generations[m->chain] : 0;
}

// The entry keeps its name's length in a byte: the chain walk compares that
// first. A longer whole name (a dynarray element's) is measured.
bool entry_named(uint32_t e, std::string_view name) {
  if (ent_name_len(e) != static_cast<uint8_t>(name.size())) return false;
  const std::string_view stored = name.size() <= 0xFF ? std::string_view(ent_name(e), name.size()) : ent_name(e);
  return name_equal_nocase(stored, name);
}

}  // namespace

namespace {

// A chain holds its entries by level, the deepest first (var_chain_insert),
// and an entry's level never changes: a search for a level or deeper ends at
// the first entry below it. A deep recursion leaves one entry of the
// parameter's name per level, all in one chain. The walk is kept out of line
// so that a remembered answer costs little more than its compare.
[[gnu::noinline]] uint32_t chain_search(std::string_view name, int16_t level, uint8_t prefix, int type,
                                        FindMemo* memo) {
  const std::vector<uint32_t>& heads = table_of(prefix);
  const uint8_t bucket = var_name_hash(name);
  uint32_t found = 0;
  for (uint32_t e = heads[bucket]; e; e = heap_u32(e + kEntHashNext)) {
    if (level != -1 && ent_level(e) < level) break;
    if (ent_prefix(e) == prefix && entry_named(e, name) && (type == -1 || ent_type(e) == type) &&
        level_matches(e, level, prefix)) {
      found = e;
      break;
    }
  }
  if (memo) memo_store(memo, bucket, found);
  return found;
}

}  // namespace

uint32_t var_table_find(std::string_view name, int16_t level, uint8_t prefix, int type) {
  FindMemo* memo = type == -1 ? find_memo_slot(name, level, prefix) : nullptr;
  if (memo && memo->generation) return memo->entry;
  return chain_search(name, level, prefix, type, memo);
}

namespace {

// A site's search made and remembered; out of line, so that a remembered
// answer costs only its checks.
[[gnu::noinline]] uint32_t site_search(SiteMemo& m, uint32_t site, std::string_view name, int16_t level) {
  const uint32_t placements = vm_state().code.placements;
  const bool same_key = m.generation && m.site == site && m.level == level && m.placements == placements;
  m.stale_runs = same_key ? static_cast<uint8_t>(std::min<int>(m.stale_runs + 1, kSiteStaleLimit)) : 0;
  const uint32_t e = var_table_find(name, level, 0, -1);
  const std::vector<uint32_t>& generations = vs().chain_generation;
  m.site = site;
  m.level = level;
  m.placements = placements;
  m.entry = e;
  // A found entry keeps the bucket of the chain searched; none found, the
  // name is hashed.
  m.chain = chain_index(e ? static_cast<uint8_t>(heap_u16(e + kEntBucket)) : var_name_hash(name), 0);
  m.generation = m.chain < generations.size() ? generations[m.chain] : 0;
  return e;
}

}  // namespace

uint32_t var_table_find_at(uint32_t site, std::string_view name, int16_t level) {
  const CodeHeapState& c = vm_state().code;
  // Only a procedure's loaded code changes by placements alone: the fixed
  // code and the snippets after it are written in place.
  if (site == 0 || site >= c.fixed_code) return var_table_find(name, level, 0, -1);
  VariableState& v = vs();
  static_assert(kSiteMemoSlots == 64, "the mix keeps six bits");
  SiteMemo& m = v.site_memo[(site * 0x9E3779B1u) >> 26];
  if (m.generation && m.site == site && m.level == level && m.placements == c.placements) {
    if (m.chain < v.chain_generation.size() && v.chain_generation[m.chain] == m.generation) return m.entry;
    if (m.stale_runs >= kSiteStaleLimit) return var_table_find(name, level, 0, -1);
  }
  return site_search(m, site, name, level);
}

uint32_t var_table_find_exact(std::string_view name, int16_t level, uint8_t prefix, int type) {
  const std::vector<uint32_t>& heads = table_of(prefix);
  for (uint32_t e = heads[var_name_hash(name)]; e; e = heap_u32(e + kEntHashNext)) {
    if (level != -1 && ent_level(e) < level) return 0;
    if (ent_prefix(e) == prefix && entry_named(e, name) && (type == -1 || ent_type(e) == type) &&
        (level == -1 || ent_level(e) == level))
      return e;
  }
  return 0;
}

uint32_t variable_find_visible(std::string_view upper_name) {
  for (uint32_t e = vs().buckets[var_name_hash(upper_name)]; e; e = heap_u32(e + kEntHashNext))
    if (ent_prefix(e) == 0 && upper_name == ent_name(e) && ent_kind(e) != kKindLink) return e;
  return 0;
}

uint32_t next_same_name_entry(uint32_t e) {
  std::string_view name = ent_name(e);
  uint8_t prefix = ent_prefix(e);
  for (uint32_t n = heap_u32(e + kEntHashNext); n; n = heap_u32(n + kEntHashNext))
    if (ent_prefix(n) == prefix && name_equal_nocase(ent_name(n), name)) return n;
  return 0;
}

uint32_t alias_target_entry(uint32_t alias) {
  std::string target = alias_target(alias);
  int16_t below = ent_level(alias);
  uint32_t serial = heap_u32(alias);
  uint32_t first = 0;
  for (uint32_t e = vs().buckets[var_name_hash(target)]; e; e = heap_u32(e + kEntHashNext)) {
    if (ent_prefix(e) != 0 || !name_equal_nocase(ent_name(e), target) || ent_level(e) >= below) continue;
    if ((ent_kind(e) != kKindPlain && ent_kind(e) != kKindRetired) || !is_array_type(ent_type(e))) continue;
    if (array_serial(e) == serial) return e;
    if (!first) first = e;
  }
  return first;
}

void alias_drop_target(uint32_t alias) {
  uint32_t target = alias_target_entry(alias);
  if (!target) {
    vm_internal_error(20107);
    return;
  }
  int16_t refs = static_cast<int16_t>(heap_u16(target + 2) - 1);
  heap_put16(target + 2, static_cast<uint16_t>(refs < 0 ? 0 : refs));
  if (refs <= 0 && ent_kind(target) == kKindRetired) array_free_whole(target);
}

namespace {

// Links and aliases followed from a search's answer.
uint32_t resolve_found(uint32_t e) {
  while (e) {
    switch (ent_kind(e)) {
      case kKindPlain:
      case kKindRetired: return e;
      case kKindLink: e = next_same_name_entry(e); break;
      case kKindAlias: return alias_target_entry(e);
      default: vm_internal_error(20105); return 0;
    }
  }
  return 0;
}

}  // namespace

uint32_t variable_resolve(std::string_view name, int16_t level) {
  return resolve_found(var_table_find(name, level, 0, -1));
}

uint32_t variable_lookup(std::string_view name, int16_t level) {
  uint32_t e = var_table_find(name, level, 0, -1);
  while (e && ent_kind(e) == kKindLink) e = next_same_name_entry(e);
  if (e && ent_kind(e) == kKindAlias) e = alias_target_entry(e);
  while (e && !is_array_type(ent_type(e)) && (level == -1 || ent_level(e) > level)) {
    if (ent_kind(e) == kKindPlain && !(vs().binding_params && ent_level(e) == vs().proc_depth)) return 0;
    e = next_same_name_entry(e);
  }
  return e;
}

namespace {

// The creation place rule from a given first entry: links lead outward to
// the scope that their frame was pushed from.
uint32_t place_from(uint32_t e, int16_t* level, int16_t* frame) {
  while (e && ent_kind(e) == kKindLink) {
    int16_t f = ent_frame(e);
    if (!cell_is_frame(f)) break;
    uint8_t saved_level = frame_saved_level(f);
    int16_t saved_base = frame_saved_base(f);
    uint32_t n = next_same_name_entry(e);
    if (n && cell_is_frame(ent_frame(n)) &&
        (frame_saved_level(ent_frame(n)) == saved_level || ent_frame(n) >= saved_base)) {
      e = n;
      continue;
    }
    *level = saved_level;
    *frame = saved_base;
    return 0;
  }
  if (e) {
    *level = ent_level(e);
    *frame = ent_frame(e);
  }
  return e;
}

}  // namespace

uint32_t var_creation_place(std::string_view name, int16_t* level, int16_t* frame, bool array_rule) {
  uint32_t e = var_table_find(name, *level, 0, -1);
  *frame = (!array_rule || *level == vs().proc_level) ? vs().proc_frame_base : vm_state().stack.frame_top;
  return place_from(e, level, frame);
}

namespace {

// An assignment of a present type from the search's answer e.
int assign_found(uint32_t e, std::string_view name, int16_t level, int type, const void* value, bool blank) {
  if (e && ent_type(e) == type && value_width(type) > 0 && type != kTypeLongString) {
    if (blank) {
      set_flag(e, kFlagBlank, true);
    } else {
      (void)var_write_scalar(e, type, value);
      set_flag(e, kFlagBlank, false);
    }
    set_flag(e, kFlagAssigned, true);
    return kVarOk;
  }
  return variable_store(name, e, level, type, value, blank);
}

}  // namespace

int variable_assign(std::string_view name, int16_t level, int type, const void* value, bool blank) {
  if (type == -1) {
    variable_remove(name, level);
    return kVarOk;
  }
  return assign_found(var_table_find(name, level, 0, -1), name, level, type, value, blank);
}

int variable_assign_at(uint32_t site, std::string_view name, int16_t level, int type, const void* value, bool blank) {
  if (type == -1) return variable_assign(name, level, type, value, blank);
  return assign_found(var_table_find_at(site, name, level), name, level, type, value, blank);
}

int variable_assign_detect_blank(std::string_view name, int16_t level, int type, const void* value) {
  bool blank = false;
  if (type == kTypeText) {
    blank = static_cast<const char*>(value)[0] == '\0';
  } else if (uint32_t w = value_width(type); w > 0 && type != kTypeLongString && type != kTypeLogical) {
    uint8_t zero[8] = {};
    blank = std::memcmp(value, zero, w) == 0;
  }
  return variable_assign(name, level, type, value, blank);
}

int set_string_variable(std::string_view name, std::string_view text) {
  std::string t(text);
  return variable_assign_detect_blank(name, vs().proc_level, kTypeText, t.c_str());
}

int variable_store(std::string_view name_in, uint32_t e, int16_t level, int type, const void* value, bool blank) {
  std::string name = upper(name_in);
  std::string text;
  if (type == kTypeText && !blank) text = static_cast<const char*>(value);
  if (type != kTypeText && value_width(type) == 0) {
    vm_internal_error(20100);
    return 1;
  }
  int16_t frame = vs().proc_frame_base;
  e = place_from(e, &level, &frame);
  if (e && ent_kind(e) == kKindAlias) {
    // The alias stops referring to its array: without this the array could
    // never be freed once replaced.
    alias_drop_target(e);
    ent_set_kind(e, kKindPlain);
  }
  if (e) {
    uint16_t t = ent_type(e);
    if (is_array_type(t)) {
      variable_release_entry(e);
      e = 0;
    } else {
      release_value(e);
      if (t == kTypeText) set_flag(e, kFlagBlank, true);
    }
  }
  if (!e) {
    e = var_entry_new(name, level, 0, 0);
    if (!e) return kVarNoMemory;
    set_flag(e, kFlagAssigned, true);
    if (vs().binding_params) {
      vs().bound_entry = e;
    } else {
      var_chain_insert(e);
      var_frame_link(e, frame);
    }
  }
  ent_set_kind(e, kKindPlain);
  if (blank) {
    heap_put16(e + kEntType, static_cast<uint16_t>(type));
    std::memset(heap_ptr(e), 0, 12);
    set_flag(e, kFlagBlank, true);
    set_flag(e, kFlagAssigned, true);
    return kVarOk;
  }
  if (type == kTypeText) {
    uint16_t old_type = ent_type(e);
    uint32_t block = var_text_block_new(text);
    if (!block) return kVarNoMemory;
    if (vm_state().code.heap_compacted) {
      e = var_table_find_exact(name, level, 0, old_type);
      vm_state().code.heap_compacted = false;
      if (!e) {
        code_heap_free_block(block, static_cast<uint32_t>(code_heap_block_size(block)));
        return kVarLost;
      }
    }
    heap_put32(block + kTextOwner, e);
    std::memset(heap_ptr(e), 0, 12);
    heap_put32(e, block);
  } else {
    (void)var_write_scalar(e, type, value);
  }
  heap_put16(e + kEntType, static_cast<uint16_t>(type));
  set_flag(e, kFlagBlank, false);
  set_flag(e, kFlagAssigned, true);
  return kVarOk;
}

int variable_copy_value(uint32_t e, uint16_t type, void* out) {
  if (type == kTypeText) {
    const char* t = reinterpret_cast<const char*>(heap_ptr(heap_u32(e) + kTextData));
    size_t n = std::strlen(t);
    if (n >= kTextBufSize) n = kTextBufSize - 1;
    std::memcpy(out, t, n);
    static_cast<char*>(out)[n] = '\0';
    return 0;
  }
  if (is_array_type(type)) return -20;
  if (!copy_value_bytes(out, heap_ptr(e), value_width(type))) {
    vm_internal_error(20104);
    return 1;
  }
  return 0;
}

namespace {

// A read of the resolved entry e (0: none).
int read_found(uint32_t e, std::string_view name, void* out, bool* blank, uint16_t* type) {
  if (!e || !(ent_flags(e) & kFlagAssigned) || ent_type(e) == kNoType) {
    vm_message(17, {name});
    return 1;
  }
  if (is_array_type(ent_type(e))) {
    vm_message(233);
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

}  // namespace

int variable_read(std::string_view name, int16_t level, void* out, bool* blank, uint16_t* type) {
  return read_found(variable_resolve(name, level), name, out, blank, type);
}

int variable_read_at(uint32_t site, std::string_view name, int16_t level, void* out, bool* blank, uint16_t* type) {
  return read_found(resolve_found(var_table_find_at(site, name, level)), name, out, blank, type);
}

bool variable_number_at(uint32_t site, std::string_view name, int16_t level, uint16_t* type, uint8_t* payload) {
  const uint32_t e = var_table_find_at(site, name, level);
  if (!e || ent_kind(e) != kKindPlain) return false;
  const int16_t flags = ent_flags(e);
  const uint16_t t = ent_type(e);
  if (!(flags & kFlagAssigned) || (flags & kFlagBlank) || !(type_is_numeric(t) || t == kTypeDate || t == kTypeLogical))
    return false;
  std::memset(payload, 0, 12);
  (void)copy_value_bytes(payload, heap_ptr(e), value_width(t));
  *type = t;
  return true;
}

int variable_value_for_query(std::string_view name, void* out, bool* blank, uint16_t* type, bool as_text) {
  uint32_t e = variable_resolve(name, vs().proc_level);
  if (!e) {
    vm_message(37);
    return 1;
  }
  if (variable_read(name, vs().proc_level, out, blank, type) != 0) return 1;
  if (*blank && *type == kTypeText) static_cast<char*>(out)[0] = '\0';
  if (as_text && *type != kTypeText) {
    std::string t;
    if (typed_value_to_text(*type, out, *blank, &t) != 0) return 1;
    std::memcpy(out, t.c_str(), t.size() + 1);
  }
  return 0;
}

void array_variable_info(std::string_view name, int16_t level, int* count, int* type) {
  uint32_t e = variable_lookup(name, level);
  *count = 0;
  if (!e) {
    *type = -1;
    return;
  }
  *type = ent_type(e);
  if (is_array_type(ent_type(e))) *count = static_cast<int16_t>(heap_u16(e));
}

int store_through_reference(const ValueCell& ref, const char* buf, int16_t level, int type, const void* value,
                            bool blank) {
  if (ref.type == kTypeVarRef) {
    return variable_assign(var_ref_name(ref, buf), level, type, value, blank);
  }
  if (ref.type == kTypeElementRef || ref.type == kTypeDynarray) return element_store_through_ref(ref, type, value, blank);
  vm_internal_error(20102);
  return 1;
}

void variable_delete_entry(uint32_t e) {
  if (ent_kind(e) == kKindAlias) alias_drop_target(e);
  uint16_t t = ent_type(e);
  if (is_array_type(t)) {
    if (static_cast<int16_t>(heap_u16(e + 2)) != 0) ent_set_kind(e, kKindRetired);
    else array_free_whole(e);
    return;
  }
  if (t != kNoType && t != kTypeText && value_width(t) == 0) {
    vm_internal_error(20109);
    return;
  }
  release_value(e);
  var_chain_remove(e);
  // Frame -1: the entry's frame is being left and its list is dropped whole.
  if (ent_prefix(e) == 0 && ent_frame(e) >= 0) var_frame_unlink(e);
  code_heap_free_block(e, static_cast<uint32_t>(code_heap_block_size(e)));
}

void variable_remove(std::string_view name_in, int16_t level) {
  std::string name = upper(name_in);
  uint32_t e = var_table_find(name, level, 0, -1);
  if (!e) return;
  if (ent_kind(e) == kKindLink) {
    e = variable_find_visible(name);
    if (!e) return;
  }
  int16_t e_level = ent_level(e), e_frame = ent_frame(e);
  variable_delete_entry(e);
  if (level != e_level && level != -1) {
    // Removed from another level: the name stays private there, unassigned.
    uint32_t fresh = var_entry_new(name, e_level, 0, 0);
    if (!fresh) return;
    var_chain_insert(fresh);
    var_frame_link(fresh, e_frame);
  }
}

void variable_release_entry(uint32_t e) {
  if (ent_kind(e) == kKindLink) {
    e = next_same_name_entry(e);
    if (!e) return;
  }
  if (ent_kind(e) == kKindRetired) return;
  if (is_array_type(ent_type(e)) && static_cast<int16_t>(heap_u16(e + 2)) != 0) {
    ent_set_kind(e, kKindRetired);
    return;
  }
  variable_delete_entry(e);
}

int retval_set(int type, const void* value, bool blank) {
  uint32_t e = 0;
  for (uint32_t c = vs().buckets[vs().retval_bucket]; c; c = heap_u32(c + kEntHashNext))
    if (ent_prefix(c) == 0 && std::strcmp(ent_name(c), "RETVAL") == 0) {
      e = c;
      break;
    }
  return variable_store("RETVAL", e, 0, type, value, blank);
}

namespace {

// The second and third chunks of an array go with its first.
bool is_later_chunk(uint32_t e) { return ent_type(e) == kTypeArray && heap_u16(e + 4) != 1; }

}  // namespace

void drop_private_list(uint32_t head) {
  // Collected first: deleting a first chunk frees the chunks behind it.
  // Every return passes here: a short list needs no heap.
  uint32_t room[32];
  std::pmr::monotonic_buffer_resource pool(room, sizeof room);
  std::pmr::vector<uint32_t> entries(&pool);
  size_t count = 0;
  for (uint32_t e = head; e; e = heap_u32(e + kEntListNext)) ++count;
  entries.reserve(count);
  for (uint32_t e = head; e; e = heap_u32(e + kEntListNext))
    if (!is_later_chunk(e)) entries.push_back(e);
  for (uint32_t e = head; e;) {
    uint32_t next = heap_u32(e + kEntListNext);
    heap_put16(e + kEntFrame, 0xFFFF);
    heap_put32(e + kEntListPrev, 0);
    heap_put32(e + kEntListNext, 0);
    e = next;
  }
  for (uint32_t e : entries) variable_delete_entry(e);
}

namespace {

bool name_in_frames_above(std::string_view name, int16_t base) {
  for (int16_t f = vm_state().stack.frame_top; f > base && cell_is_frame(f); f = frame_prev(f))
    for (uint32_t e = frame_private_head(f); e; e = heap_u32(e + kEntListNext))
      if (name == ent_name(e)) return true;
  return false;
}

}  // namespace

void release_all_variables() {
  int16_t base = vs().proc_frame_base;
  if (!cell_is_frame(base)) return;
  // Each pass deletes one entry and starts again, since a deletion can take
  // others of the list with it; what was looked at is not looked at again.
  std::vector<uint32_t> seen;
  for (;;) {
    uint32_t victim = 0;
    for (uint32_t e = frame_private_head(base); e && !victim; e = heap_u32(e + kEntListNext)) {
      if (is_later_chunk(e) || std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
      seen.push_back(e);
      std::string name = ent_name(e);
      if (ent_kind(e) == kKindAlias || name_in_frames_above(name, base)) continue;
      victim = ent_kind(e) == kKindLink ? variable_find_visible(name) : e;
    }
    if (!victim) break;
    seen.push_back(victim);
    variable_delete_entry(victim);
  }
}

}  // namespace vm
