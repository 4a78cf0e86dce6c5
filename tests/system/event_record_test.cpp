// Recording events to a file and reading recordings back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/keyboard.h"
#include "system/event_record.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "tests/support/temp_dir.h"
#include "tests/system/system_fixture.h"

namespace {

// Plays keys through the recorder and compares the text, binary and working files it leaves with
// recordings written out by hand. Most fixture tests follow one path: choose a recording state,
// start a run for PROG.DLM, inject keys, and read them with read_key_event, which records or plays
// back events on the way. Finishing turns the working PROG.TMP into PROG.TER, which a later run in
// the play-back state loads whole before its first read. The state must be set before the run
// starts, because starting acts on it. The plain tests further down call the name, parse, format
// and binary conversion routines directly, without a run.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode keeps line ends and packed bytes just as given, so a test controls whether a line
// ends in "\n" or "\r\n".
void put_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Gives each test an empty directory as its current one, so the relative name PROG.DLM puts all
// recording files there. Keyboard and recorder state is global, which is why the recorder is reset
// both before and after a test.
class Recorder : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    sys::keyboard_init();
    sys::recorder_reset();
    // Recording is a developer switch; without it maybe_record_event stores nothing and the
    // recording tests would see no lines.
    sys::system_state().handlers.event_recording_enabled = true;
  }
  void TearDown() override {
    sys::recorder_reset();
    SystemTest::TearDown();
  }
  std::filesystem::path file(const char* name) const { return dir.path() / name; }
  // Runs a "program" whose input is the given keys, recording in state.
  void record_run(int state, const std::vector<uint16_t>& keys) {
    sys::set_recording_state(state);
    sys::start_run_recording("PROG.DLM");
    // All keys go into the keyboard first, and each read then takes one. A failed ASSERT here
    // leaves only this helper, so the calling test still runs on and compares its files.
    for (uint16_t k : keys) platform::keyboard_inject_key(k);
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(sys::read_key_event(), -1);
    sys::finish_recording();
  }
  // Members are built in the order declared, so the directory exists before cd enters it; on the
  // way out cd is destroyed first. Swapping the two would use dir before it is built.
  test_support::TempDir dir;
  test_support::ChangeDir cd{dir.path()};
};

// Three keys: Esc, "a" and F1, typed without shift keys.
const char kThreeKeys[] =
    "01 011b 001b 0000 0000 0000\r\n"
    "01 1e61 0061 0000 0000 0000\r\n"
    "01 3b00 ffc5 0000 0000 0000\r\n"
    "ff\r\n";

// Fixes the text layout: a two-digit kind, then five four-digit words in lower-case hex, each
// after a space. That is 2 + 5 * 5 + 2 = 29 bytes with the line end.
TEST_F(Recorder, LineLayoutMatchesAHandWrittenRecording) {
  record_run(sys::kRecordBuffered, {0x011B, 0x1E61, 0x3B00});
  std::string got = slurp(file("PROG.TER"));
  // The code of F1 is whatever the key table says; the rest is fixed.
  std::string want = kThreeKeys;
  char code[5];
  // The cast to uint16_t keeps a negative key code to four digits: -59 prints as ffc5, where a
  // sign-extended int would print eight digits and be cut.
  std::snprintf(code, sizeof code, "%04x", unsigned(uint16_t(sys::key_code_from_bios(0x3B00))));
  // Two lines of 29 bytes come before the F1 line, and "01 3b00 " takes 8 more, so its code field
  // starts at byte 66.
  want.replace(2 * 29 + 8, 4, code);
  EXPECT_EQ(got, want);
  // The last 4 bytes are the end line "ff\r\n", giving 3 * 29 + 4 = 91.
  EXPECT_EQ(got.size(), 3u * sys::kRecordingLineSize + 4);
  EXPECT_FALSE(std::filesystem::exists(file("PROG.TMP")));
}

// Records a run, then plays the same file in a second run. No key is injected for the second, so
// the three events can only come from the recording.
TEST_F(Recorder, ThreeRecordedEventsPlayBackThenTheKeyboardTakesOver) {
  record_run(sys::kRecordBuffered, {0x011B, 0x1E61, 0x3B00});
  sys::set_recording_state(sys::kRecordRun);
  sys::start_run_recording("PROG.DLM");
  ASSERT_EQ(sys::recorder_state().events.size(), 3u);
  const uint16_t want[] = {0x011B, 0x1E61, 0x3B00};
  for (uint16_t w : want) {
    ASSERT_EQ(sys::read_key_event(), -1);
    EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventKey);
    EXPECT_EQ(sys::keyboard_state().current.word[0], w);
  }
  EXPECT_EQ(sys::read_key_event(), 0);  // used up: back to the (empty) keyboard
  EXPECT_EQ(sys::recorder_state().state, sys::kRecordNormal);
  EXPECT_TRUE(sys::recorder_state().events.empty());
  platform::keyboard_inject_key(0x2064);  // "d", typed after play-back
  EXPECT_EQ(sys::read_key_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.word[0], 0x2064);
}

