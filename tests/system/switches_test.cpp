// tests/system/switches_test.cpp: the switch lookup and the program name.
#include <gtest/gtest.h>

#include <cstring>

#include "system/startup.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/support/fresh_state.h"

namespace {

using test_support::CommandLine;

// Checks how command-line arguments are matched to switch names, how a switch's value is found,
// and how the program name is derived from argv[0]. match_switch compares one argument with one
// name, while switch_value and is_known_switch weigh an argument against the known names. Those
// are some fixed names plus the settings items in the shared system state, so a test that needs
// items calls add_items before its lookups. Most checks are table rows, each traced by its name.
class Switches : public test_support::FreshState {
 protected:
  // Settings items as the resource file gives them; item 0 is the prefix.
  void add_items(std::initializer_list<const char*> names) {
    // Items are appended in order, so the first name a test passes lands at position 0 and is not
    // treated as a switch. Tests pass "" or a dummy there to keep their real names usable.
    for (const char* n : names) {
      sys::CnfSettingsItem item;
      std::strncpy(item.name, n, sizeof item.name - 1);
      sys::system_state().cnf.items.push_back(item);
    }
  }
};

// want is 0 for the exact form, -1 for no match, and otherwise the index in arg where the attached
// value starts. For "-SYSTEMx" the dash and six letters take indexes 0 to 6, so the value starts
// at 7.
struct MatchCase { const char* name; const char* arg; const char* sw; int want; };
// "-SYSTEM" against "S" gives 2 because match_switch knows only the one name it is given;
// preferring a longer known name is left to switch_value. A leading slash is never a prefix, which
// keeps absolute paths from being read as switches.
constexpr MatchCase kMatches[] = {
  {"exact form",                 "-SYSTEM",      "SYSTEM", 0},
  {"exact form, lower case",     "-system",      "SYSTEM", 0},
  {"exact form, mixed case",     "-SyStEm",      "SYSTEM", 0},
  {"attached value",             "-SYSTEMx",     "SYSTEM", 7},
  {"attached with equals sign",  "-SYSTEM=x",    "SYSTEM", 7},   // the value is "=x": no "=" rule
  {"short text: no match",       "-SYS",         "SYSTEM", -1},
  {"other name",                 "-PRIVATE",     "SYSTEM", -1},
  {"slash is no switch prefix",  "/system",      "SYSTEM", -1},
  {"absolute path",              "/srv/app.dlm", "S",      -1},
  {"no prefix",                  "SYSTEM",       "SYSTEM", -1},
  {"bare dash",                  "-",            "F",      -1},
  {"empty argument",             "",             "F",      -1},
  {"one-letter exact",           "-f",           "F",      0},
  {"one-letter attached",        "-Fdir",        "F",      2},
  {"longer name starting alike", "-SYSTEM",      "S",      2},
  {"empty name never matches",   "-x",           "",       -1},
};

TEST_F(Switches, MatchSwitchTable) {
  for (const auto& c : kMatches) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::match_switch(c.arg, c.sw), c.want);
  }
}

struct ValueCase {
  const char* name;
  std::initializer_list<const char*> args;
  const char* sw;
  // When true, only a value in the argument after the switch counts; attached forms are passed
  // over and the scan goes on.
  bool separate_only;
  const char* want;  // nullptr: none
};

// The value switch_value gives for the case's command line.
void expect_switch_value(const ValueCase& c) {
  SCOPED_TRACE(c.name);
  // Must outlive the comparisons below, since the returned pointer may point into the argument
  // text.
  CommandLine cl(c.args);
  const char* got = sys::switch_value(c.sw, c.separate_only);
  if (c.want == nullptr) {
    // The streamed pointer is read only when the check fails, and it is not null then.
    EXPECT_EQ(got, nullptr) << got;
  } else {
    // Leaves only this helper, so the caller's loop still runs the remaining cases.
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.want);
  }
}

// No items are added, so only the fixed names compete. A switch that stands last has no next
// argument and gives nullptr, and the scan starts after argv[0], so a switch in that position is
// ignored.
TEST_F(Switches, SwitchValueTable) {
  const ValueCase cases[] = {
    {"separate form",                 {"prog", "-SYSTEM", "x"},             "SYSTEM", false, "x"},
    {"attached form",                 {"prog", "-SYSTEMx"},                 "SYSTEM", false, "x"},
    {"attached with equals sign",     {"prog", "-SYSTEM=x"},                "SYSTEM", false, "=x"},
    {"lower case switch",             {"prog", "-system", "/srv/s"},        "SYSTEM", false, "/srv/s"},
    {"first match wins",              {"prog", "-SYSTEMa", "-SYSTEM", "b"}, "SYSTEM", false, "a"},
    {"separate only skips attached",  {"prog", "-SYSTEMa", "-SYSTEM", "b"}, "SYSTEM", true,  "b"},
    {"separate only, attached alone", {"prog", "-Fdir"},                    "F",      true,  nullptr},
    {"last argument is absent",       {"prog", "x.dlm", "-F"},              "F",      true,  nullptr},
    {"last argument stops the scan",  {"prog", "-S", "d", "-SYSTEM"},       "SYSTEM", false, nullptr},
    {"argv[0] is never a switch",     {"-SYSTEM", "x"},                     "SYSTEM", false, nullptr},
    {"too short",                     {"prog", "-SYS", "x"},                "SYSTEM", false, nullptr},
    {"a path is not a switch",        {"prog", "/srv/app", "x"},            "S",      false, nullptr},
    {"none given",                    {"prog"},                             "F",      false, nullptr},
  };
  for (const auto& c : cases) expect_switch_value(c);
}

