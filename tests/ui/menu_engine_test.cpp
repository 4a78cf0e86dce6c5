// tests/ui/menu_engine_test.cpp: the menu engine on the headless desktop
// with the built resource file and the product's wiring: reading menu
// resources, the bars' preparation (the window-menu item and the 0xF0
// default), pull-downs that scroll with their marks, hot keys, unavailable
// items, the look and the help line, Left and Right across the bar's
// pull-downs, a program's bar and its items by tag, and snapshots of the main
// menu bar and an open pull-down.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "system/config_layout.h"
#include "system/keyboard.h"
#include "system/menu_resource.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_colours.h"
#include "system/window_frame.h"
#include "system/window_write.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/menus.h"
#include "ui/mouse_commands.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

constexpr int kMain = 128;
constexpr int kTestMenu = 99;  // a number the resource file leaves free
constexpr int kDown = -80, kUp = -72, kRight = -77, kLeft = -75, kEnter = 13, kF10 = -68, kEsc = 27;

sys::MenuItem item(const char* text, int hot, const char* help, int code, bool unavailable = false,
                   uint16_t submenu = sys::kMenuNoSubmenu) {
  sys::MenuItem it;
  it.text = text;
  it.hot = hot;
  it.width = uint16_t(it.text.size());
  it.help = help;
  it.has_tag = code >= 0;
  it.code = uint16_t(code < 0 ? 0 : code);
  it.unavailable = unavailable;
  it.submenu = submenu;
  return it;
}

sys::MenuItem separator() {
  sys::MenuItem it;
  it.separator = true;
  return it;
}

// A menu of `count` items, "Item A" to "Item L", hot letters the last.
sys::MenuTree lettered_menu(int number, int count) {
  sys::MenuTree tree;
  tree.number = uint16_t(number);
  sys::MenuTable top;
  for (int i = 0; i < count; ++i) {
    const std::string text = std::string("Item ") + char('A' + i);
    top.items.push_back(item(text.c_str(), 5, "help", number * 400 + i));
  }
  tree.tables.push_back(top);
  return tree;
}

void put_menu(int number, const sys::MenuTree& tree) {
  sys::system_state().cnf.menu_resources[number] = sys::menu_resource_encode(tree);
}

// Runs queued codes through the class dispatch as the engine does, until the
// queue is empty; the last result.
int run_codes(std::initializer_list<int> words) {
  ui::push_ui_sequence(std::vector<int16_t>(words.begin(), words.end()).data(), int(words.size()));
  int result = -1;
  for (int guard = 0; guard < 50 && ui::ui_command_count() > 0; ++guard) result = ui::run_ui_command();
  return result;
}

std::vector<int> queued() {
  std::vector<int> out;
  while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
  return out;
}

// The Main bar in frame 1 with the keys, as an empty desktop shows it.
void enter_main() {
  sys::window_startup_windows();
  ui::show_mode_menu(kMain);
  ui::set_ui_focus(ui::kFocusMenuOwned);
}

// A pull-down of a level menu, as code 21 opens it.
int open_menu(int number) {
  (void)ui::show_menu(number);
  ui::top_ui_level().options = int16_t(number);
  const int n = ui::open_level_menu_frame_default(ui::ui_frame_depth() + 1);
  EXPECT_GT(n, 1);
  ui::set_ui_focus(ui::kFocusMenuOwned);
  ui::paint_menu_frame_items(n, 1, -1, 1);
  return n;
}

uint8_t colour_entry(int entry) {
  return sys::system_state().cnf.config_record[sys::kCfgColourTable + sys::kMenuColourBlock + entry];
}

const sys::WindowDescriptor& window_of(int frame) { return *sys::window_descriptor(ui::ui_frame(frame).window); }

// Screen cell of item row r of a pull-down, at its first text column.
struct Cell {
  int col, row;
};
Cell row_cell(int frame, int r) {
  const sys::WindowDescriptor& d = window_of(frame);
  return {d.a.origincol + 2, d.a.originrow + 1 + r};
}

