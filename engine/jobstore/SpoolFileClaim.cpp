#include "engine/jobstore/SpoolFileClaim.h"
#include "engine/jobstore/SpoolReaders.h"
#include "platform/fs/WinFiles.h"
#include "platform/vcl/SysUtils.h"

namespace {

// Reading names tried before the spool file is left for a later scan.
constexpr int RenameAttempts = 100;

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

TSpoolFileClaim::~TSpoolFileClaim() = default;

bool TSpoolFileClaim::Take(const std::string &spoolFolder, const std::string &path) {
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
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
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

void TSpoolFileClaim::Release() {
  Stream.reset();
}
