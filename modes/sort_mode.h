// modes/sort_mode.h: the Sort command and Sort mode: the table and its
// target asked for, the Sort questions (SORTQUES.DB in the private
// directory, one A4 field per source field) filled in through the
// special-table loop, their check into a key list, and the sort itself
// into the table or into a new one; the script's SORT statement; and the
// small file and menu helpers the table tools share with them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modes/edit_mode.h"
#include "storage/table_create.h"
#include "storage/table_sort.h"
#include "storage/table_state.h"
#include "system/hooks.h"
#include "system/not_available.h"

namespace modes {

constexpr int kKeyMenu = -68;                // the menu key left a prompt
constexpr int kSortEntryWidth = 4;           // each question's field: a position, then D for descending
constexpr const char* kSortQuestionsTable = "SORTQUES.DB";

// Numbered messages of the command and the mode.
constexpr int kMsgSortNoName = 311, kMsgSortBaseLong = 527, kMsgSortExtensionLong = 402, kMsgSortExtensionGiven = 296,
              kMsgSortBadName = 377, kMsgSortOntoItself = 259, kMsgSortTargetExists = 427,
              kMsgSortWriteProtected = 326, kMsgSortCancelled = 428, kMsgSortRunning = 429, kMsgSortBadEntry = 430,
              kMsgSortPositionTwice = 431, kMsgSortPositionMissing = 432;
// The script statement's refusals.
constexpr int kMsgSortNoTable = 13, kMsgSortNoField = 22, kMsgSortKeyedInPlace = 488, kMsgSortNoRoom = 256;

// Menu choice codes.
constexpr int kChoiceSortInPlace = 8400, kChoiceReplaceTarget = 14401, kChoiceKeepTarget = 14400,
              kChoiceSortDoIt = 6401, kChoiceSortCancel = 6402;

// The crosstab commands' messages, answers and internal errors.
constexpr int kMsgCrosstabNoImage = 321;
constexpr int kCrosstabPicked = 0, kCrosstabBack = 27;
constexpr int kInternalCrosstabBuild = 441, kInternalQuickCrosstab = 442;

// What the crosstab commands ask of the table tools; filled by app/.
struct CrosstabHooks {
  // Pick step (0 row labels, 1 column labels, 2 values) in the current
  // image: kCrosstabPicked with the field (from 1) checked fit, kCrosstabBack
  // for Esc, or the key that ends the command.
  // Until the tools pick fields, a pick says so once and backs out.
  sys::Hook<int(int step, int* field)> pick_field{"crosstab.pick_field", [](int, int*) {
                                                    (void)sys::command_not_available();
                                                    return kCrosstabBack;
                                                  }};
  // Builds the crosstab of that kind (1 to 4) on the table's fields (from
  // 1), holding the table meanwhile: 0, or -1.
  sys::Hook<int(int kind, int16_t table, int row_field, int column_field, int value_field)> build{"crosstab.build"};
};

// Part of ModesState: the sort being prepared.
struct SortModeState {
  int16_t source = -1;              // open-table slot of the table to sort
  int16_t target = -1;              // the new table's slot; the source's when in place
  bool in_place = false;
  bool source_locked = false;       // the 'g' lock (the full lock in place) of a shared source
  bool target_locked = false;       // the full lock on the target's name
  std::string target_path;          // the new table's full path
  std::vector<storage::SortKey> keys;  // after merging
  int key_count = 0;
  int16_t questions = -1;           // SORTQUES.DB while the form is shown
  CrosstabHooks crosstab{};         // the crosstab commands' builds
};
SortModeState& sort_mode_state();

// Menu 412: the table, its target (or in place), then Sort mode. Answers 0.
int sort_command(int code);
// The new sorted table's name for source: 0 with the target created and
// locked, 27 back to the table prompt, -68 the command ended.
int sort_target_prompt();
// The checks of an answer at the target prompt: 0 with the full path in
// *path, or the numbered message that refuses it (311, 527, 402, 296, 377,
// 259). The source is compared by its full resolved path, letter case
// ignored.
int check_sort_target_name(std::string_view answer, int16_t source, std::string* path);
// The handler of interface mode 134.
void sort_mode();
// The questions table's fields for source: one A4 per field, named like it.
std::vector<storage::NewField> sort_form_fields(int16_t source);
// Reads the first record of the questions table into the sort's keys: 0,
// or the message shown (430, 431, 432).
int sort_form_check();
// The check itself on the entries (one per field, in field order): 0 with
// the keys, merged, in *keys; else 430, 431 or 432 with the text that goes
// with the message in *insert.
int sort_keys_from_entries(const storage::OpenTableEntry& e, const std::vector<std::string>& entries,
                           std::vector<storage::SortKey>* keys, std::string* insert);
// Neighbouring keys joined where one compare of the joined bytes gives the
// same order as the two apart.
void merge_sort_keys(std::vector<storage::SortKey>* keys);
// The next answer of a menu: the choice code for a menu choice, 27 for a
// cancel event, -68 for a menu event, else -1.
int next_menu_choice();
// Removes every image showing table t (a query image through its base
// table when through_query): how many went.
int remove_images_showing_table(int16_t t, bool through_query);
// Copies the whole content of one file into another in 4,096-byte pieces
// (the destination is truncated first): 0, or -1.
int copy_file_data(std::string_view from, std::string_view to);
// Opens an existing file for reading and creates another (for Restructure):
// 0 with both descriptors, or -1 (nothing left open).
int file_pair_open(std::string_view existing, std::string_view created, int* in_fd, int* out_fd);

// Menu 410: the source table and the map table asked for, then the
// multi-table entry through the map. Answers 0.
int multi_entry_command(int code);

// Menus 423 to 426: the crosstab of kind 1 to 4 on three fields picked in
// the current image (321 without one). Answers a key that ended the picks,
// else 0.
int crosstab_command(int code);
int crosstab_pick_step(int step, int* field);
// Alt-X: the crosstab of kind 1 on the current column's field, the second
// to last and the last field. Answers 0.
int quick_crosstab();

// Menu 411: the map table and its source table made from the query forms
// in front of the images (329 when the first image is no query form), their
// names asked first. Answers 0.
constexpr int kMsgMapNeedsQuery = 329;
int map_table_from_query_command(int code);

// The script's SORT: options bit 0 a field list of count fields, bit 1 a
// target. Pops the source, each (descending, field name) pair, then the
// target. 0 done, else the message number shown.
int sort_statement(uint8_t options, uint8_t count);

// A table like the source (fields, types, rights bytes), enciphered under
// the source's password when the source is protected: 0, or -1.
int create_sorted_target(int16_t source, std::string_view path);
// The target's field rights (and table rights) set from the source's.
void copy_field_rights(int16_t source, int16_t target);
// The target made by create_sorted_target is finished or gone: the
// private directory's note of it goes.
void sorted_target_done();
// At the start of a run: what a killed Sort left goes (the questions table
// in the private directory, the unfinished target its note names). Answers
// how many tables and files went.
int remove_killed_sort_leftovers();

}  // namespace modes
