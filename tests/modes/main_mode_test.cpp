// tests/modes/main_mode_test.cpp: Main mode's key loop under the WAIT
// scopes (which desktop keys act and which beep), the keys an empty desktop
// lets through, the image action codes it performs under a WAIT, and the
// script requests whose status conventions differ (9, 29) or that clear the
// desktop (43). The commands of later work are recording fakes in
// MainModeHooks; the rest is the program's own wiring.
#include "modes/main_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modes/modes_state.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_groups.h"
#include "tests/modes/main_mode_support.h"
#include "ui/ui_levels.h"
#include "views/field_editor.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/value_cell.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

std::vector<std::string> g_calls;
int g_answer = 0;

int mode() { return sys::system_state().startup.interface_mode; }

class MainMode : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    // Alt-F10 reaches the desktop only where the setting lets it.
    setenv("RKMAINALLOWED", "Yes", 1);
    g_calls.clear();
    g_answer = 0;
    modes::MainModeHooks& k = modes::main_mode().hooks;
    k.editor_menu = [] { return g_calls.push_back("editor_menu"), 0; };
    k.graph_show_current = [] { return g_calls.push_back("graph"), 0; };
    k.delete_record_command = [] { return g_calls.push_back("delete"), 0; };
    k.refresh_current_highlight = [] { return g_calls.push_back("highlight"), 0; };
    k.view_by_index_of_field = [] { return g_calls.push_back("view_by_index"), g_answer; };
    k.clear_all_images = [] {
      g_calls.push_back("clear_all");
      views::ViewsState& v = views::views_state();
      for (int i = 0; i < v.image_count; ++i) sys::close_window(v.images[size_t(i)].window);
      v.image_count = 0;
      views::views_state().current_image_index = -1;
      return 0;
    };
    k.memo_editor_open = [](int image) { return g_calls.push_back("memo " + std::to_string(image)), 0; };
    k.script_record_lock = [] { return g_calls.push_back("lock"), g_answer; };
    k.script_record_unlock = [] { return g_calls.push_back("unlock"), g_answer; };
  }
  void TearDown() override {
    unsetenv("RKMAINALLOWED");
    MainModeDesk::TearDown();
  }
  void show_orders() { ASSERT_EQ(views::add_table_image(db("ORDERS.DB")), views::kAddDone); }
  std::string db(const std::string& name) const { return (dir_.path() / name).string(); }

  // A procedure WAIT level of the scope given, with no procedure: the keys
  // are translated into its actions.
  void push_wait(int scope) {
    ASSERT_EQ(views::push_wait_level(), 0);
    views::current_wait_level()->scope = int16_t(scope);
    views::wait_state().level_scope = int16_t(scope);
  }
  void set_scopes(int statement, int level) {
    views::wait_state().statement_scope = int16_t(statement);
    views::wait_state().level_scope = int16_t(level);
  }
  // One key through the loop; true when it beeped.
  bool beeped_on(int key) {
    const int before = h_.beeps();
    keys({key});
    modes::main_mode_loop();
    return h_.beeps() > before;
  }
};

// Under a plain WAIT statement of the scope given, each desktop key either
// acts (its effect below) or beeps; the keys reach the mode directly.
TEST_F(MainMode, TheWaitScopesDecideWhichDesktopKeysActAndWhichBeep) {
  struct Case {
    const char* what;
    int key;
    int scope;
    bool beeps;
    int mode_after;         // the mode byte after the key
    std::vector<std::string> calls;  // the fakes that must have run
  };
  const Case cases[] = {
      {"F9 under workspace scope", kKeyF9, 4, true, 128, {}},
      {"Alt-F9 under workspace scope", kKeyAltF9, 4, true, 128, {}},
      {"Alt-F10 under workspace scope", kKeyAltF10, 4, true, 128, {}},
      {"F1 under workspace scope", kKeyF1, 4, true, 128, {}},
      {"F2 under workspace scope", kKeyF2, 4, true, 128, {}},
      {"Ctrl-F7 under workspace scope", kKeyCtrlF7, 4, true, 128, {}},
      {"help under workspace scope", kKeyHelp, 4, true, 128, {}},
      {"Esc under workspace scope", kKeyEsc, 4, true, 128, {}},
      {"Alt-E under workspace scope", kKeyAltE, 4, false, 128, {"editor_menu"}},
      {"Alt-E under table scope", kKeyAltE, 3, true, 128, {}},
      {"F3 under workspace scope", kKeyF3, 4, false, 128, {}},
      {"F3 under table scope", kKeyF3, 3, true, 128, {}},
      {"F9 free", kKeyF9, 5, false, 129, {}},
      {"Alt-F9 free", kKeyAltF9, 5, false, 130, {}},
      {"Alt-F10 free", kKeyAltF10, 5, false, 142, {}},
      {"Ctrl-F7 free", kKeyCtrlF7, 5, false, 128, {"graph"}},
      {"Del under record scope", kKeyDel, 2, false, 128, {"delete", "highlight"}},
  };
  show_orders();
  ASSERT_EQ(views::add_table_image(db("CUSTOMER.DB")), views::kAddDone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    sys::set_interface_mode(128);
    set_scopes(c.scope, 5);
    EXPECT_EQ(beeped_on(c.key), c.beeps);
    EXPECT_EQ(mode(), c.mode_after);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_TRUE(h_.internal_errors().empty());
  }
  set_scopes(5, 5);
}

