// app/rkc_main.cpp: the command-line compiler RKC: finds the resource file
// for its messages and build stamp, parses the command line, runs the build
// and ends with its exit code (0 done, 1 failed or a usage error, 101 names
// left for an outside link step). All output goes to standard output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/build_compile.h"
#include "compiler/compiler_state.h"
#include "compiler/rkc.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "system/cnf.h"
#include "system/messages.h"
#include "system/startup.h"

namespace {

constexpr unsigned kBuildStampOffset = 212;  // parameter word 53
constexpr unsigned kFileNodesOffset = 136;   // parameter word 34: the project's file nodes
constexpr char kResourceFile[] = "DUVUVAV.CNF";

// The running program's own directory, from the kernel (argv[0] may be a
// bare name found on PATH or a relative path).
std::string own_directory() {
  const std::string path = platform::own_executable_path();
  return path.substr(0, path.size() - platform::path_file_part(path).size());
}

void add_list(const char* list, std::vector<std::string>* dirs) {
  if (!list) return;
  bool more = true;
  for (size_t i = 0; more; ++i) {
    std::string d = platform::env_list_item(list, i, &more);
    if (!d.empty()) dirs->push_back(d);
  }
}

// The -F directory, the current directory, DUVUVAVCNF (or PATH), then the
// directory RKC was installed in.
std::string find_resource_file() {
  std::vector<std::string> dirs;
  if (const char* f = sys::switch_value("F", true)) dirs.push_back(f);
  dirs.push_back(".");
  const char* list = platform::env_value("DUVUVAVCNF");
  add_list(list ? list : platform::env_value("PATH"), &dirs);
  dirs.push_back(own_directory());
  for (const std::string& d : dirs) {
    const std::string candidate = (d.empty() ? std::string(".") : d) + "/" + kResourceFile;
    if (platform::path_exists(candidate) && !platform::is_directory(candidate)) return candidate;
  }
  return "";
}

// The run-time libraries: the directories of <PROGRAM> (RKC), else PATH,
// then the working directory at start-up, then RKC's own directory.
std::vector<std::string> runtime_directories() {
  std::vector<std::string> dirs;
  const char* list = platform::env_value(sys::program_name());
  add_list(list ? list : platform::env_value("PATH"), &dirs);
  dirs.push_back(platform::current_directory());
  dirs.push_back(own_directory());
  return dirs;
}

int print_message(int n, std::initializer_list<std::string_view> texts) {
  platform::console_line(sys::message_format(n, texts));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::save_arguments(argc, argv);
  const std::string cnf = find_resource_file();
  if (cnf.empty() || !sys::cnf_open(cnf).ok() || !sys::cnf_load_tables(0).ok()) {
    std::printf("Cannot open file : %s\n", cnf.empty() ? kResourceFile : cnf.c_str());
    return compiler::kExitFailed;
  }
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

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  int code = compiler::rkc_parse_switches(args, &out);
  std::fputs(out.c_str(), stdout);
  if (code == compiler::kRkcGoOn) code = compiler::rkc_run();
  std::fflush(stdout);
  return code;
}
