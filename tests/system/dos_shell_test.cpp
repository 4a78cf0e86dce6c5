// Leaving for a shell or a program and coming back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/process_run.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "system/dos_shell.h"
#include "system/handlers.h"
#include "system/system_state.h"
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"
#include "tests/system/system_fixture.h"

namespace {

// The tests leave for a shell or a program through shell_to_dos and check its result, the messages
// shown, and that the screen and terminal are taken back. Replaced hooks report into one shared
// Seen, reached through seen() because they are lambdas without captures. Later tests cover the
// real terminal, with a second copy of this program inside tmux, and Ctrl-C during a run. The odd
// starting retval makes a missing set_retval call show up.
struct Seen {
  std::vector<std::string> messages;
  int retval = 12345;
  std::string row0_during_run;
  int terminal_leaves = 0, terminal_enters = 0;
};
Seen& seen() {
  static Seen s;
  return s;
}

std::string row_text(int row) {
  std::string s;
  // Trailing blanks and zero cells are cut below, so an untouched row and a row of spaces both
  // read as "".
  for (int c = 0; c < platform::kScreenCols; ++c) s += char(platform::screen_char_at(platform::screen(), c, row));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

class Shell : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    seen() = Seen{};
    // The reset comes before the hooks are installed, so that it cannot undo them.
    sys::dos_shell_reset();
    sys::ShellOps& ops = sys::dos_shell_state().ops;
    ops.show_message = [](std::string_view t) { seen().messages.emplace_back(t); };
    ops.set_retval = [](int v) { seen().retval = v; };
    ops.terminal_leave = [] { ++seen().terminal_leaves; };
    ops.terminal_enter = [] { ++seen().terminal_enters; };
    platform::screen_write_text(platform::screen(), 3, 5, 0x1E, "desktop text");
    // Taken after the sample text is written; screen_unchanged compares the cells with this copy
    // byte for byte, so a test that draws on the screen itself cannot use it.
    std::memcpy(before_, platform::screen().cells, sizeof before_);
  }
  bool screen_unchanged() const { return std::memcmp(before_, platform::screen().cells, sizeof before_) == 0; }
  uint8_t before_[sizeof platform::CellScreen::cells];
};

TEST_F(Shell, ExitStatusBecomesTheResult) {
  struct Case {
    bool no_shell;
    const char* command;
    int result;
  };
  // The first field chooses between a command given to the shell and a program started directly
  // from its split words. In the last row the shell kills itself and has no exit status; the
  // signal number is then subtracted from kRunSignalBase.
  const Case cases[] = {
      {false, "exit 3", 3},
      {false, "true", 0},
      {false, "exit 255", 255},
      {true, "sh -c \"exit 5\"", 5},
      {true, "false", 1},
      {false, "kill -9 $$", platform::kRunSignalBase - 9},
  };
  for (const Case& c : cases) {
    // Starts the counts afresh, so that the single leave and the single enter expected below
    // belong to this command alone.
    seen() = Seen{};
    EXPECT_EQ(sys::shell_to_dos(0, false, false, c.no_shell, c.command), c.result) << c.command;
    EXPECT_EQ(seen().retval, c.result) << c.command;
    EXPECT_TRUE(seen().messages.empty()) << c.command;
    EXPECT_EQ(seen().terminal_leaves, 1) << c.command;
    EXPECT_EQ(seen().terminal_enters, 1) << c.command;
    EXPECT_TRUE(screen_unchanged()) << c.command;
  }
}

TEST_F(Shell, MissingProgramIsReportedAndTheDesktopComesBack) {
  // Started directly on purpose: with a shell in between, the shell itself would start and give
  // its own exit status for the unknown name.
  EXPECT_EQ(sys::shell_to_dos(0, false, false, true, "no-such-program-here arg"), -1);
  EXPECT_EQ(seen().retval, -1);
  ASSERT_EQ(seen().messages.size(), 1u);
  EXPECT_EQ(seen().messages[0], "Path or file not found");
  EXPECT_TRUE(screen_unchanged());
}

TEST_F(Shell, CommandLineLongerThan127IsRefused) {
  // Six characters and 121 blanks make 127. The blanks do not change what the command does, so the
  // one added below is refused for length alone.
  std::string ok = "exit 4" + std::string(121, ' ');
  ASSERT_EQ(ok.size(), 127u);
  EXPECT_EQ(sys::shell_to_dos(0, false, false, false, ok), 4);
  EXPECT_TRUE(seen().messages.empty());
  // The limit holds for both ways of starting.
  for (bool no_shell : {false, true}) {
    seen() = Seen{};
    EXPECT_EQ(sys::shell_to_dos(0, false, false, no_shell, ok + " "), -1);
    ASSERT_EQ(seen().messages.size(), 1u);
    EXPECT_EQ(seen().messages[0], "Arguments list exceeds 128 bytes");
  }
}

