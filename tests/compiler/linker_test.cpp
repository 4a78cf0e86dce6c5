// tests/compiler/linker_test.cpp: linking hand-made object files: procedure
// numbers and positions, rewritten references, sizes with and without
// markers, the failures that leave no output, externals, executables and the
// configuration file.
#include "compiler/linker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compiler_state.h"
#include "compiler/link_exe.h"
#include "platform/little_endian.h"
#include "system/cnf_format.h"
#include "tests/compiler/link_test_support.h"
#include "tests/support/temp_dir.h"
#include "vm/program_image.h"

namespace {

namespace fs = std::filesystem;
using compiler::LinkRequest;
using compiler::LinkResult;
using link_test::Bytes;
using link_test::Code;
using link_test::proc;

// Objects and requests share this stamp; an object carrying another one is refused with
// kErrForeignObject.
constexpr uint32_t kStamp = 0xC0DE0001;

std::vector<std::string> g_shown;
// Keeps the message number and its first text only, as in "272 ZED". The list is global because
// the function has no state of its own, so SetUp must empty it before each test.
int record(int n, std::initializer_list<std::string_view> texts) {
  const std::string_view text = texts.size() ? *texts.begin() : std::string_view();
  g_shown.push_back(std::to_string(n) + " " + std::string(text));
  return 0;
}

// The numbers given to call and expr_call index MAIN.OB's imports, not procedures: 0 is ZED and 1
// is AAA. With their markers the four codes are 40, 21, 17 and 25 bytes long; with each 8-byte
// marker cut to one byte they are 19, 7, 3 and 4.
Code main_code() { return Code{}.marker().call(0).marker().expr_call(1).end(); }
Code zed_code() { return Code{}.marker().call(1).end(); }
Code aaa_code() { return Code{}.marker().end(); }
Code lib_code() { return Code{}.marker().marker().end(); }

class Link : public ::testing::Test {
 protected:
  // The reset comes first, because it would otherwise undo the message hook set after it. Each
  // test gets a new fixture, and so a new directory and freshly written objects.
  void SetUp() override {
    compiler::compiler_reset_for_tests();
    compiler::compiler_state().show_msg = record;
    g_shown.clear();
    // MAIN.SC defines ZED and calls ZED and AAA; LIB.SC defines AAA, which sorts first.
    compiler::ObjectFile main;
    main.procs = {proc("MAIN.SC", main_code(), 9), proc("ZED", zed_code(), 3)};
    // The order here fixes the reference numbers used in main_code and zed_code; swapping the two
    // entries would exchange the procedures they call.
    main.imports = {{"ZED", 2}, {"AAA", 4}};
    compiler::ObjectFile lib;
    lib.procs = {proc("LIB.SC", lib_code(), 5), proc("AAA", aaa_code(), 2)};
    objects = {link_test::write_object(tmp.path(), "MAIN.OB", main, kStamp),
               link_test::write_object(tmp.path(), "LIB.OB", lib, kStamp)};
  }
  // Nothing is read or created here, so a test may change the objects or any field before it
  // links. The project stays unset unless a test supplies one.
  LinkRequest request(uint8_t kind, const char* ext) {
    LinkRequest r;
    r.objects = objects;
    r.main_name = "MAIN.SC";
    r.kind = kind;
    r.output = (tmp.path() / (std::string("MAIN") + ext)).string();
    r.build_stamp = kStamp;
    return r;
  }
  // An executable's request: the libraries and outputs in the test's directory.
  LinkRequest exe_request(uint8_t kind) {
    // The two libraries must already be on disk when the link runs, which is the job of
    // write_libraries. Only kKindExeDlm puts the image in a file of its own, so only that kind
    // gets a dlm_output.
    LinkRequest r = request(kind, ".EXE");
    if (kind == compiler::kKindExeDlm) r.dlm_output = (tmp.path() / "MAIN.DLM").string();
    r.runtime_library = (tmp.path() / "KVCL.LB").string();
    r.config_library = (tmp.path() / "KVC.LB").string();
    r.cnf_output = (tmp.path() / "MAIN.CNF").string();
    return r;
  }
  // Failures are recorded with EXPECT because the ASSERT macros work only in functions returning
  // void. A caller therefore gets an empty or partial image back after a failed read. skip must
  // not exceed the file's size.
  vm::ProgramImage read_image(const std::string& path, size_t skip = 0) {
    Bytes bytes;
    EXPECT_TRUE(compiler::input_read_file(path, &bytes));
    vm::ProgramImage img;
    EXPECT_TRUE(vm::program_image_decode(std::span<const uint8_t>(bytes).subspan(skip), &img).ok());
    return img;
  }
  test_support::TempDir tmp;
  // Paths in link order; a procedure's fileno is the index of its object in this list.
  std::vector<std::string> objects;
};

TEST_F(Link, NumbersByNamePositionsByCollectionAndReferencesRewritten) {
  LinkResult res;
  ASSERT_EQ(compiler::link_program(request(compiler::kKindDlm, ".DLM"), &res), 0);
  EXPECT_TRUE(res.externals.empty());
  const vm::ProgramImage img = read_image((tmp.path() / "MAIN.DLM").string());
  EXPECT_EQ(img.names, (std::vector<std::string>{"AAA", "LIB.SC", "MAIN.SC", "ZED"}));
  // The main procedure is given by its number in the sorted names, not by its place in the
  // objects.
  EXPECT_EQ(img.header.main, 2);
  EXPECT_EQ(img.header.build_stamp, kStamp);
  EXPECT_EQ(img.header.object_count, 0);
  const uint16_t n = 4;
  EXPECT_EQ(img.header.NameIndxOffset, 32u + 18 * n);
  EXPECT_EQ(img.header.IrCodeOffset, 32u + 20 * n + img.header.name_pool_size);
  // Each name takes its length plus one byte, 23 in all, which puts the code at 32 + 80 + 23 =
  // 135.
  EXPECT_EQ(img.header.name_pool_size, 4 + 7 + 8 + 4);
  // Collection order: MAIN.SC, ZED (object 0), then AAA, LIB.SC (object 1).
  const size_t main_size = main_code().b.size() - 7 * main_code().markers;
  const size_t zed_size = zed_code().b.size() - 7 * zed_code().markers;
  const size_t aaa_size = aaa_code().b.size() - 7 * aaa_code().markers;
  // Numbers and positions follow different orders: procedure 2 lies first. The positions come to 0
  // for MAIN.SC, 19 for ZED, 26 for AAA and 29 for LIB.SC.
  EXPECT_EQ(img.procs[2].pos, 0u);
  EXPECT_EQ(img.procs[3].pos, main_size);
  EXPECT_EQ(img.procs[0].pos, main_size + zed_size);
  EXPECT_EQ(img.procs[1].pos, main_size + zed_size + aaa_size);
  // LIB.SC is last in the code, so its end is where the object data starts: 135 + 29 + 4 = 168.
  EXPECT_EQ(img.header.object_offset, img.header.IrCodeOffset + img.procs[1].pos + img.procs[1].size);
  // Indexed by procedure number: AAA and LIB.SC come from the second object, MAIN.SC and ZED from
  // the first.
  const uint16_t fileno[] = {1, 1, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(img.names[i]);
    EXPECT_EQ(img.procs[i].size, img.code[i].size());
    EXPECT_EQ(img.procs[i].reallen, img.procs[i].size);
    EXPECT_EQ(img.procs[i].fileno, fileno[i]);
  }
  EXPECT_EQ(img.procs[3].lineno, 3u);
  EXPECT_EQ(img.procs[3].filepos, 30u);
  // MAIN.SC: 1Ch, call ZED (3), 1Ch, expression calling AAA (0), 1Ch, 21h.
  const Bytes want_main = {0x1C, 0x1F, 1, 3, 0, 0x1C, 0x16, 10, 0, 0x03, 4, 0, 0x3C, 1, 0, 0, 0x3D, 0x1C, 0x21};
  EXPECT_EQ(img.code[2], want_main);
  const Bytes want_zed = {0x1C, 0x1F, 1, 0, 0, 0x1C, 0x21};
  EXPECT_EQ(img.code[3], want_zed);
}

TEST_F(Link, LinkedProgramKeepsMarkersAndIsSevenBytesLongerPerMarker) {
  LinkResult res;
  ASSERT_EQ(compiler::link_program(request(compiler::kKindLinked, ".TLN"), &res), 0);
  ASSERT_EQ(compiler::link_program(request(compiler::kKindDlm, ".DLM"), &res), 0);
  const vm::ProgramImage tln = read_image((tmp.path() / "MAIN.TLN").string());
  const vm::ProgramImage dlm = read_image((tmp.path() / "MAIN.DLM").string());
  // Listed in procedure number order to match the images. For MAIN.SC the difference is 40 - 19 =
  // 21, or 7 * 3.
  const uint16_t markers[] = {aaa_code().markers, lib_code().markers, main_code().markers, zed_code().markers};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(tln.names[i]);
    EXPECT_EQ(tln.procs[i].size - dlm.procs[i].size, 7 * markers[i]);
    EXPECT_EQ(tln.procs[i].size, tln.code[i].size());
  }
  // A .TLN's code is the object's code with only the references rewritten.
  Bytes want = zed_code().b;
  want[10] = 0;  // import 1 (AAA) is procedure 0
  EXPECT_EQ(tln.code[3], want);
}

