// Attributes, deletion, moves, copies and folders by name.
#include "platform/base/WinNls.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileObject.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// ERROR_PATH_NOT_FOUND when the folder is missing, else ERROR_FILE_NOT_FOUND.
DWORD MissingError(const std::string &host) {
  // A missing "/a/b/x" gives FILE_NOT_FOUND if "/a/b" exists and PATH_NOT_FOUND otherwise. A name
  // directly under "/" always gives FILE_NOT_FOUND.
  auto slash = host.find_last_of('/');
  if (slash == std::string::npos || slash == 0)
    return ERROR_FILE_NOT_FOUND;
  struct stat st {};
  return ::stat(host.substr(0, slash).c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND
                                                         : ERROR_PATH_NOT_FOUND;
}

// Sets the Win32 last error on each failure. host and st hold a stat result only when it returns
// true.
bool ResolveExisting(LPCSTR name, std::string &host, struct stat &st) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  host = ToHostPath(name);
  if (host.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (::stat(host.c_str(), &st) != 0) {
    SetLastError(errno == ENOENT ? MissingError(host) : ErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool ReadOnly(const struct stat &st) {
  return (st.st_mode & 0222) == 0;
}

// A rename that never replaces an existing target.
int RenameNoReplace(const std::string &from, const std::string &to) {
  // With RENAME_NOREPLACE the call fails with EEXIST if the target exists. EINVAL or ENOSYS mean
  // the flag is not supported there.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  // File systems without the flag: a hard link fails on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0)
    return errno;
  ::unlink(from.c_str());
  return 0;
}

// Moves across file systems by copying and then deleting the source. If the source cannot be
// deleted, the copy is removed and the delete's error is reported.
BOOL CopyAcrossDevices(LPCSTR from, LPCSTR to, bool replace) {
  if (!CopyFileA(from, to, replace ? FALSE : TRUE))
    return FALSE;
  if (!DeleteFileA(from)) {
    DWORD error = GetLastError();
    DeleteFileA(to);
    return Fail(error);
  }
  return TRUE;
}

} // namespace
} // namespace ql

DWORD GetFileAttributesA(LPCSTR fileName) {
  using namespace ql;
  std::string host;
  struct stat st {};
  if (!ResolveExisting(fileName, host, st))
    return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(host, st);
}

BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  using namespace ql;
  std::string host;
  struct stat st {};
  if (!ResolveExisting(fileName, host, st))
    return FALSE;
  mode_t mode = st.st_mode & 07777;
  // READONLY clears all write bits. Clearing it on a read-only file restores only the owner's
  // write bit, so 0444 becomes 0644. Otherwise the mode stays as it is.
  mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? mode_t(mode & ~0222)
                  : ReadOnly(st)                         ? mode_t(mode | 0200)
                                                         : mode;
  if (wanted != mode && ::chmod(host.c_str(), wanted) != 0)
    return Fail(ErrorFromErrno(errno));
  // A folder gets a stored record only when hidden or system is asked. A file always gets one,
  // which also records a cleared ARCHIVE bit.
  if (!S_ISDIR(st.st_mode) || (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
    StoreExtraAttributes(host, attributes);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
  using namespace ql;
  std::string host;
  struct stat st {};
  if (!ResolveExisting(fileName, host, st))
    return FALSE;
  // As in Win32, folders and read-only files are refused, and a file that any handle locks gives a
  // sharing violation. After the unlink, metadata keyed by the old inode is dropped.
  if (S_ISDIR(st.st_mode) || ReadOnly(st))
    return Fail(ERROR_ACCESS_DENIED);
  if (!FileIsFree(host))
    return Fail(ERROR_SHARING_VIOLATION);
  if (::unlink(host.c_str()) != 0)
    return Fail(ErrorFromErrno(errno));
  ForgetMetadata(st);
  return TRUE;
}

BOOL MoveFileA(LPCSTR existingName, LPCSTR newName) {
  return MoveFileExA(existingName, newName, MOVEFILE_COPY_ALLOWED);
}

namespace ql {
BOOL RecordDelayedMove(LPCSTR existingName, LPCSTR newName, DWORD flags);
}

BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
  using namespace ql;
  // Delayed moves are handed off before any checks on the names.
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT)
    return RecordDelayedMove(existingName, newName, flags);
  std::string from, to;
  struct stat st {
  }, target{};
  if (!ResolveExisting(existingName, from, st))
    return FALSE;
  if (!newName)
    return Fail(ERROR_INVALID_PARAMETER);
  to = ToHostPath(newName);
  if (to.empty())
    return Fail(ERROR_PATH_NOT_FOUND);
  // Only files are probed for open handles before moving.
  if (!S_ISDIR(st.st_mode) && !FileIsFree(from))
    return Fail(ERROR_SHARING_VIOLATION);
  bool targetExists = ::stat(to.c_str(), &target) == 0;
  // Renaming a file to another case of its own name is allowed.
  bool sameFile = targetExists && target.st_ino == st.st_ino && target.st_dev == st.st_dev;
  if (targetExists && !sameFile) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING))
      return Fail(ERROR_ALREADY_EXISTS);
    // Replacing refuses a folder on either side and a read-only target.
    if (S_ISDIR(target.st_mode) || S_ISDIR(st.st_mode) || ReadOnly(target))
      return Fail(ERROR_ACCESS_DENIED);
    if (!FileIsFree(to))
      return Fail(ERROR_SHARING_VIOLATION);
    if (::rename(from.c_str(), to.c_str()) == 0)
      return TRUE;
    // EXDEV means the two names are on different file systems.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED))
      return CopyAcrossDevices(existingName, newName, true);
    return Fail(ErrorFromErrno(errno));
  }
  if (sameFile) {
    // The target text names the source itself (other case): keep the new
    // spelling of the last component.
    std::string text = newName;
    auto slash = text.find_last_of("\\/");
    // The folder part is the source's own, and the new last component comes from the caller's text
    // after its last "\" or "/". Source "/d/readme.txt" with newName "README.TXT" gives
    // "/d/README.TXT".
    std::string folder = from.substr(0, from.find_last_of('/') + 1);
    std::string spelled =
        folder + AnsiToUtf8(slash == std::string::npos ? text : text.substr(slash + 1));
    if (spelled == from || ::rename(from.c_str(), spelled.c_str()) == 0)
      return TRUE;
    return Fail(ErrorFromErrno(errno));
  }
  // The target was absent at the stat. RenameNoReplace keeps a file created since then from being
  // overwritten, and EEXIST is reported as ERROR_ALREADY_EXISTS.
  int err = RenameNoReplace(from, to);
  if (err == 0)
    return TRUE;
  if (err == EXDEV && !S_ISDIR(st.st_mode) && (flags & MOVEFILE_COPY_ALLOWED))
    return CopyAcrossDevices(existingName, newName, false);
  // ENOENT here means the target's folder is missing.
  if (err == ENOENT)
    return Fail(ERROR_PATH_NOT_FOUND);
  return Fail(err == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : DWORD(ErrorFromErrno(err)));
}

BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists) {
  using namespace ql;
  std::string from;
  struct stat st {};
  if (!ResolveExisting(existingName, from, st))
    return FALSE;
  if (S_ISDIR(st.st_mode))
    return Fail(ERROR_ACCESS_DENIED);
  // Both ends go through CreateFileA, so they pass its sharing locks and access lists. The source
  // is opened shared for reading and the target unshared, with CREATE_NEW when failIfExists is
  // set.
  HANDLE source =
      CreateFileA(existingName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE)
    return FALSE;
  HANDLE target = CreateFileA(newName, GENERIC_WRITE, 0, nullptr,
                              failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    CloseHandle(source);
    return Fail(error);
  }
  char buffer[65536];
  BOOL ok = TRUE;
  DWORD error = 0;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(source, buffer, sizeof buffer, &got, nullptr)) {
      ok = FALSE;
      error = GetLastError();
      break;
    }
    if (got == 0)
      break;
    if (!WriteFile(target, buffer, got, &put, nullptr)) {
      ok = FALSE;
      error = GetLastError();
      break;
    }
  }
  if (ok) {
    // A copy keeps the source's last-write time and read-only attribute.
    FILETIME written = TimespecToFileTime(st.st_mtim);
    SetFileTime(target, nullptr, nullptr, &written);
  }
  // The target's host path is read before its handle closes, since the handle is what records
  // where newName resolved.
  std::string to = HandleHostPath(target);
  CloseHandle(target);
  CloseHandle(source);
  if (!ok)
    return Fail(error);
  // Read-only is applied last, after the data and time went through the writable handle. The mask
  // 07555 drops every write bit.
  if (ReadOnly(st))
    ::chmod(to.c_str(), st.st_mode & 07555);
  // Clears any ERROR_ALREADY_EXISTS that CreateFileA left for CREATE_ALWAYS.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security) {
  using namespace ql;
  if (!pathName)
    return Fail(ERROR_INVALID_PARAMETER);
  std::string host = ToHostPath(pathName);
  if (host.empty())
    return Fail(ERROR_PATH_NOT_FOUND);
  // Trailing slashes are trimmed so the parent found is the real containing folder, whose list
  // must grant FILE_ADD_SUBDIRECTORY.
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  std::string parent = host.substr(0, host.find_last_of('/'));
  if (!parent.empty() && !FileAccessAllowed(parent, true, FILE_ADD_SUBDIRECTORY))
    return Fail(ERROR_ACCESS_DENIED);
  if (::mkdir(host.c_str(), 0777) == 0)
    return TRUE;
  // mkdir creates only the last level, so a missing intermediate folder gives ENOENT.
  if (errno == ENOENT)
    return Fail(ERROR_PATH_NOT_FOUND);
  return Fail(ErrorFromErrno(errno));
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
  using namespace ql;
  std::string host;
  struct stat st {};
  if (!ResolveExisting(pathName, host, st))
    return FALSE;
  if (!S_ISDIR(st.st_mode))
    return Fail(ERROR_DIRECTORY);
  // rmdir refuses a folder that still has entries, and that errno is mapped by ErrorFromErrno.
  if (::rmdir(host.c_str()) != 0)
    return Fail(ErrorFromErrno(errno));
  return TRUE;
}
