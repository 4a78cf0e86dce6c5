// builtins/file_to_swap.h: a file's bytes copied into the long-string swap
// file, for the statement that reads a file into a variable.
#pragma once
#include <cstdint>

namespace builtins {

constexpr int kMsgSwapSeekFailed = 438;
constexpr int kMsgSwapWriteFailed = 406;
constexpr int kInternalFileReadFailed = 8888;

// Copies count bytes from the start of the open file (a platform handle) to
// the swap file at position. Raw: the bytes as read, the answer count (even
// when the file is shorter); otherwise every CR that a LF follows is left
// out, across the pieces the copy reads too, and the answer is the bytes
// written. 0 after a failure (its message shown).
uint32_t copy_file_to_swap(int handle, int32_t position, uint32_t count, bool raw);

}  // namespace builtins
