// platform/dir_listing.h: the names in a directory, read once and reused
// while the directory is unchanged, so that looking a name up in any case,
// or a pattern, does not read a large directory again for every file of a
// table's family that is looked for.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct DirListing {
  std::string dir;                   // the native directory, as the resolver names it
  int64_t mtime_ns = 0;              // its modification time when read, or as our own last change left it
  int64_t read_ns = 0;               // the real time it was read at
  uint64_t used = 0;                 // the listing cache's clock at its last use (the oldest goes first)
  // Every entry but "." and "..", as (lower-cased name, name), in order: a
  // tree, so that our own changes go in and out without moving the rest.
  std::set<std::pair<std::string, std::string>> entries;
  bool own_changes = false;          // our own changes since the read were put in by hand (dir_listing_changed)
};

struct DirListingCache {
  std::vector<DirListing> listings;  // at most kDirListings; dir_listing and our own changes (below) change it
  uint64_t clock = 0;                // counts lookups
};

constexpr size_t kDirListings = 8;

// The listing of dir (a native path; "" is the current directory), read
// again when the directory's modification time differs from the one it was
// read under, or when it was read so soon after a change that a later
// change could carry the same time stamp (one our own changes were put into
// stands until that time has settled). Null when it cannot be read.
const DirListing* dir_listing(const std::string& dir);
// The name of dir's entry that equals want ignoring case, or null.
const std::string* dir_listing_find_folded(const DirListing& l, const std::string& want);
// The names of the entries whose lower-cased name begins with the
// lower-cased prefix, sorted (by byte, as the names stand).
std::vector<const std::string*> dir_listing_with_prefix(const DirListing& l, const std::string& prefix);
// Our own create, rename or delete of a native path: dir_listing_before
// just before it (the directory's time when its listing is current, else
// -1), dir_listing_changed just after, with what the change did. A listing
// that was current takes the change in place; any other is dropped and read
// afresh at its next use.
int64_t dir_listing_before(const std::string& native_path);
void dir_listing_changed(const std::string& native_path, int64_t before, bool now_exists);
// A rename: the old name leaves its directory, the new one joins its own.
struct DirRenameTimes { int64_t from = -1, to = -1; };
DirRenameTimes dir_listing_before_rename(const std::string& from, const std::string& to);
void dir_listing_renamed(const std::string& from, const std::string& to, const DirRenameTimes& before);
// How many times a directory was read (the tests and the benchmark see the cache work).
uint64_t dir_listing_reads();

}  // namespace platform