TEST(MenuEngine, ResourcesReadBackTextsHelpTagsHotLettersAndSeparators) {
  DesktopHarness h;
  sys::MenuTree tree;
  tree.number = kTestMenu;
  sys::MenuTable sub;
  sub.items = {item("Deeper", 0, "One more level", 39601)};
  sys::MenuTable top;
  top.default_item = 2;
  top.items = {item("Open", 0, "Open a table", 39600), separator(), item("Keep it", 5, "Keep the table", 39602, true),
               item("More", 1, "Further choices", -1, false, 0)};
  top.items[0].tag_text = "first";
  tree.tables = {sub, top};
  put_menu(kTestMenu, tree);

  EXPECT_EQ(ui::menu_item_count(kTestMenu), 4);
  std::string name, help, tag;
  ASSERT_TRUE(ui::menu_item_texts(kTestMenu, 0, &name, &help, &tag));
  EXPECT_EQ(name, "Open");
  EXPECT_EQ(help, "Open a table");
  EXPECT_EQ(tag, "first");
  ASSERT_TRUE(ui::menu_item_texts(kTestMenu, 1, &name, &help, &tag));
  EXPECT_EQ(name + help + tag, "");  // a separator has no parts
  EXPECT_FALSE(ui::menu_item_texts(kTestMenu, 4, &name, &help, &tag));

  enter_main();
  const int n = open_menu(kTestMenu);
  EXPECT_EQ(ui::ui_frame(n).item_count, 4);
  EXPECT_EQ(ui::ui_frame(n).target_control, 2);  // the table's default item
  sys::MenuItem it;
  ASSERT_TRUE(ui::menu_frame_item(n, 2, &it));
  EXPECT_EQ(it.text[size_t(it.hot)], 'i');
  EXPECT_TRUE(it.unavailable);
  EXPECT_EQ(it.code, 39602);
  ASSERT_TRUE(ui::menu_frame_item(n, 1, &it));
  EXPECT_TRUE(it.separator);
  // The separator row runs from tee to tee.
  const sys::WindowDescriptor& d = window_of(n);
  const int row = d.a.originrow + 2;
  EXPECT_EQ(h.char_at(d.a.origincol, row), sys::line_merge_char(sys::frame_char(sys::kFcVert), sys::frame_char(sys::kFcHoriz), 1));
  EXPECT_EQ(h.char_at(d.a.origincol + 1, row), sys::frame_char(sys::kFcHoriz));
  // The item with a submenu carries the arrow mark.
  EXPECT_NE(h.row_bytes(d.a.originrow + 4).find(char(sys::frame_char(sys::kFcRight))), std::string::npos);

  // A program's menu is checked as the resource file's are: damaged bytes are refused.
  std::vector<uint8_t> bytes = sys::menu_resource_encode(tree);
  EXPECT_TRUE(ui::load_program_menu(ui::kProgramBarMenu, bytes));
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
  EXPECT_FALSE(ui::load_program_menu(101, cut));
  EXPECT_EQ(ui::menu_resource(101), nullptr);
  EXPECT_FALSE(ui::load_program_menu(kTestMenu, bytes));  // not a program's number
}

