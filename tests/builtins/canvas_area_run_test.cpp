// tests/builtins/canvas_area_run_test.cpp: text areas, lines and boxes written
// by compiled scripts on the headless desktop, read back from the canvas.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/zir_cases.h"

namespace {

using test_support::ZirCase;

TEST(CanvasAreaRun, TextAreasFillOrOutlineTheirRectangle) {
  const ZirCase cases[] = {
      {"a fill repeats its text over the area", "PAINTCANVAS FILL \"ab\" 1, 2, 2, 5\n", {"", "  abab", "  abab"}},
      {"a border writes only the edges", "PAINTCANVAS BORDER FILL \"#\" 0, 0, 2, 3\n", {"####", "#  #", "####"}},
  };
  test_support::expect_zir_cases(cases);
}

TEST(CanvasAreaRun, ReversedCornersDrawTheSameBox) {
  const test_support::ZirRun in_order = test_support::run_zir_script("BOX SINGLE FROM 1, 2 TO 4, 9\n");
  const test_support::ZirRun reversed = test_support::run_zir_script("BOX SINGLE FROM 4, 9 TO 1, 2\n");
  ASSERT_TRUE(in_order.compiled) << in_order.compile_output;
  ASSERT_TRUE(reversed.compiled) << reversed.compile_output;
  EXPECT_EQ(in_order.canvas, reversed.canvas);
  // The box's cells: corners at the four places, edges between.
  ASSERT_GT(in_order.canvas.size(), 4u);
  EXPECT_EQ(in_order.canvas[0], "");
  EXPECT_EQ(in_order.canvas[1].size(), 10u);
  EXPECT_EQ(in_order.canvas[4].size(), 10u);
  EXPECT_EQ(in_order.canvas[2].substr(0, 3), "  " + in_order.canvas[2].substr(2, 1));
  EXPECT_NE(in_order.canvas[1][2], in_order.canvas[1][5]) << "a corner differs from the edge";
  EXPECT_EQ(in_order.canvas[1][5], in_order.canvas[4][5]) << "top and bottom edges";
  EXPECT_EQ(in_order.canvas[2][2], in_order.canvas[3][9]) << "the two sides";
  EXPECT_EQ(in_order.canvas[5], "");
}

TEST(CanvasAreaRun, AreaAndLinePositionsOutsideTheViewAreRefused) {
  const test_support::ZirRun probe = test_support::run_zir_script("? \"\"\n");
  ASSERT_TRUE(probe.compiled) << probe.compile_output;
  const std::string height = std::to_string(probe.canvas.size());
  const test_support::ZirErrorCase cases[] = {
      {"a text area whose first row is the view's height",
       "PAINTCANVAS FILL \"x\" " + height + ", 0, " + height + ", 3\n", "Report area error " + height + " 0 " + height},
      {"a line past the view's width", "BOX SINGLE FROM 0, 0 TO 0, 81\n", "Value 81 must lie between 0 and 80"},
  };
  test_support::expect_zir_error_cases(cases);
  // A line may end on the row and column just past the view: the kernel
  // clips what falls outside.
  const test_support::ZirRun edge = test_support::run_zir_script("BOX SINGLE FROM 0, 78 TO 0, 80\n");
  ASSERT_TRUE(edge.compiled) << edge.compile_output;
  EXPECT_EQ(edge.canvas.at(0).size(), 80u);
  EXPECT_EQ(edge.console.find("must lie between"), std::string::npos) << edge.console;
}

}  // namespace
