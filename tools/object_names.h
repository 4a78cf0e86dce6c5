// tools/object_names.h: the names of the objects the table tools work on
// (tables, forms, reports, graphs, scripts, text files, directories): the
// object kinds, the helpers that make a typed name a full path with the
// kind's extension, and the prompts of an operation's steps that ask for one.
// Every prompt answers the letters of tools/operation.h and moves op_step on
// when its answer holds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// Object kinds (the kind argument of the routines below).
constexpr int kObjectTable = 20, kObjectScript = 21, kObjectForm = 22, kObjectGraph = 23, kObjectReport = 24,
              kObjectAnyFile = 25, kObjectSettings = 26, kObjectValChecks = 27, kObjectTextFile = 28,
              kObjectPattern = 29, kObjectSourceTable = 33, kObjectMapTable = 34;
// The extension of an object kind ("" for none) and the message that names
// a missing one (0 when the kind has none).
std::string_view object_extension(int kind);
int object_missing_message(int kind);

// Prompt kinds and the labels and pick-list extensions they show.
constexpr int kPromptTable = 10, kPromptGraph = 11, kPromptScript = 12, kPromptFileName = 13, kPromptDirectory = 14,
              kPromptPattern = 15, kPromptInterval = 16, kPromptSourceTable = 17, kPromptTargetTable = 18,
              kPromptMapTable = 19, kPromptSource = 20, kPromptMap = 21, kPromptName = 22, kPromptAnyFile = 23;
std::string_view list_prompt_label(int prompt_kind);
std::string_view list_prompt_extension(int prompt_kind);
std::string_view typed_prompt_label(int prompt_kind);
// The prompt kind op_ask_file_name (for_file true) or op_ask_object_name uses for an object kind.
int prompt_kind_of_object(int kind, bool for_file);

// Messages (numbers of the resource file: never renumber).
constexpr int kMsgExtensionTyped = 296, kMsgBadPath = 377, kMsgNotADirectory = 187, kMsgDeviceName = 653,
              kMsgNoTableNamed = 297, kMsgCoEditFormDetails = 683, kMsgCoEditRecordChanging = 602;
constexpr int kPromptWidth = 40;

// A typed name made the path of a family member of `kind`: the kind's
// extension decides the directory (the fixed temporary tables and SAVEVARS
// go to the private directory), then it comes off again but for kind 25.
// False when the name makes no path that fits (nothing changed then).
bool family_member_path(std::string* name, int kind);
// The full path of a text file: ".TXT" taken for the lookup when the name
// has no dot and taken off again. Empty when it makes no path.
std::string text_file_path(std::string_view name);
// 1 when the name part is COM1, COM2, LPT1, LPT2, AUX or NUL (any case).
int is_device_name(std::string_view name);
// 0 when *path names an existing directory (then *path is its full path;
// a bare drive "X:" is good as it stands), -1 when it names nothing or no
// path that fits, -2 when it names something that is not a directory. A
// trailing separator is dropped but after a drive's colon.
int check_directory_path(std::string* path);
// The directory part of a path, with its last separator ("" when none).
std::string path_directory_part(std::string_view path);
// What follows the last ':' or separator; the name without directory or extension.
std::string strip_directory(std::string_view name);
std::string name_part_of_path(std::string_view name);
// The first n characters upper-cased as the sort order folds them; the
// first kept and the rest lowered, as names are shown.
std::string case_fold_copy(std::string_view text, size_t n);
std::string display_name_copy(std::string_view text, size_t n);
// 0 when the two names, as tables, are one path ignoring case.
int same_table_name(std::string_view a, std::string_view b);
// The exact comparison (0 equal); when equal the step fails with message n
// and goes back one.
int same_name_check(std::string_view a, std::string_view b, int n);
// 0 when the table (".db" in place of any extension) opens for the
// operation, 1 when it does not; no message.
int op_open_quiet(std::string_view name);
// Before a family file is replaced or removed: its table's memo file and
// the operation's records of it let go, the file closed when open. 0, or -1
// for a name shorter than 3 characters.
int forget_open_family_file(std::string_view file_name);
// The images of a table redrawn and the first of them brought forward; the
// second form adds an image when none shows the table.
void show_table_result(int16_t table);
void show_table_result_or_add(int16_t table);
// 1 when the directory (a separator added when missing) is the path.
int dir_equals(std::string_view directory, std::string_view path);
// 1 when the interface mode is not Main.
int outside_main_mode();
// The working directory (the default answer of the directory prompts).
std::string copy_working_dir();

// The prompt engines: a pick-list prompt of the kind's label and list, and
// a typed prompt 40 wide. 'e' with the answer in *out (stored under the
// step), 'd' or 'f'. A failed step's prompt comes back with its old answer.
int ask_name_with_list(int prompt_kind, std::string_view hint, std::string_view default_answer, std::string* out);
int ask_typed_name(int prompt_kind, std::string_view hint, std::string_view default_answer, std::string* out);

// The prompts of a step (text_number: the numbered text shown as the hint).
int op_ask_object_name(int text_number, std::string* out, int kind);
int op_ask_file_name(int text_number, int empty_message, std::string* out, int kind);
int op_ask_existing_table(std::string_view hint, std::string* out, int prompt_kind);
int op_ask_family_member(int text_number, std::string* out, int prompt_kind);
int op_ask_directory(std::string_view hint, std::string_view default_answer, std::string* out);
int op_ask_directory_required(int text_number, std::string_view default_answer, int empty_message, std::string* out);

}  // namespace tools
