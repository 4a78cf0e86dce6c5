// storage/share/change_notice_form.cpp: the probe of a form file for a
// marked region, by which the desktop refuses such a form on a shared table
// that more than one image shows. The form file format itself belongs to the
// form views; the probe reads only:
//   offset  size  meaning
//   45      1     non-zero: the form may hold marked regions
//   96..    4     the value 0x00600101 (little-endian) opens a region; the
//                 bytes 96 and 98 after it are both non-zero in a marked one
#include <string>
#include <vector>

#include "platform/files.h"
#include "storage/logical_file.h"
#include "storage/share/change_notice.h"
#include "storage/share/share_internal.h"
#include "storage/storage_state.h"

namespace storage::share {

namespace {

constexpr uint32_t kRegionMark = 0x00600101;
constexpr size_t kFlagAt = 45;
constexpr size_t kSearchFrom = 96;
constexpr size_t kRegionSkip = 96;

}  // namespace

int form_bytes_have_marked_region(const uint8_t* p, size_t n) {
  if (n <= kFlagAt || p[kFlagAt] == 0) return 0;
  for (size_t at = kSearchFrom; at + 4 <= n;) {
    if (get32(p + at) != kRegionMark) {
      ++at;
      continue;
    }
    at += kRegionSkip;
    if (at + 2 < n && p[at] != 0 && p[at + 2] != 0) return 1;
  }
  return 0;
}

int form_has_marked_region(std::string_view table_path, int form) {
  std::string name = without_extension(table_path) + ".F" + (form ? std::to_string(form) : "");
  FileOpenRequest rq;
  int16_t lf = file_request(name, platform::kOpenBinary, 0, platform::kShareDenyNone, &rq) ? file_open(rq) : -1;
  if (lf < 0) {
    share_internal_error(7101);
    return 0;
  }
  int32_t size = file_size(lf);
  int r = 0;
  if (size < 2) {
    share_internal_error(7103);
  } else if (static_cast<uint32_t>(size) > kFormProbeLimit) {
    // Forms are small; a file this large is not one, and is not read whole.
    share_message1(628, name);
  } else {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file_seek(lf, 0, 0) != 0) share_internal_error(7102);
    else if (file_read(lf, bytes.data(), static_cast<uint32_t>(size)) == size) r = form_bytes_have_marked_region(bytes.data(), bytes.size());
  }
  (void)file_close(lf);
  return r;
}

char* lower_ascii_in_place(char* text) {
  for (char* c = text; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  return text;
}

}  // namespace storage::share
