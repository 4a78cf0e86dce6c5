// views/highlights.cpp: record and field highlights (views/highlights.h).
#include "views/highlights.h"

#include "system/hooks.h"
#include "views/image_desktop.h"

namespace views {

namespace {
void not_yet() { view_internal_error(sys::kInternalUnfilledHook); }
}  // namespace

void show_current_highlight(int) { not_yet(); }
void hide_current_highlight(int) { not_yet(); }
void refresh_current_highlight(int) { not_yet(); }
void draw_record_highlight(int) { not_yet(); }
void erase_record_highlight(int) { not_yet(); }
void note_heading_width(int, int) { not_yet(); }

}  // namespace views
