// views/std_pictures.h: the fourteen standard pictures of the system's own
// entry fields (names, field types, dates, numbers, choices, rights, sort
// entries), compiled once at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace views {

constexpr int kStdPictureCount = 14;
constexpr int kStdPictureWorkArea = 5004;
constexpr int kInternalStdPictureCompile = 1024;
constexpr int kInternalNoPictureForType = 1025;
constexpr int kInternalStdPictureSlot = 1026;

// Slots with a fixed use.
enum StdPictureSlot : int {
  kStdName = 0, kStdFieldType = 1, kStdDate = 2, kStdShort = 3, kStdYesNo = 4, kStdDigits3 = 5,
  kStdTableRights = 6, kStdRightLetters = 7, kStdFieldRights = 8, kStdSortEntry = 9,
  kStdCurrency = 10, kStdNumber = 11, kStdNumberDotGroups = 12, kStdNumberCommaGroups = 13,
};

// Part of ViewsState.
struct StdPictures {
  std::vector<uint8_t> block;                      // every compiled picture, made at start-up
  const uint8_t* slots[kStdPictureCount] = {};     // into block
  // Today's date as the date picture types it: month and day numbers, the
  // year (two digits before 2000, all four from then on) and the month's
  // three-letter abbreviation.
  std::string month_text, year_text, day_text, month_abbr;
  bool built = false;
};

// Compiles the pictures into their slots; internal error 1024 (and false)
// when one does not compile.
bool build_std_pictures();
// The text of the date picture, from the month texts of the resource file.
std::string std_date_picture_text();
// Slots 10 and 11 become slot 12's picture (flag 1: "." grouping) or slot
// 13's (flag 0: "," grouping).
void std_number_pictures_select(int flag);
const uint8_t* std_picture_slot(int n);  // null before start-up or out of range
const uint8_t* std_picture_name();
const uint8_t* std_picture_field_type();
// D, S, $ and N; any other type is internal error 1025 and gives slot 0.
const uint8_t* std_picture_for_type(int field_type);
// Begins matching slot n (kind 1, no auto-complete); n above 13 is internal error 1026.
void picture_begin_std(int n);

}  // namespace views
