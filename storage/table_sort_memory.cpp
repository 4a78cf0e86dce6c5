// storage/table_sort_memory.cpp: the sort of records that fit in the sort
// memory: front and back placement while reading, the natural merge sort
// and the quicksort of a chunk's stretch, and the merge of the ordered
// sequences into the target. Slots and chunks: storage/table_sort_internal.h.
#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/record.h"
#include "storage/storage_internal.h"
#include "storage/table_sort_internal.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

struct Run {
  uint32_t start;
  uint32_t length;
  bool descending;
};

void swap_slots(uint8_t* a, uint8_t* b, uint8_t* tmp, uint32_t size) {
  std::memcpy(tmp, a, size);
  std::memcpy(a, b, size);
  std::memcpy(b, tmp, size);
}

void reverse_slots(uint8_t* slots, uint32_t n, uint32_t size, uint8_t* tmp) {
  for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) swap_slots(slots + size_t{i} * size, slots + size_t{j} * size, tmp, size);
}

// Runs that never share a record: the pair across a run's end starts the
// next run, whose direction its own first pair decides.
std::vector<Run> find_runs(const SortContext& c, const uint8_t* s, uint32_t n) {
  std::vector<Run> runs;
  const size_t z = c.slot;
  uint32_t i = 0;
  while (i < n) {
    if (i + 1 == n) {
      runs.push_back({i, 1, false});
      break;
    }
    const bool desc = sort_slot_compare(c, s + (i + 1) * z, s + i * z) < 0;
    uint32_t j = i + 1;
    while (j + 1 < n && (sort_slot_compare(c, s + (j + 1) * z, s + j * z) < 0) == desc) ++j;
    runs.push_back({i, j - i + 1, desc});
    i = j + 1;
  }
  return runs;
}

void merge_two(const SortContext& c, const uint8_t* a, uint32_t na, const uint8_t* b, uint32_t nb, uint8_t* out) {
  const size_t z = c.slot;
  uint32_t i = 0, j = 0;
  while (i < na && j < nb) {
    // On equal records the first run's goes first.
    if (sort_slot_compare(c, b + j * z, a + i * z) < 0) std::memcpy(out, b + j++ * z, z);
    else std::memcpy(out, a + i++ * z, z);
    out += z;
  }
  std::memcpy(out, a + i * z, (na - i) * z);
  out += (na - i) * z;
  std::memcpy(out, b + j * z, (nb - j) * z);
}

// The sequences to merge: each a stretch of ordered slots.
struct Sequence {
  const uint8_t* at;
  const uint8_t* end;
};

}  // namespace

bool quick_sort_records(SortContext& c, uint8_t* slots, uint32_t n) {
  if (n < 2) return true;
  const size_t z = c.slot;
  std::vector<uint8_t> pivot(z), tmp(z);
  int32_t stack[kSortQuickStack];
  int sp = 0;
  int32_t lo = 0, hi = static_cast<int32_t>(n) - 1;
  for (;;) {
    while (lo < hi) {
      std::memcpy(pivot.data(), slots + static_cast<size_t>(lo + (hi - lo) / 2) * z, z);
      int32_t i = lo, j = hi;
      while (i <= j) {
        while (sort_slot_compare(c, slots + size_t(i) * z, pivot.data()) < 0) ++i;
        while (sort_slot_compare(c, slots + size_t(j) * z, pivot.data()) > 0) --j;
        if (i <= j) swap_slots(slots + size_t(i++) * z, slots + size_t(j--) * z, tmp.data(), c.slot);
      }
      // The larger part waits on the stack; the smaller one is sorted next.
      if (sp > kSortQuickStack - 2) {
        storage_message(475);
        c.failure_message = 475;
        return false;
      }
      if (j - lo < hi - i) {
        stack[sp++] = i;
        stack[sp++] = hi;
        hi = j;
      } else {
        stack[sp++] = lo;
        stack[sp++] = j;
        lo = i;
      }
    }
    if (sp == 0) return true;
    hi = stack[--sp];
    lo = stack[--sp];
  }
}

void natural_merge_sort(SortContext& c, uint8_t* slots, uint32_t n) {
  if (n <= static_cast<uint32_t>(kSortQuickMax)) {
    (void)quick_sort_records(c, slots, n);
    return;
  }
  const size_t z = c.slot;
  std::vector<uint8_t> tmp(z);
  std::vector<Run> runs = find_runs(c, slots, n);
  for (const Run& r : runs)
    if (r.descending) reverse_slots(slots + r.start * z, r.length, c.slot, tmp.data());
  if (runs.size() == 1) return;
  std::vector<uint8_t> work(n * z);
  uint8_t* from = slots;
  uint8_t* to = work.data();
  while (runs.size() > 1) {
    std::vector<Run> next;
    for (size_t i = 0; i < runs.size(); i += 2) {
      const Run& a = runs[i];
      if (i + 1 == runs.size()) {  // an odd last run is copied unchanged
        std::memcpy(to + a.start * z, from + a.start * z, a.length * z);
        next.push_back(a);
        break;
      }
      const Run& b = runs[i + 1];
      merge_two(c, from + a.start * z, a.length, from + b.start * z, b.length, to + a.start * z);
      next.push_back({a.start, a.length + b.length, false});
    }
    runs.swap(next);
    std::swap(from, to);
  }
  if (from != slots) std::memcpy(slots, from, n * z);
}

platform::Status sort_in_memory(SortContext& c, SortChunks& m, uint32_t n, SortWriter& w) {
  // Records that keep the order go to the front, the others fill memory
  // backwards from its end.
  std::vector<uint8_t> rec(c.slot);
  uint32_t front = 0, back = 0;
  for (uint32_t place = 0; place < n; ++place) {
    const int moved = place == 0 ? first_record(c.source) : next_record(c.source);
    if (moved != 0 || !sort_read_slot(c, place, rec.data())) return fail(Code::Corrupt, "a source record cannot be read");
    if (front > 0 && sort_slot_compare(c, rec.data(), m.at(front - 1)) < 0)
      std::memcpy(m.at(m.capacity - ++back), rec.data(), c.slot);
    else
      std::memcpy(m.at(front++), rec.data(), c.slot);
  }
  std::vector<Sequence> seqs;
  seqs.push_back({m.at(0), m.at(front)});
  const uint32_t back_start = m.capacity - back;
  for (size_t j = 0; j < m.first.size(); ++j) {
    const uint32_t lo = std::max(m.first[j], back_start), hi = m.first[j] + m.count[j];
    if (lo >= hi) continue;
    natural_merge_sort(c, m.at(lo), hi - lo);
    if (c.failure_message != 0) return fail(Code::Invalid, "quicksort stack overflow");
    seqs.push_back({m.at(lo), m.at(hi)});
  }
  // The heads of the sequences in order; the smallest is written and its
  // sequence's next record takes its place by halving.
  std::vector<size_t> heads;
  auto insert_head = [&](size_t s) {
    auto pos = std::upper_bound(heads.begin(), heads.end(), s, [&](size_t x, size_t y) {
      return sort_slot_compare(c, seqs[x].at, seqs[y].at) < 0;
    });
    heads.insert(pos, s);
  };
  for (size_t s = 0; s < seqs.size(); ++s)
    if (seqs[s].at < seqs[s].end) insert_head(s);
  while (!heads.empty()) {
    const size_t s = heads.front();
    heads.erase(heads.begin());
    if (!sort_writer_put(w, seqs[s].at)) return w.status;
    seqs[s].at += c.slot;
    if (seqs[s].at < seqs[s].end) insert_head(s);
  }
  return {};
}

}  // namespace storage
