// ui/mouse_routing.cpp: the mouse commands of the UI command queue
// (ui/mouse_routing.h). Which routine serves a code, and where its event
// comes from, are the two tables below.
#include "ui/mouse_routing.h"

#include "system/keyboard.h"
#include "system/screen_compose.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/event_fetch.h"
#include "ui/events.h"
#include "ui/frames.h"
#include "ui/mouse_commands.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// Serves the mouse commands of the queue from one table, kRows, which names for a code both its
// handler and the source of its event. run_mouse_command peeks the code, pointer_command_fetch
// gets the event, and pointer_command_dispatch takes the code off the queue once a key or mouse
// event is there and hands it to serve. Other events leave the code queued to be run again, unless
// the input has ended. The event's kind and words travel in the keyboard state's current record,
// not through the calls.
constexpr int kEventHandledByEngine = 10;
constexpr int kFinishResumes = 257;
constexpr int kFinishUnlessEnter = 258;

enum class Served : uint8_t {
  Generic,      // the generic mouse command
  FrameClick,   // 220
  VScroll,      // 247
  HScroll,      // 253
  DefaultCmd,   // 256
  ListHit,      // 224, 233: the top frame's lists
  ChoiceHit,    // 229 to 231
  DragHit,      // 238, 242
  ButtonHit,    // 241
  ScrollHit,    // 243 to 246, 248 to 252, 254
  SliderHit,    // 255
  MenuRelease,  // 257 to 259: the program's menu, finished by a release
  ActAgain,     // 260
  None,         // every other code
};

// Where the event of a code comes from.
enum class Source : uint8_t { Event, Interactive, BarDependent };

// Both ends belong to the range; a row for a single code has first equal to last.
struct MouseRow {
  int first, last;
  Served served;
  Source source;
};
// Rows in code order; the ranges cover 218 to 266 without a gap.
constexpr MouseRow kRows[] = {
    {218, 218, Served::Generic, Source::Event},
    {219, 219, Served::None, Source::Event},
    {220, 220, Served::FrameClick, Source::Interactive},
    {221, 223, Served::Generic, Source::BarDependent},
    {224, 224, Served::ListHit, Source::Interactive},
    {225, 228, Served::None, Source::Event},
    {229, 231, Served::ChoiceHit, Source::Interactive},
    {232, 232, Served::None, Source::Event},
    {233, 233, Served::ListHit, Source::Interactive},
    {234, 237, Served::None, Source::Event},
    {238, 238, Served::DragHit, Source::Event},
    {239, 239, Served::Generic, Source::Event},
    {240, 240, Served::None, Source::Event},
    {241, 241, Served::ButtonHit, Source::Interactive},
    {242, 242, Served::DragHit, Source::Event},
    {243, 246, Served::ScrollHit, Source::Interactive},
    {247, 247, Served::VScroll, Source::Interactive},
    {248, 252, Served::ScrollHit, Source::Interactive},
    {253, 253, Served::HScroll, Source::Interactive},
    {254, 254, Served::ScrollHit, Source::Interactive},
    {255, 255, Served::SliderHit, Source::Event},
    {256, 256, Served::DefaultCmd, Source::Interactive},
    {257, 259, Served::MenuRelease, Source::Interactive},
    {260, 260, Served::ActAgain, Source::Interactive},
    {261, 261, Served::None, Source::Interactive},
    {262, 266, Served::None, Source::Event},
};

// Runs at compile time: after the row 221 to 223 the next one must start at 224, and the last must
// end at kMouseCommandLast. A gap, an overlap or a swapped row stops the build.
consteval bool rows_cover_the_range() {
  int next = kMouseCommandFirst;
  for (const MouseRow& r : kRows) {
    if (r.first != next || r.last < r.first) return false;
    next = r.last + 1;
  }
  return next == kMouseCommandLast + 1;
}
static_assert(rows_cover_the_range(), "one row for every mouse command, in order");

