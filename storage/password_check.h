// storage/password_check.h: making sure a user may use a protected table:
// the password prompt, the check against the known check values and the
// auxiliary records, and setting the open table's rights. The records are
// laid out in storage/password_aux.h; the prompt is StorageState.passwords.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace storage {

// check_table_password modes.
constexpr int kAskNever = 0;        // no prompt: -1 when a password is needed
constexpr int kAskPrompt = 1;       // prompt until a valid password or the prompt is left
constexpr int kAskNoticeRights = 3; // as 1, but known passwords lacking the rights give the notice and -2

// Results besides the prompt's 27 (Esc) and -68 (menu key).
constexpr int kPasswordFine = 0;     // not enciphered, open twice with no test, or already known
constexpr int kPasswordTyped = 1;    // the user typed a valid password
constexpr int kPasswordNeeded = -1;  // mode 0, or the prompt was left
constexpr int kPasswordRightsShort = -2;

constexpr const char* kRightsNotice = "Access rights not sufficient -- see \"auxiliary passwords\" in help index";

int check_table_password(int16_t t, int mode, uint8_t minimum_rights, int field_flags);
// The check without a rights test.
int ask_table_password(int16_t t, int mode);

// One answer of the password prompt: kPromptOk with the text, 27, -68, or -1
// (also after message 182 for a text of 16 characters or more).
int read_password_answer(const char* label, const char* hint, std::string* out);

// Asks "Password:" with this hint until `accept` takes a typed text (blank
// texts never reach it; message 439 after each one refused): kPromptOk, or
// the prompt's code.
int prompt_password_until(const char* hint, bool (*accept)(void* ctx, const std::string& typed), void* ctx);

// Rights of the master password (31, 15, every field 3) / of an auxiliary record.
void set_master_rights(int16_t t);
void set_rights_from_record(int16_t t, const std::vector<uint8_t>& record);

}  // namespace storage
