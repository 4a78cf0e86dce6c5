// storage/table_sort_in_place.cpp: a table sorted into itself. The sorted
// records go to a work table beside the source, made from the source's
// header with its record and block fields cleared; only when it is complete
// does it replace the source by rename, so a failure or a crash leaves the
// source as it was. The header layout: storage/table_header.cpp.
//
// Header bytes the work table does not take from the source:
//  6-9 records, 10-11 blocks in use, 12-13 blocks in the file, 14-15 first
//  block, 16-17 last block, 30-31 and 32 (index root and levels), 58-59 the
//  copy of the blocks in the file, 77-78 the free-block list: all 0.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_internal.h"
#include "storage/table_open.h"
#include "storage/table_sort_internal.h"
#include "storage/temp_claim.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

void clear_bytes(std::vector<uint8_t>& h, int from, int to) {
  for (int i = from; i <= to; ++i) h[static_cast<size_t>(i)] = 0;
}

// Opens the work table without its memo file: its records keep pointing
// into the source's .MB, which stays where it is.
int open_work_table(const std::string& work, int16_t* out) {
  TableHooks& hooks = storage_state().tables.hooks;
  auto memo_open = hooks.memo_open;
  auto memo_close = hooks.memo_close;
  hooks.memo_open = nullptr;
  hooks.memo_close = nullptr;
  int r = open_table(work, out, kOpenNoPrimary);
  hooks.memo_open = memo_open;
  hooks.memo_close = memo_close;
  return r;
}

void close_work_table(int16_t w) {
  TableHooks& hooks = storage_state().tables.hooks;
  auto memo_close = hooks.memo_close;
  hooks.memo_close = nullptr;
  (void)force_close_table(w);
  hooks.memo_close = memo_close;
}

}  // namespace

// The end of a sort whose work table is noted: the note goes, whatever the result.
platform::Status noted_end(platform::Status s) {
  sort_work_table_done();
  return s;
}

platform::Status sort_in_place(SortContext& c, SortResult* out) {
  const OpenTableEntry* e = open_table_entry(c.source);
  if (e->primary_index >= 0 || e->header[kHdrFileType] != static_cast<uint8_t>(TableFileType::UnkeyedData))
    return fail(Code::Invalid, "a keyed table keeps its key order: sort it into a new table");
  if (c.hidden) return fail(Code::Invalid, "fields hidden by the password's rights would be written back as zeros");
  if (e->read_only) return fail(Code::Invalid, "the table is read-only");
  if (table_record_count(c.source) < 2) {  // already in order: the file is left as it is
    out->table = c.source;
    return {};
  }
  const std::string name = e->name;
  const uint8_t old_counter = e->header[kHdrChangeCounter];
  std::vector<uint8_t> h = e->header;
  h.resize(hdr_u16(e->header.data(), kHdrHeaderSize), 0);
  clear_bytes(h, 6, 17);
  clear_bytes(h, 30, 32);
  clear_bytes(h, 58, 59);
  clear_bytes(h, 77, 78);
  const std::string work = claim_unused_name(directory_of(name), "SRT", ".DB", false);
  if (work.empty()) return fail(Code::Busy, "no free name for the sort's work table");
  // Noted at once: a run killed from here on leaves the table to the next start's clean-up.
  if (!sort_work_table_note(work)) {
    (void)platform::dos_delete(work);
    return fail(Code::IoError, "the sort's work table cannot be noted in the private directory");
  }
  if (platform::Status s = table_write_new_file(work, h); !s.ok()) {
    (void)platform::dos_delete(work);
    return noted_end(s);
  }
  int16_t w = -1;
  if (open_work_table(work, &w) != kOpenOk) {
    (void)platform::dos_delete(work);
    return noted_end(fail(Code::IoError, "the sort's work table cannot be opened"));
  }
  SortWriter wr;
  wr.c = &c;
  wr.target = w;
  platform::Status s = sort_records_into(c, wr, out);
  out->written = wr.written;
  OpenTableEntry* we = open_table_entry(w);
  // The table's indexes must not pass for current: a counter that came
  // round to its old value is moved on once more.
  if (s.ok() && we->header[kHdrChangeCounter] == old_counter) {
    we->header[kHdrChangeCounter] = static_cast<uint8_t>((old_counter + 1) % 255);
    we->header_changed = 1;
  }
  if (s.ok() && flush_open_table(w) != 0) s = fail(Code::IoError, "the sorted table cannot be written");
  close_work_table(w);
  if (!s.ok()) {
    (void)platform::dos_delete(work);
    return noted_end(s);
  }
  (void)force_close_table(c.source);
  std::error_code ec;
  std::filesystem::rename(platform::resolve_path(work), platform::resolve_path(name), ec);
  if (ec) {
    (void)platform::dos_delete(work);
    (void)open_table_default(name, &out->table);
    return noted_end(fail(Code::IoError, "the sorted table cannot replace the source"));
  }
  if (open_table_default(name, &out->table) != kOpenOk)
    return noted_end(fail(Code::IoError, "the sorted table cannot be reopened"));
  return noted_end({});
}

}  // namespace storage