const MouseRow* row_of(int code) {
  for (const MouseRow& r : kRows)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

const sys::EventRecord& cur() { return sys::keyboard_state().current; }
// The record's words are kept unsigned; the cast brings back a negative column or row, so 0xFFFF
// reads as -1.
int16_t word(int i) { return int16_t(cur().word[i]); }

// A hit test that is not installed gives kResultFetch.
int hit(int (*test)(int, int), int code, int arg) { return test ? test(code, arg) : kResultFetch; }

int serve(Served s, int code, int event_result) {
  const UiServices& sv = ui_services();
  const int top = ui_frame_depth();
  switch (s) {
    case Served::Generic:
      ui_mouse_command(code, word(1), word(2), word(4));
      return kResultContinue;
    case Served::FrameClick:
      return sv.mouse_frame_command ? sv.mouse_frame_command(code) : kResultFetch;
    case Served::VScroll:
      // The window that scrolls is the one under the pointer now, whichever window the press began
      // on.
      ui_mouse_vscroll_command(sys::compose_owner(word(1), word(2)), word(0), word(1), word(2));
      return kResultContinue;
    case Served::HScroll:
      ui_mouse_hscroll_command(sys::compose_owner(word(1), word(2)), word(0), word(1), word(2));
      return kResultContinue;
    case Served::DefaultCmd:
      return sv.default_mouse_command ? sv.default_mouse_command(code) : kResultFetch;
    case Served::ListHit:
      // The list and choice tests get the frame depth as their second argument, the tests below
      // them the result of the fetch.
      return hit(sv.hit_test_list, code, top);
    case Served::ChoiceHit:
      return hit(sv.hit_test_choice, code, top);
    case Served::DragHit:
      return hit(sv.hit_test_drag, code, event_result);
    case Served::ButtonHit:
      return hit(sv.hit_test_button, code, event_result);
    case Served::ScrollHit:
      return hit(sv.hit_test_scroll, code, event_result);
    case Served::SliderHit:
      return hit(sv.hit_test_slider, code, event_result);
    case Served::MenuRelease:
      // The dispatcher has already taken the code, so it is put back first: until the release
      // comes, the command must stay queued for the next event. Once it has come, the copy is
      // taken off again.
      push_ui_command(code);
      if (cur().kind == sys::kEventMouse && word(0) == kMouseUp && event_result == -1) {
        skip_ui_command(take_ui_command());
        // Statements resume for 257 always, for 258 when the program's bar
        // did not end by Enter.
        if (code == kFinishResumes) ui_engine().program_menu_hold = 0;
        // Code 259 matches neither test and leaves program_menu_hold as it was.
        if (code == kFinishUnlessEnter) ui_engine().program_menu_hold = ui_frame(1).chose_by_enter ? 1 : 0;
        script_menu_finish();
        sys::keyboard_state().current.kind = kEventHandledByEngine;
        return kResultReturnEvent;
      }
      return kResultContinue;
    case Served::ActAgain:
      return kResultActAgain;
    case Served::None:
      return kResultFetch;
  }
  return kResultFetch;
}

}  // namespace

// Any nonzero value is stored as 1.
void set_ui_direct_input(int on) { ui_engine().ui_direct_input = on ? 1 : 0; }
int ui_direct_input() { return ui_engine().ui_direct_input; }

int pointer_command_fetch(int code) {
  const MouseRow* r = row_of(code);
  // A code outside the table falls back to next_event.
  const Source s = r ? r->source : Source::Event;
  bool interactive = s == Source::Interactive;
  if (s == Source::BarDependent) interactive = !ui_frame(1).level_owned && ui_direct_input();
  return interactive ? next_interactive_event() : next_event();
}

int pointer_command_dispatch(int event_result, int code) {
  const MouseRow* r = row_of(code);
  const uint8_t kind = cur().kind;
  // Other event kinds leave the code on the queue, and kResultActAgain has it tried again with a
  // further event.
  if ((kind != sys::kEventKey && kind != sys::kEventMouse) || !r) {
    // With the input at its end no release can come: a drag ends there
    // instead of waiting for ever.
    const DesktopHooks& h = desktop_loop().hooks;
    if (r && h.input_ended && h.input_ended()) {
      skip_ui_command(take_ui_command());
      return kResultFetch;
    }
    return kResultActAgain;
  }
  (void)take_ui_command();
  return serve(r->served, code, event_result);
}

int run_mouse_command() {
  // Peeked, not taken: pointer_command_dispatch decides whether this event uses the code up.
  const int code = peek_ui_command();
  const int result = pointer_command_fetch(code);
  return pointer_command_dispatch(result, code);
}

}  // namespace ui
