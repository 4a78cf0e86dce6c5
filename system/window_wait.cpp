// system/window_wait.cpp: which windows a running script's WAIT lets the user
// bring forward (system/window_switch.h). The script layer names the window
// the WAIT allows and decides its scope; the kernel classes the target.
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "system/window_switch_internal.h"

namespace sys {

namespace {

// Decides whether a running script's WAIT lets a window come forward. wait_permits_window asks the
// script layer's scope first, then has wait_window_class sort the target into one of these
// classes, and turns the class into 1 or 0. Some classes pass only while an editor or memo window
// is topmost. The hooks in the shared switch state supply the named window and the UI wait flag,
// with defaults when they are empty.
enum WaitClass : int {
  kAllowAny = 0,
  kAllowNearData = 1,
  kAllowNamed = 2,
  kRefuse = 3,
  kAllowEditor = 4,
  kSystemLine = 7,
  kMenuLine = 8,
  kMenu = 9,
  kDialog = 10,
  kMessageBox = 11,
};

constexpr int kAnyWindow = -1, kNoneNamed = 0;
constexpr int kUiWaitMenus = 3;

// Without the hook every window counts as allowed, which leaves the scope test as the sole limit.
int allowed_window() { return sw().ops.wait_allowed_window ? sw().ops.wait_allowed_window() : kAnyWindow; }
int ui_wait_flag() { return sw().ops.ui_wait_flag ? sw().ops.ui_wait_flag() : 0; }

bool is_level0(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s && s->level == 0;
}

// The menu rule; -1 when the UI wait state lets the later rules decide.
int menu_class(int slot, uint8_t kind) {
  // At level 0 a menu bar is refused with flag 0 or 2 but allowed with flag 1. At other levels
  // flag 0 allows, 3 defers and the rest refuse.
  const int flag = ui_wait_flag();
  if (is_level0(slot)) return kind == kKindMenuBar && (flag == 0 || flag > 1) ? kRefuse : kAllowAny;
  if (flag == 0) return kAllowAny;
  if (flag != kUiWaitMenus) return kRefuse;
  return -1;
}

int named_window_class(int named, int slot, uint8_t kind) {
  if (slot == named) return kAllowNamed;
  // Must precede the desktop test: these letters lie in 0x50 to 0x5F too and would be refused
  // there.
  if (switch_kind_among(slot, "TYU]")) return kAllowEditor;
  if (kind_is_desktop(kind) && kind != kKindDialog) return kRefuse;
  if (slot == 3 || slot == 5) return kSystemLine;
  if (slot == 4 || slot == 6) return kMenuLine;
  if (kind == kKindMessageBox) return kMessageBox;
  if (is_menu_kind(kind)) return kMenu;
  if (kind == kKindDialog) return kDialog;
  return kAllowAny;
}

int unnamed_class(int slot, uint8_t kind) {
  const int top = topmost_window();
  if (slot == top || kind == kKindEditor || kind == kKindScript) return kAllowNearData;
  int considered = top;
  // Looks beneath a script, editor or memo window. If a form is found there, that form is allowed
  // but a table is refused; otherwise tables and queries pass.
  if (switch_kind_among(top, "TUY")) considered = flagged_window_below(top);
  if (switch_kind_of(considered) == kKindForm) {
    if (slot == considered) return kAllowNearData;
  } else if (kind == kKindTable || kind == kKindQuery) {
    return kAllowNearData;
  }
  return kind == kKindEditor || kind == kKindMemo ? kAllowNearData : kRefuse;
}

}  // namespace

int wait_window_class(int* wait_window, int slot) {
  const int named = allowed_window();
  *wait_window = named;
  if (named == kAnyWindow) return kAllowAny;
  const uint8_t kind = switch_kind_of(slot);
  // Memos are settled before the menu and name rules, by their field alone; without the hook they
  // are allowed.
  if (kind == kKindMemo) {
    const bool allowed = !sw().ops.wait_memo_field_allowed || sw().ops.wait_memo_field_allowed(slot);
    return allowed ? kAllowNearData : kRefuse;
  }
  if (is_menu_kind(kind)) {
    const int c = menu_class(slot, kind);
    if (c >= 0) return c;
  }
  if (named != kNoneNamed) return named_window_class(named, slot, kind);
  return unnamed_class(slot, kind);
}

int wait_permits_window(int slot) {
  if (sw().ops.wait_scope_permits && !sw().ops.wait_scope_permits(slot)) return 0;
  int named = 0;
  const int c = wait_window_class(&named, slot);
  const bool over_editor = switch_kind_among(topmost_window(), "TY");
  switch (c) {
    case kAllowAny:
    case kAllowNamed:
    case kAllowEditor: return 1;
    // A table ('Q', 0x51) passes if it does not float; a floating script window needs an editor or
    // memo on top.
    case kAllowNearData: return (kind_is_desktop(switch_kind_of(slot)) && !is_floating_window(slot)) || over_editor;
    case kRefuse: return 0;
    default: return over_editor ? 1 : 0;
  }
}

int wait_window_check(int slot) {
  // Covers both -1 and 0, so the kind test applies only when a window is named.
  if (allowed_window() <= kNoneNamed) return 1;
  return is_script_window(slot) || is_editor_or_memo_window(slot) ? 1 : 0;
}

}  // namespace sys
