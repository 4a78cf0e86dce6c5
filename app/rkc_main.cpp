// app/rkc_main.cpp: the command-line compiler RKC: finds the resource file
// for its messages and build stamp, parses the command line, runs the build
// and ends with its exit code (0 done, 1 failed or a usage error, 101 names
// left for an outside link step). All output goes to standard output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/build_setup.h"
#include "compiler/rkc.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "system/cnf.h"
#include "system/messages.h"
#include "system/startup.h"

namespace {

constexpr char kResourceFile[] = "DUVUVAV.CNF";

// The -F directory, the current directory, DUVUVAVCNF (or PATH), then the
// directory RKC was installed in.
std::string find_resource_file() {
  std::vector<std::string> dirs;
  if (const char* f = sys::switch_value("F", true)) dirs.push_back(f);
  dirs.push_back(".");
  const char* list = platform::env_value("DUVUVAVCNF");
  app::add_path_list(list ? list : platform::env_value("PATH"), &dirs);
  dirs.push_back(app::own_directory());
  for (const std::string& d : dirs) {
    const std::string candidate = (d.empty() ? std::string(".") : d) + "/" + kResourceFile;
    if (platform::path_exists(candidate) && !platform::is_directory(candidate)) return candidate;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  platform::save_arguments(argc, argv);
  const std::string cnf = find_resource_file();
  if (cnf.empty() || !sys::cnf_open(cnf).ok() || !sys::cnf_load_tables(0).ok()) {
    std::printf("Cannot open file : %s\n", cnf.empty() ? kResourceFile : cnf.c_str());
    return compiler::kExitFailed;
  }
  app::command_line_build_setup();

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  int code = compiler::rkc_parse_switches(args, &out);
  std::fputs(out.c_str(), stdout);
  if (code == compiler::kRkcGoOn) code = compiler::rkc_run();
  std::fflush(stdout);
  return code;
}
