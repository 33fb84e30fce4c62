#include "platform/fs/FolderNames.h"

#include "platform/base/FileVersion.h"
#include "platform/base/WinNls.h"

#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace ql {
namespace {

// A name as the system's 8-bit text in upper case: the key of its case.
std::string CaseKey(const std::string &name) {
  std::string key = Utf8ToAnsi(name);
  for (char &c : key)
    c = char(Cp1252Upper(static_cast<unsigned char>(c)));
  return key;
}

std::optional<std::vector<std::string>> ReadFolder(const std::string &folder) {
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.empty() ? "/" : folder.c_str()),
                                           ::closedir);
  if (!dir)
    return std::nullopt;
  std::vector<std::string> names;
  while (dirent *e = ::readdir(dir.get()))
    names.emplace_back(e->d_name);
  return names;
}

struct Listing {
  std::string folder;
  std::multimap<std::string, std::string> names; // by case key
  std::optional<FileVersion> version;            // the folder's, as last explained
  bool noticed = false;                          // changes noticed since the last lookup
  unsigned long used = 0;

  void Add(const std::string &name) {
    if (!Find(name, true))
      names.emplace(CaseKey(name), name);
  }
  void Remove(const std::string &name) {
    auto [b, e] = names.equal_range(CaseKey(name));
    for (auto it = b; it != e; ++it)
      if (it->second == name) {
        names.erase(it);
        return;
      }
  }
  const std::string *Find(const std::string &name, bool exact) const {
    auto [b, e] = names.equal_range(CaseKey(name));
    for (auto it = b; it != e; ++it)
      if (!exact || it->second == name)
        return &it->second;
    return nullptr;
  }
};

// The listings of this process, one notice queue for all of them.
class FolderListings {
public:
  std::string Find(const std::string &folder, const std::string &name) {
    std::lock_guard guard(lock_);
    // A process that looks up a few names scans for them: only one that
    // looks up many takes a notice queue of the host's.
    if (++lookups_ <= kScansFirst)
      return Scan(folder, name);
    if (owner_ != ::getpid())
      Reset();
    if (queue_ < 0)
      return Scan(folder, name);
    ReadNotices();
    Listing *listing = Current(folder);
    if (!listing)
      return Scan(folder, name);
    listing->used = ++clock_;
    const std::string *found = listing->Find(name, false);
    return found ? *found : std::string();
  }

private:
  static constexpr size_t kFolders = 64;
  static constexpr unsigned long kScansFirst = 32;
  static constexpr uint32_t kChanges =
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

  static std::string Scan(const std::string &folder, const std::string &name) {
    const std::string wanted = CaseKey(name);
    for (const std::string &entry : ReadFolder(folder).value_or(std::vector<std::string>{}))
      if (CaseKey(entry) == wanted)
        return entry;
    return {};
  }

  // A child made by fork shares its parent's queue: it drops its copy
  // without touching the parent's watches.
  void Reset() {
    if (queue_ >= 0)
      ::close(queue_);
    listings_.clear();
    watches_.clear();
    owner_ = ::getpid();
    queue_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }

  void Forget(int watch) {
    auto it = listings_.find(watch);
    if (it == listings_.end())
      return;
    watches_.erase(it->second.folder);
    listings_.erase(it);
    ::inotify_rm_watch(queue_, watch);
  }

  // The folder's listing, read when it has none or its changes went
  // unnoticed; null when it cannot be watched.
  Listing *Current(const std::string &folder) {
    const std::string path = folder.empty() ? "/" : folder;
    if (auto known = watches_.find(path); known != watches_.end()) {
      Listing &listing = listings_[known->second];
      auto version = VersionOfFile(path);
      if (listing.noticed || version == listing.version) {
        listing.noticed = false;
        listing.version = version;
        return &listing;
      }
      Forget(known->second);
    }
    if (listings_.size() >= kFolders)
      ForgetLeastUsed();
    // Watched first, then read: a change during the read is noticed after it.
    const int watch = ::inotify_add_watch(queue_, path.c_str(), kChanges | IN_ONLYDIR);
    if (watch < 0 || listings_.count(watch)) // another path of a watched folder
      return nullptr;
    auto version = VersionOfFile(path);
    auto names = ReadFolder(path);
    if (!names) {
      ::inotify_rm_watch(queue_, watch);
      return nullptr;
    }
    Listing &listing = listings_[watch];
    listing.folder = path;
    listing.version = version;
    for (const std::string &name : *names)
      listing.names.emplace(CaseKey(name), name);
    watches_[path] = watch;
    return &listing;
  }

  void ForgetLeastUsed() {
    auto oldest = listings_.begin();
    for (auto it = listings_.begin(); it != listings_.end(); ++it)
      if (it->second.used < oldest->second.used)
        oldest = it;
    Forget(oldest->first);
  }

  void ReadNotices() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(queue_, buffer, sizeof buffer);
      if (n <= 0)
        return;
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
        const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
        Apply(*e);
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }

  void Apply(const inotify_event &e) {
    if (e.mask & IN_Q_OVERFLOW) { // notices were lost: every listing is read again
      while (!listings_.empty())
        Forget(listings_.begin()->first);
      return;
    }
    auto it = listings_.find(e.wd);
    if (it == listings_.end())
      return;
    if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      Forget(e.wd);
      return;
    }
    const std::string name = e.len ? std::string(e.name) : std::string();
    if (name.empty())
      return;
    Listing &listing = it->second;
    listing.noticed = true;
    if (e.mask & (IN_CREATE | IN_MOVED_TO))
      listing.Add(name);
    else if (e.mask & (IN_DELETE | IN_MOVED_FROM))
      listing.Remove(name);
  }

  std::mutex lock_;
  pid_t owner_ = 0;
  int queue_ = -1;
  unsigned long clock_ = 0, lookups_ = 0;
  std::map<int, Listing> listings_;     // by watch
  std::map<std::string, int> watches_; // by folder
};

} // namespace

std::string FindEntryIgnoringCase(const std::string &folder, const std::string &name) {
  static auto *listings = new FolderListings; // threads may look up names at exit
  return listings->Find(folder, name);
}

} // namespace ql
