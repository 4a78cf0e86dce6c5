// platform/dir_listing.cpp: the per-directory listing cache of the resolver.
// A listing stands while the directory's modification time is the one it was
// read under. File systems stamp a change with a clock that moves in ticks,
// so a change in the tick a listing was read in could leave the time as it
// was: a listing read less than kSettle after its directory's last change is
// read again at its next use. Our own creates, renames and deletes go into
// the listing in place (a crowded directory is not read again for every file
// a table's creation makes); the listing then stands under the time they
// left until that time has settled, and is read once more after that, so
// another program's change in the tick of ours is seen too.
#include "platform/dir_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <initializer_list>

#include "platform/platform_state.h"

namespace platform {

namespace {

constexpr int64_t kSettle = 50'000'000;  // ns: above any file-system clock tick

DirListingCache& cache() { return platform_state().dir_listings; }

int64_t ns_of(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return ns_of(now);
}

bool dir_time(const std::string& dir, int64_t* out) {
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *out = ns_of(st.st_mtim);
  return true;
}

// Whether the listing stands for its directory at modification time mtime.
bool stands(const DirListing& l, int64_t mtime, int64_t now) {
  if (l.mtime_ns != mtime) return false;
  if (l.read_ns - mtime > kSettle) return true;
  return l.own_changes && now - mtime <= kSettle;
}

// The directory part of a native path, as dir_listing is given it.
std::string dir_of(const std::string& native_path, std::string* file = nullptr) {
  size_t cut = native_path.rfind('/');
  if (file) *file = cut == std::string::npos ? native_path : native_path.substr(cut + 1);
  return cut == std::string::npos ? "" : (cut == 0 ? "/" : native_path.substr(0, cut));
}

std::vector<DirListing>::iterator find_listing(const std::string& dir) {
  DirListingCache& c = cache();
  return std::find_if(c.listings.begin(), c.listings.end(), [&](const DirListing& l) { return l.dir == dir; });
}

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
  out->entries.clear();
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out->entries.emplace(folded(n), std::move(n));
  }
  ::closedir(d);
  out->own_changes = false;
  out->dir = dir;
  out->mtime_ns = mtime;
  out->read_ns = ns_of(now);
  ++platform_state().dir_listing_reads;
  return true;
}

}  // namespace

const DirListing* dir_listing(const std::string& given) {
  // "/a/b/" and "/a/b" are one directory with one listing.
  const size_t last = given.find_last_not_of('/');
  const std::string dir = given.size() > 1 && given.back() == '/' ? (last == std::string::npos ? "/" : given.substr(0, last + 1)) : given;
  DirListingCache& c = cache();
  int64_t mtime = 0;
  if (!dir_time(dir, &mtime)) return nullptr;
  ++c.clock;
  auto it = find_listing(dir);
  if (it != c.listings.end() && stands(*it, mtime, now_ns())) {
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
  // Names differing only in case sort by their bytes within their folded
  // spelling: the first is the one a whole listing sorted by name has first.
  const std::string f = folded(want);
  auto it = l.entries.lower_bound({f, std::string()});
  return it != l.entries.end() && it->first == f ? &it->second : nullptr;
}

std::vector<const std::string*> dir_listing_with_prefix(const DirListing& l, const std::string& prefix) {
  const std::string f = folded(prefix);
  std::vector<const std::string*> out;
  for (auto it = l.entries.lower_bound({f, std::string()}); it != l.entries.end() && it->first.compare(0, f.size(), f) == 0; ++it)
    out.push_back(&it->second);
  std::sort(out.begin(), out.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  return out;
}

namespace {

void put_name(DirListing& l, const std::string& name, bool present) {
  std::pair<std::string, std::string> entry{folded(name), name};
  if (present) {
    l.entries.insert(std::move(entry));
  } else {
    l.entries.erase(entry);
  }
}

// After our own change in dir: the listing, current just before it (at
// time `before`), takes the changes in place; else it is dropped.
void apply_changes(const std::string& dir, int64_t before,
                   std::initializer_list<std::pair<const std::string*, bool>> changes) {
  auto it = find_listing(dir);
  if (it == cache().listings.end()) return;
  int64_t after = 0;
  if (before < 0 || it->mtime_ns != before || !dir_time(dir, &after)) {
    cache().listings.erase(it);
    return;
  }
  for (const auto& [name, present] : changes) put_name(*it, *name, present);
  it->mtime_ns = after;
  it->own_changes = true;
}

}  // namespace

int64_t dir_listing_before(const std::string& native_path) {
  const std::string dir = dir_of(native_path);
  auto it = find_listing(dir);
  int64_t mtime = 0;
  // A listing read in its directory's last tick is taken as it stands too: a
  // change of another's in that tick is found by the read once it settles.
  if (it == cache().listings.end() || !dir_time(dir, &mtime) || it->mtime_ns != mtime) return -1;
  return mtime;
}

void dir_listing_changed(const std::string& native_path, int64_t before, bool now_exists) {
  std::string name;
  const std::string dir = dir_of(native_path, &name);
  apply_changes(dir, before, {{&name, now_exists}});
}

DirRenameTimes dir_listing_before_rename(const std::string& from, const std::string& to) {
  DirRenameTimes t;
  t.from = dir_listing_before(from);
  t.to = dir_of(from) == dir_of(to) ? t.from : dir_listing_before(to);
  return t;
}

void dir_listing_renamed(const std::string& from, const std::string& to, const DirRenameTimes& before) {
  std::string a, b;
  const std::string dir_a = dir_of(from, &a), dir_b = dir_of(to, &b);
  if (dir_a == dir_b) {
    apply_changes(dir_a, before.from, {{&a, false}, {&b, true}});
    return;
  }
  apply_changes(dir_a, before.from, {{&a, false}});
  apply_changes(dir_b, before.to, {{&b, true}});
}

uint64_t dir_listing_reads() { return platform_state().dir_listing_reads; }

}  // namespace platform
