// storage/logical_file.h: logical files: one entry per open file name over
// one DOS handle, served through the page cache (storage/page_cache.h), from
// inside the program file (embedded files) or page by page through the memo
// cipher. Indexes and counts are 16-bit; -1 means none.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

constexpr int kLogicalNameSize = 145;        // full path with its NUL
constexpr int kRequestNameSize = 144;
constexpr int kDefaultMaxLogicalFiles = 100; // when the parameter block is empty
constexpr uint32_t kMaxTransfer = 65535;     // one read or write moves at most this

// LogicalFile.flags (never renumber: the bits are the design's).
constexpr uint8_t kLfInUse = 0x01;
constexpr uint8_t kLfUncached = 0x04;
constexpr uint8_t kLfEmbedded = 0x08;
constexpr uint8_t kLfReadOnly = 0x10;
constexpr uint8_t kLfDiscard = 0x40;

// LogicalFile.cipher_kind.
constexpr int16_t kCipherNone = -1;
constexpr int16_t kCipherTableBlocks = 1;  // applied by the block cache
constexpr int16_t kCipherMemoPages = 2;    // applied here, per 4 KB page

struct LogicalFile {
  char name[kLogicalNameSize];  // the name as opened, NUL-ended; empty when free
  int16_t handle;               // DOS handle; -1 free. Embedded: the program file's handle
  int16_t handle_copy;          // same as handle; -1 when free
  int16_t next_free;            // free-list link; entry 0's is the list head
  int16_t open_flags;           // platform kOpen* bits of the request
  int16_t share_mode;           // platform kShare* value
  int16_t permission;           // permission bits used when creating
  uint8_t flags;                // kLf* bits
  int16_t first_page;           // head of this file's cache pages, most recent first; -1 none
  int32_t position;             // current position (embedded: from the program file's start)
  int32_t embedded_base;        // embedded: absolute offset of the first byte
  int32_t end;                  // known size (embedded: absolute end offset)
  int16_t cipher_kind;          // kCipher* value
  int16_t change_checks_suspended;  // 1 while the query engine skips the block cache's change check
};

// The argument of the open operations.
struct FileOpenRequest {
  char name[kRequestNameSize];
  int16_t open_flags;
  int16_t permission;
  int16_t share_mode;
};
// Fills a request; false when the name does not fit (it is never cut).
bool file_request(std::string_view name, int open_flags, int permission, int share_mode, FileOpenRequest* out);

// A file carried inside the compiled program.
struct EmbeddedFile {
  std::string full_path;        // up to 144 characters, as the catalogue gives it
  std::string name;             // the object's name (up to 80)
  uint32_t offset = 0;          // from the program image's base
  uint32_t length = 0;
  std::vector<uint8_t> loaded;  // its bytes when loaded at start; empty otherwise
};
// The catalogue of the open program (program_file: its logical file).
void embedded_catalogue_set(int16_t program_file, int32_t image_base, std::vector<EmbeddedFile> files);

// Sets up the table with count entries (count < 2 takes the parameter block's
// word at offset 16, else the default). Every entry free, linked in order.
void logical_files_init(int count);
int logical_files_capacity();
const LogicalFile* logical_file_entry(int16_t lf);  // nullptr when out of range

int16_t file_open(const FileOpenRequest& rq);
int16_t logical_file_open_raw(const FileOpenRequest& rq);
// When name is a symbolic link (what an open that failed met), tells the
// user so, naming it, and answers true: no file is opened through a link.
bool report_link_refused(std::string_view name);
// A text without a number for the user, noted as the last notice.
void storage_notice(std::string_view text);
int file_close(int16_t lf);
int32_t file_read(int16_t lf, void* buf, uint32_t n);
int32_t file_read_keyed(int16_t lf, void* buf, uint32_t n, int16_t key_table);
int32_t file_write(int16_t lf, const void* buf, uint32_t n);
int32_t file_write_keyed(int16_t lf, const void* buf, uint32_t n, int16_t key_table);
int32_t file_seek(int16_t lf, int32_t offset, int whence);
int32_t file_size(int16_t lf);
void file_truncate(int16_t lf, uint32_t n);
void file_set_uncached(int16_t lf);
void file_discard_on_close(int16_t lf);
int file_is_read_only(int16_t lf);
int file_handle(int16_t lf);
void file_set_cipher_kind(int16_t lf, int16_t kind);
void file_set_change_checks_suspended(int16_t lf, bool suspended);
bool file_flush(int16_t lf);  // false when a page could not be written
void flush_all_logical_files();
void close_all_files();
int file_is_open(std::string_view name);
int16_t file_find_open(std::string_view name);
int file_exists(std::string_view name);
int rkunlink(std::string_view name);
// The change stamp read straight through the handle, past the cache: 0 when
// it still equals (low, high), 1 when it changed (or cannot be read).
int file_changed_since(int16_t lf, int version, uint32_t low, uint32_t high);
// The transfers that tell the user (messages 407, 406, 438) when short.
int32_t read_exact(int16_t lf, void* buf, uint32_t n);
int32_t write_exact(int16_t lf, const void* buf, uint32_t n);
int32_t seek_exact(int16_t lf, int32_t offset, int whence);
// The editor's shared files: create or truncate (0x0262, deny none; discard
// marks it discard-on-close) and open an existing one (0x0202, deny none).
int16_t file_create_shared(std::string_view name, bool discard);
int16_t file_open_shared(std::string_view name);
// One logical file another part keeps open between calls (-1 none).
void held_file_set(int16_t lf);
int16_t held_file();

}  // namespace storage
