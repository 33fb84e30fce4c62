// The current folder, full paths, the system folders, temporary names and
// the running program's path, all as Windows text.
#include "platform/base/WinMessageText.h"
#include "platform/base/WinNls.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ql {
namespace {

// Copies text with its terminator when it fits and returns its length;
// otherwise returns the size needed, terminator included.
DWORD CopyOut(const std::string &text, LPSTR buffer, DWORD size) {
  // Example: "C:\WINDOWS" is 10 characters and fits only when size is at least 11. With size 10
  // the call writes nothing and returns 11, so callers compare the result with their size to tell
  // success from a short buffer.
  if (!buffer || size <= text.size())
    return DWORD(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return DWORD(text.size());
}

// The running program's host path; empty (with the error set) when unknown.
std::string HostProgramPath() {
  char exe[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length n.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  return std::string(exe, size_t(n));
}

// Windows text of a host path, or empty with ERROR_NO_UNICODE_TRANSLATION
// when the path holds a character the code page lacks: a path with '?' in
// it would name another file.
std::string WindowsTextOf(const std::string &hostPath) {
  if (!HostTextProblem(hostPath).empty()) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return {};
  }
  return ToWindowsPath(hostPath);
}

std::string WindowsFolder() {
  // The Windows folder is fixed as C:\WINDOWS. Its host folder is created on each call, and a
  // mkdir failure, such as the folder already existing, is ignored.
  std::string folder = "C:\\WINDOWS";
  std::string host = ToHostPath(folder);
  ::mkdir(host.c_str(), 0777);
  return folder;
}

// Resolves "." and ".." and doubled separators of absolute Windows text.
std::string Normalise(const std::string &path) {
  // The path must begin with a drive such as "C:". Example: "C:\a\.\b\..\c\" becomes "C:\a\c\":
  // "." is dropped, ".." pops b, and the trailing separator is kept. A ".." at the root is
  // dropped, so "C:\.." gives "C:\".
  std::string prefix = path.substr(0, 2); // "X:"
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 2; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (part == "..") {
        if (!parts.empty())
          parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += path[i];
    }
  }
  std::string out = prefix;
  for (const auto &p : parts)
    out += "\\" + p;
  bool trailing = !path.empty() && (path.back() == '\\' || path.back() == '/');
  if (parts.empty() || trailing)
    out += "\\";
  return out;
}

} // namespace
} // namespace ql

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  using namespace ql;
  char host[4096];
  if (!::getcwd(host, sizeof host)) {
    SetLastError(ErrorFromErrno(errno));
    return 0;
  }
  std::string cwd = WindowsTextOf(host);
  if (cwd.empty())
    return 0;
  // A trailing separator is removed except on a three-character root such as "C:\". A trailing
  // "\." is removed too, so "C:\a\." gives "C:\a".
  if (cwd.size() > 3 && cwd.back() == '\\')
    cwd.pop_back();
  if (cwd.size() > 3 && cwd.substr(cwd.size() - 2) == "\\.")
    cwd.resize(cwd.size() - 2);
  return CopyOut(cwd, buffer, bufferLength);
}

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
  using namespace ql;
  std::string host = pathName ? ToHostPath(pathName) : std::string();
  if (host.empty() || ::chdir(host.c_str()) != 0) {
    // A null name, one that gives an empty host path, and a missing folder all report
    // ERROR_PATH_NOT_FOUND. Other errno values are mapped.
    SetLastError(host.empty() || errno == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND)
                                                 : DWORD(ErrorFromErrno(errno)));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR *filePart) {
  using namespace ql;
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string text = fileName;
  std::string full;
  // There are four cases. A drive-relative "D:x" becomes "D:\x", taken from the drive's root. An
  // absolute "D:\x" is kept. A host path starting with one slash is turned into Windows text.
  // Anything else is joined to the current folder, where a leading separator keeps only the drive,
  // so "\x" in "C:\a" gives "C:\x".
  if (text.size() >= 2 && text[1] == ':' &&
      (text.size() == 2 || (text[2] != '\\' && text[2] != '/')))
    full = text.substr(0, 2) + "\\" + text.substr(2);
  else if (text.size() >= 2 && text[1] == ':')
    full = text;
  else if (text[0] == '/' && !(text.size() > 1 && text[1] == '/'))
    full = ToWindowsPath(text);
  else {
    char cwd[4096];
    // A zero result, or one at least the local buffer's size (the length it would need), fails the
    // call.
    DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    if (n == 0 || n >= sizeof cwd)
      return 0;
    std::string base(cwd, n);
    if (text[0] == '\\' || text[0] == '/')
      base = base.substr(0, 2);
    else if (base.back() != '\\')
      base += '\\';
    full = base + text;
  }
  full = Normalise(full);
  DWORD result = CopyOut(full, buffer, bufferLength);
  // filePart points into the caller's buffer just past the last separator. It is null when the
  // path ends in a separator, as with "C:\", and it is set only when the text was copied.
  if (filePart && buffer && result < bufferLength) {
    auto slash = full.find_last_of('\\');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  return result;
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength) {
  // A volume without short names: an existing path is its own short form.
  if (!longPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The existence check supplies the error for a missing path. The name is then copied unchanged,
  // not normalised.
  if (GetFileAttributesA(longPath) == INVALID_FILE_ATTRIBUTES)
    return 0;
  return ql::CopyOut(longPath, shortPath, bufferLength);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return UINT(ql::CopyOut(ql::WindowsFolder(), buffer, size));
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  std::string folder = ql::WindowsFolder() + "\\system32";
  ::mkdir(ql::ToHostPath(folder).c_str(), 0777);
  return UINT(ql::CopyOut(folder, buffer, size));
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  // The folder keeps its trailing separator, e.g. "C:\WINDOWS\TEMP\" (16 characters), and is
  // created first with any failure ignored.
  std::string folder = ql::WindowsFolder() + "\\TEMP\\";
  ::mkdir(ql::ToHostPath(folder).c_str(), 0777);
  return ql::CopyOut(folder, buffer, bufferLength);
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  using namespace ql;
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder = pathName;
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
    folder += '\\';
  // Only the first three prefix characters are used, and the number is written in hex capitals
  // without padding. pathName "C:\T", prefix "tmpx" and unique 0x1A2B give "C:\T\tmp1A2B.TMP".
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  auto nameOf = [&](UINT n) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return folder + pre + hex + ".TMP";
  };
  // A nonzero unique only builds the name; no file is created or checked.
  if (unique != 0) {
    std::string name = nameOf(unique);
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  // Numbers are tried upward from the tick count, wrapping within 16 bits, until CREATE_NEW makes
  // a fresh file. That file is left in place and its number returned.
  UINT start = UINT(GetTickCount() & 0xFFFF);
  for (UINT i = 0; i < 0x10000; ++i) {
    // 0 is skipped in favour of 1 because a 0 return means failure.
    UINT n = ((start + i) & 0xFFFF) ? (start + i) & 0xFFFF : 1;
    std::string name = nameOf(n);
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      std::memcpy(tempFileName, name.c_str(), name.size() + 1);
      return n;
    }
    // Any error other than an existing file ends the search with that error kept. After all 65536
    // tries the call fails with ERROR_FILE_EXISTS.
    if (GetLastError() != ERROR_FILE_EXISTS)
      return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  using namespace ql;
  const std::string host = HostProgramPath();
  if (host.empty())
    return 0;
  const std::string path = WindowsTextOf(host);
  if (path.empty())
    return 0;
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Example: a 20-character path with size 10 writes nine characters and a terminator and returns
  // 10, so a result equal to size marks a cut.
  if (path.size() >= size) {
    // Cut to the buffer and terminated, as the system does.
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path.c_str(), path.size() + 1);
  // The last error is cleared on success, so ERROR_INSUFFICIENT_BUFFER alone marks a cut result.
  SetLastError(ERROR_SUCCESS);
  return DWORD(path.size());
}

std::string ql::ProgramPathProblem() {
  const std::string host = HostProgramPath();
  if (host.empty())
    return "the running program's path is unknown: " + ErrorWithText(GetLastError());
  // An empty string means the path is usable. Otherwise the error that HostProgramPath left is
  // turned into text here.
  if (std::string problem = HostTextProblem(host); !problem.empty())
    return "the program's path " + problem;
  return {};
}
