/*
 * Keeps the creation time and the hidden, system and archive bits that host file systems lack.
 * They go first into user.ql.* extended attributes, and where setting those fails, into sidecar
 * files in the machine folder's "filemeta" folder. Readers try the attribute before the sidecar,
 * so a value written either way is found again. The file object's destructor here applies
 * delete-on-close, and FileIsFree probes the same flock that CreateFileA takes.
 */
#include "platform/fs/FileObject.h"

#include "platform/base/Machine.h"
#include "platform/base/WinTime.h"
#include "platform/fs/WinFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ql {
namespace {

constexpr const char *kCreationName = "user.ql.ctime";
constexpr const char *kAttributeName = "user.ql.attrib";
constexpr DWORD kStoredBits =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Named by device and inode, as in "filemeta/2049-1234.ctime", so the record follows the file
// through renames within its file system.
std::string SidecarName(const struct stat &st, const char *what) {
  return MachineFile("filemeta/" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) +
                     "." + what);
}

bool ReadSidecar(const struct stat &st, const char *what, std::string &value) {
  std::ifstream in(SidecarName(st, what));
  return bool(std::getline(in, value));
}

bool WriteSidecar(const struct stat &st, const char *what, const std::string &value) {
  ::mkdir(MachineFile("filemeta").c_str(), 0777);
  std::ofstream out(SidecarName(st, what), std::ios::trunc);
  out << value << "\n";
  return bool(out);
}

// A 64-byte buffer holds either the hex attribute bits or a decimal FILETIME. getxattr returning 0
// or an error falls back to the sidecar.
bool ReadMeta(const std::string &hostPath, const struct stat &st, const char *name,
              const char *what, std::string &value) {
  char buffer[64];
  ssize_t n = ::getxattr(hostPath.c_str(), name, buffer, sizeof buffer);
  if (n > 0) {
    value.assign(buffer, size_t(n));
    return true;
  }
  return ReadSidecar(st, what, value);
}

// Uses the descriptor when fd >= 0 and the path otherwise. The sidecar fallback is keyed by the
// stat of that same file.
bool WriteMeta(const std::string &hostPath, int fd, const char *name, const char *what,
               const std::string &value) {
  int rc = fd >= 0 ? ::fsetxattr(fd, name, value.data(), value.size(), 0)
                   : ::setxattr(hostPath.c_str(), name, value.data(), value.size(), 0);
  if (rc == 0)
    return true;
  struct stat st {};
  if ((fd >= 0 ? ::fstat(fd, &st) : ::stat(hostPath.c_str(), &st)) != 0)
    return false;
  return WriteSidecar(st, what, value);
}

} // namespace

namespace {

// Whether the name still names the open file: it may have been renamed
// since, and another file given its name.
bool NamesOpenFile(const std::string &hostPath, int fd) {
  struct stat named {}, open {};
  return ::stat(hostPath.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

} // namespace

// fd -1 marks an object that never got a descriptor. Otherwise the file is unlinked only while its
// name still names this open file, and is then closed.
FileObject::~FileObject() {
  if (fd < 0)
    return;
  if (deleteOnClose && NamesOpenFile(hostPath, fd))
    ::unlink(hostPath.c_str());
  ::close(fd);
}

DWORD AttributesOf(const std::string &hostPath, const struct stat &st) {
  // A folder starts as DIRECTORY and a file as ARCHIVE, with READONLY from missing write bits and
  // HIDDEN from a dot name. Stored bits replace all three stored bits, so ".cfg" with write bits
  // and a stored "0" ends with no bits and returns FILE_ATTRIBUTE_NORMAL.
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((st.st_mode & 0222) == 0)
    attributes |= FILE_ATTRIBUTE_READONLY;
  auto slash = hostPath.find_last_of('/');
  std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (name.size() > 1 && name[0] == '.' && name != "..")
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  std::string stored;
  if (ReadMeta(hostPath, st, kAttributeName, "attrib", stored)) {
    DWORD bits = DWORD(std::strtoul(stored.c_str(), nullptr, 16));
    attributes = (attributes & ~kStoredBits) | (bits & kStoredBits);
  }
  return attributes ? attributes : DWORD(FILE_ATTRIBUTE_NORMAL);
}

void StoreExtraAttributes(const std::string &hostPath, DWORD attributes) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", unsigned(attributes & kStoredBits));
  WriteMeta(hostPath, -1, kAttributeName, "attrib", text);
}

FILETIME CreationTimeOf(const std::string &hostPath, const struct stat &st) {
  std::string stored;
  // The stored value is tried first, then the file system's birth time when statx reports one, and
  // last the write time.
  if (ReadMeta(hostPath, st, kCreationName, "ctime", stored))
    return MakeFileTime(std::strtoull(stored.c_str(), nullptr, 10));
  struct statx sx {};
  if (::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME)) {
    timespec t{time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)};
    return TimespecToFileTime(t);
  }
  return TimespecToFileTime(st.st_mtim);
}

bool StoreCreationTime(const std::string &hostPath, int fd, const FILETIME &time) {
  return WriteMeta(hostPath, fd, kCreationName, "ctime", std::to_string(FileTimeValue(time)));
}

void ForgetMetadata(const struct stat &st) {
  std::remove(SidecarName(st, "ctime").c_str());
  std::remove(SidecarName(st, "attrib").c_str());
}

bool FileIsFree(const std::string &hostPath) {
  // The file is opened without creating it and tried with a non-blocking exclusive flock. Any open
  // handle holding a shared or exclusive lock makes the result false.
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return true; // nothing of ours can hold what we cannot open
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

} // namespace ql
