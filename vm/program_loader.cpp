// vm/program_loader.cpp: the linked program's loader. The image layout is
// the table atop vm/program_image.cpp; this file reads it through the file
// layer in pieces, trusting no number of the file before it is checked.
//
// What is read, in order (positions absolute in the file):
//
//   what                 where                            size
//   image offset         file end - 4 (bound only)         4   u32, else 0
//   header               image offset                     24   (bytes 24-31 unread)
//   procedure columns    image offset + 32                18n  (the first three: 8n)
//   embedded records     image offset + object offset     88m
//   name index           image offset + NameIndxOffset    2n + P
//   procedure code       image offset + IrCodeOffset
//                          + pos                          size, scrambled
//   embedded data        end of the records + offset      len
//
// Every position and size is checked against the file's size before it is
// read, so a damaged file ends in a message and never in a read past a
// buffer. A code block in the heap is [u16 procedure][u16 size + 4][code].
#include "vm/program_loader.h"

#include <algorithm>
#include <vector>

#include "platform/little_endian.h"
#include "platform/paths.h"
#include "vm/code_heap.h"
#include "vm/expr_opcodes.h"
#include "vm/program_image.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

using platform::Code;
using platform::fail;
using platform::Status;

namespace {

// Every code address in this file is block + 4, past two 16-bit header fields; the reader,
// procedure_make_current and procedure_code must agree on it.
constexpr uint32_t kCodeBlockHeader = 4;
constexpr int kMsgNoProcedure = 505;
constexpr int kMsgCodeRead = 510;
constexpr int kMsgNoCodeBlock = 624;
constexpr int kErrEmbeddedMemory = 632;
constexpr int kErrEmbeddedSeek = 633;
constexpr int kErrEmbeddedRead = 634;

ProgramState& prog() { return vm_state().program; }
// Looked up on every call, so a new layer takes effect at once; a handle must be closed before the
// layer that opened it is replaced.
const ProgramFileOps& ops() { return prog().ops ? *prog().ops : program_file_posix_ops(); }

// With no file open this is -1, which makes in_file refuse every range and so every read fail
// without touching a handle.
int64_t file_size() { return prog().file < 0 ? -1 : ops().size(prog().file); }

// True when [at, at + n) lies inside the file.
bool in_file(uint64_t at, uint64_t n) {
  // The subtraction comes after at <= size, so nothing can wrap. With size 100, at 90 and n 10
  // pass, n 11 fails, and at 100 with n 0 passes.
  int64_t size = file_size();
  return size >= 0 && at <= uint64_t(size) && n <= uint64_t(size) - at;
}

bool read_at(uint64_t at, void* buf, size_t n) {
  if (!in_file(at, n)) return false;
  if (!ops().seek(prog().file, static_cast<uint32_t>(at))) return false;
  return ops().read(prog().file, buf, n) == static_cast<long>(n);
}

Status read_block(uint64_t at, size_t n, std::vector<uint8_t>* out, const char* what) {
  // On failure out still has n bytes, zero or partly filled, so callers return without looking at
  // them.
  out->assign(n, 0);
  if (!read_at(at, out->data(), n)) return fail(Code::Corrupt, what);
  return {};
}

void clear_tables() {
  // Leaves the header values in ProgramState alone: program_open_image has stored them just before
  // calling this.
  ProgramState& p = prog();
  p.code_pos.clear();
  p.code_size.clear();
  p.real_len.clear();
  p.file_no.clear();
  p.line_no.clear();
  p.file_pos.clear();
  p.names.clear();
  p.embedded.clear();
  code_layout_changed();
}

// The code heap keeps one block pointer and one flags entry per procedure.
void size_code_tables(size_t n) {
  // A block pointer of 0 means "not loaded" to procedure_load, procedure_make_current and
  // procedure_code; 0xFFFF means no current procedure.
  CodeHeapState& c = vm_state().code;
  c.proc_code_blocks.assign(n, 0);
  c.proc_flags.assign(n, 0);
  c.cur_proc = 0xFFFF;
  code_layout_changed();
}

template <typename T>
void column(const std::vector<ProcInfo>& rows, T ProcInfo::*field, std::vector<T>* out) {
  out->clear();
  for (const ProcInfo& r : rows) out->push_back(r.*field);
}

std::string upper(std::string_view s) { return platform::upper_case(s); }

// Loads procedure n's code into a fresh block: the block, or 0 with the
// message that was shown.
uint32_t load_block(uint32_t n, int* msg) {
  // Needs n below the procedure count and the tables of program_read_tables. It does not record
  // the block: the caller stores it in proc_code_blocks and reports the layout change.
  ProgramState& p = prog();
  const uint32_t size = p.code_size[n];
  uint32_t want = size + kCodeBlockHeader;
  // A block larger than a segment (and a size + 4 past 16 bits) never fits.
  if (want > kSegmentMax - 4) {
    vm_message(kMsgNoCodeBlock, {p.names[n]});
    *msg = kMsgNoCodeBlock;
    return 0;
  }
  // want goes in by address, so the header's size field and the free after a failed read both use
  // the value as it stands after the call.
  uint32_t block = code_heap_alloc(&want, kTagCode);
  if (!block) {
    vm_message(kMsgNoCodeBlock, {p.names[n]});
    *msg = kMsgNoCodeBlock;
    return 0;
  }
  heap_put16(block, static_cast<uint16_t>(n));
  heap_put16(block + 2, static_cast<uint16_t>(want));
  if (!read_at(p.code_pos[n], heap_ptr(block + kCodeBlockHeader), size)) {
    // Without this free the block would stay taken with no pointer to it, since
    // proc_code_blocks[n] is still 0.
    code_heap_free_block(block, want);
    vm_message(kMsgCodeRead);
    *msg = kMsgCodeRead;
    return 0;
  }
  // Works in place on the code bytes alone; the four header bytes were written plain and must stay
  // out of the span.
  code_descramble({heap_ptr(block + kCodeBlockHeader), size});
  return block;
}

}  // namespace

