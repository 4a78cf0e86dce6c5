// platform/screen.cpp: the in-memory screen device and its driver operations.
// Cells are stored as video memory held them: row-major (character,
// attribute) pairs. A run continues onto the next row and stops at the end of
// the screen, so no operation writes outside the cells.
#include "platform/screen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/platform_state.h"

namespace platform {

namespace {

// The cell index of (col, row), or -1 when the start lies off the screen.
int cell_index(const CellScreen& s, int col, int row) {
  // Checked against the rows of the current mode, not the array's 50: row 30 is off a 25-row
  // screen.
  if (col < 0 || row < 0 || col >= kScreenCols || row >= s.rows) return -1;
  return row * kScreenCols + col;
}

// How many of count cells from index fit before the end of the screen.
int run_length(const CellScreen& s, int index, int count) {
  // Takes the -1 of cell_index as an empty run, so callers can chain the two without a test of
  // their own.
  if (index < 0 || count <= 0) return 0;
  // With 25 rows, a run of 10 from column 79 of row 24 starts at index 1999 and is cut to 2000 -
  // 1999 = 1 cell.
  return std::min(count, s.rows * kScreenCols - index);
}

// Marks each row the run touches: 10 cells from index 75 end at 84, so rows 0 and 1 become dirty.
// An empty run returns first, as its index may be -1, and is not counted as a write.
void mark_dirty(CellScreen& s, int index, int n) {
  if (n <= 0) return;
  for (int r = index / kScreenCols; r <= (index + n - 1) / kScreenCols; ++r) s.dirty[r] = true;
  s.write_ops++;
  s.cells_written += uint64_t(n);
}

void store(CellScreen& s, int index, uint8_t ch, uint8_t attr) {
  s.cells[index * 2] = ch;
  s.cells[index * 2 + 1] = attr;
}

}  // namespace

CellScreen& screen() { return platform_state().screen.screen; }
VideoConfig screen_video_config() { return platform_state().screen.video; }
void screen_set_video_config(VideoConfig v) { platform_state().screen.video = v; }

void screen_set_mode(CellScreen& s, int lines_code) {
  // Set before the final mark_dirty, which uses the new row count. Codes not named here give 25
  // rows.
  s.rows = lines_code == 2 ? 43 : (lines_code == 3 || lines_code == 4) ? 50 : 25;
  // Blanks all 50 rows, including those below a shorter mode, so no old text remains there.
  for (int i = 0; i < kScreenMaxRows * kScreenCols; ++i) store(s, i, ' ', 7);
  s.info.param0 = uint8_t(lines_code);
  s.info.param1 = uint8_t(lines_code);
  s.info.cols = kScreenCols;
  s.info.rows = uint16_t(s.rows);
  s.cursor_col = s.cursor_row = 0;
  mark_dirty(s, 0, s.rows * kScreenCols);
}

void screen_write_counted(CellScreen& s, int col, int row, uint8_t attr, const char* text, int len) {
  int at = cell_index(s, col, row);
  int n = run_length(s, at, len);
  // Bytes are stored as they come: a newline or other control code fills a cell and does not move
  // the position.
  for (int i = 0; i < n; ++i) store(s, at + i, uint8_t(text[i]), attr);
  mark_dirty(s, at, n);
}

void screen_write_text(CellScreen& s, int col, int row, uint8_t attr, const char* text) {
  screen_write_counted(s, col, row, attr, text, int(std::strlen(text)));
}

void screen_put_cell(CellScreen& s, int col, int row, uint8_t ch, uint8_t attr) {
  int at = cell_index(s, col, row);
  if (at < 0) return;
  store(s, at, ch, attr);
  mark_dirty(s, at, 1);
}

void screen_fill(CellScreen& s, int col, int row, uint8_t attr, uint8_t ch, int count) {
  int at = cell_index(s, col, row);
  int n = run_length(s, at, count);
  for (int i = 0; i < n; ++i) store(s, at + i, ch, attr);
  mark_dirty(s, at, n);
}

void screen_place_cursor(CellScreen& s, int col, int row) {
  // The position is stored unchecked and may lie off the screen; the terminal back end hides the
  // cursor then.
  s.cursor_col = col;
  s.cursor_row = row;
}

void screen_read_run(const CellScreen& s, int col, int row, int count, uint8_t* buf) {
  int at = cell_index(s, col, row);
  int n = run_length(s, at, count);
  // buf needs two bytes for each cell copied. Where the run is cut at the end of the screen, the
  // rest of buf is left untouched.
  if (n > 0) std::memcpy(buf, s.cells + at * 2, size_t(n) * 2);
}

void screen_write_run(CellScreen& s, int col, int row, int count, const uint8_t* buf) {
  int at = cell_index(s, col, row);
  int n = run_length(s, at, count);
  if (n > 0) std::memcpy(s.cells + at * 2, buf, size_t(n) * 2);
  mark_dirty(s, at, n);
}

void screen_write_split(CellScreen& s, int col, int row, const uint8_t* attrs, const uint8_t* chars,
                        int count) {
  int at = cell_index(s, col, row);
  int n = run_length(s, at, count);
  // Both arrays are indexed from the start of the run, and only the n cells that fit are read from
  // them.
  for (int i = 0; i < n; ++i) store(s, at + i, chars[i], attrs[i]);
  mark_dirty(s, at, n);
}

void screen_set_cursor_shape(CellScreen& s, int start, int end) {
  s.cursor_start = start;
  s.cursor_end = end;
}

// Only the one bit of the start line decides; the end line plays no part.
bool screen_cursor_visible(const CellScreen& s) { return (s.cursor_start & kCursorHiddenStart) == 0; }

uint8_t screen_char_at(const CellScreen& s, int col, int row) {
  int at = cell_index(s, col, row);
  // The 0 for a position off the screen looks the same as a stored character 0.
  return at < 0 ? 0 : s.cells[at * 2];
}

uint8_t screen_attr_at(const CellScreen& s, int col, int row) {
  int at = cell_index(s, col, row);
  return at < 0 ? 0 : s.cells[at * 2 + 1];
}

std::string screen_dump_text(const CellScreen& s) {
  std::string out;
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) out += screen_cp437_utf8(screen_char_at(s, c, r));
    out += '\n';
  }
  return out;
}

