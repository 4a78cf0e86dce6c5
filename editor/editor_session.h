// editor/editor_session.h: the editor's session records and their slots: the
// record of one editor window (its window and place, the line widths, the
// name, the held file, the two text copies, the flag bits, the memo key and
// the text, cursor, view and block positions), the three arrays (the
// desktop's sessions with the Clipboard in the last slot, their saved copy
// and the IDE's script slots), the current session and the slot reset that
// the exit clean-up uses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/ide_mode.h"

namespace editor {

// A full Linux path with its NUL; a longer one is refused, never cut.
constexpr int kEditorNameSize = 4096;

// EditorSession.flags.
constexpr uint32_t kEdAutoIndent = 1u << 0;
constexpr uint32_t kEdWordWrap = 1u << 1;
constexpr uint32_t kEdExactSearch = 1u << 2;
constexpr uint32_t kEdViewSavedLock = 1u << 3;  // saved because Scroll Lock is on
constexpr uint32_t kEdInsert = 1u << 4;
constexpr uint32_t kEdShowPosition = 1u << 5;
constexpr uint32_t kEdChanged = 1u << 6;
constexpr int kEdKindShift = 7;                 // bits 7-8: the session kind
constexpr uint32_t kEdKindMask = 3u << kEdKindShift;
constexpr uint32_t kEdPreviewPattern = 1u << 9;
constexpr uint32_t kEdLockPending = 1u << 10;
constexpr uint32_t kEdErrorListing = 1u << 11;
constexpr uint32_t kEdCreatedFile = 1u << 12;
constexpr uint32_t kEdOneTimeBlock = 1u << 13;
constexpr int kEdTabShift = 14;                 // bits 14-21: the tab interval
constexpr uint32_t kEdTabMask = 0xFFu << kEdTabShift;
constexpr uint32_t kEdViewSavedBar = 1u << 22;  // saved before a scroll-bar scroll

// Session kinds (flag bits 7-8).
constexpr int kKindFile = 0, kKindMemoView = 1, kKindMemoEdit = 2, kKindPreview = 3;

struct EditorSession {
  int16_t window = -1;        // the session's window; -1 marks a free slot
  uint8_t saved_col = 0;      // the window's origin while it is closed and the session lives on
  uint8_t saved_row = 0;
  uint8_t width = 0;          // interior of the window in cells
  uint8_t height = 0;
  int16_t wrap_width = 256;   // display line width: the window width with word wrap, else max_line
  int16_t max_line = 256;     // longest display line: 256, or a preview's page width
  char name[kEditorNameSize] = {};  // full path, memo title or "Clipboard"
  int16_t source_handle = -1; // DOS handle of the file held open; -1 none
  int16_t text_file = -1;     // logical file of the text forwards; -1: the slot holds no text
  int16_t reverse_file = -1;  // logical file of the text backwards; -1 until first needed
  uint32_t flags = 0;         // kEd* bits
  int16_t memo_window = -1;   // the memo key: the window the memo came from,
  int16_t memo_table = -1;    //   the open table,
  int16_t memo_image = -1;    //   its image,
  int16_t memo_field = -1;    //   the field (0-based),
  int32_t memo_record = -1;   //   the record
  int16_t return_image = -1;  //   and the image current when it was opened
  int32_t length = 0;         // bytes of text
  int32_t text_base = 0;      // file offset of text byte 0 in text_file
  int32_t reverse_base = 0;   // file offset of the last text byte in reverse_file
  int32_t cursor_pos = 0;     // text position of the cursor
  int32_t line_count = 0;     // display lines of the whole text
  int32_t top_pos = 0;        // text position of the first shown display line
  int32_t saved_top_pos = 0;
  int32_t block_anchor = 0;
  int32_t block_length = 0;   // signed; 0 nothing marked
  int16_t line_offset = 0;    // start of the cursor's display line minus top_pos
  int16_t line_bytes = 0;     // bytes of the cursor's display line
  int16_t prev_line_bytes = 0;
  int32_t cursor_row = 0;     // may lie outside the window while the view is scrolled away
  int16_t cursor_col = 0;     // display column minus left_col
  int32_t saved_cursor_row = 0;
  int16_t saved_cursor_col = 0;
  int32_t top_line = 0;       // number of the first shown display line
  int16_t left_col = 0;       // first shown display column
  int32_t saved_top_line = 0;
  int16_t saved_left_col = 0;
  int32_t debug_block_length = 0;  // a block shown again in Debug mode
  int32_t debug_block_anchor = 0;
};

int session_kind(const EditorSession& s);
int session_tab_interval(const EditorSession& s);  // 1..100; 8 for a bad value
void session_set_tab_interval(EditorSession& s, int n);

// Palette entries 7 (block) and 8 (text) until the palette's owner fills them.
struct EditorPalette {
  uint8_t block = 0x70;
  uint8_t text = 0x07;
};

struct EditorState {
  std::vector<EditorSession> sessions;      // editor_sessions: the desktop's slots; the last is the Clipboard
  std::vector<EditorSession> saved;         // editor_sessions_saved: kept while a script runs (IDE only)
  std::vector<EditorSession> script_slots;  // the IDE's script windows (IDE only)
  bool scripts_active = false;              // active_editor_sessions is script_slots, not sessions
  int current = -1;                         // index of current_editor_session in the active array; -1 none
  EditorPalette palette;                    // entries 7 and 8, read through editor_palette_attribute
  IdeModeState ide;                         // the IDE's desktop loop (editor/ide_mode.h)
};

EditorState& editor_state();
void editor_reset_for_tests();

// The storage set-up's allocation: count slots for the desktop and, in the
// integrated environment, as many saved slots and script slots; all cleared.
void editor_sessions_allocate(int count, bool integrated);
void editor_session_clear(EditorSession& s);
// Every slot of the three arrays in one numbering (sessions, saved, scripts),
// for the clean-up at exit. nullptr past the end.
int editor_session_slot_count();
EditorSession* editor_session_slot(int i);

// The array in use and its current session (nullptr when none).
std::vector<EditorSession>& active_editor_sessions();
EditorSession* current_editor_session();
void editor_select_session(int index);  // -1 none
EditorSession* editor_clipboard_session();

// The session's name: 0, or message 377 when the path does not fit.
int editor_set_session_name(EditorSession& s, const std::string& path);

// 7 the block attribute, 8 the text attribute; other entries give the text one.
uint8_t editor_palette_attribute(int entry);

}  // namespace editor
