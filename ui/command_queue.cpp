// ui/command_queue.cpp: the UI command queue and the setting aside of its
// codes with a frame. Layout and discipline: ui/command_queue.h; the saved
// blocks live in the frame's pool and command_lists (ui/frames.h).
#include "ui/command_queue.h"

#include <cstring>
#include <vector>

#include "system/desktop_services.h"
#include "system/system_state.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

UiCommandQueue& q() { return ui_state().queue; }

struct ClassRow {
  int first, last, cls;
};
// Both ends of a row are inclusive. The numbers between rows, such as 15, 75 to 77, 107 and 217,
// belong to no class, and neither does -1.
constexpr ClassRow kClasses[] = {
    {1, 14, kClassMenuCommand},
    {16, 74, kClassMenuKey},
    {78, 106, kClassControlCommand},
    {108, 216, kClassDialogCommand},
    {218, 266, kClassMouseCommand},
};

// The codes waiting, from the head, up to the end or a head entry of -1.
std::vector<int16_t> queued_codes() {
  // A copy in queue order; the queue itself is left as it is. Codes behind a -1 are not included.
  std::vector<int16_t> out;
  for (int i = 0; i < q().count; ++i) {
    const int16_t c = q().codes[(q().head + i) % kUiQueueSize];
    if (c == -1) break;
    out.push_back(c);
  }
  return out;
}

// Copied bytewise because a pool block gives no promise of int16_t alignment.
void put_word(uint8_t* p, int16_t w) { std::memcpy(p, &w, 2); }
int16_t get_word(const uint8_t* p) {
  int16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

// The frame's index on the stack, for the pool routines; -1 when the frame
// is not on it.
int frame_index_of(const UiFrame& f) {
  // Frames are matched by address, so a copy of a stacked frame gives -1.
  FrameStack& fs = frame_stack();
  for (int i = 0; i < kFrameStackSize; ++i)
    if (&fs.frames[i] == &f) return i;
  return -1;
}

}  // namespace

void push_ui_command(int code) { push_ui_command_short(int16_t(uint16_t(code))); }

void push_ui_command_short(int16_t code) {
  if (q().count >= kUiQueueSize) {
    ui_internal_error(kInternalUiQueueFull);
    return;
  }
  // An empty queue keeps its head and fills that cell. Otherwise the head steps back one cell,
  // wrapping from 0 to the last, so the newest code runs first.
  if (q().count > 0) q().head = uint8_t(q().head == 0 ? kUiQueueSize - 1 : q().head - 1);
  q().codes[q().head] = code;
  ++q().count;
}

void append_ui_command(int code) { append_ui_command_short(int16_t(uint16_t(code))); }

void append_ui_command_short(int16_t code) {
  if (q().count >= kUiQueueSize) {
    ui_beep();
    ui_internal_error(kInternalUiQueueFull);
    return;
  }
  q().codes[(q().head + q().count) % kUiQueueSize] = code;
  ++q().count;
}

void queue_ui_command(int code, bool at_back) {
  if (at_back) append_ui_command(code);
  else push_ui_command(code);
}

// The answer -1 can mean an empty queue or a stored -1; ui_command_count tells them apart.
int16_t take_ui_command() {
  if (q().count == 0) return -1;
  const int16_t code = q().codes[q().head];
  --q().count;
  // Taking the last code leaves the head in place, which matches push and append: both write at
  // the head cell when the count is 0.
  if (q().count > 0) q().head = uint8_t((q().head + 1) % kUiQueueSize);
  return code;
}

int16_t peek_ui_command() { return q().count == 0 ? int16_t(-1) : q().codes[q().head]; }

int ui_command_count() { return q().count; }

bool ui_queue_empty_for_engine() { return q().count == 0 || q().codes[q().head] == -1; }

int ui_command_class_of(int code) {
  for (const ClassRow& r : kClasses)
    if (code >= r.first && code <= r.last) return r.cls;
  return kClassNone;
}

// Looks without taking. An empty queue peeks as -1 and so raises the internal error too, which is
// why run_ui_command tests for emptiness first.
int ui_command_class() {
  const int cls = ui_command_class_of(peek_ui_command());
  if (cls == kClassNone) ui_internal_error(kInternalNoCommandClass);
  return cls;
}

void queue_escape() {
  if (ui_frame_depth() == 1) ui_frame(1).menu_busy = 0;
  push_ui_command_short(kUiCodeEscape);
}

