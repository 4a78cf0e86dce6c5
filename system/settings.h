// system/settings.h: the settings: the parameter block from the resource
// file, overridden by the environment, the text settings file and switches,
// each clamped to its item's range. The block's word offsets are listed
// atop system/settings.cpp; the file grammar atop system/settings_file.cpp.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

constexpr int kParameterWords = 60;
constexpr uint32_t kRefreshSecondsMax = 3600;  // the longest refresh interval a user can set

// Byte offsets of the parameter-block words this layer reads or writes.
enum ParamOffset : unsigned {
  kParamModeWord = 0,
  kParamConventionalReserve = 4,
  kParamBlockCacheBytes = 40,
  kParamPageCacheMinimum = 44,
  kParamPageCacheShare = 48,
  kParamTableMemoryMinimum = 52,
  kParamTableMemoryShare = 56,
  kParamCodeHeapMinimum = 60,
  kParamCodeHeapShare = 64,
  kParamFreeMemory = 68,
  kParamPageCacheBytes = 76,
  kParamTableMemoryBytes = 80,
  kParamCodeHeapBytes = 84,
  kParamPageCacheOn = 88,
  kParamTableMemoryReported = 92,
  kParamLeaveOutConventional = 112,
  kParamPreloadCode = 116,
  kParamPreloadSecond = 120,
  kParamCompilerSizesFirst = 124,
  kParamCompilerSizesLast = 148,
  kParamBudgetLimit = 184,
  kParamSortCode = 188,
  kParamNetType = 204,
  kParamFreeMemoryThreshold = 216,
  kParamNoticeHook = 220,
  kParamRefreshSeconds = 224,
};

// One value per parameter word with an explicit "not set" mark, so that a
// real 0xFFFFFFFF can be carried (the linker merges such arrays).
struct ParameterValues {
  uint32_t value[kParameterWords] = {};
  bool set[kParameterWords] = {};
};

// What the settings keep besides the block itself; part of SystemState.
struct SettingsState {
  std::optional<std::string> system_value;   // SYSTEM as gathered from env, file and switch
  std::optional<std::string> private_value;  // PRIVATE as gathered
  std::optional<std::string> user_value;     // USERNAME as gathered
  std::string program_file_name;  // the compiled program's file name (set by its loader) for message 664
  std::string settings_path;      // the settings file read, "" when none was found
  // Seconds between refreshes of shared images (0 to 3,600; 0 none): the
  // block's REFRESH word at start, changed by the network tools' Refresh
  // command; the event fetch takes its timing from it.
  int16_t refresh_interval = 0;
};

// Runs once after cnf_open: environment, settings file, switches (each
// clamped), the directory set-up, the dos4gvm rule, the compiler sizes, and
// free memory with its threshold rule.
void apply_settings();

// The number in text, or -1: leading blanks skipped, digits, optionally one
// final K/k (x1,024) or M/m (x1,048,576). Values beyond 32 bits saturate at
// 0xFFFFFFFF so that the clamp, not a wrap, decides.
int64_t parse_setting_number(std::string_view text);

// The value clamped to settings item n's minimum and maximum.
uint32_t clamp_system_parameter(int n, int64_t value);

// The environment variable prefix+name parsed as a number; -1 when it is not
// set or does not parse.
int64_t environment_setting(std::string_view prefix, std::string_view name);

// The prefix of the items' environment variables: item 0's name, or <PROGRAM>.
std::string settings_env_prefix();

// The index of the item named name (compared upper-cased) whose value text
// parses, with the parsed value in *value; -1 when none.
int find_system_parameter(std::string_view name, std::string_view value_text, int64_t* value);

// Sets the clamped value of the named item in the live block; 1 when set.
int set_system_parameter_by_name(std::string_view name, std::string_view value_text);
// The same into a value array (the linker's copy), marking the word set.
int set_system_parameter_by_name(std::string_view name, std::string_view value_text, ParameterValues* block);

// Copies every set word of items 1..N-1 from source into destination.
void merge_parameter_values(const ParameterValues& source, ParameterValues* destination);

// Reads the text settings file at path (two passes). Answers false when the
// file cannot be read; nothing is changed then.
bool settings_file_read(const std::string& path);
// The same over text already in memory (the fuzz target and tests use it).
void settings_text_apply(std::string_view text);

}  // namespace sys
