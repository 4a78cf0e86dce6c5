// system/window_types.h: the records of the window kernel: a window's slot,
// its descriptor with the attribute head that scripts read and set, the
// descriptor flag bits and the kind letters with their groups.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace sys {

constexpr int16_t kNoWindow = -1;
constexpr uint16_t kCellNone = 0xFFFF;  // owner and link maps: "not in this cell" (slots reach 1,723)
constexpr int kMaxWindowSlots = 1724;
constexpr int kExtraWindowSlots = 30;   // the table holds the configured count plus these
constexpr int kFirstUserSlot = 9;
constexpr int kSystemStackMax = 96;
constexpr int kMaxBufferSide = 255;     // stride and buffer rows are bytes in the design

// Descriptor flag bits (WindowDescriptor::flags).
enum WindowFlag : uint32_t {
  kFlagVScroll = 1u << 0,          // vertical scroll bar on the right frame line
  kFlagHScroll = 1u << 1,          // horizontal scroll bar on the bottom frame line
  kFlagStatusLine = 1u << 2,       // reserved for the status-line windows
  kFlagCanvasHolds = 1u << 4,      // the canvas buffers hold the window's contents
  kFlagPlainBox = 1u << 5,         // 'Z' window drawn as a plain single-line box
  kFlagResizing = 1u << 8,         // interactive resize in progress
  kFlagResized = 1u << 9,          // the window changed size during the interactive resize
  kFlagCursorShown = 1u << 10,     // the text cursor is shown in this window
  kFlagOffScreen = 1u << 11,       // the window's cells are not linked into the screen
  kFlagSuspended = 1u << 12,       // drawing suspended: writes change the buffers only
  kFlagDataWindow = 1u << 13,      // its cursor is placed by the view code
  kFlagRepaintOnRaise = 1u << 14,  // repaint the whole window when it becomes the top window again
  kFlagEchoRequested = 1u << 15,
  kFlagRefreshPending = 1u << 16,  // a write was withheld while the script canvas covered the window
  kFlagOwnColours = 1u << 17,      // a script gave the window its own colours: palettes leave them
};

// Window marks (WindowDescriptor::marks): what the dialog code is doing with
// the window; a script window with a mark of its own is kept on top when a
// window is chosen below it.
enum WindowMark : uint8_t {
  kMarkClosing = 1u << 0,      // the dialog is being opened or closed: no control shows the focus
  kMarkRunningCode = 1u << 1,  // the dialog's code block runs in the window
};

// Kind letters (WindowDescriptor::kind).
constexpr uint8_t kKindBackground = 0;
constexpr uint8_t kKindMessageBox = '&';
constexpr uint8_t kKindBottomLine = '(';
constexpr uint8_t kKindMenuBar = '+';
constexpr uint8_t kKindDesktop = 'P';
constexpr uint8_t kKindTable = 'Q';
constexpr uint8_t kKindForm = 'R';
constexpr uint8_t kKindPreview = 'S';
constexpr uint8_t kKindEditor = 'T';
constexpr uint8_t kKindScript = 'U';
constexpr uint8_t kKindQuery = 'V';
constexpr uint8_t kKindSecondForm = 'W';
constexpr uint8_t kKindStructure = 'X';
constexpr uint8_t kKindMemo = 'Y';
constexpr uint8_t kKindDialog = 'Z';
constexpr uint8_t kKindScriptSlot = ']';
constexpr uint8_t kMarkerCanvas = '$';

inline bool kind_is_desktop(uint8_t k) { return (k & 0xF0) == 0x50; }
inline bool kind_is_image(uint8_t k) { return k == 'Q' || k == 'R' || k == 'V' || k == 'X'; }
inline bool kind_is_data(uint8_t k) {
  return k == 'Q' || k == 'R' || k == 'V' || k == 'W' || k == 'X' || k == '[' || k == '\\' || k == '^' || k == '_';
}
inline bool kind_is_editor(uint8_t k) { return k == 'T' || k == 'Y' || k == 'S'; }
inline bool kind_is_menu(uint8_t k) { return k >= '+' && k <= '0'; }