TEST(MenuEngine, EveryModeBarsFirstItemOpensTheSystemMenu) {
  DesktopHarness h;
  ui::keep_system_menus();
  ui::prepare_menu_resource_at_start();
  const int system_top = sys::menu_resource_table_count(*ui::menu_resource(0)) - 1;
  for (int bar = 1; bar <= 17; ++bar) {
    const std::vector<uint8_t>* res = ui::menu_resource(bar);
    if (!res) continue;
    SCOPED_TRACE(bar);
    const int top = sys::menu_resource_table_count(*res) - 1;
    sys::MenuItem first;
    ASSERT_TRUE(sys::menu_resource_item(*res, top, 0, &first));
    EXPECT_EQ(first.submenu, system_top);
    if (bar <= 11) {
      EXPECT_EQ(sys::menu_resource_default(*res, top), 1);
    }
  }
  // A bar up to 11 gets its second item as its default whatever its source says.
  std::vector<uint8_t>* edit = ui::menu_resource(2);
  ASSERT_TRUE(sys::menu_resource_set_default(edit, sys::menu_resource_table_count(*edit) - 1, 0));
  ui::prepare_menu_resource(0);
  EXPECT_EQ(sys::menu_resource_default(*edit, sys::menu_resource_table_count(*edit) - 1), 1);
  // The first item's pull-down reads menu 0.
  enter_main();
  ui::menu_highlight_item(1, 0, 1);
  ui::load_menu_item(1);
  const int n = ui::open_submenu_frame(2);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ui::menu_frame_menu(n), 0);
  EXPECT_EQ(ui::ui_frame(n).kind, ui::kFrameMenuBar);  // a bar's pull-down takes the bar's kind
  EXPECT_TRUE(ui::menu_frame(n).submenu);
  EXPECT_EQ(ui::ui_frame(n).item_count, ui::menu_item_count(0));
  EXPECT_TRUE(h.find_text("Refresh").found()) << h.snapshot();
  // Longer than the screen allows, it stays below the bar and above the last
  // two rows, and scrolls.
  const sys::WindowDescriptor& d = *sys::window_descriptor(ui::ui_frame(n).window);
  EXPECT_EQ(d.a.originrow, 1);
  EXPECT_LE(d.a.originrow + d.a.height, h.rows() - 2);
  EXPECT_LT(ui::menu_frame(n).rows, ui::ui_frame(n).item_count);
  // Scrolled to its end, rows that showed separators show items between plain borders.
  ui::menu_goto_item(n, ui::menu_end_item(n, 0), 1);
  const uint8_t vert = sys::frame_char(sys::kFcVert);
  for (int r = 0; r < ui::menu_frame(n).rows; ++r) {
    sys::MenuItem it;
    ASSERT_TRUE(ui::menu_frame_item(n, ui::menu_frame(n).first_shown + r, &it));
    if (it.separator) continue;
    EXPECT_EQ(h.char_at(d.a.origincol, d.a.originrow + 1 + r), vert) << it.text;
    EXPECT_EQ(h.char_at(d.a.origincol + d.a.width - 1, d.a.originrow + 1 + r), vert) << it.text;
  }

  // The COMPATIBLE interface's system menu takes menu 0's place.
  ui::put_system_menu(0);
  std::string name;
  ASSERT_TRUE(ui::menu_item_texts(0, 0, &name, nullptr, nullptr));
  EXPECT_EQ(name, "Desktop");
  ui::put_system_menu(1);
  ASSERT_TRUE(ui::menu_item_texts(0, 0, &name, nullptr, nullptr));
  EXPECT_EQ(name, "Refresh");
}

