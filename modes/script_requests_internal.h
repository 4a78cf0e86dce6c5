// modes/script_requests_internal.h: what the files of the script actions
// share (modes/script_requests*.cpp); modes/script_requests.h is the
// interface.
#pragma once
#include <cstdint>

#include "modes/script_requests.h"
#include "views/views_state.h"

namespace modes::script_req {

inline views::ViewsState& vs() { return views::views_state(); }
inline ScriptRequestHooks& hooks() { return script_request_state().hooks; }
bool valid_image(int image);
int mode();
bool in_coedit();
bool in_edit();
bool in_form_view();

// The request's image, record and field (-1: the current one).
struct RequestPlace {
  int image = -1;
  int32_t record = -1;
  int field = -1;
};
RequestPlace request_place();
// The request's two 32-bit numbers and its two bytes.
void request_two_dwords(int32_t* a, int32_t* b);
void request_two_bytes(uint8_t* a, uint8_t* b);

// The image's record posted before the script moves off it: true posted
// (or nothing to post).
bool post_before_move(int image);
// The image moved to record n of its table (clamped to 1..count, the
// end-of-table byte set), the view scrolled to show it; form view: the
// active form's record. Answers the record taken.
int32_t move_image_to_record(int image, int64_t n);
// An image or active form standing on no record takes a blank one again
// (CoEdit's new record in hand), so that an empty table stays editable.
void reopen_blank_record(int image);
void set_end_byte(int image, uint8_t b);
// The view brought into line with the image's record and column.
void show_image(int image);

}  // namespace modes::script_req
