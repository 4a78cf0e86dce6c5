// tests/storage/share_member.h: one sharing member (the share driver) in a
// process of its own, stepped by a test through its standard input.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace share_test {

namespace fs = std::filesystem;

// One member process; commands answer "= <int>".
class Member {
 public:
  Member() {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::execl(DUV_SHARE_DRIVER, DUV_SHARE_DRIVER, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~Member() {
    if (pid_ > 0) {
      (void)send_only("quit");
      ::close(in_);
      ::close(out_);
      int st;
      ::waitpid(pid_, &st, 0);
    }
  }
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;

  bool send_only(const std::string& cmd) {
    std::string line = cmd + "\n";
    return ::write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // The answer to the last command sent; a member that stops answering
  // within a minute fails the test instead of hanging it.
  int answer() { return answer_within(60000, true); }
  // The same within timeout_ms; a silent one is a failure only when must.
  int answer_within(int timeout_ms, bool must) {
    std::string line;
    char c;
    for (;;) {
      struct pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0 || ::read(out_, &c, 1) != 1) {
        if (must) ADD_FAILURE() << "member did not answer";
        return -424242;
      }
      if (c == '\n') break;
      line += c;
    }
    EXPECT_EQ(line.rfind("= ", 0), 0u) << line;
    return std::stoi(line.substr(2));
  }
  int send(const std::string& cmd) { return send_only(cmd) ? answer() : -424242; }
  void kill_hard() {
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
    ::close(in_);
    ::close(out_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

// Members on one shared data directory, one SYSTEM directory and a private
// directory each.
class SharedDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "sys");
    fs::create_directories(dir.path() / "data");
  }
  std::string sys() const { return (dir.path() / "sys").string() + "/"; }
  std::string data() const { return (dir.path() / "data").string() + "/"; }
  std::string table(const std::string& name) const { return data() + name + ".DB"; }
  // A new member, joined, with its own private directory and the shared
  // directory as its working directory: its session number in *session.
  std::unique_ptr<Member> join(int* session = nullptr, bool work = true) {
    auto m = std::make_unique<Member>();
    std::string priv = (dir.path() / ("p" + std::to_string(++members))).string() + "/";
    fs::create_directories(priv);
    int s = m->send("setup " + sys() + " " + priv + " user" + std::to_string(members));
    EXPECT_GT(s, 0);
    if (session) *session = s;
    if (work) {
      EXPECT_EQ(m->send("work " + data()), 0);
    }
    return m;
  }
  test_support::TempDir dir;
  int members = 0;
};

}  // namespace share_test