TEST_F(Link, ProcedureDefinedTwiceIs272AndNoOutputRemains) {
  compiler::ObjectFile again;
  again.procs = {proc("AGAIN.SC", aaa_code()), proc("ZED", aaa_code())};
  objects.push_back(link_test::write_object(tmp.path(), "AGAIN.OB", again, kStamp));
  const LinkRequest r = request(compiler::kKindDlm, ".DLM");
  // With a file already in place, the test shows that a failed link removes the old output and
  // does not merely avoid creating a new one.
  ASSERT_EQ(compiler::output_write_file(r.output, Bytes{1, 2, 3}, false), 0);  // an earlier build's
  LinkResult res;
  EXPECT_EQ(compiler::link_program(r, &res), compiler::kErrDefinedTwice);
  EXPECT_EQ(g_shown, (std::vector<std::string>{"272 ZED"}));
  EXPECT_FALSE(fs::exists(r.output));
  EXPECT_TRUE(compiler::compiler_state().build.error_seen);
}

TEST_F(Link, EveryUndefinedNameIsReportedAndNoOutputRemains) {
  compiler::ObjectFile lonely;
  lonely.procs = {proc("MAIN.SC", Code{}.marker().call(0).marker().expr_call(1).end())};
  // NADA sorts before NOPE, yet the messages are expected in import order, and the first missing
  // name must not end the search.
  lonely.imports = {{"NOPE", 1}, {"NADA", 2}};
  objects = {link_test::write_object(tmp.path(), "MAIN.OB", lonely, kStamp)};
  const LinkRequest r = request(compiler::kKindLinked, ".TLN");
  LinkResult res;
  EXPECT_EQ(compiler::link_program(r, &res), compiler::kMsgNotDefined);
  EXPECT_EQ(g_shown, (std::vector<std::string>{"93 NOPE", "93 NADA"}));
  EXPECT_FALSE(fs::exists(r.output));
}

