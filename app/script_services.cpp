// app/script_services.cpp: the interpreter's command table (app/script_services.h).
#include "app/script_services.h"

#include <cstddef>
#include <cstdint>

#include "modes/sort_mode.h"
#include "views/typed_value.h"
#include "vm/desktop_seam.h"
#include "vm/stmt_opcodes.h"

namespace app {

namespace {

constexpr uint8_t kExtAccept = 0x13;
constexpr uint8_t kStmtSort = 0xED;
constexpr uint8_t kOpKeyByte = 0x19, kOpKeyWord = 0x1A;
constexpr uint8_t kRequestKey = 1;

// The operand byte holds ACCEPT's option bits.
int accept_service(uint8_t, const uint8_t* operands, size_t n) {
  return views::accept_statement(n > 0 ? operands[0] : 0);
}

// The operand bytes: the option bits, then the listed fields' count.
int sort_service(uint8_t, const uint8_t* operands, size_t n) {
  (void)modes::sort_statement(n > 0 ? operands[0] : 0, n > 1 ? operands[1] : 0);
  return 0;
}

// A key of the script given to the desktop as if typed (19h a one-byte
// code, 1Ah a 16-bit one).
int feed_key_service(uint8_t op, const uint8_t* operands, size_t n) {
  int16_t code = 0;
  if (op == kOpKeyByte && n >= 1) code = operands[0];
  else if (n >= 2) code = int16_t(operands[0] | operands[1] << 8);
  return vm::desktop_request(kRequestKey, code);
}

// The stores to field references: the desktop stores the value the script
// left on its stack (the request's action 0).
struct StoreForm {
  uint8_t op;
  uint8_t form;
};
constexpr StoreForm kStoreForms[] = {{0x26, 10}, {0x27, 12}, {0x28, 13}, {0x29, 14}, {0x2A, 16}, {0x2B, 17},
                                     {0x2C, 19}, {0x2D, 20}, {0x6A, 11}, {0x6B, 15}, {0x6C, 18}, {0x76, 21}};
int store_field_service(uint8_t op, const uint8_t*, size_t) {
  for (const StoreForm& f : kStoreForms)
    if (f.op == op) return vm::store_field_request(f.form);
  return 0;
}

struct ExtRow {
  uint8_t ext;
  vm::StmtService run;
};
constexpr ExtRow kExtServices[] = {
    {kExtAccept, accept_service},
};

const vm::StmtServiceOps& script_services() {
  static const vm::StmtServiceOps ops = [] {
    vm::StmtServiceOps o{};
    for (const ExtRow& r : kExtServices) o.ext[r.ext] = r.run;
    o.stmt[kStmtSort] = sort_service;
    o.stmt[kOpKeyByte] = o.stmt[kOpKeyWord] = feed_key_service;
    for (const StoreForm& f : kStoreForms) o.stmt[f.op] = store_field_service;
    return o;
  }();
  return ops;
}

}  // namespace

void wire_script_services() { vm::stmt_set_service_ops(&script_services()); }

}  // namespace app
