// tests/app/terminal_end_test.cpp: the program on a terminal of its own (a
// pseudo terminal): however it ends (a start-up error after the screen was
// taken, a second run on the same private directory, SIGTERM or SIGHUP while
// it waits for keys) the terminal gets back the modes it had before, and an
// orderly end leaves no work file and no lock entry behind. While it waits
// for keys it sleeps, and a key or a signal wakes it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/share/net_file.h"
#include "tests/app/run_support.h"
#include "tests/support/pty_run.h"
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"
#include "ui/desktop_loop.h"

namespace {

namespace fs = std::filesystem;
using test_support::PtyRun;

constexpr int kWaitMs = 15000;

std::vector<std::string> terminal_env(const test_support::TempDir& dir, const std::vector<std::string>& more) {
  std::vector<std::string> env = {"TERM=xterm", "HOME=" + dir.path().string(), "PATH=/usr/bin:/bin"};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Runs the program on a new terminal until it ends by itself.
PtyRun run_to_end(const test_support::TempDir& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
  PtyRun run;
  std::vector<std::string> argv = {DUV_PROGRAM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_TRUE(test_support::pty_start(&run, DUV_PROGRAM_PATH, argv, terminal_env(dir, env), dir.path().string()));
  EXPECT_TRUE(test_support::pty_wait_exit(&run, kWaitMs)) << run.output;
  return run;
}

struct StartupErrorCase {
  const char* what;
  const char* program_bytes;  // written to NOPE.DLM; null: no such file
  const char* shown;          // the start of the text the user reads
};

TEST(TerminalEnd, StartupErrorAfterTheScreenWasTakenGivesTheTerminalBack) {
  const StartupErrorCase cases[] = {
      {"the program file is missing", nullptr, "Cannot open file : "},
      {"the program file is damaged", "not a program at all", "The program file cannot be opened or read."},
  };
  for (const StartupErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    fs::create_directory(tmp.path() / "private");
    app_test::build_cnf_with_mode(tmp.path(), 2);
    if (c.program_bytes) std::ofstream(tmp.path() / "NOPE.DLM") << c.program_bytes;
    PtyRun run = run_to_end(tmp, {"NOPE"}, {"DUVUVAVPRIVATE=private"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
    EXPECT_TRUE(test_support::same_terminal_modes(test_support::pty_modes(run), run.before));
    test_support::pty_close(&run);
  }
}

// A shared set-up: a SYSTEM directory and a network type, so that a run
// claims its private directory and takes entries in the lock files.
struct SharedDirs {
  test_support::TempDir tmp;
  fs::path work() const { return tmp.path() / "work"; }
  fs::path system() const { return tmp.path() / "system"; }
  fs::path priv() const { return tmp.path() / "private"; }
  SharedDirs() {
    fs::create_directory(work());
    fs::create_directory(system());
    fs::create_directory(priv());
    fs::copy_file(DUV_CNF_PATH, work() / "DUVUVAV.CNF");
  }
  std::vector<std::string> env() const {
    return {"DUVUVAVPRIVATE=" + priv().string(), "DUVUVAVSYSTEM=" + system().string(), "DUVUVAVNETCODE=1",
            "DUVUVAVUSERNAME=tester"};
  }
  bool start(PtyRun* run) const {
    return test_support::pty_start(run, DUV_PROGRAM_PATH, {DUV_PROGRAM_PATH}, terminal_env(tmp, env()),
                                   work().string());
  }
};

// The members the network control file holds: its slots in use with a session.
int net_members(const fs::path& net) {
  std::ifstream in(net, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  namespace share = storage::share;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  share::NetHeader h;
  if (!share::net_header_decode(p, uint32_t(bytes.size()), &h)) return -1;
  int members = 0;
  for (int i = 0; i < h.slot_count; ++i) {
    share::NetSlot slot;
    share::net_slot_decode(p + share::kNetHeaderSize + share::kNetSlotSize * i, &slot);
    if (slot.session != 0) ++members;
  }
  return members;
}

// Every file under the set-up's directories with its bytes, by its path below them.
std::map<std::string, std::string> contents(const SharedDirs& dirs) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dirs.tmp.path())) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out[fs::relative(e.path(), dirs.tmp.path()).string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return out;
}

// What an orderly end leaves behind: the same set-up run without a
// terminal, whose scripted input is used up at once.
std::map<std::string, std::string> after_orderly_end() {
  SharedDirs dirs;
  test_support::RunRequest spec;
  spec.program = DUV_PROGRAM_PATH;
  spec.argv = {DUV_PROGRAM_PATH};
  spec.env = terminal_env(dirs.tmp, dirs.env());
  spec.env.insert(spec.env.end(), {"DUVSCREEN=headless", "DUVKEYS="});
  spec.cwd = dirs.work().string();
  const test_support::RunResult r = test_support::run_program(spec);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(ui::kInputEndedText), std::string::npos) << r.out;
  return contents(dirs);
}

int files_in(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

TEST(TerminalEnd, TermAndHangUpEndInOrder) {
  const std::map<std::string, std::string> orderly_end = after_orderly_end();
  ASSERT_EQ(orderly_end.count("private/ZOVODODE.LCK"), 0u);
  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo == SIGTERM ? "SIGTERM" : "SIGHUP");
    SharedDirs dirs;
    PtyRun run;
    ASSERT_TRUE(dirs.start(&run));
    // The desktop shows the mode's status name once it waits for keys.
    ASSERT_TRUE(test_support::pty_wait_for(&run, "IDE", kWaitMs)) << run.output;
    // While it runs: its work file and directory lock are in the private
    // directory, and it is a member of the network.
    EXPECT_GT(files_in(dirs.priv()), 0);
    EXPECT_EQ(net_members(dirs.system() / "ZOVODODE.NET"), 1);
    ASSERT_EQ(::kill(run.pid, signo), 0);
    ASSERT_TRUE(test_support::pty_wait_exit(&run, kWaitMs)) << run.output;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(files_in(dirs.priv()), 0);
    EXPECT_EQ(net_members(dirs.system() / "ZOVODODE.NET"), 0);
    EXPECT_TRUE(contents(dirs) == orderly_end) << "the lock files differ from those of an orderly end";
    EXPECT_TRUE(test_support::same_terminal_modes(test_support::pty_modes(run), run.before));
    test_support::pty_close(&run);
  }
}

// The times the process gave up the processor of its own accord: each wake
// of a sleep that ends by its time counts one.
long voluntary_switches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// A shared run left alone on its desktop (the network refresh at its
// default interval of 3 s) sleeps through a second: a fetch that woke every
// 10 ms would give up the processor about a hundred times in it. A key is
// then acted on at once, and SIGTERM still ends the sleeping run in order.
TEST(TerminalEnd, AnIdleDesktopSleepsUntilAKeyOrASignal) {
  SharedDirs dirs;
  PtyRun run;
  ASSERT_TRUE(dirs.start(&run));
  ASSERT_TRUE(test_support::pty_wait_for(&run, "IDE", kWaitMs)) << run.output;
  const long before = voluntary_switches(run.pid);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long woke = voluntary_switches(run.pid) - before;
  EXPECT_LT(woke, 10) << "wake-ups in one idle second";
  ASSERT_EQ(::write(run.master, "\x1b[21~", 5), 5);  // F10: the bar's first item and its help
  EXPECT_TRUE(test_support::pty_wait_for(&run, "New, open and save scripts", kWaitMs)) << run.output;
  ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
  ASSERT_TRUE(test_support::pty_wait_exit(&run, kWaitMs)) << run.output;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(files_in(dirs.priv()), 0);
  test_support::pty_close(&run);
}

// The child has not ended (it is no zombie yet); it is not reaped here.
bool still_running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A script that never reads a key: one loops without end, one sleeps for
// half a minute. An end request still ends the run in order, at once:
// long before the sleep is over, and the loop at all.
TEST(TerminalEnd, TermEndsAScriptThatLoopsOrSleeps) {
  struct BusyCase {
    const char* what;
    const char* source;
  };
  const BusyCase cases[] = {
      {"an endless loop", "i = 0\nWHILE TRUE\n  i = i + 1\nENDWHILE\n"},
      {"a long sleep", "SLEEP 30000\nRETURN 1\n"},
  };
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    std::ofstream(tmp.path() / "busy.sc") << c.source;
    const test_support::RunResult built = app_test::run_rkc(tmp, {"-co", "busy.sc"});
    ASSERT_EQ(built.exit_code, 0) << built.out;
    fs::create_directory(tmp.path() / "private");
    app_test::write_cnf_with_mode(tmp.path(), 2);
    PtyRun run;
    ASSERT_TRUE(test_support::pty_start(&run, DUV_PROGRAM_PATH, {DUV_PROGRAM_PATH, "busy"},
                                        terminal_env(tmp, {"DUVUVAVPRIVATE=private"}), tmp.path().string()));
    // The work file is made just before the script starts.
    for (int waited = 0; files_in(tmp.path() / "private") == 0 && waited < kWaitMs; waited += 20) ::usleep(20000);
    ASSERT_GT(files_in(tmp.path() / "private"), 0) << run.output;
    (void)test_support::pty_wait_for(&run, "no such text", 300);
    ASSERT_TRUE(still_running(run.pid)) << "the script ended by itself: " << run.output;
    ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
    // Bounded well below the sleep's 30 seconds, with room for a loaded machine.
    ASSERT_TRUE(test_support::pty_wait_exit(&run, 5000)) << run.output;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(files_in(tmp.path() / "private"), 0) << "work files are removed";
    EXPECT_TRUE(test_support::same_terminal_modes(test_support::pty_modes(run), run.before));
    test_support::pty_close(&run);
  }
}

TEST(TerminalEnd, SecondRunOnTheSamePrivateDirectoryGivesTheTerminalBack) {
  SharedDirs dirs;
  PtyRun first;
  ASSERT_TRUE(dirs.start(&first));
  ASSERT_TRUE(test_support::pty_wait_for(&first, "IDE", kWaitMs)) << first.output;
  PtyRun second;
  ASSERT_TRUE(dirs.start(&second));
  ASSERT_TRUE(test_support::pty_wait_exit(&second, kWaitMs)) << second.output;
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_NE(second.output.find("The private directory cannot be used."), std::string::npos) << second.output;
  EXPECT_TRUE(test_support::same_terminal_modes(test_support::pty_modes(second), second.before));
  test_support::pty_close(&second);
  test_support::pty_close(&first);
}

}  // namespace
