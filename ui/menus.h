// ui/menus.h: the menu engine: the mode's menu bar (frame 1), the pull-down
// menus above it and a compiled program's own bar and pull-downs. Items come
// from the menu resources (layout atop system/menu_resource.h): menus 0 to 99
// from the resource file, 100 to 149 a running program's. Menu frames are
// frames of the frame stack (ui/frames.h); what a frame shows of its menu
// (the table, the highlighted item, the rows in view, its look) is kept here
// beside it, one MenuFrameState per frame index. The engine draws through
// the window kernel only: the bar in window 3 (5 for a program's bar), the
// help line of the highlighted item on the menu line (window 4, or 6).
//
// Item numbers are 0-based everywhere; a choice code is menu x 400 + item
// (the tag's first word). Frame numbers are frame-stack indices (1 the bar).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "system/menu_resource.h"
#include "ui/frames.h"

namespace ui {

constexpr int kProgramMenuFirst = 100;   // menus 100 to 149 belong to a running program
constexpr int kProgramMenuLast = 149;
constexpr int kProgramBarMenu = 100;
constexpr int kMenuSlotCount = 150;
constexpr int kFirstItemDefaultMark = 0xF0;  // a bar whose first text starts so opens on item 1

constexpr int kInternalNotAMenuFrame = 853;
constexpr const char* kFatalNoMenu = "No menu available, pelik";
constexpr const char* kFatalWrongItem = "Wrong menu item number, pelik";

// The colour entries of a menu window (its kind's colour block).
constexpr int kMenuColourItem = 7, kMenuColourUnavailable = 8, kMenuColourHot = 9;
constexpr int kMenuColourCurrent = 10, kMenuColourCurrentUnavailable = 11, kMenuColourCurrentHot = 12;

// The window kind letters of menu windows.
constexpr uint8_t kBarWindowKind = '+';
constexpr uint8_t kPullDownWindowKind = ',';

// What a menu frame shows; beside UiFrame of the same index.
// The item table shown is UiFrame::item_table (-1 none yet), the highlighted
// item UiFrame::target_control and the item count UiFrame::item_count.
struct MenuFrameState {
  int16_t default_item = 0;    // highlighted first
  int16_t remembered = 0;      // the bar: the item whose pull-down is open (0: the window menu)
  int16_t first_shown = 0;     // pull-downs: first item in view
  int16_t rows = 0;            // pull-downs: items that fit
  // The current item, loaded by load_menu_item.
  int16_t item_col = 0;        // the bar: its column; pull-downs: its row in the window
  int16_t item_width = 0;
  uint16_t action = sys::kMenuNoSubmenu;
  std::string text, help;
  bool has_tag = false;
  uint16_t code = 0;           // the tag's choice code
  std::string tag_text;        // the tag's text after its code
  int16_t hot = -1;            // hot-letter position in text
  bool separator = false;
  bool inactive = false;       // the highlight is not shown
  bool submenu = false;        // opened as the current item's submenu (code 22): no UI level of its own
  bool redraw = false;         // every row to be drawn again
  uint16_t kind_letter = kPullDownWindowKind;  // of its window: '+' a bar, ',' a pull-down
  int16_t busy = 0;            // the bar: -1 after drawing, 0 when a key was taken
  uint8_t chose_by_enter = 0;  // the bar: the last choice of a program's bar ended with Enter
  int16_t saved_menu = 0;      // a program's bar: the system bar's menu number it replaced
};

// One record per menu number for a program's menus and the remembered places.
struct MenuInfo {
  std::vector<int16_t> hot_keys;  // keys that end a choice at once (a program's menus)
  std::string title;
  int16_t col = -1, row = -1;     // remembered place; -1 the default
};

// A whole bar frame set aside while the other bar is in frame 1.
struct SavedBar {
  bool valid = false;
  UiFrame frame;
  MenuFrameState menu;
};

// Part of UiState.
struct MenuEngineState {
  MenuFrameState frames[kFrameStackSize];
  std::vector<uint8_t> program_menus[kProgramMenuLast - kProgramMenuFirst + 1];  // menus 100 to 149
  MenuInfo infos[kMenuSlotCount];
  SavedBar saved_system_bar, saved_program_bar;
  int16_t bar_window = kSystemMenuBarWindow;  // 3 or 5
  int16_t bar_open_after_move = 0;  // Left/Right on the bar open the new item's pull-down
  int16_t skip_open_after_move = 0; // the one-time request of code 69
  int16_t program_menu_loaded = 0;  // the program-menu flag: a program's bar is set up
  int16_t max_rows = 0;             // the most rows a pull-down shows; 0: the screen's rows less 5
  std::vector<uint8_t> system_menus[3];  // by system-menu mode: menu 88, menu 0 as loaded, menu 87
};

MenuEngineState& menu_engine();
MenuFrameState& menu_frame(int frame);  // frame 0 to 64

// --- Resources ---------------------------------------------------------------
// The bytes of menu n (0 to 149); null when there is none.
std::vector<uint8_t>* menu_resource(int menu);
// A menu's resource, one of its item tables and that table's item count.
struct MenuParts {
  const std::vector<uint8_t>* resource = nullptr;  // null: no such menu
  int table = -1;
  int count = 0;
};
// The menu's top table; item table `table` of the menu; the table a menu
// frame shows, from the menu it reads (see menu_frame_item). False when
// there is no such menu or table.
bool menu_resource_parts(int menu, MenuParts* out);
bool menu_entry_parts(int menu, int table, MenuParts* out);
bool menu_item_record(int frame, int table, MenuParts* out);
// c of the menu's top table; 0 when there is no such menu.
int menu_item_count(int menu);
// Copies an item's text, help and tag text; empty for separators and parts
// that are missing. False when there is no such item.
bool menu_item_texts(int menu, int item, std::string* name, std::string* help, std::string* tag);
// The item of table `table` of the menu a frame reads (the bar's own menu, or
// menu 0 while the bar's remembered item is 0): false when there is none.
// A frame that is neither a bar nor a pull-down is internal error 853.
bool menu_frame_item(int frame, int item, sys::MenuItem* out);
int menu_frame_item_count(int frame);
// The menu a frame reads its items from (see menu_frame_item); -1 none.
int menu_frame_menu(int frame);
void set_menu_default_item(int menu, int item);  // of the menu's top table
void set_current_menu_default_item(int item);    // of the top frame's table
// Start-up: for menus 1 to 17, 1 to 11 get default item 1 and the first item
// of each opens menu 0's top table; with the flag menus 100 to 149 go.
void prepare_menu_resource(int flag);
void prepare_menu_resource_at_start();
// The three system menus kept at start (menu 0 as loaded, 88 and 87), and
// the one of a system-menu mode (1 menu 0, 0 menu 88, 2 menu 87) put in
// place of menu 0, the bars prepared again.
void keep_system_menus();
void put_system_menu(int mode);
// The window kernel's request to redraw a menu window with its items.
void repaint_menu_window(int slot);

// --- Frames --------------------------------------------------------------
// Frame n as the mode's bar (kind 1, level-owned) on the current bar window
// and the top frame; the program's bar (kind 1, not level-owned, '+').
void init_menu_bar_frame(int frame);
void init_program_bar_frame(int frame, int menu, int saved_menu);
// A pull-down of kind 3 for the top UI level's menu (level-owned) at the
// level's place, or its default place, or (a program's, not level-owned) at
// the remembered place of menu slot `slot`. Each pushes the frame and makes
// its window with the inactive look; the new frame index, -1 when refused.
int open_level_menu_frame(int frame);
int open_level_menu_frame_default(int frame);
int open_menu_frame_at(int frame, int slot);
// Frame n becomes the top frame as the pull-down of the current item of
// frame n - 1 (see MenuFrameState::submenu); its window is made inactive.
int open_submenu_frame(int frame);
// Where a pull-down's window goes and how large it is (outer size), and
// the item rows it shows.
struct MenuGeometry {
  int col = 0, row = 0, width = 0, height = 0, rows = 0;
};
MenuGeometry menu_geometry(int frame);
// The window of a pull-down: geometry, rows, scroll marks, the frame's focus.
void open_menu_window(int frame, int active);
// The bar: cleared, every item drawn, default item chosen (0xF0 rule).
void draw_menu_frame(int frame, int active);

// --- Drawing and highlight -----------------------------------------------
void load_menu_item(int frame);
void paint_menu_frame_items(int frame, int active, int item, int refresh);
void draw_menu_bar_items(int frame, int refresh);
void redraw_bar_items();
void hide_menu_frames(int repaint);
void restore_menu_frames(int repaint);
void reshow_menu_frames(int repaint);
void menu_highlight_item(int frame, int item, int refresh);
void menu_select_default_item(int frame, int refresh);
void menu_goto_item(int frame, int item, int refresh);
void dim_menu_bar_line();
void restore_menu_bar_line();
void dim_menu_frame_line(int frame);
void restore_menu_frame_line(int frame);
void dim_menu_look(int frame);
void restore_menu_look(int frame);
// The help line of the frame's current item on the menu line.
void paint_menu_help_line(int frame);

// --- Navigation ----------------------------------------------------------
int menu_next_item(int key, int frame);   // Down -80 / Up -72 in a pull-down
int bar_next_item(int key, int frame);    // Right -77 / Left -75 on the bar
int menu_end_item(int frame, int from_start);  // Home / End; -1 none
int menu_item_has_no_tag(int frame);
// The current item of a frame, and what the menu key requests ask of it.
int menu_current_item(int frame);
bool menu_current_unavailable(int frame);
bool menu_current_has_submenu(int frame);       // an available submenu
// The current item's tag (its code as two bytes, then its text) into the
// menu-tag buffer.
void copy_menu_tag(int frame);

// --- Commands ------------------------------------------------------------
// The class handler of codes 1 to 14.
int menu_command();
// The menu key routine: the key of current_event for the top menu frame
// turned into menu codes; an engine result.
int menu_key();
// What the engine's frame_key asks for a menu frame: menu_key; a dialog
// frame goes to the dialog key routine given (null: fetch).
int menu_frame_key(int (*dialog_key)());

// --- The mouse ----------------------------------------------------------
struct MouseEngineView;
// The menu frame a window shows, -1 none; the item under a screen cell of a
// menu frame, -1 on its border, a separator or nothing.
int menu_frame_of_window(int slot);
int menu_item_at(int frame, int col, int row);
// The bar's column of an item (window coordinates).
int menu_item_column(int frame, int item);
// The hit testing's questions about the menu frames, answered by the engine.
void fill_menu_mouse_view(MouseEngineView* v);

// --- A program's bar -----------------------------------------------------
void use_program_menu_bar(int window);
void use_system_menu_bar(int hide);
void show_program_menu_bar();
void discard_program_menu(int keep_window);
int program_menu_wait(int highlight);
void program_menu_select_item(const char* text);
int program_menu_available(int kind, int check);
int program_menu_key();
// Clear (enable) or set (disable) bit 15 of the item with that tag text in
// the program's menu tree and redraw the bar; -1 when no item has the tag.
int enable_menu_item_by_tag(const char* tag);
int disable_menu_item_by_tag(const char* tag);
// Finds an item of the program's menu by tag text: its table and item, and
// the path of item numbers from the bar (one per level); false when none.
bool program_menu_tag_search(int menu, const char* text, std::vector<int>* path, int* table, int* item);
// Loads a program's menu resource (100 to 149; checked as the resource
// file's are): false with nothing changed when the bytes do not pass.
bool load_program_menu(int menu, std::vector<uint8_t> bytes);

}  // namespace ui
