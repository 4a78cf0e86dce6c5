// storage/table_sort_external.cpp: the sort of records that do not fit in
// the sort memory: runs formed by replacement selection and merged through
// the three work files "tempsort.0" to "tempsort.2" of the private
// directory. A work file is a plain sequence of slots (the record, then its
// u32 place in the source; storage/table_sort_internal.h); it is created
// owner-only, discarded on close and deleted when the sort ends, however it ends.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/record.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_sort_internal.h"
#include "storage/temp_claim.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

constexpr uint32_t kWriteBufferBytes = 64 * 1024;

struct WorkFile {
  int16_t lf = -1;          // -1 not created
  uint32_t count = 0;       // slots it holds
  int number = 0;           // the digit of its name
  uint8_t* buf = nullptr;   // read buffer: whole slots taken from the sort memory
  uint32_t capacity = 0;    // slots the buffer holds
  uint32_t at = 0;          // next slot in the buffer
  uint32_t left = 0;        // slots left in the buffer
  uint32_t unread = 0;      // slots of the file not yet in the buffer
};

struct External {
  SortContext* c;
  WorkFile f[3];
  std::vector<uint8_t> out;  // write buffer of the file being written
  int created = 0;
};

std::string work_name(int number) { return path_in_private_dir("tempsort." + std::to_string(number)); }

platform::Status ensure_created(External& x, WorkFile& w) {
  if (w.lf >= 0) return {};
  w.lf = file_create_shared(work_name(w.number), true);
  if (w.lf <= 0) {
    w.lf = -1;
    return fail(Code::IoError, "sort work file cannot be created");
  }
  file_set_uncached(w.lf);
  ++x.created;
  // Records of a protected table pass through here in the clear: owner only.
  if (!make_owner_only(work_name(w.number))) return fail(Code::IoError, "sort work file cannot be made private");
  return {};
}

// Transfers of whole slots in pieces the file layer takes.
bool transfer(int16_t lf, uint8_t* buf, size_t bytes, bool write) {
  while (bytes > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(bytes, kMaxTransfer));
    const int32_t got = write ? file_write(lf, buf, piece) : file_read(lf, buf, piece);
    if (got != static_cast<int32_t>(piece)) return false;
    buf += piece;
    bytes -= piece;
  }
  return true;
}

bool flush_out(External& x, WorkFile& w) {
  bool ok = transfer(w.lf, x.out.data(), x.out.size(), true);
  x.out.clear();
  return ok;
}

bool put(External& x, WorkFile& w, const uint8_t* slot) {
  x.out.insert(x.out.end(), slot, slot + x.c->slot);
  ++w.count;
  return x.out.size() < kWriteBufferBytes || flush_out(x, w);
}

void rewind_for_reading(WorkFile& w) {
  (void)file_seek(w.lf, 0, 0);
  w.at = w.left = 0;
  w.unread = w.count;
}

void rewind_for_writing(WorkFile& w) {
  file_truncate(w.lf, 0);
  (void)file_seek(w.lf, 0, 0);
  w.count = 0;
}

// The current slot of a file being read, refilling its buffer; nullptr at its end.
const uint8_t* head(External& x, WorkFile& w, bool* ok) {
  if (w.left == 0) {
    if (w.unread == 0) return nullptr;
    const uint32_t n = std::min(w.unread, w.capacity);
    if (!transfer(w.lf, w.buf, size_t{n} * x.c->slot, false)) {
      *ok = false;
      return nullptr;
    }
    w.unread -= n;
    w.at = 0;
    w.left = n;
  }
  return w.buf + size_t{w.at} * x.c->slot;
}

void advance(WorkFile& w) {
  ++w.at;
  --w.left;
}

// Merges files 0 and 1 (file 0 first on equal records) into `emit`.
template <typename Emit>
platform::Status merge_files(External& x, Emit emit) {
  WorkFile& a = x.f[0];
  WorkFile& b = x.f[1];
  rewind_for_reading(a);
  if (b.lf >= 0) rewind_for_reading(b);
  bool ok = true;
  for (;;) {
    const uint8_t* ha = a.lf >= 0 ? head(x, a, &ok) : nullptr;
    const uint8_t* hb = b.lf >= 0 ? head(x, b, &ok) : nullptr;
    if (!ok) return fail(Code::IoError, "sort work file cannot be read");
    if (!ha && !hb) return {};
    if (ha && (!hb || sort_slot_compare(*x.c, hb, ha) >= 0)) {
      if (!emit(ha)) return fail(Code::IoError, "sorted records cannot be written");
      advance(a);
    } else {
      if (!emit(hb)) return fail(Code::IoError, "sorted records cannot be written");
      advance(b);
    }
  }
}

// Files 0 and 1 merged into 2, which then becomes file 0; file 1 is emptied.
platform::Status merge_into_third(External& x) {
  WorkFile& out = x.f[2];
  if (platform::Status s = ensure_created(x, out); !s.ok()) return s;
  rewind_for_writing(out);
  platform::Status s = merge_files(x, [&](const uint8_t* slot) { return put(x, out, slot); });
  if (!s.ok()) return s;
  if (!flush_out(x, out)) return fail(Code::IoError, "sort work file cannot be written");
  std::swap(x.f[0].lf, out.lf);
  std::swap(x.f[0].number, out.number);
  std::swap(x.f[0].count, out.count);
  rewind_for_writing(x.f[1]);
  return {};
}

