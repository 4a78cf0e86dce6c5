// views/view_startup.cpp: the views' start-up steps (see views/view_startup.h).
#include "views/view_startup.h"

#include <algorithm>
#include <string_view>

#include "platform/process.h"
#include "system/cnf.h"
#include "views/std_pictures.h"
#include "views/views_state.h"

namespace views {

// Fills in part of the shared views state at start-up: the standard pictures and one switch from
// the environment.
void init_compiler_and_pictures() {
  const char* v = platform::env_value("CHECKMEMORYFILE");
  ViewsState& st = views_state();
  st.pictures_ready = build_std_pictures();
  // A null v must not reach string_view.
  st.check_memory_file = v && std::string_view(v) == "1";
}

}  // namespace views
