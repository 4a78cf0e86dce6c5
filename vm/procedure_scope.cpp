// vm/procedure_scope.cpp: the scope of a called procedure: binding its
// parameters, privates and links at entry, and the return that drops them.
// Frame cells: vm/frames.h; entries: vm/var_entry_internal.h.
//
// The entry statement leaves the name cells on the stack above the call's
// frame cell, the first popped being the first formal parameter, then the
// links, then the privates; the arguments lie below the frame cell, pushed
// first to last.
#include <cstring>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vm/arrays.h"
#include "vm/script_end.h"
#include "vm/frames.h"
#include "vm/string_heap.h"
#include "vm/swap_file.h"
#include "vm/text_handle.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/var_entry_internal.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

// Builds the variable scope of a procedure call and takes it down at the return. Entry pops the
// formal names, lifts the call's frame cell off the arguments, makes the entries for privates,
// links and parameters, then puts the frame back and ties the new entries to it. The return
// fetches its value while the procedure's variables still exist, uncovers and pops the frame,
// drops the entries, restores the caller's levels and pushes the value where the caller expects
// one. Both halves work on the shared VariableState, so the order in which its levels are saved,
// changed and read matters.
VariableState& vs() { return vm_state().vars; }

constexpr int kMsgNoFunctionValue = 198;
// Stack room for procedure entry's lists: a call of up to a dozen names and
// arguments allocates nothing.
constexpr size_t kEnterRoom = 2048;

// A popped argument with its text copied out of the heap before anything
// allocates again.
struct Arg {
  ValueCell cell;
  std::string text;
};

// Plain and retired entries from e on, links skipped, aliases followed.
uint32_t resolve_from(uint32_t e) {
  while (e) {
    int kind = ent_kind(e);
    if (kind == kKindPlain || kind == kKindRetired) return e;
    // An alias answers with its target, so an array parameter passed on to another procedure gets
    // an alias of the array itself, not an alias of an alias.
    if (kind == kKindAlias) return alias_target_entry(e);
    e = next_same_name_entry(e);
  }
  return 0;
}

// Only creates the entry; the caller puts it into the name chain with var_chain_insert. extra
// reserves bytes behind the name, which an alias uses for its target's name. Returns 0 when no
// entry could be made.
uint32_t make_entry(std::string_view name, int16_t level, int kind, uint32_t extra) {
  uint32_t e = var_entry_new(name, level, 0, extra);
  if (e) ent_set_kind(e, kind);
  return e;
}

void free_new_entry(uint32_t e) {
  var_chain_remove(e);
  code_heap_free_block(e, static_cast<uint32_t>(code_heap_block_size(e)));
}

