// bench/window_compose_bench.cpp: the cost of raising and moving windows on a
// crowded headless screen (take-off, put-on and the repaints they cause).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/window_bench_kernel.h"
#include "platform/screen.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_order.h"

namespace {

using bench_kernel::crowded_desktop;

// Windows are raised in turn, in the order they were created, so each pass picks the one raised
// longest ago: with 4 windows, 0, 1, 2, 3, then 0 again.
void BM_RaiseBottomWindow(benchmark::State& state) {
  std::vector<int16_t> windows = crowded_desktop(int(state.range(0)));
  size_t next = 0;
  for (auto _ : state) {
    sys::raise_window(windows[next], false);
    next = (next + 1) % windows.size();
  }
}
BENCHMARK(BM_RaiseBottomWindow)->Arg(4)->Arg(20)->Arg(60);

void BM_MoveTopWindowOneColumn(benchmark::State& state) {
  std::vector<int16_t> windows = crowded_desktop(int(state.range(0)));
  int16_t top = windows.back();
  int step = 1;
  for (auto _ : state) {
    sys::WindowDescriptor& d = *sys::window_descriptor(top);
    // The turn is tested before the move, so the column stays within 0 to 38: with 4 windows the
    // top one starts at 3, climbs to 38, then steps back to 37.
    if (d.a.origincol >= 38 || d.a.origincol <= 0) step = -step;
    // Taken off while the descriptor still holds the old position, then put on at the new one.
    sys::take_window_off(top, true);
    sys::set_window_clip(d, d.a.origincol + step, d.a.originrow);
    sys::put_window_on(top, true);
  }
}
BENCHMARK(BM_MoveTopWindowOneColumn)->Arg(4)->Arg(20)->Arg(60);

}  // namespace
