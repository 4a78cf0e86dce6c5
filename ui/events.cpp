// ui/events.cpp: the event fetch's two entries (ui/events.h).
#include "ui/events.h"

#include "ui/event_fetch.h"
#include "ui/ui_services.h"

namespace ui {

int next_event() { return event_get_next(kFetchSourceEngine); }

int next_interactive_event() {
  UiServices& s = ui_services();
  const int saved = s.run_mode ? s.run_mode() : 0;
  if (s.set_run_mode) s.set_run_mode(0);
  const int r = event_get_next(kFetchSourceInteractive);
  if (s.set_run_mode) s.set_run_mode(saved);
  return r;
}

}  // namespace ui
