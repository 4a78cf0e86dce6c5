// views/typed_value_internal.h: what the prompt's and the fields' editing
// share (views/typed_value_accept.cpp, views/typed_value_field.cpp).
#pragma once

namespace views {

// The characters typing puts into a text (CP437 bytes).
inline bool is_typed_char(int key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 255); }
// A run without a terminal whose input has ended: the editing gives up as
// Esc does instead of waiting for ever.
bool typed_input_ended();

}  // namespace views