TEST_F(Shell, DirectProgramsNeverSeeShellSyntax) {
  test_support::TempDir dir;
  test_support::ChangeDir cd(dir.path());
  // A shell would read this as two commands and make a file "a". Started directly, the program
  // gets "a;b" as one argument and makes one file of that name.
  EXPECT_EQ(sys::shell_to_dos(0, true, true, true, "touch a;b"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a;b"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "b"));
}

TEST_F(Shell, OpenFilesAreNotInherited) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  // Copied to a fixed high number, so that the command text can name it. dup2 leaves close-on-exec
  // off on the copy, so nothing but the code that starts the child can keep it from being
  // inherited.
  int high = dup2(fd, 57);
  ASSERT_EQ(high, 57);
  // The command gives 9 if descriptor 57 is open in the child and 0 if not.
  EXPECT_EQ(sys::shell_to_dos(0, false, false, false, "test -e /proc/self/fd/57 && exit 9 || exit 0"), 0);
  close(high);
  close(fd);
}

TEST_F(Shell, WorkingDirectoryIsSelectedAgain) {
  test_support::TempDir dir;
  test_support::ChangeDir cd(dir.path());
  std::filesystem::path start = std::filesystem::current_path();
  sys::dos_shell_state().ops.run_command = [](std::string_view) {
    EXPECT_EQ(chdir("/"), 0);  // as a user inside the shell would
    return platform::RunOutcome{};
  };
  EXPECT_EQ(sys::shell_to_dos(0, false, false, false, "cd /"), 0);
  EXPECT_EQ(std::filesystem::current_path(), start);
}

TEST_F(Shell, InteractiveShellShowsTheWarningOnAClearedScreen) {
  struct Case {
    int pause;
    bool keep_screen, no_restore;
    const char* command;
    const char* row0;
  };
  const char* warning = "WARNING! Do not delete or edit Duvuvav objects, or load RAM-resident programs.";
  // The warning needs the interpreter's name in either case, no pause and a screen that is not
  // kept. Changing one of these conditions, as the last three rows do, leaves row 0 empty.
  const Case cases[] = {
      {0, false, false, "command.com", warning},
      {0, false, false, "COMMAND.COM", warning},
      {5, false, false, "command.com", ""},
      {0, true, false, "command.com", ""},
      {0, false, false, "exit 0", ""},
  };
  for (const Case& c : cases) {
    sys::ShellOps& ops = sys::dos_shell_state().ops;
    // Row 0 is sampled inside the hooks, since the old screen is back by the time shell_to_dos
    // returns. Both hooks do it, so a case is measured whichever of them is used.
    ops.run_shell = [] {
      seen().row0_during_run = row_text(0);
      return platform::RunOutcome{};
    };
    ops.run_command = [](std::string_view) {
      seen().row0_during_run = row_text(0);
      return platform::RunOutcome{};
    };
    // Keeps the case with a pause of 5 from really waiting.
    ops.sleep_ms = [](int) {};
    // Blanks row 0 before each case, so that an expected "" cannot be spoilt by what an earlier
    // case left there.
    platform::screen_fill(platform::screen(), 0, 0, 7, ' ', platform::kScreenCols);
    seen() = Seen{};
    EXPECT_EQ(sys::shell_to_dos(c.pause, c.keep_screen, c.no_restore, false, c.command), 0) << c.command;
    EXPECT_EQ(seen().row0_during_run, c.row0) << c.command << c.pause << c.keep_screen;
    if (std::strlen(c.row0) > 0) {
      EXPECT_EQ(row_text(1), "") << "restored afterwards";
    }
  }
  // The text written in SetUp must outlast all the cases, those that showed the warning included.
  std::string kept = row_text(5);
  EXPECT_NE(kept.find("desktop text"), std::string::npos);
}

TEST_F(Shell, NoCommandAndNoInterpreter) {
  sys::dos_shell_state().ops.shell_program = [] { return std::string(); };
  // An empty command asks for the interpreter itself. When none is named the call fails with a
  // message; the second half names one and expects a plain return with 0.
  EXPECT_EQ(sys::shell_to_dos(0, false, false, false, ""), -1);
  ASSERT_EQ(seen().messages.size(), 1u);
  EXPECT_EQ(seen().messages[0], "No passed command and command interpreter cannot be found");
  sys::dos_shell_state().ops.shell_program = [] { return std::string("/bin/sh"); };
  seen() = Seen{};
  EXPECT_EQ(sys::shell_to_dos(0, false, false, false, ""), 0);
  EXPECT_TRUE(seen().messages.empty());
}

TEST(SplitArguments, BlanksSeparateAndQuotesGroup) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  // Blanks and tabs separate words, however many there are. A quoted pair with nothing inside
  // still makes an empty word, while an empty command makes none; ";" and "|" are ordinary
  // characters here.
  const Case cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog   a\tb  ", {"prog", "a", "b"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a;b|c", {"prog", "a;b|c"}},
      {"", {}},
      {"prog \"\"", {"prog", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::process_split_arguments(c.command), c.words) << c.command;
}

}  // namespace

