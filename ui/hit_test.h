// ui/hit_test.h: the mouse in dialog boxes and on frames. A press is routed
// to the frame whose window lies under the pointer and becomes a hit code
// (which control, or which part of the window's frame); holding the button
// then keeps a drag command at the head of the UI command queue, which puts
// itself back with its words on every event until the button is released.
// Every drag ends when the input ends (a headless run never waits on a
// release that cannot come).
//
// Hit codes, the low byte (the high byte: an item, box or character
// position for 22, 32, 34 and 36):
//   11 resize corner  12 close box  13 maximise box  14, 44 title line
//   21, 37 a frame part that gives code 238
//   22 pick-list item (from the first item shown)  23, 24 scroll column above,
//   below the thumb  25, 26 first and last scroll cells  27 the thumb
//   29, 30, 31 push button of role 1, another role, role 2
//   32 radio item  34 check box  36 typed field  38, 39 slider track before,
//   after the thumb  40, 41 the slider's arrows  42 its thumb  43 label
#pragma once
#include <cstdint>

namespace ui {

constexpr int kInternalFrameNotOnStack = 849;

enum HitCode : int {
  kHitResize = 11, kHitClose = 12, kHitMaximize = 13, kHitTitle = 14, kHitFramePartOutside = 21,
  kHitListItem = 22, kHitListPageUp = 23, kHitListPageDown = 24, kHitListStepBack = 25, kHitListStepOn = 26,
  kHitListThumb = 27, kHitButtonAccept = 29, kHitButtonOther = 30, kHitButtonPlain = 31, kHitRadio = 32,
  kHitCheckBox = 34, kHitTypedField = 36, kHitFramePart = 37, kHitSliderBefore = 38, kHitSliderAfter = 39,
  kHitSliderFirst = 40, kHitSliderLast = 41, kHitSliderThumb = 42, kHitLabel = 43, kHitTitleFrame = 44,
};

// The drag commands.
constexpr int16_t kCodeListDrag = 224, kCodeButtonDrag = 229, kCodeRadioDrag = 230, kCodeCheckDrag = 231,
                  kCodeListDragFull = 233, kCodeHoldDrag = 238, kCodeResizeDrag = 241, kCodeHoldDrag2 = 242,
                  kCodeCanvasDrag = 255;

// The hit code at a screen cell of a dialog frame's window, with the
// control hit (-1 for frame parts), or -1.
int dialog_hit_test(int frame, int col, int row, int* control);
// A press in a dialog window: 0 used, 1 not.
int dialog_mouse_press(int window);
// A mouse command at the current event's cell, for the frame that owns it.
void dispatch_mouse_to_frame(int code);
// The engine's focus rules for a press: menus, line windows and dialogs
// get the hit testing (the result 0: run the codes it queued); a desktop
// window gets the frame click (13 for a press inside it).
int mouse_press_focus();

// The drag commands as the mouse command groups reach them: each takes its
// words and puts them back behind itself while the button is held; 18 when
// the event is no mouse event.
int hit_list_command(int code, int frame);     // 224, 233
int hit_choice_command(int code, int frame);   // 229 button, 230 radio, 231 check boxes
int hit_hold_command(int code, int result);    // 238, 242
int hit_resize_command(int code, int result);  // 241
int hit_scroll_command(int code, int result);  // 243 to 246, 248 to 252, 254
int hit_canvas_command(int code, int result);  // 255

}  // namespace ui
