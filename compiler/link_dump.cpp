// compiler/link_dump.cpp: the "linkout" listing. The printed forms are fixed
// (developers' tools read them), odd labels included; numbers are printed from
// fixed-width values so the text is the same on every machine.
//
//   part          format
//   header        "main=%d \n" "numProc=%d \n" "NameIndxOffset=%ld\n"
//                 "IrCodeOffset=%ld\n" "# of Bytes for name pool=%u\n"
//                 "# of objects=%u\n" "Object offset=%ld\n"
//                 "Global Procedure table\n"
//   columns       "%s\n" title, then "%ld " or "%d " per value, no line end
//   name index    "Name Index table\n", "i=%d num=%u\n" per entry
//   name pool     "%d Name=%s \n" per name (its offset in the pool)
//   procedures    "\nProc %s\n", then per instruction "* %ld %d (%d)*" and
//                 its operands (dump_instruction), then "* %d *"
//   objects       "\nObject Files:\n", "objName=%s " "offset=%ld " "len=%ld\n"
#include "compiler/link_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compiler/compiler_state.h"
#include "compiler/fixup.h"
#include "compiler/linker.h"
#include "compiler/output_file.h"
#include "platform/little_endian.h"
#include "vm/expr_opcodes.h"
#include "vm/program_image.h"
#include "vm/stmt_opcodes.h"