// The headless back end shows nothing: tests read the cells themselves.
namespace {
Status headless_open(CellScreen&) { return {}; }
// Clears the flags of all 50 rows, whatever the mode.
void headless_present(CellScreen& s) { std::fill(std::begin(s.dirty), std::end(s.dirty), false); }
void headless_close(CellScreen&) {}
constexpr ScreenBackend kHeadless{"headless", headless_open, headless_present, headless_close};
}  // namespace

const ScreenBackend& screen_headless_backend() { return kHeadless; }

const ScreenBackend* screen_backend_by_name(std::string_view name) {
  auto same = [&](std::string_view want) {
    // The lengths must match before std::equal runs, since it reads as many characters from want
    // as name has.
    return name.size() == want.size() &&
           std::equal(name.begin(), name.end(), want.begin(),
                      [](char a, char b) { return std::tolower(uint8_t(a)) == b; });
  };
  if (same("headless")) return &screen_headless_backend();
  if (same("terminal")) return &screen_terminal_backend();
  return nullptr;
}

Status screen_open(const ScreenBackend& b) {
  ScreenDevice& d = platform_state().screen;
  // The old back end is closed before the new one opens, even when both are the same.
  screen_close();
  // The cells survive a change of back end, so the new one has to send them in full.
  d.shown_valid = false;
  if (Status st = b.open(d.screen); !st.ok()) {
    // Assigned without calling its open, which does nothing. The caller still gets the failure,
    // but later presents have a back end.
    d.backend = &kHeadless;
    return st;
  }
  d.backend = &b;
  return {};
}

void screen_close() {
  ScreenDevice& d = platform_state().screen;
  if (d.backend) d.backend->close(d.screen);
  // With no back end, a second close and any present do nothing.
  d.backend = nullptr;
}

void screen_present() {
  ScreenDevice& d = platform_state().screen;
  if (d.backend) d.backend->present(d.screen);
}

}  // namespace platform
