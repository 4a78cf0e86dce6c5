// ui/frames.h: frames and dialog controls. Every menu and dialog box on the
// screen is a UiFrame on one stack (frame 1 the menu bar); every field,
// list, button or label inside a dialog box is a DialogControl in one shared
// table, used as a stack by the open dialogs. A dialog frame owns a string
// pool that holds every text of its controls; controls keep entry numbers,
// never addresses, so growing the pool moves nothing they hold.
//
// The frame string pool, one block:
//   offset  size      meaning
//   0       2         u16 entry count n
//   2       4 * n     entries {u16 offset of the data from the block start, u16 size}
//   2+4n    ...       the data, in entry order
// An empty pool uses 2 bytes. The block starts at 4,096 bytes and grows in
// steps of 4,096 (sizes are size_t, so a pool near its limit cannot wrap);
// a frame uses at most 64,960 bytes.
//
// command_lists, one block (script dialogs only; empty for level frames):
//   0       2         u16 bytes used after this word (2 when empty)
//   2       2         u16 entry count n
//   4       4 * n     entries {u16 offset of the data from the block start, u16 size}
//   4+4n    ...       the data
// It is reallocated to its exact size on every append and drop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

constexpr int kFrameStackSize = 65;    // records; used from index 1 up
constexpr int kFrameDepthLimit = kFrameStackSize - 1;
constexpr int kDialogControlLimit = 300;
constexpr size_t kFramePoolStep = 4096;
constexpr size_t kFramePoolLimit = 64960;
constexpr size_t kPoolEntryHeader = 4;
constexpr size_t kAnswerEntrySize = 256;
constexpr size_t kProcEntrySize = 31;
constexpr size_t kSavedCommandsEntrySize = 100;

constexpr int kMsgTextDoesNotFit = 644;
constexpr int kMsgTooManyControls = 645;
constexpr int kInternalFrameStackFull = 839;
constexpr int kInternalAllLabels = 811;
constexpr int kInternalUnknownControlType = 848;

enum FrameKind : int16_t { kFrameMenuBar = 1, kFrameDialog = 2, kFramePopUp = 3 };

// UiFrame::flags.
constexpr uint16_t kFrameReopen = 0x0001;       // copy of dialog_reopen_flag when built
constexpr uint16_t kFrameRefreshHold = 0x0002;  // copy of bit 0 of refresh_hold when built
constexpr uint16_t kFrameBit2 = 0x0004;
constexpr uint16_t kFrameClosedBox = 0x0008;    // drawn as a closed box
constexpr uint16_t kFrameClosing = 0x0010;      // no control shows the focus
constexpr uint16_t kFrameClosingRepaint = 0x0020;
constexpr uint16_t kFrameBorderRedraw = 0x0040;
constexpr uint16_t kFrameCodeRunning = 0x0080;
constexpr uint16_t kFrameOption = 0x0100;       // constructor option
constexpr uint16_t kFrameIdleCountMask = 0x1E00;  // bits 9 to 12: nested idle calls
constexpr uint16_t kFrameTypedKey = 0x2000;
constexpr uint16_t kFrameLabelOverList = 0x4000;

struct UiFrame {
  int16_t kind = 0;              // FrameKind
  int16_t shown = 0;             // 0 after the frame is built, 1 once its window exists
  int8_t saved_focus = -1;       // ui_focus to give back when the frame is left
  int8_t open_focus = -1;        // ui_focus when the window was made
  int16_t col = 0, row = 0;      // requested screen position
  int16_t window = -1;           // window slot of the frame's window
  int16_t child_col = 0;         // column used for the window; where a frame opened from it goes
  std::string title;             // dialog: its own copy of its title ("" none)
  int32_t item_table = -1;       // menu: its item table (the menu code's handle)
  int16_t level_owned = 0;       // 1 when it serves a request of the UI level stack
  int16_t menu_number = 0;
  int16_t menu_inherited = 0;    // menus: copied from the frame below
  int16_t menu_busy = 0;         // menus: the busy word; cleared when a menu hot key is taken
  int16_t context_code = 0;      // inherited from the frame below
  int16_t saved_output = -1;     // the output window before the frame's window was made
  int16_t code_focus_window = -1;
  int16_t item_count = 0;
  uint8_t window_kind = 0;       // '$' dialogs, '#' list choice, '!' files, '"' tables, ',' menus
  int16_t width = 0, height = 0; // outer size of the window
  int16_t checked_control = -1;
  int16_t current_control = -1;  // control with the focus; -1 while painting without focus
  int16_t first_control = -1, last_control = -1;  // its controls in dialog_controls; -1 none
  int16_t target_control = -1;   // dialogs: named by code 114; menus: the current item
  int16_t code_entry = -1;       // pool entry of the compiled code block
  std::vector<uint8_t> pool;     // the frame string pool (layout above); empty: none
  size_t pool_size = 0;          // bytes allocated, a multiple of 4,096
  size_t pool_used = 0;          // bytes in use (2 when empty)
  int16_t hint_entry = -1;
  int16_t proc_answer = 0;
  int16_t saved_commands_entry = -1;  // script dialogs: 100 bytes of set-aside codes
  int16_t proc_entry = -1;            // script dialogs: 31 bytes of procedure data
  int16_t command_word = 0;           // stored and restored with a set-aside list
  int16_t answer_entry = -1;          // 256 bytes for an answer text
  std::vector<uint8_t> command_lists; // nested set-aside lists (layout above); empty: none
  uint8_t chose_by_enter = 0;
  uint8_t close_action = 0;      // 0 open, 1 accept and 2 cancel asked, 3 accepting, 4 cancelling
  uint8_t saved_colour = 0;
  uint8_t proc_depth = 0;
  uint8_t pending_peek = 0;
  uint16_t flags = 0;
};

