// platform/mouse.h: the stand-in for the mouse driver. It offers the driver
// functions the program calls (0 reset, 1 show, 2 hide, 3 state, 4 position,
// 8 row range, 12 user routine, 20 exchange) on plain memory. Input reaches
// it on the main line: the terminal decoder (platform/keyboard_terminal.cpp)
// or a headless script calls mouse_driver_deliver, which calls the user
// routine as the driver did at interrupt time. Positions are in mouse units,
// 8 to a character cell each way.
#pragma once
#include <cstdint>

namespace platform {

constexpr int kMouseUnitsPerCell = 8;

// Event-mask bits of the user routine.
constexpr int kMouseMoved = 1 << 0;
constexpr int kMouseLeftPress = 1 << 1;
constexpr int kMouseLeftRelease = 1 << 2;
constexpr int kMouseRightPress = 1 << 3;
constexpr int kMouseRightRelease = 1 << 4;
constexpr int kMouseMiddlePress = 1 << 5;
constexpr int kMouseMiddleRelease = 1 << 6;

// Button-state bits.
constexpr int kMouseButtonLeft = 1;
constexpr int kMouseButtonRight = 2;
constexpr int kMouseButtonMiddle = 4;

using MouseUserRoutine = void (*)(int mask, int buttons, int x, int y);

// Part of PlatformState.
struct MouseDevice {
  bool present = false;             // a driver answers; the terminal back end or a test sets it
  int shown = -1;                   // the driver's show counter: the pointer shows at 0 and above
  int x = 0, y = 0;                 // the pointer in mouse units
  int buttons = 0;                  // button-state bits held now
  int min_y = 0, max_y = 199;       // the row range (function 8)
  MouseUserRoutine routine = nullptr;  // the installed user routine (function 12/20)
  int routine_mask = 0;             // the events it is called for
  uint64_t deliveries = 0;          // events delivered to the driver (tests read it)
};

int mouse_driver_reset();  // function 0: -1 when present (pointer hidden, centred), 0 without a mouse
void mouse_driver_show();  // function 1
void mouse_driver_hide();  // function 2
int mouse_driver_state(int* x, int* y);  // function 3: the buttons held
void mouse_driver_set_position(int x, int y);  // function 4, clamped to the screen
void mouse_driver_set_row_range(int min_y, int max_y);  // function 8
void mouse_driver_set_routine(MouseUserRoutine routine, int mask);  // function 12
// Function 20: installs routine and mask, answering the ones replaced.
void mouse_driver_exchange_routine(MouseUserRoutine* routine, int* mask);
// An event from the terminal or a script: the position moves, the buttons
// change by the mask and the user routine is called when its mask asks for
// any of the event's bits.
void mouse_driver_deliver(int mask, int x, int y);

}  // namespace platform