TEST_F(Link, WithOutsideModulesAMissingNameBecomesAnExternalCall) {
  compiler::ObjectFile lonely;
  // CFUN is called twice, to show that a repeated call shares one entry in the externals.
  lonely.procs = {proc("MAIN.SC", Code{}.marker().call(0).marker().expr_call(1).marker().call(0).end())};
  lonely.imports = {{"CFUN", 1}, {"UDF", 2}};
  objects = {link_test::write_object(tmp.path(), "MAIN.OB", lonely, kStamp)};
  compiler::ProjectRecord project;
  // One outside module in the project is what turns an undefined name from an error into an
  // external; the same kind of object fails with 93 without it.
  project.cobjects = {"MODULE.OBJ"};
  LinkRequest r = request(compiler::kKindDlm, ".DLM");
  r.project = &project;
  LinkResult res;
  ASSERT_EQ(compiler::link_program(r, &res), 0);
  EXPECT_EQ(res.externals, (std::vector<std::string>{"CFUN", "UDF"}));
  const vm::ProgramImage img = read_image(r.output);
  // Both the opcode and the reference change: 1Fh becomes 20h, and 3Ch inside the expression
  // becomes F2h. The reference is now an index into res.externals, 0 for CFUN and 1 for UDF, while
  // the lengths stay the same.
  const Bytes want = {0x1C, 0x20, 1, 0, 0, 0x1C, 0x16, 10, 0, 0x03, 4, 0, 0xF2, 1, 1, 0, 0x3D, 0x1C, 0x20, 1, 0, 0,
                      0x1C, 0x21};
  EXPECT_EQ(img.code[0], want);
}

