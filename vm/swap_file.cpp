// vm/swap_file.cpp: the long-string swap file.
//
// File layout (little-endian):
//   offset  size  meaning
//   0       1     254, start of file
//   p - 1   1     leading marker of the block at p: 4 in use, 255 free
//   p       s     the block's data (s >= 16)
//   p + s   1     trailing marker, equal to the leading one
//   end - 1 1     253, end of file, right after the last trailing marker
// Consecutive blocks: the next leading marker is at p + s + 1, its data at
// p + s + 2. A free block's first 16 data bytes are its header:
//   +0 i32 position p   +4 i32 size s   +8 i32 next free (-1)   +12 i32 previous free (-1)
#include "vm/swap_file.h"

#include <cstring>
#include <vector>


namespace vm {

namespace {

// Allocates, frees and copies variable-sized blocks inside one file, with the free list threaded
// through the free blocks themselves. The shared SwapFileState holds the handle, the list head,
// the end and the size limit, so create_swap_file has to open and format the file before blocks
// are used. Allocation takes the first free block that is large enough, splitting it when the rest
// can stand alone, and otherwise grows the file. Freeing looks at the marker bytes on both sides
// and merges with free neighbours. A used block does not record its size, so the caller must keep
// both position and size.
constexpr uint8_t kStart = 254, kEnd = 253, kUsed = 4, kFree = 255;

// Written to the file as a raw memory image, so the order and width of the fields are the file
// format. It lies in the block's own data area, which is why no block may be smaller than 16
// bytes.
struct FreeHeader {
  int32_t pos, size, next, prev;
};
static_assert(sizeof(FreeHeader) == 16, "free header is 16 bytes");

SwapFileState& sw() { return vm_state().swap; }
const SwapFileOps& ops() { return sw().ops ? *sw().ops : *swap_posix_ops(); }

// Seek then transfer; false on any failure or short transfer.
bool put(uint32_t at, const void* data, size_t n) {
  return ops().seek(sw().handle, at) && ops().write(sw().handle, data, n) == static_cast<long>(n);
}
bool get(uint32_t at, void* data, size_t n) {
  return ops().seek(sw().handle, at) && ops().read(sw().handle, data, n) == static_cast<long>(n);
}

// Raises internal error n and hands back code, so a caller can report and return in one statement.
// Codes used here: -11 seek, -12 read, -13 write, -14 limit reached, -15 block not in use.
int fail_internal(int n, int code) {
  vm_internal_error(n);
  return code;
}

int read_marker(uint32_t at, uint8_t* m) {
  if (!ops().seek(sw().handle, at)) return fail_internal(4927, -11);
  if (ops().read(sw().handle, m, 1) != 1) return fail_internal(4928, -12);
  return 0;
}

int read_header(int32_t p, FreeHeader* h) {
  if (!ops().seek(sw().handle, static_cast<uint32_t>(p))) return fail_internal(4920, -11);
  if (ops().read(sw().handle, h, 16) != 16) return fail_internal(4921, -12);
  return 0;
}

// Writes both markers and the header at the place h.pos and h.size give. The header follows the
// leading marker without a seek, because writing the marker at p - 1 leaves the file at p.
// Neighbours in the list are not touched; relink does that.
int write_free(const FreeHeader& h) {
  uint32_t p = static_cast<uint32_t>(h.pos);
  uint8_t m = kFree;
  if (!ops().seek(sw().handle, p - 1)) return fail_internal(4922, -11);
  if (ops().write(sw().handle, &m, 1) != 1 || ops().write(sw().handle, &h, 16) != 16)
    return fail_internal(493, -13);
  if (!ops().seek(sw().handle, p + static_cast<uint32_t>(h.size))) return fail_internal(4923, -11);
  if (ops().write(sw().handle, &m, 1) != 1) return fail_internal(493, -13);
  return 0;
}

// Sets just the two markers; the data between them keeps its old bytes, including any former free
// header. A header still needed must therefore be read before the block's new owner writes to it.
int write_used(int32_t p, uint32_t s) {
  uint8_t m = kUsed;
  if (!ops().seek(sw().handle, static_cast<uint32_t>(p) - 1)) return fail_internal(4924, -11);
  if (ops().write(sw().handle, &m, 1) != 1) return fail_internal(493, -13);
  if (!ops().seek(sw().handle, static_cast<uint32_t>(p) + s)) return fail_internal(4925, -11);
  if (ops().write(sw().handle, &m, 1) != 1) return fail_internal(493, -13);
  return 0;
}

// Points the list neighbours of a block at `at` (-1: unlinks it).
int relink(int32_t prev, int32_t next, int32_t at) {
  FreeHeader h;
  // A negative prev means the block is the list head, so first_free changes instead of a header.
  if (prev < 0) {
    sw().first_free = at >= 0 ? at : next;
  } else {
    if (int r = read_header(prev, &h)) return r;
    h.next = at >= 0 ? at : next;
    if (int r = write_free(h)) return r;
  }
  if (next >= 0) {
    if (int r = read_header(next, &h)) return r;
    h.prev = at >= 0 ? at : prev;
    if (int r = write_free(h)) return r;
  }
  return 0;
}

int unlink_block(const FreeHeader& h) { return relink(h.prev, h.next, -1); }

// The free block that ends right before p (its p + s + 2 == p), or -16.
int find_ending_at(int32_t p, FreeHeader* out) {
  // Markers carry no size, so the start of a block cannot be computed from its end; the list is
  // walked instead, at the cost of one header read per free block.
  for (int32_t at = sw().first_free; at >= 0; at = out->next) {
    if (int r = read_header(at, out)) return r;
    if (out->pos + out->size + 2 == p) return 0;
  }
  return -16;
}

// Called when no free block fits. A free block at the end of the file is unlinked and grown in
// place; otherwise the new block starts at the old end, and its leading marker replaces the old
// end byte.
int extend(int32_t* position, uint32_t size) {
  int64_t file_size = ops().size(sw().handle);
  uint32_t end = file_size < 0 ? sw().end : static_cast<uint32_t>(file_size);
  // The limit holds even when the last block is free and would be reused.
  if (static_cast<uint64_t>(end) + size + 2 > sw().limit) return fail_internal(494, -14);
  uint8_t m;
  // The last byte is the end mark, so the last block's trailing marker is at end - 2.
  if (int r = read_marker(end - 2, &m)) return r;
  int32_t p = static_cast<int32_t>(end);
  if (m == kFree) {
    FreeHeader last;
    if (int r = find_ending_at(static_cast<int32_t>(end), &last)) return r;
    if (int r = unlink_block(last)) return r;
    p = last.pos;
  }
  if (int r = write_used(p, size)) return r;
  uint8_t e = kEnd;
  // With a used last block, end 64000 and size 70000: markers go to 63999 and 134000, the end byte
  // to 134001, and the new end is 134002.
  uint32_t new_end = static_cast<uint32_t>(p) + size + 2;
  if (!put(new_end - 1, &e, 1)) return fail_internal(493, -13);
  sw().end = new_end;
  *position = p;
  return 0;
}

}  // namespace

std::string swap_file_name(std::string_view private_dir, std::string_view program) {
  std::string name(private_dir);
  // An empty directory gets no slash, so the name stays relative instead of pointing at the root.
  if (!name.empty() && name.back() != '/' && name.back() != '\\') name += '/';
  name += program;
  name += ".$$$";
  return name;
}

int create_swap_file(std::string_view private_dir, std::string_view program) {
  SwapFileState& s = sw();
  s.name = swap_file_name(private_dir, program);
  s.handle = ops().open(s.name.c_str());
  if (s.handle < 0) return -1;
  // If formatting fails, handle and name stay set, so delete_swap_file can still close and remove
  // the file.
  return swapfile_format() == 0 ? 0 : -1;
}

int swapfile_format() {
  SwapFileState& s = sw();
  int64_t size = ops().size(s.handle);
  // A file already larger than the minimum keeps its size; an unknown size counts as 0 and becomes
  // 64000.
  uint32_t end = size < 0 ? 0 : static_cast<uint32_t>(size);
  if (end < kSwapMinSize) end = kSwapMinSize;
  uint8_t b = kStart;
  if (!put(0, &b, 1)) return fail_internal(493, -13);
  // Four bytes are not data: start byte, two markers and end byte. At 64000 the block has 63996
  // bytes from position 2, with its trailing marker at 63998.
  FreeHeader h{2, static_cast<int32_t>(end - 4), -1, -1};
  if (int r = write_free(h)) return r;
  b = kEnd;
  if (!put(end - 1, &b, 1)) return fail_internal(493, -13);
  s.end = end;
  s.first_free = 2;
  return 0;
}

void delete_swap_file() {
  SwapFileState& s = sw();
  if (s.handle >= 0) ops().close(s.handle);
  s.handle = -1;
  if (!s.name.empty()) (void)ops().remove(s.name.c_str());
  s.first_free = -1;
}

// On success, slack is the block's size beyond length; length plus slack is the size swapfile_free
// needs. A 10-byte request takes at least 16 bytes, giving slack 6.
int swapfile_alloc(int32_t* position, uint32_t length, uint32_t* slack) {
  uint32_t size = length < kSwapMinBlock ? kSwapMinBlock : length;
  FreeHeader h{};
  int32_t at = sw().first_free;
  while (at >= 0) {
    if (int r = read_header(at, &h)) return r;
    if (static_cast<uint32_t>(h.size) >= size) break;
    at = h.next;
  }
  int32_t p;
  if (at >= 0) {
    p = h.pos;
    // A split needs 2 bytes for the new markers and 16 for the remainder's header. With size 16, a
    // 30-byte block is handed out whole, while a 34-byte block leaves a free block of exactly 16.
    if (static_cast<uint32_t>(h.size) < size + 18) {
      size = static_cast<uint32_t>(h.size);
      if (int r = unlink_block(h)) return r;
    } else {
      // The remainder inherits the list place of the block it came from. Taking 100 bytes from the
      // block at 2 with 63996 leaves one at 104 with 63894.
      FreeHeader rest{p + static_cast<int32_t>(size) + 2, h.size - static_cast<int32_t>(size) - 2, h.next, h.prev};
      if (int r = write_free(rest)) return r;
      if (int r = relink(h.prev, h.next, rest.pos)) return r;
    }
    if (int r = write_used(p, size)) return r;
  } else {
    if (int r = extend(&p, size)) return r;
  }
  *position = p;
  *slack = size - length;
  return 0;
}

int swapfile_free(int32_t p, uint32_t s) {
  uint8_t before, own, after;
  // The start and end bytes differ from the free marker, so the first and last blocks need no
  // bounds test: their outer neighbours simply never look free.
  if (int r = read_marker(static_cast<uint32_t>(p) - 2, &before)) return r;
  if (int r = read_marker(static_cast<uint32_t>(p) - 1, &own)) return r;
  if (int r = read_marker(static_cast<uint32_t>(p) + s + 1, &after)) return r;
  if (own != kUsed) return fail_internal(4926, -15);
  int32_t size = static_cast<int32_t>(s);
  FreeHeader prev{}, next{};
  if (after == kFree)
    if (int r = read_header(p + size + 2, &next)) return r;
  if (before == kFree) {
    if (int r = find_ending_at(p, &prev)) return r;
    // Each merge also absorbs the two markers between the blocks. Sizes 20, 30 and 40 at positions
    // 2, 24 and 56 become one block at 2 of 20 + 32 + 42 = 94.
    prev.size += size + 2;
    if (after == kFree) {
      prev.size += next.size + 2;
      // Unlinking may rewrite prev's header: write prev afterwards, re-read links.
      if (int r = unlink_block(next)) return r;
      FreeHeader fresh;
      if (int r = read_header(prev.pos, &fresh)) return r;
      prev.next = fresh.next;
      prev.prev = fresh.prev;
    }
    return write_free(prev);
  }
  if (after == kFree) {
    // The merged block takes over next's links, and next's list neighbours are then pointed from
    // its old position to p.
    FreeHeader merged{p, size + next.size + 2, next.next, next.prev};
    if (int r = write_free(merged)) return r;
    return relink(next.prev, next.next, p);
  }
  // With no free neighbour the block goes to the front of the list, so it is the first one the
  // next allocation tries.
  FreeHeader fresh{p, size, sw().first_free, -1};
  if (int r = write_free(fresh)) return r;
  if (fresh.next >= 0) {
    FreeHeader old;
    if (int r = read_header(fresh.next, &old)) return r;
    old.prev = p;
    if (int r = write_free(old)) return r;
  }
  sw().first_free = p;
  return 0;
}

int swapfile_read(int32_t position, void* buffer, uint32_t n) {
  if (n == 0) return 0;
  if (!get(static_cast<uint32_t>(position), buffer, n)) {
    vm_message(523);
    return 1;
  }
  return 0;
}

int swapfile_write(int32_t position, const void* data, uint32_t n) {
  if (n == 0) return 0;
  if (!put(static_cast<uint32_t>(position), data, n)) {
    vm_message(523);
    return 1;
  }
  return 0;
}

// Copies front to back in pieces of up to 4096 bytes. In a longer copy, a target starting inside
// the source range would overwrite bytes not yet read.
int swapfile_copy(int32_t from, int32_t to, uint32_t n) {
  uint8_t piece[4096];
  while (n > 0) {
    uint32_t k = n < sizeof piece ? n : static_cast<uint32_t>(sizeof piece);
    if (swapfile_read(from, piece, k) || swapfile_write(to, piece, k)) return 1;
    from += static_cast<int32_t>(k);
    to += static_cast<int32_t>(k);
    n -= k;
  }
  return 0;
}

// The copy gets its own slack, which can differ from the source's. A zero length still allocates a
// minimum block and copies nothing.
int swapfile_duplicate(int32_t position, uint32_t length, int32_t* new_position, uint32_t* slack) {
  if (swapfile_alloc(new_position, length, slack) != 0) return 1;
  // Pieces of the configured size; the compiler's IR buffer is not ours to
  // borrow, so the piece buffer is our own.
  std::vector<uint8_t> piece(vm_state().config.copy_piece ? vm_state().config.copy_piece : 4096);
  uint32_t done = 0;
  while (done < length) {
    uint32_t k = length - done < piece.size() ? length - done : static_cast<uint32_t>(piece.size());
    if (swapfile_read(position + static_cast<int32_t>(done), piece.data(), k) ||
        swapfile_write(*new_position + static_cast<int32_t>(done), piece.data(), k))
      return 1;
    done += k;
  }
  return 0;
}

}  // namespace vm
