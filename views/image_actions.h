// views/image_actions.h: keys in an image turned into action codes under a
// procedure WAIT, and the handlers of the image action codes. A move runs in
// phases: the key's handler decides about the field triggers (DEPARTFIELD,
// ARRIVEFIELD), the code it pushes about the row triggers, the next one
// about the page triggers or posting the record, and the last code makes
// the move through the modes' image command (WaitHooks::image_command). At
// each phase the trigger pair is pushed only when the script traps it or the
// move really crosses that level under the WAIT's scope. The stacks:
// views/wait_levels.h.
#pragma once
#include <cstdint>

namespace views {

// Interface modes the translation tells apart.
constexpr int kMainModeNumber = 128, kEditModeNumber = 129, kCoEditModeNumber = 130;

// Image action codes (scripts and the mode loops rely on them: never renumber).
enum ImageAction : int16_t {
  kActPrevImage = 301, kActNextImage = 302, kActLeft = 303, kActRight = 304, kActHome = 305, kActEnd = 306,
  kActPgUp = 307, kActPgDn = 308, kActPrevImageTable = 309, kActNextImageTable = 310, kActLeftRow = 311,
  kActRightRow = 312, kActHomeRow = 313, kActEndRow = 314, kActPgUpRow = 315, kActPgDnRow = 316,
  kActPrevImageWindow = 317, kActNextImageWindow = 318, kActDownPage = 321, kActUpPage = 322, kActPgUpPage = 323,
  kActPgDnPage = 324, kActUp = 325, kActUpRow = 326, kActDown = 327, kActDownRow = 328, kCmdLeft = 329,
  kCmdRight = 330, kCmdUp = 331, kCmdDown = 332, kCmdPgUp = 333, kCmdPgDn = 334, kCmdHome = 335, kCmdEnd = 336,
  kCmdCtrlLeft = 337, kCmdCtrlRight = 338, kCmdPrevImage = 339, kCmdNextImage = 340, kCmdCtrlHome = 341,
  kCmdCtrlEnd = 342, kActCtrlHome = 345, kActCtrlEnd = 346, kActDeliverKey = 347, kActMsgRights = 348,
  kActMsgRequired = 351, kCmdCtrlPgUp = 352, kCmdCtrlPgDn = 353, kActMouse = 354, kActSelectWindowCell = 355,
  kActWindowKey = 356, kActCtrlPgUp = 357, kActCtrlPgDn = 358, kActCtrlPgUpRow = 359, kActCtrlPgDnRow = 360,
  kActMsgReadOnly = 361, kActInsert = 362, kActInsertRow = 363, kActDeleteRow = 364, kActDeleteNow = 365,
  kActUndo = 366, kActUndoNow = 367, kActMsgImageRights = 368, kActDelete = 369, kActModeIns = 370,
  kActModeDel = 371, kActLeftPage = 372, kActRightPage = 373, kActFinishField = 378, kActKeyMarker = 380,
  kActFieldViewKey = 381, kActLookupHelp = 383, kActDoubleClick = 387, kActBeep = 388, kActDeliverUnlessRights = 390,
  kActZoom = 391, kActZoomNext = 392, kActPostIfChanged = 393,
};

// Action-event codes (kind 4 events) the translation reads.
constexpr int kEventScrollRows = 33, kEventScrollColumns = 34, kEventArriveWindow = 35, kEventEndFieldView = 39;

// Pushes the codes of a key (a key code, -1 for the current event).
void image_key_to_actions(int key);
// The handler of an image action code: 1 when the code is one of the phase
// codes handled here (it pushed its next codes or made the move), else 0
// (the mode loop performs it).
int image_action_handler(int code);

// Action events 33 and 34: the image in window scrolls its rows (columns)
// so that position + 1 is its first shown record (column).
void scroll_rows_actions(int window, int32_t position);
void scroll_columns_actions(int window, int32_t position);

// The menu handler's window changes under a WAIT (nothing while the scope is
// 5; then 0). 1 when the codes were pushed.
int window_click_actions(int from, int to, int column, int row);
int window_key_actions(int to);

// Codes 355 and 356 taken from the action stack with their data words: the
// window under the screen cell (column, row) is selected through a
// window-select UI level, or "Not a valid window"; the window a window key
// named is chosen through the UI level of kind 7.
constexpr const char* kTextNotAValidWindow = "Not a valid window";
void select_window_at_cell();
void select_window_by_key();
// The click-count word of a mouse event and its double-click value.
constexpr int kMouseClickWord = 4;
constexpr uint16_t kMouseDoubleClick = 2;

// The memo and field editors' key loop under a WAIT: 0 with a key in *key,
// or 1 when the WAIT took the input.
int image_wait_loop(int* key);
// The Edit and CoEdit loops: 1 when the next action was 380 and the field
// view was started.
int wait_field_view_start(int key);

// The last column shown whole when first_column is the first shown one.
int image_last_visible_column(int image, int first_column);

}  // namespace views
