// system/event_record_format.cpp: the recording file layouts and names
// (system/event_record.h).
//
// Text recording (.TER, and .TMP while it is written), one line an event:
//   offset size meaning
//   0      2    the kind byte, two hex digits
//   2      1    a blank
//   3      4    word 0 (bytes 1-2 of the packed record), four hex digits
//   7..26       words 1 to 4 likewise, each led by a blank
//   27     2    CR LF (read also with a bare LF)
// and the last line "ff" (CR LF). Hex digits are written lower case.
//
// Binary recording (.BER): packed 11-byte EventRecords back to back, the
// layout of system/keyboard.cpp; a short tail is ignored.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "system/event_record.h"

namespace sys {

namespace {

constexpr const char* kExtensions[] = {".TER", ".TMP", ".BER"};

// The packed record's five words, little-endian at bytes 1, 3, 5, 7, 9.
void packed_words(const EventRecord& e, uint8_t* kind, unsigned words[5]) {
  uint8_t b[kEventPackedSize];
  event_pack(e, b);
  *kind = b[0];
  for (int i = 0; i < 5; ++i) words[i] = unsigned(b[1 + 2 * i]) | unsigned(b[2 + 2 * i]) << 8;
}

EventRecord record_from_words(uint8_t kind, const unsigned words[5]) {
  uint8_t b[kEventPackedSize];
  b[0] = kind;
  for (int i = 0; i < 5; ++i) {
    b[1 + 2 * i] = uint8_t(words[i] & 0xff);
    b[2 + 2 * i] = uint8_t(words[i] >> 8);
  }
  return event_unpack(b);
}

// One hex field of at most max; false when there is none or it is too big.
bool read_hex_field(std::string_view line, size_t* pos, unsigned max, unsigned* out) {
  while (*pos < line.size() && (line[*pos] == ' ' || line[*pos] == '\t')) ++*pos;
  size_t start = *pos;
  unsigned long v = 0;
  while (*pos < line.size() && *pos - start < 8) {
    char c = line[*pos];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) break;
    v = v * 16 + unsigned(d);
    ++*pos;
  }
  if (*pos == start || v > max) return false;
  *out = unsigned(v);
  return true;
}

platform::Status bad_line() { return platform::fail(platform::Code::Corrupt, "Recording holds a line that is not an event"); }

}  // namespace

bool recording_keeps_kind(uint8_t kind) { return kind != kEventMessage && kind != kEventNone; }

void recording_format_line(const EventRecord& e, char* out) {
  uint8_t kind = 0;
  unsigned w[5];
  packed_words(e, &kind, w);
  std::snprintf(out, kRecordingLineSize + 1, "%02x %04x %04x %04x %04x %04x\r\n", unsigned(kind), w[0], w[1], w[2],
                w[3], w[4]);
}

platform::Status recording_parse(std::string_view text, size_t limit, std::vector<EventRecord>* out) {
  out->clear();
  size_t pos = 0;
  while (pos < text.size() && out->size() < limit) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t at = 0;
    unsigned kind = 0;
    if (!read_hex_field(line, &at, 0xff, &kind)) return bad_line();
    if (kind == kEventNone) return platform::Status{};
    unsigned w[5];
    for (unsigned& v : w)
      if (!read_hex_field(line, &at, 0xffff, &v)) return bad_line();
    // A message names a text of the run that recorded it: nothing to deliver.
    if (!recording_keeps_kind(uint8_t(kind))) continue;
    out->push_back(record_from_words(uint8_t(kind), w));
  }
  return platform::Status{};
}

std::string recording_from_binary(std::string_view bytes) {
  std::string text;
  char line[kRecordingLineSize + 1];
  for (size_t at = 0; at + kEventPackedSize <= bytes.size(); at += kEventPackedSize) {
    EventRecord e = event_unpack(reinterpret_cast<const uint8_t*>(bytes.data() + at));
    if (!recording_keeps_kind(e.kind)) continue;
    recording_format_line(e, line);
    text.append(line, kRecordingLineSize);
  }
  text += kRecordingEndLine;
  return text;
}

std::string recording_name(std::string_view base, int kind) {
  // Only the file part loses its extension: directories may hold dots.
  std::string_view file = platform::path_file_part(base);
  std::string_view dir = base.substr(0, base.size() - file.size());
  size_t dot = file.find('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  int k = kind >= 0 && kind <= kRecordingBinary ? kind : kRecordingFinished;
  return std::string(dir) + std::string(file) + kExtensions[k];
}

}  // namespace sys