enum ControlType : uint16_t {
  kControlArrayList = 1, kControlDynTagList = 2, kControlDynValueList = 3, kControlPromptList = 4,
  kControlFileList = 5, kControlButton = 6, kControlRadio = 7, kControlCheckBoxes = 8, kControlTypedField = 9,
  kControlSlider = 10, kControlLabel = 11,
};
bool control_is_pick_list(int type);   // 1 to 5
bool control_takes_focus(int type);    // 1 to 10
bool control_has_hot_keys(int type);   // 6, 7, 8, 11

// The one numbering of a control's 16-bit words, counted from 1. Where a
// word means different things by type, each meaning has its name; two words
// marked "pair" hold a 32-bit handle (low word first).
enum ControlWord : int {
  kCwType = 1, kCwPlaced = 2, kCwFrame = 3, kCwSpare = 4,
  kCwBoundName = 5, kCwLabelRow = 5,
  kCwBoundKind = 6, kCwLabelCol = 6,
  kCwElementIndex = 7, kCwLabelText = 7,
  kCwKeyLength = 8, kCwLabelHotKey = 8,
  kCwValueType = 9, kCwLabelMask = 9,
  kCwSavedLength = 10, kCwLabelTag = 10,
  kCwSavedValue = 11, kCwLabelTarget = 11,
  kCwTag = 12, kCwLabels = 13, kCwRow = 14, kCwCol = 15,
  kCwListRows = 16, kCwButtonWidth = 16, kCwGroupRows = 16, kCwFieldWidth = 16, kCwSliderVertical = 16,
  kCwListWidth = 17, kCwButtonLabel = 17, kCwGroupWidth = 17, kCwSliderLength = 17,
  kCwListColumns = 18, kCwButtonHotKey = 18, kCwGroupItems = 18, kCwSliderMin = 18,
  kCwListFirstShown = 19, kCwButtonMask = 19, kCwGroupTexts = 19, kCwSliderMax = 19,
  kCwListCurrent = 20, kCwButtonRole = 20, kCwGroupColumns = 20, kCwFieldBlock = 20 /* pair */,
  kCwSliderValue = 20,
  kCwListShownCurrent = 21, kCwButtonDefault = 21, kCwGroupAsked = 21, kCwSliderApplied = 21,
  kCwListLastShown = 22, kCwButtonResult = 22, kCwGroupHotKeys = 22, kCwFieldBlockSize = 22, kCwSliderThumb = 22,
  kCwListAsked = 23, kCwFieldState = 23, kCwGroupMasks = 23, kCwSliderSmallStep = 23,
  kCwListCount = 24, kCwButtonResultLength = 24, kCwRadioLastTaken = 24, kCwCheckLastRead = 24,
  kCwSliderLargeStep = 24,
  kCwListItems = 25 /* pair */, kCwButtonValue = 25, kCwRadioChosen = 25, kCwCheckStates = 25, kCwFieldKey = 25,
  kCwSliderExpr1 = 25,
  kCwRadioCurrent = 26, kCwButtonPressed = 26, kCwCheckCurrent = 26, kCwFieldBusy = 26, kCwSliderExpr2 = 26,
  kCwListTags = 27 /* pair */, kCwButtonStores = 27, kCwCheckTags = 27, kCwFieldRefresh = 27, kCwSliderExpr3 = 27,
  kCwSliderExpr4 = 28, kCwCheckValues = 28, kCwListTitle = 28,
  kCwListOptionWidth = 29 /* low byte option, high byte column width */, kCwSliderExpr1Length = 29,
  kCwCheckEnabled = 29,
  kCwListExtension = 30 /* and 31: 4 characters */, kCwSliderExpr23Lengths = 30, kCwCheckUnchecked = 30,
  kCwListSource = 32, kCwSliderExpr4Length = 32,
  kCwListValueText = 33,
  kCwListDirectory = 34,
  kControlWords = 34,
};

