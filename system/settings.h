// system/settings.h: the settings: the parameter block from the resource
// file, overridden by the environment, the text settings file and switches,
// each clamped to its item's range.
#pragma once

namespace sys {

// Applies the override layers, sets up SYSTEM, PRIVATE and USERNAME, applies
// the memory rules and measures free memory. Runs once, after cnf_open.
void apply_settings();

}  // namespace sys
