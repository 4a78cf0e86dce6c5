// storage/password_protect.cpp: the Protect commands. Interface:
// storage/password_protect.h; the rewrite under a key:
// storage/table_cipher_rewrite.h; PassWord mode: storage/password_form.h.
#include "storage/password_protect.h"

#include <cstring>
#include <string>

#include "storage/password_check.h"
#include "storage/password_form.h"
#include "storage/password_rights.h"
#include "storage/password_state.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_open.h"

namespace storage {

namespace {

// Runs the protect commands on an open table, working with four-byte keys derived from typed
// passwords; an all-zero key means the table has no owner password. protect_table_command first
// has the current password proved, then removes the cipher or hands over to reprotect_table with
// the key to write under. Proved and newly chosen keys join the known passwords, which spares
// later prompts until clear_passwords_command empties that list.
bool key_is_zero(const uint8_t key[4]) { return (key[0] | key[1] | key[2] | key[3]) == 0; }

// Asks until the master password of key is typed: 0, or the prompt's code.
int ask_master(const uint8_t key[4]) {
  // Captures nothing, so the wanted key arrives through ctx as four bytes. Keys are compared, not
  // texts, and a match is remembered.
  auto accept = [](void* ctx, const std::string& typed) {
    uint8_t k[4];
    password_key(typed, k);
    if (std::memcmp(k, ctx, 4) != 0) return false;
    add_known_password(k);
    return true;
  };
  uint8_t want[4];
  std::memcpy(want, key, 4);
  return prompt_password_until("Enter current password for table.", accept, want);
}

// The new owner password with its confirmation: 0 with the text (empty to
// remove the protection), or the prompt's code.
int ask_new_owner(std::string* out) {
  const int a = read_password_answer("Password:", "Enter new owner password or leave blank to remove them all.", out);
  // A blank answer returns kPromptOk with *out empty, which the caller takes as removal; no
  // confirmation is asked.
  if (a != kPromptOk || out->empty()) return a;
  // A mismatch asks only for the confirmation again; the first password stands until it is matched
  // or the prompt is left.
  for (;;) {
    std::string again;
    const int b = read_password_answer("Password:", "Enter password a second time to confirm.", &again);
    if (b != kPromptOk) return b;
    if (again == *out) return 0;
    storage_message(440);
  }
}

}  // namespace

int protect_table_command(int16_t t, ProtectChoice choice) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return -1;
  // Copied because the entry is closed before remove_table_cipher needs the name.
  const std::string name = e->name;
  if (e->header[kHdrWriteProtect] != 0) {
    storage_message1(326, name);
    return -1;
  }
  uint8_t key[4] = {0, 0, 0, 0};
  (void)table_cipher_word(t, key);
  if (!key_is_zero(key) && find_known_password(key) < 0)
    if (int a = ask_master(key); a != 0) return a;
  bool saved = false;
  if (choice == ProtectChoice::AuxiliaryPasswords) {
    if (key_is_zero(key)) return -1;  // auxiliary passwords need an owner password first
    // reprotect_table runs before saved is read, so a cancelled form, ok but not saved, gives -1.
    return reprotect_table(t, key, &saved).ok() && saved ? 0 : -1;
  }
  std::string owner;
  if (int a = ask_new_owner(&owner); a != 0) return a;
  if (owner.empty()) {
    storage_message(445);
    (void)force_close_table(t);
    return remove_table_cipher(name).ok() ? 0 : -1;
  }
  uint8_t new_key[4];
  password_key(owner, new_key);
  add_known_password(new_key);
  return reprotect_table(t, new_key, &saved).ok() && saved ? 0 : -1;
}

int check_rights_to_change_setup(int16_t t) { return check_table_password(t, kAskPrompt, kRightsAll, 0); }

int write_protect_command(int16_t t, bool on) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return -1;
  // 27 needs its own test because it is positive; -1, -2 and -68 fall under r < 0, while 0 and 1
  // go on.
  if (int r = check_rights_to_change_setup(t); r < 0 || r == kPromptEsc) return r;
  e->header[kHdrWriteProtect] = on ? 1 : 0;
  e->header_changed = 1;
  if (table_write_header(t) != 0) return -1;
  storage_message1(on ? 443 : 444, e->name);
  return 0;
}

void clear_passwords_command() {
  storage_message(441);
  // Tables are closed first, since clearing the list alone would leave those already open
  // readable.
  close_enciphered_tables();
  storage_state().tables.known_passwords.clear();
  storage_message(442);
}

}  // namespace storage