// Binds one formal parameter; the new entry is appended to list.
int bind_parameter(std::string_view param, const Arg& arg, int16_t depth, bool closed,
                   std::pmr::vector<uint32_t>* list) {
  TextBuf value;
  bool blank = false;
  uint16_t type = 0;
  bool from_variable = false;
  const ValueCell& c = arg.cell;
  if (c.type == kTypeVarRef) {
    // For a closed procedure proc_level already holds the new depth, so the argument's name must
    // be looked up at the saved level of the caller.
    int16_t level = closed ? vs().caller_proc_level : vs().proc_level;
    // The search may first meet entries of the procedure being entered, for instance a parameter
    // just bound under the same name as the caller's variable. The loop below steps past them to
    // the caller's own.
    uint32_t e = var_table_find(arg.text, level, 0, -1);
    while (e && ent_level(e) == depth) e = next_same_name_entry(e);
    e = resolve_from(e);
    if (e && (ent_type(e) == kTypeArray || ent_type(e) == kTypeDynarray)) {
      // Passed by reference: an alias naming the caller's array.
      std::string target = ent_name(e);
      uint32_t serial = array_serial(e);
      heap_put16(e + 2, static_cast<uint16_t>(heap_u16(e + 2) + 1));
      // The extra room holds the target's name and its NUL, copied below to just behind the
      // alias's own name and NUL.
      uint32_t alias = make_entry(param, depth, kKindAlias, static_cast<uint32_t>(target.size()) + 1);
      if (!alias) return kVarNoMemory;
      std::string own = ent_name(alias);
      std::memcpy(heap_ptr(alias + kEntName + own.size() + 1), target.c_str(), target.size() + 1);
      heap_put32(alias, serial);
      var_chain_insert(alias);
      list->push_back(alias);
      return 0;
    }
    if (!e || !(ent_flags(e) & kFlagAssigned) || ent_type(e) == kNoType) {
      vm_message(17, {arg.text});
      return 1;
    }
    type = ent_type(e);
    blank = (ent_flags(e) & kFlagBlank) != 0;
    if (blank) std::memset(value.s, 0, 12);
    else if (variable_copy_value(e, type, value.s) != 0) return 1;
    from_variable = true;
  } else if (c.type == kTypeElementRef || c.type == kTypeDynarray) {
    // The element is read at the caller's level, then proc_level is put back before the result is
    // tested, so a failed read cannot leave the wrong level behind.
    uint8_t keep = vs().proc_level;
    vs().proc_level = static_cast<uint8_t>(closed ? vs().caller_proc_level : vs().proc_level);
    int r = element_read_through_ref(c, &type, value.s, &blank);
    vs().proc_level = keep;
    if (r != 0) return 1;
    from_variable = true;
  } else {
    type = c.type;
    blank = cell_is_blank(c);
    if (type == kTypeText) {
      std::memcpy(value.s, arg.text.c_str(), arg.text.size() + 1);
    } else {
      std::memcpy(value.s, c.payload, 12);
      if (type == kTypeLogical) value.s[0] = static_cast<char>(c.payload[0] != 0 || c.payload[1] != 0);
    }
    from_variable = (c.flags & kCellOfVar) != 0;
  }
  // The value is three 4-byte fields: position, length and slack. A long string that belongs to a
  // variable is duplicated in the swap file, so that parameter and variable do not share one
  // stretch; a temporary one is handed over as it is.
  if (type == kTypeLongString && !blank && from_variable) {
    int32_t pos, fresh;
    uint32_t len, slack;
    std::memcpy(&pos, value.s, 4);
    std::memcpy(&len, value.s + 4, 4);
    if (swapfile_duplicate(pos, len, &fresh, &slack) != 0) {
      vm_message(257);
      return 1;
    }
    std::memcpy(value.s, &fresh, 4);
    std::memcpy(value.s + 8, &slack, 4);
  }
  if (type == kTypeLogical && from_variable) value.s[0] = static_cast<char>(value.s[0] != 0 || value.s[1] != 0);
  // Cleared first, because an entry left over from the previous parameter would be inserted and
  // listed a second time.
  vs().bound_entry = 0;
  int r = variable_assign(param, depth, type, value.s, blank);
  if (r != 0) return r;
  if (vs().bound_entry) {
    var_chain_insert(vs().bound_entry);
    list->push_back(vs().bound_entry);
  }
  return 0;
}

// Trap and event procedures may declare one formal more than they are passed: a trap with id
// 0xFFFF has 3 arguments for 4 formals, an event 2 for 3. Other kinds need equal counts.
bool counts_fit(uint8_t kind, uint16_t proc_id, int args, int params) {
  if (kind == kFrameTrap) return proc_id == 0xFFFF ? (args == 3 && params == 4) : (args == 4 && params == 4);
  if (kind == kFrameEvent) return args == 2 && params == 3;
  return args == params;
}

}  // namespace

int procedure_enter(int private_count, int link_count, int param_count, bool closed) {
  const int total = private_count + link_count + param_count;
  constexpr int kNamesInPlace = 16;
  std::string kept[kNamesInPlace];
  std::vector<std::string> more;
  std::string* names = kept;
  if (total > kNamesInPlace) {
    more.resize(static_cast<size_t>(total));
    names = more.data();
  }
  // Popping yields the parameters first, then the links, then the privates; procedure_enter_named
  // cuts the list by position in that same order.
  for (int i = 0; i < total; ++i) {
    ValueCell* c = value_pop();
    if (!c || c->type != kTypeVarRef) {
      vm_internal_error(20134);
      return 1;
    }
    names[i] = var_upper(var_ref_name(*c, nullptr));
  }
  return procedure_enter_named(std::span<const std::string>(names, static_cast<size_t>(total)), private_count,
                               link_count, param_count, closed);
}