namespace compiler {

namespace {

// Formats into a fixed 512-byte buffer. vsnprintf answers the length the full text would have had,
// so the min keeps the append inside buf; text past 511 characters is cut. The format attribute
// lets the compiler check the arguments against fmt.
void say(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void say(std::string* out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) out->append(buf, std::min(size_t(n), sizeof buf - 1));
}

uint16_t g16(const uint8_t* p) { return platform::le_get_u16(p); }
uint32_t g32(const uint8_t* p) { return platform::le_get_u32(p); }
// Little-endian: the bytes 01 02 03 give 030201h.
uint32_t g24(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16); }

// The text of a counted operand, cut at its NUL and at the code's end.
std::string counted_text(std::span<const uint8_t> c, size_t at, size_t n) {
  std::string s;
  // Three limits end the text, whichever comes first, so a caller may pass an upper bound as n, as
  // the name pool loop does.
  for (size_t i = 0; i < n && at + i < c.size() && c[at + i]; ++i) s += char(c[at + i]);
  return s;
}

// Indexed by opcode less 0Ah, one label for each of 0Ah to 15h; the order must follow the opcodes.
constexpr const char* kFieldLabels[] = {"[]\n", "[#]\n", "[field]\n", "[table->]\n", "[table->field]\n",
                                        "[table->#]\n", "[table(n)->field\n", "t(n)->field\n", "t(n)->#\n",
                                        "t(q)->\n", "t(q)->f\n", "t(q)->#\n"};
// Indexed by opcode less 26h, for 26h to 2Dh.
constexpr const char* kSlotLabels[] = {"s[]", "s[field]", "s[table->]", "s[t->field]",
                                       "s[t(n)->", "s[t(n)->f]", "s[t(q)->", "s[t(q)->f]"};
// The first three belong to 6Ah to 6Ch, the last to 76h, which dump_instruction maps to index 3 by
// hand.
constexpr const char* kStoreLabels[] = {"store[#]", "store[t->#]", "store[t(n)->#]", "store[t(q)->#]"};
// Indexed by the subcommand byte; entry 0 only keeps the numbering aligned and is not printed.
constexpr const char* kWindowLabels[] = {
    "", "(WINCLOSE)", "(CREATE)", "(WINECHO)", "(WINGETATTRIBUTES)", "(WINGETCOLORS)", "(HANDLE)",
    "(WINLIST)", "(WINMAXIMIZE)", "(WINMOVE)", "(WINRESIZE)", "(WINSCROLL)", "(WINSELECT)",
    "(WINSETATTRIBUTES)", "(WINSETCOLORDEFAULT)", "(WINSETCOLORFROM)"};

// A value form at c[at] (the opcode); its operands printed.
void dump_ir_operand(std::span<const uint8_t> c, size_t at, std::string* out) {
  const uint8_t op = c[at];
  const uint8_t* p = c.data() + at + 1;
  // Bytes after the opcode. Each case compares its fixed part with this before reading, so a
  // truncated operand prints nothing.
  const size_t left = c.size() - at - 1;
  switch (op) {
    case 0x01: case 0x18: case 0x1B:
      if (left >= 1) say(out, "str or selecname or ascii=%d %s\n", p[0], counted_text(c, at + 2, p[0]).c_str());
      return;
    case 0x02:
      if (left >= 2) say(out, "Len=%d Longstr=%s\n", g16(p), counted_text(c, at + 3, g16(p)).c_str());
      return;
    case 0x03: if (left >= 2) say(out, "Short=%d\n", int16_t(g16(p))); return;
    case 0x04:
      if (left >= 8) {
        double d;
        // Copied rather than read through a cast pointer, because operands follow one another
        // without alignment.
        std::memcpy(&d, p, 8);
        say(out, "Number=%f\n", d);
      }
      return;
    case 0x05: if (left >= 4) say(out, "Date=%" PRId32 "\n", int32_t(g32(p))); return;
    case 0x08: if (left >= 1) say(out, "Name%d %s\n", p[0], counted_text(c, at + 2, p[0]).c_str()); return;
    default:
      if (op >= 0x0A && op <= 0x15) out->append(kFieldLabels[op - 0x0A]);
  }
}

void dump_window_subcommand(std::span<const uint8_t> c, size_t at, std::string* out) {
  if (at >= c.size()) return;
  const uint8_t sub = c[at];
  say(out, "%d ", sub);
  if (sub == 0 || sub >= std::size(kWindowLabels)) return;
  out->append(kWindowLabels[sub]);
  // Subcommands 2 and 6 show the byte that follows them as well.
  if ((sub == 2 || sub == 6) && at + 1 < c.size()) say(out, " %d  ", c[at + 1]);
}

void operand_bytes(std::span<const uint8_t> c, size_t from, size_t to, std::string* out) {
  for (size_t i = from; i < to && i < c.size(); ++i) say(out, "%d ", c[i]);
}

// The expression inside a 16h at c[at].
void dump_expression(std::span<const uint8_t> c, size_t at, size_t end, uint32_t position, std::string* out) {
  say(out, "Funeval len=%d\n", g16(c.data() + at + 1));
  // Steps over the opcode and the two-byte length just printed. The loop is bounded by end, which
  // the caller measured, not by that printed length.
  size_t p = at + 3;
  while (p < end) {
    const uint8_t op = c[p];
    // The first number includes the procedure's position, the second is the offset within the
    // procedure; neither counts from the start of the expression.
    say(out, "%" PRIu32 " %d (%d) ", uint32_t(position + p), int(p), op);
    if (op == 0x3D) {
      out->append("funreturn\n");
      return;
    }
    size_t n = 0;
    if (op >= 0x01 && op <= 0x15) {
      // Only the bytes up to end are offered, so a value form cannot be measured into the
      // statement after the expression. A form that cannot be measured ends this listing, as no
      // next opcode can be found.
      if (value_form_length(c.first(end), p, &n) != 0) return;
      dump_ir_operand(c, p, out);
    } else {
      n = vm::expr_operand_bytes(op);
      // p is below end here, so the subtraction cannot wrap.
      if (n > end - p - 1) return;
      if ((op == 0x3C || op == 0xF2) && n >= 3) {
        say(out, "FUNCALL %d %d ", c[p + 1], g16(c.data() + p + 2));
      } else if ((op == 0x20 || op == 0x21 || op == 0x3B || op == 0x83 || op == 0x84) && n >= 2) {
        say(out, "%d ", g16(c.data() + p + 1));
      } else if (n == 1) {
        say(out, "%d ", c[p + 1]);
      }
      out->append("\n");
    }
    // Moves by at least the opcode byte, so the loop advances even when there are no operands.
    p += 1 + n;
  }
}

void dump_slot_load(std::span<const uint8_t> c, size_t at, std::string* out) {
  if (at + 1 >= c.size()) return;
  const uint8_t sel = c[at + 1];
  const uint8_t* v = c.data() + at + 2;
  // The selector byte holds two values: the top three bits are the order, the low five the value's
  // type. 43h prints order=2 and goes on to type 3, a Short.
  say(out, "order=%d ", sel >> 5);
  switch (sel & 0x1F) {
    case 1: case 27: say(out, "STRING len=%d %s\n", v[0], counted_text(c, at + 3, v[0]).c_str()); break;
    case 2: say(out, "Date %" PRId32 "\n", int32_t(g32(v))); break;
    case 3: say(out, "Short %d\n", int16_t(g16(v))); break;
    case 5: case 6: {
      double d;
      std::memcpy(&d, v, 8);
      say(out, "NUMBER %f\n", d);
      break;
    }
    case 24: say(out, "LOGIC %d\n", int16_t(g16(v))); break;
    default: break;
  }
}

// The operands of the statement instruction at c[at] of n bytes.
void dump_instruction(std::span<const uint8_t> c, size_t at, size_t n, uint32_t position, std::string* out) {
  // The instruction's n bytes must lie inside c. dump_procedure_ir checks that before calling, and
  // most reads below rely on it instead of testing again.
  const uint8_t op = c[at];
  const uint8_t* p = c.data() + at + 1;
  const bool variable = vm::stmt_operand_length(op) == vm::kVariableLength;
  if (op == 0x16) return dump_expression(c, at, at + n, position, out);
  // These print without their opcode number, while 0Ah to 15h below put it before the label.
  if ((op >= 0x01 && op <= 0x09) || op == 0x18 || op == 0x1B) return dump_ir_operand(c, at, out);
  if (op >= 0x0A && op <= 0x15) {
    say(out, "%d ", op);
    return dump_ir_operand(c, at, out);
  }
  if (op >= 0x26 && op <= 0x2D) return say(out, "%d %s\n", op, kSlotLabels[op - 0x26]);
  if (op == 0x6A || op == 0x6B || op == 0x6C || op == 0x76)
    return say(out, "%d %s\n", op, kStoreLabels[op == 0x76 ? 3 : op - 0x6A]);
  switch (op) {
    case 0x24: return dump_slot_load(c, at, out);
    case 0x19: return say(out, "1 Byte Key-%d\n", p[0]);
    case 0x1A: return say(out, "2 Byte Key-%x\n", g16(p));
    case 0x1C: return say(out, "Linebound \n");
    // Seven operand bytes: a 24-bit value, one byte, then another 24-bit value.
    case 0x1D: return say(out, "LineboundDB %" PRIu32 " %d %u \n", g24(p), p[3], unsigned(g24(p + 4)));
    case 0x1F: case 0x20: return say(out, "Palcall or paludfcall %d %d \n", p[0], g16(p + 1));
    case 0x21: return say(out, "Endfile \n");
    case 0x25: return say(out, "Storevar \n");
    case 0x34: return say(out, "JUMP %d\n", g16(p));
    case 0x35: return say(out, "BACKJUMP %d\n", g16(p));
    case 0x36: return say(out, "SKIP\n");
    case 0x37: return say(out, "Defineproc \n");
    case 0xFB: return say(out, "Endproc \n");
    default: break;
  }
  // Opcodes below 3Ch without a case above: fixed-length operands are shown byte by byte,
  // variable-length ones leave only the line end.
  if (op < 0x3C) {
    if (!variable) operand_bytes(c, at + 1, at + n, out);
    out->append("\n");
    return;
  }
  // Here a case that breaks gets its line end from the shared append below; C1h returns because
  // its format already has one.
  switch (op) {
    case 0xC1: say(out, "end=%u mode=%d \n", g16(p), p[2]); return;
    case 0x7B: say(out, "%d ", p[0]); break;
    case 0xFA: dump_window_subcommand(c, at + 1, out); break;
    case 0x87: case 0x88: case 0xF8: say(out, "%d ", g16(p)); break;
    case 0x68: case 0x78: say(out, "%d %d ", g16(p), p[2]); break;
    // Lists its bytes whatever stmt_operand_length says, unlike the default, which leaves
    // variable-length operands out.
    case 0xFF: operand_bytes(c, at + 1, at + n, out); break;
    default: if (!variable) operand_bytes(c, at + 1, at + n, out);
  }
  out->append("\n");
}

// A bounded reader over the file's bytes. It hands out pointers into file, so they are valid only
// while those bytes are.
struct FileCursor {
  std::span<const uint8_t> file;
  uint64_t at;
  bool take(size_t n, const uint8_t** p) {
    // at is tested first so that the subtraction cannot wrap. at has 64 bits, so callers can add
    // 32-bit offsets to it without overflow. On failure neither the cursor nor *p changes.
    if (at > file.size() || n > file.size() - at) return false;
    *p = file.data() + at;
    at += n;
    return true;
  }
};

}  // namespace

