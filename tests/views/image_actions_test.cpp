// tests/views/image_actions_test.cpp: keys in a table view under a
// procedure WAIT on the headless desktop with the product's wiring: the
// codes each key yields over trap sets, scopes, Scroll Lock and position;
// the stacks' limits, unwinding, the mode loops' step and the end of a WAIT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/password_check.h"
#include "storage/password_aux.h"
#include "storage/password_rights.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "system/keyboard.h"
#include "ui/menu_keys.h"
#include "platform/mouse.h"
#include "system/window.h"
#include "system/window_order.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"
#include "views/field_editor.h"
#include "views/image_helpers.h"
#include "vm/value_cell.h"
#include "vm/variables.h"
#include "vm/vm_state.h"
#include "system/system_state.h"
#include "tests/views/table_view_support.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

using views_test::make_table;

std::string retval() {
  char buf[vm::kTextBufSize] = {};
  bool blank = false;
  uint16_t type = 0;
  if (vm::variable_read("RETVAL", 0, buf, &blank, &type) != 0 || type != vm::kTypeShort) return "<none>";
  int16_t v;
  std::memcpy(&v, buf, 2);
  return std::to_string(v);
}

// The codes the call_wait_procedure hook received, oldest first. The list is a static that
// outlives a test, so each test that installs the hook clears it first.
std::vector<int>& procedure_calls() {
  static std::vector<int> c;
  return c;
}

// What record_move was asked to do since the last clear. run_key() and drain() clear it before
// each translation and each handler call, so an entry belongs to the one step just made.
std::vector<std::string>& moves() {
  static std::vector<std::string> m;
  return m;
}
// Takes the place of the image_command hook: it notes the code and moves nothing. The current
// record and column therefore stay where the case put them while its codes are taken.
int record_move(int code) {
  moves().push_back("move " + std::to_string(code));
  return 0;
}

// A taken code as the sequences below write it: a trigger by its name.
std::string code_text(int code) {
  // trigger_name() gives an empty string for a code that is no trigger; such a code is written as
  // its number, which is why the expected sequences mix names and numbers.
  const char* n = views::trigger_name(code);
  return *n ? n : std::to_string(code);
}

// A desk with one 20-record table as the current image, and the helpers that set up a WAIT, feed
// it a key and write down what comes off its action stack. A test calls mode() and wait() first,
// since the codes depend on both, then run_key(), or pushes codes itself and calls drain().
class ImageActionsDesk : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    reset_waits();
    moves().clear();
    // 4 fields, `records` records; the image is the current one.
    make_table(db("T.DB"), {{{1, 6, "Id"}, {1, 8, "Name"}, {3, 2, "Qty"}, {1, 8, "City"}}, 0}, 20,
               [](int i, uint8_t* r) { std::snprintf(reinterpret_cast<char*>(r), 6, "K%03d", i); });
    ASSERT_EQ(views::add_image(storage::find_open_table(db("T.DB"))), views::kAddDone);
    views::wait_state().hooks.image_command = record_move;  // the modes' moves are still a seam
  }
  views::ImageRecord& im() { return views::views_state().images[0]; }
  // Throws away every wait level and flag but carries the hooks over. The hooks hold the fixture's
  // wiring and record_move, so a plain reset between two cases would cut the image actions off
  // from both.
  static void reset_waits() {
    views::WaitState& w = views::wait_state();
    const views::WaitHooks hooks = w.hooks;
    w = views::WaitState{};
    w.hooks = hooks;
  }
  // Sets the interface mode by number. In the cases below 128 is Main, 129 Edit and 130 CoEdit.
  static void mode(int m) { sys::system_state().startup.interface_mode = uint8_t(m); }
  // A procedure WAIT of scope s trapping the triggers given.
  static void wait(int s, std::initializer_list<int> traps = {}) {
    // The assertion returns from this helper only, not from the test. The scope is then written in
    // three places: on the level, and as the current level and statement scope, which together
    // make the WAIT active. The cases use 1 for field, 2 for record, 3 for table and 4 for
    // workspace.
    ASSERT_EQ(views::push_wait_level(), 0);
    views::WaitLevel& l = *views::current_wait_level();
    l.scope = int16_t(s);
    l.procedure = 1;
    for (int t : traps) views::trap_trigger(l, t);
    views::wait_state().level_scope = int16_t(s);
    views::wait_state().statement_scope = int16_t(s);
  }
  // Translates the key and takes every code as the mode loop would: the
  // phase codes through their handlers, the rest as they come.
  std::string run_key(int key) {
    // Moves noted while the key is being translated were made at once, without a code on the
    // stack. They come first in the result, each in its own parentheses, as in "(move 352)"; the
    // drained codes follow after a space.
    moves().clear();
    views::image_key_to_actions(key);
    std::string out;
    for (const std::string& m : moves()) out += (out.empty() ? "(" : " (") + m + ")";
    const std::string rest = drain();
    return out.empty() ? rest : rest.empty() ? out : out + " " + rest;
  }
  // Pops and performs codes until the stack gives 0, its answer when empty. Nothing is offered to
  // a procedure here, so trapped triggers are written out like the other codes. A handler may push
  // more codes, which are then taken in their turn; the guard ends the loop after 100 codes if
  // that never stops.
  std::string drain() {
    std::string out;
    for (int guard = 0; guard < 100; ++guard) {
      const int code = views::image_pop_action();
      if (code == 0) break;
      out += (out.empty() ? "" : " ") + code_text(code);
      // A scroll code has its window on top and then a long position below it. Both are popped
      // here and the handler is skipped, so the scroll is written as code[window,position] and not
      // performed. Left on the stack, the data would be read as codes.
      if (code == views::kActScrollRows || code == views::kActScrollColumns) {
        const int window = views::image_pop_action();
        out += "[" + std::to_string(window) + "," + std::to_string(views::pop_action_long()) + "]";
        continue;
      }
      // The column lies above the row. It is popped in a statement of its own so that the order of
      // the two pops is fixed.
      if (code == views::kActSelectWindowCell) {
        const int column = views::image_pop_action();
        out += "[" + std::to_string(column) + "," + std::to_string(views::image_pop_action()) + "]";
        continue;
      }
      // Only the moves this one code causes may stand behind it in the text, so older ones are
      // dropped before its handler runs.
      moves().clear();
      (void)views::image_action_handler(code);
      for (const std::string& m : moves()) out += " (" + m + ")";
    }
    return out;
  }
};