// In this state no file is held open between events, yet the working file grows by a full line
// with each one: 29, 58, then 87 bytes. The end line and the final name come only with
// finish_recording.
TEST_F(Recorder, UnbufferedRecordingKeepsTheWorkingFileCompleteAfterEachEvent) {
  sys::set_recording_state(sys::kRecordUnbuffered);
  sys::start_run_recording("PROG.DLM");
  EXPECT_EQ(sys::recorder_state().file, nullptr);
  const uint16_t keys[] = {0x011B, 0x1E61, 0x3062};
  for (size_t i = 0; i < 3; ++i) {
    platform::keyboard_inject_key(keys[i]);
    ASSERT_EQ(sys::read_key_event(), -1);
    EXPECT_EQ(slurp(file("PROG.TMP")).size(), (i + 1) * sys::kRecordingLineSize) << i;
    EXPECT_FALSE(std::filesystem::exists(file("PROG.TER")));
  }
  sys::finish_recording();
  EXPECT_EQ(slurp(file("PROG.TER")).size(), 3u * sys::kRecordingLineSize + 4);
  EXPECT_EQ(slurp(file("PROG.TER")).substr(0, 29), "01 011b 001b 0000 0000 0000\r\n");
}

// The prompt switch stops recording but not input: both keys typed in between are still delivered
// with -1. Only the keys before and after it reach the file, so its size is 2 * 29 + 4 = 66 less
// the 4 byte end line's worth of nothing else.
TEST_F(Recorder, KeysAtAPasswordPromptAreNotRecorded) {
  sys::set_recording_state(sys::kRecordBuffered);
  sys::start_run_recording("PROG.DLM");
  platform::keyboard_inject_key(0x011B);
  ASSERT_EQ(sys::read_key_event(), -1);
  sys::recorder_password_prompt(true);
  platform::keyboard_inject_key(0x1970);
  platform::keyboard_inject_key(0x1E61);
  ASSERT_EQ(sys::read_key_event(), -1);
  ASSERT_EQ(sys::read_key_event(), -1);
  sys::recorder_password_prompt(false);
  platform::keyboard_inject_key(0x1C0D);
  ASSERT_EQ(sys::read_key_event(), -1);
  sys::finish_recording();
  std::string got = slurp(file("PROG.TER"));
  EXPECT_EQ(got.size(), 2u * sys::kRecordingLineSize + 4);
  EXPECT_EQ(got.find("1970"), std::string::npos);
  EXPECT_NE(got.find("1c0d"), std::string::npos);
}

// An event is stored only when recording is enabled, a run is in progress and the reader's result
// is -1. Each row breaks one of these; the last two do it with the results 0 and -2.
TEST_F(Recorder, NothingIsRecordedOutsideARunOrWhenRecordingIsDisabled) {
  struct Case {
    bool enabled;
    bool in_run;
    int result;
  };
  const Case cases[] = {{false, true, -1}, {true, false, -1}, {true, true, 0}, {true, true, -2}};
  for (const Case& c : cases) {
    sys::recorder_reset();
    sys::system_state().handlers.event_recording_enabled = true;
    sys::set_recording_state(sys::kRecordBuffered);
    sys::start_run_recording("PROG.DLM");
    // The switch is changed after the run has started with it on, so the row tests the check in
    // maybe_record_event and not the one made when starting.
    sys::system_state().handlers.event_recording_enabled = c.enabled;
    sys::recorder_state().run_marker = c.in_run ? 1 : 0;
    sys::maybe_record_event(sys::event_key(0x011B, 27, 0), c.result);
    EXPECT_EQ(sys::recorder_state().recorded, 0) << c.enabled << c.in_run << c.result;
  }
  // Uses the recording left open by the last row. With all conditions met the count rises to 1,
  // which shows that the zeros above came from the conditions and not from a recorder that was
  // never started.
  sys::recorder_state().run_marker = 1;
  sys::system_state().handlers.event_recording_enabled = true;
  sys::maybe_record_event(sys::event_key(0x011B, 27, 0), -1);
  EXPECT_EQ(sys::recorder_state().recorded, 1);
}

