// tests/system/window_draw_property_test.cpp: random sequences of writes,
// moves, resizes, maximise and restore, raises and frame changes: afterwards
// every screen cell shows what its owner's buffer holds (attribute 8 under a
// shadow). Prints its seed; DUV_SEED repeats a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "system/screen_compose.h"
#include "system/window_canvas.h"
#include "system/window_geometry.h"
#include "system/window_order.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;

// Both bounds are inclusive. The standard fixes the generator's output but not the distribution's,
// and the order in which several draws inside one call are evaluated is also open, so a seed
// repeats a run reliably only with the same build.
struct Rng {
  std::mt19937 gen;
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
};

// The first screen cell that differs from the composition, or "".
std::string first_mismatch() {
  // Each cell is traced back to its owner's buffer by subtracting the window's origin. For a
  // window at -3,4 with stride 80, screen cell 0,6 is x = 3, y = 2 and index 163, so windows
  // partly off the left edge need no special case.
  for (int row = 0; row < ws().screen_rows; ++row)
    for (int col = 0; col < ws().screen_cols; ++col) {
      const sys::WindowSlot* o = sys::window_slot(sys::compose_owner(col, row));
      if (!o || !o->descriptor) continue;
      const sys::WindowDescriptor& d = *o->descriptor;
      int x = col - d.a.origincol, y = row - d.a.originrow;
      size_t i = size_t(y) * size_t(d.stride) + size_t(x);
      // A shadow replaces only the attribute; the character must still be the one in the owner's
      // buffer.
      uint8_t want_ch = o->chars[i], want_attr = sys::compose_shadow_at(col, row) ? 8 : o->attrs[i];
      if (platform::screen_char_at(scr(), col, row) != want_ch || platform::screen_attr_at(scr(), col, row) != want_attr)
        return "cell " + std::to_string(col) + "," + std::to_string(row);
    }
  return "";
}

// The corners are inclusive outer coordinates, hence the - 1, and the frame is redrawn too.
void refresh_all(int16_t w) {
  const sys::WindowDescriptor& d = desc(w);
  sys::refresh_window_rect(w, 0, 0, d.a.width - 1, d.a.height - 1);
}

TEST(DrawProperty, RandomOperationsKeepTheScreenEqualToItsComposition) {
  unsigned seed = std::getenv("DUV_SEED") ? unsigned(std::strtoul(std::getenv("DUV_SEED"), nullptr, 10))
                                          : unsigned(std::time(nullptr));
  std::cout << "draw property seed " << seed << " (set DUV_SEED to repeat)\n";
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  start_drawing_kernel();
  Rng r{std::mt19937(seed)};
  std::vector<int16_t> windows;
  // The names are indexed by the operation number, so their order must match the cases of the
  // switch.
  const char* kOps[] = {"create", "write", "move", "resize", "maximise or restore", "raise", "frame off or on",
                        "script window", "focus write", "scroll key", "canvas up or down"};
  const int kScrollScans[] = {72, 80, 75, 77, 73, 81, 71, 79, 115, 116, 117, 118, 119, 132};
  std::vector<int16_t> scripts;
  for (int step = 0; step < 600; ++step) {
    // Only tables are created until three exist, so the operations that use w have a window to
    // work on. Operations on script windows turn into creating one while there is none, and
    // creation turns into a write once four exist. Below twelve tables, one step in 21 on average
    // adds another.
    int op = windows.size() < 3 ? 0 : r.in(1, 10);
    if (scripts.empty() && (op == 8 || op == 9)) op = 7;
    if (op == 7 && scripts.size() > 3) op = 8;
    if (windows.size() < 12 && r.in(0, 20) == 0) op = 0;
    int16_t w = windows.empty() ? -1 : windows[size_t(r.in(0, int(windows.size()) - 1))];
    // Geometry operations take script windows too.
    if (op >= 2 && op <= 6 && !scripts.empty() && r.in(0, 2) == 0) w = scripts[size_t(r.in(0, int(scripts.size()) - 1))];
    switch (op) {
      case 0: {
        int16_t s = make_window('Q', r.in(-3, 60), r.in(1, 18), r.in(34, 60), r.in(5, 14), true, r.in(0, 1) == 1);
        if (s >= 0) windows.push_back(s);
        break;
      }
      case 1: {
        sys::select_output_window(w);
        std::string text(size_t(r.in(1, 70)), char('a' + r.in(0, 25)));
        // The ranges start left of and above the window and can end far beyond it, so the writers
        // must clip on every side.
        int col = r.in(-5, 60), row = r.in(-2, 14);
        uint8_t attr = uint8_t(r.in(1, 0x7F));
        switch (r.in(0, 3)) {
          case 0: sys::output_write_text(col, row, attr, text.data(), int(text.size())); break;
          case 1: sys::output_fill(col, row, attr, uint8_t(text[0]), int(text.size())); break;
          case 2: sys::output_reverse_attr(col, row, int(text.size()), attr); break;
          default: sys::output_put_char(col, row, attr, uint8_t(text[0])); break;
        }
        break;
      }
      case 2: sys::move_window(w, desc(w).a.origincol + r.in(-30, 30), desc(w).a.originrow + r.in(-6, 6)); break;
      case 3:
        // The sizes go beyond the 80 x 25 screen and below a table's creation minimum of 34 x 5.
        sys::set_window_size(w, r.in(20, 90), r.in(3, 26));
        refresh_all(w);  // what the relayout hook would draw
        break;
      case 4:
        sys::toggle_window_maximize(w);
        refresh_all(w);
        break;
      case 5: sys::raise_window(w, false); break;
      case 6:
        if (desc(w).a.hasframe) sys::remove_window_frame(w);
        else sys::add_window_frame(w);
        break;
      case 7: {
        // Canvases may be smaller or larger than the window, so both shrunken and scrolling
        // windows occur. The widest, 120 + 2, stays under the limit of 255.
        int16_t s = script_window_at(r.in(0, 40), r.in(1, 12), r.in(16, 40), r.in(4, 12), r.in(10, 120), r.in(5, 60));
        if (s >= 0) scripts.push_back(s);
        break;
      }
      case 8: {
        int16_t s = scripts[size_t(r.in(0, int(scripts.size()) - 1))];
        sys::select_focus_context(s);
        std::string text(size_t(r.in(1, 50)), char('A' + r.in(0, 25)));
        sys::focus_write_text(r.in(-5, 110), r.in(-2, 60), uint8_t(r.in(1, 0x7F)), text.data(), int(text.size()));
        break;
      }
      case 9:
        // The codes are passed negated. The index bound of 13 is tied to the 14 entries of the
        // array and must change with it.
        sys::script_window_scroll_key(scripts[size_t(r.in(0, int(scripts.size()) - 1))],
                                      -kScrollScans[r.in(0, 13)]);
        break;
      default:
        if (sys::draw_state().canvas_state) sys::raise_canvas();
        else {
          sys::set_canvas_state(1);
          sys::sync_canvas_display();
        }
        break;
    }
    // Checking after every step makes the failure name the operation that broke the screen. The
    // window printed is the target only for operations 1 to 6; the others choose or create their
    // own.
    std::string bad = first_mismatch();
    ASSERT_EQ(bad, "") << "after step " << step << " (" << kOps[op] << " on " << w << ")";
  }
}

}  // namespace
