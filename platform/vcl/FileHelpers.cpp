// File helpers of the run-time library over the file layer.
#include "platform/vcl/SysUtils.h"

// Missing names and directories both give false.
bool FileExists(const std::string &fileName) {
  DWORD attributes = GetFileAttributesA(fileName.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string &name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes each missing parent first by recursing on ExtractFilePath. Example: "C:\a\b" recurses to
// "C:\a", then to "C:", which stops as a two-character drive and counts as present; then "C:\a"
// and "C:\a\b" are created in that order.
bool ForceDirectories(const std::string &dir) {
  if (dir.empty())
    throw EInOutError("Unable to create directory", 0);
  std::string path = ExcludeTrailingBackslash(dir);
  // The recursion stops at names shorter than three characters, at folders that exist, or where
  // the parent equals the path; a bare drive such as "C:" counts as success.
  if (path.size() < 3 || DirectoryExists(path) || ExtractFilePath(path) == path)
    return DirectoryExists(path) || (path.size() == 2 && path[1] == ':');
  return ForceDirectories(ExtractFilePath(path)) && CreateDir(path);
}

bool CreateDir(const std::string &dir) {
  return CreateDirectoryA(dir.c_str(), nullptr) != FALSE;
}
bool RemoveDir(const std::string &dir) {
  return RemoveDirectoryA(dir.c_str()) != FALSE;
}
bool DeleteFile(const std::string &fileName) {
  return DeleteFileA(fileName.c_str()) != FALSE;
}
bool RenameFile(const std::string &oldName, const std::string &newName) {
  return MoveFileA(oldName.c_str(), newName.c_str()) != FALSE;
}

// A missing file gives INVALID_FILE_ATTRIBUTES, which reads as -1.
int FileGetAttr(const std::string &fileName) {
  return int(GetFileAttributesA(fileName.c_str()));
}

// Returns 0 on success, else the system error code.
int FileSetAttr(const std::string &fileName, int attr) {
  return SetFileAttributesA(fileName.c_str(), DWORD(attr)) ? 0 : int(GetLastError());
}

// The last write time in local time, packed as a DOS date in the high word and a DOS time in the
// low word; -1 for a missing file, a directory, or a time DOS cannot hold.
int FileAge(const std::string &fileName) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(fileName.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return -1;
  // The first match is already in data, so the search closes at once.
  FindClose(find);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return -1;
  FILETIME local;
  WORD date, time;
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  if (!FileTimeToDosDateTime(&local, &date, &time))
    return -1;
  return int((DWORD(date) << 16) | time);
}

namespace {

// Bits 4-7 of mode pick sharing. Example: mode 0x22 is read-write access with value 2, which
// shares reading only; 3 shares writing only, 4 shares both.
DWORD ShareOf(unsigned mode) {
  switch ((mode & 0xF0) >> 4) {
  case 2:
    return FILE_SHARE_READ;
  case 3:
    return FILE_SHARE_WRITE;
  case 4:
    return FILE_SHARE_READ | FILE_SHARE_WRITE;
  default:
    return 0; // compatibility and exclusive modes share nothing
  }
}

} // namespace

// The low two bits pick the access (0 read, 1 write, 2 both), and 3 is refused; only existing
// files open.
HANDLE FileOpen(const std::string &fileName, unsigned mode) {
  static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  if ((mode & 3) > 2)
    return INVALID_HANDLE_VALUE;
  return CreateFileA(fileName.c_str(), access[mode & 3], ShareOf(mode), nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Creates or truncates the file with read and write access whatever the low bits say; only the
// share bits of mode count.
HANDLE FileCreate(const std::string &fileName, unsigned mode) {
  return CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, ShareOf(mode), nullptr,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// -1 for a negative count or a failed read; otherwise the bytes read, which is 0 at end of file.
int FileRead(HANDLE handle, void *buffer, int count) {
  DWORD done = 0;
  if (count < 0 || !ReadFile(handle, buffer, DWORD(count), &done, nullptr))
    return -1;
  return int(done);
}

int FileWrite(HANDLE handle, const void *buffer, int count) {
  DWORD done = 0;
  if (count < 0 || !WriteFile(handle, buffer, DWORD(count), &done, nullptr))
    return -1;
  return int(done);
}

// origin is passed on as the move method, with 0, 1 and 2 meaning start, current and end; -1 on
// failure.
long long FileSeek(HANDLE handle, long long offset, int origin) {
  LARGE_INTEGER move, position;
  move.QuadPart = offset;
  if (!SetFilePointerEx(handle, move, &position, DWORD(origin)))
    return -1;
  return position.QuadPart;
}

void FileClose(HANDLE handle) {
  CloseHandle(handle);
}
