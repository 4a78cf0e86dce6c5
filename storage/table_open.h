// storage/table_open.h: the open-table array: opening tables with their
// primary and parent files, reference counts, closing and writing back the
// header. Records: storage/table_state.h; header layout: table_header.cpp.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/table_state.h"

namespace storage {

// open_table results (never renumber: callers test them).
constexpr int kOpenOk = 0;
constexpr int kOpenMissingOrInvalid = 1;   // message 317 for a bad header
constexpr int kOpenLockRefused = 2;
constexpr int kOpenNoSlot = 72;            // message 631
constexpr int kOpenFileFailed = 99;        // message 631
constexpr int kOpenIndexStale = 100;       // message 149
constexpr int kOpenIndexShort = 101;
constexpr int kOpenMemoFailed = 200;       // message 548

constexpr int kOpenNoPrimary = 0x8000;     // flags bit 15: leave the .PX closed
constexpr int kIgnoredIndex = 0x8000;      // index bit 15: the call does nothing

// Sizes the array: count < 1 takes the parameter block's word at offset 20,
// else the default. All entries free.
void open_tables_init(int count);
int open_table_capacity();                 // max_open_tables + 5
OpenTableEntry* open_table_entry(int16_t t);  // nullptr when out of range or free

int open_table(std::string_view name, int16_t* out, int flags);
int open_table_default(std::string_view name, int16_t* out);
int16_t find_open_table(std::string_view name);
int find_or_open_table(std::string_view name, int16_t* out);
int release_table(int t);
int release_table_no_lock(int t);
int force_close_table(int t);
int close_table_if_open(std::string_view name);
void close_enciphered_tables();
// The shutdown's close: every open table with its family, its memo work copy
// removed, then anything else still open. 0 when every table's blocks and
// header were written, -1 when one could not be (all are closed either way).
int close_all_open_tables();
int fileclose(int t);
int flush_table_header(int t);
// Writes back the table, its primary index and its secondary indexes: 0, or
// -1 when a write failed.
int flush_open_table(int t);
// The open tables of the table's family: the table, its primary index and
// every secondary index's two files (those open), in that order.
std::vector<int16_t> table_family_tables(int16_t table);
// The logical files of the table's family: the table, its primary index,
// every secondary index's two files and its memo (those open), in that order.
std::vector<int16_t> table_family_files(int16_t table);
// Writes the fixed part (120 bytes in version 9, else 88) at offset 0 now: 0, or -1.
int table_write_header(int16_t t);
int table_is_enciphered(int16_t t);
int16_t find_free_table_slot();
void clear_open_table(int16_t t);
void clear_all_open_tables();

// The 4-byte key of a table's blocks: its own cipher word, or for an index
// file that of its data table. false when the table is not open.
bool table_cipher_word(int16_t t, uint8_t key[4]);

int is_temp_table_name(std::string_view name);
int is_query_image_name(std::string_view name);
// A temporary table, or one of the fixed temporary tables of the directories.
int is_temp_object_name(std::string_view name);

}  // namespace storage