// One key press: the state it meets and the text run_key() must return. An empty want means that
// the key pushed no code and made no move.
struct KeyCase {
  const char* name;
  int mode;
  int scope;
  std::vector<int> traps;
  int key;
  int record, column;  // the current record and column (column 0: the record number)
  bool scroll_lock;
  bool changed;        // the record has an unposted change (CoEdit)
  const char* want;
};

// In the wanted text a move in parentheses was made by the handler of the code before it. "312
// (move 330)" means that 312 itself asked for move 330. With a changed record the row crossing
// reads "312 DEPARTROW"-free up to the post: "312 POSTRECORD 330 (move 330)", where 330 is popped
// as a code of its own after the post and only then makes the move.
const KeyCase kKeyCases[] = {
    {"Right with DEPARTFIELD trapped goes on to the next field", 128, 4, {views::kTrigDepartField}, -77, 5, 2,
     false, false, "DEPARTFIELD 304 312 (move 330) ARRIVEFIELD"},
    {"Right at the last column with DEPARTROW trapped crosses the row", 128, 4, {views::kTrigDepartRow}, -77, 5, 4,
     false, false, "DEPARTFIELD 304 DEPARTROW 312 (move 330) ARRIVEROW ARRIVEFIELD"},
    {"Right at the last column posts a changed record first", 130, 4, {views::kTrigDepartRow}, -77, 5, 4, false,
     true, "378 DEPARTFIELD 304 DEPARTROW 312 POSTRECORD 330 (move 330) ARRIVEROW ARRIVEFIELD"},
    {"Left at column 0 under record scope posts before the move", 130, 2, {}, -75, 5, 0, false, true,
     "378 303 311 POSTRECORD 329 (move 329)"},
    {"Left at column 0 of record 1 has nothing to post", 130, 2, {}, -75, 1, 0, false, true,
     "378 303 311 (move 329)"},
    {"Left at column 0 under table scope crosses the row", 128, 3, {}, -75, 5, 0, false, false,
     "DEPARTFIELD 303 DEPARTROW 311 (move 329) ARRIVEROW ARRIVEFIELD"},
    {"Shift-Tab is Left", 128, 1, {}, -15, 5, 2, false, false, "303 311 (move 329)"},
    {"Tab is Right", 128, 1, {}, 9, 5, 2, false, false, "304 312 (move 330)"},
    {"Down under table scope pairs field and row", 128, 3, {}, -80, 5, 1, false, false,
     "DEPARTFIELD 327 DEPARTROW 328 (move 332) ARRIVEROW ARRIVEFIELD"},
    {"Down on the last record of Main mode stays in the field", 128, 3, {}, -80, 20, 1, false, false,
     "327 328 (move 332)"},
    {"Up under record scope is the code alone", 128, 2, {}, -72, 5, 1, false, false, "325 326 (move 331)"},
    {"Up posts a changed record", 130, 2, {}, -72, 5, 1, false, true, "378 325 326 POSTRECORD 331 (move 331)"},
    {"Home under table scope", 128, 3, {}, -71, 5, 2, false, false,
     "DEPARTFIELD 305 DEPARTROW 313 (move 335) ARRIVEROW ARRIVEFIELD"},
    {"End on the last record", 128, 3, {}, -79, 20, 2, false, false, "306 314 (move 336)"},
    {"PgUp from the first page", 128, 3, {}, -73, 5, 2, false, false, "307 315 (move 333)"},
    {"Ctrl-PgUp without Scroll Lock beeps and pushes nothing", 128, 3, {}, -132, 5, 2, false, false, ""},
    {"Ctrl-PgDn without Scroll Lock beeps and pushes nothing", 128, 3, {}, -118, 5, 2, false, false, ""},
    {"Ctrl-PgUp with Scroll Lock near the top moves at once", 128, 3, {}, -132, 3, 2, true, false,
     "(move 352)"},
    {"Left with Scroll Lock at the first shown column moves at once", 128, 3, {}, -75, 5, 1, true, false,
     "(move 329)"},
    {"Ctrl-Home on the record-number column moves at once", 128, 3, {}, -119, 5, 0, false, false,
     "(move 341)"},
    {"Ctrl-End under field scope moves at once", 128, 1, {}, -117, 5, 2, false, false, "(move 342)"},
    {"Ctrl-End with DEPARTFIELD trapped", 128, 1, {views::kTrigDepartField}, -117, 5, 2, false, false,
     "DEPARTFIELD 346 (move 342) ARRIVEFIELD"},
    {"F2 in CoEdit with an unposted change posts, then DONE", 130, 3, {}, -60, 5, 2, false, true,
     "378 POSTRECORD DONE"},
    {"F2 in Main mode is DONE", 128, 3, {}, -60, 5, 2, false, false, "DONE"},
    {"Ins outside an edit session beeps", 128, 3, {}, -82, 5, 2, false, false, ""},
    {"Ins in CoEdit inserts through its row phase", 130, 3, {}, -82, 5, 2, false, false,
     "378 DEPARTFIELD 362 DEPARTROW 363 INSRECORD 370 ARRIVEROW ARRIVEFIELD"},
    {"Del in Edit touches the record first", 129, 3, {}, -83, 5, 2, false, false,
     "TOUCHRECORD 369 DEPARTFIELD 364 DEPARTROW DELRECORD 365 ARRIVEROW ARRIVEFIELD"},
    {"Ctrl-Z zooms after leaving field and row", 128, 3, {}, 26, 5, 2, false, false,
     "DEPARTFIELD DEPARTROW 391"},
    {"A typing key in Edit touches the record, then delivers the key", 129, 3, {}, 'a', 5, 2, false, false,
     "TOUCHRECORD 347 380"},
    {"F7 beeps", 128, 3, {}, -65, 5, 2, false, false, ""},
    {"Ctrl-F outside an edit session asks for the field view", 128, 3, {}, 6, 5, 2, false, false,
     "FIELDVIEW 347 380"},
    {"F3 with no image before under workspace scope", 128, 4, {}, -61, 5, 2, false, false, "301 309 317 339 (move 339)"},
};

