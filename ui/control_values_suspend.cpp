// ui/control_values_suspend.cpp: script dialogs set aside while script code
// runs (ui/control_values.h). The frames of the top run of script dialogs
// move off the frame stack onto DialogState::suspended, the lowest first, so
// that the save stack's top is the dialog that was on top; they come back in
// the same order. Their controls stay in the control table; a frame brought
// back at another depth gives its controls their new frame number.
#include <algorithm>
#include <utility>
#include <vector>

#include "system/system_state.h"
#include "system/view_hooks.h"
#include "system/window.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/control_values.h"
#include "ui/engine_links.h"
#include "ui/frames.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

bool is_script_dialog(const UiFrame& f) { return f.kind == kFrameDialog && frame_is_script_dialog(f); }

// Sets aside the top run of script dialogs (at most limit frames); with
// give_back_output the output window goes back to the one before the
// lowest of them.
void set_aside(bool give_back_output, int limit) {
  FrameStack& fs = frame_stack();
  std::vector<UiFrame>& saved = dialog_state().suspended;
  int low = fs.depth;
  while (low >= 2 && fs.depth - low < limit && is_script_dialog(fs.frames[low])) --low;
  ++low;
  if (low > fs.depth) return;
  if (saved.size() + size_t(fs.depth - low + 1) > size_t(kSuspendedDialogLimit)) {
    (void)ui_internal_error(kInternalFrameStackFull);
    return;
  }
  const int16_t output = fs.frames[low].saved_output;
  for (int i = low; i <= fs.depth; ++i) {
    saved.push_back(std::move(fs.frames[i]));
    fs.frames[i] = UiFrame{};
  }
  fs.depth = int16_t(low - 1);
  fs.mark = std::min(fs.mark, fs.depth);
  if (give_back_output && output >= 0) sys::select_output_window(output);
}

// Puts one set-aside frame back on top of the stack: false when the stack
// is full (it stays set aside).
bool bring_back_one(UiFrame&& f) {
  FrameStack& fs = frame_stack();
  if (fs.depth + 1 > kFrameDepthLimit) {
    (void)ui_internal_error(kInternalFrameStackFull);
    return false;
  }
  fs.frames[++fs.depth] = std::move(f);
  const UiFrame& back = fs.frames[fs.depth];
  if (back.first_control >= 0)
    for (int i = back.first_control; i <= back.last_control; ++i) dialog_control(i)[kCwFrame] = fs.depth;
  return true;
}

// Every set-aside frame back, in the order they were set aside; the depth
// of the lowest one brought back (the depth + 1 when none was).
int bring_back_all() {
  std::vector<UiFrame>& saved = dialog_state().suspended;
  const int first = ui_frame_depth() + 1;
  size_t n = 0;
  while (n < saved.size() && bring_back_one(std::move(saved[n]))) ++n;
  saved.erase(saved.begin(), saved.begin() + long(n));
  return first;
}

}  // namespace

void suspend_dialog_frames() { set_aside(true, kFrameStackSize); }
void suspend_dialog_frames_keep_output() { set_aside(false, kFrameStackSize); }
void resume_dialog_frames() { (void)bring_back_all(); }

int drop_all_suspended_dialogs() {
  ui_engine().zir_ui_active = 0;
  const int first = bring_back_all();
  // From the top down, so that the output window ends as the one the
  // lowest dialog found.
  for (int i = ui_frame_depth(); i >= first; --i)
    if (ui_frame(i).saved_output >= 0) sys::select_output_window(ui_frame(i).saved_output);
  return ui_frame_depth();
}

void discard_suspended_dialogs() {
  FrameStack& fs = frame_stack();
  const int16_t depth = fs.depth, mark = fs.mark;
  (void)bring_back_all();
  // Closing them as the stack closes its frames destroys each window with
  // a repaint and frees its title, pool, command lists and list items.
  link_close_frames_above(depth, true);
  fs.mark = std::min(mark, fs.depth);
  dialog_state().suspended.clear();
}

int suspended_dialog_window() {
  const std::vector<UiFrame>& saved = dialog_state().suspended;
  return saved.empty() ? -1 : saved.back().window;
}

// Only the frames brought back go aside again: a script dialog that stood
// on the stack below them stays where it was.
DialogsBroughtBack::DialogsBroughtBack() : brought_(0) {
  const int first = bring_back_all();
  brought_ = ui_frame_depth() + 1 - first;
}
DialogsBroughtBack::~DialogsBroughtBack() {
  if (brought_ > 0) set_aside(false, brought_);
}

// A script window without a mark of its own over the images hands a window
// selection on to the window below it, which must be the current image's.
// A form with a memo editor opened from it is left where it is.
int select_window_below_script() {
  const sys::WindowDescriptor* top = sys::window_descriptor(sys::top_window());
  if (!top || top->kind != sys::kKindScript || top->marks != 0) return -1;
  std::vector<int16_t> shown(sys::system_state().windows.slots.size() + 1);
  const int n = sys::list_visible_windows(shown.data());
  const auto at_top = std::find(shown.begin(), shown.begin() + n, sys::top_window());
  if (at_top == shown.begin() + n || at_top + 1 == shown.begin() + n)
    return ui_internal_error(kInternalNoWindowShown), -1;
  const int16_t below = *(at_top + 1);
  const sys::WindowDescriptor* b = sys::window_descriptor(below);
  if (b && b->kind == sys::kKindForm &&
      std::any_of(shown.begin(), shown.begin() + n, [below](int16_t w) {
        const sys::WindowDescriptor* d = sys::window_descriptor(w);
        return d && d->kind == sys::kKindMemo && d->owner_window == below;
      }))
    return -1;
  if (!sys::view_is_current_image_window(below)) return ui_internal_error(kInternalBelowNotImage), -1;
  ui_state().window_to_select = below;
  return below;
}

}  // namespace ui
