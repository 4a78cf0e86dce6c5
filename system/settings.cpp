// system/settings.cpp: the parameter block's override layers and the value
// rules of settings items. The text settings file is read in
// system/settings_file.cpp.
//
// Parameter block: sixty u32 words (little-endian) from entry 1 of the
// resource file; word 0 is the mode word, word i belongs to settings item i.
//   offset  meaning
//   0       mode word: 0 appended program, 1 development environment, else argv[1].DLM
//   4       conventional memory kept back from the budget (bytes)
//   40      block cache size (bytes)
//   44/48   page cache minimum (bytes) / share of the budget (%)
//   52/56   table memory minimum / share
//   60/64   code heap minimum / share
//   68      free memory measured at start-up (written)
//   76..84  page cache, table memory and code heap sizes (written by the split)
//   88      non-zero while logical files go through the page cache (written)
//   92      table memory size as scripts see it (written)
//   112     non-zero: conventional memory above the reserve is left out
//   116/120 preload words cleared below the free-memory threshold
//   124-148 seven compiler and development sizes (1 unless the mode word is 1)
//   184     upper limit of the memory budget, 0 none
//   188     sort order code;  204 network type;  216 free-memory threshold
//   220     0: class-6 notices on the quiet list are not shown
//   224     seconds between refreshes of shared images at start (0 none)
#include "system/settings.h"

#include <algorithm>
#include <cctype>

#include "platform/process.h"
#include "system/cnf.h"
#include "system/directories.h"
#include "system/memory.h"
#include "system/settings_tokens.h"
#include "system/startup.h"
#include "system/system_state.h"

