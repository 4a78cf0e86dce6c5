// ui/menu_bar.cpp: the menu bar's seam (see ui/menu_bar.h).
#include "ui/menu_bar.h"

#include "ui/ui_state.h"

namespace ui {

namespace {

const UiDrawHooks& draw() { return ui_state().draw; }

void call(void (*fn)()) {
  if (fn) fn();
}

}  // namespace

void paint_menu_frame_items(int frame) {
  if (draw().paint_menu_frame_items) draw().paint_menu_frame_items(frame);
}
void draw_menu_bar_items() { call(draw().draw_menu_bar_items); }
void dim_menu_bar_line() { call(draw().dim_menu_bar_line); }
void dim_menu_frame_line() { call(draw().dim_menu_frame_line); }
void restore_menu_bar_line() { call(draw().restore_menu_bar_line); }
void restore_menu_frame_line() { call(draw().restore_menu_frame_line); }
void repaint_menu_bar() { call(draw().repaint_menu_bar); }

void draw_mode_menu_bar(int n) {
  ui_state().mode_menu = n;
  if (draw().show_mode_menu) draw().show_mode_menu(n);
}

void repaint_dialog_window(int slot, int flag) {
  if (draw().repaint_dialog_window) draw().repaint_dialog_window(slot, flag);
}

void use_system_menu_bar() {
  ui_state().bar_source = MenuBarSource::System;
  repaint_menu_bar();
}

void use_program_menu_bar() {
  ui_state().bar_source = MenuBarSource::Program;
  repaint_menu_bar();
}

MenuBarSource menu_bar_source() { return ui_state().bar_source; }
void select_system_menu_window() { ui_state().menu_line_window = kSystemMenuLineWindow; }
void select_program_menu_window() { ui_state().menu_line_window = kProgramMenuLineWindow; }
int16_t current_menu_line_window() { return ui_state().menu_line_window; }

}  // namespace ui
