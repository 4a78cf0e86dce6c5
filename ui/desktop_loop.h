// ui/desktop_loop.h: the least desktop main loop, until the interactive
// engine brings its own: the start-up windows, the sign-on box and the menu
// line, then keys and clicks until Esc (or the end of a headless script).
#pragma once

namespace ui {

// What a headless run says when its scripted input is used up.
constexpr const char* kInputEndedText = "No more input: the run without a terminal ends here.";

// Step 10: the keyboard's queue, the terminal's keys and mouse, the mouse
// driver, and the input script of DUVKEYS for a run without a terminal.
void desktop_input_startup();
void desktop_main_loop();

}  // namespace ui