// Every case starts from a fresh level, because codes or traps left by the case before would show
// up in its sequence. The image is shared, so each case sets its record, column and change flag
// anew.
TEST_F(ImageActionsDesk, KeysYieldTheirCodeSequences) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    reset_waits();
    mode(c.mode);
    wait(c.scope);
    for (int t : c.traps) views::trap_trigger(*views::current_wait_level(), t);
    im().current_record = c.record;
    im().current_column = int16_t(c.column);
    im().record_changed = c.changed ? 1 : 0;
    views::wait_state().scroll_lock_state = c.scroll_lock ? 1 : 0;
    // The level was pushed before the Scroll Lock state was set, so its saved copy has to be
    // brought into line by hand.
    views::current_wait_level()->saved_scroll_lock = views::wait_state().scroll_lock_state;
    EXPECT_EQ(run_key(c.key), c.want);
  }
}

// Form view: the form's pages and lines decide the page triggers.
views::FormPlace& form_place() {
  // Static, so that the captureless lambda used as the form_place hook can reach it; a case
  // changes the place by assigning to it.
  static views::FormPlace f;
  return f;
}

// As KeyCase, but the position is given by the form's page, field and line flags in place of a
// record and column; the test keeps the record at 5.
struct FormCase {
  const char* name;
  int mode, scope, key;
  views::FormPlace place;
  bool changed;
  const char* want;
};

// Builds the position from bare values, in the order page, page count, first and last field of the
// page, first and last field of the form, line above, line below. Seven booleans in a row are
// easily swapped without a compiler error, so check the order when adding a case.
views::FormPlace place(int page, int pages, bool first_of_page, bool last_of_page, bool first, bool last,
                       bool above, bool below, bool display_only = false) {
  views::FormPlace f;
  f.page = int16_t(page);
  f.pages = int16_t(pages);
  f.first_field_of_page = first_of_page;
  f.last_field_of_page = last_of_page;
  f.first_form_field = first;
  f.last_form_field = last;
  f.line_above = above;
  f.line_below = below;
  f.display_only = display_only;
  return f;
}

