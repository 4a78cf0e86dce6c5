// tests/compiler/project_test.cpp: project texts read into the project
// record, or refused with the message the format gives.
#include "compiler/project.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler_state.h"
#include "platform/paths.h"
#include "system/cnf.h"
#include "tests/compiler/message_record.h"
#include "tests/support/temp_dir.h"

namespace {

using compiler::ProjectRecord;

// Writes project texts to a temporary directory, has project_read read them and checks the record
// and the messages shown. The list of messages is the one shared with the other compiler tests,
// and this reference only gives it a short name. Accepted texts must show no message at all.
// Refused ones must show a single message and leave no scripts behind. The later tests cover the
// node limit, names that are missing or too long, and the lookup that takes either a project or a
// script.
std::vector<int>& g_shown = message_record::shown();

class Project : public message_record::CompilerTest {
 protected:
  void SetUp() override {
    // The base class set-up resets the compiler state, installs the recorder and empties the
    // message list, so it has to run before the test uses them.
    CompilerTest::SetUp();
    // The one script that exists on disk, in lower case, so the tests can tell a name that was
    // found from one that was not.
    std::ofstream(tmp.path() / "main.sc") << "x = 1\n";
  }
  // The stream is a temporary that is flushed and closed at the end of its statement, so the file
  // is complete before project_read opens it. The name is passed without its extension. nodes
  // limits how many file names the project may hold.
  bool read(const std::string& text, uint8_t kind, ProjectRecord* p, size_t nodes = 100) {
    std::ofstream(tmp.path() / "app.kvj") << text;
    test_support::ChangeDir cd(tmp.path());
    return compiler::project_read("app", kind, nodes, p);
  }
  test_support::TempDir tmp;
};

struct GoodCase {
  const char* what;
  const char* text;
  uint8_t kind;
  // A plain function pointer, so the lambdas in the table cannot capture; the directory is passed
  // in because it differs from run to run.
  void (*check)(const ProjectRecord&, const std::string& dir);
};

TEST_F(Project, AcceptedTexts) {
  // Sections after SCRIPT depend on the kind: CONFIG is read for the two executable kinds and
  // skipped for a linked program, and DBOBJECT is skipped for a library image. The linked row
  // contains a network type that would be refused if it were read.
  const GoodCase cases[] = {
      {"one script, upper-cased and found in any case", "SCRIPT\nmain\nENDSCRIPT\n", compiler::kKindLinked,
       [](const ProjectRecord& p, const std::string& dir) {
         ASSERT_EQ(p.scripts.size(), 1u);
         // The name was upper-cased when read but is stored as the file on disk spells it.
         EXPECT_EQ(p.scripts[0], dir + "/main.sc");
       }},
      {"section names in any case, comments and blank lines", "; a project\n\n  script\n main ; the main one\n"
                                                              "endscript\n",
       compiler::kKindLinked, [](const ProjectRecord& p, const std::string&) { EXPECT_EQ(p.scripts.size(), 1u); }},
      {"a blank cuts a script name; end of file ends the section", "SCRIPT\nmain extra words\nother.sc", 0,
       [](const ProjectRecord& p, const std::string& dir) {
         ASSERT_EQ(p.scripts.size(), 2u);
         // No such file exists, so the upper-cased name stays, and the missing script is no error
         // at this point.
         EXPECT_EQ(p.scripts[1], dir + "/OTHER.SC");
       }},
      {"SORT by name for an executable", "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nSORT = SWEDEN\nENDCONFIG\n",
       compiler::kKindExe, [](const ProjectRecord& p, const std::string&) { EXPECT_EQ(p.sort, 3); }},
      {"CONFIG is skipped for a linked program", "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nSORT = SWEDEN\nNETTYPE = FOO\n"
                                                 "ENDCONFIG\n",
       compiler::kKindLinked, [](const ProjectRecord& p, const std::string&) { EXPECT_EQ(p.sort, -1); }},
      {"NETTYPE by number and name", "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nNETTYPE = 2\nSORT=norway\nENDCONFIG\n",
       compiler::kKindExeDlm, [](const ProjectRecord& p, const std::string&) {
         EXPECT_EQ(p.nettype, 2);
         EXPECT_EQ(p.sort, 4);
       }},
      {"quoted SYSTEM with doubled backslashes keeps its case",
       "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nSYSTEM = \"C:\\\\Net Dir\\\\x\"\nUSERNAME = Ann\nENDCONFIG\n",
       compiler::kKindExe, [](const ProjectRecord& p, const std::string&) {
         // The project file itself holds two backslashes for each one expected here, as the C++
         // literal halves them once already.
         EXPECT_EQ(p.system, "C:\\Net Dir\\x");
         EXPECT_EQ(p.username, "Ann");
       }},
      {"a settings item by name with K, clamped to its range",
       "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nkeybuf = 20K\nstack = 1k\nENDCONFIG\n", compiler::kKindExe,
       [](const ProjectRecord& p, const std::string&) {
         EXPECT_TRUE(p.other.set[45]);
         // 20K is 20 * 1024 = 20,480, above the maximum, so the stored value is 8,192. 1k is
         // within range and stays 1,024.
         EXPECT_EQ(p.other.value[45], 8192u);  // KEYBUF's maximum
         EXPECT_EQ(p.other.value[2], 1024u);
       }},
      {"COUNTRY as a number; a name is ignored", "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nCOUNTRY = 44\nENDCONFIG\n",
       compiler::kKindExe, [](const ProjectRecord& p, const std::string&) { EXPECT_EQ(p.country, 44); }},
      {"C sections and DBOBJECT for an executable",
       "SCRIPT\nmain\nENDSCRIPT\nDBOBJECT\ncust.db\nENDDBOBJECT\nCFUNCTION\nfoo\nENDCFUNCTION\nCOBJECT\nm.obj\n"
       "ENDCOBJECT\nCLIBRARY\nl.lib\nENDCLIBRARY\n",
       compiler::kKindExe, [](const ProjectRecord& p, const std::string& dir) {
         // Here the directory is upper-cased along with the name, while scripts keep the directory
         // as it is. The C names below are upper-cased and get no directory.
         EXPECT_EQ(p.dbobjects, std::vector<std::string>{platform::upper_case(dir) + "/CUST.DB"});
         EXPECT_EQ(p.cfunctions, std::vector<std::string>{"FOO"});
         EXPECT_EQ(p.cobjects, std::vector<std::string>{"M.OBJ"});
         EXPECT_EQ(p.clibraries, std::vector<std::string>{"L.LIB"});
       }},
      {"other sections skipped for a library image", "SCRIPT\nmain\nENDSCRIPT\nDBOBJECT\ncust.db\nENDDBOBJECT\n",
       compiler::kKindDlm, [](const ProjectRecord& p, const std::string&) { EXPECT_TRUE(p.dbobjects.empty()); }},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is shared by all rows, so each one has to start with it empty.
    g_shown.clear();
    ProjectRecord p;
    ASSERT_TRUE(read(c.text, c.kind, &p));
    EXPECT_TRUE(g_shown.empty());
    EXPECT_TRUE(p.read);
    EXPECT_EQ(p.path, platform::full_path((tmp.path() / "app.kvj").string()));
    // The expected directory goes through the same full_path as the project's path above, so both
    // sides are spelled alike.
    c.check(p, platform::full_path(tmp.str()));
  }
}

struct BadCase {
  const char* what;
  const char* text;
  uint8_t kind;
  int message;
};

TEST_F(Project, RefusedTexts) {
  // Faults in the section structure give 269, while faults inside CONFIG have numbers of their
  // own. In the long-line row the comment does not fit in one read, and the rest of it is taken
  // for an unknown section name.
  const BadCase cases[] = {
      {"section name with a comment after it", "SCRIPT ;x\nmain\nENDSCRIPT\n", 0, 269},
      {"no SCRIPT section", "CONFIG\nENDCONFIG\n", compiler::kKindExe, 269},
      {"empty file", "", 0, 269},
      {"SCRIPT without scripts", "SCRIPT\nENDSCRIPT\n", 0, 269},
      {"unknown section", "SCRIPT\nmain\nENDSCRIPT\nEXTRAS\n", 0, 269},
      {"line past 199 characters goes on as a section name",
       "SCRIPT\nmain\nENDSCRIPT\n; " "........................................................................"
       "........................................................................................................"
       "........................ tail\n", 0, 269},
      {"unknown network type", "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nNETTYPE = FOO\nENDCONFIG\n", compiler::kKindExe, 665},
      {"unknown sort order", "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nSORT = MARS\nENDCONFIG\n", compiler::kKindExe, 664},
      {"unknown setting", "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nNOSUCH = 3\nENDCONFIG\n", compiler::kKindExe, 661},
      {"missing equals sign", "SCRIPT\nmain\nENDSCRIPT\nCONFIG\nSORT 3\nENDCONFIG\n", compiler::kKindExe, 662},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_shown.clear();
    ProjectRecord p;
    EXPECT_FALSE(read(c.text, c.kind, &p));
    EXPECT_EQ(g_shown, std::vector<int>{c.message});
    // Holds even where the SCRIPT section was fine and the fault came later, in CONFIG: a refused
    // project gives back nothing of what it had read.
    EXPECT_TRUE(p.scripts.empty());
    EXPECT_FALSE(p.read);
  }
}

TEST_F(Project, FileNodePoolRunsOutWith268AndGivesTheChainsBack) {
  ProjectRecord p;
  const std::string text = "SCRIPT\nmain\nb\nc\nENDSCRIPT\n";
  // Three scripts need three nodes, so a limit of 3 is just enough and 2 is one short.
  EXPECT_TRUE(read(text, 0, &p, 3));
  EXPECT_EQ(p.scripts.size(), 3u);
  EXPECT_FALSE(read(text, 0, &p, 2));
  EXPECT_EQ(g_shown, std::vector<int>{268});
  // The same record held three scripts from the read before, so the failed read has cleared them
  // too.
  EXPECT_TRUE(p.scripts.empty());
}

TEST_F(Project, MissingFileAndOverlongNames) {
  ProjectRecord p;
  {
    test_support::ChangeDir cd(tmp.path());
    EXPECT_FALSE(compiler::project_read("none", 0, 100, &p));
  }
  EXPECT_EQ(g_shown, std::vector<int>{223});
  g_shown.clear();
  EXPECT_FALSE(read("SCRIPT\n" + std::string(90, 'a') + "\nENDSCRIPT\n", 0, &p));
  // A script name of 90 characters is too long and gives 89, not the 269 of a badly built project.
  EXPECT_EQ(g_shown, std::vector<int>{89});
}

TEST_F(Project, ProjectOrScriptExists) {
  test_support::ChangeDir cd(tmp.path());
  ProjectRecord p;
  // There is no main.kvj, so the script alone is enough for a result of 1.
  EXPECT_EQ(compiler::project_or_script_exists("main", 0, 100, &p), 1);
  EXPECT_EQ(compiler::project_or_script_exists("nothing", 0, 100, &p), 0);
  std::ofstream("both.kvj") << "SCRIPT\nmain\nENDSCRIPT\n";
  EXPECT_EQ(compiler::project_or_script_exists("both", 0, 100, &p), 1);
  // There is no script called both, and the flag shows that the project was not just found but
  // read.
  EXPECT_TRUE(p.read);
}

}  // namespace
