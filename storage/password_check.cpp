// storage/password_check.cpp: the password check of a protected table and
// the rights it leaves in the open table. Interface: storage/password_check.h;
// the auxiliary records: storage/password_aux.cpp.
#include "storage/password_check.h"

#include <cstring>

#include "storage/password_aux.h"
#include "storage/password_rights.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace storage {

namespace {

// Decides whether a caller may use an enciphered table and writes the resulting rights into its
// open entry. check_table_password looks for the table's cipher word among the known check values,
// then for each auxiliary record's value, and prompts only when neither settles it. A typed
// password goes through the same two comparisons, and an accepted one is added to the known values
// so that a later check can find it.
constexpr uint8_t kNoKey[4] = {0, 0, 0, 0};

// The table's auxiliary records deciphered, or none when the header holds
// none or cannot be read (a damaged section grants nothing).
std::vector<std::vector<uint8_t>> aux_records_of(const OpenTableEntry& e, const uint8_t key[4]) {
  std::vector<std::vector<uint8_t>> recs;
  if (e.header.size() <= static_cast<size_t>(kHdrAuxPasswords) || e.header[kHdrAuxPasswords] == 0) return recs;
  if (!aux_records_read(e.header.data(), e.header.size(), key, &recs).ok()) recs.clear();
  return recs;
}

bool record_key_is(const std::vector<uint8_t>& r, const uint8_t key[4]) {
  return std::memcmp(r.data() + kAuxCheckValue, key, 4) == 0;
}

}  // namespace

void set_master_rights(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return;
  e->table_rights = kRightsAll;
  e->family_rights = kFamilyAll;
  for (FieldDescriptor& f : e->fields) f.rights = kFieldAll;
}

// The record must cover every field of the open table: 10 fields need 24 + 10 = 34 bytes, and a
// shorter record leaves the rights unchanged.
void set_rights_from_record(int16_t t, const std::vector<uint8_t>& record) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || record.size() < static_cast<size_t>(aux_record_size(static_cast<int>(e->fields.size())))) return;
  e->table_rights = record[kAuxTableRights];
  e->family_rights = record[kAuxFamilyRights];
  for (size_t i = 0; i < e->fields.size(); ++i) e->fields[i].rights = record[kAuxFieldRights + i];
}

int read_password_answer(const char* label, const char* hint, std::string* out) {
  out->clear();
  const PasswordHooks& h = storage_state().passwords;
  if (!h.ask) return kPromptFailed;
  std::string text;
  const int r = h.ask(label, hint, &text);
  // Esc and the menu key pass through unchanged; other failures become kPromptFailed, with *out
  // left empty.
  if (r != kPromptOk) return r == kPromptEsc || r == kPromptMenu ? r : kPromptFailed;
  if (text.size() > static_cast<size_t>(kPasswordMaxChars)) {
    storage_message(182);
    return kPromptFailed;
  }
  *out = std::move(text);
  return kPromptOk;
}

int check_table_password(int16_t t, int mode, uint8_t minimum_rights, int field_flags) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return kPasswordNeeded;
  const bool testing = minimum_rights != 0 || field_flags != 0;
  // Without a rights test, a table already open more than once keeps the rights in its entry.
  if (!testing && e->references > 1) return kPasswordFine;
  uint8_t key[4];
  if (!table_cipher_word(t, key) || std::memcmp(key, kNoKey, 4) == 0) return kPasswordFine;
  if (find_known_password(key) >= 0) {
    set_master_rights(t);
    return kPasswordFine;
  }
  const int n = static_cast<int>(e->fields.size());
  const std::vector<std::vector<uint8_t>> recs = aux_records_of(*e, key);
  bool known_but_short = false;
  // The first known record that passes wins; one that falls short does not end the search, since a
  // later one may grant enough.
  for (const std::vector<uint8_t>& r : recs) {
    if (find_known_password(r.data() + kAuxCheckValue) < 0) continue;
    if (!testing || rights_sufficient(r.data(), minimum_rights, field_flags, n)) {
      set_rights_from_record(t, r);
      return kPasswordFine;
    }
    known_but_short = true;
  }
  if (mode == kAskNever) return kPasswordNeeded;
  // Only this mode stops on short rights; kAskPrompt goes on to the prompt, where another password
  // can be typed.
  if (mode == kAskNoticeRights && known_but_short) {
    if (storage_state().passwords.notice) storage_state().passwords.notice(kRightsNotice);
    return kPasswordRightsShort;
  }
  // The lambda captures nothing so that it converts to a plain function pointer; its state travels
  // through ctx. The pointers to key and recs hold because the prompt loop finishes before this
  // function returns.
  struct Want {
    int16_t t;
    const uint8_t* key;
    const std::vector<std::vector<uint8_t>>* recs;
    bool testing;
    uint8_t minimum;
    int flags;
    int n;
  } want{t, key, &recs, testing, minimum_rights, field_flags, n};
  auto accept = [](void* ctx, const std::string& typed) {
    const Want& w = *static_cast<const Want*>(ctx);
    uint8_t typed_key[4];
    password_key(typed, typed_key);
    if (std::memcmp(typed_key, w.key, 4) == 0) {
      add_known_password(typed_key);
      set_master_rights(w.t);
      return true;
    }
    // A matching record with too few rights is refused like a wrong password, and its value is not
    // added to the known ones.
    for (const std::vector<uint8_t>& r : *w.recs)
      if (record_key_is(r, typed_key) && (!w.testing || rights_sufficient(r.data(), w.minimum, w.flags, w.n))) {
        add_known_password(typed_key);
        set_rights_from_record(w.t, r);
        return true;
      }
    return false;
  };
  const int a = prompt_password_until("Enter password for table.", accept, &want);
  return a == kPromptOk ? kPasswordTyped : a;
}

// A blank or refused text gets message 439 and another prompt, while an answer over 15 characters
// ends the loop, because read_password_answer reports it as kPromptFailed.
int prompt_password_until(const char* hint, bool (*accept)(void* ctx, const std::string& typed), void* ctx) {
  for (;;) {
    std::string typed;
    const int a = read_password_answer("Password:", hint, &typed);
    if (a != kPromptOk) return a;
    if (!typed.empty() && accept(ctx, typed)) return kPromptOk;
    storage_message(439);
  }
}

int ask_table_password(int16_t t, int mode) { return check_table_password(t, mode, 0, 0); }

}  // namespace storage