int procedure_enter_named(std::span<const std::string> names, int private_count, int link_count, int param_count,
                          bool closed) {
  // Every call passes here: the lists are sized once and live in room on
  // the stack (the heap only past it), the names shared by views rather
  // than copied into lists of their own.
  std::byte room[kEnterRoom];
  std::pmr::monotonic_buffer_resource pool(room, sizeof room);
  const int total = private_count + link_count + param_count;
  ValueCell* frame = value_top();
  if (!frame || frame->type != kTypeFrame) {
    vm_internal_error(20135);
    return 1;
  }
  int frame_index = value_depth() - 1;
  uint8_t head[10], record[kCallFrameSize];
  // The frame lies above the arguments, so it is copied out and popped to reach them, and pushed
  // again once the parameters are bound.
  frame_copy(frame_index, head, record);
  (void)value_pop();
  uint8_t kind = head[0];
  uint16_t proc_id;
  std::memcpy(&proc_id, record + 4, 2);
  int arg_count = record[10];
  std::pmr::vector<Arg> args(static_cast<size_t>(arg_count), &pool);
  for (int i = arg_count - 1; i >= 0; --i) {
    ValueCell* c = value_pop();
    if (!c) return 1;
    args[static_cast<size_t>(i)].cell = *c;
    if (c->type == kTypeVarRef) args[static_cast<size_t>(i)].text = var_ref_name(*c, nullptr);
    else if (const char* t = cell_text(*c, nullptr)) args[static_cast<size_t>(i)].text = t;
  }
  // Checked before proc_depth and the levels change, so a wrong count leaves the variable state as
  // it was.
  if (!counts_fit(kind, proc_id, arg_count, param_count)) {
    vm_message(197, {std::to_string(param_count)});
    return 1;
  }
  VariableState& v = vs();
  int16_t depth = ++v.proc_depth;
  if (closed) {
    // The caller's level must be saved before the next line overwrites it; bind_parameter looks up
    // arguments with it.
    v.caller_proc_level = v.proc_level;
    v.proc_level = static_cast<uint8_t>(depth);
    v.proc_frame_base = static_cast<int16_t>(value_depth());
  }
  // The list below holds bare entry addresses, which must stay valid until the frame is back. Both
  // the normal end and the fail helper switch this off again.
  v.no_compaction = true;
  v.proc_closed = closed ? 1 : 0;
  std::pmr::vector<uint32_t> list(&pool);
  list.reserve(static_cast<size_t>(total) + 1);
  auto fail = [&](int code) {
    v.binding_params = false;
    v.no_compaction = false;
    for (uint32_t e : list) free_new_entry(e);
    return code;
  };
  const std::span<const std::string> params(names.data(), static_cast<size_t>(param_count));
  const std::span<const std::string> links(names.data() + param_count, static_cast<size_t>(link_count));
  const std::span<const std::string> privates(names.data() + param_count + link_count,
                                              static_cast<size_t>(private_count));
  if (!closed)
    for (const std::string& n : privates) {
      // A name that already has an entry at this depth gets no second one; an entry from an outer
      // level does not count.
      uint32_t found = variable_resolve(n, depth);
      if (found && ent_level(found) >= depth) continue;
      uint32_t e = make_entry(n, depth, kKindPlain, 0);
      if (!e) return fail(kVarNoMemory);
      var_chain_insert(e);
      list.push_back(e);
    }
  for (const std::string& n : links) {
    // An entry already present at this depth, such as a private just made, is turned into a link
    // in place. It is not listed again.
    if (uint32_t e = var_table_find(n, depth, 0, -1)) {
      ent_set_kind(e, kKindLink);
      continue;
    }
    uint32_t e = make_entry(n, depth, kKindLink, 0);
    if (!e) return fail(kVarNoMemory);
    var_chain_insert(e);
    list.push_back(e);
  }
  // Trap and event procedures keep one formal name for the frame unbound.
  std::pmr::vector<std::pair<std::string_view, size_t>> bound(&pool);  // parameter, argument index
  bound.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) bound.push_back({params[i], i});
  // The third formal is the unbound one. Formals 1, 2 and 4 then point at arguments 0, 1 and 3;
  // with id 0xFFFF there are only three arguments, so formal 4 takes argument 2.
  if (kind == kFrameTrap && bound.size() == 4) {
    bound.erase(bound.begin() + 2);
    if (proc_id == 0xFFFF) bound[2].second = 2;
  } else if (kind == kFrameEvent && bound.size() == 3) {
    bound.erase(bound.begin() + 1);
    // With the second formal left out, the third takes the second of the two arguments.
    bound[1].second = 1;
  }
  // A closed procedure needs a RETVAL that outlives it, so a missing one is made at level 0 and
  // tied to frame 0. It stays out of the list, so a later failure does not free it.
  if (closed && !variable_find_visible("RETVAL")) {
    uint32_t g = make_entry("RETVAL", 0, kKindPlain, 0);
    if (!g) return fail(kVarNoMemory);
    var_chain_insert(g);
    var_frame_link(g, 0);
  }
  if (closed) {
    uint32_t link = make_entry("RETVAL", depth, kKindLink, 0);
    if (!link) return fail(kVarNoMemory);
    var_chain_insert(link);
    list.push_back(link);
  }
  v.binding_params = true;
  for (const auto& [param, arg_index] : bound) {
    // A private or link with the parameter's name gives way to the parameter. It leaves the list
    // before it is deleted, or the fail helper and the frame linking would touch a freed entry.
    if (uint32_t old = var_table_find_exact(param, depth, 0, -1)) {
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == old) list.erase(list.begin() + static_cast<long>(i));
      heap_put16(old + kEntFrame, 0xFFFF);
      variable_delete_entry(old);
    }
    if (arg_index >= args.size()) continue;
    int r = bind_parameter(param, args[arg_index], depth, closed, &list);
    if (r != 0) return fail(r);
  }
  v.binding_params = false;
  int index = frame_repush(head, record);
  v.no_compaction = false;
  if (index < 0) return fail(1);
  // Tying the entries to the frame is what lets resume_after_return drop them through the list
  // kept in the frame's record.
  for (uint32_t e : list) var_frame_link(e, static_cast<int16_t>(index));
  return 0;
}

