// ui/command_dispatch.cpp: the code at the head of the queue run by its
// class (ui/command_dispatch.h).
#include "ui/command_dispatch.h"

#include "ui/command_queue.h"
#include "ui/mouse_routing.h"
#include "ui/ui_command_args.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

int seam_take() {
  UnservedCommands& u = ui_unserved_commands();
  u.last = take_and_skip_ui_command();
  ++u.count;
  return kResultFetch;
}

using Handler = int (*)();
struct ClassHandlerRow {
  int cls;
  Handler UiClassHandlers::*handler;
  Handler fallback;
};
// One row per class; a null handler in the record takes the row's default.
constexpr ClassHandlerRow kRows[] = {
    {kClassMenuCommand, &UiClassHandlers::menu_command, seam_menu_command},
    {kClassMenuKey, &UiClassHandlers::menu_key_handler, seam_menu_key_handler},
    {kClassControlCommand, &UiClassHandlers::control_command, seam_control_command},
    {kClassDialogCommand, &UiClassHandlers::dialog_command, seam_dialog_command},
    {kClassMouseCommand, &UiClassHandlers::mouse_command, run_mouse_command},
};

}  // namespace

UiClassHandlers& ui_class_handlers() { return ui_state().dispatch.handlers; }
UnservedCommands& ui_unserved_commands() { return ui_state().dispatch.unserved; }

int seam_menu_command() { return seam_take(); }
int seam_menu_key_handler() { return seam_take(); }
int seam_control_command() { return seam_take(); }
int seam_dialog_command() { return seam_take(); }

int run_ui_command() {
  if (ui_queue_empty_for_engine()) return -1;
  const int cls = ui_command_class();
  for (const ClassHandlerRow& r : kRows) {
    if (r.cls != cls) continue;
    const Handler h = ui_class_handlers().*r.handler;
    return h ? h() : r.fallback();
  }
  ui_internal_error(kInternalBadClass);
  // Left at the head, the code would be met again at once: the engine would
  // never get past it.
  (void)take_ui_command();
  return -1;
}

}  // namespace ui
