// ui/frames.cpp: the frame stack, frame construction and placement, the
// frame string pool, the control table and the set-aside command lists.
// Records and block layouts: ui/frames.h.
#include "ui/frames.h"

#include <algorithm>
#include <cstring>

#include "system/messages.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_geometry.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// An empty pool still holds its 2-byte entry count, so pool_used starts at 2.
constexpr size_t kPoolEmpty = 2;
constexpr size_t kListHeader = 4;  // bytes-used word and count word
constexpr size_t kBlockMax = 0xFFFF;

// Block words are stored low byte first and read bytewise, so an entry may start at an odd offset.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, size_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

// Numbered messages through the engine's hook (the system's in the product).
int show_message(int n) {
  const UiHooks& h = ui_state().hooks;
  return h.show_msg ? h.show_msg(n) : sys::show_msg(n);
}

bool frame_index_ok(int frame) { return frame >= 0 && frame < kFrameStackSize; }

size_t pool_count(const UiFrame& f) { return f.pool.size() >= 2 ? get16(f.pool.data()) : 0; }

int screen_cols() { return sys::system_state().windows.screen_cols; }
int screen_rows() { return sys::system_state().windows.screen_rows; }

// Interior row of a window on the screen (its top frame line is row 0 of it).
int window_interior_row(int slot) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  return d ? d->a.originrow + 1 : 0;
}

int window_bottom_row(int slot) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  return d ? d->a.originrow + d->a.height : 0;
}

// The context code a frame inherits: a dialog's own, or a menu's current
// item's choice code (the menu code keeps it as the item's first word).
int16_t inherited_context(const UiFrame& below) {
  return below.kind == kFrameDialog ? below.context_code : below.target_control;
}

// The position -1, -1 depends on the owner: a level-owned frame is set against the frame below, a
// program's frame is centred. Level-owned frames ask for centring with -2, -2. A width of 30 on 80
// columns gives column 25.
void place_frame(UiFrame& f, const UiFrame* below, int col, int row, int width, int height, bool level_owned) {
  if (level_owned && col == -1 && row == -1 && below) {
    // The kind alone is not enough: the frame below must also be stack slot 1 to count as the bar,
    // whose children hang at row 1 directly under child_col.
    const bool bar = below->kind == kFrameMenuBar && below == &frame_stack().frames[1];
    f.col = int16_t(below->child_col + (bar ? 0 : 1));
    if (bar) f.row = 1;
    else if (below->kind == kFrameDialog) f.row = int16_t(window_bottom_row(below->window));
    else f.row = int16_t(below->target_control + window_interior_row(below->window) + 2);
  } else if ((level_owned && col == -2 && row == -2) || (!level_owned && col == -1 && row == -1)) {
    f.col = int16_t((screen_cols() - width) / 2);
    f.row = int16_t((screen_rows() - height) / 2);
  } else {
    f.col = int16_t(col);
    f.row = int16_t(row);
  }
  // child_col starts equal to col but is moved later by open_frame_window, which clamps it and
  // shifts it for the next frame; col keeps the placement made here.
  f.child_col = f.col;
}

// The size is rounded to whole steps and always ends above need, so a need that is an exact
// multiple gets one step more. Resizing may move the storage, so pointers into the pool must be
// fetched again afterwards.
bool pool_grow_to(UiFrame& f, size_t need) {
  if (need <= f.pool_size) return true;
  const size_t size = (need + kFramePoolStep) / kFramePoolStep * kFramePoolStep;
  f.pool.resize(size, 0);
  f.pool_size = size;
  return true;
}

// The list block's header words and entries.
size_t list_used(const UiFrame& f) { return f.command_lists.size() >= 2 ? get16(f.command_lists.data()) : 0; }
size_t list_count(const UiFrame& f) { return f.command_lists.size() >= 4 ? get16(f.command_lists.data() + 2) : 0; }

}  // namespace

