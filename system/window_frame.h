// system/window_frame.h: frames drawn into a window's buffers: borders and
// corners by state, the close and maximise boxes, titles, bottom texts,
// scroll bars with their marks, and the plain boxes of dialogs and the IDE.
// Characters come from the configuration record (system/config_layout.h).
#pragma once
#include <cstdint>

namespace sys {

// Roles of the character table: role r is configuration byte
// kCfgFrameChars + r (system/config_layout.h), so the order is the record's.
enum FrameChar : int {
  kFcTopLeft, kFcTopRight, kFcBottomLeft, kFcBottomRight, kFcHoriz, kFcVert,  // single-line set
  kFcTopLeft2, kFcTopRight2, kFcBottomLeft2, kFcBottomRight2, kFcHoriz2, kFcVert2,  // double-line set
  kFcUp, kFcDown, kFcLeft, kFcRight, kFcTrack, kFcMark, kFcMaximize, kFcRestore, kFcCount,
};
uint8_t frame_char(int role);

void draw_window_frame(int slot);
void set_window_title(int slot, const char* text);
void set_window_title_ex(int slot, const char* text, bool refresh);
void set_window_bottom_text(int slot, const char* text);
void set_window_bottom_text2(int slot, const char* text);
void clear_window_bottom_text(int slot, bool refresh);
void clear_window_bottom_text2(int slot, bool refresh);
void set_hscroll_thumb(int slot, int pos);
void set_vscroll_thumb(int slot, int pos);
// Where the marks stand (outer window coordinates) for a position in a range.
int vscroll_mark_row(int height, int range, int pos);
int hscroll_mark_col(int width, int start, int range, int pos);
bool window_is_maximized(int slot);
void update_maximize_box(int slot);
void draw_box_frame(int slot);

// IDE boxes, through the output writers into the output window.
void draw_double_box(int width, int height, const char* title, const char* bottom_text, uint8_t attr);
void draw_3d_box(int col, int row, int width, int height, uint8_t attr, const char* title);
void draw_3d_button(int col, int row, uint8_t attr, const char* text, int hot_pos);

}  // namespace sys
