// storage/table_state.h: the records of open tables and of the table block
// cache, held in StorageState.tables (storage/storage_state.h). Opening and
// closing: storage/table_open.h; the cache: storage/block_cache.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/keyed_add.h"
#include "storage/memo_cache.h"
#include "storage/memo_file.h"
#include "storage/table_header.h"

namespace storage {

constexpr int kDefaultMaxOpenTables = 30;  // when the parameter block's word 20 is 0
constexpr int kWorkTableSlots = 5;         // entries behind the first max_open_tables
constexpr uint32_t kBlockSlotBytes = 4096; // every cache slot holds the largest block
constexpr int kBlockCacheExtraSlots = 12;
constexpr uint32_t kKnownPasswordBytes = 256;  // the default size of the known check values

// One open table, index or work table. Handles are indexes; no pointers.
struct OpenTableEntry {
  int16_t references;          // number of users; 0 free
  int16_t logical_file;        // storage/logical_file.h index; -1 slot free
  std::vector<uint8_t> header; // the whole header as read (at least the 120 fixed bytes)
  int16_t owner_slot;          // .PX: the slot of its data table; else the entry's own slot
  std::string name;            // the full upper-case path
  uint8_t name_length;         // of the full name
  uint8_t extension_offset;    // offset of the extension in the name
  uint8_t directory_length;    // length of drive and directory
  uint8_t file_name_length;    // length of the file name
  std::vector<FieldDescriptor> fields;  // one per field of the header
  int16_t primary_index;       // open-table index of the .PX; -1 none
  int16_t memo_temp_copy;      // logical file of the old memo values' copy; -1 none
  std::vector<uint8_t> memo_temp_buffer;  // its 4096-byte work buffer
  int16_t edit_word;           // set while Edit mode holds changes; -1 none
  int16_t linked_table;        // multi-table data entry link; -1 none
  int16_t memo_file;           // logical file of the .MB; -1 none open
  int32_t memo_read_position;  // next .MB block for sequential reading
  std::vector<uint8_t> memo_block0;  // copy of .MB block 0
  std::vector<uint8_t> memo_read_data;  // the memo data being read
  int32_t memo_last_block;     // last block of the .MB file
  int16_t record_slot;         // cursor: cache slot of the current record; -1 none
  uint8_t current_field;       // the field the user is on, from 1
  int32_t record_number;       // cursor
  int32_t position;            // cursor
  uint16_t block;              // cursor
  int16_t offset;              // cursor
  std::vector<uint8_t> field_checks;  // validity checks, 23 bytes per field; freed at close
  uint8_t index_count;         // secondary index descriptors (255 not loaded)
  uint8_t first_index;         // first index descriptor link (255 none)
  uint8_t index_field_count;   // version 9 .X: indexed fields
  uint8_t index_fields[16];    // version 9 .X: the indexed field numbers
  uint8_t header_changed;      // 1 when the header copy must be written back
  int16_t active_index;        // index in use for order (-1); work slots: the step that opened it
  uint8_t table_rights;        // 31 at open
  uint8_t family_rights;       // 15 at open
  int16_t lock_slot;           // table lock slot; -1 none
  uint8_t read_only;           // 1 when the file opened read-only
  int32_t zoom_position;       // data table: slot of the last zoom search (-1); index: record (-2 void)
  uint8_t view_lock_state;     // 1 or 2 while a view holds a 'w' lock, 3 while the table's image does
  int16_t descent_slots[3];    // index: the cache slots of the top levels the last descent met (hints only)
};

struct BlockCacheEntry {
  int16_t table;       // open-table index; -1 free
  uint16_t block;      // 1-based block number; 0 free
  uint8_t span;        // slots taken: 1 for every block size; 255 free
  uint8_t dirty;       // 1 when the buffer must be written back
  uint8_t pinned;      // 1 while a tree change holds it (cache_pin_begin): never the victim
  int16_t hash_link;   // next slot of the bucket; -1 end
  int16_t order_prev;  // replacement order: load order, the head is the next victim
  int16_t order_next;
  // The buffer is buffers[slot * 4096]: no pointer in the record.
};

// What the cache hands back for a block: its number and slot.
struct BlockRef {
  uint16_t block = 0;
  int16_t slot = -1;
};

struct BlockCache {
  std::vector<BlockCacheEntry> slots;  // block_cache_slots entries, sized by block_cache_setup
  std::vector<uint8_t> buffers;        // 4096 bytes per slot, zeroed
  std::vector<int16_t> buckets;        // one head per slot; -1 empty
  int16_t order_head = -1;             // the next slot to be replaced
  int16_t order_tail = -1;             // the slot loaded last
  uint16_t last_block = 0;             // the block handed out last
  int16_t last_table = -1;             // its table
  int16_t last_slot = -1;              // its slot
  // Between cache_pin_begin and cache_pin_end every slot handed out is
  // pinned (and listed here), so a change's writes never read again.
  bool pinning = false;
  std::vector<int16_t> pinned_slots;
  int reads_until_failure = -1;        // tests: the block read that fails (0 the next one), -1 none
};

// Optional services of higher layers that opening and closing call: null
// members are skipped (the memo file layer and the table locks come later).
struct TableHooks {
  int (*memo_open)(int16_t table, bool enciphered);  // 0 opened, else fails the open with 200
  int (*memo_close)(int16_t table);                  // 0 closed
  // Opening a .DB in a shared directory: the 'w' table lock by name and the
  // nested lock on its lock slot; 0 granted (the slot out), else refused.
  int (*open_lock)(std::string_view name, int16_t* slot);
  // Ends those locks; keep_slot ties the slot to the opened table.
  void (*open_unlock)(std::string_view name, int16_t slot, bool keep_slot);
  int (*release_slot)(int16_t slot);                 // 0, or -1 (internal error 5050)
  // Whether the desktop is in Edit mode, where a delete by contents must
  // match the whole stored record, not its key alone (null: no desktop, not Edit).
  bool (*in_edit_mode)();
};

// The descent path through a primary index (storage/primary_index.cpp):
// level 1 is the data block, levels 2 .. levels + 1 the index blocks, the
// last of them the root. Rebuilt by every descent.
constexpr int kIndexPathLevels = 19;
struct IndexPathLevel {
  uint16_t block = 0;      // block at this level
  int32_t offset = 0;      // byte offset of the entry taken, or of the insertion point
  bool rightmost = false;  // reached through the last entry of every block above
};
struct IndexPath {
  int levels = 0;                            // levels visited (data level included)
  IndexPathLevel at[kIndexPathLevels + 1];   // at[1] .. at[levels]; at[0] unused
};

struct TableStore {
  std::vector<OpenTableEntry> open;    // max_open_tables + 5 entries (storage/table_open.cpp)
  int max_open_tables = 0;             // lookups use the first this many
  int last_open_result = 0;            // the last open_table result
  BlockCache cache;                    // table block cache (storage/block_cache.cpp)
  bool query_running = false;          // set by the query engine while a query runs
  bool query_change_check = false;     // the Tools setting that turns the change check on
  uint8_t query_table_changed = 0;     // 1 once a shared table read by a query has changed
  TableHooks hooks{};                  // memo and lock services of higher layers
  std::vector<uint8_t> known_passwords;  // check values entered in this run, 4 bytes each
  uint32_t known_password_bytes = kKnownPasswordBytes;  // the buffer's size (a setting)
  std::vector<MemoFile> memo;         // by open-table index: its open .MB (storage/table_memo.cpp)
  MemoBlockCache memo_cache;          // the two-slot .MB block cache of every table (storage/memo_cache.cpp)
  IndexPath px_path;                   // the last primary index descent (storage/primary_index.cpp)
  uint8_t no_refresh = 0;              // 1: moves ignore the active secondary index (storage/record_index_move.cpp)
  uint8_t no_refresh_stack[20] = {};   // values saved by push_no_refresh
  int no_refresh_depth = 0;            // entries of no_refresh_stack in use
  KeyedAddHooks keyed_add{};           // record locks and memo values for Add (storage/keyed_add.cpp); null: none
  uint8_t edit_commit_flag = 0;        // Edit's DO-IT! runs: in-place updates in Edit keep the primary index in step
};

}  // namespace storage