void push_ui_sequence(const int16_t* words, int count) {
  if (count <= 0) return;
  // Checked for the whole sequence up front, so either all words go in or none do.
  if (q().count + count > kUiQueueSize) {
    ui_internal_error(kInternalUiQueueFull);
    return;
  }
  // Pushed last to first, so words[0] ends up at the head and the sequence runs in its given
  // order.
  for (int i = count - 1; i >= 0; --i) push_ui_command_short(words[i]);
}

int ui_queue_has_engine_command() {
  return q().count > 0 && q().codes[q().head] != -1 && q().codes[q().head] >= kClassMouseCommand + 1 ? 1 : 0;
}

int measure_queue_after_translation() {
  // Only head and count are put back after the translation; the code cells are not copied. Without
  // a translation service the answer is the present count.
  const uint8_t head = q().head, count = q().count;
  if (ui_services().dialog_translate_queue) ui_services().dialog_translate_queue();
  const int left = q().count;
  q().head = head;
  q().count = count;
  return left;
}

int frame_save_queued_commands(UiFrame& frame, int nested) {
  const int index = frame_index_of(frame);
  const std::vector<int16_t> codes = queued_codes();
  // Two codes need (2 + 3) * 2 = 10 bytes: command word at 0, count at 2, codes at 4 and 6, end
  // mark at 8.
  const size_t bytes = (codes.size() + 3) * 2;  // command word, count, codes, end mark
  uint8_t* block = nullptr;
  if (index >= 0 && nested == 1) {
    const int entry = command_list_append(index, bytes);
    if (entry >= 0) block = command_list_entry(index, entry, nullptr);
  } else if (index >= 0 && frame_pool_entry_size(index, frame.saved_commands_entry) >= bytes) {
    block = frame_pool_entry(index, frame.saved_commands_entry);
  }
  // The 100-byte entry holds 47 codes; more would be written past it.
  if (!block) {
    ui_internal_error(kInternalSavedCommandsFull);
    return -1;
  }
  put_word(block, frame.command_word);
  put_word(block + 2, int16_t(codes.size()));
  for (size_t i = 0; i < codes.size(); ++i) put_word(block + 4 + 2 * i, codes[i]);
  put_word(block + 4 + 2 * codes.size(), -1);
  // Codes leave the queue only once the block is written, so a failed save loses none. A -1 that
  // ended the copy stays queued, with whatever follows it.
  for (size_t i = 0; i < codes.size(); ++i) (void)take_ui_command();
  return int(codes.size());
}

int frame_restore_queued_commands(UiFrame& frame, int nested) {
  const int index = frame_index_of(frame);
  if (index < 0) return 0;
  uint8_t* block = nullptr;
  size_t size = 0;
  if (nested == 1) {
    // Nested saves are undone newest first: the last list entry is read here and dropped below.
    const int last = command_list_count(index) - 1;
    if (last < 0) return 0;
    block = command_list_entry(index, last, &size);
  } else {
    block = frame_pool_entry(index, frame.saved_commands_entry);
    size = frame_pool_entry_size(index, frame.saved_commands_entry);
  }
  if (!block || size < 4) return 0;
  frame.command_word = get_word(block);
  int n = get_word(block + 2);
  // The size test covers the command word, the count and n codes, but not the end mark. The
  // command word has been restored by then, even when n becomes 0.
  if (n < 0 || size_t(n + 2) * 2 > size) n = 0;  // a damaged count restores nothing
  // Pushing backwards puts the first saved code at the head, ahead of anything queued since the
  // save.
  for (int i = n - 1; i >= 0; --i) push_ui_command_short(get_word(block + 4 + 2 * i));
  if (nested == 1) {
    command_list_drop_last(index);
  } else {
    // The fixed entry stays in the pool, so it is blanked; a second restore then finds a count of
    // 0 and pushes nothing.
    for (int i = 0; i < n; ++i) put_word(block + 4 + 2 * i, -1);
    put_word(block + 2, 0);
  }
  return n;
}

void command_queue_serve_desktop() {
  sys::system_state().desktop.ops.queue_ui_words = push_ui_sequence;
  // The mouse hit testing reads the frame stack itself.
  MouseEngineView& v = ui_state().engine;
  v.frames_open = ui_frame_depth;
  v.frame_of_window = frame_of_window;
  event_fetch_install();
}

}  // namespace ui
