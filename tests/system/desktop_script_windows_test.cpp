// tests/system/desktop_script_windows_test.cpp: the desktop services on whole
// windows: bringing a window to the top directly or through UI commands,
// attribute records, placeholders, menu windows, the windows a script made,
// the canvas display and the clean-up after a script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/desktop_services.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/message_box.h"
#include "system/window_canvas.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;

// What the engine's seams saw, in order.
std::vector<int16_t> g_words;
std::vector<std::string> g_calls;
// Only the fake sync reads this value. A test sets it to a mode to make the sync look as if it
// changed the interface mode, and SetUp puts it back to -1 so that the setting does not reach the
// next test.
int g_sync_mode = -1;  // the mode the fake sync sets; -1 leaves the mode

// Runs each test on the windows of Drawing with the engine's operations replaced by fakes that
// only record. The recorders are globals because the fakes are lambdas without captures, so they
// must be emptied before each test.
class Services : public Drawing {
 protected:
  void SetUp() override {
    Drawing::SetUp();
    g_words.clear();
    g_calls.clear();
    g_sync_mode = -1;
    sys::DesktopServicesOps& o = sys::desktop_services_state().ops;
    // Words of successive calls are appended to one stream, so the tests compare what was queued
    // and in which order, but not how it was split into calls.
    o.queue_ui_words = [](const int16_t* w, int n) { g_words.insert(g_words.end(), w, w + n); };
    o.activate_data_window = [](int slot) { g_calls.push_back("activate " + std::to_string(slot)); };
    o.sync_mode_to_top_window = [] {
      g_calls.push_back("sync");
      if (g_sync_mode >= 0) sys::set_interface_mode(g_sync_mode);
    };
    o.show_mode_menu = [](int mode) { g_calls.push_back("menu " + std::to_string(mode)); };
    o.discard_suspended_dialogs = [] { g_calls.push_back("dialogs"); };
    o.free_picklist_buffers = [] { g_calls.push_back("picklists"); };
    o.focus_workspace = [] { g_calls.push_back("workspace"); };
    o.focus_menu_on_top_window = [] { g_calls.push_back("menu focus"); };
    o.free_saved_work_area = [] { g_calls.push_back("work area"); };
    o.read_next_event = [] { g_calls.push_back("next event"); };
  }
  static int mode() { return sys::system_state().startup.interface_mode; }
};

using Words = std::vector<int16_t>;

// The queued form leaves the order of the windows alone and only describes the change. With b on
// top and a wanted, b stands after both 58 and 59, then come a, a flag and the mode.
TEST_F(Services, BringToTopThroughUiCommands) {
  int16_t a = make_window('Q', 2, 2, 30, 8);
  int16_t b = make_window('Q', 10, 6, 30, 8);
  ASSERT_EQ(sys::top_window(), b);
  sys::bring_window_to_top_cmd(a, 131);
  EXPECT_EQ(g_words, (Words{58, b, 59, b, a, 1, 131}));
  EXPECT_EQ(sys::top_window(), b);  // the engine raises it when it takes the commands

  g_words.clear();
  // The second argument and the mode go into the stream unchanged, here as 0 and -1, while the cmd
  // form above puts 1 in the flag's place. The third argument, true, selects the queue instead of
  // a direct raise.
  sys::bring_window_to_top(a, 0, true, -1);
  EXPECT_EQ(g_words, (Words{58, b, 59, b, a, 0, -1}));
}

TEST_F(Services, BringToTopWithNoTopWindowStartsWithTheMode) {
  // A fresh desktop: only the system's fixed windows, none of them a top window.
  ASSERT_EQ(sys::top_window(), -1);
  // With no top window there is nothing to name after 58 and 59, so the stream takes another
  // shape: the mode 140 comes second, and the window 3 and the flag 1 close it.
  sys::bring_window_to_top_cmd(3, 140);
  EXPECT_EQ(g_words, (Words{68, 140, 64, 60, 3, 1}));
}

// Both the direct and the queued call stop at activating the window's data. The exact list of
// calls also shows that mode 131 is not applied: no "menu 131" is recorded.
TEST_F(Services, AWindowAlreadyOnTopOnlyGetsItsImageCurrent) {
  make_window('Q', 2, 2, 30, 8);
  int16_t b = make_window('Q', 10, 6, 30, 8);
  sys::bring_window_to_top_direct(b);
  sys::bring_window_to_top_cmd(b, 131);
  EXPECT_TRUE(g_words.empty());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"activate " + std::to_string(b), "activate " + std::to_string(b)}));
}