// Keeps the pointer, not a copy, so the table must live as long as it is set.
void program_set_file_ops(const ProgramFileOps* o) { prog().ops = o; }

// "sales" as arg1 gives "sales.DLM", while an argument starting with '-' is passed over as an
// option. Otherwise exe is used: "/opt/v1.2/app.one.exe" becomes "/opt/v1.2/app.DLM", cut at the
// first dot of the file part.
std::string program_file_name(uint32_t mode_word, std::string_view exe, const char* arg1) {
  if (mode_word == kProgramBound) return std::string(exe);
  if (arg1 && arg1[0] != '\0' && arg1[0] != '-') return std::string(arg1) + ".DLM";
  const std::string_view file = platform::path_file_part(exe);
  const size_t dir_len = exe.size() - file.size();
  const size_t dot = file.find('.');
  return std::string(exe.substr(0, dir_len)) + std::string(file.substr(0, dot)) + ".DLM";
}

// Closes the previous program first. A failure after the open leaves the new file open until
// program_close or the next call here.
Status program_open_image(const std::string& path, bool bound, uint32_t build_stamp) {
  ProgramState& p = prog();
  program_close();
  p.path = path;
  p.file = ops().open(path.c_str());
  if (p.file < 0) return fail(Code::NotFound, "program file cannot be opened");
  p.image_offset = 0;
  if (bound) {
    const int64_t size = file_size();
    uint8_t trailer[kExecutableTrailerSize];
    // The size test must come first: for a file under 4 bytes, or a size of -1, the subtraction
    // would wrap to a huge position. A 1000-byte file is read at 996.
    if (size < int64_t(kExecutableTrailerSize) || !read_at(uint64_t(size) - 4, trailer, sizeof trailer))
      return fail(Code::Corrupt, "executable has no image offset");
    p.image_offset = platform::le_get_u32(trailer);
  }
  uint8_t head[kProgramHeaderReadSize];
  if (!read_at(p.image_offset, head, sizeof head)) return fail(Code::Corrupt, "program header cannot be read");
  ProgramHeader h;
  if (Status s = program_header_decode(head, &h); !s.ok()) return s;
  if (h.build_stamp != build_stamp) return fail(Code::Corrupt, "program built by another build");
  // This also refuses an image with no procedures, as no main is below a numProc of 0.
  if (h.main < 0 || h.main >= int(h.numProc)) return fail(Code::Corrupt, "main procedure out of range");
  p.main = h.main;
  p.name_pool_size = h.name_pool_size;
  p.object_count = h.object_count;
  p.name_index_at = p.image_offset + h.NameIndxOffset;
  p.code_area_at = p.image_offset + h.IrCodeOffset;
  p.objects_at = p.image_offset + h.object_offset;
  // A 32-bit sum that wrapped is smaller than what it started from: 0xFFFFFF00 + 0x200 gives
  // 0x100, below image_offset.
  if (p.name_index_at < p.image_offset || p.code_area_at < p.image_offset || p.objects_at < p.image_offset)
    return fail(Code::Corrupt, "program offsets wrap around");
  clear_tables();
  // From here on the length of code_pos is the procedure count; program_read_tables,
  // procedure_count and procedure_load take it from there.
  p.code_pos.assign(h.numProc, 0);
  size_code_tables(h.numProc);
  return {};
}