TEST_F(Link, ForeignOrDamagedObjectStopsTheLink) {
  compiler::ObjectFile other;
  other.procs = {proc("MAIN.SC", aaa_code())};
  objects = {link_test::write_object(tmp.path(), "MAIN.OB", other, kStamp + 1)};
  LinkResult res;
  EXPECT_EQ(compiler::link_program(request(compiler::kKindLinked, ".TLN"), &res), compiler::kErrForeignObject);
  // Overwrites the same object with three bytes, too few to decode, so this link fails on reading
  // and no longer on the stamp.
  ASSERT_EQ(compiler::output_write_file(objects[0], Bytes{1, 2, 3}, false), 0);
  EXPECT_EQ(compiler::link_program(request(compiler::kKindLinked, ".TLN"), &res), compiler::kErrRead);
  objects = {(tmp.path() / "GONE.OB").string()};
  EXPECT_EQ(compiler::link_program(request(compiler::kKindLinked, ".TLN"), &res), compiler::kErrFileNotFound);
  EXPECT_FALSE(fs::exists(tmp.path() / "MAIN.TLN"));
}

// A configuration file shaped like the resource file where the patch looks:
// the header's directory naming entry 1 (length word + 240 bytes) and 25.
Bytes fake_cnf(uint8_t fill) {
  Bytes c(sys::kCnfHeaderSize, 0);
  // A directory entry is eight bytes, the offset and then the size, both little-endian, so entry n
  // starts 8 * n bytes into the directory.
  auto slot = [&](int n, uint32_t at, uint32_t size) {
    platform::le_put_u32(c.data() + sys::kCnfDirectoryOffset + 8 * n, at);
    platform::le_put_u32(c.data() + sys::kCnfDirectoryOffset + 8 * n + 4, size);
  };
  slot(1, sys::kCnfHeaderSize, 2 + 240);
  slot(25, sys::kCnfHeaderSize + 242, 1326);
  // The fill covers both entries, the length word included, and differs between the two blocks so
  // that a test can tell which one was written out.
  c.resize(c.size() + 242 + 1326, fill);
  return c;
}

struct ExeFixture {
  // Holds a 128-byte header and then the executable, so tests compare a linked program with what
  // starts at byte 128.
  Bytes runtime;   // the .LB file
  Bytes block1, block2;
};

ExeFixture write_libraries(const fs::path& dir, bool bad_block2) {
  ExeFixture f;
  // The encoded file is 300 bytes, 172 of them executable. Since 7 is odd, i * 7 does not repeat
  // within 256 bytes, so a shifted or missing stretch shows up in a comparison.
  Bytes exe(300 - 128);
  for (size_t i = 0; i < exe.size(); ++i) exe[i] = uint8_t(i * 7);
  f.runtime = compiler::runtime_library_encode(exe, kStamp);
  f.block1 = fake_cnf(0x11);
  f.block2 = fake_cnf(0x22);
  Bytes cfg = compiler::config_library_encode(f.block1, f.block2);
  // A single flipped bit is enough to make the link answer kErrBadLibraryHeader.
  if (bad_block2) cfg[8] ^= 1;
  EXPECT_EQ(compiler::output_write_file((dir / "KVCL.LB").string(), f.runtime, false), 0);
  EXPECT_EQ(compiler::output_write_file((dir / "KVC.LB").string(), cfg, false), 0);
  return f;
}