// These two tests compare against ranges, so they rely on the order of the control type values: a
// new type placed between the bounds is accepted by them.
bool control_is_pick_list(int type) { return type >= kControlArrayList && type <= kControlFileList; }
bool control_takes_focus(int type) { return type >= kControlArrayList && type <= kControlSlider; }
bool control_has_hot_keys(int type) {
  return type == kControlButton || type == kControlRadio || type == kControlCheckBoxes || type == kControlLabel;
}

// A 32-bit handle is kept in two neighbouring words, low half first. The uint16_t casts stop sign
// extension: words -1 and 0 give 0x0000FFFF, where a plain widening of -1 would fill the upper
// half as well.
uint32_t control_handle(const DialogControl& c, ControlWord first) {
  return uint32_t(uint16_t(c.word[first])) | (uint32_t(uint16_t(c.word[first + 1])) << 16);
}

void set_control_handle(DialogControl& c, ControlWord first, uint32_t handle) {
  c.word[first] = int16_t(uint16_t(handle & 0xFFFF));
  c.word[first + 1] = int16_t(uint16_t(handle >> 16));
}

FrameStack& frame_stack() { return ui_state().frames; }

// An index outside the stack is clamped to the nearest end, so the caller gets a real but
// different record and no error.
UiFrame& ui_frame(int index) {
  return frame_stack().frames[std::clamp(index, 0, kFrameStackSize - 1)];
}

int ui_frame_depth() { return frame_stack().depth; }

// Clamped in the same way: -1 yields record 0, so callers must test for "no control" before
// asking.
DialogControl& dialog_control(int index) {
  return frame_stack().controls[std::clamp(index, 0, kDialogControlLimit - 1)];
}

// The depth is raised before the record is reset, so from a depth of 0 the first frame lands in
// slot 1. A refused push returns -1 and leaves the depth unchanged.
int frame_push() {
  FrameStack& fs = frame_stack();
  if (fs.depth >= kFrameDepthLimit || fs.depth < 0) {
    ui_internal_error(kInternalFrameStackFull);
    return -1;
  }
  ++fs.depth;
  fs.frames[fs.depth] = UiFrame{};
  return fs.depth;
}

// Fills in the record at the current depth, so frame_push must have succeeded first. No window is
// made here; open_frame_window does that later from the position, size and title stored now.
void frame_construct(int col, int row, int width, int height, uint8_t window_kind, std::string_view title,
                     int level_owned, int option) {
  FrameStack& fs = frame_stack();
  UiFrame& f = fs.frames[fs.depth];
  const UiFrame* below = fs.depth > 1 ? &fs.frames[fs.depth - 1] : nullptr;
  f.level_owned = int16_t(level_owned);
  f.flags &= uint16_t(~(kFrameClosedBox | kFrameClosingRepaint | kFrameOption));
  if (option & 1) f.flags |= kFrameOption;
  f.saved_focus = int8_t(ui_focus());
  f.flags = uint16_t((f.flags & ~kFrameRefreshHold) | ((sys::system_state().draw.refresh_hold & 1) ? kFrameRefreshHold : 0));
  f.kind = kFrameDialog;
  f.shown = 0;
  f.close_action = f.pending_peek = f.proc_depth = 0;
  f.flags &= uint16_t(~(kFrameBit2 | kFrameIdleCountMask | kFrameLabelOverList));
  if (below) f.context_code = inherited_context(*below);
  place_frame(f, below, col, row, width, height, level_owned != 0);
  f.pool.assign(kFramePoolStep, 0);
  f.pool_size = kFramePoolStep;
  f.pool_used = kPoolEmpty;
  f.title = std::string(title);
  f.code_focus_window = -1;
  f.width = int16_t(width);
  f.height = int16_t(height);
  f.window_kind = window_kind;
  const int self = fs.depth;
  if (!level_owned) {
    // Only a program's frame gets the procedure and saved-command entries and a command list
    // block. Level-owned frames mark them -1 and empty.
    f.proc_entry = int16_t(frame_pool_alloc(self, kProcEntrySize));
    f.command_lists.assign(kListHeader, 0);
    // The used word leaves itself out but counts the count word, so an empty list reads 2 and the
    // block is always used + 2 bytes long.
    put16(f.command_lists.data(), 2);
    f.saved_commands_entry = int16_t(frame_pool_alloc(self, kSavedCommandsEntrySize));
  } else {
    f.proc_entry = -1;
    f.command_lists.clear();
    f.saved_commands_entry = -1;
  }
  f.code_entry = -1;
  f.answer_entry = int16_t(frame_pool_alloc(self, kAnswerEntrySize));
  // The stack-wide reopen flag is parked in the frame; frame_free puts it back.
  f.flags = uint16_t((f.flags & ~kFrameReopen) | ((fs.dialog_reopen_flag & 1) ? kFrameReopen : 0));
  f.flags &= uint16_t(~kFrameTypedKey);
}