namespace {

bool terminal_is_cooked() {
  termios t{};
  // Needs both line input and echo. A descriptor 0 that is no terminal makes tcgetattr fail and
  // counts as not cooked.
  return tcgetattr(0, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

std::string read_text(const std::filesystem::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  // A file that cannot be opened reads as empty text, which the parent test reports as a child
  // without a result.
  if (!f) return "";
  std::string s;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The terminal side of TerminalIsHandedOverAndTakenBack: it runs inside a
// tmux window that test starts, and does nothing anywhere else.
TEST(ShellTerminal, ChildSide) {
  // The variable is the switch for this test and also names the file that the result goes to.
  const char* out = std::getenv("DUV_SHELL_CHILD_OUT");
  if (!out) GTEST_SKIP() << "only run inside the tmux window of TerminalIsHandedOverAndTakenBack";
  ASSERT_TRUE(platform::screen_open(platform::screen_terminal_backend()).ok());
  std::string result = terminal_is_cooked() ? "before=cooked" : "before=raw";
  sys::dos_shell_reset();
  sys::dos_shell_state().ops.show_message = nullptr;
  std::string during = std::string(out) + ".stty";
  // The command's stty reads the terminal it was handed, so its listing records the mode in force
  // during the run, between the two samples taken by terminal_is_cooked.
  int rc = sys::shell_to_dos(0, true, false, false, "stty -a > " + during);
  result += terminal_is_cooked() ? " after=cooked" : " after=raw";
  platform::screen_close();
  result += " rc=" + std::to_string(rc) + "\n" + read_text(during);
  // Written under another name, closed and then renamed: the parent polls for the final name, and
  // a rename within one directory makes the complete file appear at once.
  std::FILE* f = std::fopen((std::string(out) + ".tmp").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(result.data(), 1, result.size(), f);
  std::fclose(f);
  std::rename((std::string(out) + ".tmp").c_str(), out);
}

TEST(ShellTerminal, TerminalIsHandedOverAndTakenBack) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  test_support::TempDir dir;
  std::filesystem::path out = dir.path() / "result";
  // The process number gives this run its own tmux server, so kill-server below ends that one and
  // no other session.
  std::string server = "duvshell" + std::to_string(getpid());
  // The path of the running test program, which tmux starts again with a filter for ChildSide.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // tmux gets the whole command in double quotes, so the paths inside it are in single quotes. The
  // variable set here is what makes ChildSide run instead of skipping.
  std::string cmd = "tmux -L " + server + " new-session -d -x 80 -y 25 \"" + test_support::kChildTestEnv + "DUV_SHELL_CHILD_OUT='" + out.string() +
                    "' TERM=xterm '" + self + "' --gtest_filter=ShellTerminal.ChildSide\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Bounded: a child that hangs fails the test after twenty seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) usleep(100000);
  (void)std::system(("tmux -L " + server + " kill-server >/dev/null 2>&1").c_str());
  std::string got = read_text(out);
  ASSERT_FALSE(got.empty()) << "the child in tmux gave no result";
  // The first line holds the child's own samples: raw before, raw again after, and a command that
  // succeeded.
  EXPECT_EQ(got.substr(0, got.find('\n')), "before=raw after=raw rc=0");
  // While the shell command ran the terminal was in its normal mode.
  EXPECT_EQ(got.find("-icanon"), std::string::npos) << got;
  // stty writes a minus before a setting that is off, and "icanon" is also part of "-icanon"; the
  // search counts as proof only together with the one above.
  EXPECT_NE(got.find("icanon"), std::string::npos) << got;
  EXPECT_EQ(got.find("-echo "), std::string::npos) << got;
}

}  // namespace

// A Ctrl-C typed while the child runs goes to every process of the
// terminal's foreground group: the child here sends it to us itself.
TEST_F(Shell, CtrlCInTheChildLeavesNoBreakBehind) {
  struct Case {
    const char* what;
    bool no_shell;
    const char* command;
  };
  // In both rows $PPID is expanded by a shell that this process started, so the signal comes here.
  // In the second row the splitting leaves the text alone and the named sh expands it.
  const Case cases[] = {
      {"through the shell", false, "kill -INT $PPID; exit 0"},
      {"a program started directly", true, "sh -c \"kill -INT $PPID\""},
  };
  sys::install_system_handlers();
  ASSERT_TRUE(platform::signals_handler_is_ours(SIGINT));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round ends with a break raised on purpose, which has to be cleared before the next.
    sys::clear_ctrl_break();
    EXPECT_EQ(sys::shell_to_dos(0, false, false, c.no_shell, c.command), 0);
    // The signal that arrived during the run must leave neither the flag nor the pressed state
    // set, and the command's result is still 0.
    EXPECT_EQ(sys::ctrl_break_flag(), 0);
    EXPECT_EQ(sys::ctrl_break_pressed(), 0);
    // And the handlers are ours again: a Ctrl-C now is a break.
    EXPECT_TRUE(platform::signals_handler_is_ours(SIGINT));
    EXPECT_TRUE(platform::signals_handler_is_ours(SIGSEGV));
    ::raise(SIGINT);
    // raise returns after the handler has run, so the state can be read at once.
    EXPECT_EQ(sys::ctrl_break_pressed(), 1);
  }
  // Signal handlers belong to the whole process and would otherwise stay in place for the tests
  // that follow.
  platform::signals_restore_defaults();
}
