// tests/system/window_fixture.h: a window kernel on the headless screen,
// started as the desktop main loop starts it, for the window and screen tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform_state.h"
#include "platform/screen.h"
#include "system/config_layout.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_order.h"

namespace window_test {

constexpr uint8_t kBar1 = 0xB3, kBar2 = 0xB1;

// Fresh platform and system state, a colour VGA (or the given adapter), the
// configuration bytes the kernel reads, n configured windows.
inline void start_kernel(int n, platform::VideoConfig video = {}, int lines_code = 0) {
  platform::platform_reset_for_tests();
  sys::system_reset_for_tests();
  platform::platform_state().console_quiet = true;
  uint8_t* cfg = sys::system_state().cnf.config_record;
  cfg[1] = uint8_t(lines_code);
  for (int i = 0; i < 120; ++i) cfg[18 + i] = uint8_t(0x10 + i);   // colour table
  for (int i = 0; i < 120; ++i) cfg[148 + i] = uint8_t(0x07);      // monochrome table
  cfg[331] = kBar1;
  cfg[332] = kBar2;
  cfg[sys::kCfgDefaultAttribute] = 0x07;
  cfg[sys::kCfgDesktopFillChar] = 0xB1;
  cfg[sys::kCfgDesktopFillAttr] = 0x17;
  cfg[sys::kCfgMessageColour] = 0x4F;
  cfg[sys::kCfgMenuBarColour] = 0x70;
  platform::screen_set_video_config(video);
  ASSERT_EQ(sys::display_driver_load(), 0);
  ASSERT_TRUE(sys::window_tables_init(n).ok());
  sys::window_startup_windows();
}

inline sys::WindowState& ws() { return sys::system_state().windows; }
inline sys::WindowDescriptor& desc(int slot) { return *sys::window_descriptor(slot); }
inline platform::CellScreen& scr() { return platform::screen(); }

// Fills a window's whole buffer with one character and attribute and shows it.
inline void paint_window(int slot, uint8_t ch, uint8_t attr) {
  sys::WindowDescriptor& d = desc(slot);
  sys::fill_window_rect(slot, 0, 0, d.a.width - 1, d.a.height - 1, attr, ch);
  sys::refresh_window_rect(slot, 0, 0, d.a.width - 1, d.a.height - 1);
}

class Kernel : public ::testing::Test {
 protected:
  void SetUp() override { start_kernel(20); }
};

}  // namespace window_test