// Packs the same three events by hand into PROG.BER and asks for a conversion. The text that
// results must equal, byte for byte, what a direct recording wrote.
TEST_F(Recorder, BinaryRecordingConvertsToTheSameTextAsADirectRecording) {
  record_run(sys::kRecordBuffered, {0x011B, 0x1E61, 0x3B00});
  std::string direct = slurp(file("PROG.TER"));
  std::string ber;
  const sys::EventRecord events[] = {
      sys::event_key(0x011B, sys::key_code_from_bios(0x011B), 0),
      sys::event_key(0x1E61, sys::key_code_from_bios(0x1E61), 0),
      sys::event_key(0x3B00, sys::key_code_from_bios(0x3B00), 0),
  };
  for (const sys::EventRecord& e : events) {
    uint8_t b[sys::kEventPackedSize];
    sys::event_pack(e, b);
    ber.append(reinterpret_cast<char*>(b), sizeof b);
  }
  // With the direct recording gone, the PROG.TER read below can only be the product of the
  // conversion.
  std::filesystem::remove(file("PROG.TER"));
  put_file(file("PROG.BER"), ber);
  // The request is a one-time flag: the next start_run_recording converts, loads the new text for
  // play-back and sets the flag back to 0.
  sys::request_recording_conversion();
  sys::set_recording_state(sys::kRecordRun);
  sys::start_run_recording("PROG.DLM");
  EXPECT_EQ(slurp(file("PROG.TER")), direct);
  EXPECT_EQ(sys::recorder_state().events.size(), 3u);
  EXPECT_EQ(sys::recorder_state().convert_request, 0);
}

// Play-back without a PROG.TER and recording into a directory that does not exist both fall back
// to the normal state; the first also leaves an error text.
TEST_F(Recorder, MissingFilesSwitchTheRecorderOff) {
  sys::set_recording_state(sys::kRecordRun);
  sys::start_run_recording("PROG.DLM");
  EXPECT_EQ(sys::recorder_state().state, sys::kRecordNormal);
  EXPECT_FALSE(sys::recorder_state().last_error.empty());
  sys::set_recording_state(sys::kRecordBuffered);
  sys::start_run_recording((dir.path() / "no_such_dir" / "PROG.DLM").string());
  EXPECT_EQ(sys::recorder_state().state, sys::kRecordNormal);
}

// Calls open_recording directly with a state out of range. The end of the program is counted by
// the test support, so the test goes on and can see the state put back to normal.
TEST_F(Recorder, AStateAboveFourEndsTheProgram) {
  sys::set_recording_state(5);
  sys::open_recording();
  EXPECT_EQ(test_support::end_record().calls, 1);
  EXPECT_EQ(sys::recorder_state().state, sys::kRecordNormal);
}

// Only the one-character values "1", "2" and "3" choose a state. Anything else, such as "4", "12",
// an empty value or no variable, gives 0.
TEST_F(Recorder, RecordingSwitchFromTheEnvironment) {
  struct Case {
    const char* value;
    int state;
  };
  const Case cases[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 0}, {"", 0}, {"12", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    if (c.value) setenv("MQRECIN", c.value, 1);
    else unsetenv("MQRECIN");
    // Starting from 4, which no row expects, shows that even the rows wanting 0 had the state
    // written and not just left alone.
    sys::set_recording_state(4);
    sys::read_recording_switch();
    EXPECT_EQ(sys::recorder_state().state, c.state) << (c.value ? c.value : "unset");
  }
  // The environment outlives the test, so the variable is removed for those that follow.
  unsetenv("MQRECIN");
}

// The name is cut at the first dot after the last separator, and "\\" counts as a separator as
// well as "/". So prog.x.dlm becomes prog.TER, while the dots in a.b and APPS.1 stay.
TEST(RecordingName, CutsTheExtensionOfTheFilePartOnly) {
  struct Case {
    const char* base;
    int kind;
    const char* want;
  };
  const Case cases[] = {
      {"PROG.DLM", sys::kRecordingFinished, "PROG.TER"},
      {"PROG.DLM", sys::kRecordingWorking, "PROG.TMP"},
      {"PROG.DLM", sys::kRecordingBinary, "PROG.BER"},
      {"/home/a.b/prog.x.dlm", sys::kRecordingFinished, "/home/a.b/prog.TER"},
      {"C:\\APPS.1\\PROG", sys::kRecordingWorking, "C:\\APPS.1\\PROG.TMP"},
      {"prog", sys::kRecordingBinary, "prog.BER"},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::recording_name(c.base, c.kind), c.want) << c.base;
}

