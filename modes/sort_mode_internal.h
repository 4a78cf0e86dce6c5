// modes/sort_mode_internal.h: what Sort and Index mode share inside the
// modes: the "Table:" prompt read to its answer, the questions table's
// place and the way back to Main mode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace modes {

constexpr const char* kSortTableHint = "Enter the name of the table, or choose it from the list.";

// One answer of a "Table:" prompt with the hint: 0 with the text, 27 (Esc,
// or a headless run whose input ended) or -68 (the menu key). A name too
// long is told (527) and asked for again.
int sort_prompt_answer(const char* hint, std::string* out);
// The table's name for a Modify command: asked until one is given (an empty
// answer is told, 311); false when the user leaves the prompt.
bool ask_command_table(std::string* name);
// A menu of the resource file shown below the bar and answered: its
// choice, 27 (Esc, or a headless run whose input ended) or -68.
int sort_menu_choice(int menu);
// The file's own path with its case on disk and every link followed.
std::string sort_resolved_path(std::string_view name);
// SORTQUES.DB in the private directory.
std::string sort_questions_path();
// The questions table closed and deleted with its family.
void drop_questions_table(int16_t* slot);
// Main mode with its menu; the main menu when no image is left.
void sort_back_to_main();

}  // namespace modes