// Emptying the pool makes entry numbers handed out earlier unusable; the next frame_pool_alloc
// starts again at entry 0. The shared control count is not lowered here, frame_release_controls
// does that.
void frame_clear_controls() {
  UiFrame& f = frame_stack().frames[frame_stack().depth];
  f.first_control = f.last_control = -1;
  f.pool.clear();
  f.pool_size = 0;
  f.pool_used = 0;
  f.flags &= uint16_t(~kFrameClosing);
}

// The pool is a count word, then 4-byte headers (offset, size), then the data. With 4 for
// kPoolEntryHeader, a first entry of 10 bytes gets offset 6 and uses 16 bytes in all. A second of
// 5 bytes moves the first to offset 10, lands at 20 and brings the use to 25. The result is the
// entry number, or -1.
int frame_pool_alloc(int frame, size_t n) {
  if (!frame_index_ok(frame)) return -1;
  UiFrame& f = frame_stack().frames[frame];
  if (f.pool.empty()) {  // a frame cleared for new controls starts its pool again
    f.pool.assign(kFramePoolStep, 0);
    f.pool_size = kFramePoolStep;
    f.pool_used = kPoolEmpty;
  }
  const size_t need = f.pool_used + n + kPoolEntryHeader;
  // Entry offsets are 16-bit: a pool past its limit could not name its data.
  if (need > kFramePoolLimit) return -1;
  pool_grow_to(f, need);
  const size_t count = pool_count(f);
  // Taken only after the pool has grown, since growing may move the storage.
  uint8_t* p = f.pool.data();
  const size_t table_end = 2 + 4 * count;
  // The data moves up 4 bytes to make room for the new entry's header.
  std::memmove(p + table_end + 4, p + table_end, f.pool_used - table_end);
  // Every older entry's data has just moved by one header, so each stored offset follows it.
  for (size_t i = 0; i < count; ++i) put16(p + 2 + 4 * i, get16(p + 2 + 4 * i) + 4);
  put16(p + table_end, f.pool_used + 4);
  put16(p + table_end + 2, n);
  // Zeroed contents matter to control_pool_add_text, which copies the characters only and takes
  // its terminator from here.
  std::memset(p + f.pool_used + 4, 0, n);
  put16(p, count + 1);
  f.pool_used = need;
  return int(count);
}

// The pointer holds only until the next allocation in the same frame, which shifts the data and
// may move the pool. Keep the entry number and ask again.
uint8_t* frame_pool_entry(int frame, int entry) {
  if (!frame_index_ok(frame) || entry < 0) return nullptr;
  UiFrame& f = frame_stack().frames[frame];
  if (size_t(entry) >= pool_count(f)) return nullptr;
  return f.pool.data() + get16(f.pool.data() + 2 + 4 * size_t(entry));
}

size_t frame_pool_entry_size(int frame, int entry) {
  if (!frame_pool_entry(frame, entry)) return 0;
  return get16(frame_stack().frames[frame].pool.data() + 2 + 4 * size_t(entry) + 2);
}