TEST_F(Link, ExecutableCarriesTheRuntimeTheImageAndItsOffset) {
  const ExeFixture f = write_libraries(tmp.path(), false);
  compiler::ProjectRecord project;
  project.sort = 3;
  project.nettype = 2;
  project.username = "someone";
  project.system = "/srv/shared";
  // A switch needs both its value and its set flag filled in; this one is expected in word 29 of
  // the configuration.
  project.other.value[29] = 1;
  project.other.set[29] = true;
  LinkRequest r = exe_request(compiler::kKindExe);
  r.project = &project;
  LinkResult res;
  ASSERT_EQ(compiler::link_program(r, &res), 0);
  Bytes exe;
  ASSERT_TRUE(compiler::input_read_file(r.output, &exe));
  // Must hold before the comparison below, which reads 172 bytes of exe without checking its
  // length. The further four are the trailer.
  ASSERT_GT(exe.size(), 172u + 4);
  EXPECT_TRUE(std::equal(f.runtime.begin() + 128, f.runtime.end(), exe.begin()));
  EXPECT_EQ(res.image_offset, 172u);
  // The last four bytes repeat the image's offset, which equals the size of the runtime in front
  // of it.
  EXPECT_EQ(platform::le_get_u32(exe.data() + exe.size() - 4), 172u);
  std::span<const uint8_t> image;
  ASSERT_TRUE(vm::executable_image(exe, &image).ok());
  vm::ProgramImage img;
  ASSERT_TRUE(vm::program_image_decode(image, &img).ok());
  EXPECT_EQ(img.names.size(), 4u);
  EXPECT_NE(fs::status(r.output).permissions() & fs::perms::owner_exec, fs::perms::none);
  // The .CNF is block 1 with the settings in their places and nothing else changed.
  Bytes cnf;
  ASSERT_TRUE(compiler::input_read_file(r.cnf_output, &cnf));
  ASSERT_EQ(cnf.size(), f.block1.size());
  // The words start after entry 1's two-byte length word, so word 47 lies 188 bytes past words.
  // Entry 25 starts right after the 242 bytes of entry 1.
  const size_t words = sys::kCnfHeaderSize + 2, record = sys::kCnfHeaderSize + 242;
  EXPECT_EQ(platform::le_get_u32(cnf.data() + words + 4 * 47), 3u);
  EXPECT_EQ(platform::le_get_u32(cnf.data() + words + 4 * 51), 2u);
  EXPECT_EQ(platform::le_get_u32(cnf.data() + words + 4 * 29), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cnf.data() + record + compiler::kConfigUserName)), "someone");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cnf.data() + record + compiler::kConfigSystemDir)),
            "/srv/shared");
  // The patched places are copied over from the result, so the final comparison proves that every
  // other byte still equals block 1. Their values were checked above.
  Bytes expect = f.block1;
  for (size_t i = 0; i < 4; ++i) {
    expect[words + 4 * 47 + i] = cnf[words + 4 * 47 + i];
    expect[words + 4 * 51 + i] = cnf[words + 4 * 51 + i];
    expect[words + 4 * 29 + i] = cnf[words + 4 * 29 + i];
  }
  // Copies the whole field, not just the text, so whatever follows the terminator in it is not
  // compared.
  for (size_t i = 0; i < compiler::kConfigUserNameSize; ++i)
    expect[record + compiler::kConfigUserName + i] = cnf[record + compiler::kConfigUserName + i];
  for (size_t i = 0; i < compiler::kConfigSystemDirSize; ++i)
    expect[record + compiler::kConfigSystemDir + i] = cnf[record + compiler::kConfigSystemDir + i];
  EXPECT_EQ(cnf, expect);
}

TEST_F(Link, ExecutableWithLibraryImageUsesBlockTwoAndNoTrailer) {
  const ExeFixture f = write_libraries(tmp.path(), false);
  LinkRequest r = exe_request(compiler::kKindExeDlm);
  LinkResult res;
  ASSERT_EQ(compiler::link_program(r, &res), 0);
  Bytes exe, cnf;
  ASSERT_TRUE(compiler::input_read_file(r.output, &exe));
  // No image and no trailer are appended, so the file is exactly the runtime's 172 bytes.
  EXPECT_EQ(exe, Bytes(f.runtime.begin() + 128, f.runtime.end()));
  EXPECT_EQ(read_image(r.dlm_output).names.size(), 4u);
  ASSERT_TRUE(compiler::input_read_file(r.cnf_output, &cnf));
  // No project is given, so block 2 must come through without a single byte patched.
  EXPECT_EQ(cnf, f.block2);
}

TEST_F(Link, BadConfigurationLibraryIs613AndEveryOutputGoes) {
  write_libraries(tmp.path(), true);
  LinkRequest r = exe_request(compiler::kKindExeDlm);
  LinkResult res;
  EXPECT_EQ(compiler::link_program(r, &res), compiler::kErrBadLibraryHeader);
  EXPECT_FALSE(fs::exists(r.output));
  EXPECT_FALSE(fs::exists(r.dlm_output));
  EXPECT_FALSE(fs::exists(r.cnf_output));
  // The configuration library is still damaged, so getting file-not-found shows that a missing
  // runtime library is reported ahead of it.
  r.runtime_library = (tmp.path() / "NONE.LB").string();
  EXPECT_EQ(compiler::link_program(r, &res), compiler::kErrFileNotFound);
}

