// The store of file and folder access lists: one text file in the machine
// folder, a "[host path]" line followed by one "A|D mask inheritance trustee"
// line per entry. Read afresh at every check under a shared flock, replaced
// whole (write, then rename) under an exclusive one.
#include "platform/fs/FileAccess.h"
#include "platform/base/FileLock.h"
#include "platform/base/Machine.h"
#include "platform/base/WinError.h"
#include "platform/fs/HostPath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

// The store's name inside the machine folder. The lock file beside it adds ".lock", so the rename
// in Save never replaces the file that readers and writers lock on.
constexpr const char *kStoreName = "file-access.txt";
constexpr const char *kHeader = "QUENLITH FILE ACCESS 1";

using FileLists = std::map<std::string, AccessList>;

// Holds the store's lock file for the length of a read or a change.
class StoreLock : public FileLock {
public:
  explicit StoreLock(int operation)
      : FileLock(MachineFile(std::string(kStoreName) + ".lock"), operation) {}
};

// Reads one entry line, with mask and inheritance in hex and the trustee taken as the rest of the
// line, so it may contain spaces. "D 2 0 Backup users" gives deny true, mask 0x2, inheritance 0,
// trustee "Backup users". It fails on a kind other than A or D, on unparsable numbers, or on an
// empty trustee.
bool ParseEntry(const std::string &line, AccessEntry &entry) {
  std::istringstream in(line);
  std::string kind;
  unsigned long mask = 0, inheritance = 0;
  if (!(in >> kind >> std::hex >> mask >> inheritance) || (kind != "A" && kind != "D"))
    return false;
  std::getline(in >> std::ws, entry.trustee);
  entry.deny = kind == "D";
  entry.mask = ACCESS_MASK(mask);
  entry.inheritance = DWORD(inheritance);
  return !entry.trustee.empty();
}

// A "[path]" line makes or reopens that path's list through map operator[], so a path with no
// entries still has an empty list and a repeated header appends to the same list. The header line
// and any entry before the first path are skipped.
FileLists Parse(const std::string &text) {
  FileLists lists;
  std::istringstream in(text);
  std::string line;
  AccessList *current = nullptr;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = &lists[line.substr(1, line.size() - 2)];
      continue;
    }
    AccessEntry entry;
    if (current && ParseEntry(line, entry))
      current->push_back(entry);
  }
  return lists;
}

std::string Serialise(const FileLists &lists) {
  std::ostringstream out;
  out << kHeader << "\n";
  for (const auto &[path, list] : lists) {
    out << "[" << path << "]\n";
    for (const auto &e : list)
      out << (e.deny ? "D " : "A ") << std::hex << e.mask << " " << e.inheritance << std::dec
          << " " << e.trustee << "\n";
  }
  return out.str();
}

FileLists Load() {
  return Parse(ReadMachineText(kStoreName));
}

// The whole store is written to "file-access.txt.new" and then renamed over the old file in one
// step. It returns false if the stream does not flush or the rename fails.
bool Save(const FileLists &lists) {
  std::string target = MachineFile(kStoreName);
  std::string temporary = target + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << Serialise(lists);
    if (!out.flush())
      return false;
  }
  return ::rename(temporary.c_str(), target.c_str()) == 0;
}

bool StoreExists() {
  struct stat st {};
  return ::stat(MachineFile(kStoreName).c_str(), &st) == 0;
}

