// platform/dir_listing.h: the names in a directory, read once and reused
// while the directory is unchanged, so that looking a name up in any case,
// or a pattern, does not read a large directory again for every file of a
// table's family that is looked for.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

struct DirListing {
  std::string dir;                   // the native directory, as the resolver names it
  int64_t mtime_ns = 0;              // its modification time when read
  int64_t read_ns = 0;               // the real time it was read at
  uint64_t used = 0;                 // the listing cache's clock at its last use (the oldest goes first)
  std::vector<std::string> names;    // every entry but "." and "..", sorted
  std::unordered_map<std::string, size_t> by_folded;  // lower-cased name → its first index in names
  std::vector<std::pair<std::string, size_t>> folded_sorted;  // (lower-cased name, index in names), in order
};

struct DirListingCache {
  std::vector<DirListing> listings;  // at most kDirListings; dir_listing and dir_listing_forget change it
  uint64_t clock = 0;                // counts lookups
};

constexpr size_t kDirListings = 8;

// The listing of dir (a native path; "" is the current directory), read
// again when the directory's modification time differs from the one it was
// read under, or when it was read so soon after a change that a later
// change could carry the same time stamp. Null when it cannot be read.
const DirListing* dir_listing(const std::string& dir);
// The name of dir's entry that equals want ignoring case, or null.
const std::string* dir_listing_find_folded(const DirListing& l, const std::string& want);
// The indexes in names of the entries whose lower-cased name begins with
// the lower-cased prefix, in the order of names.
std::vector<size_t> dir_listing_with_prefix(const DirListing& l, const std::string& prefix);
// Drops the listing of the directory holding the native path (our own
// create, rename or delete there): the next lookup reads it afresh.
void dir_listing_forget(const std::string& native_path);
// How many times a directory was read (the tests and the benchmark see the cache work).
uint64_t dir_listing_reads();

}  // namespace platform