// Splits the sort memory into the heap and the read buffers of files 0 and 1.
bool plan_memory(SortChunks& m, uint32_t* heap_slots, External& x) {
  const size_t chunks = m.first.size();
  uint32_t b0 = 0, b1 = 0, n0 = 0, n1 = 0, heap = 0;
  if (chunks == 1) {
    n0 = n1 = heap = m.capacity / 3;
    b0 = heap;
    b1 = 2 * heap;
  } else if (chunks == 2) {
    heap = m.count[0];
    n0 = m.count[1] / 2;
    n1 = m.count[1] - n0;
    b0 = m.first[1];
    b1 = b0 + n0;
  } else {
    size_t kept = chunks;
    std::vector<size_t> taken;
    while (kept > 1 && (m.first[kept - 1] + m.count[kept - 1] > kSortHeapMax || taken.size() < 2)) taken.push_back(--kept);
    b0 = m.first[taken[0]];
    n0 = m.count[taken[0]];
    b1 = m.first[taken[1]];
    n1 = m.count[taken[1]];
    heap = m.first[kept - 1] + m.count[kept - 1];
  }
  *heap_slots = std::min(heap, kSortHeapMax);
  if (*heap_slots == 0 || n0 == 0 || n1 == 0) return false;
  x.f[0].buf = m.at(b0);
  x.f[0].capacity = n0;
  x.f[1].buf = m.at(b1);
  x.f[1].capacity = n1;
  return true;
}

// Replacement selection: a heap of slot numbers, each slot tagged with the
// run (of two alternating ones) it belongs to; every slot of the current
// run precedes every slot of the next.
struct Selection {
  SortContext* c;
  SortChunks* m;
  std::vector<uint32_t> heap;  // slot numbers in heap order
  std::vector<uint8_t> tag;    // by slot number
  uint8_t current = 0;
  bool before(uint32_t a, uint32_t b) const {
    const bool na = tag[a] != current, nb = tag[b] != current;
    if (na != nb) return nb;
    return sort_slot_compare(*c, m->at(a), m->at(b)) < 0;
  }
  void sift_down(size_t i) {
    const size_t n = heap.size();
    for (;;) {
      size_t l = 2 * i + 1, best = i;
      if (l < n && before(heap[l], heap[best])) best = l;
      if (l + 1 < n && before(heap[l + 1], heap[best])) best = l + 1;
      if (best == i) return;
      std::swap(heap[i], heap[best]);
      i = best;
    }
  }
};

platform::Status form_runs(External& x, SortChunks& m, uint32_t heap_slots, uint32_t n) {
  SortContext& c = *x.c;
  Selection sel{&c, &m, {}, std::vector<uint8_t>(heap_slots, 0), 0};
  uint32_t place = 0;
  for (; place < heap_slots && place < n; ++place) {
    if ((place == 0 ? first_record(c.source) : next_record(c.source)) != 0 || !sort_read_slot(c, place, m.at(place)))
      return fail(Code::Corrupt, "a source record cannot be read");
    sel.heap.push_back(place);
  }
  for (size_t i = sel.heap.size() / 2; i-- > 0;) sel.sift_down(i);
  WorkFile* cur = &x.f[0];
  if (platform::Status s = ensure_created(x, *cur); !s.ok()) return s;
  int runs = 1;
  std::vector<uint8_t> last(c.slot);
  while (!sel.heap.empty()) {
    const uint32_t top = sel.heap[0];
    if (sel.tag[top] != sel.current) {  // the current run has ended
      if (!flush_out(x, *cur)) return fail(Code::IoError, "sort work file cannot be written");
      if (++runs == 2) {
        cur = &x.f[1];
        if (platform::Status s = ensure_created(x, *cur); !s.ok()) return s;
      } else if (platform::Status s = merge_into_third(x); !s.ok()) {
        return s;
      }
      sel.current ^= 1;
    }
    std::memcpy(last.data(), m.at(top), c.slot);
    if (!put(x, *cur, last.data())) return fail(Code::IoError, "sort work file cannot be written");
    if (place < n) {
      if (next_record(c.source) != 0 || !sort_read_slot(c, place, m.at(top)))
        return fail(Code::Corrupt, "a source record cannot be read");
      ++place;
      sel.tag[top] = sort_slot_compare(c, m.at(top), last.data()) < 0 ? sel.current ^ 1 : sel.current;
    } else {
      sel.heap[0] = sel.heap.back();
      sel.heap.pop_back();
    }
    if (!sel.heap.empty()) sel.sift_down(0);
  }
  if (!flush_out(x, *cur)) return fail(Code::IoError, "sort work file cannot be written");
  return {};
}

}  // namespace

platform::Status sort_external(SortContext& c, SortChunks& m, uint32_t n, SortWriter& w, int* work_files) {
  if (storage_state().dirs.private_dir.empty()) return fail(Code::Invalid, "no private directory for the sort's work files");
  External x{&c, {}, {}, 0};
  for (int i = 0; i < 3; ++i) x.f[i].number = i;
  uint32_t heap_slots = 0;
  if (!plan_memory(m, &heap_slots, x)) {
    storage_message(5);
    c.failure_message = 5;
    return fail(Code::NoSpace, "no room for the sort's work buffers");
  }
  x.out.reserve(kWriteBufferBytes + c.slot);
  platform::Status s = form_runs(x, m, heap_slots, n);
  if (s.ok()) s = merge_files(x, [&](const uint8_t* slot) { return sort_writer_put(w, slot); });
  if (!s.ok() && !w.status.ok()) s = w.status;
  for (int i = 0; i < 3; ++i)
    if (x.f[i].lf >= 0) (void)rkunlink(work_name(x.f[i].number));
  *work_files = x.created;
  return s;
}

}  // namespace storage
