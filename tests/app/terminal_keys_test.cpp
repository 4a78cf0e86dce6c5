// tests/app/terminal_keys_test.cpp: the program in a real terminal (a tmux
// pane): the desktop comes up with its sign-on box and the mode's status name
// and takes the keys a terminal sends without ending. Skipped where tmux is
// missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/demo_tables.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

class TerminalKeys : public ::testing::Test {
 public:
  void SetUp() override {
    if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
    fs::create_directory(tmp_.path() / "private");
    fs::copy_file(DUV_CNF_PATH, tmp_.path() / "DUVUVAV.CNF");
    ASSERT_TRUE(pane_.start(tmp_.path().string(), std::string("DUVUVAVPRIVATE=private '") + DUV_PROGRAM_PATH + "'"));
    ASSERT_TRUE(pane_.wait_for("IDE")) << pane();
  }
  std::string pane() const { return pane_.text(); }
  bool wait_for(const std::string& text) const { return pane_.wait_for(text); }
  void send(const char* key) const { pane_.send(key); }

  test_support::TempDir tmp_;
  test_support::TmuxPane pane_;
};

TEST_F(TerminalKeys, DesktopTakesTheTerminalsKeys) {
  EXPECT_TRUE(wait_for("Duvuvav")) << pane();  // the sign-on box
  for (const char* k : {"C-Up", "Up", "F1", "F10", "M-x", "a", "Enter", "Escape", "S-F1", "C-F5", "BTab"}) send(k);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Still the desktop: the program neither ended (the pane would show the
  // shell's sleep, then close) nor lost its status line.
  EXPECT_NE(pane().find("IDE"), std::string::npos) << pane();
  EXPECT_NE(pane().find("\xE2\x94\x82"), std::string::npos) << pane();  // the status name's bars
}

}  // namespace

namespace {

// A message the window menu raises stays on the screen while the program
// waits for the next key (the fetch makes IDLE events meanwhile), and goes
// with that key.
TEST_F(TerminalKeys, TheEmptyWindowListsMessageStaysUntilTheNextKey) {
  ASSERT_TRUE(wait_for("Duvuvav")) << pane();
  for (const char* k : {"F10", "Left", "Enter"}) send(k);
  ASSERT_TRUE(wait_for("Window list...")) << pane();
  send("w");
  ASSERT_TRUE(wait_for("There is no window to choose")) << pane();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // many IDLE passes
  EXPECT_NE(pane().find("There is no window to choose"), std::string::npos) << pane();
  send("Down");
  ASSERT_TRUE(wait_for("Back to the menus")) << pane();
  EXPECT_EQ(pane().find("There is no window to choose"), std::string::npos) << pane();
}

}  // namespace

