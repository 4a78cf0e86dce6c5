// compiler/linker.cpp: the collect pass (exports merged in name order, each
// given its code position in collection order), the tables, the code pass
// (imports resolved, references rewritten through the fix-up walk, sizes
// checked, code scrambled again) and the image put together in memory.
//
// Image layout: the table atop vm/program_image.cpp. What the linker decides:
//   procedure numbers   ascending byte order of the upper-case names
//   pos                 collection order: object by object, each object's
//                       procedures in its entry order
//   size, reallen       code size less 7 per marker, except in a .TLN
//   fileno              index of the defining object in the source list
//   object count m      DBOBJECT entries, only for executables (kinds 2, 3)
// A procedure reference in an object is an index into its import table; the
// linker makes it the procedure number, or for a name only an outside module
// can give (COBJECT or CLIBRARY present) the external's number with 1Fh
// turned into 20h and 3Ch into F2h.
#include "compiler/linker.h"

#include <algorithm>
#include <cstdio>

#include "compiler/build_report.h"
#include "compiler/compiler_state.h"
#include "compiler/fixup.h"
#include "compiler/link_dump.h"
#include "compiler/link_exe.h"
#include "compiler/output_file.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "vm/program_image.h"

namespace compiler {

namespace {

constexpr uint8_t kOpCall = 0x1F;
constexpr uint8_t kOpExternalCall = 0x20;
constexpr uint8_t kOpUserCall = 0x3C;
constexpr uint8_t kOpExternalUserCall = 0xF2;

struct Export {
  std::string name;
  uint32_t pos = 0;
  uint16_t size = 0;
  uint16_t fileno = 0;
  uint32_t line = 0;
  uint32_t source_pos = 0;
};

struct Linker {
  const LinkRequest& req;
  LinkResult& result;
  std::vector<ObjectFile> objects;      // decoded, in source order
  std::vector<Export> exports;          // sorted by name
  std::vector<std::string> names;       // the same order
  std::vector<uint8_t> code;            // every procedure, scrambled, in collection order
  std::vector<uint16_t> import_map;     // of the object in the code pass
  bool externals_allowed = false;
  int error = 0;
};

bool keep_markers(const LinkRequest& r) { return r.kind == kKindLinked; }

int fail_with(Linker& l, int n, std::string_view text = {}) {
  build_error(n, text);
  l.error = n;
  return n;
}

int read_objects(Linker& l) {
  for (const std::string& path : l.req.objects) {
    std::vector<uint8_t> bytes;
    if (!input_read_file(path, &bytes)) return fail_with(l, kErrFileNotFound, path);
    ObjectFile o;
    if (!object_decode(bytes, &o).ok()) return fail_with(l, kErrRead, path);
    // The driver checked the stamps when it measured; a file changed since
    // is caught here, for the price of one compare.
    if (o.build_stamp != l.req.build_stamp) return fail_with(l, kErrForeignObject, path);
    l.objects.push_back(std::move(o));
  }
  return 0;
}

// Collect: positions in collection order, the list merged in name order.
int collect(Linker& l) {
  uint64_t running = 0;
  for (size_t k = 0; k < l.objects.size(); ++k) {
    for (const ObjectProc& p : l.objects[k].procs) {
      const size_t shrink = keep_markers(l.req) ? 0 : kMarkerShrink * p.markers;
      if (shrink > p.code.size()) return fail_with(l, kErrRead, l.req.objects[k]);
      Export e{p.name, uint32_t(running), uint16_t(p.code.size() - shrink), uint16_t(k), p.line, p.source_pos};
      running += e.size;
      auto at = std::lower_bound(l.exports.begin(), l.exports.end(), e.name,
                                 [](const Export& x, const std::string& n) { return x.name < n; });
      if (at != l.exports.end() && at->name == e.name) {
        l.exports.clear();
        return fail_with(l, kErrDefinedTwice, e.name);
      }
      l.exports.insert(at, std::move(e));
    }
  }
  if (running > UINT32_MAX) return fail_with(l, kErrLinkMemory);
  for (const Export& e : l.exports) l.names.push_back(e.name);
  return 0;
}

int add_external(Linker& l, const std::string& name) {
  auto& ex = l.result.externals;
  auto it = std::find(ex.begin(), ex.end(), name);
  if (it != ex.end()) return int(it - ex.begin());
  ex.push_back(name);
  return int(ex.size() - 1);
}

// Every missing name is reported before the link gives up.
int resolve_imports(Linker& l, const ObjectFile& o) {
  l.import_map.clear();
  bool missing = false;
  for (const ObjectImport& imp : o.imports) {
    const int n = link_find_procedure(l.names, imp.name);
    if (n >= 0) {
      l.import_map.push_back(uint16_t(n));
    } else if (l.externals_allowed) {
      l.import_map.push_back(uint16_t(kExternalBit | add_external(l, imp.name)));
    } else {
      build_error(kMsgNotDefined, imp.name);
      missing = true;
      l.import_map.push_back(0);
    }
  }
  if (missing) l.error = kMsgNotDefined;
  return missing ? kMsgNotDefined : 0;
}

// The fix-up walk's relocation: in mode 2 only, so no reference is mapped twice.
int link_fix_operand(void* ctx, std::span<uint8_t> code, size_t opcode_at, size_t ref_at, int mode) {
  if (mode != 2) return 0;
  Linker& l = *static_cast<Linker*>(ctx);
  const uint16_t index = platform::le_get_u16(code.data() + ref_at);
  if (index >= l.import_map.size()) return kInternalExternalForm;
  const uint16_t value = l.import_map[index];
  platform::le_put_u16(code.data() + ref_at, uint16_t(value & ~kExternalBit));
  if (value & kExternalBit) {
    if (code[opcode_at] == kOpCall) {
      code[opcode_at] = kOpExternalCall;
    } else if (code[opcode_at] == kOpUserCall) {
      code[opcode_at] = kOpExternalUserCall;
    } else {
      return kInternalExternalForm;
    }
  }
  return 0;
}

int code_pass(Linker& l) {
  int first_error = 0;
  for (const ObjectFile& o : l.objects)
    if (int e = resolve_imports(l, o); e && !first_error) first_error = e;
  if (first_error) return first_error;
  for (const ObjectFile& o : l.objects) {
    (void)resolve_imports(l, o);
    for (const ObjectProc& p : o.procs) {
      std::vector<uint8_t> c = p.code;
      FixupOptions opt;
      opt.keep_markers = keep_markers(l.req);
      opt.relocate = {link_fix_operand, &l};
      size_t len = 0;
      if (int e = fixup_procedure(c, p.markers, opt, &len)) {
        build_internal_error(e);
        l.error = e;
        return e;
      }
      const Export& x = l.exports[size_t(link_find_procedure(l.names, p.name))];
      if (len != x.size || x.pos != l.code.size()) {
        build_internal_error(kInternalSizeMismatch);
        l.error = kInternalSizeMismatch;
        return kInternalSizeMismatch;
      }
      c.resize(len);
      vm::code_scramble(c);
      l.code.insert(l.code.end(), c.begin(), c.end());
    }
  }
  return 0;
}

// The image: header, columns, name index and pool, code, embedded objects.
int assemble_image(Linker& l, std::vector<uint8_t>* image) {
  const int main = link_find_procedure(l.names, l.req.main_name);
  if (main < 0) {
    build_internal_error(kInternalNoMain);
    return l.error = kInternalNoMain;
  }
  std::vector<vm::ProcInfo> procs;
  for (const Export& e : l.exports) procs.push_back({e.pos, e.size, e.size, e.fileno, e.line, e.source_pos});
  std::vector<uint8_t> columns, index;
  vm::proc_info_encode(procs, &columns);
  if (!vm::name_index_encode(l.names, &index).ok()) return fail_with(l, kErrLinkMemory);
  std::vector<uint8_t> objects;
  uint16_t object_count = 0;
  if (int e = embed_dbobjects(l.req, &objects, &object_count)) return l.error = e;
  const uint32_t n = uint32_t(l.exports.size());
  vm::ProgramHeader h;
  h.main = int16_t(main);
  h.numProc = uint16_t(n);
  h.NameIndxOffset = uint32_t(vm::kProgramHeaderSize + vm::kProcInfoBytesPerProc * n);
  h.name_pool_size = uint16_t(index.size() - 2 * n);
  h.IrCodeOffset = uint32_t(h.NameIndxOffset + index.size());
  h.object_count = object_count;
  h.object_offset = uint32_t(h.IrCodeOffset + l.code.size());
  h.build_stamp = l.req.build_stamp;
  image->assign(vm::kProgramHeaderSize, 0);
  vm::program_header_encode(h, image->data());
  image->insert(image->end(), columns.begin(), columns.end());
  image->insert(image->end(), index.begin(), index.end());
  image->insert(image->end(), l.code.begin(), l.code.end());
  image->insert(image->end(), objects.begin(), objects.end());
  return 0;
}

void delete_outputs(const LinkRequest& r) {
  for (const std::string* p : {&r.output, &r.dlm_output, &r.cnf_output})
    if (!p->empty()) std::remove(platform::resolve_path(*p).c_str());
}

}  // namespace

int link_find_procedure(const std::vector<std::string>& names, std::string_view name) {
  auto it = std::lower_bound(names.begin(), names.end(), name);
  return (it != names.end() && *it == name) ? int(it - names.begin()) : -1;
}

int link_program(const LinkRequest& req, LinkResult* result) {
  *result = LinkResult{};
  Linker l{req, *result, {}, {}, {}, {}, {}, false, 0};
  const ProjectRecord* p = req.project;
  l.externals_allowed = p && (!p->cobjects.empty() || !p->clibraries.empty());
  error_file_write("\nLinking file(s)\n");
  std::vector<uint8_t> image;
  int e = read_objects(l);
  if (!e) e = collect(l);
  if (!e) e = code_pass(l);
  if (!e) e = assemble_image(l, &image);
  if (!e) {
    if (p) for (const std::string& f : p->cfunctions) (void)add_external(l, f);
    e = write_outputs(req, image, result);
  }
  if (!e && req.dump) {
    e = link_dump_file(req.kind == kKindExeDlm ? req.dlm_output : req.output, result->image_offset);
    if (e) build_error(e, req.output);
  }
  if (e) {
    result->externals.clear();
    delete_outputs(req);
    return e;
  }
  return 0;
}

}  // namespace compiler
