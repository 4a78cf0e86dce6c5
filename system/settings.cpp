// system/settings.cpp: applying the settings at start-up.
#include "system/settings.h"

namespace sys {

void apply_settings() {}

}  // namespace sys