void dump_procedure_ir(std::string_view name, std::span<const uint8_t> c, uint32_t position, std::string* out) {
  // A string_view need not end in NUL, hence the explicit length. An empty name leaves out the
  // heading but not the code.
  if (!name.empty()) say(out, "\nProc %.*s\n", int(name.size()), name.data());
  size_t at = 0;
  while (at < c.size()) {
    size_t n = 0;
    size_t operands = 0;
    const uint8_t op = c[at];
    // The two measuring functions report success in opposite ways: value_form_length answers 0,
    // stmt_operand_bytes answers true. The value-form opcodes take the first, all others the
    // second.
    const bool measured = (op >= 0x01 && op <= 0x15) || op == 0x18 || op == 0x1B || op == 0x24
                              ? value_form_length(c, at, &operands) == 0
                              : vm::stmt_operand_bytes(c, at, &operands);
    // Without a length that fits there is no way to find the next instruction, so the walk stops
    // and only the closing line follows.
    if (!measured || operands > c.size() - at - 1) break;
    n = 1 + operands;
    // With position 200 and at 5 this starts "* 205 5".
    say(out, "* %" PRIu32 " %d (%d)*", uint32_t(position + at), int(at), op);
    dump_instruction(c, at, n, position, out);
    at += n;
  }
  // Prints the size of the whole code, even when the walk stopped early.
  say(out, "* %d *\n", int(c.size()));
}

