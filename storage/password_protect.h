// storage/password_protect.h: the Protect commands on an open table: the
// owner password (set, change, or remove with every auxiliary password),
// the auxiliary passwords through PassWord mode, write protection (header
// byte 56) and forgetting every password entered in this run. Prompts go
// through StorageState.passwords; the menus are the caller's.
#pragma once
#include <cstdint>

#include "platform/status.h"

namespace storage {

constexpr int kHdrWriteProtect = 56;   // 1 when the table is write-protected

// What the user chose from the protect menu.
enum class ProtectChoice : uint8_t { OwnerPassword, AuxiliaryPasswords };

// Results: 0 done, 27 / -68 the prompt was left by Esc / the menu key, -1
// refused (message shown) or failed. The table is closed when its files
// were rewritten; otherwise it stays open for the caller to release.
int protect_table_command(int16_t t, ProtectChoice choice);

// The password check before a change to how the table is kept (write
// protection, its indexes): the password must carry "All" table rights, as
// the owner's does. 0 or 1 allowed; otherwise the check's refusal (-1, -2,
// 27, -68).
int check_rights_to_change_setup(int16_t t);

// Sets or clears write protection after that check. 0 done, else the
// check's result or -1.
int write_protect_command(int16_t t, bool on);

// Closes every enciphered table and forgets the known passwords (messages 441, 442).
void clear_passwords_command();

}  // namespace storage
