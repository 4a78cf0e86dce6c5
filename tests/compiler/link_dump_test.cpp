// tests/compiler/link_dump_test.cpp: the "linkout" listing of a small
// program, against text written out by hand from its formats, and the
// setting that decides whether it is written at all.
#include "compiler/link_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler_state.h"
#include "compiler/output_file.h"
#include "tests/support/temp_dir.h"
#include "vm/program_image.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A: 1Ch, a slot load of the number 2.5 into slot 1, window CREATE 7, 21h.
// MAIN.SC: 1Ch, an expression pushing the short 5, a call of A, 21h.
Bytes program() {
  vm::ProgramImage img;
  Bytes a = {0x1C, 0x24, 0x26};
  const double x = 2.5;
  a.insert(a.end(), reinterpret_cast<const uint8_t*>(&x), reinterpret_cast<const uint8_t*>(&x) + 8);
  a.insert(a.end(), {0xFA, 2, 7, 0x21});
  // The expression's length word counts itself: 6 is its own two bytes plus the four from 03h to
  // 3Dh. The call after it names procedure 0, which is A.
  const Bytes main = {0x1C, 0x16, 6, 0, 0x03, 5, 0, 0x3D, 0x1F, 0, 0, 0, 0x21};
  img.header.main = 1;
  img.names = {"A", "MAIN.SC"};
  img.code = {a, main};
  // Positions and sizes stay zero here because they are worked out from the code: the listing
  // shows A at 0 with 15 bytes and MAIN.SC at 15 with 13. The object's offset and length are
  // filled in the same way.
  img.procs = {{0, 0, 0, 0, 3, 30}, {0, 0, 0, 0, 9, 90}};
  img.objects = {{"/X/CUST.DB", 0, 0}};
  img.object_data = {{'a', 'b', 'c'}};
  Bytes out;
  EXPECT_TRUE(vm::program_image_encode(img, &out).ok());
  return out;
}

// A code line gives the position in the whole code, then the offset in its procedure, so the short
// at 19 is 15 + 4. The line closing a procedure shows its length instead, 13 for MAIN.SC. The
// header's offsets follow from the counts: 32 + 18 * 2 = 68, 32 + 20 * 2 + 10 = 82, and 82 + 28 =
// 110.
const char kGolden[] =
    "main=1 \nnumProc=2 \nNameIndxOffset=68\nIrCodeOffset=82\n# of Bytes for name pool=10\n# of objects=1\n"
    "Object offset=110\nGlobal Procedure table\n"
    "Proc info pos\n0 15 Proc info size\n15 13 Proc info reallen\n15 13 Proc info fileno\n0 0 "
    "Proc info lineno\n3 9 Proc info filepos\n30 90 "
    "Name Index table\ni=0 num=0\ni=1 num=2\n"
    "0 Name=A \n2 Name=MAIN.SC \n"
    "\nProc A\n"
    "* 0 0 (28)*Linebound \n"
    "* 1 1 (36)*order=1 NUMBER 2.500000\n"
    "* 11 11 (250)*2 (CREATE) 7  \n"
    "* 14 14 (33)*Endfile \n"
    "* 15 *\n"
    "\nProc MAIN.SC\n"
    "* 15 0 (28)*Linebound \n"
    "* 16 1 (22)*Funeval len=6\n"
    "19 4 (3) Short=5\n"
    "22 7 (61) funreturn\n"
    "* 23 8 (31)*Palcall or paludfcall 0 0 \n"
    "* 27 12 (33)*Endfile \n"
    "* 13 *\n"
    "\nObject Files:\n"
    "objName=/X/CUST.DB offset=0 len=3\n";

TEST(LinkDump, ListsATwoProcedureProgramInItsFixedForms) {
  std::string out;
  ASSERT_EQ(compiler::dump_linked_program(program(), 0, &out), 0);
  EXPECT_EQ(out, kGolden);
}

TEST(LinkDump, ImageInsideAnExecutableIsListedFromItsBase) {
  Bytes exe(100, 0xEE);
  const Bytes img = program();
  exe.insert(exe.end(), img.begin(), img.end());
  std::string out;
  ASSERT_EQ(compiler::dump_linked_program(exe, 100, &out), 0);
  EXPECT_EQ(out, kGolden);
}

TEST(LinkDump, LayoutThatDisagreesWithItsHeaderIs600AndShortFilesAre92) {
  Bytes moved = program();
  moved[4] += 2;  // NameIndxOffset no longer follows the columns
  std::string out;
  EXPECT_EQ(compiler::dump_linked_program(moved, 0, &out), compiler::kErrDumpPosition);
  Bytes cut = program();
  // 60 bytes hold the 32-byte header but end inside the 36 bytes of procedure columns, so part of
  // the listing is already written when the read fails.
  cut.resize(60);
  out.clear();
  EXPECT_EQ(compiler::dump_linked_program(cut, 0, &out), 92);
  EXPECT_EQ(out.rfind("main=1 \n", 0), 0u);
}

TEST(LinkDump, WrittenOnlyWhenTheSettingIsOn) {
  test_support::TempDir tmp;
  // The listing goes to the relative name "linkout", so the test must run inside its own
  // directory.
  test_support::ChangeDir cd(tmp.path());
  ASSERT_EQ(compiler::output_write_file("P.DLM", program(), false), 0);
  compiler::compiler_reset_for_tests();
  EXPECT_EQ(compiler::link_dump_file("P.DLM", 0), 0);
  EXPECT_FALSE(fs::exists("linkout"));
  compiler::compiler_state().build.check_memory_file = true;
  EXPECT_EQ(compiler::link_dump_file("P.DLM", 0), 0);
  std::ifstream in("linkout");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, kGolden);
  // Never through a link someone left in its place.
  fs::remove("linkout");
  // The link's target does not exist, so a writer that followed the link would create it. Refusing
  // still returns 0.
  fs::create_symlink(tmp.path() / "elsewhere", "linkout");
  EXPECT_EQ(compiler::link_dump_file("P.DLM", 0), 0);
  EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere"));
}

}  // namespace
