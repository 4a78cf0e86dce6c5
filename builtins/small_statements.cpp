// builtins/small_statements.cpp: the statements of builtins/small_statements.h.
#include "builtins/small_statements.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "query/query_services.h"
#include "ui/desktop_loop.h"
#include "vm/desktop_seam.h"
#include "vm/keystroke_playback.h"
#include "storage/share/net_file.h"
#include "system/desktop_services.h"
#include "vm/arrays.h"
#include "vm/swap_file.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace builtins {

namespace {

constexpr int kMsgNotArray = 188;
constexpr int kMsgNotDynarray = 185;
constexpr int kMsgMissingVariable = 17;
constexpr int kInternalNotReference = 20102;

// A missing operand reads as 0, so the callers take their zero case instead of reading past the
// operand bytes.
uint8_t operand_byte(const uint8_t* operands, size_t n) { return n > 0 ? operands[0] : 0; }

// The variable name a reference cell names, copied before the string heap
// moves on; false (internal error) for any other cell.
bool pop_reference_name(std::string* name) {
  vm::ValueCell* c = vm::value_pop();
  if (!c) return false;
  if (c->type != vm::kTypeVarRef) {
    vm::vm_internal_error(kInternalNotReference);
    return false;
  }
  *name = std::string(vm::var_ref_name(*c, nullptr));
  return true;
}

}  // namespace

// The reference lies on top of the stack with the value beneath it, so the reference is popped
// first. The value is dereferenced on its way out, and the type of the reference then picks a
// variable store or an element store.
int pop_store_to_reference(uint8_t, const uint8_t*, size_t) {
  vm::ValueCell* top = vm::value_pop();
  if (!top) return 1;
  // Copied by value, so ref no longer depends on the stack cell once the next pop runs.
  const vm::ValueCell ref = *top;
  // The reference's name and index copy lie in the string heap block it
  // gave back: read out before anything is pushed again.
  std::string var_name;
  if (ref.type == vm::kTypeVarRef) var_name = std::string(vm::var_ref_name(ref, nullptr));
  vm::ValueCell value{};
  vm::TextBuf buf;
  if (vm::pop_deref(&value, &buf) != 0) return 1;
  // A long string still owned by a variable gets its own swap file copy before it is stored;
  // otherwise two variables would refer to the same swap data. A blank one has nothing to copy.
  if (value.type == vm::kTypeLongString && (value.flags & vm::kCellOfVar) && !vm::cell_is_blank(value)) {
    int32_t fresh = 0;
    uint32_t slack = 0;
    if (vm::swapfile_duplicate(vm::cell_get<int32_t>(value, 0), vm::cell_get<uint32_t>(value, 4), &fresh, &slack) !=
        0) {
      vm::vm_message(kMsgNoSwapCopy);
      return 1;
    }
    // The new copy replaces the handle at offset 0 and its slack goes to offset 8, while offset 4
    // keeps its value. Clearing the flag then marks the cell as no longer the variable's.
    vm::cell_put<int32_t>(value, fresh, 0);
    vm::cell_put<uint32_t>(value, slack, 8);
    value.flags &= uint8_t(~vm::kCellOfVar);
  }
  // When cell_data gives no pointer, the payload bytes of the cell serve as the data. Blankness
  // travels separately in its own argument.
  const void* data = vm::cell_data(value, buf.s);
  if (!data) data = value.payload;
  const bool blank = vm::cell_is_blank(value);
  if (ref.type == vm::kTypeVarRef)
    return vm::variable_assign(var_name, int16_t(ref.payload[4]), value.type, data, blank) == 0 ? 0 : 1;
  if (ref.type == vm::kTypeElementRef || ref.type == vm::kTypeDynarray)
    return vm::element_store_through_ref(ref, value.type, data, blank);
  return 0;
}

// The declarations create by name as ARRAY and DYNARRAY by name do, once
// the reference has given its name.
int array_statement(uint8_t, const uint8_t*, size_t) {
  std::string name;
  if (!pop_reference_name(&name)) return 1;
  // The name takes the place of the popped reference, so the stack is as deep as before when
  // array_by_name runs.
  if (vm::push_string(name) < 0) return 1;
  return vm::array_by_name();
}

int dynarray_statement(uint8_t, const uint8_t*, size_t) {
  std::string name;
  if (!pop_reference_name(&name)) return 1;
  if (vm::push_string(name) < 0) return 1;
  return vm::dynarray_by_name();
}

int select_system_menu_statement(uint8_t, const uint8_t* operands, size_t n) {
  sys::set_system_menu(operand_byte(operands, n));
  return 0;
}

int set_query_order(uint8_t, const uint8_t* operands, size_t n) {
  // Only operand 1 selects order 1; any other value, or no operand, gives 0.
  query::query_state().query_order = operand_byte(operands, n) == 1 ? 1 : 0;
  return 0;
}

int set_retry_period(uint8_t, const uint8_t*, size_t) {
  vm::ValueCell c{};
  if (vm::pop_long_arg(&c, 2) != 0) return 1;
  const int32_t seconds = vm::cell_get<int32_t>(c);
  // The range test must precede the narrowing to 16 bits: 70000 would otherwise be stored as 4464.
  if (vm::check_range_long(seconds, 0, kMaxRetryPeriod) != 0) return 1;
  (void)storage::share::lock_retry_period_store(uint16_t(seconds));
  return 0;
}

int stmt_noop(uint8_t, const uint8_t*, size_t) { return 0; }

int push_short_one(uint8_t, const uint8_t*, size_t) { return vm::push_short(1) < 0 ? 1 : 0; }

