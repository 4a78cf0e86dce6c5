// app/menu_choice_codes.h: every menu choice code that a dispatcher of the
// program acts on, with the menu that must carry it, so that a test can
// hold the built resource file against the dispatchers (a menu and its
// dispatcher cannot drift apart).
//
// A dispatcher that comes later adds one row per code it names to the table
// in app/menu_choice_codes.cpp, taking the codes from its own constants
// where it has them.
#pragma once
#include <cstdint>
#include <vector>

namespace app {

struct DispatchedChoice {
  uint16_t code;           // the tag's first word
  int16_t menu;            // the menu whose items must carry it
  const char* dispatcher;  // where the code is acted on
};

const std::vector<DispatchedChoice>& dispatched_choice_codes();

}  // namespace app
