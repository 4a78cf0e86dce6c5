// ui/pick_lists.h: pick lists (control types 1 to 5): their item storage,
// layout and scrolling in the boxed and the full-line style, the control
// commands of a list, incremental search, painting with the scroll column,
// the value a list stores, and the file and table lists read from a
// directory (with the fixed temporary tables of the private directory
// merged into a table prompt's list).
//
// Item chains live outside the frame pool, in chunks of at most 64,960
// bytes held by DialogState (a chunk is named by a 32-bit handle, never by
// an address). One chunk:
//   offset  size       meaning
//   0       2          u16 items in this chunk (n)
//   2       2          u16 where the text data begins: 20 + 2n
//   4       2          u16 bytes of the chunk
//   6       2          spare
//   8       4          u32 handle of the chunk before (0: the first)
//   12      4          u32 handle of the next chunk (0: the last)
//   16      4          spare
//   20      2n         u16 offset of each text, counted from the end of the head
//   20+2n   ...        the texts, each ended by a 0 byte
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

constexpr size_t kChunkHead = 20;
constexpr size_t kChunkLimit = 64960;
constexpr int kDirectoryNameLimit = 1576;   // names a listing holds
constexpr size_t kPackLimit = 0x4FFF;       // the script packing limit (pointers and strings)
constexpr int kInternalNotAList = 810;
constexpr int kInternalNoItemChain = 805;
constexpr int kMsgDirectoryEmpty = 470;
constexpr char kTooManyFiles[] = "Too many files in directory, you'd better erase some files and run again!";
constexpr char kFatalLinkError[] = "PickList link error, pelik";
constexpr char kFatalNoSuchIndex[] = "No such a index in given picklist, pelik";

// Item chains: the first chunk's handle (0 for no texts), -1 when a chunk
// cannot be made (internal error 805). Texts past max_length are cut (0:
// no limit).
int64_t picklist_build_chunks(const std::vector<std::string>& texts, size_t max_length);
// Item n of the chain; "" with the fatal error when n is past its end.
std::string picklist_item_text(uint32_t chain, int n);
void free_picklist_chunks(uint32_t chain);
int picklist_chunk_count(uint32_t chain);  // chunks in the chain (tests see the split)

// Packs names as an offset table followed by the strings, stopping (with
// the alert) at the first name that would pass limit bytes (0: none).
int pack_string_list(const std::vector<std::string>& names, size_t limit, std::vector<uint8_t>* out);

// The list's texts, tags and current item; both chains freed first. -1 when
// a chain cannot be built.
int picklist_set_items(int list, const std::vector<std::string>& texts, const std::vector<std::string>& tags,
                       int current);
int picklist_count(int list);
std::string picklist_text(int list, int n);
void picklist_show_current(int list);
void picklist_layout(int list);

// The control commands of a list (UI codes 78 to 106; the code is taken,
// its words not yet): 7, or 6 when the list answers its dialog.
int picklist_command(int list, int code);
// The item of a value, as a refresh from a variable finds it.
int picklist_find_value(int list, std::string_view value);
void picklist_store_value(int list);
void picklist_mark_chosen(int list);

void paint_picklist(int list);
void paint_picklist_scroll_column(int list);
// The part of the list at a position relative to it: 0 outside, 22 an item
// (its number in *item), 23 above the thumb, 24 below, 25 up arrow, 26 down
// arrow, 27 the thumb.
int picklist_hit_test(int list, int col, int row, int* item);
// The item a thumb drag to a row of the scroll column asks for.
int picklist_thumb_item(int list, int row);

// Directories. list_directory: the names of dir matching name.ext (case
// ignored), files then (with subdirs, in menu style 0) subdirectories with
// a "/" added; strip removes extensions, hide skips the system's own file
// kinds when ext is "*" and dir_flag is set; sort orders each group. 0, -1
// when the directory cannot be read; past 1,576 names the alert and the
// first ones.
int list_directory(std::vector<std::string>* out, std::string_view dir, std::string_view name, std::string_view ext,
                   bool strip, bool hide, bool sort, bool dir_flag, bool subdirs);
// True for the extensions of the system's own files, hidden under "*".
bool system_file_kind(std::string_view ext);
// A typed path split into directory ("./" when none), name pattern ("*")
// and extension (a typed one, else the list's, else "*").
void split_list_path(std::string_view path, std::string_view list_ext, std::string* dir, std::string* name,
                     std::string* ext);
// The type-in prompt's list read from a directory ("" the current one): 0,
// -1 when the path is no readable directory (the list is left empty).
int prompt_list_refill(int list, std::string_view path, std::string_view ext, bool hide);
// A script's file list (type 5) read again from its value text when flag
// 0x0001 asks for it.
int file_list_refill(int list, bool repaint);
// Opens the directory of an item ending in "/" or "\" in the list.
int picklist_open_directory(int list, std::string_view item);

// The type-in with its file list (code 109) and the list dialogs (108 and
// the script pick menus) as frame n.
int prompt_with_picklist_dialog(int frame);
int list_choice_dialog(int frame, int col, int row, int count, const char* const* texts, int current, int match_mode);
int picklist_ok_cancel_dialog(int frame, int col, int row, int height, uint8_t window_kind, int list_type,
                              std::string_view hint, int current, const std::vector<std::string>& texts,
                              const std::vector<std::string>& tags, std::string_view extension, int option,
                              bool level_owned, bool subdirs, int style, int match_mode);

// A list control at the top frame, counted and noted, tagged "pl" or
// "list": its index, or -1 after its message.
enum ControlType : uint16_t;
int add_pick_list(ControlType type, int col, int row, int width, int rows, int columns, int current,
                  const std::vector<std::string>& texts, const std::vector<std::string>& tags,
                  std::string_view extension, int option, bool subdirs, int match_mode);

// Both item chains of a list freed (a frame's release calls it).
void picklist_free_items(int list);
// Fills DialogState's pick-list body record.
void install_pick_list_bodies();

}  // namespace ui