// The flags choose the triggers. In the first case the field is the last of page 1 of 2, so Right
// gives DEPARTPAGE 373, the move, then ARRIVEPAGE, with no row triggers. In the third, a line
// below keeps Down inside the record, so neither page nor row triggers appear and 321 makes the
// move.
const FormCase kFormCases[] = {
    {"Right at the last field of the first page crosses the page", 130, 3, -77,
     place(1, 2, false, true, false, false, true, false), false,
     "378 DEPARTFIELD 304 312 DEPARTPAGE 373 (move 330) ARRIVEPAGE ARRIVEFIELD"},
    {"Left at the first field of the second page", 128, 3, -75, place(2, 2, true, false, false, false, false, true),
     false, "DEPARTFIELD 303 311 DEPARTPAGE 372 (move 329) ARRIVEPAGE ARRIVEFIELD"},
    {"Down to a line below stays on the record", 128, 3, -80, place(1, 1, true, false, true, false, false, true),
     false, "DEPARTFIELD 327 328 321 (move 332) ARRIVEFIELD"},
    {"Up from the top line posts the changed record", 130, 2, -72,
     place(1, 1, true, false, true, false, false, true), true, "378 325 326 322 POSTRECORD 331 (move 331)"},
    {"Ctrl-Home from the second page", 128, 3, -119, place(2, 2, false, false, false, false, true, true), false,
     "DEPARTFIELD 345 DEPARTPAGE 341 (move 341) ARRIVEPAGE ARRIVEFIELD"},
    {"Del in a display-only form goes to the mode's refusal", 130, 3, -83,
     place(1, 1, true, true, true, true, false, false, true), false, "371"},
    {"Ins in a display-only form goes to the mode's refusal", 130, 3, -82,
     place(1, 1, true, true, true, true, false, false, true), false, "378 370"},
};

TEST_F(ImageActionsDesk, FormViewKeysCrossPagesAndLines) {
  views::wait_state().hooks.form_place = [](views::FormPlace* out) { *out = form_place(); };
  // This flag is shared view state and not part of what reset_waits() clears, so the test sets it
  // back to 0 at its end.
  views::views_state().form_view_flag = 1;
  for (const FormCase& c : kFormCases) {
    SCOPED_TRACE(c.name);
    reset_waits();
    views::wait_state().hooks.form_place = [](views::FormPlace* out) { *out = form_place(); };
    form_place() = c.place;
    mode(c.mode);
    wait(c.scope);
    im().current_record = 5;
    im().record_changed = c.changed ? 1 : 0;
    EXPECT_EQ(run_key(c.key), c.want);
  }
  views::views_state().form_view_flag = 0;
}

// --- The stacks ---------------------------------------------------------------

TEST_F(ImageActionsDesk, FullStacksRefuseThePushAndKeepWhatTheyHold) {
  wait(3);
  views::WaitLevel& l = *views::current_wait_level();
  // Each code differs by its index, so the value popped later tells which push was the last one
  // accepted. The tops count from 0: a full stack has its top at the limit less one.
  for (int i = 0; i < views::kActionStackLimit; ++i) ASSERT_EQ(views::image_push_action(400 + i), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(views::image_push_action(999), views::kInternalActionStackFull);
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{views::kInternalActionStackFull});
  EXPECT_EQ(l.action_top, views::kActionStackLimit - 1);
  EXPECT_EQ(views::image_pop_action(), 400 + views::kActionStackLimit - 1);  // the refused code is nowhere

  // The pending stack refuses differently from the action stack: it shows a numbered message and
  // returns that number, where the action stack records an internal error.
  for (int i = 0; i < views::kPendingStackLimit; ++i) ASSERT_EQ(views::wait_push_pending_code(600 + i), 0);
  EXPECT_EQ(views::wait_push_pending_code(999), views::kMsgPendingFull);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, views::kMsgPendingFull);
  EXPECT_EQ(l.pending_top, views::kPendingStackLimit - 1);
  EXPECT_EQ(views::wait_pop_pending_code(), 600 + views::kPendingStackLimit - 1);

  // The count starts at 1 because wait() has already pushed level 0. The push after the last
  // permitted one must leave the depth as it was.
  for (int i = 1; i < views::kWaitLevelLimit; ++i) ASSERT_EQ(views::push_wait_level(), 0);
  EXPECT_EQ(views::wait_state().depth, views::kWaitLevelLimit - 1);
  EXPECT_EQ(views::push_wait_level(), views::kMsgTooManyWaits);
  EXPECT_EQ(h_.messages().back().number, views::kMsgTooManyWaits);
  EXPECT_EQ(views::wait_state().depth, views::kWaitLevelLimit - 1);
}

// SetUp() leaves no wait level. Only the plain action push records an internal error; the pop
// answers 0, the pending push returns 1, and the conditional push returns 0 without a word. The
// single entry expected at the end checks that the last three stay silent.
TEST_F(ImageActionsDesk, PushesWithoutALevelAreRefused) {
  EXPECT_EQ(views::image_push_action(304), views::kInternalNoWaitLevel);
  EXPECT_EQ(views::image_pop_action(), 0);
  EXPECT_EQ(views::wait_push_pending_code(538), 1);
  EXPECT_EQ(views::push_action_if_waiting(304), 0);  // scope 5: nothing asked
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{views::kInternalNoWaitLevel});
}

TEST_F(ImageActionsDesk, LongValuesTravelAsTwoCodes) {
  wait(3);
  // The values lie around the 16-bit edge and the sign: 65535 fills the low half, 65536 has only
  // the high half, and negative values must come back with their sign. An empty stack after each
  // pop shows that both words were taken.
  for (int32_t v : {0, 1, 65535, 65536, -1, -70000, 2147483647}) {
    SCOPED_TRACE(v);
    ASSERT_EQ(views::push_action_long(v), 0);
    EXPECT_EQ(views::pop_action_long(), v);
    EXPECT_EQ(views::actions_pending(), 0);
  }
}

