// storage/secondary_index_registry.cpp: the chains of index descriptors; the
// pool is described in storage/secondary_index_state.h.
#include "storage/secondary_index_registry.h"

#include <cstring>

#include "storage/key_compare.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"

namespace storage {
namespace {

// Each open table's descriptors form a singly linked chain in the shared pool, starting at
// first_index in the table's entry and continuing through next. Lookups go through walk_chain,
// which stops at the first link its visitor accepts, so they differ only in the test they pass.
// Adding and unlinking edit the chain, then bring in_use and the table's index_count into line
// with it.
IndexRegistry& registry() { return storage_state().indexes; }

// The chain head of an open table; an unloaded list (255 count) has none.
uint8_t* chain_head(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  return e == nullptr ? nullptr : &e->first_index;
}

template <class Visit>
uint8_t walk_chain(int16_t t, Visit visit) {
  const uint8_t* head = chain_head(t);
  if (head == nullptr) return kLinkEnd;
  IndexRegistry& r = registry();
  int n = 0;
  // Any value from 60 up ends the walk, so kLinkEnd, kLinkUnlinked and the 255 of an unloaded list
  // need no separate tests. The bound on n ends it after 60 links even if the chain loops.
  for (uint8_t l = *head; l < kIndexLinksMax && n < kIndexLinksMax; l = r.links[l].next, ++n)
    if (visit(l, n)) return l;
  return kLinkEnd;
}

void set_count(int16_t t, int n) { open_table_entry(t)->index_count = static_cast<uint8_t>(n); }

}  // namespace

int index_descriptor_count(int16_t t) {
  int count = 0;
  walk_chain(t, [&count](uint8_t, int) { ++count; return false; });
  return count;
}

int add_index_descriptor(int16_t t, const IndexDescriptor& d, uint8_t* link) {
  uint8_t* head = chain_head(t);
  if (head == nullptr) return -1;
  IndexRegistry& r = registry();
  int free_link = -1;
  for (int i = 0; i < kIndexLinksMax && free_link < 0; ++i)
    if (!r.links[i].used) free_link = i;
  if (free_link < 0) return -1;
  // Accepts the link whose next leads nowhere, which is the tail; kLinkEnd here means the chain is
  // empty and the head itself must be set.
  const uint8_t last = walk_chain(t, [&r](uint8_t l, int) { return r.links[l].next >= kIndexLinksMax; });
  const int count = index_descriptor_count(t);
  IndexLink& n = r.links[free_link];
  n.used = true;
  n.next = kLinkEnd;
  n.descriptor = d;
  n.descriptor.label[kIndexLabelSize - 1] = '\0';
  if (last == kLinkEnd) *head = static_cast<uint8_t>(free_link);
  else r.links[last].next = static_cast<uint8_t>(free_link);
  ++r.in_use;
  set_count(t, count + 1);
  if (link != nullptr) *link = static_cast<uint8_t>(free_link);
  return 0;
}

void unlink_index_descriptor(int16_t t, uint8_t link) {
  uint8_t* head = chain_head(t);
  if (head == nullptr || link >= kIndexLinksMax) return;
  IndexRegistry& r = registry();
  uint8_t before = kLinkEnd;
  // before trails one link behind the walk and stays kLinkEnd when the wanted link is the head.
  const uint8_t found = walk_chain(t, [&](uint8_t l, int) {
    if (l == link) return true;
    before = l;
    return false;
  });
  if (found == kLinkEnd) return;
  if (before == kLinkEnd) *head = r.links[link].next;
  else r.links[before].next = r.links[link].next;
  r.links[link] = IndexLink{};
  // The reset leaves next at 0, which is a valid link number; 254 makes a walk that arrives here
  // stop.
  r.links[link].next = kLinkUnlinked;
  --r.in_use;
  set_count(t, index_descriptor_count(t));
}

uint8_t index_descriptor_link_at(int16_t t, int n) {
  return walk_chain(t, [n](uint8_t, int i) { return i == n; });
}

IndexDescriptor* index_descriptor_at(int16_t t, int n) {
  const uint8_t l = index_descriptor_link_at(t, n);
  return l == kLinkEnd ? nullptr : &registry().links[l].descriptor;
}

IndexDescriptor* index_descriptor_for_table(int16_t t, int16_t x, int* position) {
  IndexRegistry& r = registry();
  int at = -1;
  const uint8_t l = walk_chain(t, [&](uint8_t k, int i) {
    at = i;
    return r.links[k].descriptor.x_table == x;
  });
  if (l == kLinkEnd) return nullptr;
  if (position != nullptr) *position = at;
  return &r.links[l].descriptor;
}

int find_duplicate_index(int16_t t, const char* label, int count, const uint8_t* fields, bool case_sensitive,
                         IndexDescriptor** found) {
  IndexRegistry& r = registry();
  int result = 0;
  // The first descriptor to match either way decides: with equal fields at position 0 and the
  // label at position 2, the result is 11.
  const uint8_t l = walk_chain(t, [&](uint8_t k, int) {
    const IndexDescriptor& d = r.links[k].descriptor;
    if (label != nullptr && label[0] != '\0' && compare_text_nocase(d.label, label) == 0) {
      result = kSameLabel;
      return true;
    }
    // Comparing the counts first keeps memcmp to the entries in use. Order matters: fields 2, 3 do
    // not match 3, 2.
    if (d.field_count == count && (d.case_sensitive != 0) == case_sensitive &&
        std::memcmp(d.fields, fields, static_cast<size_t>(count)) == 0) {
      result = kSameFields;
      return true;
    }
    return false;
  });
  if (found != nullptr) *found = l == kLinkEnd ? nullptr : &r.links[l].descriptor;
  return result;
}

}  // namespace storage
