// views/image_mouse.h: the pointer in a table view or a form. A press is hit
// tested against the current image's columns and records (or a form's
// fields, record slots and detail areas); a move the script's WAIT scope
// does not allow beeps and moves nothing. Under a procedure WAIT a click is
// first turned into the image actions (views/image_actions.h) that carry
// the field, row and table triggers, and action 354 then makes the move.
#pragma once

namespace views {

// Results of image_mouse_event.
constexpr int kMouseLeftOfEdge = 0;   // on a column left of its last cell, or on a field
constexpr int kMouseOnEdge = 1;       // on a table-view column's last cell (the edge drag ran)
constexpr int kMouseBeyond = 2;       // beyond the column or field; in a form: the active form already named
constexpr int kMouseNewTarget = 3;    // a form: another form became the active one
constexpr int kMouseRefused = 100;    // refused (WAIT scope, CoEdit posting): nothing moved

// Key code pushed for the field view on a double click.
constexpr int kFieldViewKey = -108;

// The current event (a mouse event in the current image's window): makes
// the move, runs a double click's field view or Rotate, and drags a column's
// edge until the button is released or the input ends.
int image_mouse_event();
// The same with the double-click mark set (action 387).
int image_double_click_event();
// The current mouse event turned into pushed image actions (the first one
// taken first): 529 then 354 while the field view runs, else the depart and
// arrive triggers of what the click crosses with 354 (387 for a double
// click) in their midst.
void image_click_actions();

}  // namespace views