// The name is on top of the stack. Operand 1 needs nothing more; any other operand also takes an
// index from beneath it and leaves an element reference.
int push_reference_by_name(int operand) {
  std::string name;
  {
    // The text buffer ends with this block, so name keeps its own copy.
    vm::ValueCell c{};
    vm::TextBuf buf;
    if (vm::pop_string(&c, &buf) != 0) return 1;
    name = buf.s;
  }
  if (operand == 1) return vm::push_variable_ref_copy(name) < 0 ? 1 : 0;
  vm::ValueCell index{};
  vm::TextBuf index_buf;
  if (vm::pop_deref(&index, &index_buf) != 0) return 1;
  int count = 0, type = 0;
  vm::array_variable_info(name, vm::vm_state().vars.proc_level, &count, &type);
  if (type < 0) {
    vm::vm_message(kMsgMissingVariable, {name});
    return 1;
  }
  // The index is brought to the form the container uses: an element number for an array, a key
  // text for a dynarray.
  if (type == vm::kTypeArray) {
    const uint32_t e = vm::find_array_variable(name);
    if (!e) return 1;
    int number = 0;
    if (vm::element_number_from_index(e, index, index_buf.s, &number) != 0) return 1;
    if (vm::push_short(int16_t(number)) < 0) return 1;
  } else if (type == vm::kTypeDynarray) {
    std::string key;
    if (vm::key_value_to_text(index, index_buf.s, &key) != 0) return 1;
    if (vm::push_string(key) < 0) return 1;
  } else {
    vm::vm_message(kMsgNotArray);
    return 1;
  }
  // The converted index is already on the stack, and the variable reference goes above it;
  // push_element_ref takes no arguments and works from these two cells.
  if (vm::push_variable_ref_copy(name) < 0) return 1;
  return vm::push_element_ref();
}

// The comma expression raises the message and then yields 1, the failure result. The operand is
// ignored.
int builtin_error_stub_546(int) { return vm::vm_message(546), 1; }
int builtin_error_stub_642(int) { return vm::vm_message(642), 1; }
int builtin_error_stub_16(int) { return vm::vm_message(16), 1; }

int set_ui_mode_statement(uint8_t, const uint8_t* operands, size_t n) {
  const uint8_t code = operand_byte(operands, n);
  // A request for the current mode ends here, without calling set_ui_mode again.
  if (code == ui::desktop_loop().ui_mode) return 0;
  ui::set_ui_mode(code);
  return 0;
}

namespace {

constexpr int kMsgBadDirectory = 377;
constexpr int16_t kKeyMenu = -68;  // F10
constexpr uint8_t kRequestKey = 1;

// The directory prompt's answer played as typed: the menu letters, the
// text and Enter, with F10 bringing up the menu first. A byte below 32
// would end the prompt early and play the rest as menu letters: refused
// before anything plays.
int directory_by_keystrokes(const char letters[3]) {
  vm::TextBuf buf;
  vm::ValueCell c{};
  if (vm::pop_string(&c, &buf) != 0) return 1;
  const std::string_view dir(buf.s);
  for (char ch : dir)
    if (static_cast<unsigned char>(ch) < 32) {
      vm::vm_message(kMsgBadDirectory);
      return 1;
    }
  // Exactly three letters are taken, without the terminating zero. With "tmd" and the text C:\DATA
  // the list is 3 + 7 + 1 = 11 bytes, the last being Enter.
  std::vector<uint8_t> list(letters, letters + 3);
  list.insert(list.end(), dir.begin(), dir.end());
  list.push_back('\r');
  // The keys are queued before F10 is requested, so a playback that cannot start never opens the
  // menu.
  if (!vm::keystrokes_begin(list)) return 1;
  return vm::desktop_request(kRequestKey, kKeyMenu);
}

}  // namespace

int set_directory_by_keystrokes(uint8_t, const uint8_t*, size_t) { return directory_by_keystrokes("tmd"); }
int set_private_directory_by_keystrokes(uint8_t, const uint8_t*, size_t) { return directory_by_keystrokes("tns"); }

int set_keyboard_state_from_dynarray(uint8_t, const uint8_t*, size_t) {
  std::string name;
  if (!pop_reference_name(&name)) return 1;
  const int16_t level = int16_t(vm::vm_state().vars.proc_level);
  int count = 0, type = 0;
  vm::array_variable_info(name, level, &count, &type);
  // Tested before the dynarray check, which a negative type would also fail, giving the wrong
  // message.
  if (type < 0) {
    vm::vm_message(kMsgMissingVariable, {name});
    return 1;
  }
  if (type != vm::kTypeDynarray) {
    vm::vm_message(kMsgNotDynarray);
    return 1;
  }
  struct LockKey {
    const char* key;
    uint16_t bit;
  };
  static constexpr LockKey kLocks[] = {
      {"num lock", platform::kShiftNumLock}, {"caps lock", platform::kShiftCapsLock},
      {"scroll lock", platform::kShiftScrollLock}};
  for (const LockKey& l : kLocks) {
    // Set afresh for each key, so nothing carries over from the previous lookup.
    uint8_t value[12] = {};
    bool blank = true;
    uint16_t t = 0;
    // A key that is absent, blank or not logical leaves its lock as it is. A dynarray holding just
    // "caps lock" as true turns that lock on and does not touch the other two.
    if (vm::dynarray_element_if_any(name, l.key, level, value, &blank, &t) != 0 || blank || t != vm::kTypeLogical)
      continue;
    int16_t on = 0;
    // The logical is read as 16 bits through memcpy because the byte buffer has no alignment
    // guarantee for an int16_t.
    std::memcpy(&on, value, sizeof on);
    platform::keyboard_set_lock_flags(l.bit, on != 0);
  }
  return 0;
}

}  // namespace builtins
