// modes/image_refresh.cpp: the refresh of images after other users' changes
// (interfaces in image_refresh.h).
#include "modes/image_refresh.h"

namespace modes {

namespace {
bool g_in_progress = false;
}

// Not yet built: each answers "nothing done".
int refresh_changed_images() { return 1; }
int refresh_image_after_change(int) { return kImageNotRefreshed; }
int resync_image_with_table(int) { return 0; }
int refresh_table_if_changed(int16_t, uint32_t, uint32_t) { return 0; }
int finish_image_refresh() { return 1; }
int any_image_refresh_pending() { return 0; }
int image_is_current_form_detail(const views::FormInstance*) { return 0; }
bool refresh_in_progress() { return g_in_progress; }

}  // namespace modes