// The head of every descriptor: what scripts read and set by these names.
struct WindowAttributes {
  uint8_t canclose = 0, canmaximize = 0, canmove = 0, canresize = 0;
  uint8_t canvas = 0;                 // 1 while shown (cleared by hide_window)
  int16_t canvasheight = 0, canvaswidth = 0;
  uint8_t echo = 0;
  uint8_t floating = 0;               // kept above the desktop windows ('U' and 'Z' only)
  uint8_t hasframe = 0, hasshadow = 0;
  int16_t height = 0;                 // outer size
  uint8_t margin = 0;                 // kept for scripts only
  uint8_t maximized = 0;
  int16_t origincol = 0, originrow = 0;  // may lie off the screen
  int32_t ScrollCol = 0, ScrollRow = 0;
  uint8_t style = 0;                  // fill attribute
  char title[80] = {};                // " %s ", text cut to 76 when longer than 77
  int16_t width = 0;
};

struct WindowDescriptor {
  WindowAttributes a;
  char bottom_text1[25] = {};         // " %s ", at most 22 characters of text
  char bottom_text2[5] = {};          // at most 4 characters
  char bottom_text3[2] = {};          // not drawn by the kernel
  uint8_t colours[32] = {};           // by role: [0] inactive frame, [1] active frame, [2] move mode, ...
  int16_t inner_width = 0, inner_height = 0;
  int16_t canvas_inner_width = 0, canvas_inner_height = 0;
  int16_t out_cursor_col = 0, out_cursor_row = 0;
  int16_t cursor_shape = 3, saved_cursor_shape = 3;
  int16_t focus_cursor_col = 0, focus_cursor_row = 0;
  int16_t saved_col = 0, saved_row = 0, saved_width = 0, saved_height = 0;
  int16_t clip_left = -1, clip_top = -1, clip_right = -1, clip_bottom = -1;
  int16_t visibility = 1;             // 1 off the screen, 2 wholly inside the work area, 3 partly outside
  int16_t stride = 0, buffer_rows = 0;
  int16_t created_mode = 0;           // -1 script window, -2 'Z', else the interface mode at creation
  int16_t scroll_col = 0, scroll_row = 0;
  int16_t owner_window = -1;
  int32_t hscroll_range = 0, vscroll_range = 0;
  uint16_t min_height = 0, min_width = 0;
  uint8_t marker = 0;                 // the letter asked for; '$' marks a canvas window
  uint8_t kind = 0;
  uint8_t level = 0;                  // copy of the slot's level
  uint8_t hidden = 0;                 // stays in the order but covers nothing
  uint8_t marks = 0;                  // WindowMark bits
  uint32_t flags = 0;                 // WindowFlag bits
};

// One entry of the window table. Buffers are owned by the slot; the maps
// hold slot numbers, never pointers.
struct WindowSlot {
  std::unique_ptr<WindowDescriptor> descriptor;  // null for a free slot or a placeholder
  std::vector<uint8_t> chars, attrs;             // stride x buffer_rows, row-major
  std::vector<uint16_t> cell_links;              // below map, then above map, each cell_map_size
  std::vector<uint8_t> canvas_chars, canvas_attrs;
  std::vector<uint8_t> layer_map;                // canvas windows of level 0 only
  std::vector<int16_t> cell_controls;            // dialog windows: the control that wrote each cell, as chars
  int16_t slot_id = -1;                          // own number while in use, -1 free
  int16_t z_pos = 0;                             // place in z_order
  int16_t link = -1;                             // the window this one belongs to
  uint8_t level = 0;                             // 1 system stack, 0 and 2 above the canvas
  uint8_t frame_active = 0;
  uint8_t pseudo = 0;                            // placeholder: accessors answer 0
};

// One row of the kind table (bytes 0-17, meanings in system/window_kinds.cpp).
struct WindowKindInfo {
  uint8_t b[18];
};

}  // namespace sys