TEST_F(Services, BringToTopDirectlyRaisesAndSetsTheMode) {
  int16_t a = make_window('Q', 2, 2, 30, 8);
  int16_t b = make_window('Q', 10, 6, 30, 8);
  // With false as the third argument the window is raised before the call returns. A single 64 is
  // queued, the mode becomes 131, and its menu is the last operation called; calls before that one
  // are not checked.
  sys::bring_window_to_top(a, 1, false, 131);
  EXPECT_EQ(sys::top_window(), a);
  EXPECT_EQ(g_words, (Words{64}));
  EXPECT_EQ(mode(), 131);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.back(), "menu 131");

  g_words.clear();
  const int before = mode();
  sys::bring_window_forward(b);  // no mode: the mode stays
  EXPECT_EQ(sys::top_window(), b);
  EXPECT_EQ(g_words, (Words{64}));
  EXPECT_EQ(mode(), before);
}

// Three kinds of bad slot are tried: a placeholder, a negative number and an index past the end of
// the slot table. Each must leave the top window, the queue and the recorded calls untouched.
TEST_F(Services, BringForwardIgnoresPlaceholdersAndFreeSlots) {
  int16_t a = make_window('Q', 2, 2, 30, 8);
  int16_t p = sys::alloc_pseudo_slot();
  sys::bring_window_forward(p);
  sys::bring_window_forward(-1);
  sys::bring_window_forward(int(ws().slots.size()) + 3);
  EXPECT_EQ(sys::top_window(), a);
  EXPECT_TRUE(g_words.empty());
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Services, ApplyAttributesPassesTheResizeFlag) {
  int16_t a = make_window('Q', 2, 2, 30, 8);
  // Static because the lambda below captures nothing and could not reach an ordinary local. It
  // outlives the test body, so it is cleared in case the test is run again in the same process.
  static std::vector<std::string> seen;
  seen.clear();
  // Returning the flag lets the caller's result show which flag was passed: 0 from the plain call,
  // 1 from the flagged one. The mask 0x80 appears as 128 in the recorded text.
  sys::desktop_services_state().ops.apply_window_attributes_core = [](int slot, const sys::WindowAttributes& r,
                                                                      uint32_t mask, int flag) {
    seen.push_back(std::to_string(slot) + " " + std::to_string(r.width) + " " + std::to_string(mask) + " " +
                   std::to_string(flag));
    return flag;
  };
  sys::WindowAttributes r{};
  r.width = 44;
  EXPECT_EQ(sys::apply_window_attributes(a, r, 0x80), 0);
  EXPECT_EQ(sys::apply_window_attributes_flagged(a, r, 0x80), 1);
  // The 0 here does not come from the fake: seen ends with two entries, so the placeholder was
  // turned away before the core was called.
  EXPECT_EQ(sys::apply_window_attributes(sys::alloc_pseudo_slot(), r, 0x80), 0);  // a placeholder: nothing
  const std::string s = std::to_string(a);
  EXPECT_EQ(seen, (std::vector<std::string>{s + " 44 128 0", s + " 44 128 1"}));
}

TEST_F(Services, CloseKeepSlotLeavesAPlaceholderThatReopens) {
  int16_t q = make_window('Q', 2, 2, 30, 8, true, false, "Orders");
  int16_t other = sys::create_window(-1, -1, 0, 0, 0, 0, 'Q', 0, "Other", "", true);
  // The link is set by hand so that the test can follow it: it must survive both the closing, when
  // the descriptor goes, and the reopening, when a new one is made.
  ws().slots[size_t(q)].link = other;
  g_sync_mode = 140;
  const int before = mode();
  // The result tells whether the interface mode changed during the close. The fake sync sets 140,
  // so 1 is expected unless the mode was 140 already.
  EXPECT_EQ(sys::close_window_keep_slot(q), before != 140 ? 1 : 0);
  const sys::WindowSlot& s = ws().slots[size_t(q)];
  EXPECT_EQ(s.slot_id, q);
  EXPECT_EQ(s.pseudo, 1);
  EXPECT_EQ(s.link, other);
  EXPECT_EQ(sys::window_descriptor(q), nullptr);
  EXPECT_NE(sys::top_window(), q);
  EXPECT_NE(sys::alloc_window_slot(), q);  // the rover passes it by

  g_sync_mode = -1;
  EXPECT_EQ(sys::close_window_keep_slot(q), 0);  // already a placeholder

  ASSERT_EQ(sys::reopen_placeholder_window(q, "Orders"), 1);
  ASSERT_NE(sys::window_descriptor(q), nullptr);
  EXPECT_EQ(desc(q).kind, 'Q');
  // The title is stored with a blank on each side, so "Orders" is read back as " Orders ". The
  // refused second reopening must leave this title as it is.
  EXPECT_STREQ(desc(q).a.title, " Orders ");
  EXPECT_EQ(s.pseudo, 0);
  EXPECT_EQ(s.link, other);
  EXPECT_EQ(ws().focus_window, q);
  EXPECT_EQ(sys::top_window(), q);
  EXPECT_EQ(sys::reopen_placeholder_window(q, "Again"), 0);  // a real window is not a placeholder
  EXPECT_STREQ(desc(q).a.title, " Orders ");
}

