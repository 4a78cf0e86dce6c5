// storage/share/net_file.h: the network control file ZOVODODE.NET in the
// SYSTEM directory: joining and leaving it, the presence locks that tell a
// live member from one that ended without leaving, the users' names. The
// byte layout is written atop net_file.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace storage::share {

constexpr uint32_t kNetFileSize = 13030;
constexpr uint32_t kNetHeaderSize = 14;
constexpr uint32_t kNetSlotSize = 34;
constexpr int kNetMaxSlots = 300;          // the slots lying before offset 10,214
constexpr uint8_t kNetVersion = 4;
constexpr uint8_t kProductVersionCode = 6;
constexpr uint32_t kPresenceBase = 0x8000;  // presence lock of a member: base + session
constexpr int16_t kMaxSession = 32767;
constexpr size_t kUserNameSize = 15;        // with its NUL
constexpr char kDefaultUserName[] = "KOVALITH";

// The product-version name table: index 0 the error text, then codes 0 to 7.
std::string_view product_version_name(int n);

// The decoded header (offsets in net_file.cpp).
struct NetHeader {
  uint8_t version = 0;
  int16_t last_session = 0;
  uint16_t slot_count = 0;
  uint16_t join_count = 0;
  uint8_t lockfile_stamp[4] = {};  // copied into every new directory lock-file header
};
struct NetSlot {
  char name[kUserNameSize] = {};
  uint8_t version_code = 0;
  int16_t session = 0;   // 0: a free slot
  uint16_t user_bit = 0;
};
bool net_header_decode(const uint8_t* p, uint32_t n, NetHeader* out);
void net_slot_decode(const uint8_t* p, NetSlot* out);
// The session a join takes after the stored last one (1 after 32,767, 0 or below).
int16_t net_next_session(int16_t last);
// Validation of a whole control file (the fuzz target's reader): 0 or a
// negative code per fault: -1 short, -2 version, -3 slot count past the file.
int net_file_validate(const uint8_t* p, uint32_t n);

int netfile_join();            // the session number, or -1
int netfile_leave();           // 0 or -1
int netfile_read_user_slot(int n, std::string* out);
int netfile_write_user_slot(std::string_view name);
int netfile_count_users();
int netfile_list_users(char* buffer, uint32_t size);
int lock_owner_name(std::string* out);
std::string net_user_name();
int drive_is_remote(std::string_view path);
void netfile_version_error(int n);
// 1 when the member of a session still holds its presence byte (a test that
// fails for a reason other than the lock counts as present), 0 when gone.
int net_member_present(int16_t session);
int net_release_all();
uint16_t lock_retry_period();
uint16_t lock_retry_period_store(uint16_t seconds);

}  // namespace storage::share
