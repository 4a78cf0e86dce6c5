// storage/table_cipher.h: the cipher of protected tables: the 256-byte step,
// its use per 1 KB unit of table and index blocks, per 256-byte step of memo
// pages, and the 4-byte check value derived from a password. The constant
// tables are ours and fixed by the file format (storage/table_cipher.cpp).
// This is obfuscation against casual reading of a file, not cryptography:
// the check value sits in the header in the clear and only two of its bytes
// key the blocks.
#pragma once
#include <cstdint>
#include <string_view>

namespace storage {

constexpr uint32_t kCipherPiece = 256;   // one step transforms this many bytes
constexpr uint32_t kCipherUnit = 1024;   // table and index blocks go 1 KB at a time

// k0, k1 from the check value; k2, k3 set by each use.
struct StepKey { uint8_t k[4]; };

void encipher_step(const StepKey& key, uint8_t piece[kCipherPiece]);
void decipher_step(const StepKey& key, uint8_t piece[kCipherPiece]);

// One 1 KB unit in place; unit numbers count from 1 over the file's blocks,
// units_per_block is the block size in KB (1..4). Answers the last piece
// number plus one.
int encipher_unit(const uint8_t key[4], uint8_t* unit, uint32_t unit_number, int units_per_block);
int decipher_unit(const uint8_t key[4], uint8_t* unit, uint32_t unit_number, int units_per_block);

// The memo-page form: every 256-byte step of buf keyed alike (len a multiple
// of 256; a shorter tail is left as it is). Also enciphers the auxiliary
// password area of a header.
void encrypt_blocks_with_key(const uint8_t key[4], uint8_t* buf, uint32_t len);
void table_cipher_block(const uint8_t key[4], uint8_t* buf, uint32_t len);  // the inverse

// The check value of a password; the empty password gives four zero bytes,
// any other never does. The password and this value are never logged.
void password_key(std::string_view password, uint8_t out[4]);

// The check values entered in this run (storage TableStore.known_passwords).
int find_known_password(const uint8_t key[4]);
void add_known_password(const uint8_t key[4]);   // message 554 when the buffer is full
void remove_known_password(const uint8_t key[4]);

// Fills the logical-file layer's memo-cipher seam with this cipher.
void table_cipher_install();

}  // namespace storage
