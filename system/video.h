// system/video.h: the screen driver and the video modes: adapter detection,
// the driver number for an adapter, variant and lines code, mode setting and
// the 25/50-line toggle, the writers through which every direct screen write
// goes, the row composer and the scaling of the kind table to the screen
// size. The driver operations themselves are platform/screen.h's.
#pragma once
#include <cstdint>

namespace sys {

// The driver for an adapter type, a variant (configuration byte 0) and a
// lines code (byte 1); -1 for an adapter without a driver (start-up error 1).
int display_driver_number(int type, int variant, int lines);
// At start-up: the video configuration, the monochrome colour table on a
// monochrome monitor, the driver and its mode. Answers 0, or the start-up
// error number (1: no usable adapter); a damaged driver directory refuses
// the resource file ("Invalid CNF file : ") and never returns.
int display_driver_load();
// The driver directory of the open resource file is damaged or lacks the driver.
constexpr int kDriverDirectoryDamaged = -2;
// Chooses the driver for the adapter and the configuration bytes 0 and 1 and
// loads it when it differs from the loaded one. 0, 1 for no driver, or
// kDriverDirectoryDamaged.
int select_display_driver();
// Records driver n as loaded after checking the shape of the resource
// file's driver directory (when the file is open); nothing is loaded or run,
// the device offers the driver's operations itself. 0, or
// kDriverDirectoryDamaged.
int load_display_driver(int n);
// Mode 0 (25 lines) or 3 (50 lines); the same mode does nothing; another
// value answers -1 and changes nothing.
int display_driver_set_mode(int mode);
// 0 switched, 1 not VGA or SVGA, 2 lines code neither 0 nor 3, 3 refused.
int toggle_screen_lines();

// Writers; each would hide the mouse pointer over the run it covers.
void write_screen_text_safe(int col, int row, uint8_t attr, const char* text);      // entry 4
void fill_screen_run_safe(int col, int row, uint8_t attr, uint8_t ch, int count);   // entry 8
void screen_write_row(int col, int row, uint8_t attr, const char* text, int len);   // entry 5
void write_chars_safe(int col, int row, int count, const uint8_t* cells);           // entry 13
void set_cell_safe(int col, int row, uint8_t ch, uint8_t attr);                      // entry 7
void set_screen_cursor(int col, int row);                                            // entry 11
// The cursor shape: 3 underline, 4 and 5 block; the device is told only on a change.
void set_cursor_shape(int shape);
void cursor_off();

// Composes screen row `row` from first_col to last_col from the windows that
// own its cells (attribute 8 where a shadow falls) into buffer (pairs) and
// writes it. buffer holds at least 2 x 80 bytes.
void repaint_screen_run(int first_col, int row, int last_col, uint8_t* buffer);

// The kind table and the screen size.
void scale_window_kinds(int cols, int rows);
void rescale_kinds_for_rows(int rows);
void set_kind_bar_characters();

// Which back end shows the screen: DUVSCREEN=terminal or headless; without
// it, the terminal when standard output is one. Answers 0, or -1 after
// telling why the terminal could not be used (the headless back end is on).
int video_open_backend();
// At exit: with clear, every row blank in attribute 7, the underline cursor
// at (0, 0); then the last changes are shown and the back end is closed
// (the terminal gets its own screen back).
void video_restore_screen(bool clear);

}  // namespace sys
