// tests/system/window_attributes_test.cpp: style numbers, attribute set and
// get round trips, type codes and kind numbers, kind tests, list_index_of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "tests/support/command_line.h"
#include "tests/system/window_fixture.h"

namespace {

// Attributes are set and read here against a known colour table. The fixture puts three distinct
// bytes into the configuration record and a default attribute into the window state, so that an
// expected colour can be traced to its source. Windows come from create_window, are changed
// through setters or directly in their descriptor, and are read back through get_window_attributes
// or that same descriptor. All of this lives in the shared system state, so the base set-up has to
// run before the bytes are put in. The list_index_of test at the end needs no window state and
// uses no fixture.
class Attributes : public window_test::Kernel {
 protected:
  void SetUp() override {
    window_test::Kernel::SetUp();
    uint8_t* cfg = sys::system_state().cnf.config_record;
    cfg[27] = 0x27;
    cfg[28] = 0x28;
    cfg[29] = 0x29;
    window_test::ws().default_attr = 0x07;
  }
};

TEST_F(Attributes, StyleNumbers) {
  struct Case {
    int n;
    uint8_t attr;
  };
  // Styles 1, 4 and 5 give record bytes 28, 29 and 27; 2, 3, 6 and 7 are the default and those
  // bytes with bit 80h set, so 3 is 0x28 | 0x80 = 0xA8. Higher numbers wrap by seven: 8 acts as 1
  // and 9 as 2, while 14 leaves remainder 0 and falls to the default, although 7 itself gives
  // 0xA7.
  const Case cases[] = {{1, 0x28}, {2, 0x87}, {3, 0xA8}, {4, 0x29}, {5, 0x27}, {6, 0xA9}, {7, 0xA7},
                        {0, 0x07}, {-3, 0x07}, {8, 0x28}, {9, 0x87}, {14, 0x07}, {15, 0x28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(sys::style_attribute(c.n), c.attr);
  }
}

TEST_F(Attributes, SettersAnswerOneOnlyWhenTheValueChanged) {
  int16_t w = sys::create_window(5, 5, 30, 10, 10, 10, sys::kKindTable, 0, "Tab", "", true);
  ASSERT_GE(w, 0);
  using Setter = int (*)(int, int);
  const Setter setters[] = {sys::set_window_canclose, sys::set_window_canmaximize, sys::set_window_canmove,
                            sys::set_window_canresize, sys::set_window_hasshadow, sys::set_window_margin,
                            sys::set_window_shown};
  // The first answer is thrown away because it depends on the value the window was created with;
  // only from a known 0 are the answers 0, 1, 0 certain.
  for (Setter s : setters) {
    (void)s(w, 0);  // from whatever the kind gave
    EXPECT_EQ(s(w, 0), 0);
    EXPECT_EQ(s(w, 1), 1);
    EXPECT_EQ(s(w, 1), 0);
  }
  sys::WindowAttributes a;
  ASSERT_EQ(sys::get_window_attributes(&a, w), 0);
  EXPECT_EQ(a.canclose, 1);
  EXPECT_EQ(a.canmaximize, 1);
  EXPECT_EQ(a.canmove, 1);
  EXPECT_EQ(a.canresize, 1);
  EXPECT_EQ(a.hasshadow, 1);
  EXPECT_EQ(a.margin, 1);
  EXPECT_EQ(a.canvas, 1);
  EXPECT_EQ(std::string(a.title), "Tab");
  // A range below 1 is stored as 1. Starting from 7 the first call is a change; the second answers
  // 0 although 0 or -5 was passed, so the comparison is with the corrected value.
  for (int32_t bad : {0, -5}) {
    SCOPED_TRACE(bad);
    window_test::desc(w).hscroll_range = 7;
    EXPECT_EQ(sys::set_window_hscroll_range(w, bad), 1);
    EXPECT_EQ(window_test::desc(w).hscroll_range, 1);
    EXPECT_EQ(sys::set_window_hscroll_range(w, bad), 0);
  }
  EXPECT_EQ(sys::set_window_vscroll_range(w, 40), 1);
  EXPECT_EQ(window_test::desc(w).vscroll_range, 40);
  EXPECT_EQ(sys::set_window_scroll_row(w, 100000), 1);
  EXPECT_EQ(sys::set_window_scroll_row(w, 100000), 0);
  // The descriptor keeps the resolved attribute, not the style number: 4 becomes 0x29, and setting
  // 0x29 directly afterwards changes nothing.
  EXPECT_EQ(sys::set_window_style_number(w, 4), 0);
  EXPECT_EQ(window_test::desc(w).a.style, 0x29);
  EXPECT_EQ(sys::set_window_style(w, 0x29), 0);
}

TEST_F(Attributes, ScriptWindowReportsItsCanvasAndNoEcho) {
  int16_t w = sys::create_window(5, 5, 30, 10, 0, 0, sys::kKindScript, 0, "Script", "", true);
  ASSERT_GE(w, 0);
  sys::WindowDescriptor& d = window_test::desc(w);
  // Echo is forced on in the descriptor to show that the report gives 0 for a script window
  // regardless. 33 and 77 match no size given at creation, so they can only come from the canvas
  // fields.
  d.a.echo = 1;
  d.canvas_inner_height = 33;
  d.canvas_inner_width = 77;
  sys::WindowAttributes a;
  ASSERT_EQ(sys::get_window_attributes(&a, w), 0);
  EXPECT_EQ(a.echo, 0);
  EXPECT_EQ(a.canvasheight, 33);
  EXPECT_EQ(a.canvaswidth, 77);
  EXPECT_EQ(std::string(a.title), "Script");
  EXPECT_EQ(a.origincol, 5);
  char buf[10];
  sys::window_title_text(w, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), "Script");
  // The size includes the terminating zero, so four bytes hold three characters.
  sys::window_title_text(w, buf, 4);
  EXPECT_EQ(std::string(buf), "Scr");
}

TEST_F(Attributes, InvalidSlotsAreInternalError833) {
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  sys::system_state().handlers.developer_mode = true;
  sys::WindowAttributes a;
  EXPECT_EQ(sys::get_window_attributes(&a, 1), -1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "internal error 833, see mqerr.txt, pelik");
}

TEST_F(Attributes, TypeCodesAndKindNumbers) {
  int16_t q = sys::create_window(5, 5, 30, 10, 0, 0, sys::kKindTable, 0, "", "", true);
  int16_t z = sys::create_window(5, 5, 30, 10, 0, 0, sys::kKindDialog, 0, "", "", true);
  int16_t y = sys::create_window(5, 5, 30, 10, 0, 0, sys::kKindMemo, 0, "", "", true);
  ASSERT_GE(q, 0);
  ASSERT_GE(z, 0);
  ASSERT_GE(y, 0);
  EXPECT_EQ(sys::window_kind_number(q), 0);
  EXPECT_EQ(sys::window_kind_number(z), 15);
  EXPECT_EQ(sys::window_kind_number(y), 8);
  EXPECT_EQ(sys::window_type_code(q), 8);
  EXPECT_EQ(sys::window_type_code(z), 32);
  EXPECT_EQ(sys::window_type_code(3), 40);  // the menu bar line
  // Slot 3 has a type code but no kind number: asking for the kind gives -1 and a message box.
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  EXPECT_EQ(sys::window_kind_number(3), -1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "Invalid window handle, pelik");
}

TEST_F(Attributes, KindTests) {
  struct Case {
    uint8_t kind;
    int script, image, data, editor, groupable, view;
  };
  // In these rows an image kind is also a data kind, but W is data without being an image, and no
  // editor kind is a data kind. T is the one editor that cannot be grouped.
  const Case cases[] = {
      {'Q', 0, 1, 1, 0, 1, 0}, {'R', 0, 1, 1, 0, 1, 0}, {'S', 0, 0, 0, 1, 1, 1}, {'T', 0, 0, 0, 1, 0, 0},
      {'U', 1, 0, 0, 0, 0, 0}, {'W', 0, 0, 1, 0, 1, 1}, {'X', 0, 1, 1, 0, 1, 1}, {'Y', 0, 0, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(char(c.kind));
    int16_t w = sys::create_window(5, 5, 30, 10, 0, 0, c.kind, 0, "", "", true);
    ASSERT_GE(w, 0);
    EXPECT_EQ(sys::is_script_window(w), c.script);
    EXPECT_EQ(sys::is_image_window(w), c.image);
    EXPECT_EQ(sys::is_data_window(w), c.data);
    EXPECT_EQ(sys::is_editor_window(w), c.editor);
    EXPECT_EQ(sys::is_groupable_kind(w), c.groupable);
    EXPECT_EQ(sys::is_view_kind(w), c.view);
    EXPECT_EQ(sys::is_user_window(w), 1);
    sys::destroy_window(w, false);
    // The test on a destroyed slot tells most for U, the only kind that answered 1 before.
    EXPECT_EQ(sys::is_script_window(w), 0);
  }
  // The accepted modes are not one unbroken range: 131 lies between 130 and 136 and is refused.
  EXPECT_EQ(sys::is_table_view_mode(130), 1);
  EXPECT_EQ(sys::is_table_view_mode(131), 0);
  EXPECT_EQ(sys::is_table_view_mode(136), 1);
  EXPECT_EQ(sys::is_menu_kind('*'), 0);
  EXPECT_EQ(sys::is_listed_menu_kind('*'), 1);
  EXPECT_EQ(sys::frame_follows_layout('T'), 1);
  EXPECT_EQ(sys::frame_follows_layout('Q'), 0);
  EXPECT_EQ(sys::frame_follows_layout(0), 0);
}

TEST(ListIndexOf, WildcardAndCount) {
  // Element 0 is the count and entries are numbered from 1, so 0 means not found. The -1 entry
  // matches any value: 99 stops there at 2, while 10 is found before it at 1.
  const std::vector<int16_t> list{3, 10, -1, 20};
  EXPECT_EQ(sys::list_index_of(list, 99), 2);
  EXPECT_EQ(sys::list_index_of(list, 10), 1);
  EXPECT_EQ(sys::list_index_of({2, 10, 20, 30}, 30), 0);  // past the count
  EXPECT_EQ(sys::list_index_of({2, 10, 20}, 20), 2);
  EXPECT_EQ(sys::list_index_of({}, 1), 0);
  EXPECT_EQ(sys::list_index_of({0}, 1), 0);
  EXPECT_EQ(sys::list_index_of({9, 5}, 5), 1);  // a count past the list's end
}

}  // namespace
