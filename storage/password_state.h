// storage/password_state.h: what the password checks reach outside the
// engine: the prompt that reads a password and the notice line, swapped for
// fakes in tests. Held in StorageState.passwords; the checks are
// storage/password_check.h.
#pragma once
#include <string>

namespace storage {

// Prompt answers (the interactive engine's codes).
constexpr int kPromptOk = 0;
constexpr int kPromptEsc = 27;
constexpr int kPromptMenu = -68;
constexpr int kPromptFailed = -1;

struct PasswordHooks {
  // Reads a typed value without echoing it: kPromptOk with the text, or
  // another prompt code. Null: no one can answer (a headless run), which
  // counts as a left prompt.
  int (*ask)(const char* label, const char* hint, std::string* out) = nullptr;
  // Shows a one-line notice; null shows nothing.
  void (*notice)(const char* text) = nullptr;
  // PassWord mode's fill-in loop over the form table at this path: its
  // result (1 or -60 save, -3 cancel, others return to the caller). Null:
  // no one can edit, which cancels.
  int (*fill_in)(const char* form_table_path) = nullptr;
};

}  // namespace storage
