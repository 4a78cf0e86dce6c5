// compiler/build.cpp: the build loop. The error file's lines are atop
// compiler/build_report.cpp, the object format atop compiler/object_file.cpp.
//
// A build: the sources are measured (a stale or missing object means compile
// it), every stale source is compiled into its object (an error ends that
// source; the build goes on with the next and does not link), and the
// objects are linked when the output is older than they are. Every file goes
// to disk through a temporary name, so nothing half-written is ever taken as
// current. A build never waits for a key.
#include "compiler/build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "compiler/build_display.h"
#include "compiler/build_report.h"
#include "compiler/compiler_state.h"
#include "compiler/emit.h"
#include "compiler/link_exe.h"
#include "compiler/linker.h"
#include "compiler/output_file.h"
#include "platform/paths.h"

namespace compiler {

namespace {

BuildState& build() { return compiler_state().build; }

struct FileTime {
  bool exists = false;
  int64_t ns = 0;
  int64_t size = 0;
};

FileTime file_time(const std::string& name) {
  struct stat st;
  if (::stat(platform::resolve_path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, int64_t(st.st_size)};
}

// What a stand-alone executable adds to the link's measure beyond its
// run-time image.
constexpr int64_t kLinkMeasureExtra = 150000;

bool is_object_name(std::string_view name) { return platform::upper_case(platform::path_extension(name)) == "OB"; }

std::string upper_file_part(std::string_view path) { return platform::upper_case(platform::path_file_part(path)); }

int compile_one(const std::string& source) {
  BuildState& b = build();
  error_file_write("\nCompiling file: " + source + "\n");
  build_line("Compiling file: " + source);
  if (!platform::path_exists(source)) {
    build_error(kErrSourceNotOpened, source);
    return kErrSourceNotOpened;
  }
  if (!b.compile_source) {
    build_internal_error(kErrNotWired);
    return kErrNotWired;
  }
  ObjectFile unit;
  if (!b.compile_source(source, upper_file_part(source), &unit)) {
    b.error_seen = true;
    return -1;
  }
  unit.build_stamp = b.build_stamp;
  return write_object_file(source, unit);
}

bool link_sources(std::vector<std::string>* externals) {
  BuildState& b = build();
  LinkRequest r;
  for (const std::string& s : b.sources) r.objects.push_back(is_object_name(s) ? s : object_name_of(s));
  if (r.objects.empty()) return false;
  // The main procedure is the first script's own: its file name with the
  // extension the script has (a direct object stands for its .SC).
  std::string first = upper_file_part(b.sources.front());
  if (is_object_name(first)) first = std::string(platform::path_base_name(first)) + ".SC";
  r.main_name = first;
  r.kind = b.kind;
  r.project = b.project.read ? &b.project : nullptr;
  const std::string base = build_output_base();
  r.output = link_output_name(base, b.kind, 0, b.rkc.out_dir);
  if (b.kind == kKindExe || b.kind == kKindExeDlm) {
    const std::vector<std::string>& dirs = b.runtime_dirs;
    const std::string rt = link_runtime_library_name(b.rkc.word);
    r.runtime_library = link_find_library(dirs, rt);
    if (r.runtime_library.empty()) {
      build_error(kErrFileNotFound, rt);
      return false;
    }
    r.config_library = link_find_library(dirs, "KVC.LB");
    r.cnf_output = link_output_name(base, b.kind, 1, b.rkc.out_dir);
    if (b.kind == kKindExeDlm) r.dlm_output = link_output_name(base, b.kind, 4, b.rkc.out_dir);
  }
  r.build_stamp = b.build_stamp;
  r.dump = b.check_memory_file;
  // The link bar measures the objects read and, for an executable, the
  // run-time image it copies and its configuration.
  int64_t measure = int64_t(b.object_total);
  if (!r.runtime_library.empty()) measure += file_time(r.runtime_library).size + kLinkMeasureExtra;
  b.link_divisor = build_divisor(measure);
  build_line("Linking file(s)");
  LinkResult res;
  const int e = link_program(r, &res);
  b.current_file = r.output;
  *externals = res.externals;
  return e == 0;
}

}  // namespace

std::string object_name_of(std::string_view source) {
  const std::string_view file = platform::path_file_part(source);
  const size_t dot = file.rfind('.');
  const size_t cut = source.size() - file.size() + (dot == std::string_view::npos ? file.size() : dot);
  return std::string(source.substr(0, cut)) + ".OB";
}

std::string build_output_base() {
  const BuildState& b = build();
  std::string where;
  if (b.project.read) {
    where = b.project.path;
  } else if (!b.sources.empty()) {
    where = b.sources.front();
  }
  if (b.rkc.out_name.empty()) return where;
  const std::string_view file = platform::path_file_part(where);
  return where.substr(0, where.size() - file.size()) + b.rkc.out_name;
}

int64_t object_file_is_current(const std::string& name) {
  BuildState& b = build();
  const bool direct = is_object_name(name);
  FileTime src;
  std::string object = name;
  if (!direct) {
    src = file_time(name);
    if (!src.exists) return -1;
    object = object_name_of(name);
  }
  const FileTime obj = file_time(object);
  if (obj.exists && (direct || (!b.compile_all && obj.ns >= src.ns))) {
    std::vector<uint8_t> head;
    if (!input_read_head(object, kObjectStampBytes, &head)) {
      build_internal_error(kInternalObjectHead);
      return -1;
    }
    if (object_stamp_matches(head, b.build_stamp)) {
      b.newest_object_time = std::max<int64_t>(b.newest_object_time, obj.ns);
      b.object_total += uint64_t(obj.size);
      return 0;
    }
    if (direct) return -2;
  }
  if (direct) return -1;
  return std::max<int64_t>(src.size, 1);  // an empty script still has to be compiled
}

bool output_is_current(int sources_compiled) {
  BuildState& b = build();
  if (b.error_seen) return false;
  if (sources_compiled > 0) return true;
  const std::string out = link_output_name(build_output_base(), b.kind, 0, b.rkc.out_dir);
  const FileTime o = file_time(out);
  if (!o.exists || b.compile_all || o.ns < b.newest_object_time) return true;
  // A single-script executable has no project to compare with.
  if ((b.kind == kKindExe || b.kind == kKindExeDlm) && b.project.read && o.ns < file_time(b.project.path).ns)
    return true;
  build_notice(kMsgUpToDate, out);
  return false;
}

int mode_clause_value(std::string_view line) {
  size_t i = 0;
  if (line.empty() || line[0] != ';') return -1;
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (platform::upper_case(line.substr(i, 4)) != "MODE") return -1;
  i += 4;
  const size_t blanks = i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == blanks || i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return -1;
  int n = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && n < 1000) n = n * 10 + (line[i++] - '0');
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
  return (i == line.size() && n <= 255) ? n : -1;
}

int write_object_file(const std::string& source, const ObjectFile& unit) {
  std::vector<uint8_t> bytes;
  const std::string object = object_name_of(source);
  if (!object_encode(unit, &bytes).ok()) {
    build_error(kErrCodeFullScript, source);
    return kErrCodeFullScript;
  }
  if (int e = output_write_file(object, bytes, false)) {
    build_error(e, object);
    return e;
  }
  build().object_total += bytes.size();
  return 0;
}

bool compile_all_ide(std::vector<std::string>* externals) {
  BuildState& b = build();
  externals->clear();
  b.error_seen = false;
  b.warning_seen = false;
  b.newest_object_time = 0;
  b.object_total = 0;
  const std::string base = build_output_base();
  if (b.sources.empty()) {
    build_internal_error(kInternalNoSource);
    return false;
  }
  const std::string err_dir = b.private_dir.empty() ? b.rkc.out_dir : b.private_dir;
  const std::string err_name = link_output_name(base, b.kind, 2, err_dir);
  if (!error_file_create(err_name, std::string(platform::path_base_name(base)))) {
    build_error(kErrCannotCreate, err_name);
    return false;
  }
  // Measure: a foreign object named directly or a source that is missing
  // stops the build before anything is compiled.
  std::vector<int64_t> state;
  int64_t total = 0;
  for (const std::string& s : b.sources) {
    const int64_t r = object_file_is_current(s);
    if (r == -2) build_error(kErrForeignObject, s);
    if (r < 0 && r != -2) build_error(kErrStaleObject, s);
    if (r > 0) total += r;
    state.push_back(r);
  }
  bool ok = !b.error_seen;
  if (ok && total == 0 && !output_is_current(0)) {
    error_file_close();
    return true;
  }
  b.progress_base = 0;
  b.compile_divisor = build_divisor(total);
  build_display_open();
  int compiled = 0;
  for (size_t i = 0; ok && i < b.sources.size(); ++i) {
    build_display_file(i, b.sources.size(), upper_file_part(b.sources[i]));
    if (state[i] == 0) continue;
    b.compiling = true;
    const int e = compile_one(b.sources[i]);
    b.compiling = false;
    if (e == 0) {
      b.progress_base += state[i];
      build_notice(kMsgObjectWritten);
    } else {
      build_notice(kMsgObjectNotWritten);
    }
    ++compiled;
  }
  if (ok && b.kind != kKindCompileOnly && output_is_current(compiled)) {
    build_progress_compile(b.compile_divisor * kBarCells);
    ok = link_sources(externals);
  }
  ok = ok && !b.error_seen;
  if (!ok) {
    build_notice(kMsgBuildHasErrors, err_name);
  } else {
    if (b.warning_seen) build_notice(kMsgBuildHasWarnings, err_name);
    build_notice(kMsgBuildDone);
  }
  error_file_close();
  return ok;
}

}  // namespace compiler