// DialogControl::flags.
constexpr uint16_t kControlChanged = 0x0001;
constexpr uint16_t kControlScrollColumn = 0x0002;
constexpr uint16_t kControlSubdirectories = 0x0004;

struct DialogControl {
  int16_t word[kControlWords + 1] = {};  // word[1] to word[34] by ControlWord; word[0] unused
  uint8_t code_length = 0;     // pick lists: length of the code in the kCwListDirectory entry
  uint8_t prefix_length = 0;   // pick lists: the search prefix shown in the current item
  uint8_t match_mode = 0;      // list choice: 1 first word only, 0 whole items
  uint8_t search_length = 0;   // pick lists: typed search kept while a procedure runs
  uint16_t flags = 0;

  int16_t& operator[](ControlWord w) { return word[w]; }
  int16_t operator[](ControlWord w) const { return word[w]; }
  uint16_t type() const { return uint16_t(word[kCwType]); }
};
// The 32-bit handle held in a word pair.
uint32_t control_handle(const DialogControl& c, ControlWord first);
void set_control_handle(DialogControl& c, ControlWord first, uint32_t handle);

constexpr int16_t kSystemMenuBarWindow = 3;

// Part of UiState.
struct FrameStack {
  FrameStack() {
    // Frame 1 is always the menu bar: the system's, in its window, until a
    // program puts its own there.
    frames[1].kind = kFrameMenuBar;
    frames[1].level_owned = 1;
    frames[1].window = kSystemMenuBarWindow;
    frames[1].window_kind = '+';
  }
  UiFrame frames[kFrameStackSize];  // frames[1] the menu bar; pushed by frame_push
  int16_t depth = 1;                // ui_frame_depth: index of the top frame
  int16_t mark = 1;                 // ui_frame_mark: set when a dialog's window opens
  DialogControl controls[kDialogControlLimit];  // dialog_controls
  int16_t control_count = 0;        // dialog_control_count
  uint8_t dialog_reopen_flag = 0;
  uint8_t list_choice_active = 0;   // cleared when a script prompt with a list focus is freed
};

FrameStack& frame_stack();
UiFrame& ui_frame(int index);        // index 0 to 64
int ui_frame_depth();
DialogControl& dialog_control(int index);  // index 0 to 299

// Raises the depth by one for a new frame (cleared); its index, or -1 with
// internal error 839 when 64 frames are in use (the stack is unchanged).
int frame_push();
// Fills the top frame as a dialog: position, pool (4,096 bytes), title,
// entries (script dialogs: procedure data, command lists, saved codes), the
// answer entry and the flags. option bit 0 becomes flag 0x0100.
void frame_construct(int col, int row, int width, int height, uint8_t window_kind, std::string_view title,
                     int level_owned, int option);
// Prepares the top frame for a new dialog: no controls, no pool, not closing.
void frame_clear_controls();

// Pool entries: the new entry's number, or -1 when the pool would pass its
// limit (nothing changes).
int frame_pool_alloc(int frame, size_t n);
uint8_t* frame_pool_entry(int frame, int entry);   // null for -1 or an entry out of range
size_t frame_pool_entry_size(int frame, int entry);
// Room for one more entry's data: the limit less what is used and less the
// new entry's own 4-byte header.
size_t frame_pool_room(int frame);
int control_pool_alloc(int control, size_t n);
char* control_pool_string(int control, int entry); // null for -1
size_t control_pool_room(int control);
// Copies a text (with its NUL) into a new entry of the control's frame:
// the entry, or -1 with message 644 when it does not fit.
int control_pool_add_text(int control, std::string_view text);

// Counts the control written at dialog_control_count: 0, or -1 with message
// 645 when 300 controls are in use. The first control of a frame sets
// first_control, last_control and current_control (+ offset); later ones
// move last_control.
int add_control_count();
void frame_note_control(int frame, int offset);
// Starts a control record at dialog_control_count for the top frame:
// its index, or -1 with message 645 when the table is full (nothing written).
int control_begin(ControlType type);

// Makes the window of the top frame.
void open_frame_window();
// The frame whose window is the slot (the dialog mark of a window), -1 none.
int frame_of_window(int slot);
// Frees what the frame owns and gives its controls back (count = first_control).
void frame_free(int frame);
void frame_release_controls(int frame);

// Nested set-aside lists: a new entry of n bytes (its number, or -1 when the
// block would pass 65,535 bytes), the last entry dropped, an entry's data.
int command_list_append(int frame, size_t n);
void command_list_drop_last(int frame);
int command_list_count(int frame);
uint8_t* command_list_entry(int frame, int entry, size_t* size_out);

}  // namespace ui