// A data word cannot be told from a code by its value, so unwinding has to know how many words
// follow each code and step over them.
TEST_F(ImageActionsDesk, UnwindingSkipsTheDataWordsOfEachCode) {
  for (int code : {374, 375, 376, 377}) {
    SCOPED_TRACE(code);
    reset_waits();
    wait(3);
    ASSERT_EQ(views::image_push_action(views::kTrigArriveField), 0);
    ASSERT_EQ(views::push_action_long(374), 0);  // data that looks like a code
    // This 355 stands in the window's place and the long 374 below it in the position's two words,
    // three data words in all. If the 374 were read as a code, it would look for three more words
    // where at most two are left and run past the bottom.
    ASSERT_EQ(views::image_push_action(355), 0);
    ASSERT_EQ(views::image_push_action(code), 0);
    views::unwind_action_stack();
    EXPECT_TRUE(h_.internal_errors().empty());
  }
  reset_waits();
  wait(3);
  views::wait_state().scroll_lock_state = 1;
  // The sequence is listed in the order it will be popped: the cell code first, its words 7 and 8,
  // then the Scroll Lock code. Unwinding must step over 7 and 8 to reach that last code and carry
  // out its effect.
  ASSERT_EQ(views::push_action_sequence({views::kActSelectCell, 7, 8, views::kActProgramScrollLock}), 0);
  views::unwind_action_stack();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(views::wait_state().scroll_lock_state, 0);  // 379 clears it
  // A scroll code without its data words runs below the bottom.
  reset_waits();
  wait(3);
  ASSERT_EQ(views::image_push_action(374), 0);
  views::unwind_action_stack();
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{views::kInternalUnwindPastBottom});
}

// Position 10 takes record 5 out of sight, so the scroll passes through 376 and 377, the
// departures and the post before 374 does the work. The window and position have to survive all
// those phases to stand behind 374 unchanged.
TEST_F(ImageActionsDesk, AScrollEventCarriesItsWindowAndPositionThroughThePhases) {
  mode(130);
  wait(3);
  im().current_record = 5;
  im().record_changed = 1;
  const int w = im().window;
  // The key passed to run_key() is -1, which carries no data of its own; the translation reads the
  // scroll from the keyboard's current event, so that must be set first.
  sys::keyboard_state().current = sys::event_action(views::kEventScrollRows, uint16_t(w), 10, 0);
  EXPECT_EQ(run_key(-1), "DEPARTFIELD 376 DEPARTROW 377 POSTRECORD 374[" + std::to_string(w) +
                             ",10] ARRIVEROW ARRIVEFIELD");
  // A scroll that keeps the current record in sight has no triggers.
  sys::keyboard_state().current = sys::event_action(views::kEventScrollRows, uint16_t(w), 2, 0);
  EXPECT_EQ(run_key(-1), "376 374[" + std::to_string(w) + ",2]");
}

// --- The step and the end of a WAIT -------------------------------------------

TEST_F(ImageActionsDesk, WithoutAProcedureWaitTheStepHandsBackTheRawKey) {
  h_.key_code(-77);
  wait(3);
  // The level stays on the stack and only the current scope says that no WAIT is active. The step
  // then returns the key untranslated, and both of the level's stacks stay empty, their tops at
  // -1.
  views::wait_state().level_scope = views::kScopeNone;  // the procedure runs
  EXPECT_EQ(views::image_action_step(), -77);
  EXPECT_EQ(views::current_wait_level()->action_top, -1);
  EXPECT_EQ(views::current_wait_level()->pending_top, -1);
}

TEST_F(ImageActionsDesk, TheStepOffersATrappedCodeToTheProcedureAndPerformsTheRest) {
  procedure_calls().clear();
  // The hook only notes the code and returns. The procedure counts as running until the test calls
  // end_wait(), which is what lets the state in between be checked.
  views::wait_state().hooks.call_wait_procedure = [](int code) { procedure_calls().push_back(code); };
  mode(128);
  wait(4, {views::kTrigDepartField});
  im().current_record = 5;
  im().current_column = 2;
  h_.key_code(-77);
  EXPECT_EQ(views::image_action_step(), 0);  // DEPARTFIELD went to the procedure
  EXPECT_EQ(procedure_calls(), std::vector<int>{views::kTrigDepartField});
  EXPECT_EQ(views::wait_state().level_scope, views::kScopeNone);
  const views::WaitLevel& l = *views::current_wait_level();
  // When the trapped code is handed over, the level notes the table and record the WAIT stood on;
  // end_wait() can compare against such a note to see whether the procedure left the scope.
  EXPECT_EQ(l.table, im().table_slot);
  EXPECT_EQ(l.record, 5);
  // The procedure returns; the WAIT resumes and the move goes on.
  EXPECT_EQ(views::end_wait(0), 0);
  EXPECT_EQ(views::wait_state().level_scope, 4);
  // No second key is queued. The code comes from what the first key left on the stack, below the
  // DEPARTFIELD the procedure took; leaving that stack alone during the call is what lets the move
  // go on.
  EXPECT_EQ(views::image_action_step(), views::kActRight);
  EXPECT_EQ(views::image_action_handler(views::kActRight), 1);
  EXPECT_EQ(views::image_action_step(), views::kActRightRow);
}

