// bench/window_bench_kernel.h: a window kernel on the headless screen with a
// desktop of count table windows, shared by the window benchmarks.
#pragma once
#include <vector>

#include "platform/platform_state.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"

namespace bench_kernel {

inline std::vector<int16_t> crowded_desktop(int count) {
  platform::platform_reset_for_tests();
  sys::system_reset_for_tests();
  platform::platform_state().console_quiet = true;
  (void)sys::display_driver_load();
  (void)sys::window_tables_init(count + 10);
  sys::window_startup_windows();
  std::vector<int16_t> windows;
  for (int i = 0; i < count; ++i)
    windows.push_back(sys::create_window(i % 40, 1 + i % 8, 40, 14, 0, 0, 'Q', 0, "b", "", true));
  return windows;
}

}  // namespace bench_kernel
