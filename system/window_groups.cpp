// system/window_groups.cpp: window groups, memo-window navigation and the
// kernel's interface-mode operations (system/window_groups.h).
#include "system/window_groups.h"

#include <cstring>

#include "system/fatal_screen.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_order.h"
#include "system/window_switch.h"

namespace sys {

namespace {

constexpr int kErrNoMemoOnTop = 808, kErrBrokenFormGroup = 813, kErrBrokenMemoGroup = 843, kErrMemoLink = 852;

// Gives 0 for a missing slot, a placeholder or a slot with no descriptor. Kinds are letters, so
// the kind tests below simply fail for such slots.
uint8_t kind_of(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s && !s->pseudo && s->descriptor ? s->descriptor->kind : 0;
}

int link_of(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s ? s->link : -1;
}

bool is_placeholder(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s && s->pseudo;
}

WindowSwitchState& sw() { return system_state().window_switch; }

}  // namespace

int window_group(int slot) {
  switch (kind_of(slot)) {
    case kKindForm:
    case kKindMemo: return link_of(slot);
    case kKindEditor:
    case kKindScript: return -1;
    default: return slot;
  }
}

// -1 acts as a wildcard, so the relation is not transitive: with table windows 5 and 7 and an
// editor 6, 5 matches 6 and 6 matches 7, but 5 does not match 7.
int same_group(int a, int b) {
  const int ga = window_group(a), gb = window_group(b);
  return ga == gb || ga == -1 || gb == -1 ? 1 : 0;
}

int in_top_group(int slot) {
  int start = top_desktop_window();
  while (start >= 0 && !is_groupable_kind(start)) start = flagged_window_below(start);
  // Each window is compared with start, not with the one above it, so an editor in between neither
  // ends the walk nor lets another group in.
  for (int w = start; w >= 0 && same_group(w, start); w = flagged_window_below(w))
    if (w == slot) return 1;
  return 0;
}

int not_in_top_group(int slot) { return in_top_group(slot) ? 0 : 1; }

int memo_window_target(int slot) { return kind_of(slot) == kKindMemo ? link_of(slot) : 0; }

int is_memo_of_image(int image, int memo) {
  return kind_of(memo) == kKindMemo && link_of(memo) == image ? 1 : 0;
}

int next_memo_of(int window, int from) {
  for (int w = desktop_window_below(from); w >= 0; w = desktop_window_below(w))
    if (is_memo_of_image(window, w)) return w;
  return 0;
}

int top_memo_link_kind() {
  const int top = top_desktop_window();
  if (kind_of(top) != kKindMemo) {
    (void)internal_error(kErrNoMemoOnTop);
    return 0;
  }
  const int target = link_of(top);
  if (is_placeholder(target)) return 3;
  // kind_of answered kKindMemo for top, so its slot and descriptor exist. The form is tried before
  // the table, so 2 wins when both are present.
  const int owner = window_slot(top)->descriptor->owner_window;
  if (owner >= 0 && kind_of(owner) == kKindForm && link_of(owner) == target) return 2;
  for (int w = desktop_window_below(top); w >= 0; w = desktop_window_below(w))
    if (w == target && kind_of(w) == kKindTable) return 1;
  (void)internal_error(kErrMemoLink);
  return 0;
}

int image_window_under_memo() {
  const int top = top_desktop_window();
  const int group = window_group(top);
  for (int w = flagged_window_below(top); w >= 0; w = flagged_window_below(w)) {
    if (window_group(w) != group && window_group(w) != -1) break;
    const uint8_t k = kind_of(w);
    if (k == kKindTable && w == group) return w;
    // A form gets past the break only with its link equal to group or -1, so error 813 means a
    // form whose link is -1.
    if (k == kKindForm) {
      if (link_of(w) == group) return w;
      (void)internal_error(kErrBrokenFormGroup);
      return 0;
    }
  }
  (void)internal_error(kErrBrokenMemoGroup);
  return 0;
}

int top_flagged_window() {
  const int top = top_desktop_window();
  if (top < 0) return -1;
  const WindowDescriptor* d = window_descriptor(top);
  return d && (d->flags & kFlagDataWindow) ? top : flagged_window_below(top);
}

void set_interface_mode(int mode) {
  uint8_t& current = system_state().startup.interface_mode;
  if (is_table_view_mode(mode)) {
    // The argument counts only while a table-view mode is current. From another mode it is
    // replaced: asking for A when B was last gives B. To reach A, call store_last_table_mode(A)
    // first.
    if (is_table_view_mode(current)) sw().last_table_mode = mode;
    else mode = sw().last_table_mode;
  }
  current = uint8_t(mode);
  const char* name = sw().ops.mode_name ? sw().ops.mode_name(mode) : nullptr;
  // Clearing the whole buffer and copying at most size - 1 characters keeps the name terminated;
  // with no hook or no name it is left empty.
  std::memset(sw().mode_name, 0, sizeof sw().mode_name);
  if (name) std::strncpy(sw().mode_name, name, sizeof sw().mode_name - 1);
}

void store_last_table_mode(int mode) { sw().last_table_mode = mode; }

int restore_mode_for_window(int slot) {
  const int floating = top_floating_window();
  const WindowSlot* f = window_slot(floating);
  if (floating >= 0 && floating != slot && f && f->frame_active) return 0;
  if (kind_of(slot) != kKindEditor) return 0;
  const uint8_t before = system_state().startup.interface_mode;
  set_interface_mode(sw().last_table_mode);
  return system_state().startup.interface_mode != before ? 1 : 0;
}

}  // namespace sys
