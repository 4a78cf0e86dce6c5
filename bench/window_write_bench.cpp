// bench/window_write_bench.cpp: the cost of the cell writers on a crowded
// headless screen: a fully visible window's one-run path against the
// cell-by-cell path of a covered one, and focus writes onto a scrolled canvas.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/window_bench_kernel.h"
#include "system/window_canvas.h"
#include "system/window_write.h"

namespace {

std::vector<int16_t> desktop_with(int count) {
  std::vector<int16_t> windows = bench_kernel::crowded_desktop(count);
  sys::window_draw_init();
  return windows;
}

void write_rows(benchmark::State& state, int16_t slot) {
  sys::select_output_window(slot);
  const char text[] = "The quick brown fox jumps over the lazy dog";
  int row = 0;
  for (auto _ : state) {
    sys::output_write_text(0, row, 0x1E, text, 38);
    row = (row + 1) % 12;
  }
}

void BM_WriteTopWindow(benchmark::State& state) {
  std::vector<int16_t> w = desktop_with(int(state.range(0)));
  write_rows(state, w.back());
}
BENCHMARK(BM_WriteTopWindow)->Arg(1)->Arg(20);

void BM_WriteBottomWindow(benchmark::State& state) {
  std::vector<int16_t> w = desktop_with(int(state.range(0)));
  write_rows(state, w.front());
}
BENCHMARK(BM_WriteBottomWindow)->Arg(20);

void BM_FocusWriteScrolledCanvas(benchmark::State& state) {
  desktop_with(4);
  sys::WindowAttributes a{};
  a.canvas = a.echo = a.hasframe = 1;
  a.canvaswidth = 200, a.canvasheight = 100, a.width = 60, a.height = 20, a.origincol = 5, a.originrow = 2;
  int16_t s = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
  sys::select_focus_context(s);
  sys::scroll_script_window_cols(s, 50);
  int row = 0;
  for (auto _ : state) {
    sys::focus_fill(0, row, 0x2F, '#', 200);
    row = (row + 1) % 100;
  }
}
BENCHMARK(BM_FocusWriteScrolledCanvas);

}  // namespace