// want is 2 for an exact form, 1 for a name with an attached value and 0 for anything else.
struct KnownCase { const char* name; const char* arg; int want; };
constexpr KnownCase kKnown[] = {
  {"SYSTEM exact, not S attached", "-SYSTEM",    2},
  {"PRIVATE exact",                "-private",   2},
  {"USERNAME exact",               "-USERNAME",  2},
  {"F exact",                      "-F",         2},
  {"S exact",                      "-s",         2},
  {"settings item exact",          "-MAXTABLES", 2},
  {"settings item lower case",     "-maxtables", 2},
  {"settings item attached",       "-MAXTABLES9", 1},
  {"SYSTEM attached",              "-SYSTEM/srv", 1},
  {"S attached",                   "-Sdir",      1},
  {"item 0 is the prefix, no switch", "-QQ",      0},
  {"unknown switch",               "-XYZ",       0},
  {"plain argument",               "app.dlm",    0},
  {"absolute path",                "/srv/app.dlm", 0},
  {"bare dash",                    "-",          0},
};

TEST_F(Switches, IsKnownSwitchTestsEveryExactFormFirst) {
  // "SY" makes "-SYSTEM" fit three names: S and SY with attached text, and SYSTEM exactly. The
  // answer must be 2, so an attached match may not end the search early. "QQ" sits at position 0,
  // and so "-QQ" gives 0.
  add_items({"QQ", "MAXTABLES", "SY"});
  for (const auto& c : kKnown) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::is_known_switch(c.arg), c.want);
  }
}

TEST_F(Switches, ItemNameThatPrefixesAnotherIsStillExact) {
  // "SY" is an item: "-SYSTEM" must still be SYSTEM's exact form and "-SY" SY's.
  add_items({"", "SY"});
  EXPECT_EQ(sys::is_known_switch("-SYSTEM"), 2);
  // This also reads as S with "Y" attached, which would give 1; the exact match on the item must
  // win.
  EXPECT_EQ(sys::is_known_switch("-SY"), 2);
  EXPECT_EQ(sys::is_known_switch("-SYx"), 1);
}

TEST_F(Switches, ArgumentOfALongerNameGivesNoAttachedValueToAShorterOne) {
  // TABLES is the start of TABLESIZE, S of SYSTEM: an argument goes to the
  // longest known name it matches, so the shorter name's own argument later
  // on the line is still found.
  add_items({"", "TABLES", "TABLESIZE", "STACK"});
  // "-TABLESIZE7" belongs to TABLESIZE, so a lookup of TABLES passes over it and takes 50 from
  // "-TABLES50". "-TABLESX" completes no longer name, so it stays with TABLES and gives "X". In
  // the last row "-SYSTEMx" goes to SYSTEM, and S gets nothing although match_switch alone would
  // accept it.
  const ValueCase cases[] = {
    {"longer name's exact form skipped",  {"prog", "-TABLESIZE", "7", "-TABLES", "50"}, "TABLES",    false, "50"},
    {"longer name's attached form skipped", {"prog", "-TABLESIZE7", "-TABLES50"},      "TABLES",    false, "50"},
    {"lower case longer name skipped",    {"prog", "-tablesize7", "-tables", "50"},    "TABLES",    false, "50"},
    {"only the longer name given",        {"prog", "-TABLESIZE", "7"},                 "TABLES",    false, nullptr},
    {"the longer name finds its own",     {"prog", "-TABLES", "50", "-TABLESIZE", "7"}, "TABLESIZE", false, "7"},
    {"the longer name attached",          {"prog", "-TABLESIZE7"},                     "TABLESIZE", false, "7"},
    {"shorter name attached still works", {"prog", "-TABLES50"},                       "TABLES",    false, "50"},
    {"attached text not a longer name",   {"prog", "-TABLESX"},                        "TABLES",    false, "X"},
    {"SYSTEM attached is not S's",        {"prog", "-SYSTEM/srv"},                     "SYSTEM",    false, "/srv"},
    {"S item prefix: STACK not S",        {"prog", "-STACK9", "-S", "dir"},            "S",         true,  "dir"},
    {"fixed name over an item's start",   {"prog", "-SYSTEMx"},                        "S",         false, nullptr},
  };
  for (const auto& c : cases) expect_switch_value(c);
}

struct NameCase { const char* name; const char* argv0; const char* want; };
// The directory goes first, at a slash or a backslash, and only then the last extension. In
// "/opt/v1.2/run" the dot belongs to the directory and must not cut the name. "/x/prog.test.exe"
// loses only ".exe" and becomes PROG.TEST.
constexpr NameCase kNames[] = {
  {"plain",               "duvuvav",              "DUVUVAV"},
  {"with directory",      "/usr/local/bin/duvuvav", "DUVUVAV"},
  {"relative directory",  "../app/duvuvav",        "DUVUVAV"},
  {"with extension",      "C:\\DUV\\Duvuvav.EXE",  "DUVUVAV"},
  {"dot in directory",    "/opt/v1.2/run",         "RUN"},
  {"two extensions",      "/x/prog.test.exe",      "PROG.TEST"},
  {"empty",               "",                      ""},
};

TEST_F(Switches, ProgramNameIsTheUpperCasedBaseName) {
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::program_name_from(c.argv0), c.want);
  }
}

}  // namespace
