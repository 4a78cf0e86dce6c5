// compiler/rkc.cpp: RKC's command line.
//
// Switches begin with "-" or "/" and are compared ignoring case; the system's
// own switches (resource file, settings, directories) are skipped with their
// values. The switch word:
//   bit  0     -A compile all (-M clears it)
//   bit  2     one script named on the command line
//   bits 3-5   output kind: -CD 0 .TLN (default), -CC 1 compile only,
//              -CX 2 .EXE, -CB 3 .EXE with .DLM, -CO 4 .DLM
//   bit  6     -B batch
//   bit  7     -LU<n>: a numbered run-time library
//   bits 8-14  -LL 0, -LS 1, -L2L 2, -L2S 3; with bit 7 the library number
// Values: -D dir (must exist), -K dir (kept), -X name (directory and
// extension dropped), attached or as the next argument. "@proj" names a
// project file; any other argument begins the script names, which take the
// rest of the line. The project is read once every switch is known, so
// "@proj -cx" reads it as an executable's project.
#include "compiler/rkc.h"

#include "compiler/build.h"
#include "compiler/compiler_state.h"
#include "compiler/linker.h"
#include "compiler/project.h"
#include "platform/paths.h"
#include "system/cnf.h"
#include "system/startup.h"

namespace compiler {

namespace {

constexpr uint16_t kBitAll = 0x01, kBitSingle = 0x04, kBitBatch = 0x40, kBitNumbered = 0x80;
constexpr uint16_t kKindMask = 0x38, kModelMask = 0x7F00;
constexpr int kKindShift = 3, kModelShift = 8;

// The banner and help lines: numbered texts with the indent each gets.
struct HelpLine {
  int text;
  int indent;
};
constexpr HelpLine kHelp[] = {{138, 0}, {139, 8}, {140, 8}, {159, 0}, {141, 6}, {142, 6}, {143, 6},
                              {144, 6}, {145, 6}, {146, 6}, {147, 6}, {148, 6}, {149, 6}, {150, 6},
                              {151, 6}, {152, 6}, {153, 6}, {154, 6}};

struct Parse {
  const std::vector<std::string>& args;
  size_t i = 0;
  std::string* out;
  std::string project;  // "@" argument, read after the switches
};

// The value of -D, -K, -X: attached, or the next argument.
bool switch_value(Parse& p, const std::string& arg, std::string* value) {
  if (arg.size() > 2) {
    *value = arg.substr(2);
    return true;
  }
  if (p.i + 1 >= p.args.size()) return false;
  *value = p.args[++p.i];
  return true;
}

bool model_switch(std::string_view rest, uint16_t* word) {
  static constexpr const char* kModels[] = {"L", "S", "2L", "2S"};
  for (uint16_t m = 0; m < 4; ++m) {
    if (rest == kModels[m]) {
      *word = uint16_t((*word & ~(kModelMask | kBitNumbered)) | (m << kModelShift));
      return true;
    }
  }
  if (rest.size() < 2 || rest[0] != 'U') return false;
  unsigned n = 0;
  for (char c : rest.substr(1)) {
    if (c < '0' || c > '9') return false;
    n = (n * 10 + unsigned(c - '0')) & 0xFFFF;
  }
  *word = uint16_t((*word & ~kModelMask) | kBitNumbered | ((n & 0x7F) << kModelShift));
  return true;
}

// One RKC switch; false for an invalid one.
bool rkc_switch(Parse& p, const std::string& arg) {
  RkcSwitches& s = compiler_state().build.rkc;
  const std::string up = platform::upper_case(arg);
  const std::string rest = up.substr(2);
  switch (up.size() > 1 ? up[1] : 0) {
    case 'A': if (!rest.empty()) return false; s.word |= kBitAll; return true;
    case 'M': if (!rest.empty()) return false; s.word &= uint16_t(~kBitAll); return true;
    case 'B': if (!rest.empty()) return false; s.word |= kBitBatch; return true;
    case 'C': {
      static constexpr char kKinds[] = {'D', 'C', 'X', 'B', 'O'};
      for (uint16_t k = 0; k < 5; ++k)
        if (rest.size() == 1 && rest[0] == kKinds[k]) {
          s.word = uint16_t((s.word & ~kKindMask) | (k << kKindShift));
          return true;
        }
      return false;
    }
    case 'D': {
      std::string dir;
      if (!switch_value(p, arg, &dir) || !platform::is_directory(dir)) return false;
      if (dir.back() != '/' && dir.back() != '\\') dir += '/';
      s.out_dir = dir;
      return true;
    }
    case 'K': return switch_value(p, arg, &s.keep_dir);
    case 'X': {
      std::string name;
      if (!switch_value(p, arg, &name)) return false;
      s.out_name = std::string(platform::path_base_name(name));
      return !s.out_name.empty();
    }
    case 'L': return model_switch(rest, &s.word);
    default: return false;
  }
}

bool has_extension(const std::string& name) { return !platform::path_extension(name).empty(); }

int usage(Parse& p, const std::string& message, const std::string& arg) {
  *p.out = rkc_usage_error(message, arg);
  return kExitFailed;
}

}  // namespace

std::string rkc_banner() { return sys::numbered_text(134) + "\n" + sys::numbered_text(135) + "\n"; }

std::string rkc_help() {
  std::string out = rkc_banner();
  for (const HelpLine& h : kHelp) out += std::string(size_t(h.indent), ' ') + sys::numbered_text(h.text) + "\n";
  return out;
}

std::string rkc_usage_error(const std::string& message, const std::string& argument) {
  return rkc_banner() + message + " " + argument + "\nType RKC -h for help\n";
}

int rkc_parse_switches(const std::vector<std::string>& args, std::string* out) {
  BuildState& b = compiler_state().build;
  b.rkc = RkcSwitches{};
  b.project = ProjectRecord{};
  out->clear();
  Parse p{args, 0, out, {}};
  for (; p.i < args.size(); ++p.i) {
    const std::string& a = args[p.i];
    if (a.size() > 1 && (a[0] == '-' || a[0] == '/')) {
      if (const int kind = sys::is_known_switch(a)) {
        if (kind == 2) ++p.i;
        continue;
      }
      b.rkc.any = true;
      if (platform::upper_case(a) == "-H" || platform::upper_case(a) == "/H") {
        *out = rkc_help();
        return kExitOk;
      }
      if (!rkc_switch(p, a)) return usage(p, kInvalidSwitch, a);
      continue;
    }
    b.rkc.any = true;
    if (a.size() > 1 && a[0] == '@') {
      p.project = a.substr(1);
      continue;
    }
    // Script names take the rest of the line.
    if (p.i + 1 == args.size()) {
      const std::string name = has_extension(a) ? a : a + ".SC";
      if (!platform::path_exists(name)) return usage(p, kFileDoesNotExist, name);
      b.rkc.word |= kBitSingle;
      b.rkc.sources = {platform::full_path(name)};
      break;
    }
    for (; p.i < args.size(); ++p.i) {
      const std::string& n = args[p.i];
      if (!n.empty() && (n[0] == '-' || n[0] == '/')) return usage(p, kInvalidSwitch, n);
      b.rkc.sources.push_back(platform::full_path(has_extension(n) ? n : n + ".SC"));
    }
    break;
  }
  if (!b.rkc.any) return usage(p, kMissingProject, "");
  rkc_apply_switches();
  if (!p.project.empty() && b.rkc.sources.empty()) {
    // The message was shown; a project that cannot be read ends RKC.
    if (!project_read(p.project, b.kind, b.file_nodes, &b.project)) return kExitFailed;
    b.sources = b.project.scripts;
    return kRkcGoOn;
  }
  if (b.rkc.sources.empty()) return usage(p, kMissingProject, "");
  b.sources = b.rkc.sources;
  return kRkcGoOn;
}

void rkc_apply_switches() {
  BuildState& b = compiler_state().build;
  const uint16_t w = b.rkc.word;
  b.compile_all = w & kBitAll;
  b.batch = w & kBitBatch;
  b.single = w & kBitSingle;
  b.kind = uint8_t((w & kKindMask) >> kKindShift);
}

int rkc_run() {
  std::vector<std::string> externals;
  const bool ok = compile_all_ide(&externals);
  if (!externals.empty()) return kExitExternals;
  return ok ? kExitOk : kExitFailed;
}

}  // namespace compiler