// The largest n that frame_pool_alloc would still accept: the new entry's header is already taken
// off. A cleared pool has pool_used 0, so the count word it will get back is allowed for through
// kPoolEmpty.
size_t frame_pool_room(int frame) {
  if (!frame_index_ok(frame)) return 0;
  const UiFrame& f = frame_stack().frames[frame];
  const size_t used = std::max(f.pool_used, kPoolEmpty) + kPoolEntryHeader;
  return used >= kFramePoolLimit ? 0 : kFramePoolLimit - used;
}

// Controls have no pool of their own; their entries share the pool of the frame named in the
// record.
int control_pool_alloc(int control, size_t n) { return frame_pool_alloc(dialog_control(control)[kCwFrame], n); }

char* control_pool_string(int control, int entry) {
  if (entry < 0) return nullptr;
  return reinterpret_cast<char*>(frame_pool_entry(dialog_control(control)[kCwFrame], entry));
}

size_t control_pool_room(int control) { return frame_pool_room(dialog_control(control)[kCwFrame]); }

// The text must not lie in the same frame's pool, because the allocation shifts that data before
// the copy. On failure a message is shown and -1 returned, with nothing stored.
int control_pool_add_text(int control, std::string_view text) {
  if (text.size() + 1 > control_pool_room(control)) {
    (void)show_message(kMsgTextDoesNotFit);
    return -1;
  }
  const int entry = control_pool_alloc(control, text.size() + 1);
  if (entry < 0) {
    (void)show_message(kMsgTextDoesNotFit);
    return -1;
  }
  std::memcpy(control_pool_string(control, entry), text.data(), text.size());
  return entry;
}

// Makes the record filled by control_begin permanent. Until this call the next control_begin would
// reuse the same record.
int add_control_count() {
  FrameStack& fs = frame_stack();
  if (fs.control_count >= kDialogControlLimit) {
    (void)show_message(kMsgTooManyControls);
    return -1;
  }
  ++fs.control_count;
  return 0;
}

// Call after add_control_count, as it takes the newest record, count - 1. A frame's first control
// also sets the current control, offset records further on; later ones only extend the range.
void frame_note_control(int frame, int offset) {
  if (!frame_index_ok(frame)) return;
  UiFrame& f = frame_stack().frames[frame];
  const int16_t last = int16_t(frame_stack().control_count - 1);
  if (f.first_control < 0) {
    f.first_control = f.last_control = last;
    f.current_control = int16_t(last + offset);
  } else {
    f.last_control = last;
  }
}

// Prepares the next free record and returns its index without counting it. With 7 controls, record
// 7 is filled; add_control_count then makes the count 8, and frame_note_control records 7.
int control_begin(ControlType type) {
  FrameStack& fs = frame_stack();
  // The 301st record does not exist: refuse before anything is written.
  if (fs.control_count >= kDialogControlLimit) {
    (void)show_message(kMsgTooManyControls);
    return -1;
  }
  DialogControl& c = fs.controls[fs.control_count];
  c = DialogControl{};
  c[kCwType] = int16_t(type);
  c[kCwPlaced] = 0;
  c[kCwSpare] = 0;
  c[kCwFrame] = fs.depth;
  c[kCwLabels] = -1;
  c[kCwTag] = -1;
  return fs.control_count;
}