TEST(MenuEngine, AMarkedFirstItemMakesTheSecondTheBarsDefault) {
  DesktopHarness h;
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    int default_item;
  };
  const Case cases[] = {
      {"marked, three items", {"\xF0", "Alpha", "Beta"}, 1},
      {"marked, alone", {"\xF0"}, 0},
      {"not marked", {"Alpha", "Beta", "Gamma"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys::MenuTree tree;
    tree.number = kTestMenu;
    sys::MenuTable top;
    for (size_t i = 0; i < c.texts.size(); ++i) top.items.push_back(item(c.texts[i].c_str(), -1, "h", int(i) + 1));
    tree.tables = {top};
    put_menu(kTestMenu, tree);
    sys::window_startup_windows();
    ui::draw_mode_menu_bar(kTestMenu);
    EXPECT_EQ(ui::menu_frame(1).default_item, c.default_item);
    EXPECT_EQ(ui::ui_frame(1).target_control, c.default_item);
  }
}

TEST(MenuEngine, TwelveItemsInEightRowsScrollWithTheirMarks) {
  DesktopHarness h;
  put_menu(kTestMenu, lettered_menu(kTestMenu, 12));
  enter_main();
  ui::menu_engine().max_rows = 8;
  const int n = open_menu(kTestMenu);
  const sys::WindowDescriptor& d = window_of(n);
  ASSERT_EQ(d.inner_height, 8);
  const int mid = d.a.origincol + 1 + d.inner_width / 2;
  const int top_row = d.a.originrow, bottom_row = d.a.originrow + d.a.height - 1;
  const uint8_t up = sys::frame_char(sys::kFcUp), down = sys::frame_char(sys::kFcDown);
  auto marks = [&] { return std::string{char(h.char_at(mid, top_row)), char(h.char_at(mid, bottom_row))}; };
  const std::string horiz(2, char(sys::frame_char(sys::kFcHoriz)));
  EXPECT_EQ(marks(), (std::string{horiz[0], char(down)}));
  EXPECT_TRUE(h.find_text("Item H").found());
  EXPECT_FALSE(h.find_text("Item I").found());

  for (int i = 0; i < 11; ++i) (void)run_codes({4});
  EXPECT_EQ(ui::menu_current_item(n), 11);
  EXPECT_EQ(ui::menu_frame(n).first_shown, 4);
  EXPECT_EQ(marks(), (std::string{char(up), horiz[0]}));
  EXPECT_TRUE(h.find_text("Item L").found());
  EXPECT_FALSE(h.find_text("Item D").found());
  EXPECT_EQ(h.row_text(h.rows() - 1).substr(0, 4), "help");

  // Down on the last item wraps to the first and scrolls to the top.
  (void)run_codes({4});
  EXPECT_EQ(ui::menu_current_item(n), 0);
  EXPECT_EQ(ui::menu_frame(n).first_shown, 0);
  EXPECT_EQ(marks(), (std::string{horiz[0], char(down)}));
  EXPECT_TRUE(h.find_text("Item A").found());
  // The highlight is on row 0 and nowhere else.
  const Cell first = row_cell(n, 0), second = row_cell(n, 1);
  EXPECT_EQ(h.attr_at(first.col, first.row), colour_entry(ui::kMenuColourCurrent));
  EXPECT_EQ(h.attr_at(second.col, second.row), sys::window_descriptor(ui::ui_frame(n).window)->colours[ui::kMenuColourItem]);
  // An item the menu does not have moves nothing.
  (void)run_codes({8, 12});
  (void)run_codes({8, -3});
  EXPECT_EQ(ui::menu_current_item(n), 0);
  EXPECT_EQ(ui::menu_frame(n).first_shown, 0);
  // Up from the first wraps to the last; code 14 brings the default item to the top.
  (void)run_codes({5});
  EXPECT_EQ(ui::menu_current_item(n), 11);
  (void)run_codes({14});
  EXPECT_EQ(ui::menu_current_item(n), 0);
  EXPECT_EQ(ui::menu_frame(n).first_shown, 0);
  EXPECT_TRUE(h.fatal_errors().empty());
}

TEST(MenuEngine, APullDownIsPlacedCentredOrPulledBackOntoTheScreen) {
  DesktopHarness h;
  put_menu(kTestMenu, lettered_menu(kTestMenu, 3));  // "Item A" to "Item C": width 6
  enter_main();
  struct Case {
    const char* what;
    int col, row;
    ui::MenuGeometry want;
  };
  const Case cases[] = {
      {"the default place: centred, at least 10 wide", -1, -1, {35, 10, 10, 5, 3}},
      {"past the right edge", 75, 3, {70, 3, 10, 5, 3}},
      {"past the last rows", 4, 30, {4, 18, 10, 5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::close_ui_frames_to(1);
    (void)ui::show_menu(kTestMenu);
    ui::UiLevel& l = ui::top_ui_level();
    l.options = kTestMenu, l.width_or_col = int16_t(c.col), l.value_or_row = int16_t(c.row);
    const int n = ui::open_level_menu_frame(ui::ui_frame_depth() + 1);
    ASSERT_GT(n, 1);
    const ui::MenuGeometry g = ui::menu_geometry(n);
    EXPECT_EQ((std::vector<int>{g.col, g.row, g.width, g.height, g.rows}),
              (std::vector<int>{c.want.col, c.want.row, c.want.width, c.want.height, c.want.rows}));
    const sys::WindowDescriptor& d = window_of(n);
    EXPECT_EQ((std::vector<int>{d.a.origincol, d.a.originrow, d.a.width, d.a.height}),
              (std::vector<int>{c.want.col, c.want.row, c.want.width, c.want.height}));
    (void)ui::pop_ui_level_close();
  }
}

TEST(MenuEngine, APullDownPlacedLowMovesAboveAnOpenMessageBox) {
  DesktopHarness h;
  put_menu(kTestMenu, lettered_menu(kTestMenu, 3));
  enter_main();
  struct Case {
    const char* what;
    bool box;
  };
  for (const Case& c : {Case{"no message box", false}, Case{"a message box open", true}}) {
    SCOPED_TRACE(c.what);
    ui::close_ui_frames_to(1);
    if (c.box) {
      ASSERT_GE(sys::show_message_box("Working", sys::kBoxOneLine), 0);
    }
    (void)ui::show_menu(kTestMenu);
    ui::UiLevel& l = ui::top_ui_level();
    l.options = kTestMenu, l.width_or_col = 10, l.value_or_row = 18;
    const int n = ui::open_level_menu_frame(ui::ui_frame_depth() + 1);
    ASSERT_GT(n, 1);
    const sys::WindowDescriptor& d = window_of(n);
    const sys::MessageBoxState& b = sys::system_state().box;
    const int box = b.box_in_window ? sys::window_descriptor(b.message_box_slot)->a.height : b.last_box.height + 2;
    EXPECT_EQ(d.a.originrow, c.box ? h.rows() - box - d.a.height - 3 : 18);
    EXPECT_EQ(d.a.origincol, 10);
    (void)ui::pop_ui_level_close();
  }
}

TEST(MenuEngine, AnEmptyMenuOpensAndChoosesNothing) {
  DesktopHarness h;
  sys::MenuTree tree;
  tree.number = kTestMenu;
  tree.tables = {sys::MenuTable{}};
  put_menu(kTestMenu, tree);
  enter_main();
  const int n = open_menu(kTestMenu);
  EXPECT_EQ(ui::ui_frame(n).item_count, 0);
  ui::ui_state().menu_tag_text = "untouched";
  for (int code : {1, 4, 5, 13, 14}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(run_codes({code}), 7);
  }
  EXPECT_EQ(run_codes({6, 'a'}), 7);
  EXPECT_EQ(ui::ui_state().menu_tag_text, "untouched");
  EXPECT_TRUE(h.fatal_errors().empty());
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST(MenuEngine, AOneLineInstructionHidesThePullDownsAndTheyComeBack) {
  DesktopHarness h;
  put_menu(kTestMenu, lettered_menu(kTestMenu, 3));
  enter_main();
  const int n = open_menu(kTestMenu);
  ASSERT_TRUE(h.find_text("Item B").found());
  ui::show_menu_line_text(0x1F, "Press a key", 1);
  EXPECT_EQ(ui::ui_frame_depth(), n);  // still open
  EXPECT_TRUE(sys::window_descriptor(ui::ui_frame(n).window)->hidden);
  EXPECT_FALSE(h.find_text("Item B").found()) << h.snapshot();
  ui::restore_menu_frames(1);
  EXPECT_FALSE(sys::window_descriptor(ui::ui_frame(n).window)->hidden);
  EXPECT_TRUE(h.find_text("Item B").found()) << h.snapshot();
  EXPECT_TRUE(h.find_text("View Ask").found()) << h.snapshot();
}

TEST(MenuEngine, HotKeysChooseByTheirLetterInEitherCase) {
  DesktopHarness h;
  sys::MenuTree tree;
  tree.number = kTestMenu;
  sys::MenuTable top;
  top.items = {item("Open", 0, "o", 1), separator(), item("Reset", 1, "r", 2), item("Exit", 0, "e", 3)};
  tree.tables = {top};
  put_menu(kTestMenu, tree);
  enter_main();
  struct Case {
    const char* what;
    int key;
    int item;              // the current item afterwards
    std::vector<int> queue;
  };
  const Case cases[] = {
      {"'e' takes the item whose hot letter is 'e' (Reset), not the first letter E", 'e', 2, {1}},
      {"'E' the same", 'E', 2, {1}},
      {"'x' matches no hot letter: back to the default", 'x', 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::close_ui_frames_to(1);
    const int n = open_menu(kTestMenu);
    ui::menu_goto_item(n, 3, 1);
    ui::push_ui_sequence(std::vector<int16_t>{6, int16_t(c.key)}.data(), 2);
    (void)ui::run_ui_command();
    EXPECT_EQ(ui::menu_current_item(n), c.item);
    EXPECT_EQ(queued(), c.queue);
  }
  // A level's menu takes an item's first letter when it marks none.
  tree.tables[0].items = {item("Open", 0, "o", 1), item("Keep", -1, "k", 2)};
  put_menu(kTestMenu, tree);
  ui::close_ui_frames_to(1);
  const int n = open_menu(kTestMenu);
  (void)run_codes({6, 'x'});
  EXPECT_EQ(ui::menu_current_item(n), 0);
  ui::push_ui_sequence(std::vector<int16_t>{6, 'k'}.data(), 2);
  (void)ui::run_ui_command();
  EXPECT_EQ(ui::menu_current_item(n), 1);
}

TEST(MenuEngine, AnUnavailableItemIsDrawnInItsColourAndCannotBeChosen) {
  DesktopHarness h;
  sys::MenuTree tree;
  tree.number = kTestMenu;
  sys::MenuTable top;
  top.items = {item("Open", 0, "o", 39600), item("Locked", 0, "l", 39601, true)};
  tree.tables = {top};
  put_menu(kTestMenu, tree);
  enter_main();
  const int n = open_menu(kTestMenu);
  const Cell locked = row_cell(n, 1);
  EXPECT_EQ(h.attr_at(locked.col, locked.row), colour_entry(ui::kMenuColourUnavailable));
  ui::menu_goto_item(n, 1, 1);
  EXPECT_EQ(h.attr_at(locked.col, locked.row), colour_entry(ui::kMenuColourCurrentUnavailable));
  ui::ui_state().menu_tag_text = "untouched";
  const int16_t focus = ui::ui_focus();
  EXPECT_EQ(run_codes({1}), 7);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(ui::ui_state().menu_tag_text, "untouched");
  EXPECT_EQ(ui::ui_focus(), focus);
  EXPECT_EQ(ui::ui_frame_depth(), n);
  // The available one is chosen: its tag goes to the buffer, result 6.
  ui::menu_goto_item(n, 0, 1);
  EXPECT_EQ(run_codes({1}), 6);
  const std::string& tag = ui::ui_state().menu_tag_text;
  ASSERT_EQ(tag.size(), 2u);
  EXPECT_EQ(uint8_t(tag[0]) | uint8_t(tag[1]) << 8, 39600);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusWorkspace);
}

TEST(MenuEngine, TheLooksAndTheFatalErrorsOfTheCodes) {
  DesktopHarness h;
  enter_main();
  const Cell view{4, 0};  // in "View", the Main bar's default item, after its hot letter
  const uint8_t lit = colour_entry(ui::kMenuColourCurrent);
  EXPECT_EQ(run_codes({9}), 7);
  EXPECT_EQ(h.attr_at(view.col, view.row), lit);
  EXPECT_EQ(h.row_text(h.rows() - 1).substr(0, 27), "Show a table on the desktop");
  (void)run_codes({11});
  EXPECT_NE(h.attr_at(view.col, view.row), lit);
  EXPECT_TRUE(ui::menu_frame(1).inactive);
  (void)run_codes({12});  // at the bar as 11
  EXPECT_TRUE(h.fatal_errors().empty());
  (void)run_codes({10});
  ASSERT_FALSE(h.fatal_errors().empty());
  EXPECT_TRUE(h.find_text(ui::kFatalNoMenu).found()) << h.snapshot();
  // A code with its word on a dialog takes the word too and does nothing.
  ASSERT_GT(ui::frame_push(), 1);
  ui::ui_frame(ui::ui_frame_depth()).kind = ui::kFrameDialog;
  ui::push_ui_sequence(std::vector<int16_t>{8, 3, 13}.data(), 3);
  (void)ui::run_ui_command();
  EXPECT_EQ(queued(), std::vector<int>{13});
  EXPECT_EQ(h.internal_errors(), std::vector<int>{ui::kInternalNotAMenuFrame});
  ui::close_ui_frames_to(1);
  (void)run_codes({15});  // not a menu code: a beep
  EXPECT_GE(h.beeps(), 1);
}

TEST(MenuEngine, TheFullLineStylesBarIsBlankUntilItHasTheKeys) {
  DesktopHarness h;
  sys::window_startup_windows();
  ui::set_ui_mode(3);  // FULLSCREEN: menus on one line at the top
  ASSERT_EQ(ui::menu_style(), 2);
  ui::show_mode_menu(kMain);  // an empty desktop: the bar has the keys
  EXPECT_EQ(h.row_text(0).substr(0, 12), "\u2261 View Ask");  // items from column 0
  (void)run_codes({11});
  EXPECT_EQ(h.row_text(0), std::string(80, ' '));
  (void)run_codes({9});
  EXPECT_EQ(h.row_text(0).substr(0, 12), "\u2261 View Ask");
  // Down in this style only beeps.
  const int beeps = h.beeps();
  ui::set_ui_focus(ui::kFocusMenuOwned);
  (void)run_codes({4});
  EXPECT_EQ(h.beeps(), beeps + 1);
}

// F10, then the keys through the real engine; the event the mode gets back.
TEST(MenuEngine, KeysMoveAcrossTheBarsPullDownsAndChooseAnItem) {
  DesktopHarness h;
  enter_main();
  ui::set_ui_focus(ui::kFocusWorkspace);
  (void)ui::return_to_main_menu();
  for (int k : {kRight, kRight, kDown}) h.key_code(k);  // Report, opened
  (void)ui::next_ui_event();
  ASSERT_EQ(ui::ui_frame_depth(), 2);
  EXPECT_EQ(ui::ui_frame(2).kind, ui::kFrameMenuBar);
  EXPECT_TRUE(h.find_text("Range output").found());
  // Right leaves the pull-down for Create (no pull-down of its own), Right
  // again opens Modify's at once.
  h.key_code(kRight);
  h.key_code(kRight);
  (void)ui::next_ui_event();
  EXPECT_EQ(ui::menu_current_item(1), 5);
  ASSERT_EQ(ui::ui_frame_depth(), 2);
  EXPECT_TRUE(h.find_text("Restructure").found()) << h.snapshot();
  EXPECT_FALSE(h.find_text("Range output").found());
  // Left from Modify's pull-down comes back onto Create, where nothing opens.
  h.key_code(kLeft);
  (void)ui::next_ui_event();
  EXPECT_EQ(ui::menu_current_item(1), 4);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  // Home and End on the bar, then Down into Modify and a hot key deeper:
  // MultiEntry's submenu, and Enter on its Entry item.
  for (int k : {kRight, kDown, int('m'), int('e'), kEnter}) h.key_code(k);
  EXPECT_EQ(ui::next_ui_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventMessage);
  EXPECT_EQ(ui::current_choice(), 410);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusWorkspace);
  (void)kUp, (void)kF10, (void)kEsc;
}

// The hit testing's view of the menus: a press on a bar item opens its
// pull-down, a press on an item moves the highlight there.
TEST(MenuEngine, APressOnTheBarOpensAnItemsPullDownAndAPressOnAnItemMovesToIt) {
  DesktopHarness h;
  enter_main();
  const test_support::CellPos report = h.find_text("Report");
  ASSERT_TRUE(report.found());
  EXPECT_EQ(ui::menu_item_at(1, report.col + 5, 0), 3);
  EXPECT_EQ(ui::menu_item_at(1, report.col + 6, 0), -1);  // the blank after it
  EXPECT_EQ(ui::menu_item_at(1, report.col, 1), -1);      // below the bar
  ui::menu_bar_click(report.col + 2);
  (void)run_codes({});
  ASSERT_EQ(ui::ui_frame_depth(), 2) << h.snapshot();
  EXPECT_EQ(ui::menu_current_item(1), 3);
  EXPECT_EQ(ui::menu_frame_of_window(ui::ui_frame(2).window), 2);
  const test_support::CellPos local = h.find_text("Local printer");
  ASSERT_TRUE(local.found()) << h.snapshot();
  EXPECT_EQ(ui::menu_item_at(2, local.col, local.row), 4);
  EXPECT_EQ(ui::menu_item_at(2, local.col - 2, local.row), -1);      // the border
  EXPECT_EQ(ui::menu_item_at(2, local.col, local.row - 2), -1);      // the separator
  ui::menu_item_at_mouse(ui::ui_frame(2).window, local.col, local.row);
  (void)run_codes({});
  EXPECT_EQ(ui::menu_current_item(2), 4);
  EXPECT_EQ(h.row_text(h.rows() - 1).substr(0, 28), "Print to the local printer  ");
  // A press on the bar item whose pull-down is open keeps it, with the
  // highlight back on its default item; a press on another opens that one's.
  ui::menu_bar_click(report.col);
  (void)run_codes({});
  EXPECT_EQ(ui::ui_frame_depth(), 2);
  EXPECT_EQ(ui::menu_current_item(2), ui::menu_frame(2).default_item);
  ui::menu_bar_click(h.find_text("Modify").col);
  (void)run_codes({});
  EXPECT_EQ(ui::menu_current_item(1), 5);
  EXPECT_TRUE(h.find_text("Restructure").found()) << h.snapshot();
  EXPECT_FALSE(h.find_text("Local printer").found());
}

TEST(MenuEngine, AProgramsBarSwapsWithTheSystemsAndItsItemsChangeByTag) {
  DesktopHarness h;
  enter_main();
  sys::MenuTree tree;
  tree.number = ui::kProgramBarMenu;
  sys::MenuTable file;
  file.items = {item("Save", 0, "s", 1), item("Quit", 0, "q", 2)};
  file.items[0].tag_text = "save";
  file.items[1].tag_text = "quit";
  sys::MenuTable top;
  top.items = {item("File", 0, "f", -1, false, 0), item("Run", 0, "r", 3)};
  top.items[1].tag_text = "run";
  tree.tables = {file, top};
  ASSERT_TRUE(ui::load_program_menu(ui::kProgramBarMenu, sys::menu_resource_encode(tree)));

  ui::show_program_menu_bar();
  // The system's bar stays in frame 1 until the program waits on its own.
  EXPECT_EQ(ui::ui_frame(1).menu_number, 1);
  EXPECT_EQ(ui::ui_engine().zir_ui_active, 0);
  ui::use_program_menu_bar(1);
  EXPECT_EQ(ui::ui_frame(1).menu_number, ui::kProgramBarMenu);
  EXPECT_EQ(ui::ui_frame(1).level_owned, 0);
  EXPECT_EQ(ui::ui_engine().zir_ui_active, 1);
  EXPECT_EQ(ui::desktop_loop().bar_menu_number, ui::kProgramBarMenu);
  EXPECT_TRUE(h.find_text("File Run").found()) << h.snapshot();

  std::vector<int> path;
  int table = -1, at = -1;
  ASSERT_TRUE(ui::program_menu_tag_search(ui::kProgramBarMenu, "quit", &path, &table, &at));
  EXPECT_EQ(path, (std::vector<int>{0, 1}));
  EXPECT_EQ(table, 0);
  EXPECT_EQ(at, 1);

  const std::vector<uint8_t> before = *ui::menu_resource(ui::kProgramBarMenu);
  EXPECT_EQ(ui::enable_menu_item_by_tag("nope"), -1);
  EXPECT_EQ(ui::disable_menu_item_by_tag("nope"), -1);
  EXPECT_EQ(*ui::menu_resource(ui::kProgramBarMenu), before);
  EXPECT_EQ(ui::disable_menu_item_by_tag("run"), 0);
  sys::MenuItem it;
  ASSERT_TRUE(ui::menu_frame_item(1, 1, &it));
  EXPECT_TRUE(it.unavailable);
  const int run_col = h.find_text("Run").col;
  EXPECT_EQ(h.attr_at(run_col, 0), colour_entry(ui::kMenuColourUnavailable));
  EXPECT_EQ(ui::enable_menu_item_by_tag("run"), 0);
  ASSERT_TRUE(ui::menu_frame_item(1, 1, &it));
  EXPECT_FALSE(it.unavailable);

  // A key of the menu's own hot-key list ends the choice at once (result
  // 8) with the current item's tag; other keys become menu codes.
  ui::menu_engine().infos[ui::kProgramBarMenu].hot_keys = {-60};  // F2
  ui::menu_highlight_item(1, 1, 1);
  sys::keyboard_state().current = sys::event_key(0x3C00, -60, 0);
  EXPECT_EQ(ui::menu_key(), 8);
  EXPECT_EQ(ui::ui_engine().menu_last_key, -60);
  EXPECT_EQ(ui::ui_state().menu_tag_text.substr(2), "run");
  EXPECT_TRUE(queued().empty());
  sys::keyboard_state().current = sys::event_key(0x1372, 'r', 0);
  EXPECT_EQ(ui::menu_key(), 0);
  EXPECT_EQ(queued(), (std::vector<int>{6, 'r'}));

  // Choosing by tag walks the path: the bar item, opened, then the item.
  ui::use_system_menu_bar(1);
  ui::program_menu_select_item("quit");
  EXPECT_EQ(ui::ui_frame(1).menu_number, ui::kProgramBarMenu);
  EXPECT_EQ(ui::ui_engine().ui_direct_input, 1);
  EXPECT_EQ(queued(), (std::vector<int>{69, 7, 0, 1, 8, 1, 16}));
  ui::program_menu_select_item("nope");
  EXPECT_TRUE(queued().empty());

  ui::use_system_menu_bar(1);
  EXPECT_EQ(ui::ui_frame(1).menu_number, 1);
  EXPECT_EQ(ui::ui_engine().zir_ui_active, 0);
  ui::discard_program_menu(0);
  EXPECT_EQ(ui::menu_resource(ui::kProgramBarMenu), nullptr);
  EXPECT_EQ(ui::enable_menu_item_by_tag("run"), -1);
}

TEST(MenuEngine, SnapshotsOfTheMainBarAndAnOpenPullDownWithItsHelpLine) {
  DesktopHarness h;
  sys::system_state().startup.interface_mode = kMain;
  h.key_code(kF10);
  h.run_desktop();
  EXPECT_EQ(h.row_text(h.rows() - 1).substr(0, 27), "Show a table on the desktop");
  test_support::expect_snapshot(h.snapshot(), "ui/fixtures/menu_main_bar.txt");

  DesktopHarness opened;
  sys::system_state().startup.interface_mode = kMain;
  for (int k : {kF10, kRight, kRight, kDown, kDown, kDown}) opened.key_code(k);
  opened.run_desktop();
  EXPECT_EQ(opened.row_text(opened.rows() - 1).substr(0, 23), "Choose the printer port");
  test_support::expect_snapshot(opened.snapshot(), "ui/fixtures/menu_report_pulldown.txt");
}

}  // namespace