TEST_F(MainMode, AProcedureWaitOfWorkspaceScopeRefusesTheDesktopKeysToo) {
  show_orders();
  push_wait(4);
  for (int key : {kKeyF9, kKeyAltF10, kKeyF1}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(beeped_on(key));
    EXPECT_EQ(mode(), 128);
  }
  EXPECT_FALSE(beeped_on(kKeyAltE));
  EXPECT_EQ(g_calls, std::vector<std::string>{"editor_menu"});
}

// A key a handler returns while a WAIT runs is one more input for the WAIT:
// it is translated into the level's actions (the level delivers it), never
// carried out on the spot.
TEST_F(MainMode, AKeyAHandlerReturnsUnderAWaitIsTranslatedAgain) {
  show_orders();
  push_wait(4);
  g_answer = 'x';
  keys({kKeyAltS});
  modes::main_mode_loop();
  EXPECT_EQ(g_calls, std::vector<std::string>{"view_by_index"});
  ASSERT_NE(views::current_wait_level(), nullptr);
  EXPECT_EQ(views::current_wait_level()->pending_key, 'x');
  // Delivered through the level, the letter then met a view under a WAIT.
  EXPECT_EQ(h_.beeps(), 1);
}

// With no image on the desktop only the end of a WAIT (385), events, help,
// Alt-F10 and Alt-E go on to their handlers; every other code re-shows the
// interrupted menu (here none is open: nothing at all). The codes come from the WAIT level's action stack, as
// they would after a translation.
TEST_F(MainMode, AnEmptyDesktopLetsOnlyItsFewKeysThrough) {
  struct Case {
    const char* what;
    int code;
    bool handled;  // reached its handler (which beeps or acts under the WAIT)
  };
  const Case cases[] = {
      {"Alt-E", kKeyAltE, true},  {"Alt-F10", kKeyAltF10, true}, {"help", kKeyHelp, true},
      {"F9", kKeyF9, false},      {"F1", kKeyF1, false},         {"Down", kKeyDown, false},
      {"a letter", 'x', false},   {"Del", kKeyDel, false},       {"F3", kKeyF3, false},
  };
  push_wait(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    const int beeps = h_.beeps();
    ASSERT_EQ(views::image_push_action(c.code), 0);
    modes::main_mode_loop();
    const bool handled = h_.beeps() > beeps || !g_calls.empty();
    EXPECT_EQ(handled, c.handled);
    if (!c.handled) {
      EXPECT_TRUE(h_.shown_texts().empty());
    }
    EXPECT_EQ(mode(), 128);
  }
}

TEST_F(MainMode, ImageActionsOutsideTheListComeBackUnchanged) {
  for (int code : {0, 299, 300, 319, 320, 343, 344, 384, 385, 389, 394, 507, 545, 1000, -61}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(modes::perform_image_action(code), code);
  }
  // Accepted and done with at once: no sound, no message.
  for (int code : {380, 381, 382, 508, 520, 544}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(modes::perform_image_action(code), 0);
  }
  EXPECT_EQ(h_.beeps(), 0);
  EXPECT_TRUE(h_.shown_texts().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
  // 388 beeps; 347 answers the key the WAIT level saved.
  EXPECT_EQ(modes::perform_image_action(views::kActBeep), 0);
  EXPECT_EQ(h_.beeps(), 1);
  push_wait(4);
  views::current_wait_level()->pending_key = int16_t(kKeyF9);
  EXPECT_EQ(modes::perform_image_action(views::kActDeliverKey), kKeyF9);
}

TEST_F(MainMode, ImageActionMessagesAreTheSystemsTexts) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {348, "Insufficient password rights to modify field"},
      {349, "Insufficient password rights to insert a record"},
      {350, "Insufficient password rights to delete a record"},
      {351, "A value must be provided in this field; press F1 for help"},
      {361, "This table is write protected"},
      {368, "Field can't be modified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(modes::perform_image_action(c.code), 0);
    ASSERT_FALSE(h_.shown_texts().empty());
    EXPECT_EQ(h_.shown_texts().back(), c.text);
  }
}

