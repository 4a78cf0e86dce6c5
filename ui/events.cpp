// ui/events.cpp: the event fetch's two entries (ui/events.h).
#include "ui/events.h"

#include "ui/engine_links.h"

namespace ui {

int next_event() { return link_fetch_event(false); }
int next_interactive_event() { return link_fetch_event(true); }

}  // namespace ui
