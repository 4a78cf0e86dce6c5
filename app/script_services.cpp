// app/script_services.cpp: the interpreter's command table (app/script_services.h).
#include "app/script_services.h"

#include <cstddef>
#include <cstdint>

#include "modes/sort_mode.h"
#include "views/typed_value.h"
#include "vm/stmt_opcodes.h"

namespace app {

namespace {

constexpr uint8_t kExtAccept = 0x13;
constexpr uint8_t kStmtSort = 0xED;

// The operand byte holds ACCEPT's option bits.
int accept_service(uint8_t, const uint8_t* operands, size_t n) {
  return views::accept_statement(n > 0 ? operands[0] : 0);
}

// The operand bytes: the option bits, then the listed fields' count.
int sort_service(uint8_t, const uint8_t* operands, size_t n) {
  (void)modes::sort_statement(n > 0 ? operands[0] : 0, n > 1 ? operands[1] : 0);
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
    return o;
  }();
  return ops;
}

}  // namespace

void wire_script_services() { vm::stmt_set_service_ops(&script_services()); }

}  // namespace app
