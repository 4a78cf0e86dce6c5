// vm/frames.cpp: frame cells and their CallFrame records. Layout: vm/frames.h.
#include "vm/frames.h"

#include <cstring>

#include "vm/string_heap.h"
#include "vm/text_handle.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

ValueCell& cell(int index) { return vm_state().stack.cells[static_cast<size_t>(index)]; }
// The record's address is looked up from the handle at each call, and nothing here checks the
// cell's type, so index must name a frame cell.
uint8_t* record(int index) { return reinterpret_cast<uint8_t*>(handle_ptr(cell_get<uint32_t>(cell(index), 6))); }

}  // namespace

int frame_push(uint8_t kind, uint8_t value_count, uint8_t run_mode, uint16_t proc_id) {
  VariableState& v = vm_state().vars;
  uint8_t head[10] = {};
  head[0] = kind;
  // The base and level are saved as they stand now, so a caller must push before changing them for
  // the new procedure.
  std::memcpy(head + 3, &v.proc_frame_base, 2);
  head[5] = v.proc_level;
  uint8_t rec[kCallFrameSize] = {};
  std::memcpy(rec + 4, &proc_id, 2);
  rec[10] = value_count;
  rec[11] = run_mode;
  return frame_repush(head, rec);
}

// Both failures return -1 before frame_top changes, so the frame chain stays as it was.
int frame_repush(const uint8_t head[10], const uint8_t rec[kCallFrameSize]) {
  int index = value_push(kTypeFrame);
  if (index < 0) return -1;
  uint32_t h = strheap_alloc(kCallFrameSize);
  if (h == 0) {
    // The cell owns no heap block yet, so lowering depth is enough to take it back.
    vm_state().stack.depth--;
    return -1;
  }
  ValueCell& c = cell(index);
  c.flags = kCellOwnsHeap;
  std::memcpy(c.payload, head, 10);
  // A kept head carries an old link and handle; both are overwritten after the copy. With
  // frame_top 5 and a new cell 9, cell 9 links to 5 and frame_top becomes 9.
  cell_put<int16_t>(c, vm_state().stack.frame_top, 1);
  cell_put<uint32_t>(c, h, 6);
  std::memcpy(handle_ptr(h), rec, kCallFrameSize);
  vm_state().stack.frame_top = static_cast<int16_t>(index);
  return index;
}

void frame_copy(int index, uint8_t head[10], uint8_t rec[kCallFrameSize]) {
  std::memcpy(head, cell(index).payload, 10);
  std::memcpy(rec, record(index), kCallFrameSize);
}

bool cell_is_frame(int index) {
  return index >= 0 && index < vm_state().stack.depth && cell(index).type == kTypeFrame;
}
uint8_t frame_kind(int index) { return cell_get<uint8_t>(cell(index), 0); }
int16_t frame_prev(int index) { return cell_get<int16_t>(cell(index), 1); }
int16_t frame_saved_base(int index) { return cell_get<int16_t>(cell(index), 3); }
uint8_t frame_saved_level(int index) { return cell_get<uint8_t>(cell(index), 5); }
uint8_t frame_value_count(int index) { return record(index)[10]; }
uint16_t frame_proc_id(int index) {
  uint16_t v;
  std::memcpy(&v, record(index) + 4, 2);
  return v;
}
uint32_t frame_private_head(int index) {
  uint32_t v;
  // Offset 6 is not a multiple of 4, so the field is copied bytewise.
  std::memcpy(&v, record(index) + 6, 4);
  return v;
}
void frame_set_private_head(int index, uint32_t entry) { std::memcpy(record(index) + 6, &entry, 4); }

// Links lead only downward, so this scans cell types upward; index -1 starts at cell 0.
int next_frame_cell_above(int index) {
  for (int i = index + 1; i < vm_state().stack.depth; ++i)
    if (cell(i).type == kTypeFrame) return i;
  return -1;
}

}  // namespace vm
