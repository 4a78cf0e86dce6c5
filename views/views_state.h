// views/views_state.h: the table and form views' one state record, with the
// swap points of must_alloc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "views/field_editor.h"
#include "views/fill_in_table.h"
#include "views/form_instances.h"
#include "views/image_helpers.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_windows.h"
#include "views/images.h"
#include "views/index_stamp.h"
#include "views/picture.h"
#include "views/std_pictures.h"
#include "views/wait_levels.h"
#include "views/table_view.h"
#include "views/typed_value_state.h"
#include "views/validity.h"

namespace views {

constexpr size_t kRecordWorkBytes = 4000;

struct ViewsState {
  std::vector<ImageRecord> images;  // the image array, sized by init_view_arrays
  int image_count = 0;              // images on the desktop (the first image_count entries)
  int16_t current_image_index = -1; // the current image; -1 none
  int16_t form_view_flag = 0;       // 1 while the current image is shown as its form
  int16_t relayout_flag = 0;        // 1 while the images of a resized window are laid out again
  int16_t relayout_image_index = -1;  // the image being laid out then
  bool in_lookup_help = false;      // a lookup-table help session runs
  bool edit_session = false;        // Edit or CoEdit runs: the record marker is shown; set by the edit modes
  RecordMarker record_marker;       // the desktop's current-record marker (views/table_view.cpp)
  bool arrays_allocated = false;    // set by init_view_arrays
  uint8_t network_on = 0;           // 1 when this user has a session number (a shared run)
  std::vector<uint8_t> record_work[2];  // two zeroed record work buffers of kRecordWorkBytes
  char calc_field_error[80] = {};   // the calculated-field error text
  char calc_field_text[80] = {};    // and the text area beside it
  bool pictures_ready = false;      // set by init_compiler_and_pictures
  bool check_memory_file = false;   // CHECKMEMORYFILE is "1": debug dumps are written
  PictureMatcher picture;           // the one PICTURE matcher; its callers start and stop it
  FieldEditorState editor;          // the in-place field editor; its callers fill it, views/field_editor.h
  FieldEditorHooks editor_hooks;    // what the editor asks of the images and modes; filled by app/
  FormHooks form_hooks;             // what the form reader asks of the tools and modes; filled by app/
  ImageServiceHooks image_services; // what the image helpers ask of the modes, the editor and query forms; filled by app/
  ImageWindowHooks image_window_hooks;  // what the image windows ask of the form view and modes; filled by app/
  FormViewState form_view;          // the form view: active form, page buffer, output window; views/form_view.h
  WaitState waits;                 // the procedure WAIT levels; views/wait_levels.h
  StdPictures std_pictures;         // the standard pictures; built by init_compiler_and_pictures
  TypedValueState typed;            // the typed values: prompts and dialog fields (views/typed_value*.cpp)
  FormLinkHooks form_link_hooks;    // what the detail links and field-edit start ask of the modes; filled by app/
  ValidityState validity;           // the open tables' validity checks and their hooks; views/validity.h
  uint8_t maintained_index_setting = 0;  // 1: query speed-up indexes of keyed tables are maintained
  SortStamp sort_stamp;             // stamp bytes of the configured sort order; views_select_sort_order
  void* (*alloc)(size_t size) = nullptr;  // must_alloc's allocator; null: the C heap. Tests fail it.
  void (*out_of_memory)() = nullptr;      // must_alloc's way out; null: the fatal path. Tests record it.
  FillInState fill_in;              // the special-table loop; views/fill_in_table.h
};

ViewsState& views_state();
void views_reset_for_tests();

}  // namespace views