// A refusal is more than the result 0: the descriptor must still be there, and the 'Z' window's
// slot must not have been turned into a placeholder.
TEST_F(Services, CloseKeepSlotRefusesSystemSlotsAndDialogs) {
  EXPECT_EQ(sys::close_window_keep_slot(4), 0);
  EXPECT_NE(sys::window_descriptor(4), nullptr);
  int16_t z = make_window('Z', 5, 5, 20, 6);
  EXPECT_EQ(sys::close_window_keep_slot(z), 0);
  EXPECT_NE(sys::window_descriptor(z), nullptr);
  EXPECT_EQ(ws().slots[size_t(z)].pseudo, 0);
}

TEST_F(Services, HideMenuWindowBlanksAndHides) {
  int16_t m = make_window('+', 10, 3, 12, 5);
  ASSERT_EQ(sys::window_at_cell(12, 5), m);
  sys::select_output_window(m);
  // Output position 0, 0 lies inside the frame. For a window at 10, 3 that is screen cell 11, 4
  // and buffer cell 1, 1, the two cells checked after hiding.
  sys::output_fill(0, 0, 0x30, 'm', 10);
  sys::hide_menu_window(m);
  EXPECT_EQ(desc(m).hidden, 1);
  EXPECT_NE(sys::window_at_cell(12, 5), m);
  EXPECT_NE(platform::screen_char_at(scr(), 11, 4), 'm');
  EXPECT_EQ(buffer_char(m, 1, 1), ' ');
}

// The ordinary window and the placeholder must both survive. Cell 34, 12 lies in the second script
// window, which starts at 30, 10, and below the 'Q' window, whose 8 rows from row 2 end at row 9,
// so only the desktop can show there.
TEST_F(Services, CloseScriptWindowsTakesOnlyThoseAScriptMade) {
  int16_t q = make_window('Q', 2, 2, 30, 8);
  int16_t s1 = script_window_at(4, 4, 20, 6, 18, 4);
  int16_t s2 = script_window_at(30, 10, 20, 6, 18, 4);
  int16_t p = sys::alloc_pseudo_slot();
  sys::close_script_windows();
  EXPECT_EQ(sys::window_descriptor(s1), nullptr);
  EXPECT_EQ(sys::window_descriptor(s2), nullptr);
  EXPECT_NE(sys::window_descriptor(q), nullptr);
  EXPECT_EQ(ws().slots[size_t(p)].pseudo, 1);
  EXPECT_NE(platform::screen_char_at(scr(), 34, 12), ' ') << "the desktop shows again where they were";
}

TEST_F(Services, ClearingImagesClosesScriptWindowsOnlyWithNoImageCurrent) {
  int16_t s = script_window_at(4, 4, 20, 6, 18, 4);
  // True stands for an image still being current and keeps the script's windows; the same call
  // with false closes them.
  sys::repaint_after_clearing_images(true);
  EXPECT_NE(sys::window_descriptor(s), nullptr);
  sys::repaint_after_clearing_images(false);
  EXPECT_EQ(sys::window_descriptor(s), nullptr);
}

TEST_F(Services, CanvasStateWithAndWithoutTheMessage) {
  sys::system_state().messages.pending_message = "Saved";
  sys::set_canvas_keep_message(2);
  EXPECT_EQ(ds().canvas_state, 2);
  EXPECT_EQ(sys::system_state().messages.pending_message, "Saved");
  sys::set_canvas_clear_message(1);
  EXPECT_EQ(ds().canvas_state, 1);
  EXPECT_EQ(sys::system_state().messages.pending_message, "");
}