// return_from_procedure calls this with the index of a frame cell it has just popped, so nothing
// may be pushed in between or the cell would be overwritten. The caller's frame base and level
// come from the frame's head.
int resume_after_return(int frame_cell) {
  uint8_t head[10], record[kCallFrameSize];
  frame_copy(frame_cell, head, record);
  uint32_t list;
  std::memcpy(&list, record + 6, 4);
  drop_private_list(list);
  VariableState& v = vs();
  int16_t base;
  std::memcpy(&base, head + 3, 2);
  v.proc_frame_base = base;
  v.proc_level = head[5];
  if (v.proc_depth > 0) v.proc_depth--;
  v.proc_closed = v.proc_level != 0 ? 1 : 0;
  return 0;
}

// Returns 0 when the caller goes on, 1 after a failure, and 2 when there was no calling frame and
// control went to the desktop.
int return_from_procedure(bool with_value) {
  VariableState& v = vs();
  bool have_value = false;
  ValueCell kept{};
  TextBuf text;
  if (with_value) {
    ValueCell* c = value_pop();
    if (!c) return 1;
    kept = *c;
    uint16_t type = c->type;
    bool blank = cell_is_blank(*c);
    if (type == kTypeVarRef) {
      const std::string name(var_ref_name(*c, nullptr));
      if (variable_read(name, cell_get<uint8_t>(*c, 4), text.s, &blank, &type) != 0) return 1;
      kept.type = type;
      kept.flags = static_cast<uint8_t>(kCellOfVar | (blank ? kCellBlank : 0));
      std::memcpy(kept.payload, text.s, 12);
    } else if (type == kTypeText) {
      const char* t = cell_text(*c, nullptr);
      std::strncpy(text.s, t ? t : "", sizeof text.s - 1);
      text.s[sizeof text.s - 1] = '\0';
    } else {
      std::memcpy(text.s, c->payload, 12);
      if (type == kTypeLogical) text.s[0] = static_cast<char>(c->payload[0] != 0 || c->payload[1] != 0);
    }
    // The procedure's variables are dropped further down, so a long string read from one needs its
    // own copy in the swap file to survive as the result.
    if (kept.type == kTypeLongString && (kept.flags & kCellOfVar) && !blank) {
      int32_t fresh;
      uint32_t slack;
      if (swapfile_duplicate(cell_get<int32_t>(kept, 0), cell_get<uint32_t>(kept, 4), &fresh, &slack) != 0) {
        vm_message(257);
        return 1;
      }
      std::memcpy(text.s, &fresh, 4);
      std::memcpy(text.s + 4, kept.payload + 4, 4);
      std::memcpy(text.s + 8, &slack, 4);
    }
    if (retval_set(kept.type, text.s, blank) != 0) return 1;
    if (kept.type == kTypeShort || kept.type == kTypeLogical) v.return_code = cell_get<int16_t>(kept);
    kept.flags = static_cast<uint8_t>(blank ? kCellBlank : 0);
    have_value = true;
  }
  // A return from inside open FOREACH loops leaves their key cells above the frame. Each is
  // dropped and its loop left, until the frame is on top.
  while (ValueCell* top = value_top()) {
    if (!(top->marks & kMarkForeachKey)) break;
    value_drop();
    foreach_leave();
  }
  // With no procedure frame left, the stack, the string heap and the call depth must all be back
  // at zero; each one that is not raises its own internal error before the value is shown on the
  // desktop.
  if (vm_state().stack.frame_top <= 0) {
    (void)value_pop();
    if (value_depth() != 0) vm_internal_error(20131);
    if (strheap_top() != 0) vm_internal_error(20132);
    if (v.proc_depth != 0) vm_internal_error(20133);
    std::string shown;
    if (have_value && typed_value_to_text(kept.type, text.s, cell_is_blank(kept), &shown) != 0)
      shown.clear();
    error_to_desktop(shown);
    return 2;
  }
  ValueCell* frame = value_top();
  if (!frame || frame->type != kTypeFrame) {
    vm_internal_error(20130);
    return 1;
  }
  int index = value_depth() - 1;
  uint8_t kind = frame_kind(index);
  // Tested while the frame is still on the stack: a trap procedure may return no value, but a
  // value it does return must be logical.
  if (kind == kFrameTrap && have_value && kept.type != kTypeLogical) {
    vm_message(10);
    return 1;
  }
  (void)value_pop();
  resume_after_return(index);
  if (kind == kFrameErrorProc)
    vm_state().end.errorproc_answer = errorproc_answer_of(have_value, kept.type, cell_is_blank(kept), text.s);
  // The caller is back; its expression, which waits for a value, stops at
  // once and the error is taken at the caller's next marker.
  if (!have_value && kind == kFrameFunction) {
    vm_message(kMsgNoFunctionValue);
    return 0;
  }
  // Only function and button calls get the value on the stack; for other kinds it remains just in
  // RETVAL. Text goes through push_string, while other types fit the cell's 12-byte payload.
  if (have_value && (kind == kFrameFunction || kind == kFrameButton)) {
    if (kept.type == kTypeText) return push_string(text.s) < 0 ? 1 : 0;
    int i = value_push(kept.type);
    if (i < 0) return 1;
    ValueCell& c = *value_top();
    std::memcpy(c.payload, text.s, 12);
    c.flags = kept.flags;
  }
  return 0;
}

}  // namespace vm
