// platform/dir_listing.cpp: the per-directory listing cache of the resolver.
// A listing stands while the directory's modification time is the one it was
// read under. File systems stamp a change with a clock that moves in ticks,
// so a change in the tick a listing was read in could leave the time as it
// was: a listing read less than kSettle after its directory's last change is
// read again at its next use.
#include "platform/dir_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "platform/platform_state.h"

namespace platform {

namespace {

constexpr int64_t kSettle = 50'000'000;  // ns: above any file-system clock tick

DirListingCache& cache() { return platform_state().dir_listings; }

int64_t ns_of(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::string folded(const std::string& s) {
  std::string f(s);
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return f;
}

bool read_listing(const std::string& dir, int64_t mtime, DirListing* out) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  out->names.clear();
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out->names.push_back(std::move(n));
  }
  ::closedir(d);
  std::sort(out->names.begin(), out->names.end());
  out->by_folded.clear();
  out->folded_sorted.clear();
  for (size_t i = 0; i < out->names.size(); ++i) {
    out->by_folded.emplace(folded(out->names[i]), i);
    out->folded_sorted.emplace_back(folded(out->names[i]), i);
  }
  std::sort(out->folded_sorted.begin(), out->folded_sorted.end());
  out->dir = dir;
  out->mtime_ns = mtime;
  out->read_ns = ns_of(now);
  ++platform_state().dir_listing_reads;
  return true;
}

}  // namespace

const DirListing* dir_listing(const std::string& dir) {
  DirListingCache& c = cache();
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  const int64_t mtime = ns_of(st.st_mtim);
  ++c.clock;
  auto it = std::find_if(c.listings.begin(), c.listings.end(), [&](const DirListing& l) { return l.dir == dir; });
  if (it != c.listings.end() && it->mtime_ns == mtime && it->read_ns - mtime > kSettle) {
    it->used = c.clock;
    return &*it;
  }
  if (it == c.listings.end()) {
    if (c.listings.size() < kDirListings) {
      c.listings.emplace_back();
      it = c.listings.end() - 1;
    } else {
      it = std::min_element(c.listings.begin(), c.listings.end(),
                            [](const DirListing& a, const DirListing& b) { return a.used < b.used; });
    }
  }
  if (!read_listing(dir, mtime, &*it)) {
    c.listings.erase(it);
    return nullptr;
  }
  it->used = c.clock;
  return &*it;
}

const std::string* dir_listing_find_folded(const DirListing& l, const std::string& want) {
  auto it = l.by_folded.find(folded(want));
  return it == l.by_folded.end() ? nullptr : &l.names[it->second];
}

std::vector<size_t> dir_listing_with_prefix(const DirListing& l, const std::string& prefix) {
  const std::string f = folded(prefix);
  std::vector<size_t> out;
  auto it = std::lower_bound(l.folded_sorted.begin(), l.folded_sorted.end(), std::make_pair(f, size_t{0}));
  for (; it != l.folded_sorted.end() && it->first.compare(0, f.size(), f) == 0; ++it) out.push_back(it->second);
  std::sort(out.begin(), out.end());
  return out;
}

void dir_listing_forget(const std::string& native_path) {
  size_t cut = native_path.rfind('/');
  std::string dir = cut == std::string::npos ? "" : (cut == 0 ? "/" : native_path.substr(0, cut));
  DirListingCache& c = cache();
  c.listings.erase(std::remove_if(c.listings.begin(), c.listings.end(), [&](const DirListing& l) { return l.dir == dir; }),
                   c.listings.end());
}

uint64_t dir_listing_reads() { return platform_state().dir_listing_reads; }

}  // namespace platform
