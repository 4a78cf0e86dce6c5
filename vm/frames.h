// vm/frames.h: the call-frame cells the variable scopes lean on: a frame
// cell (type 28) holds its FrameHead, and its CallFrame record lies in the
// string heap, owned by the cell. Only what scopes and returns need is here;
// the calls themselves belong to the interpreter.
//
// FrameHead, the cell payload:      CallFrame, in the string heap:
//   +0 u8  frame kind                 +0  u32 return position
//   +1 i16 previous frame cell        +4  u16 procedure of the return point
//   +3 i16 saved proc_frame_base      +6  u32 head of the private list (entry, 0 none)
//   +5 u8  saved proc_level           +10 u8  values pushed with the frame
//   +6 u32 CallFrame handle           +11 u8  run mode to resume
//                                     +12 u8  trace byte   +13 u32 extra
#pragma once
#include <cstdint>

#include "vm/value_cell.h"

namespace vm {

constexpr uint32_t kCallFrameSize = 17;
// The extra field; for ERRORPROC (kind 8) the failing statement's marker,
// relative as the return position is.
constexpr uint32_t kFrameExtra = 13;

enum FrameKind : uint8_t {
  kFramePlay = 2, kFrameCall = 3, kFrameExecute = 4, kFrameCallByName = 5, kFrameFunction = 7,
  kFrameErrorProc = 8, kFrameTrap = 9, kFrameEvent = 10, kFrameBase = 11, kFrameSnippet = 12,
  kFrameSync = 13, kFrameButton = 14,
};

// Pushes a frame cell and its record (values pushed with it, run mode, the
// procedure id in the return position's procedure field); answers its index,
// or -1 when the stack or the heap is full.
int frame_push(uint8_t kind, uint8_t value_count, uint8_t run_mode, uint16_t proc_id);
// Pushes a frame cell again with a kept head (10 payload bytes) and a copy
// of its record; the previous-frame link is filled afresh.
int frame_repush(const uint8_t head[10], const uint8_t record[kCallFrameSize]);
// Copies of a frame cell's head and record (the record stays readable after
// the cell is popped, until the next string-heap allocation).
void frame_copy(int index, uint8_t head[10], uint8_t record[kCallFrameSize]);
bool cell_is_frame(int index);
uint8_t frame_kind(int index);
int16_t frame_prev(int index);
int16_t frame_saved_base(int index);
uint8_t frame_saved_level(int index);
uint8_t frame_value_count(int index);
uint16_t frame_proc_id(int index);
uint32_t frame_private_head(int index);
void frame_set_private_head(int index, uint32_t entry);
// The index of the next frame cell above index, or -1.
int next_frame_cell_above(int index);

}  // namespace vm
