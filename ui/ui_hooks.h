// ui/ui_hooks.h: the interactive engine's hooks, the calls it makes up into
// the menu engine and the views, as one hook list (system/hooks.h) for the
// wiring test.
#pragma once
#include "system/hooks.h"

namespace ui {

sys::HookList ui_hook_list();

}  // namespace ui
