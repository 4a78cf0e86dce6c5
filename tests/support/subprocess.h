// tests/support/subprocess.h: runs a program as a child process with a given
// command line, environment and working directory, and collects its console
// output and exit code. A run that takes longer than its limit is killed.
#pragma once
#include <string>
#include <vector>

namespace test_support {

struct RunRequest {
  std::string program;                // the file executed
  std::vector<std::string> argv;      // argv[0] included
  std::vector<std::string> env;       // "NAME=value" entries: the whole environment
  std::string cwd;                    // working directory of the child ("" = ours)
  int timeout_ms = 20000;
};

struct RunResult {
  int exit_code = -1;       // -1 when it did not exit normally
  int signal = 0;           // the signal that ended it, if any
  bool timed_out = false;
  bool started = false;     // false when fork or exec failed
  std::string out;          // standard output
  std::string err;          // standard error
};

RunResult run_program(const RunRequest& req);

// The start of a shell command that runs this test binary again for one of
// its child tests: the suite runs sharded, and a child that kept the shard
// settings might find its one test in another shard and run nothing.
inline constexpr const char* kChildTestEnv = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS ";

}  // namespace test_support
