// modes/index_mode.h: Modify > Index and Index mode: the table asked for
// and locked, the Index questions (SORTQUES.DB in the private directory:
// the label A25 at 0, "maintained" A8 at 25, "case" A8 at 33, then one A4
// per table field from 41) filled in through the special-table loop,
// checked, and the secondary index built and registered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modes/edit_mode.h"
#include "storage/secondary_index_state.h"

namespace modes {

constexpr int kIndexLabelWidth = 25, kIndexFlagWidth = 8, kIndexEntryWidth = 4, kIndexLeadingFields = 3;

constexpr int kMsgIndexNeedsKey = 322, kMsgIndexNoFields = 557, kMsgIndexNeedsLabel = 325,
              kMsgIndexSameLabel = 342, kMsgIndexSameFields = 343;
constexpr int kChoiceIndexDoIt = 4001, kChoiceIndexCancel = 4002, kChoiceIndexStay = 4000;

// Part of ModesState: the table Index mode works on.
struct IndexModeState {
  int16_t table = -1;
  std::string table_name;
  bool locked = false;
  int16_t questions = -1;
};
IndexModeState& index_mode_state();

// What the questions ask, read from the form.
struct IndexAnswers {
  std::string label;
  bool maintained = false;
  bool case_flag = false;             // the third field's Y
  std::vector<std::string> entries;   // one per table field
};

// Menu 417: the table asked for, opened with its password and locked, then
// Index mode. Answers 0.
int modify_index_command(int code);
// The handler of interface mode 147.
void index_mode();
// Creates the questions table for the table: its slot, or -1.
int16_t index_form_create(int16_t table);
// 0 when the answers may be built, else the message shown (322, 557, 325,
// 342, 343, or 432 with the first position no entry holds alone, which
// goes in *insert).
int index_form_check();
int index_answers_check(int16_t table, const IndexAnswers& a, std::string* insert = nullptr);
// Builds the index the answers ask for and registers its descriptor: 0, or -1.
int index_build();
int index_build_from(int16_t table, const IndexAnswers& a);

}  // namespace modes
