// ui/ui_services.h: what the UI command queue, the event fetch and the
// frames ask of the subsystems above the ui folder (the interpreter, the
// sharing engine, the script's WAIT, the table views, the later dialog and
// menu code). One record of function pointers, part of UiState, filled by
// app/ui_wiring.cpp. A service nobody filled is a fault:
// ui_services_missing names it, and the wiring test walks the product's
// record. The services whose subsystem comes later are filled there with
// named seams (app::kUiServiceSeams lists them).
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "system/hooks.h"

#include "platform/speaker.h"

namespace ui {

struct UiServices {
  void (*beep)() = &platform::beep_short;
  // The interpreter: the input loop by run mode (0 when no input is ready,
  // else the event is in the current event), the run mode, its test.
  int (*input_by_run_mode)();
  int (*run_mode)();
  void (*set_run_mode)(int mode);
  int (*run_mode_is_interactive)();
  // Sharing: this user's session number on the network, -1 single-user.
  int (*net_session)();
  // A field is being edited in field view (no network refresh then).
  int (*field_view_editing)();
  // The refresh of images whose shared tables other users changed.
  void (*refresh_changed_images)();
  // The current image's shared table, checked for changes by other users;
  // 1 with the three kinds of change reported, 0 when unchanged.
  int (*refresh_current_shared_image)(int* a, int* b, int* c);
  // The running script's WAIT: its wait flag (0 none, 1 F10 is trapped, 2
  // F10 is dropped; 3 menu only in the editor modes), whether a trap code is
  // trapped, pushing a code on the wait level's pending-code stack, and the
  // offer of an event (-1 not for the wait, 0 examine the rewritten event
  // again, other answers: taken).
  int (*ui_wait_flag)();
  int (*action_trapped_by_wait)(int code);
  // Whether an IDLE event would be taken by the script's trap (the fetch
  // then makes them on its short cadence instead of sleeping).
  int (*idle_trapped_by_wait)();
  void (*wait_push_pending_code)(int code);
  int (*dispatch_event_to_wait)(int flagged);
  // The program's menu bar made ready for F10.
  void (*program_menu_key)();
  // The dialog's queued-code translation (measure_queue_after_translation).
  void (*dialog_translate_queue)();
  // Mouse hit tests of frames and controls, by group: 224/233, 229-231,
  // 238/242, 241, the scroll group (243-246, 248-252, 254) and 255; each
  // answers an engine result. The top frame (for 224, 229-231, 233) or the
  // event result (the others) is its argument.
  int (*hit_test_list)(int code, int arg);
  int (*hit_test_choice)(int code, int arg);
  int (*hit_test_drag)(int code, int arg);
  int (*hit_test_button)(int code, int arg);
  int (*hit_test_scroll)(int code, int arg);
  int (*hit_test_slider)(int code, int arg);
  // The frame-click command (220) and the default mouse command (256).
  int (*mouse_frame_command)(int code);
  int (*default_mouse_command)(int code);
  // A pick list frees its item chunks, a typed-value field its edit block.
  void (*free_pick_list_items)(int control);
  void (*free_typed_field)(int control);
  // The controls of a window with a canvas laid out.
  void (*layout_canvas_controls)(int frame);
};

// The services in force (part of UiState).
UiServices& ui_services();
// The first service that is null, or "" when every one is filled.
std::string ui_services_missing();

// Internal error n through the engine's one hook (UiHooks::internal_error):
// -1.
int ui_internal_error(int n);
void ui_beep();

// Calls a service of a record app/ fills. One left empty is a fault to see:
// internal error 1950, and the call answers as if nothing happened (0, or
// nothing). A sys::Hook carries its own default and its name, so it is
// simply called.
template <typename F, typename... A>
auto call_service(const F& f, A... a) {
  if constexpr (std::is_base_of_v<sys::HookBase, F>) {
    return f(a...);
  } else if (!f) {
    (void)ui_internal_error(sys::kInternalUnfilledHook);
    if constexpr (std::is_void_v<decltype(f(a...))>) return;
    else return decltype(f(a...)){};
  } else {
    return f(a...);
  }
}

}  // namespace ui