// The limit caps the number of events taken, and reaching it is no error: three lines with a limit
// of 2 give 2. Lines with too few fields, or a field too wide such as 1ff or 10000, fail the whole
// parse.
TEST(RecordingParse, ReadsLinesOfEitherEndAndRefusesBadOnes) {
  struct Case {
    const char* text;
    size_t limit;
    bool ok;
    size_t events;
  };
  const Case cases[] = {
      {kThreeKeys, 10, true, 3},
      {"01 011b 001b 0000 0000 0000\n01 1e61 0061 0000 0000 0000\nff\n", 10, true, 2},
      {"01 011b 001b 0000 0000 0000\r\n01 1e61 0061 0000 0000 0000", 10, true, 2},  // no end line
      {kThreeKeys, 2, true, 2},                                                      // never past the buffer
      {"02 0003 0000 0000 0000 0000\r\n00 0001 0005 0006 0000 0000\r\nff\r\n", 10, true, 1},  // a message dropped
      {"01 011b 001b\r\nff\r\n", 10, false, 0},
      {"1ff 011b 001b 0000 0000 0000\r\n", 10, false, 0},
      {"01 10000 001b 0000 0000 0000\r\n", 10, false, 0},
      {"zz\r\n", 10, false, 0},
      {"", 10, true, 0},
  };
  for (const Case& c : cases) {
    std::vector<sys::EventRecord> out;
    platform::Status s = sys::recording_parse(c.text, c.limit, &out);
    EXPECT_EQ(s.ok(), c.ok) << c.text;
    // After a refusal only the status counts; what the vector then holds is not part of the
    // contract tested here.
    if (c.ok) {
      EXPECT_EQ(out.size(), c.events) << c.text;
    }
  }
}

// Uses five different words, one with its high bit set, so a swapped, lost or sign-extended word
// shows up. Formatting the parsed event must give back the same line.
TEST(RecordingParse, KeepsEveryWordOfAnEvent) {
  std::vector<sys::EventRecord> out;
  ASSERT_TRUE(sys::recording_parse("00 0001 004f 0018 fffe 0002\r\nff\r\n", 5, &out).ok());
  ASSERT_EQ(out.size(), 1u);
  const uint16_t want[] = {1, 0x4f, 0x18, 0xfffe, 2};
  EXPECT_EQ(out[0].kind, sys::kEventMouse);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[0].word[i], want[i]) << i;
  // One byte more than a line, for the closing zero that the std::string built from it relies on.
  char line[sys::kRecordingLineSize + 1];
  sys::recording_format_line(out[0], line);
  EXPECT_EQ(std::string(line), "00 0001 004f 0018 fffe 0002\r\n");
}

// The five extra bytes are too few for a packed event and are dropped without an error. The key's
// third word, 4, must survive, and empty input still yields a valid recording with just the end
// line.
TEST(RecordingBinary, ShortTailAndMessagesAreLeftOut) {
  uint8_t b[sys::kEventPackedSize];
  sys::event_pack(sys::event_key(0x011B, 27, 4), b);
  std::string ber(reinterpret_cast<char*>(b), sizeof b);
  ber += std::string(5, '\x02');
  EXPECT_EQ(sys::recording_from_binary(ber), "01 011b 001b 0004 0000 0000\r\nff\r\n");
  EXPECT_EQ(sys::recording_from_binary(""), "ff\r\n");
}

}  // namespace

// Fields read with "%x" need no padding: a recording written by hand may
// have lines of a third of the usual length, and every one is played.
TEST_F(Recorder, NarrowRecordingIsPlayedWhole) {
  // The first line, "1 1e61 61 0 0 0", takes 16 bytes with its line end, against the usual 29.
  // Forty such lines and "ff" make 643 bytes; an event count taken as size / 29 would be 22 and
  // lose the rest.
  for (int events : {1, 2, 40, 300}) {
    SCOPED_TRACE(events);
    std::string text;
    for (int i = 0; i < events; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "1 %x %x 0 0 0\n", 0x1E61 + i, 0x61 + i);
      text += line;
    }
    text += "ff\n";
    put_file(file("PROG.TER"), text);
    // Needed on each round, since play-back that runs out sets the state back to normal.
    sys::set_recording_state(sys::kRecordRun);
    sys::start_run_recording("PROG.DLM");
    ASSERT_EQ(sys::recorder_state().events.size(), size_t(events));
    for (int i = 0; i < events; ++i) {
      ASSERT_EQ(sys::read_key_event(), -1) << i;
      EXPECT_EQ(sys::keyboard_state().current.word[0], 0x1E61 + i);
    }
    // The read after the last event finds the recording used up and the keyboard empty, so it
    // returns 0 and ends play-back.
    EXPECT_EQ(sys::read_key_event(), 0);
    EXPECT_EQ(sys::recorder_state().state, sys::kRecordNormal);
  }
}