Status program_read_tables(bool all_columns) {
  ProgramState& p = prog();
  const uint16_t n = static_cast<uint16_t>(p.code_pos.size());
  // The columns lie one after another, so the first 8n bytes are the whole of pos, size and
  // reallen. Ten procedures need 80 bytes instead of 180.
  const size_t columns = all_columns ? kProcInfoBytesPerProc : 8;
  std::vector<uint8_t> bytes;
  if (Status s = read_block(uint64_t(p.image_offset) + kProgramHeaderSize, columns * n, &bytes,
                            "procedure table cannot be read");
      !s.ok())
    return s;
  bytes.resize(kProcInfoBytesPerProc * size_t(n), 0);  // the unread columns stay zero
  std::vector<ProcInfo> rows;
  if (Status s = proc_info_decode(bytes, n, &rows); !s.ok()) return s;
  column(rows, &ProcInfo::pos, &p.code_pos);
  column(rows, &ProcInfo::size, &p.code_size);
  code_layout_changed();
  column(rows, &ProcInfo::reallen, &p.real_len);
  // Without all_columns these three vectors are not touched, so they stay empty after
  // program_open_image.
  if (all_columns) {
    column(rows, &ProcInfo::fileno, &p.file_no);
    column(rows, &ProcInfo::lineno, &p.line_no);
    column(rows, &ProcInfo::filepos, &p.file_pos);
  }
  // Positions become absolute here. The sum is made in 64 bits so that one past 32 bits is seen,
  // as seek takes only 32. The column was decoded afresh above, so a second call does not add the
  // base twice.
  for (uint32_t& pos : p.code_pos) {
    const uint64_t at = uint64_t(p.code_area_at) + pos;
    if (at > UINT32_MAX) return fail(Code::Corrupt, "procedure code position wraps around");
    pos = static_cast<uint32_t>(at);
  }
  for (size_t i = 0; i < n; ++i)
    if (!in_file(p.code_pos[i], p.code_size[i])) return fail(Code::Corrupt, "procedure code runs past the end");
  p.embedded.clear();
  if (p.object_count) {
    if (Status s = read_block(p.objects_at, kEmbeddedObjectSize * size_t(p.object_count), &bytes,
                              "embedded object records cannot be read");
        !s.ok())
      return s;
    for (size_t i = 0; i < p.object_count; ++i) {
      EmbeddedObject o;
      if (Status s = embedded_object_decode({bytes.data() + i * kEmbeddedObjectSize, kEmbeddedObjectSize}, &o);
          !s.ok())
        return s;
      // The data stays empty and the offset relative to the end of the records until
      // program_load_embedded_files runs.
      p.embedded.push_back(EmbeddedFile{o.objName, o.offset, o.len, {}});
    }
  }
  if (Status s = read_block(p.name_index_at, 2 * size_t(n) + p.name_pool_size, &bytes, "name index cannot be read");
      !s.ok())
    return s;
  return name_index_decode(bytes, n, &p.names);
}

// Needs program_read_tables first. The first failure stops the loop, keeps the blocks already
// loaded, and answers Corrupt even when the heap was full; load_block has shown the exact message.
Status program_preload_code() {
  ProgramState& p = prog();
  CodeHeapState& c = vm_state().code;
  for (uint32_t n = 0; n < p.code_pos.size(); ++n) {
    int msg = 0;
    c.proc_flags[n] |= kProcPreloaded;
    const uint32_t block = load_block(n, &msg);
    if (!block) return fail(Code::Corrupt, "procedure code cannot be preloaded");
    c.proc_code_blocks[n] = block;
    code_layout_changed();
  }
  return {};
}

int program_load_embedded_files() {
  ProgramState& p = prog();
  // The data area starts after the last record: records at 1000 and two objects give 1000 + 2 * 88
  // = 1176, so an object with offset 40 is read at 1216.
  const uint64_t data_at = uint64_t(p.objects_at) + kEmbeddedObjectSize * uint64_t(p.embedded.size());
  for (EmbeddedFile& e : p.embedded) {
    std::string full = platform::full_path(e.path);
    if (!platform::check_path_fits(full, kEmbeddedPathLimit).ok()) {
      vm_internal_error(kErrEmbeddedMemory);
      return kErrEmbeddedMemory;
    }
    // Stored in full form because program_embedded_file puts the path it is asked for through the
    // same full_path before comparing.
    e.path = full;
    const uint64_t at = data_at + e.offset;
    if (!in_file(at, e.len) || !ops().seek(p.file, static_cast<uint32_t>(at))) {
      vm_internal_error(kErrEmbeddedSeek);
      return kErrEmbeddedSeek;
    }
    e.data.assign(e.len, 0);
    if (ops().read(p.file, e.data.data(), e.len) != long(e.len)) {
      // Drops the partly read bytes, so that a lookup cannot hand them out as the file's content.
      e.data.clear();
      vm_internal_error(kErrEmbeddedRead);
      return kErrEmbeddedRead;
    }
  }
  return 0;
}

