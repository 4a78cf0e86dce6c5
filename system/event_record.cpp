// system/event_record.cpp: the recorder's states, its files and recording
// (system/event_record.h; the file layouts are tabled in
// system/event_record_format.cpp).
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_run.h"
#include "system/event_record.h"
#include "system/fatal_screen.h"
#include "system/handlers.h"
#include "system/system_state.h"

namespace sys {

namespace {

// Records input events to a file during a program run and loads such a file for playing back. A
// run starts with start_run_recording, which sets the base name and opens the file for the state
// in force; events then arrive through the keyboard hooks that recorder_reset installs, and
// finish_recording completes the file and returns to the normal state. Recording writes a working
// file that takes the finished name only at the end, while play-back parses the finished file into
// memory. A failure to open or parse switches the recorder off and leaves its reason in
// last_error.
RecorderState& rs() { return system_state().recorder; }

int no_ui_mode() { return 0; }
void no_set_ui_mode(int) {}

// Hundredths become milliseconds: 5 waits 50 ms.
void sleep_hundredths(int hundredths) { platform::process_sleep_ms(hundredths * 10); }

// Files are opened close-on-exec: a program the shell starts inherits none.
std::FILE* open_file(const std::string& name, const char* mode) {
  std::string m = std::string(mode) + "e";
  return std::fopen(name.c_str(), m.c_str());
}

bool read_whole(const std::string& dos_name, std::string* out) {
  std::FILE* f = open_file(platform::resolve_path(dos_name), "rb");
  if (!f) return false;
  out->clear();
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Writes text to a temporary name beside the target, then renames it in.
bool write_replacing(const std::string& dos_name, const std::string& text) {
  // The temporary file sits in the target's directory, so the rename stays on one file system and
  // the old target remains until the new text is written and closed.
  std::string target = platform::resolve_path(dos_name);
  std::string temp = target + ".new";
  std::FILE* f = open_file(temp, "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The close comes first in the expression so that it happens even after a failed write; it can
  // also report an error of its own when buffered bytes are flushed.
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// Opens and closes the working file for a single piece of text, so an unbuffered record has left
// the process before the next event is handled.
bool append_text(const char* text, size_t n) {
  std::FILE* f = open_file(platform::resolve_path(recording_name(rs().base_name, kRecordingWorking)), "ab");
  if (!f) return false;
  bool ok = std::fwrite(text, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

void switch_off(const char* why) {
  rs().state = kRecordNormal;
  rs().last_error = why;
}

// Play-back drives input only where recording is allowed at all.
bool ops_playback_armed() {
  return system_state().handlers.event_recording_enabled && (rs().state == kRecordRun || rs().state == kRecordStep);
}
// play_next_event answers -1 for an event to be used; its 0, given when play-back ends or is quit,
// becomes false here.
bool ops_play_next_event(EventRecord* out) { return play_next_event(out) == -1; }
void ops_offer(const EventRecord& e, int result) { maybe_record_event(e, result); }

void open_for_recording() {
  RecorderState& r = rs();
  // Mode "wb" empties a working file left by an earlier run, which the later appends would
  // otherwise extend.
  std::FILE* f = open_file(platform::resolve_path(recording_name(r.base_name, kRecordingWorking)), "wb");
  if (!f) return switch_off("The recording file cannot be created");
  r.file_opened = true;
  if (r.state == kRecordUnbuffered) {
    // The unbuffered state needed the file created and emptied; append_text reopens it for each
    // record, and r.file stays null.
    std::fclose(f);
  } else {
    r.file = f;
  }
}

void open_for_playback() {
  RecorderState& r = rs();
  // Conversion writes the finished file, so it must come before the read. Its failure is passed
  // over: a finished file already there is still played.
  if (r.convert_request) (void)convert_binary_recording();
  std::string text;
  if (!read_whole(recording_name(r.base_name, kRecordingFinished), &text))
    return switch_off("The recording file cannot be opened");
  // One record a line: a hand-written recording's fields need not be
  // padded, so its lines may be far shorter than the 29 bytes we write.
  size_t capacity = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
  platform::Status s = recording_parse(text, capacity, &r.events);
  if (!s.ok()) {
    // Records parsed before the bad one are dropped too, so a damaged recording is not played in
    // part.
    r.events.clear();
    return switch_off(s.what);
  }
  r.next = 0;
}

}  // namespace

RecorderState& recorder_state() { return rs(); }

void recorder_reset() {
  RecorderState& r = rs();
  // The handle must be closed before the state is overwritten, or it would be lost while open.
  if (r.file) std::fclose(r.file);
  r = RecorderState{};
  r.ops = RecorderOps{no_set_ui_mode, no_ui_mode, sleep_hundredths, platform::keyboard_key_waiting,
                      platform::keyboard_read_key, platform::keyboard_input_ended};
  KeyboardOps& k = keyboard_ops();
  k.playback_armed = ops_playback_armed;
  k.play_next_event = ops_play_next_event;
  k.offer_to_recorder = ops_offer;
  k.set_recording_state = set_recording_state;
  k.request_conversion = request_recording_conversion;
}

// The match is exact: 1 records buffered, 2 records unbuffered, 3 plays back, and an unset or
// different value leaves the recorder normal.
void read_recording_switch() {
  const char* v = platform::env_value("MQRECIN");
  std::string_view s = v ? v : "";
  rs().state = s == "1" ? kRecordBuffered : s == "2" ? kRecordUnbuffered : s == "3" ? kRecordRun : kRecordNormal;
}

void set_recording_state(int state) { rs().state = state; }
void request_recording_conversion() { rs().convert_request = 1; }
// A counter rather than a flag, so nested prompts work: two openings and one close leave it at 1
// and keys stay unrecorded. Surplus closes stop at 0.
void recorder_password_prompt(bool active) { rs().password_prompt += active ? 1 : (rs().password_prompt > 0 ? -1 : 0); }

void start_run_recording(std::string_view program_file) {
  RecorderState& r = rs();
  // Kept before the test for recording being enabled, because finish_recording restores the mode
  // whenever the run marker is set.
  r.kept_ui_mode = r.ops.ui_mode();
  r.run_marker = 1;
  if (!system_state().handlers.event_recording_enabled) return;
  // The variable's presence is enough to force play-back, over whatever state was chosen earlier.
  if (platform::env_value("mqRunRec")) r.state = kRecordRun;
  r.next = 0;
  r.recorded = 0;
  r.file_opened = false;
  if (program_file.size() > kRecordingBaseLimit) return switch_off("The program's file name is too long to record");
  r.base_name = std::string(program_file);
  open_recording();
}

void open_recording() {
  RecorderState& r = rs();
  r.last_error.clear();
  if (r.state > kRecordStep || r.state < kRecordNormal) {
    (void)fatal_error("Wrong handle rec file option");
    r.state = kRecordNormal;
  } else if (r.state == kRecordBuffered || r.state == kRecordUnbuffered) {
    open_for_recording();
  } else if (r.state == kRecordRun || r.state == kRecordStep) {
    open_for_playback();
  }
  // A conversion request serves one opening and is dropped even when that opening did not play
  // back.
  r.convert_request = 0;
}

void record_event(const EventRecord& e, bool buffered) {
  RecorderState& r = rs();
  if (!recording_keeps_kind(e.kind)) return;
  char line[kRecordingLineSize + 1];
  recording_format_line(e, line);
  // A buffered record without an open file counts as failed, so recorded grows by whole written
  // lines alone.
  bool ok = buffered ? r.file && std::fwrite(line, 1, kRecordingLineSize, r.file) == size_t(kRecordingLineSize)
                     : append_text(line, kRecordingLineSize);
  if (ok) ++r.recorded;
}

void maybe_record_event(const EventRecord& e, int result) {
  RecorderState& r = rs();
  // A result of -1 marks an event worth keeping, and the run marker confines recording to the time
  // between the start and finish of a run.
  if (!system_state().handlers.event_recording_enabled || result != -1 || !r.run_marker) return;
  if (r.state != kRecordBuffered && r.state != kRecordUnbuffered) return;
  // Keys typed at a password prompt stay out of the file; mouse events still go in.
  if (r.password_prompt > 0 && e.kind == kEventKey) return;
  record_event(e, r.state == kRecordBuffered);
}

// Without a run or an opened file the matching steps are skipped, so a second call does no harm to
// the finished recording.
void finish_recording() {
  RecorderState& r = rs();
  if (r.run_marker) {
    r.ops.set_ui_mode(1);
    // The kept mode is set last, so the mode found at the start of the run is the one that
    // remains.
    r.ops.set_ui_mode(r.kept_ui_mode);
    r.run_marker = 0;
  }
  if ((r.state == kRecordBuffered || r.state == kRecordUnbuffered) && r.file_opened) {
    bool ok = true;
    if (r.file) {
      ok = std::fputs(kRecordingEndLine, r.file) >= 0;
      ok = std::fclose(r.file) == 0 && ok;
      r.file = nullptr;
    } else {
      ok = append_text(kRecordingEndLine, 4);
    }
    std::string working = recording_name(r.base_name, kRecordingWorking);
    std::string text;
    // The finished recording replaces the old one only when it is whole;
    // otherwise the .TMP file stays for the developer to look at.
    if (ok && read_whole(working, &text) && write_replacing(recording_name(r.base_name, kRecordingFinished), text))
      std::remove(platform::resolve_path(working).c_str());
    else
      r.last_error = "The recording could not be finished";
  }
  // Play-back that reached its end has already freed its events and gone back to normal; this
  // covers a run that stops earlier.
  if (r.state == kRecordRun || r.state == kRecordStep) playback_free();
  r.file_opened = false;
  r.state = kRecordNormal;
}

bool convert_binary_recording() {
  RecorderState& r = rs();
  std::string bytes;
  if (!read_whole(recording_name(r.base_name, kRecordingBinary), &bytes)) return false;
  return write_replacing(recording_name(r.base_name, kRecordingFinished), recording_from_binary(bytes));
}

void playback_free() {
  // Clearing alone would keep the vector's memory, so the shrink asks for it back; next returns to
  // 0 to match the empty list.
  rs().events.clear();
  rs().events.shrink_to_fit();
  rs().next = 0;
}

}  // namespace sys
