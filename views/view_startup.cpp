// views/view_startup.cpp: the views' start-up steps (see views/view_startup.h).
#include "views/view_startup.h"

#include <algorithm>
#include <string_view>

#include "platform/process.h"
#include "system/cnf.h"
#include "views/std_pictures.h"
#include "views/views_state.h"

namespace views {

void allocate_view_arrays() {
  ViewsState& st = views_state();
  const uint32_t want = sys::param_word(kParamImageCount);
  st.images.assign(std::min<uint32_t>(want, kImageIndexLimit), ImageRecord{});
  st.image_count = 0;
  st.current_image_index = -1;
  st.form_view_flag = 0;
  st.arrays_allocated = true;
}

void init_compiler_and_pictures() {
  const char* v = platform::env_value("CHECKMEMORYFILE");
  ViewsState& st = views_state();
  st.pictures_ready = build_std_pictures();
  st.check_memory_file = v && std::string_view(v) == "1";
}

}  // namespace views