int dump_linked_program(std::span<const uint8_t> file, uint32_t base, std::string* out) {
  // This cursor runs straight through header, procedure table, name index and name pool; code and
  // objects are reached by offset through cursors of their own.
  FileCursor f{file, base};
  const uint8_t* p = nullptr;
  if (!f.take(vm::kProgramHeaderSize, &p)) return kErrRead;
  vm::ProgramHeader h;
  (void)vm::program_header_decode({p, vm::kProgramHeaderSize}, &h);
  say(out, "main=%d \nnumProc=%d \n", h.main, h.numProc);
  say(out, "NameIndxOffset=%" PRIu32 "\nIrCodeOffset=%" PRIu32 "\n", h.NameIndxOffset, h.IrCodeOffset);
  say(out, "# of Bytes for name pool=%u\n# of objects=%u\n", h.name_pool_size, h.object_count);
  say(out, "Object offset=%" PRIu32 "\nGlobal Procedure table\n", h.object_offset);
  const size_t n = h.numProc;
  if (!f.take(vm::kProcInfoBytesPerProc * n, &p)) return kErrRead;
  std::vector<vm::ProcInfo> procs;
  if (!vm::proc_info_decode({p, vm::kProcInfoBytesPerProc * n}, h.numProc, &procs).ok()) return kErrRead;
  struct Column { const char* title; int width; };
  static constexpr Column kColumns[] = {{"Proc info pos", 4},     {"Proc info size", 2},   {"Proc info reallen", 2},
                                        {"Proc info fileno", 2},  {"Proc info lineno", 4}, {"Proc info filepos", 4}};
  // The table is stored column by column, so col runs on across the columns. With 3 procedures the
  // positions fill bytes 0 to 11, the sizes 12 to 17, and the next column starts at 18.
  const uint8_t* col = p;
  for (const Column& c : kColumns) {
    say(out, "%s\n", c.title);
    for (size_t i = 0; i < n; ++i, col += c.width)
      c.width == 4 ? say(out, "%" PRIu32 " ", g32(col)) : say(out, "%d ", g16(col));
  }
  // The name index must begin exactly where the procedure table ended.
  if (f.at != uint64_t(base) + h.NameIndxOffset) return kErrDumpPosition;
  if (!f.take(2 * n, &p)) return kErrRead;
  out->append("Name Index table\n");
  std::vector<uint16_t> index(n);
  // Stores the entry while printing it; the procedure loop looks names up through index.
  for (size_t i = 0; i < n; ++i) say(out, "i=%d num=%u\n", int(i), index[i] = g16(p + 2 * i));
  // Tested before the subtraction, which is unsigned and would wrap. With a name index at 100, 3
  // procedures and code at 130, the pool has 130 - 6 - 100 = 24 bytes.
  if (h.IrCodeOffset < h.NameIndxOffset + 2 * n) return kErrDumpPosition;
  const size_t pool_size = h.IrCodeOffset - 2 * n - h.NameIndxOffset;
  const uint8_t* pool = nullptr;
  if (!f.take(pool_size, &pool)) return kErrRead;
  for (size_t i = 0; i < pool_size;) {
    const std::string s = counted_text({pool, pool_size}, i, pool_size - i);
    say(out, "%d Name=%s \n", int(i), s.c_str());
    // The extra 1 steps over the NUL, so an empty name still moves on.
    i += s.size() + 1;
  }
  if (f.at != uint64_t(base) + h.IrCodeOffset) return kErrDumpPosition;
  for (size_t i = 0; i < n; ++i) {
    // A procedure's pos counts from the start of the code area, not from base.
    FileCursor code{file, uint64_t(base) + h.IrCodeOffset + procs[i].pos};
    if (!code.take(procs[i].size, &p)) return kErrRead;
    // Descrambling works in place, so it gets a copy; file is read-only here.
    std::vector<uint8_t> plain(p, p + procs[i].size);
    vm::code_descramble(plain);
    // An index outside the pool gives an empty name, and the procedure is then listed without its
    // heading.
    const std::string name = index[i] < pool_size ? counted_text({pool, pool_size}, index[i], pool_size) : "";
    dump_procedure_ir(name, plain, procs[i].pos, out);
  }
  out->append("\nObject Files:\n");
  FileCursor objects{file, uint64_t(base) + h.object_offset};
  for (size_t i = 0; i < h.object_count; ++i) {
    if (!objects.take(vm::kEmbeddedObjectSize, &p)) return kErrRead;
    vm::EmbeddedObject o;
    (void)vm::embedded_object_decode({p, vm::kEmbeddedObjectSize}, &o);
    say(out, "objName=%s offset=%" PRIu32 " len=%" PRIu32 "\n", o.objName.c_str(), o.offset, o.len);
  }
  return 0;
}

int link_dump_file(const std::string& program_path, uint32_t base) {
  // With the setting off the program file is not even read.
  if (!compiler_state().build.check_memory_file) return 0;
  std::vector<uint8_t> file;
  if (!input_read_file(program_path, &file)) return kErrRead;
  std::string text;
  // An error does not stop the writing: the text listed up to that point still goes to the file,
  // and e is answered at the end.
  const int e = dump_linked_program(file, base, &text);
  // O_TRUNC replaces an earlier listing; O_NOFOLLOW makes the open fail when the name is a
  // symbolic link.
  const int fd = ::open(kDumpFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return e;  // no dump is made; the link is not harmed
  size_t done = 0;
  while (done < text.size()) {
    // write may accept only part of the text, so the loop continues from done. A failure ends it
    // with a shorter listing and does not alter the answer.
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w <= 0) break;
    done += size_t(w);
  }
  ::close(fd);
  return e;
}

}  // namespace compiler
