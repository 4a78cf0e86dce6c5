// tools/operation.cpp: the multi-step operation's life, steps, answers and
// prompts (tools/operation.h); its tables and locks are
// tools/operation_locks.cpp.
#include "tools/operation.h"
#include "tools/operation_internal.h"

#include <cstring>

#include "modes/main_mode.h"
#include "system/keyboard.h"
#include "system/messages.h"
#include "system/system_state.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "vm/keystroke_playback.h"
#include "tools/tools_state.h"

namespace tools {

namespace {

// Ending keys: they end the operation, which returns the key's code.
constexpr int kKeyF2 = -60, kKeyF3 = -61, kKeyF4 = -62, kKeyF6 = -64, kKeyF7 = -65, kKeyF8 = -66, kKeyF10 = -68,
              kKeyAltF8 = -111;
// The menu kinds 15 to 19 are moved up by 34, so 15 becomes 49 and 19 becomes 53.
constexpr int kMenuKindFirst = 15, kMenuKindLast = 19, kMenuKindBase = 49 - 15;
constexpr int kListCentred = 20, kListFlagged = 21, kListPlaced = 22;
constexpr int kResultEsc = 9, kResultF10 = 10;  // word 0 of a UI-result event
constexpr uint16_t kMessageMenuSelect = 3;

// F6 is missing from the list because op_wait_answer answers it with a message and keeps the
// prompt.
bool is_ending_key(int key) {
  for (int k : {kKeyF2, kKeyF3, kKeyF4, kKeyF7, kKeyF8, kKeyF10, kKeyAltF8})
    if (key == k) return true;
  return false;
}

// The hook is optional; when none is set the input counts as still running.
bool input_ended() {
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  return d.input_ended && d.input_ended();
}

// During playback a failure also asks for abandonment, so op_check_abandon ends the operation
// instead of letting the step take the following keystrokes as a new answer.
void set_failed_and_maybe_abandon() {
  OperationState& s = op();
  s.op_failed = 1;
  if (vm::keystrokes_playing()) s.op_abandon = 1;
}

// The prompt left by a menu key or an ending key takes the menus down.
int leave_with(int key) {
  // All levels go here, so a caller that gets kAnswerLeave must not pop its own prompt. The key
  // comes by value, so a finish_key read from the top level survives the reset.
  ui::reset_ui_levels();
  op().op_result = int16_t(key);
  return kAnswerLeave;
}

}  // namespace

OperationState& op() { return tools_state().operation; }

int op_alloc_name_buffers() {
  OperationState& s = op();
  // Emptied so that a retry cannot offer an answer stored by an earlier operation.
  for (std::string& b : s.op_name_buffers) {
    b.clear();
    b.reserve(kOpNameBytes);
  }
  s.name_buffers_allocated = true;
  return 0;
}

void op_free_name_buffers() {
  OperationState& s = op();
  // Swapping with a temporary gives the memory back; clear alone could keep the capacity.
  for (std::string& b : s.op_name_buffers) std::string().swap(b);
  s.name_buffers_allocated = false;
}

// Does not set op_step or op_entry_step, so the caller has to, as command_table_prompt does. The
// lock and file records are blanked without op_release_all, so the operation before must already
// have ended through a routine that calls it.
void op_begin() {
  OperationState& s = op();
  s.op_went_back = 0;
  s.op_abandon = 0;
  s.op_failed = 0;
  s.op_result = 0;
  // The index of the top password level, with -1 for an empty stack.
  s.password_top = -1;
  s.limit_reached = false;
  s.resume_text.clear();
  for (OpLockNameSlot& n : s.lock_name_slots) n = OpLockNameSlot{};
  for (OpFileRecord& f : s.op_file_records) f = OpFileRecord{};
  for (OpLockRecord& l : s.op_lock_records) l = OpLockRecord{};
  if (op_alloc_name_buffers() != 0) views::view_internal_error(kInternalNameBuffers);
}

// Passes x through unless abandonment was asked for; then the step and the returned value are both
// kStepLeave and op_result is -1.
int op_check_abandon(int x) {
  OperationState& s = op();
  if (s.op_abandon > 0) {
    s.op_step = kStepLeave;
    s.op_result = -1;
    return kStepLeave;
  }
  return x;
}

void op_free_work_tables() {
  for (OpLockNameSlot& n : op().lock_name_slots) n = OpLockNameSlot{};
}

void op_free_step_tables(int step) {
  for (OpLockNameSlot& n : op().lock_name_slots)
    if (n.used && n.step == step) n = OpLockNameSlot{};
}

// Prepares a step before it asks. After a failure, or an Esc that moved back, it loads the step's
// old answer and undoes its locks. Esc at step 2 makes op_step 1, so buffer 1 becomes resume_text.
void op_step_reset() {
  OperationState& s = op();
  // Remembered because op_step may move while the step runs; op_store_answer files the answer
  // under this number.
  s.op_entry_step = s.op_step;
  if (s.op_failed != 1) return;
  const int step = s.op_step;
  // A step outside the buffers, such as -1 after Esc at step 0, resumes with empty text instead of
  // reading past the array.
  s.resume_text = step >= 0 && step < kOpNameBuffers ? s.op_name_buffers[size_t(step)] : std::string();
  // A password prompt of this step that stayed on the UI stack goes first.
  if (s.password_top >= 0 && s.op_password_levels[size_t(s.password_top)] == step) {
    ui::pop_ui_level_close();
    --s.password_top;
  }
  // If the locks cannot be released, the step's name slots are kept too.
  if (op_release_step_locks(step) != 0) return;
  op_free_step_tables(step);
}

void op_end() {
  if (op_release_all() != 0) views::view_internal_error(kInternalReleaseAtEnd);
  op_free_work_tables();
  // Left set, this would make the next prompt resume an old answer instead of showing its default.
  op().op_failed = 0;
}

namespace {

// The main menu comes back only when no image is left. With images but no current one, nothing is
// done.
void update_view_or_main_menu(bool save_window) {
  views::ViewsState& v = views::views_state();
  if (v.current_image_index >= 0 && v.image_count > 0) {
    sys::WindowState& w = sys::system_state().windows;
    // The output window is noted before the redraw and selected again after it, in case the redraw
    // chooses another.
    if (save_window) op().op_saved_window = w.output_window;
    views::update_current_view();
    if (save_window) sys::select_output_window(op().op_saved_window);
  } else if (v.image_count == 0) {
    (void)ui::return_to_main_menu();
  }
}

}  // namespace

// Unlike op_end this also takes the UI levels down, and it does not itself clear op_failed.
void op_end_to_image() {
  if (op_release_all() != 0) views::view_internal_error(kInternalReleaseToImage);
  op_free_work_tables();
  ui::reset_ui_levels();
  update_view_or_main_menu(true);
}

void op_finish() {
  sys::MessageState& m = sys::system_state().messages;
  // A pending message stays on screen; without one the text is blanked. The flag is then cleared,
  // so it protects a message only once.
  if (!m.pending_flag) (void)views::view_text("");
  m.pending_flag = false;
  op_end_to_image();
}

// Differs from op_end_to_image in keeping the lock name slots, not restoring the output window,
// and returning to the main menu whenever there is no current image, even if others exist.
void op_end_to_view() {
  if (op_release_all() != 0) views::view_internal_error(kInternalReleaseToView);
  ui::reset_ui_levels();
  views::ViewsState& v = views::views_state();
  if (v.current_image_index >= 0 && v.image_count > 0) views::update_current_view();
  else (void)ui::return_to_main_menu();
}

// Marks the step for another try and leaves op_step and the prompt as they are; the prompt is
// replaced when the step asks again.
void op_error(int n) {
  set_failed_and_maybe_abandon();
  (void)views::view_msg(n);
}

void op_error_name(int n, std::string_view text) {
  set_failed_and_maybe_abandon();
  (void)views::view_msg1(n, text);
}

void op_error_names(int n, std::string_view text1, std::string_view text2) {
  set_failed_and_maybe_abandon();
  (void)ui::ui_state().hooks.show_msg2(n, text1, text2);
}

// Hands x back so that a caller can fail and return in one statement.
int op_fail_quiet(int x) {
  set_failed_and_maybe_abandon();
  return x;
}

namespace {

// Ends the operation, where op_error only repeats a step: the step becomes kStepLeave and the
// result 0.
void abort_operation() {
  op().op_result = 0;
  op().op_step = kStepLeave;
}

}  // namespace

// With 0 the operation ends without a message.
void op_abort(int n) {
  abort_operation();
  if (n != 0) (void)views::view_msg(n);
}

void op_abort_name(int n, std::string_view text) {
  abort_operation();
  if (n != 0) (void)views::view_msg1(n, text);
}

void op_abort_names(int n, std::string_view text1, std::string_view text2) {
  abort_operation();
  if (n != 0) (void)ui::ui_state().hooks.show_msg2(n, text1, text2);
}

// Sets the flag directly, so unlike op_error it does not ask for abandonment during playback.
void op_pop_and_fail() {
  ui::pop_ui_level_close();
  op().op_failed = 1;
}

// After a failure the prompt stays up, because the retry expects to find and replace it.
int op_pop_if_ok(int x) {
  if (!op().op_failed) ui::pop_ui_level_close();
  return x;
}

// Esc counts as a failure of the step before, so that step asks again with its old answer;
// op_went_back tells the two cases apart. An entered answer moves nothing, since the caller still
// has to check it.
void op_step_answer(int answer) {
  OperationState& s = op();
  switch (answer) {
    case kAnswerEsc:
      s.op_went_back = 1;
      s.op_failed = 1;
      --s.op_step;
      break;
    case kAnswerLeave:
      s.op_step = kStepLeave;
      break;
    default:
      break;
  }
}

void op_store_answer(std::string_view answer) {
  OperationState& s = op();
  const int step = s.op_entry_step;
  // Steps without a buffer simply go unstored, and a retry of them starts empty.
  if (step < 0 || step >= kOpNameBuffers) return;
  s.op_name_buffers[size_t(step)] = std::string(answer.substr(0, kOpNameBytes - 1));
}

int op_wait_answer(int kind, int* choice) {
  for (;;) {
    // Each pass reads one event. The reference names the keyboard's current record, so the tests
    // below look at fields the key value alone does not give; -1 goes with events that are not
    // keys.
    const int key = ui::next_ui_event();
    const sys::EventRecord& e = sys::keyboard_state().current;
    // A workspace action (a script's request, a click on an image) is done
    // and the prompt goes on waiting.
    if (key == -1 && e.kind == sys::kEventAction) {
      (void)modes::main_command_dispatch();
      continue;
    }
    // A menu request is treated as F10 whether it comes as a UI result or as a menu event, so
    // op_result is -68 both times.
    if (e.kind == ui::kEventUiResult && e.word[0] == kResultF10) return leave_with(kKeyF10);
    if (sys::event_is_menu()) return leave_with(kKeyF10);
    if ((e.kind == ui::kEventUiResult && e.word[0] == kResultEsc) || sys::event_is_cancel()) return kAnswerEsc;
    // The code is read as a signed 16-bit number so that it can match the negative constants:
    // 0xFFC4 is -60, F2.
    if (e.kind == sys::kEventKey && is_ending_key(int16_t(e.word[1]))) return leave_with(int16_t(e.word[1]));
    // A prompt ended by a function key hands back its result with that key.
    if (e.kind == ui::kEventDialogResult && is_ending_key(ui::top_ui_level().finish_key))
      return leave_with(ui::top_ui_level().finish_key);
    if (e.kind == sys::kEventKey && int16_t(e.word[1]) == kKeyF6) {
      (void)views::view_text(kTextCheckNotRelevant);
      continue;
    }
    // A run without a terminal whose input ended leaves the prompt as Esc does.
    if (input_ended()) return kAnswerEsc;
    // A menu ends only on the selection message; *choice is written only then, and other events
    // are passed over.
    if (kind == ui::kLevelMenuAt || kind == ui::kLevelMenu) {
      if (key == -1 && e.kind == sys::kEventMessage && e.word[0] == kMessageMenuSelect) {
        *choice = ui::current_choice();
        return kAnswerEntered;
      }
      continue;
    }
    if (kind == ui::kLevelListChoice) {
      if (e.kind == ui::kEventDialogResult) {
        *choice = ui::top_ui_level().chosen_index;
        return kAnswerEntered;
      }
      continue;
    }
    // A name prompt takes its answer only from a prompt-accepted event.
    if (e.kind == ui::kEventDialogResult) return kAnswerEntered;
    if (key != -1) continue;
  }
}

int op_ask_choice(int kind, std::string_view message, int* choice) {
  OperationState& s = op();
  // Kind 17 becomes menu 51; a kind outside 15 to 19 is used as the menu number itself.
  const int menu = kind >= kMenuKindFirst && kind <= kMenuKindLast ? kind + kMenuKindBase : kind;
  if (s.op_failed) {
    // On a retry the menu is still up, so it is resumed with the old text instead of a second one
    // being pushed.
    s.op_failed = 0;
    if (ui::resume_ui_with_message(s.resume_text.c_str()) < 0) return kAnswerEsc;
  } else {
    if (!message.empty()) (void)views::view_text(message);
    if (ui::show_menu_below(menu) < 0) return kAnswerEsc;
  }
  return op_wait_answer(ui::kLevelMenuAt, choice);
}

int op_choose_from_list(int kind, std::string_view title, const char* const* texts, int count, std::string* out) {
  OperationState& s = op();
  if (s.op_failed) {
    s.op_failed = 0;
    if (ui::resume_ui_with_message(s.resume_text.c_str()) < 0) return kAnswerEsc;
  } else {
    int pushed = -1;
    switch (kind) {
      case kListCentred: pushed = ui::choose_from_list(count, texts); break;
      case kListFlagged: pushed = ui::choose_from_list_flagged(count, texts); break;
      case kListPlaced: pushed = ui::choose_from_list_placed(count, texts); break;
      // Nothing has been pushed for an unknown kind, so Esc is returned with no level to close.
      default: return kAnswerEsc;
    }
    if (pushed < 0) return kAnswerEsc;
    std::strncpy(ui::top_ui_level().title, std::string(title).c_str(), sizeof ui::top_ui_level().title - 1);
  }
  int chosen = -1;
  const int r = op_wait_answer(ui::kLevelListChoice, &chosen);
  if (r == kAnswerEntered) {
    // The index is tested before texts is read; one out of range counts as Esc.
    if (chosen < 0 || chosen >= count) return kAnswerEsc;
    *out = texts[chosen];
    // The text is stored, not the index, since a retry resumes with text.
    op_store_answer(*out);
  }
  return r;
}

// Simpler than ask_answer: it does not close an earlier prompt on a retry, and it makes no
// extension or CoEdit check.
int op_ask_table_name(std::string_view label, std::string_view hint, std::string* out) {
  OperationState& s = op();
  // Fixed for the whole loop, so after a name that was too long the prompt returns with this
  // starting text, not with what was typed.
  const std::string answer = s.op_failed ? s.resume_text : std::string();
  s.op_failed = 0;
  for (;;) {
    if (ui::prompt_table_name(answer.c_str(), std::string(label).c_str(), std::string(hint).c_str()) < 0)
      return kAnswerEsc;
    int unused = 0;
    const int r = op_wait_answer(ui::kLevelPickPrompt, &unused);
    if (r != kAnswerEntered) {
      if (r == kAnswerEsc) ui::pop_ui_level_close();
      return r;
    }
    char buffer[256];
    // A name too long was told by the prompt's reader: the prompt comes again.
    const int too_long = ui::take_prompt_file_name(buffer, sizeof buffer);
    if (too_long) {
      ui::pop_ui_level_close();
      continue;
    }
    *out = buffer;
    op_store_answer(*out);
    return kAnswerEntered;
  }
}

// Runs the table prompt as an operation of one step, numbered 0, so that the answer has a buffer.
// An accepted prompt is not closed here.
int command_table_prompt(const char* hint, std::string* out) {
  op_begin();
  OperationState& s = op();
  s.op_step = s.op_entry_step = 0;
  const int r = op_ask_table_name("Table:", hint, out);
  op_step_answer(r);
  // Run for every answer, so the operation is closed after Esc or an ending key as well.
  op_end();
  if (r == kAnswerEntered) return 0;
  return r == kAnswerEsc ? kCommandPromptEsc : kCommandPromptLeft;
}

}  // namespace tools
