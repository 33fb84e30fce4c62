// CreateFileA and the calls on an open file handle.
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileObject.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

// desiredAccess bits that make CreateFileA treat the open as writing. GENERIC_ALL appears in both
// sets, so it opens read-write. Bits in neither set make an attribute-only open.
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
// GENERIC_EXECUTE counts as reading, since executing needs the data.
constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | GENERIC_EXECUTE;

// The access list in force for the identity: a new file needs the right
// to add a file to its folder.
bool RightsAllowed(const std::string &host, bool exists, bool folder, bool read, bool write) {
  // A path that does not exist yet is judged by its folder's list, asking FILE_ADD_FILE as a
  // folder. For "/d/new.txt" the list of "/d" is checked; for "/new.txt" the list of "/" is
  // checked.
  if (!exists) {
    auto slash = host.find_last_of('/');
    std::string parent = slash == 0 ? "/" : host.substr(0, slash);
    return FileAccessAllowed(parent, true, FILE_ADD_FILE);
  }
  // Only data rights are asked of the list. An open with neither read nor write passes without
  // reading the store.
  ACCESS_MASK desired = (read ? FILE_READ_DATA : 0) | (write ? FILE_WRITE_DATA : 0);
  return !desired || FileAccessAllowed(host, folder, desired);
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

BOOL FailBool(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// True for a name with no folder part or one directly under "/". Only a deeper parent that is
// missing or not a folder makes CreateFileA return ERROR_PATH_NOT_FOUND.
bool ParentExists(const std::string &hostPath) {
  auto slash = hostPath.find_last_of('/');
  if (slash == std::string::npos || slash == 0)
    return true;
  struct stat st {};
  return ::stat(hostPath.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets ERROR_INVALID_HANDLE when the handle is not a file object, so the callers below only return
// FALSE.
FileObject *OpenFile(HANDLE file) {
  FileObject *object = LookupHandleAs<FileObject>(file);
  if (!object)
    SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

} // namespace

// Empty for a handle that is not a file. CopyFileA uses this to learn where its target landed
// before it closes the handle.
std::string HandleHostPath(HANDLE file) {
  FileObject *object = LookupHandleAs<FileObject>(file);
  return object ? object->hostPath : std::string();
}

} // namespace ql

// The refusals that need no open come first: parameters, path, parent, folder flag, disposition
// against existence, truncation without write, read-only mode bits, then access lists. After the
// open come the sharing lock, truncation, and the attributes of a new file.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
  using namespace ql;
  // Dispositions are checked as a range because the five Win32 values CREATE_NEW to
  // TRUNCATE_EXISTING are consecutive (1 to 5).
  if (!fileName || creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING)
    return Fail(ERROR_INVALID_PARAMETER);
  std::string host = ToHostPath(fileName);
  if (host.empty())
    return Fail(ERROR_PATH_NOT_FOUND);
  bool wantsWrite = desiredAccess & kWriteRights;
  bool wantsRead = desiredAccess & kReadRights;
  struct stat st {};
  bool exists = ::stat(host.c_str(), &st) == 0;
  if (!exists && !ParentExists(host))
    return Fail(ERROR_PATH_NOT_FOUND);
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, and then always read-only with
  // O_DIRECTORY.
  if (exists && S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))
    return Fail(ERROR_ACCESS_DENIED);
  if (exists && creationDisposition == CREATE_NEW)
    return Fail(ERROR_FILE_EXISTS);
  if (!exists && (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING))
    return Fail(ERROR_FILE_NOT_FOUND);
  bool truncates = creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING;
  // TRUNCATE_EXISTING requires a write right in desiredAccess; CREATE_ALWAYS is not held to that.
  if (creationDisposition == TRUNCATE_EXISTING && !wantsWrite)
    return Fail(ERROR_INVALID_PARAMETER);
  // Read-only is the absence of write bits, refused here since root could
  // write regardless.
  bool readOnly = exists && !S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0;
  // Truncation counts as writing here and in the access-list check that follows.
  if (readOnly && (wantsWrite || truncates))
    return Fail(ERROR_ACCESS_DENIED);
  if (!RightsAllowed(host, exists, exists && S_ISDIR(st.st_mode), wantsRead, wantsWrite || truncates))
    return Fail(ERROR_ACCESS_DENIED);

  int flags = O_CLOEXEC;
  if (exists && S_ISDIR(st.st_mode))
    flags |= O_RDONLY | O_DIRECTORY;
  else if (wantsWrite)
    flags |= wantsRead ? O_RDWR : O_WRONLY;
  else
    flags |= O_RDONLY;
  // O_CREAT is added only when stat found nothing. For CREATE_NEW, O_EXCL makes the open fail if
  // another process created the name since the stat. That failure, mapped to ERROR_ALREADY_EXISTS,
  // is reported as ERROR_FILE_EXISTS.
  if (!exists)
    flags |= O_CREAT | (creationDisposition == CREATE_NEW ? O_EXCL : 0);
  int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0)
    return Fail(ErrorFromErrno(errno) == ERROR_ALREADY_EXISTS ? DWORD(ERROR_FILE_EXISTS)
                                                              : DWORD(ErrorFromErrno(errno)));
  auto object = std::make_unique<FileObject>();
  object->fd = fd;
  object->hostPath = host;
  // An attribute-only open still gets canRead, so ReadFile works on it. canWrite follows only the
  // write rights in desiredAccess.
  object->canRead = wantsRead || !wantsWrite;
  object->canWrite = wantsWrite;
  object->deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
  // Opening for attributes only (no data access) never conflicts.
  // A file that another handle holds stays: even one this call made may be
  // another process's by now, opened between the create and the lock.
  if ((wantsRead || wantsWrite) &&
      ::flock(fd, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    // The flock is exclusive for shareMode 0 and shared for any other value. Two sharing handles
    // therefore coexist, while an unshared one conflicts with every data handle. The object is
    // destroyed on this return, closing fd with deleteOnClose cleared.
    object->deleteOnClose = false;
    return Fail(ERROR_SHARING_VIOLATION);
  }
  // Truncation waits until the sharing lock is won, so a refused open leaves the existing data
  // intact.
  if (exists && truncates && ::ftruncate(fd, 0) != 0)
    return Fail(ErrorFromErrno(errno));
  // Only a file this call created gets attributes: read-only as mode 0444 set on the descriptor,
  // and hidden or system through StoreExtraAttributes with ARCHIVE added.
  if (!exists) {
    if (flagsAndAttributes & FILE_ATTRIBUTE_READONLY)
      ::fchmod(fd, 0444);
    if (flagsAndAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
      StoreExtraAttributes(host, flagsAndAttributes | FILE_ATTRIBUTE_ARCHIVE);
  }
  HANDLE handle = RegisterHandle(std::move(object));
  // As in Win32, OPEN_ALWAYS and CREATE_ALWAYS on an existing file succeed with
  // ERROR_ALREADY_EXISTS as the last error. Every other success clears it.
  SetLastError(exists &&
                       (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return handle;
}

// Reads until bytesToRead bytes arrive or end of file, retrying on EINTR. A count below
// bytesToRead therefore means end of file. *bytesRead is zeroed first so it holds a value on every
// path.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPVOID overlapped) {
  using namespace ql;
  if (bytesRead)
    *bytesRead = 0;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  if (!object->canRead)
    return FailBool(ERROR_ACCESS_DENIED);
  auto *out = static_cast<char *>(buffer);
  DWORD done = 0;
  while (done < bytesToRead) {
    ssize_t n = ::read(object->fd, out + done, bytesToRead - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return FailBool(ErrorFromErrno(errno));
    if (n == 0)
      break;
    done += DWORD(n);
  }
  if (bytesRead)
    *bytesRead = done;
  return TRUE;
}

// Keeps writing until every byte is out. A write that returns 0 is reported as ERROR_DISK_FULL,
// and on any failure *bytesWritten holds the bytes written before it.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPVOID overlapped) {
  using namespace ql;
  if (bytesWritten)
    *bytesWritten = 0;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  if (!object->canWrite)
    return FailBool(ERROR_ACCESS_DENIED);
  const auto *in = static_cast<const char *>(buffer);
  DWORD done = 0;
  while (done < bytesToWrite) {
    ssize_t n = ::write(object->fd, in + done, bytesToWrite - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (bytesWritten)
        *bytesWritten = done;
      return FailBool(n < 0 ? ErrorFromErrno(errno) : DWORD(ERROR_DISK_FULL));
    }
    done += DWORD(n);
  }
  if (bytesWritten)
    *bytesWritten = done;
  return TRUE;
}

// Computes an absolute target from the base (0, the current offset, or the size for FILE_END) plus
// the signed distance, then seeks with SEEK_SET. For example, size 100 with FILE_END and -10 gives
// 90. A negative target is refused before the descriptor moves.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                      DWORD moveMethod) {
  using namespace ql;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  if (moveMethod > FILE_END)
    return FailBool(ERROR_INVALID_PARAMETER);
  off_t base = 0;
  if (moveMethod == FILE_CURRENT)
    base = ::lseek(object->fd, 0, SEEK_CUR);
  else if (moveMethod == FILE_END) {
    struct stat st {};
    ::fstat(object->fd, &st);
    base = st.st_size;
  }
  long long target = (long long)base + distance.QuadPart;
  if (target < 0)
    return FailBool(ERROR_NEGATIVE_SEEK);
  if (::lseek(object->fd, off_t(target), SEEK_SET) < 0)
    return FailBool(ErrorFromErrno(errno));
  if (newPosition)
    newPosition->QuadPart = target;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  LARGE_INTEGER move;
  // With distanceHigh, the high part is shifted by 32 and ORed with the low part taken unsigned,
  // so high 1 and low 0 give 0x100000000. Without it, distance is sign-extended.
  move.QuadPart =
      distanceHigh ? (LONGLONG(*distanceHigh) << 32) | DWORD(distance) : LONGLONG(distance);
  LARGE_INTEGER position;
  if (!SetFilePointerEx(file, move, &position, moveMethod))
    return INVALID_SET_FILE_POINTER;
  if (distanceHigh)
    *distanceHigh = position.u.HighPart;
  // Clearing the last error lets a caller tell a position whose low part equals
  // INVALID_SET_FILE_POINTER from a failure.
  SetLastError(ERROR_SUCCESS);
  return position.u.LowPart;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  using namespace ql;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  struct stat st {};
  if (::fstat(object->fd, &st) != 0)
    return FailBool(ErrorFromErrno(errno));
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size))
    return INVALID_FILE_SIZE;
  if (fileSizeHigh)
    *fileSizeHigh = DWORD(size.u.HighPart);
  // Cleared for the same reason: a low part equal to INVALID_FILE_SIZE must be distinguishable
  // from a failure.
  SetLastError(ERROR_SUCCESS);
  return size.u.LowPart;
}

