#include "engine/jobstore/SpoolFileClaim.h"
#include "common/UGlobal.h"
#include "engine/jobstore/SpoolReaders.h"
#include "platform/base/FileLock.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/vcl/SysUtils.h"
#include <chrono>
#include <sys/file.h>
#include <thread>

namespace {

// Reading names tried before the spool file is left for a later scan.
constexpr int RenameAttempts = 100;
// Opens of a file just renamed: another scanner's look whether it is held
// (a brief open of its own) may be under way.
constexpr int OpenAttempts = 50;

// Held while a scanner takes a spool file or lets one go.
class TSpoolFolderLock : public ql::FileLock {
public:
  explicit TSpoolFolderLock(const std::string &spoolFolder)
      : FileLock(ql::ToHostPath(spoolFolder), LOCK_EX) {}
};

HANDLE OpenExclusively(const std::string &name) {
  for (int attempt = 0;; ++attempt) {
    HANDLE handle =
        CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
        attempt + 1 == OpenAttempts)
      return handle;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class THeldStream : public THandleStream {
public:
  explicit THeldStream(HANDLE handle) : THandleStream(handle) {}
  ~THeldStream() override { CloseHandle(handle_); }
  THeldStream(const THeldStream &) = delete;
  THeldStream &operator=(const THeldStream &) = delete;
};

bool SameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Whether name still names the held file: another scanner may have renamed
// it between this one's rename and its open.
bool NamesHeldFile(const std::string &name, HANDLE held) {
  BY_HANDLE_FILE_INFORMATION mine{}, named{};
  HANDLE probe = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE)
    return false;
  const bool same = GetFileInformationByHandle(held, &mine) &&
                    GetFileInformationByHandle(probe, &named) && SameFile(mine, named);
  CloseHandle(probe);
  return same;
}

} // namespace

TSpoolFileClaim::~TSpoolFileClaim() {
  if (Stream)
    Release();
}

bool TSpoolFileClaim::Take(const std::string &spoolFolder, const std::string &path) {
  const TSpoolFolderLock lock(spoolFolder);
  // Another scanner may have taken it since this one looked.
  if (IsFileLocked(path, true))
    return false;
  Folder = spoolFolder;
  int n = 1;
  for (int attempt = 0; Base_.empty(); ++attempt) {
    if (attempt == RenameAttempts)
      return false;
    while (FileExists(spoolFolder + "c_" + IntToStr(n) + ".spl"))
      ++n;
    const std::string base = spoolFolder + "c_" + IntToStr(n);
    // The rename never replaces: a number another scanner has just taken
    // fails, and the next one is tried.
    if (MoveFileA(path.c_str(), (base + ".spl").c_str()))
      Base_ = base;
    else if (GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  const std::string name = Base_ + ".spl";
  if (!IsFileOfItsOwn(name))
    return true;
  HANDLE handle = OpenExclusively(name);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  Stream = std::make_unique<THeldStream>(handle);
  if (!NamesHeldFile(name, handle)) {
    Stream.reset();
    return false;
  }
  return true;
}

void TSpoolFileClaim::Consume() {
  if (!Stream)
    return;
  FILE_DISPOSITION_INFO gone{TRUE};
  SetFileInformationByHandle(Stream->Handle(), FileDispositionInfo, &gone, sizeof gone);
}

void TSpoolFileClaim::Release(const std::function<void(const std::string &)> &then) {
  if (Base_.empty())
    return;
  const TSpoolFolderLock lock(Folder);
  Stream.reset();
  if (then)
    then(Base_ + ".spl");
}
