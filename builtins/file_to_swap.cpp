// builtins/file_to_swap.cpp: the copy of builtins/file_to_swap.h. It reads
// pieces of half the string work size less its margin, as the statement's
// buffer holds them.
#include "builtins/file_to_swap.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "vm/swap_file.h"
#include "vm/vm_state.h"

namespace builtins {

namespace {

constexpr uint32_t kPiece = (vm::kTextBufSize - 200) / 2;
constexpr uint8_t kCr = 13, kLf = 10;

}  // namespace

uint32_t copy_file_to_swap(int handle, int32_t position, uint32_t count, bool raw) {
  if (platform::dos_seek(handle, 0, 0) < 0) {
    vm::vm_message(kMsgSwapSeekFailed);
    return 0;
  }
  std::vector<uint8_t> piece(kPiece), out;
  uint32_t done = 0, written = 0;
  bool held_cr = false;  // a CR that ended the last piece: dropped when a LF begins this one
  auto write = [&](const uint8_t* data, uint32_t n) {
    if (n == 0) return true;
    if (vm::swapfile_write(position + int32_t(written), data, n) != 0) {
      vm::vm_message(kMsgSwapWriteFailed);
      return false;
    }
    written += n;
    return true;
  };
  while (done < count) {
    const uint32_t want = std::min(kPiece, count - done);
    const int32_t got = platform::dos_read(handle, piece.data(), want);
    if (got < 0) {
      vm::vm_internal_error(kInternalFileReadFailed);
      return 0;
    }
    done += want;
    if (raw) {
      if (!write(piece.data(), uint32_t(got))) return 0;
    } else {
      out.clear();
      if (held_cr && !(got > 0 && piece[0] == kLf)) out.push_back(kCr);
      held_cr = false;
      for (int32_t i = 0; i < got; ++i) {
        if (piece[size_t(i)] != kCr) {
          out.push_back(piece[size_t(i)]);
          continue;
        }
        if (i + 1 == got) held_cr = true;
        else if (piece[size_t(i) + 1] != kLf) out.push_back(kCr);
      }
      if (!write(out.data(), uint32_t(out.size()))) return 0;
    }
    if (uint32_t(got) < want) break;
  }
  if (held_cr) {
    const uint8_t cr = kCr;
    if (!write(&cr, 1)) return 0;
  }
  return raw ? count : written;
}

}  // namespace builtins
