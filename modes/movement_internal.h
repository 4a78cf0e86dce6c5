// modes/movement_internal.h: what the movement files share: the current
// image's terms, the WAIT scope tests, Scroll Lock, and the calls into the
// edit modes (modes/movement*.cpp).
#pragma once
#include <cstdint>

#include "views/images.h"

namespace modes::move {

constexpr int kModeEdit = 129, kModeCoEdit = 130, kModeDataEntry = 131, kModeCreate = 132, kModeRestructure = 133;
constexpr int kKeyUp = -72, kKeyDown = -80, kKeyF3 = -61, kKeyF4 = -62;

// The current image as the moves see it.
struct Terms {
  int image = -1;
  views::ImageRecord* im = nullptr;
  int32_t count = 0;     // records, with a new one not yet posted
  int last = 0;          // index of the last column (the last field)
  int32_t rows = 1;      // record rows of the view
};

// false without a current image with its columns (the caller beeps).
bool current_terms(Terms* t);
int interface_mode();
// Both WAIT scopes at least n.
bool scopes_at_least(int n);
// Scroll Lock as the moves obey it: off while a script's statements run.
bool scroll_lock();
bool field_view_active();
bool form_view();
void beep();

int32_t last_visible_record(const Terms& t, int32_t first_shown);
int last_visible_column(const Terms& t, int first_column);
int span_of(const views::ImageColumn& c);

// The edit modes (MovementHooks): the image's current record posted (0), or
// 100 when it may not be left.
int post_current(int image);
int record_changed(int image);
bool unchanged_new_record(int image);  // CoEdit: a new record the user has not touched
void refresh_highlight();

// Heading (when asked) and rows drawn again from the first shown record.
void redraw(const Terms& t, bool heading);
void update(const Terms& t);

// The table-view moves with Scroll Lock given (the entry routines' no-Scroll
// Lock variants pass false).
void prev_field(bool sl);
void next_field(bool sl);

// F3 (step -1) and F4 (step 1) in form view: 1 when the page has embedded
// forms (the active one cycled, or the key refused), 0 when it has none.
int cycle_embedded_forms(int step);
// A cursor key (or Tab, Enter, Shift-Tab) on the form in use: 0 once handled,
// the key back when it is not a movement key.
int form_movement_key(int key);
// The form in use: the last field of the nearest line above the current
// field's (step -1) or the first of the nearest below (1) on its page; one
// before the page's first field, or one after its last, when there is none.
int form_line_neighbour(int step);
// 1 when the form in use has several pages or fields on several lines.
int form_multiline();

}  // namespace modes::move
