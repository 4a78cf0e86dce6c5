// ui/events.cpp: the event fetch's two entries (ui/events.h). They reach the
// fetch through UiHooks::event_get_next, a swap point for tests; empty, it is
// the real fetch.
#include "ui/events.h"

#include "platform/screen.h"
#include "ui/event_fetch.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// Every fetch is an event-fetch point: what was drawn since the last one is
// shown before the fetch may wait.
int fetch(int source) {
  platform::screen_present();
  int (*get)(int) = ui_state().hooks.event_get_next;
  return get ? get(source) : event_get_next(source);
}

}  // namespace

int next_event() { return fetch(kFetchSourceEngine); }

int next_interactive_event() {
  UiServices& s = ui_services();
  const int saved = s.run_mode ? s.run_mode() : 0;
  if (s.set_run_mode) s.set_run_mode(0);
  const int r = fetch(kFetchSourceInteractive);
  if (s.set_run_mode) s.set_run_mode(saved);
  return r;
}

}  // namespace ui
