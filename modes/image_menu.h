// modes/image_menu.h: the Image menu's commands on the current image
// (TableSize, ColumnSize, Format, Zoom Field, Record and Value, Move,
// PickForm, KeepSet), the field pick they share, the list of a table's
// forms, and the small accessors the menus and views ask. Each command
// answers 0, or the key that ended it (Esc, F10, F3, F4, F8, Alt-F8) for the
// mode loop to handle next.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace modes {

constexpr const char* kTextNoImages = "There are no images in the desktop";
constexpr const char* kTextNeedsTable = "Current image must be a table";
constexpr const char* kTextNeedsTableOrForm = "Current image must be a table or form";
constexpr const char* kTextOnlyNumbersAndDates = "Only N, $, and D fields can be formated";
constexpr const char* kTextDecimalsRange = "Enter a number between 0 and 15";
constexpr const char* kTextRecordRange = "Enter a record number between 1 and ";
constexpr const char* kTextNoFormToggle = "Can't use F7 to form toggle here";
constexpr const char* kTextSettingsRecorded = "Settings recorded";
constexpr const char* kTextStandardFormEntry = "F - Standard form";
constexpr int kMsgFormLocked = 671, kMsgMasterHeld = 602;
constexpr int kInternalUnknownTag = 921;
constexpr int kInternalZoomFieldMissing = 922;  // a field of the table that no column of the image shows
constexpr int kMenuNumberFormat = 42, kMenuDateFormat = 43;
constexpr int kFormListEntryMax = 50, kFormDescriptionOffset = 2, kFormDescriptionBytes = 40, kLastFormNumber = 15;
constexpr int kSettingsRight = 0x08;  // bit 3 of the open table's rights byte

// What Enter on a field answered.
struct PickedField {
  char type = 0;      // 'A', 'N', '$', 'D', 'S', 'M', ...
  int width = 0;
  int decimals = 0;
};

// The menu choice of an Image item run (the rows of the mode bars).
int image_menu_command(int code);

int image_table_size();
int image_column_size();
int image_format_field();
int zoom_field();
int zoom_record();
int zoom_value();
int image_move_column();
int image_pick_form();
int keep_settings();

// The user moves through the image and presses Enter on a field: 0 with the
// field's type, width and decimals; the key that ended it otherwise (Esc,
// F10, F3, F4, F8, Alt-F8), -1 for a cancel or a menu event.
// Keys in `also` end the pick as well and are returned.
int pick_image_field(PickedField* out, std::initializer_list<int> also = {});
// The same with the pick-field flag set around it.
int pick_image_field_unclamped(PickedField* out, std::initializer_list<int> also = {});

// The entries "F - ...", "1 - ...": the forms of the table whose files
// exist, "F - Standard form" first when the standard form's file does not.
std::vector<std::string> form_list(int16_t table);

// Small accessors.
int pick_field_active();              // 1 while the pick-field flag is set
int image_column_field(int n);        // field of display column n of the current image; -1 without one
int current_field_index();            // the current field's number less one
int set_image_record_for_table(int16_t table, int32_t n);  // 0, or -1 when no image shows the table

}  // namespace modes

namespace modes {

// The answers of the UI levels that the Image commands and the view order
// put up. Each answers 0 with the answer, the key that left the level (Esc,
// F10, or one it does not take), or kImageMenuCancelled for a cancel or a
// menu event (and the end of a headless run's input).
constexpr int kImageMenuCancelled = -1;
int image_menu_list(const std::vector<std::string>& texts, int* chosen);
int image_menu_choice(int menu, int* choice);
// The text shown on the menu line (the menus above the bar are hidden).
void image_menu_line(const std::string& text);

}  // namespace modes