TEST_F(Link, EmbedsDbobjectsOfAnExecutableInProjectOrder) {
  write_libraries(tmp.path(), false);
  const Bytes one = {'o', 'n', 'e'}, two = {'t', 'w', 'o', '!', '!'};
  ASSERT_EQ(compiler::output_write_file((tmp.path() / "ONE.DB").string(), one, false), 0);
  ASSERT_EQ(compiler::output_write_file((tmp.path() / "TWO.DB").string(), two, false), 0);
  compiler::ProjectRecord project;
  // The order matters: offsets count from the start of the object data, so ONE.DB is at 0 and
  // TWO.DB at 3, right after its three bytes.
  project.dbobjects = {(tmp.path() / "ONE.DB").string(), (tmp.path() / "TWO.DB").string()};
  LinkRequest r = exe_request(compiler::kKindExeDlm);
  r.project = &project;
  LinkResult res;
  ASSERT_EQ(compiler::link_program(r, &res), 0);
  const vm::ProgramImage img = read_image(r.dlm_output);
  ASSERT_EQ(img.objects.size(), 2u);
  EXPECT_EQ(img.objects[0].objName, project.dbobjects[0]);
  EXPECT_EQ(img.objects[0].offset, 0u);
  EXPECT_EQ(img.objects[1].offset, 3u);
  EXPECT_EQ(img.objects[1].len, 5u);
  EXPECT_EQ(img.object_data[0], one);
  EXPECT_EQ(img.object_data[1], two);
}

struct NameCase {
  const char* base;
  uint8_t output_kind;
  // 0 takes the extension from output_kind; 1 to 5 give .CNF, .ERR, no extension, .DLM and .EXE
  // whatever the output is.
  int name_kind;
  // When not empty it replaces the directory of base, and it carries its own closing slash.
  const char* dir;
  const char* want;
};

TEST(LinkNames, OutputNamesByKindAndDirectory) {
  // The last two rows cover a dot in the directory, which must not be taken for the extension, and
  // a base with no extension to replace.
  const NameCase cases[] = {
      {"/p/app.sc", compiler::kKindLinked, 0, "", "/p/app.TLN"},
      {"/p/app.sc", compiler::kKindDlm, 0, "", "/p/app.DLM"},
      {"/p/app.sc", compiler::kKindExe, 0, "", "/p/app.EXE"},
      {"/p/app.sc", compiler::kKindExeDlm, 0, "", "/p/app.EXE"},
      {"/p/app.sc", compiler::kKindExe, 1, "", "/p/app.CNF"},
      {"/p/app.sc", compiler::kKindExe, 2, "", "/p/app.ERR"},
      {"/p/app.sc", compiler::kKindExe, 3, "", "/p/app"},
      {"/p/app.sc", compiler::kKindExe, 4, "", "/p/app.DLM"},
      {"/p/app.sc", compiler::kKindLinked, 5, "", "/p/app.EXE"},
      {"/p/app.sc", compiler::kKindExe, 0, "/out/", "/out/app.EXE"},
      {"/p.d/proj.kvj", compiler::kKindLinked, 0, "", "/p.d/proj.TLN"},
      {"app", compiler::kKindLinked, 0, "", "app.TLN"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(compiler::link_output_name(c.base, c.output_kind, c.name_kind, c.dir), c.want);
  }
}

TEST(LinkNames, RuntimeLibraryNamesFromTheSwitchWord) {
  struct Row { uint16_t word; const char* want; };
  // With bit 80h clear, the high byte picks one of four fixed names, and 4 has none. With it set,
  // the high byte is itself the number in the name: 0780h gives 7 and 7F80h gives 127.
  const Row rows[] = {{0x0000, "KVCL.LB"}, {0x0100, "KVCS.LB"}, {0x0200, "KVC2L.LB"}, {0x0300, "KVC2S.LB"},
                      {0x0400, ""},        {0x0780, "KVC7.LB"}, {0x7F80, "KVC127.LB"}, {0x0080, "KVC0.LB"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(compiler::link_runtime_library_name(r.word), r.want);
  }
}

}  // namespace