// Closes the handle only: tables, embedded bytes and loaded code stay usable, but a later load on
// demand fails its read. A second call does nothing.
void program_close() {
  ProgramState& p = prog();
  if (p.file >= 0) ops().close(p.file);
  p.file = -1;
}

Status program_load(const std::string& path, bool bound, uint32_t build_stamp, bool preload) {
  if (Status s = program_open_image(path, bound, build_stamp); !s.ok()) return s;
  // Start-up skips the file number, line number and file position columns.
  if (Status s = program_read_tables(false); !s.ok()) return s;
  if (preload)
    if (Status s = program_preload_code(); !s.ok()) return s;
  if (program_load_embedded_files() != 0) return fail(Code::Corrupt, "embedded file cannot be loaded");
  return {};
}

void vm_reset_stacks() {
  VmState& s = vm_state();
  s.strings.top = 0;
  s.stack.depth = 0;
  s.stack.frame_top = -1;
  (void)variables_push_base_frame();
}

int program_start() {
  // Must precede the load, and the base frame in it must follow the zeroing, or the reset would
  // wipe it.
  vm_reset_stacks();
  const int answer = procedure_load(static_cast<uint32_t>(prog().main));
  // Set even when the load failed, so the caller has to look at the answer before running
  // anything.
  set_run_mode(1);
  return answer;
}

bool procedure_make_current(uint32_t n) {
  CodeHeapState& c = vm_state().code;
  if (n >= c.proc_code_blocks.size() || !c.proc_code_blocks[n]) return false;
  c.cur_proc = static_cast<uint16_t>(n);
  // Always the start of the code; whoever resumes a procedure midway must set code_ip itself
  // afterwards.
  c.code_ip = c.proc_code_blocks[n] + kCodeBlockHeader;
  // Only a preloaded block stays in memory, so only its literals may be used where they lie.
  vm_state().stack.literals_in_place = (c.proc_flags[n] & kProcPreloaded) != 0;
  return true;
}

int procedure_load(uint32_t n) {
  ProgramState& p = prog();
  CodeHeapState& c = vm_state().code;
  if (n >= p.code_pos.size()) {
    vm_message(kMsgNoProcedure);
    return kMsgNoProcedure;
  }
  // A procedure already in the heap is not read again; the call then only makes it current.
  if (!c.proc_code_blocks[n]) {
    int msg = 0;
    const uint32_t block = load_block(n, &msg);
    if (!block) return msg;
    c.proc_code_blocks[n] = block;
    code_layout_changed();
  }
  // In use again, so it must no longer be among the first to be unloaded.
  c.proc_flags[n] &= static_cast<uint8_t>(~kProcReleased);
  procedure_make_current(n);
  return 0;
}

int procedure_find(std::string_view name) {
  const std::vector<std::string>& names = prog().names;
  const std::string key = upper(name);
  // Relies on the names being sorted and in upper case, with the index equal to the procedure
  // number. lower_bound may stop at a larger name, hence the equality test.
  auto it = std::lower_bound(names.begin(), names.end(), key);
  if (it == names.end() || *it != key) return -1;
  return static_cast<int>(it - names.begin());
}

size_t procedure_count() { return prog().code_pos.size(); }

std::string_view procedure_name(uint32_t n) {
  return n < prog().names.size() ? std::string_view(prog().names[n]) : std::string_view();
}

// The span points into the code heap, where blocks may move or be unloaded, so fetch it again
// after anything that can load code.
std::span<const uint8_t> procedure_code(uint32_t n) {
  const CodeHeapState& c = vm_state().code;
  if (n >= c.proc_code_blocks.size() || !c.proc_code_blocks[n]) return {};
  return {heap_ptr(c.proc_code_blocks[n] + kCodeBlockHeader), prog().code_size[n]};
}

// The pointer is into the embedded table and ends with the next program_open_image. An embedded
// file of length 0 gives an empty vector, not null.
const std::vector<uint8_t>* program_embedded_file(std::string_view path) {
  const std::string key = upper(platform::full_path(path));
  for (const EmbeddedFile& e : prog().embedded)
    if (upper(e.path) == key) return &e.data;
  return nullptr;
}

}  // namespace vm