std::string Resolved(const std::string &path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Parents are found from the text only: "/a/b" gives "/a" and "/a" gives "/". "/" or a name with
// no slash gives empty, which ends the upward walk in EffectiveFileAccess.
std::string ParentOf(const std::string &path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || path == "/")
    return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// Trailing slashes are trimmed so "/a/b/" and "/a/b" share a key. If "/t/x/new.txt" is missing but
// "/t/x" exists, the key is the resolved folder plus "/new.txt". A bare name with no slash
// resolves against the current folder.
std::string FileAccessKey(const std::string &hostPath) {
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  if (std::string full = Resolved(path); !full.empty())
    return full;
  std::string folder = Resolved(ParentOf(path).empty() ? "." : ParentOf(path));
  if (folder.empty())
    return {};
  std::string name = path.substr(path.find_last_of('/') + 1);
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Carries one folder level down to a child. A file keeps only object-inherit entries, with their
// flags cleared. For a child folder, no-propagate lets only container-inherit entries through,
// cleared so they stop there. Container-inherit entries apply and keep passing down with
// inherit-only removed. Object-only entries pass marked inherit-only, so they reach the files
// below but do not apply to the folder.
AccessList InheritedFileAccess(const AccessList &folderList, bool childIsFolder) {
  AccessList child;
  for (const auto &entry : folderList) {
    bool objectInherit = entry.inheritance & QL_OBJECT_INHERIT;
    bool containerInherit = entry.inheritance & QL_CONTAINER_INHERIT;
    AccessEntry copy = entry;
    if (!childIsFolder) {
      if (!objectInherit)
        continue;
      copy.inheritance = 0;
    } else if (entry.inheritance & QL_NO_PROPAGATE_INHERIT) {
      if (!containerInherit)
        continue;
      copy.inheritance = 0;
    } else if (containerInherit) {
      copy.inheritance &= ~QL_INHERIT_ONLY;
    } else if (objectInherit) {
      // Passed on to the files below, not in force on the folder itself.
      copy.inheritance |= QL_INHERIT_ONLY;
    } else {
      continue;
    }
    child.push_back(copy);
  }
  return child;
}

std::optional<AccessList> OwnFileAccess(const std::string &hostPath) {
  if (!StoreExists())
    return std::nullopt;
  std::string key = FileAccessKey(hostPath);
  StoreLock lock(LOCK_SH);
  FileLists lists = Load();
  auto found = lists.find(key);
  if (key.empty() || found == lists.end())
    return std::nullopt;
  return found->second;
}

std::optional<AccessList> EffectiveFileAccess(const std::string &hostPath, bool folder) {
  if (!StoreExists())
    return std::nullopt;
  std::string key = FileAccessKey(hostPath);
  if (key.empty())
    return std::nullopt;
  StoreLock lock(LOCK_SH);
  FileLists lists = Load();
  if (auto own = lists.find(key); own != lists.end())
    return own->second;
  // The folders between the nearest listed one and the path each pass the
  // entries on one level further.
  std::vector<bool> levels{folder};
  for (std::string up = ParentOf(key); !up.empty(); up = ParentOf(up)) {
    auto listed = lists.find(up);
    if (listed == lists.end()) {
      levels.push_back(true);
      continue;
    }
    AccessList list = listed->second;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
      list = InheritedFileAccess(list, *level);
    return list;
  }
  return std::nullopt;
}

bool FileAccessAllowed(const std::string &hostPath, bool folder, ACCESS_MASK desired) {
  auto list = EffectiveFileAccess(hostPath, folder);
  if (!list)
    return true;
  AccessList mapped = *list;
  for (auto &entry : mapped)
    entry.mask = MapFileGenericRights(entry.mask);
  return AccessAllowed(mapped, CurrentIdentity(), MapFileGenericRights(desired));
}

// The key must name an existing path. Neither the key nor any trustee may contain a newline, which
// would split the line format that Parse reads back. Loading, changing and saving all happen under
// one exclusive lock, so two concurrent stores cannot drop each other's lists.
unsigned long StoreFileAccess(const std::string &hostPath, const AccessList &list) {
  std::string key = FileAccessKey(hostPath);
  struct stat st {};
  if (key.empty() || ::stat(key.c_str(), &st) != 0)
    return ERROR_FILE_NOT_FOUND;
  if (key.find('\n') != std::string::npos)
    return ERROR_INVALID_NAME;
  for (const auto &entry : list)
    if (entry.trustee.find('\n') != std::string::npos)
      return ERROR_INVALID_PARAMETER;
  StoreLock lock(LOCK_EX);
  FileLists lists = Load();
  lists[key] = list;
  return Save(lists) ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

} // namespace ql
