// Directory search: FindFirstFileA, FindNextFileA, FindClose.
#include "platform/base/Machine.h"
#include "platform/base/WinNls.h"
#include "platform/fs/FileObject.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace ql {
namespace {

// Holds the host folder and every matching name collected when the search opened; next indexes the
// name to try next. ClosedByCloseHandle reports false, and FindClose releases the object through
// ReleaseHandle.
struct FindObject : KernelObject {
  std::string folder;             // host folder, with trailing '/'
  std::vector<std::string> names; // host names (UTF-8) still to report
  size_t next = 0;
  bool ClosedByCloseHandle() const override { return false; }
};

// Order of the entries: the file system's own in production; tests may set
// "sorted" or "reversed" in the machine folder's file "walkorder" so that
// code relying on an order it cannot count on is caught.
void ApplyWalkOrder(std::vector<std::string> &names) {
  std::string order = ReadMachineText("walkorder");
  // Blanks are stripped so that "sorted\n" still matches; any other text leaves the names in
  // readdir order.
  order.erase(std::remove_if(order.begin(), order.end(), ::isspace), order.end());
  if (order != "sorted" && order != "reversed")
    return;
  std::sort(names.begin(), names.end());
  if (order == "reversed")
    std::reverse(names.begin(), names.end());
}

// Trailing slashes are dropped but a lone "/" is kept, so "/mnt/d/" compares equal to a drive root
// "/mnt/d"; "/" and "" count as the root of a drive mapped to "".
bool IsDriveRoot(const std::string &folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/')
    f.pop_back();
  if (f == "/" || f.empty())
    return true;
  for (const auto &[letter, root] : DriveMap())
    if (root == f)
      return true;
  return false;
}

// Stats each entry when it is reported, not when the search opened, so times and sizes are
// current; false tells NextEntry to skip a name that has vanished.
bool Fill(const FindObject &find, const std::string &name, WIN32_FIND_DATAA *data) {
  struct stat st {};
  std::string host = find.folder + name;
  if (::stat(host.c_str(), &st) != 0)
    return false; // gone since the search began
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = AttributesOf(host, st);
  data->ftCreationTime = CreationTimeOf(host, st);
  data->ftLastAccessTime = TimespecToFileTime(st.st_atim);
  data->ftLastWriteTime = TimespecToFileTime(st.st_mtim);
  // Folders keep the zero size from the memset; a 5,000,000,000-byte file gives high 1 and low
  // 705,032,704.
  if (!S_ISDIR(st.st_mode)) {
    data->nFileSizeHigh = DWORD(ULONGLONG(st.st_size) >> 32);
    data->nFileSizeLow = DWORD(st.st_size);
  }
  std::string text = Utf8ToAnsi(name);
  // Copying at most MAX_PATH - 1 bytes leaves the last byte zero from the memset, so a cut name
  // still ends in a terminator.
  std::strncpy(data->cFileName, text.c_str(), MAX_PATH - 1);
  return true;
}

bool NextEntry(FindObject &find, WIN32_FIND_DATAA *data) {
  // next moves past every name it tries, including ones whose stat fails, so a vanished entry is
  // never tried again; false once the list runs out.
  while (find.next < find.names.size())
    if (Fill(find, find.names[find.next++], data))
      return true;
  return false;
}

} // namespace
} // namespace ql

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  using namespace ql;
  // An empty name gives ERROR_PATH_NOT_FOUND and a null pointer gives ERROR_INVALID_PARAMETER.
  if (!fileName || !findData || !*fileName) {
    SetLastError(fileName && !*fileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string text = fileName;
  auto split = text.find_last_of("\\/");
  std::string folderText = split == std::string::npos ? "" : text.substr(0, split + 1);
  std::string pattern = split == std::string::npos ? text : text.substr(split + 1);
  if (folderText.empty() && text.size() >= 2 && text[1] == ':') {
    folderText = text.substr(0, 2);
    pattern = text.substr(2);
  }
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string folder = folderText.empty() ? "." : ToHostPath(folderText);
  struct stat st {};
  // ToHostPath is empty for an unknown drive or a network path, which is reported as path not
  // found.
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The trailing slash lets Fill append a name directly.
  if (folder.back() != '/')
    folder += '/';
  auto find = std::make_unique<FindObject>();
  find->folder = folder;
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool root = IsDriveRoot(folder);
  std::vector<std::string> dots, names;
  while (dirent *e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    bool dot = name == "." || name == "..";
    // The pattern is matched against the ANSI form of the name, the form later copied to
    // cFileName; "." and ".." are dropped only at a drive root.
    if ((dot && root) || !MatchFilePattern(pattern, Utf8ToAnsi(name)))
      continue;
    (dot ? dots : names).push_back(name);
  }
  ApplyWalkOrder(names);
  std::sort(dots.begin(), dots.end()); // "." before "..", as a folder lists them
  find->names = dots;
  find->names.insert(find->names.end(), names.begin(), names.end());
  // When no collected name can be filled, the search fails and the object is destroyed without a
  // handle being registered.
  if (!NextEntry(*find, findData)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return RegisterHandle(std::move(find));
}

BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData) {
  using namespace ql;
  auto *find = LookupHandleAs<FindObject>(findFile);
  if (!find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!NextEntry(*find, findData)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  using namespace ql;
  // The type check comes first so that a handle of another kind is not released by FindClose.
  if (!LookupHandleAs<FindObject>(findFile) || !ReleaseHandle(findFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
