// platform/files.h: the DOS file services the engine was written against,
// on POSIX descriptors. Results are the DOS ones: a handle, a count or a
// position when non-negative, else minus the DOS error code. Every name goes
// through the case-insensitive resolver of platform/paths.h; every descriptor
// is opened close-on-exec. Share modes are accepted and have no effect here.
// No open follows a final symbolic link (it fails as a path not found), and
// every file made is made exclusively: creating anew removes a plain file of
// the name first, and refuses anything else there. A file made in a
// directory that is group writable and setgid gets the group's read and
// write bits besides what the umask leaves.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS error codes as the engine tests them. Numbers come from DOS: never renumber.
enum DosError : int {
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccess = 12,
  kDosInvalidDrive = 15,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosDiskFull = 39,
  kDosFileExists = 80,
};

// Open-mode bits of a request (the engine's own numbering).
constexpr int kOpenReadWrite = 0x0002;  // clear: read-only
constexpr int kOpenAppend = 0x0010;
constexpr int kOpenCreate = 0x0020;
constexpr int kOpenTruncate = 0x0040;
constexpr int kOpenBinary = 0x0200;     // no text translation; always so here
// Share modes.
constexpr int kShareCompat = 0x00;
constexpr int kShareDenyAll = 0x10;
constexpr int kShareDenyWrite = 0x20;
constexpr int kShareDenyNone = 0x40;

// DOS attribute bits.
constexpr int kAttrReadOnly = 0x01;
constexpr int kAttrHidden = 0x02;
constexpr int kAttrSystem = 0x04;
constexpr int kAttrDirectory = 0x10;
constexpr int kAttrArchive = 0x20;

// The DOS error for an errno value (what a DOS program would have been told).
int dos_error_from_errno(int err);

// The swap point of the file layer: the product runs on posix_file_ops();
// tests put failing or short-writing operations in its place.
struct FileOps {
  int (*open)(std::string_view name, int open_flags, int share, int permission);
  int (*create)(std::string_view name, int permission);  // create anew
  int (*create_new)(std::string_view name);               // -80 when it exists
  int (*close)(int handle);
  int32_t (*read)(int handle, void* buf, uint32_t n);
  // A full disk is a short count, not an error: DOS callers test the count.
  int32_t (*write)(int handle, const void* buf, uint32_t n);
  int32_t (*seek)(int handle, int32_t offset, int whence);  // 0 start, 1 current, 2 end
  int32_t (*length)(int handle);
  int (*set_size)(int handle, uint32_t size);
};
const FileOps& posix_file_ops();

// The same operations called directly.
int dos_open(std::string_view name, int open_flags, int share, int permission);
int dos_create(std::string_view name, int permission);
int dos_create_new(std::string_view name);
// True when the name is a symbolic link: what an open that failed met.
bool dos_name_is_link(std::string_view name);
int dos_close(int handle);
int32_t dos_read(int handle, void* buf, uint32_t n);
int32_t dos_write(int handle, const void* buf, uint32_t n);
int32_t dos_seek(int handle, int32_t offset, int whence);
int32_t dos_length(int handle);
int dos_set_size(int handle, uint32_t size);
// Waits until the file's bytes are on the disk: 0, or minus the error.
int dos_sync(int handle);

// Names.
int dos_delete(std::string_view name);
// Fails with kDosAccessDenied when the new name exists in any case: a rename
// never replaces a file.
int dos_rename(std::string_view from, std::string_view to);
// The DOS attribute bits of a file or directory, or minus the error
// (kDosFileNotFound when the directory exists, kDosPathNotFound when not).
int dos_attributes(std::string_view name);
// The file's identity on its file system (device and inode in one number):
// another file made under the same name later has another. 0 when there is
// no such file.
uint64_t file_identity(std::string_view name);

// Directories: a fresh one of this process's own under the system's
// temporary directory (its path in out), and the removal of an empty one.
int dos_make_private_directory(std::string* out);
int dos_remove_empty_directory(std::string_view name);

// One file found by a pattern.
struct DosFound {
  std::string name;       // as on disk
  std::string path;       // the directory part of the pattern joined with name
  int attributes = 0;
  uint32_t size = 0;
  uint16_t dos_time = 0;  // DOS packed time and date of the last change
  uint16_t dos_date = 0;
};

// DOS wildcard matching of one file name against the file-name part of a
// pattern: name and extension are matched separately; "?" takes one
// character or none at the end of a part, "*" the rest of its part. Case is
// ignored. A pattern without a dot matches only names without an extension.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);
// Every entry of the pattern's directory that matches its file-name part (the
// directory part is taken literally). Directories, hidden and system entries
// are listed only when attrs asks for them. 0, or minus kDosNoMoreFiles when
// nothing matched, or minus kDosPathNotFound.
int dos_find(std::string_view pattern, int attrs, std::vector<DosFound>* out);
// Deletes every plain file matching the pattern; answers how many went, or
// minus the DOS error of the first that could not.
int dos_delete_matching(std::string_view pattern);

}  // namespace platform
