// vm/swap_file.h: the long-string swap file <PROGRAM>.$$$ in the private
// directory: first-fit blocks with a doubly linked free list kept inside the
// file. The byte layout is written atop vm/swap_file.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "vm/vm_state.h"

namespace vm {

constexpr uint32_t kSwapMinSize = 64000;
constexpr uint32_t kSwapMinBlock = 16;

// The file name: the private directory (a "/" put between when it ends in
// none), the program's base name and ".$$$".
std::string swap_file_name(std::string_view private_dir, std::string_view program);
// 0, or -1 when the file cannot be opened (start-up error 18 is the caller's,
// with swap_state().name).
int create_swap_file(std::string_view private_dir, std::string_view program);
// One free block over the whole file; discards every long string. 0 or the
// allocator's negative code.
int swapfile_format();
void delete_swap_file();

// 0 with the block's position and slack; negative after an internal error.
int swapfile_alloc(int32_t* position, uint32_t length, uint32_t* slack);
// 0, or negative after an internal error (4926: the block is not in use).
int swapfile_free(int32_t position, uint32_t size);
// 0, or 1 after message 523.
int swapfile_read(int32_t position, void* buffer, uint32_t n);
int swapfile_write(int32_t position, const void* data, uint32_t n);
int swapfile_copy(int32_t from, int32_t to, uint32_t n);
// 0 with a new block holding a copy; 1 when the allocation fails.
int swapfile_duplicate(int32_t position, uint32_t length, int32_t* new_position, uint32_t* slack);

// The POSIX file layer used when SwapFileState::ops is null.
const SwapFileOps* swap_posix_ops();

}  // namespace vm