namespace {

// Keys typed ahead faster than the program reads them (a paste, a burst
// from the terminal) all arrive, in order, however many there are: the
// terminal holds them until the 15-key buffer has room.
// The demo tables, the desktop from the IDE's File menu, and CUSTOMER
// viewed from the "Table:" prompt's list.
void view_customers(TerminalKeys& t) {
  ASSERT_EQ(app::write_demo_tables(t.tmp_.path().string()), "");
  ASSERT_TRUE(t.wait_for("Duvuvav")) << t.pane();
  for (const char* k : {"F10", "Enter", "Up", "Up", "Enter"}) t.send(k);  // File > Desktop
  ASSERT_TRUE(t.wait_for("Main")) << t.pane();
  for (const char* k : {"F10", "Enter"}) t.send(k);  // View
  ASSERT_TRUE(t.wait_for("Table:")) << t.pane();
  for (const char* k : {"Tab", "Enter"}) t.send(k);  // CUSTOMER
  ASSERT_TRUE(t.wait_for("Harbour Supplies")) << t.pane();
}

TEST_F(TerminalKeys, ABurstOfTypedKeysLongerThanTheBufferLosesNone) {
  ASSERT_NO_FATAL_FAILURE(view_customers(*this));
  send("F9");
  ASSERT_TRUE(wait_for("Edit")) << pane();
  send("Right Right");
  // One burst: sixteen Backspaces empty "Harbour Supplies", 24 letters follow.
  std::string burst;
  for (int i = 0; i < 16; ++i) burst += "BSpace ";
  pane_.send(burst + "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_TRUE(wait_for("ABCDEFGHIJKLMNOPQRSTUVWX")) << pane();
  send("F2");
  ASSERT_TRUE(wait_for("Main")) << pane();
  std::ifstream in(tmp_.path() / "CUSTOMER.DB", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("ABCDEFGHIJKLMNOPQRSTUVWX"), std::string::npos);
  EXPECT_EQ(bytes.find("Harbour Supplies"), std::string::npos);
}

// Ctrl-Z is Zoom's key, not the terminal's suspend: its prompt comes up.
TEST_F(TerminalKeys, CtrlZReachesZoomInsteadOfSuspendingTheProgram) {
  ASSERT_NO_FATAL_FAILURE(view_customers(*this));
  send("Right Right C-z");
  EXPECT_TRUE(wait_for("Enter value (exact match or pattern) to search for.")) << pane();
  send("Escape");
}

// Every Edit session shows the record marker at the current field as soon
// as it starts, the second after a DO-IT! as the first.
TEST_F(TerminalKeys, EditShowsTheRecordMarkerAtOnceEverySession) {
  ASSERT_NO_FATAL_FAILURE(view_customers(*this));
  const std::string marked = "C101\xE2\x97\x84";  // the marker after the first field's value
  send("Right");
  for (int session = 1; session <= 2; ++session) {
    SCOPED_TRACE(session);
    send("F9");
    ASSERT_TRUE(wait_for("\xE2\x94\x82   Edit    \xE2\x94\x82")) << pane();
    EXPECT_TRUE(wait_for(marked)) << pane();
    send("F2");
    ASSERT_TRUE(wait_for("\xE2\x94\x82   Main    \xE2\x94\x82")) << pane();
  }
}

// The row of a styled capture that holds text, or "".
std::string styled_row(const std::string& styled, const std::string& text) {
  const size_t at = styled.find(text);
  if (at == std::string::npos) return "";
  const size_t start = styled.rfind('\n', at) + 1;  // npos + 1 is 0
  return styled.substr(start, styled.find('\n', at) - start);
}

// Zoom's flash reaches the terminal: the found field is drawn in colours of
// its own (an escape sequence right before its text) once the prompt has
// gone, then in the row's colours again.
TEST_F(TerminalKeys, ZoomFlashesTheFoundFieldOnTheTerminalAndDrawsItBack) {
  ASSERT_NO_FATAL_FAILURE(view_customers(*this));
  send("Right Right C-z");
  ASSERT_TRUE(wait_for("Enter value (exact match or pattern) to search for.")) << pane();
  pane_.send("Q u a y s i d e Space B o o k s");
  ASSERT_TRUE(wait_for("Quayside Books")) << pane();
  send("Enter");
  bool flashed = false, drawn_back = false;
  for (int i = 0; i < 200 && !drawn_back; ++i) {
    // The record's row in the view (the prompt's field names no C104).
    const std::string row = styled_row(pane_.styled_text(), "C104");
    if (row.find("mQuayside Books") != std::string::npos) flashed = true;
    else if (flashed && row.find("  Quayside Books") != std::string::npos) drawn_back = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(flashed) << pane_.styled_text();
  EXPECT_TRUE(drawn_back) << pane_.styled_text();
}

}  // namespace

namespace {

// The table prompt's list after a typed directory shows its current item in
// its own colours, and each key moves them at once.
TEST_F(TerminalKeys, TheListOfATypedDirectoryShowsItsCurrentItemAsKeysMoveIt) {
  const fs::path sub = tmp_.path() / "Sub Dir";
  ASSERT_EQ(app::write_demo_tables(tmp_.path().string()), "");
  fs::create_directory(sub);
  for (const char* f : {"NOTES.DB", "NOTES.MB", "ORDERS.DB", "ORDERS.PX"}) fs::copy_file(tmp_.path() / f, sub / f);
  ASSERT_TRUE(wait_for("Duvuvav")) << pane();
  for (const char* k : {"F10", "Enter", "Up", "Up", "Enter"}) send(k);  // File > Desktop
  ASSERT_TRUE(wait_for("Main")) << pane();
  for (const char* k : {"F10", "Enter"}) send(k);  // View
  ASSERT_TRUE(wait_for("Table:")) << pane();
  pane_.send("-l 'Sub Dir/'");
  send("Enter");
  ASSERT_TRUE(wait_for("ORDERS")) << pane();
  // The colours an item is drawn in: the escape sequences right before it.
  const auto colours = [&](const char* item) {
    const std::string row = styled_row(pane_.styled_text(), item);
    const size_t at = row.find(item);
    size_t from = at;
    for (size_t esc; from != std::string::npos && from > 0 && (esc = row.rfind('\x1b', from - 1)) != std::string::npos &&
                     row.find('m', esc) + 1 == from;)
      from = esc;
    return at == std::string::npos ? std::string() : row.substr(from, at - from);
  };
  const std::string current = colours("NOTES"), other = colours("ORDERS");
  EXPECT_NE(current, other) << pane_.styled_text();
  send("Down");
  bool moved = false;
  for (int i = 0; i < 100 && !moved; ++i) {
    moved = colours("ORDERS") == current && colours("NOTES") == other;
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(moved) << pane_.styled_text();
  send("Escape");
}

}  // namespace
