// views/image_actions_internal.h: what the key translation and the action
// handlers share: the terms every decision reads about the current image,
// and the pushes. Only views/image_actions*.cpp include it.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "views/image_actions.h"
#include "views/images.h"
#include "views/wait_levels.h"

namespace views {

// The terms of the decisions, taken once per key or code.
struct ActionTerms {
  int image = -1;            // the current image; -1 none
  ImageRecord* im = nullptr;
  bool form = false;         // shown through its form
  bool sl = false;           // Scroll Lock on
  int s = kScopeNone;        // wait_level_scope
  int32_t r = 0, n = 0;      // the current record and the record count
  int c = 0, fc = 0;         // current and first shown column (table view)
  int last = 0;              // the column of the last field
  int32_t fs = 0;            // first shown record
  int rows = 0;              // rows of the image (the heading included)
  bool edit = false;         // an edit session (Edit or CoEdit)
  bool query = false;        // a query form
  FormPlace fp;              // form view: where the current field lies
};
ActionTerms action_terms();

bool trapped(int trigger);                // action_in_trap_set
void push(std::initializer_list<int> taken_order);
void push_pair(int depart, int code, int arrive);
int move_now(int code);                   // the final image command
void action_beep();
bool changed();                           // current_image_has_unposted_change
bool changed_own();                       // image_has_unposted_change of the current image
// Last record shown (table view): the smaller of the record count and fs + rows - 2.
int32_t last_visible_record(const ActionTerms& t);
// Pushes code with its window and 32-bit position (taken: code, window, position).
void push_with_data(int code, int window, int32_t position);

}  // namespace views
