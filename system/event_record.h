// system/event_record.h: the developer's event recorder: recording the
// keyboard and mouse events of a program run to a text file and playing them
// back into a later run. The text and binary recording layouts are tabled in
// system/event_record_format.cpp; play-back and its step console live in
// system/event_playback.cpp.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "system/keyboard.h"

namespace sys {

// Recorder states.
constexpr int kRecordNormal = 0;
constexpr int kRecordBuffered = 1;
constexpr int kRecordUnbuffered = 2;
constexpr int kRecordRun = 3;
constexpr int kRecordStep = 4;

// Recording file kinds (recording_name).
constexpr int kRecordingFinished = 0;  // .TER
constexpr int kRecordingWorking = 1;   // .TMP
constexpr int kRecordingBinary = 2;    // .BER

constexpr int kRecordingLineSize = 29;       // one event line with its CR LF
constexpr size_t kRecordingBaseLimit = 250;  // the longest base name kept
constexpr int kPlaybackDelayMax = 500;       // hundredths of a second
constexpr int kConsoleSkip = -3;             // event_console: skip this event

// What the recorder leans on: swap points so tests can drive it.
struct RecorderOps {
  void (*set_ui_mode)(int mode);              // the interface mode (the run's mode is put back with it)
  int (*ui_mode)();                           // the interface mode in force
  void (*wait_hundredths)(int hundredths);    // play-back delay; sleeps, never spins
  bool (*key_waiting)(uint16_t* word);        // a console key waiting (not taken)
  uint16_t (*read_key)();                     // the oldest key, taken; 0 when none
  bool (*input_ended)();                      // no key can come any more (a headless run)
};

// Part of SystemState.
struct RecorderState {
  int state = kRecordNormal;       // 0..4 as the constants above
  std::string base_name;           // the compiled program's file name the files are named from
  std::FILE* file = nullptr;       // the .TMP file while recording with buffering
  bool file_opened = false;        // a recording file was created for this run
  std::vector<EventRecord> events; // the play-back buffer
  size_t next = 0;                 // the index of the next event to play
  int playback_delay = 0;          // hundredths waited before each event in state 3, 0..500
  int step_count = 1;              // events still played before the console asks again
  int full_mode = 0;               // 0 the console asks after each step, 1 it does not
  int run_marker = 0;              // set while a program runs from the development environment
  int kept_ui_mode = 0;            // the interface mode at the start of the run
  int convert_request = 0;         // the .BER file is converted before the next play-back
  int password_prompt = 0;         // while above 0 keys go unrecorded (a password prompt has them)
  long recorded = 0;               // events recorded in this run
  std::string last_error;          // why the recorder last switched itself off ("" none)
  RecorderOps ops;                 // filled by recorder_reset
};

RecorderState& recorder_state();
// Default swap points, state 0, and the keyboard reader's recorder seams.
void recorder_reset();

// Text form of one event: exactly 29 bytes with CR LF into out (size >= 30).
void recording_format_line(const EventRecord& e, char* out);
// The end line "ff" with CR LF.
constexpr const char* kRecordingEndLine = "ff\r\n";
// Reads events until the end line or the end of the text, never more than
// limit; LF and CR LF lines alike. A malformed line fails with its number.
platform::Status recording_parse(std::string_view text, size_t limit, std::vector<EventRecord>* out);
// A .BER image (11-byte records) as .TER text with its end line.
std::string recording_from_binary(std::string_view bytes);
// True for the event kinds a recording carries (never a message, whose text
// lives only in this run).
bool recording_keeps_kind(uint8_t kind);

// The base name's file part cut at its first "." and given TER, TMP or BER.
std::string recording_name(std::string_view base, int kind);

// MQRECIN at start-up: "1", "2" or "3" select that state; else 0.
void read_recording_switch();
void set_recording_state(int state);
void request_recording_conversion();
// Before a program runs from the development environment.
void start_run_recording(std::string_view program_file);
// Opens the recording the state asks for; a file that cannot be made or
// read switches the recorder off. A state above 4 is fatal.
void open_recording();
void record_event(const EventRecord& e, bool buffered);
void maybe_record_event(const EventRecord& e, int result);
void finish_recording();
// .BER to .TER; false (the .TER untouched) when the .BER cannot be read.
bool convert_binary_recording();
// While a password prompt has the keys nothing is recorded.
void recorder_password_prompt(bool active);

// Play-back (system/event_playback.cpp).
int play_next_event(EventRecord* out);
int event_console(int previous);
// The delay after a play-back key; -1 when the key is not a delay key.
int playback_delay_after_key(uint16_t word, int delay);
void playback_wait(int hundredths);
int event_is_valid(const EventRecord& e);
void playback_free();

}  // namespace sys
