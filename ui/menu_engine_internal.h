// ui/menu_engine_internal.h: what the menu engine's files share among
// themselves (ui/menu_engine*.cpp, ui/menu_draw.cpp); the public routines are
// in ui/menus.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ui {

// Keys the menus know by number (negative: extended keys).
constexpr int kKeyEnter = 13, kKeyEsc = 27, kKeyUp = -72, kKeyDown = -80, kKeyLeft = -75, kKeyRight = -77;
constexpr int kKeyHome = -71, kKeyEnd = -79, kKeyMenuF10 = -68, kKeyMenuCtrlF4 = -97, kKeyMenuCtrlF5 = -98;
constexpr int kKeyMenuCtrlO = 15, kKeyMenuAltO = -24, kKeyMainMenuKey = -113;

constexpr size_t kMenuTagTextLimit = 127;  // the menu-tag buffer: code word and text

// UI codes the menu engine queues.
constexpr int16_t kCodeSelect = 1, kCodeLeft = 2, kCodeRight = 3, kCodeDown = 4, kCodeUp = 5, kCodeHotKey = 6;
constexpr int16_t kCodeBarGoto = 7, kCodeMenuGoto = 8;
constexpr int16_t kCodeOpenSubmenu = 22, kCodeRefocus = 23, kCodeOpenIfSubmenu = 25, kCodeMenuF10 = 26;
constexpr int16_t kCodeEscape = 27, kCodeLeaveAsEsc = 31, kCodeMouseWindow = 32, kCodeMoveSize = 33;
constexpr int16_t kCodeCloseTo = 29, kCodeReturnKey = 48, kCodeResume = 49;

// The top table of a menu; -1 when there is no such menu.
int menu_top_table(int menu);
// The frame's item table, item count and default item from its menu.
void prepare_menu_frame_table(int frame);
bool menu_frame_is_submenu(int frame);
void menu_fatal(const char* text);
// A pull-down's window: the rows and scroll marks (ui/menu_draw.cpp).
void draw_pulldown_rows(int frame);
// Whether the frame draws its items along one line (the bar, or any menu in
// the full-line style).
bool menu_frame_is_line(int frame);
// The screen row of the bar window (0).
int window_row_of_bar();

}  // namespace ui