TEST_F(ImageActionsDesk, EndingAWaitSetsRetvalAndPopsTheLevel) {
  // The scope and kind go in; depth_after is -1 when the WAIT ended and 0 when it went on. The
  // order of the cases matters: reset_waits() does not touch RETVAL, so the resumed case still
  // finds the value of the case before it.
  struct Case { const char* name; int scope; int kind; bool other_field; int depth_after; const char* retval; };
  const Case cases[] = {
      {"ended by the procedure", 3, 2, false, -1, "2002"},
      {"another kind ends it", 3, 7, false, -1, "2005"},
      {"resumed in scope", 3, 0, false, 0, "2005"},  // RETVAL as the case before left it
      {"left the field under field scope", 1, 0, true, -1, "2003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_waits();
    wait(c.scope);
    views::WaitLevel& l = *views::current_wait_level();
    l.table = im().table_slot;
    l.field = 2;
    // The level noted field 2. Setting the table's field to 3 means that the field was left, which
    // ends a WAIT of field scope even though kind 0 asks to resume: end_wait() returns 2 and
    // RETVAL becomes 2003.
    storage::open_table_entry(im().table_slot)->current_field = uint8_t(c.other_field ? 3 : 2);
    ASSERT_EQ(views::image_push_action(304), 0);
    EXPECT_EQ(views::end_wait(c.kind), c.depth_after < 0 ? 2 : 0);
    EXPECT_EQ(views::wait_state().depth, c.depth_after);
    EXPECT_EQ(views::wait_state().level_scope, c.depth_after < 0 ? views::kScopeNone : c.scope);
    EXPECT_EQ(retval(), c.retval);
  }
}

TEST_F(ImageActionsDesk, AMenuRequestClosesTheWaitWithCloseOfferedFirst) {
  wait(3);
  views::wait_state().hooks.pending_menu_request_kind = [] { return 2; };
  // These codes are still waiting when the menu request arrives. Closing must discard them, as the
  // action top of -1 shows, and put its own two codes on the pending stack with the window close
  // on top.
  ASSERT_EQ(views::push_action_sequence({views::kTrigDepartField, 304}), 0);
  views::close_wait_on_menu_request();
  const views::WaitLevel& l = *views::current_wait_level();
  EXPECT_EQ(l.action_top, -1);
  EXPECT_EQ(views::wait_pop_pending_code(), views::kTrigWindowClose);
  EXPECT_EQ(views::wait_pop_pending_code(), views::kActEndWait);
  // The menu key's flag (code 40) brings the step there.
  views::close_wait_on_menu_request();
  // The two pops above emptied the pending stack and the second close filled it again. The menu
  // key only raises the flag; the next step lowers it and returns 0, and the pending codes are
  // still there to be run.
  EXPECT_EQ(ui::run_menu_key(40, nullptr), ui::kEngineReturnEvent);
  EXPECT_EQ(views::wait_state().menu_request_flag, 1);
  EXPECT_EQ(views::image_action_step(), 0);
  EXPECT_EQ(views::wait_state().menu_request_flag, 0);
  views::run_pending_codes();  // 537 is not trapped: dropped; 385 ends the WAIT
  EXPECT_EQ(views::wait_state().depth, -1);
}

// --- The editors' key loop ---------------------------------------------------

// The field editor reads an image field's keys through the WAIT: a key
// comes back as delivered by 347; a typing key the image may not take is
// swallowed, its refusal left for the WAIT.
TEST_F(ImageActionsDesk, TheFieldEditorReadsImageKeysThroughTheWait) {
  mode(130);
  wait(3);
  im().current_column = 2;
  // The image's column and the table's own current field are separate values, so both are set to
  // 2.
  storage::open_table_entry(im().table_slot)->current_field = 2;
  views::FieldEditorHooks& fe = views::field_editor_hooks();
  ASSERT_NE(fe.image_wait_loop, nullptr);
  h_.key_code('a');
  EXPECT_EQ(fe.image_wait_loop(), 'a');
  EXPECT_EQ(views::actions_pending(), 0);
  // With these rights the typed 'b' is refused. The loop does not return for it but reads on, so
  // its caller sees only the next key, -60, while the refusal codes stay on the action stack.
  im().image_rights = 2;
  h_.key_code('b');
  h_.key_code(-60);
  EXPECT_EQ(fe.image_wait_loop(), -60);
  EXPECT_EQ(drain(), "IMAGERIGHTS 368");  // the refusal, for the mode loop after the editor
  EXPECT_TRUE(h_.shown_texts().empty());
  // A trapped code goes to the procedure instead of the editor.
  procedure_calls().clear();
  views::wait_state().hooks.call_wait_procedure = [](int code) { procedure_calls().push_back(code); };
  im().image_rights = 0;
  int key = 0;
  h_.key_code('c');
  ASSERT_EQ(views::push_action_sequence({views::kTrigTouchField}), 0);
  views::trap_trigger(*views::current_wait_level(), views::kTrigTouchField);
  // The loop returns as soon as 347 delivers the key. TOUCHFIELD lies below it and is not reached,
  // so it is still on the stack and is popped by hand before the second call.
  EXPECT_EQ(views::image_wait_loop(&key), 0);  // 347 was pushed above TOUCHFIELD
  EXPECT_EQ(key, 'c');
  h_.key_code('d');
  ASSERT_EQ(views::image_pop_action(), views::kTrigTouchField);
  EXPECT_EQ(views::image_wait_loop(&key), 0);
  // Neither call met the trapped code: the first returned with 'c' above it, and it had been taken
  // off before the second.
  EXPECT_TRUE(procedure_calls().empty());
}

TEST_F(ImageActionsDesk, TheEditorsKeyLoopOffersLookupHelpAndTheFieldViewsEnd) {
  mode(130);
  wait(3);
  im().current_column = 2;
  int key = 0;
  h_.key_code(-59);
  // A result of 1 means that no key is delivered to the editor. The codes the key became stay on
  // the stack for the caller's loop, as the drain shows; a result of 0 comes with a key in the
  // argument.
  EXPECT_EQ(views::image_wait_loop(&key), 1);
  EXPECT_EQ(drain(), "LOOKUP 383");
  views::views_state().editor.field_view = 1;
  h_.key_code(13);
  EXPECT_EQ(views::image_wait_loop(&key), 1);  // ENDFIELDVIEW comes first, untrapped
  EXPECT_EQ(drain(), "347");
  // The editor state is shared by the tests, so the field view is switched off again.
  views::views_state().editor.field_view = 0;
}

// The codes a press becomes (the mouse translation's, set per case) are
// performed by the editors' key loop: a window selected by its cell or by
// a window key through a UI level, lookup help, the double-click mark.
std::vector<int>& pressed_codes() {
  static std::vector<int> c;
  return c;
}
// Pushes from the last to the first, so that the first code listed is popped first and its data
// words lie right below it. The function returns void because the assertion macro needs that.
void push_pressed_codes() {
  std::vector<int>& c = pressed_codes();
  for (auto it = c.rbegin(); it != c.rend(); ++it) ASSERT_EQ(views::image_push_action(*it), 0);
}

TEST_F(ImageActionsDesk, TheEditorsKeyLoopPerformsWindowLookupAndDoubleClickCodes) {
  mode(130);
  wait(4);
  views::wait_state().hooks.mouse_actions = push_pressed_codes;
  // The engine's focus rules for a press are not built: the press comes back.
  ui::ui_state().engine.window_click_focus = [] { return int(ui::kEngineReturnEvent); };
  const int w = im().window;
  const sys::WindowDescriptor* d = sys::window_descriptor(w);
  ASSERT_NE(d, nullptr);
  // Two cells in from the window's origin; the assertion below makes sure that this cell really
  // belongs to the image's window.
  const int in_col = d->a.origincol + 2, in_row = d->a.originrow + 2;
  ASSERT_EQ(sys::window_at_cell(in_col, in_row), w);
  int out_col = -1, out_row = -1;
  // Looks row by row for a cell with no window. Both loop conditions test out_col, so the first
  // hit ends the inner and the outer loop together.
  for (int r = 0; r < h_.rows() && out_col < 0; ++r)
    for (int c = 0; c < 80 && out_col < 0; ++c)
      if (sys::window_at_cell(c, r) < 0) out_col = c, out_row = r;
  ASSERT_GE(out_col, 0) << "a cell no window owns";
  // Static because a captureless lambda cannot use an ordinary local. It keeps its value if the
  // test runs again in the same process, hence the separate reset on the next line.
  static int lookups = 0;
  lookups = 0;
  views::wait_state().hooks.lookup_help_command = [] { ++lookups; };
  struct Case {
    const char* name;
    std::vector<int> codes;
    int result, key;
    int16_t select;     // window_to_select afterwards
    int level_kind;     // the UI level pushed; 0 none
    const char* text;   // shown; "" none
    int lookups;
  };
  const Case cases[] = {
      {"355 on a window's cell selects it", {355, in_col, in_row}, 1, 0, int16_t(w), ui::kLevelSelectWindow, "", 0},
      {"355 on a cell no window owns", {355, out_col, out_row}, 1, 0, -1, 0, "Not a valid window", 0},
      {"356 with a window key's window", {356, w}, 1, 0, int16_t(w), ui::kLevelPickWindowAlt, "", 0},
      {"383 runs lookup help", {383}, 1, 0, -1, 0, "", 1},
      {"387 marks a double click and hands the event back", {387}, 0, -1, -1, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 marks that no window was chosen, so a case that selects nothing must leave it so. The
    // levels are reset as well, since the selecting cases each push one.
    ui::ui_state().window_to_select = -1;
    ui::reset_ui_levels();
    const int depth = ui::ui_level_depth();
    // Shown texts pile up over the cases, so each case compares the count with its own starting
    // point.
    const size_t shown = h_.shown_texts().size();
    pressed_codes() = c.codes;
    // The press is at the same cell in every case. What it turns into comes from pressed_codes(),
    // not from the position, which is how the second case can name a cell outside all windows.
    h_.mouse(platform::kMouseLeftPress, in_col, in_row);
    int key = 0;
    EXPECT_EQ(views::image_wait_loop(&key), c.result);
    if (c.result == 0) {
      EXPECT_EQ(key, c.key);
    }
    EXPECT_EQ(views::actions_pending(), 0);  // the data words went with their codes
    EXPECT_EQ(ui::ui_state().window_to_select, c.select);
    if (c.level_kind) {
      EXPECT_EQ(ui::ui_level_depth(), depth + 1);
      EXPECT_EQ(ui::top_ui_level().kind, c.level_kind);
    } else {
      EXPECT_EQ(ui::ui_level_depth(), depth);
    }
    EXPECT_EQ(h_.shown_texts().size(), shown + (*c.text ? 1 : 0));
    if (*c.text && h_.shown_texts().size() > shown) {
      EXPECT_EQ(h_.shown_texts().back(), c.text);
    }
    EXPECT_EQ(lookups, c.lookups);
    if (c.codes[0] == 387) {
      EXPECT_EQ(sys::keyboard_state().current.word[views::kMouseClickWord], views::kMouseDoubleClick);
    }
    // The release ends the press, and the event it makes is read and dropped so that the next case
    // does not find it in the queue.
    h_.mouse(platform::kMouseLeftRelease, in_col, in_row);
    (void)ui::next_ui_event();
    lookups = 0;
  }
}

// The key itself is kept in the level's pending_key and does not travel on the stack; it is still
// there after the codes have been drained.
TEST_F(ImageActionsDesk, AKeyForTheFieldViewStartsItThroughTheWait) {
  wait(3);
  EXPECT_EQ(views::wait_field_view_start('x'), 0);  // nothing pending
  ASSERT_EQ(views::push_action_sequence({views::kActKeyMarker}), 0);
  EXPECT_EQ(views::wait_field_view_start('x'), 1);
  EXPECT_EQ(drain(), "FIELDVIEW 347 381");
  EXPECT_EQ(views::current_wait_level()->pending_key, 'x');
}

// --- Window changes through the menu keys ---------------------------------------

TEST_F(ImageActionsDesk, APressInAnotherImageWindowLeavesThroughTheTriggers) {
  make_table(db("U.DB"), {{{1, 4, "A"}}, 0}, 3, [](int, uint8_t* r) { r[0] = 'x'; });
  ASSERT_EQ(views::add_image(storage::find_open_table(db("U.DB"))), views::kAddDone);
  const int other = views::views_state().images[0].window;
  ui::ui_state().window_to_select = int16_t(other);
  // Outside a WAIT the window is selected at once (code 37 follows).
  const int16_t args[2] = {5, 3};
  EXPECT_EQ(ui::run_menu_key(53, args), ui::kEngineContinue);
  wait(4);
  // Under a WAIT the same menu key changes no window itself. It leaves a refused action as the
  // current event and pushes the change as codes, with the departures before 355 and the arrivals
  // after it, so that each trigger can be trapped on the way.
  EXPECT_EQ(ui::run_menu_key(53, args), ui::kEngineReturnEvent);
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventAction);
  EXPECT_EQ(sys::keyboard_state().current.action_bytes[1], ui::kActionRefused);
  EXPECT_EQ(drain(), "DEPARTFIELD DEPARTROW DEPARTTABLE 355[5,3] ARRIVEWINDOW ARRIVETABLE ARRIVEROW ARRIVEFIELD");
  // A press in a window that shows no image selects it and arrives in it.
  ui::ui_state().window_to_select = 0;
  EXPECT_EQ(ui::run_menu_key(53, args), ui::kEngineReturnEvent);
  EXPECT_EQ(drain(), "355[5,3] ARRIVEWINDOW");
  // The mouse window command asks whether the image may be left: not under
  // a WAIT, whose codes make the change.
  ui::ui_state().window_to_select = int16_t(other);
  // The window command takes its position from words 1 and 2 of the current event and not from
  // arguments, so 9 and 4 turn up behind 355.
  sys::keyboard_state().current.word[1] = 9;
  sys::keyboard_state().current.word[2] = 4;
  EXPECT_EQ(ui::menu_key_services().image_may_be_left(), 0);
  EXPECT_EQ(drain(), "DEPARTFIELD DEPARTROW DEPARTTABLE 355[9,4] ARRIVEWINDOW ARRIVETABLE ARRIVEROW ARRIVEFIELD");
  // With no WAIT active the same question is answered with 1 and pushes nothing, leaving the
  // change of window to the caller.
  views::wait_state().level_scope = views::kScopeNone;
  EXPECT_EQ(ui::menu_key_services().image_may_be_left(), 1);
  EXPECT_EQ(views::actions_pending(), 0);
}

}  // namespace