// An unlisted action under a WAIT reaches the key table's default handler:
// in a table view a code that types nothing beeps.
TEST_F(MainMode, AnUnlistedActionReachesTheDefaultHandler) {
  show_orders();
  push_wait(4);
  ASSERT_EQ(views::image_push_action(384), 0);
  modes::main_mode_loop();
  EXPECT_EQ(h_.beeps(), 1);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The request's code byte is the low byte of the current event's first word.
void request(int code) {
  sys::EventRecord& e = sys::keyboard_state().current;
  e = sys::EventRecord{};
  e.kind = sys::kEventAction;
  e.word[0] = uint16_t(0x4100 | code);
}

bool retval() {
  int16_t v = -1;
  bool blank = true;
  uint16_t type = 0;
  EXPECT_EQ(vm::variable_read("RETVAL", 0, &v, &blank, &type), 0);
  EXPECT_EQ(type, vm::kTypeLogical);
  return v != 0;
}

TEST_F(MainMode, ReleasingTheScriptsRecordLockReportsSuccessAsOne) {
  struct Case {
    const char* what;
    int released;  // what the release answers
    int status;
    bool retval;
  };
  for (const Case& c : {Case{"released", 1, 1, true}, Case{"not released", 0, 0, false}}) {
    SCOPED_TRACE(c.what);
    g_answer = c.released;
    modes::main_mode().table_status = 77;
    request(modes::kRequestUnlockRecord);
    EXPECT_EQ(modes::main_command_dispatch(), c.status);
    EXPECT_EQ(modes::main_mode().table_status, c.status);
    EXPECT_EQ(retval(), c.retval);
  }
}

TEST_F(MainMode, ARefusedScriptRecordLockIsScriptErrorFiftyThree) {
  struct Case {
    const char* what;
    int status;
    bool retval;
    int error_code;
  };
  for (const Case& c : {Case{"locked", 0, true, 0}, Case{"held by another user", 100, false, 53},
                        Case{"another failure", 3, false, 0}}) {
    SCOPED_TRACE(c.what);
    sys::system_state().messages.error_code = 9;  // an earlier statement's error is cleared first
    g_answer = c.status;
    request(modes::kRequestLockRecord);
    EXPECT_EQ(modes::main_command_dispatch(), c.status);
    EXPECT_EQ(retval(), c.retval);
    EXPECT_EQ(sys::system_state().messages.error_code, c.error_code);
  }
}

TEST_F(MainMode, RequestFortyThreeInMainModeClearsTheDesktop) {
  show_orders();
  request(modes::kRequestCancelMode);
  // The desktop is empty afterwards: the main menu comes next, as after F10.
  EXPECT_EQ(modes::main_mode_event(), kKeyF10);
  EXPECT_EQ(g_calls, std::vector<std::string>{"clear_all"});
  EXPECT_EQ(views::views_state().image_count, 0);
}

TEST_F(MainMode, AScriptsViewRequestShowsTheNamedTableInMainMode) {
  sys::set_interface_mode(142);
  vm::vm_state().events.event_text = db("CUSTOMER.DB");
  request(modes::kRequestViewTable);
  EXPECT_EQ(modes::main_command_dispatch(), 0);
  EXPECT_EQ(mode(), 128);
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  // A table that is not there adds nothing and fails the request.
  vm::vm_state().events.event_text = db("NOSUCH.DB");
  EXPECT_EQ(modes::main_command_dispatch(), -1);
  EXPECT_EQ(views::views_state().image_count, 1);
}

// Field view shows the current field's whole value in the field editor
// and gives the keys back once the editor is left; a memo field goes to
// the memo editor instead, and an empty table has no value to show.
TEST_F(MainMode, FieldViewEditsTheWholeValueAndEndsWithTheEditor) {
  show_orders();
  // To the Item field (record number, Cust No, Order No, Item) and field view.
  keys({kKeyRight, kKeyRight, kKeyRight, kKeyCtrlF, kKeyEsc});
  modes::main_mode_loop();
  EXPECT_EQ(views::edit_text(), "Rope, 20 m");
  EXPECT_EQ(views::field_editor().context, views::kEditTableField);
  EXPECT_EQ(modes::main_mode().field_view_active, 0);
  EXPECT_TRUE(g_calls.empty());

  ASSERT_EQ(views::add_table_image(db("NOTES.DB")), views::kAddDone);
  keys({kKeyRight, kKeyRight, kKeyAltF5});
  modes::main_mode_loop();
  EXPECT_EQ(g_calls, std::vector<std::string>{"memo 1"});
}

TEST_F(MainMode, FieldViewOnAnEmptyTableSaysSo) {
  views_test::make_table(db("EMPTY.DB"), {{{1, 10, "Name"}}, 0}, 0, [](int, uint8_t*) {});
  ASSERT_EQ(views::add_table_image(db("EMPTY.DB")), views::kAddDone);
  keys({kKeyRight, kKeyCtrlF});
  modes::main_mode_loop();
  EXPECT_EQ(h_.messages(), (std::vector<test_support::CapturedMessage>{{modes::kMsgTableEmpty, {}}}));
  EXPECT_EQ(modes::main_mode().field_view_active, 0);
}

}  // namespace