TEST_F(Services, KeepMessageBringsTheDesktopTopForward) {
  make_window('Q', 2, 2, 30, 8);
  int16_t b = make_window('Q', 10, 6, 30, 8);
  int16_t s = script_window_at(40, 4, 20, 6, 18, 4);
  sys::make_window_floating(s);
  sys::set_canvas_keep_message(1);
  // The direct raise queues just 64, whereas the queued form would have begun with 58, so this one
  // word tells the two ways apart.
  EXPECT_EQ(g_words, (Words{64})) << "the desktop's top window " << b << " came forward directly";
}

TEST_F(Services, SwitchCanvasDisplayPutsTheCanvasOnTheScreenAndBack) {
  int16_t q = painted_table(2, 2, 30, 8, 'q');
  ASSERT_EQ(platform::screen_char_at(scr(), 5, 4), 'q');
  // State 0 puts the canvas on the screen, while 1 and 2 both show the desktop. Cell 5, 4 lies
  // inside the painted window, so its 'q' tells which of the two is visible.
  sys::switch_canvas_display(0);
  EXPECT_EQ(ds().canvas_displayed, 0);
  EXPECT_NE(platform::screen_char_at(scr(), 5, 4), 'q');
  sys::switch_canvas_display(2);
  EXPECT_EQ(ds().canvas_displayed, 2);
  EXPECT_EQ(platform::screen_char_at(scr(), 5, 4), 'q');
  sys::switch_canvas_display(1);  // both show the desktop: only the state changes
  EXPECT_EQ(ds().canvas_state, 1);
  EXPECT_EQ(ds().canvas_displayed, 1);
  EXPECT_EQ(platform::screen_char_at(scr(), 5, 4), 'q');
  EXPECT_NE(sys::window_descriptor(q), nullptr);
}

// Everything a script can leave behind is set first, so that each check after the call sees a real
// change. The two line buffers start with different kinds, 1 and 0, and must both end as unused.
TEST_F(Services, RestoreDesktopAfterAScript) {
  int16_t floating = script_window_at(40, 4, 20, 6, 18, 4);
  sys::make_window_floating(floating);
  sys::set_prompt_line("enter a name");
  sys::menu_line_state().buffers[sys::kLineFirst].kind = 1;
  sys::menu_line_state().buffers[sys::kLineSecond].kind = 0;
  sys::disable_key(27);
  sys::push_key_event(13);
  sys::system_state().messages.pending_message = "Done";
  sys::set_canvas_state(1);

  sys::restore_desktop_after_script();

  EXPECT_EQ(sys::prompt_line_in_use(), 0);
  EXPECT_EQ(sys::window_descriptor(floating), nullptr);
  EXPECT_EQ(sys::menu_line_state().buffers[sys::kLineFirst].kind, sys::kLineUnused);
  EXPECT_EQ(sys::menu_line_state().buffers[sys::kLineSecond].kind, sys::kLineUnused);
  EXPECT_EQ(sys::key_is_disabled(27), 0);
  EXPECT_EQ(sys::disabled_key_count(), 0);
  EXPECT_EQ(sys::event_queue_count(), 0);
  // The canvas state was 1 before the call, so 2 is set by the clean-up and is not a leftover.
  EXPECT_EQ(ds().canvas_state, 2);
  EXPECT_EQ(sys::system_state().messages.pending_message, "");
  // The whole list is compared, which fixes the order of the clean-up steps and rules out any
  // other recorded operation, such as a mode sync.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"dialogs", "picklists", "workspace", "menu focus", "work area",
                                                "next event"}));
}

TEST_F(Services, RestoreUnderTheCanvasGivesEchoBackAndShowsHiddenScriptWindows) {
  int16_t q = painted_table(2, 2, 30, 8, 'q');
  int16_t s = script_window_at(40, 4, 20, 6, 18, 4);
  sys::hide_window(s);
  ASSERT_EQ(sys::set_window_echo(q, 0), 1);
  ASSERT_EQ(desc(q).a.echo, 0);
  // State 0 is set after the echo is switched off and the script window hidden, so the clean-up
  // starts from the canvas. The hidden window is then shown again, not closed as the floating one
  // was in the test before.
  sys::set_canvas_state(0);
  sys::restore_desktop_after_script();
  EXPECT_EQ(desc(q).a.echo, 1);
  EXPECT_EQ(desc(s).hidden, 0);
}

}  // namespace
