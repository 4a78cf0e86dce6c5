// compiler/rkc.h: the command-line compiler RKC: its switches, its usage and
// help texts, and the run of the build it names. Switch table atop
// compiler/rkc.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/build_state.h"

namespace compiler {

constexpr int kRkcGoOn = -1;
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr char kInvalidSwitch[] = "Invalid switch -- ";
constexpr char kMissingProject[] = "Missing project or script";
constexpr char kFileDoesNotExist[] = "File doesn't exist";

// Parses the arguments after the program name into the build's switches, its
// sources and its project. kRkcGoOn when a build is to run; otherwise the
// exit code (0 after -H, 1 after a usage error or a project that could not be
// read), with what is to be printed in *out.
int rkc_parse_switches(const std::vector<std::string>& args, std::string* out);
// The switch word into the build settings.
void rkc_apply_switches();
// The build: the exit code (0 done, 1 failed, 101 names left for an outside
// link step). Never waits for a key.
int rkc_run();

std::string rkc_banner();
std::string rkc_help();
std::string rkc_usage_error(const std::string& message, const std::string& argument);

}  // namespace compiler