BOOL SetEndOfFile(HANDLE file) {
  using namespace ql;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  if (!object->canWrite)
    return FailBool(ERROR_ACCESS_DENIED);
  // The file is cut or extended to the current position.
  off_t position = ::lseek(object->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(object->fd, position) != 0)
    return FailBool(ErrorFromErrno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  using namespace ql;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  // fsync gives EINVAL for descriptors that cannot be synced, and that case counts as success.
  if (::fsync(object->fd) != 0 && errno != EINVAL)
    return FailBool(ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  using namespace ql;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  struct stat st {};
  if (::fstat(object->fd, &st) != 0)
    return FailBool(ErrorFromErrno(errno));
  if (creation)
    *creation = CreationTimeOf(object->hostPath, st);
  if (lastAccess)
    *lastAccess = TimespecToFileTime(st.st_atim);
  if (lastWrite)
    *lastWrite = TimespecToFileTime(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME *creation, const FILETIME *lastAccess,
                 const FILETIME *lastWrite) {
  using namespace ql;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  // UTIME_OMIT leaves a time as it is. A null pointer or a zero FILETIME means no change.
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess && FileTimeValue(*lastAccess) != 0)
    times[0] = FileTimeToTimespec(*lastAccess);
  if (lastWrite && FileTimeValue(*lastWrite) != 0)
    times[1] = FileTimeToTimespec(*lastWrite);
  if (::futimens(object->fd, times) != 0)
    return FailBool(ErrorFromErrno(errno));
  // The creation time is stored only after the other two times are set. A failure here reports
  // ERROR_ACCESS_DENIED with those times already changed.
  if (creation && FileTimeValue(*creation) != 0 &&
      !StoreCreationTime(object->hostPath, object->fd, *creation))
    return FailBool(ERROR_ACCESS_DENIED);
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION *info) {
  using namespace ql;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  struct stat st {};
  if (::fstat(object->fd, &st) != 0)
    return FailBool(ErrorFromErrno(errno));
  info->dwFileAttributes = AttributesOf(object->hostPath, st);
  info->ftCreationTime = CreationTimeOf(object->hostPath, st);
  info->ftLastAccessTime = TimespecToFileTime(st.st_atim);
  info->ftLastWriteTime = TimespecToFileTime(st.st_mtim);
  // The volume serial and file index come from st_dev and st_ino, so two handles to one file
  // report equal values.
  info->dwVolumeSerialNumber = DWORD(st.st_dev);
  info->nFileSizeHigh = DWORD(ULONGLONG(st.st_size) >> 32);
  info->nFileSizeLow = DWORD(st.st_size);
  info->nNumberOfLinks = DWORD(st.st_nlink);
  info->nFileIndexHigh = DWORD(ULONGLONG(st.st_ino) >> 32);
  info->nFileIndexLow = DWORD(st.st_ino);
  return TRUE;
}

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                DWORD size) {
  using namespace ql;
  FileObject *object = OpenFile(file);
  if (!object)
    return FALSE;
  // Only FileDispositionInfo is accepted. It sets or clears deleteOnClose, which ~FileObject
  // carries out.
  if (infoClass != FileDispositionInfo || !info || size < sizeof(FILE_DISPOSITION_INFO))
    return FailBool(ERROR_INVALID_PARAMETER);
  object->deleteOnClose = static_cast<FILE_DISPOSITION_INFO *>(info)->DeleteFile != 0;
  return TRUE;
}
