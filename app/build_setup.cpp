// app/build_setup.cpp: a build named on the command line (app/build_setup.h).
#include "app/build_setup.h"

#include <cstdio>

#include "compiler/build_compile.h"
#include "compiler/compiler_state.h"
#include "compiler/rkc.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "system/cnf.h"
#include "system/messages.h"
#include "system/startup.h"

namespace app {

namespace {

constexpr unsigned kBuildStampOffset = 212;  // parameter word 53
constexpr unsigned kFileNodesOffset = 136;   // parameter word 34: the project's file nodes

// The run-time libraries: the directories of <PROGRAM>, else PATH, then the
// working directory at start-up, then the program's own directory.
std::vector<std::string> runtime_directories() {
  std::vector<std::string> dirs;
  const char* list = platform::env_value(sys::program_name());
  add_path_list(list ? list : platform::env_value("PATH"), &dirs);
  dirs.push_back(platform::current_directory());
  dirs.push_back(own_directory());
  return dirs;
}

int print_message(int n, std::initializer_list<std::string_view> texts) {
  platform::console_line(sys::message_format(n, texts));
  return 0;
}

}  // namespace

// From the kernel: argv[0] may be a bare name found on PATH or a relative path.
std::string own_directory() {
  const std::string path = platform::own_executable_path();
  return path.substr(0, path.size() - platform::path_file_part(path).size());
}

void add_path_list(const char* list, std::vector<std::string>* dirs) {
  if (!list) return;
  bool more = true;
  for (size_t i = 0; more; ++i) {
    std::string d = platform::env_list_item(list, i, &more);
    if (!d.empty()) dirs->push_back(d);
  }
}

void command_line_build_setup() {
  compiler::CompilerState& cs = compiler::compiler_state();
  cs.show_msg = print_message;
  compiler::BuildState& b = cs.build;
  b.build_stamp = sys::param_word(kBuildStampOffset);
  b.file_nodes = sys::param_word(kFileNodesOffset);
  const char* check = platform::env_value("CHECKMEMORYFILE");
  b.check_memory_file = check && std::string(check) == "1";
  b.runtime_dirs = runtime_directories();
  // The statement compiler turns a script into its object unit.
  b.compile_source = compiler::compile_source_with_statements;
}

int run_command_line_build(const std::vector<std::string>& args, int* exit_code) {
  std::string out;
  const int parsed = compiler::rkc_parse_switches(args, &out);
  if (!compiler::compiler_state().build.rkc.any) return 0;
  std::fputs(out.c_str(), stdout);
  if (parsed != compiler::kRkcGoOn) {
    std::fflush(stdout);
    *exit_code = parsed;
    return 1;
  }
  command_line_build_setup();
  const int code = compiler::rkc_run();
  std::fflush(stdout);
  if (code == compiler::kExitFailed && !compiler::compiler_state().build.batch) return 2;
  *exit_code = code;
  return 1;
}

}  // namespace app
