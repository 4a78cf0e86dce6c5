// system/window.h: the window table: slots, the slot rover, creation of
// windows of every kind, destruction, the start-up windows and buffer fills.
// Records in system/window_types.h; stacking in system/window_order.h.
#pragma once
#include <cstdint>
#include <string>

#include "platform/status.h"
#include "system/window_types.h"

namespace sys {

// The window table for a configured count n: n + 30 slots (at most 1,724),
// the kind table, the z-order and the composition maps for the present
// screen. A count past the limit is refused with the text of the fatal
// message.
platform::Status window_tables_init(int window_count);
WindowSlot* window_slot(int slot);          // nullptr outside the table
WindowDescriptor* window_descriptor(int slot);  // nullptr for free slots and placeholders

int16_t alloc_window_slot();   // the next free slot from the rover; message 631 and -1 when full
int16_t alloc_pseudo_slot();   // a placeholder slot, never in the z-order
void reserve_first_user_slot();
void free_window_buffers(int slot);

int16_t create_window(int col, int row, int width, int height, int hscroll_range, int vscroll_range, uint8_t kind,
                      int level, const char* title, const char* bottom_text, bool paint);
int16_t create_window_in(int slot, int col, int row, int width, int height, int hscroll_range, int vscroll_range,
                         uint8_t kind, int level, const char* title, const char* bottom_text, bool paint);
// The general form; slot -1 takes a new slot. The four options only switch
// off what the kind provides.
int16_t create_window_in_slot(int slot, int col, int row, int width, int height, int hscroll_range,
                              int vscroll_range, uint8_t kind, int level, const char* title,
                              const char* bottom_text, bool hasframe, bool hasshadow, bool canresize,
                              bool canmaximize, bool paint);
// A window from a script's attribute record; given_mask bits say which
// attributes the script gave (kGivenWidth, kGivenHeight).
constexpr uint32_t kGivenHeight = 1u << 0;
constexpr uint32_t kGivenWidth = 1u << 1;
int16_t create_window_from_attributes(const WindowAttributes& a, uint32_t given_mask, uint8_t kind, int level,
                                      bool draw_frame, bool paint);
int16_t create_script_window(const WindowAttributes& a, uint32_t given_mask);

// Kind shortcuts at the default place and size.
int16_t open_image_window(const char* title, bool real);
int16_t create_editor_window(const char* title);
int16_t open_editor_window_at(int col, int row, int inner_width, int inner_height, const char* title);
int16_t create_memo_window(const char* title, int window);
int16_t create_structure_window(const char* title);
int16_t create_query_window(const char* title);
int16_t create_form_window(const char* title, const char* bottom_text, int width, int height, int table_window);
int16_t create_preview_window(const char* title, const char* bottom_text);
int16_t create_second_form_window(const char* title, const char* bottom_text);

void destroy_window(int slot, bool repaint_edges);
void close_window(int slot);
void destroy_window_slot(int slot, bool refresh);
void destroy_window_repaint(int slot);

void window_bounding_box(int slot, int* left, int* top, int* right, int* bottom);
void default_window_origin(int width, int height);
int16_t window_slot_id(int slot);
void fill_window_rect(int slot, int left, int top, int right, int bottom, uint8_t attr, uint8_t ch);

// The start-up windows: background, the four line windows, the desktop.
int16_t create_desktop_window(bool background);
int16_t create_line_window(int slot, int z_pos, int row);
int16_t create_system_top_line();
int16_t create_system_bottom_line();
int16_t create_program_top_line();
int16_t create_program_bottom_line();
void clear_desktop_window(int slot);
// The desktop main loop's sequence: the six fixed windows, their fill, the
// contexts, a full repaint and the first user slot.
void window_startup_windows();

// " %s " with the text cut to 76 characters when longer than 77.
std::string format_window_title(const char* text);

}  // namespace sys