// Creates the top dialog's window once and sends output to it. Further calls, and frames that are
// not dialogs, only save the present output window and select the frame's own.
void open_frame_window() {
  FrameStack& fs = frame_stack();
  UiFrame& f = fs.frames[fs.depth];
  sys::WindowState& ws = sys::system_state().windows;
  if (f.shown || f.kind != kFrameDialog) {
    f.saved_output = ws.output_window;
    sys::select_output_window(f.window);
    return;
  }
  fs.mark = fs.depth;
  const bool full_line = menu_style() == 2;
  if (f.level_owned) {
    top_ui_level().frame = fs.depth;
    if (fs.depth > 1) f.context_code = inherited_context(fs.frames[fs.depth - 1]);
    if (!full_line) {
      // A level-owned frame is pulled back onto the screen: width 30 at column 60 of 80 moves to
      // 50. A frame wider than the screen would go negative, which the next line turns into 0. Two
      // rows are kept free at the bottom.
      if (f.child_col + f.width > screen_cols()) f.child_col = int16_t(screen_cols() - f.width);
      if (f.child_col < 0) f.child_col = 0;
      if (f.row + f.height > screen_rows() - 2) f.row = int16_t(screen_rows() - f.height - 2);
    }
  }
  if (full_line) {
    f.child_col = 0;
    f.row = 0;
  }
  // Saved before the new window is made and selected, so that ui_release_focus can give output
  // back to the earlier one.
  f.saved_output = ws.output_window;
  const int16_t slot = sys::create_window_in_slot(-1, f.child_col, f.row, f.width, f.height, 0, 0, f.window_kind,
                                                  f.level_owned, f.title.c_str(), "", !full_line, !full_line, false,
                                                  false, true);
  f.window = slot;
  if (slot >= 0) {
    if (full_line) {
      sys::fill_window_rect(slot, 0, 0, f.width - 1, 0, sys::window_descriptor(slot)->a.style, ' ');
      sys::resize_window_plain(slot, f.width, f.height, false);
    } else {
      // From here on child_col is the anchor for the next frame and no longer the window's column:
      // a window at 50 gives 52, and place_frame puts a level-owned child at 53.
      f.child_col = int16_t(f.child_col + 2);
    }
    sys::select_output_window(slot);
  }
  f.shown = 1;
  if (ui_services().layout_canvas_controls) ui_services().layout_canvas_controls(fs.depth);
  if (f.saved_focus == -1) f.saved_focus = int8_t(ui_focus());
  f.open_focus = int8_t(ui_focus());
}

// Searches from the top down, so the uppermost frame wins if several hold the slot. Slot 0 of the
// stack is not searched.
int frame_of_window(int slot) {
  const FrameStack& fs = frame_stack();
  if (slot < 0) return -1;
  for (int i = fs.depth; i >= 1; --i)
    if (fs.frames[i].window == slot) return i;
  return -1;
}

// Frees what typed fields and pick lists own, then cuts the shared table back to the frame's first
// control. With controls 5 to 8 the count becomes 5, which also drops any controls added after
// them, so frames must be released from the top down.
void frame_release_controls(int frame) {
  if (!frame_index_ok(frame)) return;
  UiFrame& f = frame_stack().frames[frame];
  if (f.first_control >= 0) {
    for (int i = f.last_control; i >= f.first_control; --i) {
      const int type = dialog_control(i).type();
      if (type == kControlTypedField && ui_services().free_typed_field) ui_services().free_typed_field(i);
      if (control_is_pick_list(type) && ui_services().free_pick_list_items) ui_services().free_pick_list_items(i);
    }
    frame_stack().control_count = f.first_control;
  }
  f.first_control = f.last_control = -1;
}

// Releases the contents of a frame but leaves the stack depth as it is. The pool is emptied before
// the controls are released, so the free hooks can no longer reach pool entries.
void frame_free(int frame) {
  if (!frame_index_ok(frame)) return;
  FrameStack& fs = frame_stack();
  UiFrame& f = fs.frames[frame];
  // The test for a negative current_control must come first, because dialog_control would clamp -1
  // to record 0, possibly another frame's control.
  if (frame == fs.depth && !f.level_owned && f.current_control >= 0 &&
      control_is_pick_list(dialog_control(f.current_control).type()))
    fs.list_choice_active = 0;
  f.title.clear();
  f.pool.clear();
  f.pool.shrink_to_fit();
  f.pool_size = f.pool_used = 0;
  f.command_lists.clear();
  f.command_lists.shrink_to_fit();
  frame_release_controls(frame);
  fs.dialog_reopen_flag = (f.flags & kFrameReopen) ? 1 : 0;
}

