// views/image_mouse.cpp: the pointer in table views and forms (views/image_mouse.h).
#include "views/image_mouse.h"

#include "system/hooks.h"
#include "views/image_desktop.h"

namespace views {

int image_mouse_event() { return view_internal_error(sys::kInternalUnfilledHook), kMouseRefused; }
int image_double_click_event() { return view_internal_error(sys::kInternalUnfilledHook), kMouseRefused; }
void image_click_actions() { view_internal_error(sys::kInternalUnfilledHook); }

}  // namespace views