namespace sys {
namespace {

constexpr uint64_t kWordMax = 0xFFFFFFFFull;

int item_count() { return int(system_state().cnf.items.size()); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// An environment, file or switch value for SYSTEM, PRIVATE or USERNAME:
// the later layer wins when it is present.
void gather(std::optional<std::string>* slot, const char* value) {
  if (value) *slot = value;
}

const char* optional_c_str(const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; }

}  // namespace

int64_t parse_setting_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t digits = 0;
  uint64_t value = settings_read_digits(text, &i, text.size(), &digits);
  if (digits == 0) return -1;
  if (i < text.size()) {
    char suffix = char(std::toupper(static_cast<unsigned char>(text[i])));
    if (i + 1 != text.size() || (suffix != 'K' && suffix != 'M')) return -1;
    value *= suffix == 'K' ? 1024u : 1048576u;
  }
  return int64_t(value > kWordMax ? kWordMax : value);
}

uint32_t clamp_system_parameter(int n, int64_t value) {
  if (value < 0) value = 0;
  if (uint64_t(value) > kWordMax) value = int64_t(kWordMax);
  const auto& items = system_state().cnf.items;
  if (n < 0 || size_t(n) >= items.size()) return uint32_t(value);
  if (value < int64_t(items[n].minimum)) return items[n].minimum;
  if (value > int64_t(items[n].maximum)) return items[n].maximum;
  return uint32_t(value);
}

int64_t environment_setting(std::string_view prefix, std::string_view name) {
  std::string var(prefix);
  var.append(name);
  const char* v = platform::env_value(var);
  return v ? parse_setting_number(v) : -1;
}

std::string settings_env_prefix() {
  const auto& items = system_state().cnf.items;
  if (!items.empty() && items[0].name[0] != '\0') return items[0].name;
  return program_name();
}

int find_system_parameter(std::string_view name, std::string_view value_text, int64_t* value) {
  // An empty name (a file line that begins with "=") would match every
  // unnamed word; such words are no settings.
  if (name.empty()) return -1;
  std::string want = upper(name);
  const auto& items = system_state().cnf.items;
  for (size_t i = 1; i < items.size(); ++i) {
    if (want != items[i].name) continue;
    int64_t v = parse_setting_number(value_text);
    if (v < 0) continue;
    *value = v;
    return int(i);
  }
  return -1;
}

int set_system_parameter_by_name(std::string_view name, std::string_view value_text) {
  int64_t v = 0;
  int i = find_system_parameter(name, value_text, &v);
  if (i < 0 || i >= kParameterWords) return 0;
  set_param_word(unsigned(i) * 4, clamp_system_parameter(i, v));
  return 1;
}

int set_system_parameter_by_name(std::string_view name, std::string_view value_text, ParameterValues* block) {
  int64_t v = 0;
  int i = find_system_parameter(name, value_text, &v);
  if (i < 0 || i >= kParameterWords) return 0;
  block->value[i] = clamp_system_parameter(i, v);
  block->set[i] = true;
  return 1;
}

void merge_parameter_values(const ParameterValues& source, ParameterValues* destination) {
  int n = item_count() < kParameterWords ? item_count() : kParameterWords;
  for (int i = 1; i < n; ++i) {
    if (!source.set[i]) continue;
    destination->value[i] = source.value[i];
    destination->set[i] = true;
  }
}

void apply_settings() {
  SystemState& st = system_state();
  const std::string prefix = settings_env_prefix();
  const int n = item_count() < kParameterWords ? item_count() : kParameterWords;
  const auto& items = st.cnf.items;

  for (int i = 1; i < n; ++i) {
    if (items[i].name[0] == '\0') continue;  // an unnamed word is no setting
    int64_t v = environment_setting(prefix, items[i].name);
    if (v >= 0) set_param_word(unsigned(i) * 4, clamp_system_parameter(i, v));
  }
  // SYSTEM, PRIVATE and USERNAME take <PROGRAM> as their prefix, whatever item 0 says.
  const std::string& prog = program_name();
  gather(&st.settings.system_value, platform::env_value(prog + "SYSTEM"));
  gather(&st.settings.private_value, platform::env_value(prog + "PRIVATE"));
  gather(&st.settings.user_value, platform::env_value(prog + "USERNAME"));

  std::string path;
  // A settings file whose path no record can hold is refused as loudly as an
  // over-long resource file path: skipping it would run on other settings.
  int found = find_startup_file(2, &path);
  if (found == -2) fatal_path_too_long(path);
  if (found == 1 && settings_file_read(path)) st.settings.settings_path = path;

  for (int i = 1; i < n; ++i) {
    if (items[i].name[0] == '\0') continue;
    const char* v = switch_value(items[i].name, false);
    int64_t parsed = v ? parse_setting_number(v) : -1;
    if (parsed >= 0) set_param_word(unsigned(i) * 4, clamp_system_parameter(i, parsed));
  }
  gather(&st.settings.system_value, switch_value("SYSTEM", false));
  gather(&st.settings.private_value, switch_value("PRIVATE", false));
  gather(&st.settings.user_value, switch_value("USERNAME", false));
  set_up_system_directories(optional_c_str(st.settings.system_value), optional_c_str(st.settings.private_value),
                            optional_c_str(st.settings.user_value));
  // The block stays as the settings left it; the run's interval starts from it.
  st.settings.refresh_interval = int16_t(std::min<uint32_t>(param_word(kParamRefreshSeconds), kRefreshSecondsMax));

  // The variable has a lower-case name in the design and an upper-case one in
  // the overview; a Linux environment tells them apart, so either counts.
  if (platform::env_value("dos4gvm") || platform::env_value("DOS4GVM")) set_param_word(kParamPageCacheShare, 0);
  if (param_word(kParamModeWord) != 1)
    for (unsigned off = kParamCompilerSizesFirst; off <= kParamCompilerSizesLast; off += 4) set_param_word(off, 1);

  // The word of the measured figure doubles as its bound: a value given for
  // it in any layer bounds what is measured (0 keeps the default bound).
  uint32_t asked = param_word(kParamFreeMemory);
  memory_set_free_bound(asked ? int64_t(asked) : -1);
  uint32_t free_bytes = free_memory_bytes();
  set_param_word(kParamFreeMemory, free_bytes);
  if (free_bytes < param_word(kParamFreeMemoryThreshold)) {
    set_param_word(kParamPreloadCode, 0);
    set_param_word(kParamPreloadSecond, 0);
  }
}

}  // namespace sys