// The block holds a used word, a count word, 4-byte headers and the data. On an empty block, 6
// bytes land at offset 8 for a total of 14. Another 3 bytes move the first entry to 12, land at 18
// and make 21. Returns the entry number, or -1 with the existing lists unchanged.
int command_list_append(int frame, size_t n) {
  if (!frame_index_ok(frame)) return -1;
  UiFrame& f = frame_stack().frames[frame];
  // Level-owned frames start with no block at all, so the first append builds the empty header.
  if (f.command_lists.size() < kListHeader) {
    f.command_lists.assign(kListHeader, 0);
    put16(f.command_lists.data(), 2);
  }
  const size_t count = list_count(f);
  const size_t total = 2 + list_used(f) + 4 + n;
  // Offsets and the used word are 16-bit, so a larger block could not be described.
  if (total > kBlockMax) return -1;
  std::vector<uint8_t> block(total, 0);
  const uint8_t* old = f.command_lists.data();
  const size_t old_table_end = kListHeader + 4 * count;
  // Entries first, then the data moved on by the new entry's 4 bytes.
  std::memcpy(block.data(), old, old_table_end);
  std::memcpy(block.data() + old_table_end + 4, old + old_table_end, f.command_lists.size() - old_table_end);
  for (size_t i = 0; i < count; ++i) put16(block.data() + kListHeader + 4 * i, get16(old + kListHeader + 4 * i) + 4);
  put16(block.data() + old_table_end, f.command_lists.size() + 4);
  put16(block.data() + old_table_end + 2, n);
  put16(block.data(), total - 2);
  put16(block.data() + 2, count + 1);
  // The new block replaces the old one, which ends the life of pointers from command_list_entry.
  f.command_lists = std::move(block);
  return int(count);
}

// Undoes the latest append, relying on the last entry's data lying at the end. From the 21-byte
// block, bytes 0 to 7 and 12 to 17 are kept, giving 14 bytes with the first entry back at offset
// 8. An empty list is left alone.
void command_list_drop_last(int frame) {
  if (!frame_index_ok(frame)) return;
  UiFrame& f = frame_stack().frames[frame];
  const size_t count = list_count(f);
  if (count == 0) return;
  const uint8_t* old = f.command_lists.data();
  const size_t last = kListHeader + 4 * (count - 1);
  const size_t data_at = get16(old + last);
  const size_t old_table_end = kListHeader + 4 * count;
  std::vector<uint8_t> block;
  block.reserve(f.command_lists.size());
  block.insert(block.end(), old, old + last);
  // The data of the kept entries moves back by the dropped entry's 4 bytes.
  block.insert(block.end(), old + old_table_end, old + data_at);
  for (size_t i = 0; i + 1 < count; ++i) put16(block.data() + kListHeader + 4 * i, get16(old + kListHeader + 4 * i) - 4);
  put16(block.data(), block.size() - 2);
  put16(block.data() + 2, count - 1);
  f.command_lists = std::move(block);
}

int command_list_count(int frame) {
  if (!frame_index_ok(frame)) return 0;
  return int(list_count(frame_stack().frames[frame]));
}

// size_out may be null and is written only when the entry exists. The pointer lasts until the next
// append or drop on this frame.
uint8_t* command_list_entry(int frame, int entry, size_t* size_out) {
  if (!frame_index_ok(frame) || entry < 0) return nullptr;
  UiFrame& f = frame_stack().frames[frame];
  if (size_t(entry) >= list_count(f)) return nullptr;
  const uint8_t* e = f.command_lists.data() + kListHeader + 4 * size_t(entry);
  if (size_out) *size_out = get16(e + 2);
  return f.command_lists.data() + get16(e);
}

}  // namespace ui
