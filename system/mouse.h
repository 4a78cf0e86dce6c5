// system/mouse.h: the mouse: the driver calls through platform/mouse.h, the
// user routine that turns driver events into ring entries, the 10-entry ring
// with its drop and collapse rules, the simulated entries scripts queue, and
// the frame hit test of system/mouse_hit.cpp.
#pragma once
#include <cstdint>

namespace sys {

constexpr int kMouseRingCapacity = 10;
constexpr int kCellWidthUnits = 8;   // mouse units per cell across
constexpr int kCellHeightUnits = 8;  // and down

// Entry kinds.
constexpr uint8_t kMousePress = 0;
constexpr uint8_t kMouseRelease = 1;
constexpr uint8_t kMouseMove = 2;
constexpr uint8_t kMouseEngine6 = 6;
constexpr uint8_t kMouseEngine7 = 7;

struct MouseEventEntry {
  int16_t code = 0;    // the button's bit (1 left, 2 right, 4 middle), 0 released; simulated: the button given
  int16_t repeat = 1;  // 1, or the click count of a simulated release
  int16_t col = 0;     // mouse units
  int16_t row = 0;
  uint8_t kind = 0;    // kMousePress .. kMouseEngine7
};

// Part of SystemState.
struct MouseState {
  int has_mouse = 0;                // 1 when a driver was found and reset
  int pointer_hide_suppressed = 0;  // while set the pointer is neither hidden nor shown
  int pointer_col = 0, pointer_row = 0;  // the pointer's cell
  int moved = 0;                    // set by the user routine on a move
  int activity = 0;                 // set to 1 by every call of the user routine
  MouseEventEntry ring[kMouseRingCapacity];  // the event ring
  int read_pos = 0;                 // the oldest entry's slot
  int count = 0;                    // entries waiting
  MouseEventEntry last_taken;       // the entry take_mouse_ring_into_request took last
  void (*saved_routine)(int, int, int, int) = nullptr;  // the driver's routine before ours
  int saved_mask = 0;               // and its mask
};

MouseState& mouse_state();

int detect_mouse();
int reset_mouse_driver();
int read_mouse_state(int* col, int* row);  // the buttons; 0 when no mouse
void set_mouse_position(int col, int row);
void hide_mouse();
void show_mouse();
void install_mouse_routine();
void exchange_mouse_routine(void (*routine)(int, int, int, int));
void stop_mouse_events();
void restore_mouse_routine();
// Start-up: detect, reset and install the routine; has_mouse follows.
void mouse_startup();

void user_mouse_handler(int mask, int buttons, int x, int y);
void append_mouse_event(int code, int col, int row, int kind);
int pop_mouse_ring(MouseEventEntry* out);  // 0, or -1 with internal error 815 when empty
int newest_mouse_event();                  // the newest entry's slot, -1 when empty
// An entry for a cell (stored in mouse units).
MouseEventEntry mouse_cell_entry(uint8_t kind, int code, int col, int row, int repeat);
int queue_mouse_entry(const MouseEventEntry& e, bool at_end);  // 0, or -1 with 818 when full
int queue_mouse_move(int button, int col, int row, bool at_end);
int queue_mouse_press(int button, int col, int row, bool at_end);
int queue_mouse_release(int button, int col, int row, int clicks, bool at_end);
int queue_mouse_entry_kind7(bool at_end);
int queue_mouse_entry_kind6(int value, bool at_end);
// The oldest entry into the current input record as a mouse event: -1, or
// 0 when there is no mouse or no entry.
int take_mouse_ring_into_request();

// Frame parts of window_frame_part_at.
constexpr int kPartPageUp = 1, kPartPageDown = 2, kPartArrowUp = 3, kPartArrowDown = 4, kPartVThumb = 5;
constexpr int kPartPageLeft = 6, kPartPageRight = 7, kPartArrowLeft = 8, kPartArrowRight = 9, kPartHThumb = 10;
constexpr int kPartResize = 11, kPartClose = 12, kPartMaximize = 13, kPartTitle = 14, kPartInside = 15;
// The part of the window's frame under the screen cell, or -1.
int window_frame_part_at(int slot, int col, int row);
int window_frame_matches(int slot, int width, int height);
int dialog_control_select(int* control_value, int n);

}  // namespace sys
