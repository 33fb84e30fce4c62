// Moves that wait for the next restart: recorded as the system records them
// (the Session Manager's PendingFileRenameOperations, pairs of "\??\source"
// and "\??\target", "!" in front of a target that may be replaced, an empty
// target to delete), and performed by PerformPendingFileRenames, which also
// carries out the [rename] section of wininit.ini as older systems did.
#include "platform/fs/HostPath.h"
#include "platform/fs/IniDocument.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/WinRegistry.h"

#include <vector>

namespace ql {
namespace {

constexpr const char *kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char *kPending = "PendingFileRenameOperations";

// Falls back to the name as given if GetFullPathNameA fails or its result would not fit the
// buffer, in which case n is the size needed.
std::string FullPath(LPCSTR name) {
  char buffer[4096];
  DWORD n = GetFullPathNameA(name, sizeof buffer, buffer, nullptr);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string(name);
}

// Each zero byte ends a string, so consecutive zeros yield empty strings, and a final unterminated
// string is kept. For example "a\0b\0\0" gives "a", "b" and "".
std::vector<std::string> SplitStrings(const std::vector<BYTE> &data) {
  std::vector<std::string> items;
  std::string item;
  for (BYTE b : data) {
    if (b) {
      item += char(b);
      continue;
    }
    items.push_back(item);
    item.clear();
  }
  if (!item.empty())
    items.push_back(item);
  return items;
}

LONG ReadPending(HKEY key, std::vector<std::string> &items) {
  DWORD size = 0, type = 0;
  LONG r = RegQueryValueExA(key, kPending, nullptr, &type, nullptr, &size);
  // A missing value is an empty list, not an error.
  if (r == ERROR_FILE_NOT_FOUND)
    return ERROR_SUCCESS;
  if (r != ERROR_SUCCESS)
    return r;
  // The first query only reports the size.
  std::vector<BYTE> data(size);
  if ((r = RegQueryValueExA(key, kPending, nullptr, &type, data.data(), &size)) != ERROR_SUCCESS)
    return r;
  // The second query may return fewer bytes than the first reported.
  data.resize(size);
  // Every string ends with a zero and the list with one more: an odd count
  // means the last, empty string is that terminator.
  items = SplitStrings(data);
  if (items.size() % 2)
    items.pop_back();
  return ERROR_SUCCESS;
}

std::string Unprefixed(std::string path, bool &replace) {
  replace = !path.empty() && path[0] == '!';
  if (replace)
    path.erase(0, 1);
  if (path.rfind("\\??\\", 0) == 0)
    path.erase(0, 4);
  return path;
}

bool Remove(const std::string &path) {
  // A path that is not a file is tried as an empty directory.
  return DeleteFileA(path.c_str()) || RemoveDirectoryA(path.c_str());
}

int PerformWininit() {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  std::string ini = std::string(windows) + "\\wininit.ini";
  if (GetFileAttributesA(ini.c_str()) == INVALID_FILE_ATTRIBUTES)
    return 0;
  IniDocument doc;
  if (!doc.LoadFile(ini))
    return 0;
  int done = 0;
  // Entries read as target=source. A target of NUL deletes the source; otherwise any existing
  // target is deleted first and the source moved there, copying across volumes if needed.
  for (const auto &[target, source] : doc.SectionEntries("rename")) {
    bool ok = SameFileName(target, "NUL")
                  ? Remove(source)
                  : (DeleteFileA(target.c_str()),
                     MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED));
    done += ok ? 1 : 0;
  }
  // Afterwards wininit.ini becomes wininit.bak, replacing any older backup, so its renames run
  // only once.
  std::string backup = std::string(windows) + "\\wininit.bak";
  DeleteFileA(backup.c_str());
  MoveFileA(ini.c_str(), backup.c_str());
  return done;
}

} // namespace

BOOL RecordDelayedMove(LPCSTR existingName, LPCSTR newName, DWORD flags) {
  // MOVEFILE_COPY_ALLOWED is refused with ERROR_INVALID_PARAMETER, as is a null source.
  if (!existingName || (flags & MOVEFILE_COPY_ALLOWED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HKEY key = nullptr;
  LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0,
                           KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) {
    SetLastError(DWORD(r));
    return FALSE;
  }
  std::vector<std::string> items;
  r = ReadPending(key, items);
  // A read failure skips the write, so an unreadable list is not overwritten.
  if (r == ERROR_SUCCESS) {
    items.push_back("\\??\\" + FullPath(existingName));
    // A null or empty newName records an empty target, which means delete at restart.
    std::string target = newName && *newName ? "\\??\\" + FullPath(newName) : std::string();
    if (!target.empty() && (flags & MOVEFILE_REPLACE_EXISTING))
      target = "!" + target;
    items.push_back(target);
    std::vector<BYTE> data;
    for (const auto &item : items) {
      data.insert(data.end(), item.begin(), item.end());
      data.push_back(0);
    }
    // The extra zero ends the REG_MULTI_SZ list.
    data.push_back(0);
    r = RegSetValueExA(key, kPending, 0, REG_MULTI_SZ, data.data(), DWORD(data.size()));
  }
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) {
    SetLastError(DWORD(r));
    return FALSE;
  }
  return TRUE;
}

int PerformPendingFileRenames() {
  // The wininit.ini renames run first and count toward the total.
  int done = PerformWininit();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                    &key) != ERROR_SUCCESS)
    return done;
  std::vector<std::string> items;
  if (ReadPending(key, items) == ERROR_SUCCESS) {
    // Pairs run in recorded order. A failed pair is skipped and only leaves the count lower.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
      bool replace = false, ignored = false;
      std::string source = Unprefixed(items[i], ignored);
      std::string target = Unprefixed(items[i + 1], replace);
      bool ok =
          target.empty()
              ? Remove(source)
              : MoveFileExA(source.c_str(), target.c_str(),
                            MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0));
      done += ok ? 1 : 0;
    }
    // The whole value is deleted afterwards, including any pairs that failed.
    RegDeleteValueA(key, kPending);
  }
  RegCloseKey(key);
  // Returns the number of moves and deletions that succeeded from both sources.
  return done;
}

} // namespace ql
