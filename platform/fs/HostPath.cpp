/*
 * Maps Windows path text to host paths and back through a drive map that is read from the machine
 * folder's drives file and cached by that file's version. ToHostPath converts the text to UTF-8,
 * turns backslashes into slashes and replaces the drive letter with its host folder. ResolveCase
 * then repairs the case of components that do not exist as written, one folder at a time, through
 * FindEntryIgnoringCase. ToWindowsPath picks the drive whose root is the longest prefix of the
 * host path. Name comparison and wildcard matching fold case with Cp1252Upper.
 */
#include "platform/fs/HostPath.h"

#include "platform/base/FileVersion.h"
#include "platform/base/Machine.h"
#include "platform/base/WinError.h"
#include "platform/base/WinMessageText.h"
#include "platform/base/WinNls.h"
#include "platform/fs/FolderNames.h"

#include <cctype>
#include <cerrno>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ql {
namespace {

bool Exists(const std::string &path) {
  struct stat st {};
  // lstat makes a dangling symlink count as existing, so its name is not case-resolved.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Trimmed(const std::string &s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string WithoutTrailingSlash(std::string p) {
  while (!p.empty() && p.back() == '/')
    p.pop_back();
  return p;
}

// Replaces every component that does not exist exactly by an entry of the
// same name in other case, as far as such entries exist.
std::string ResolveCase(const std::string &path) {
  // A path that exists as written is returned unchanged without any folder lookups.
  if (path.empty() || Exists(path))
    return path;
  bool absolute = path[0] == '/';
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');)
    if (!part.empty())
      parts.push_back(part);
  if (parts.empty())
    return path;
  const auto joined = [&](size_t count) {
    std::string out = absolute ? "" : ".";
    for (size_t i = 0; i < count; ++i)
      out += "/" + parts[i];
    return out;
  };
  // The longest leading part that exists as written stays as it is: a new
  // file in an existing folder costs two lookups, however deep the folder.
  size_t kept = parts.size() - 1;
  // Starts one below the full path, which is already known not to exist: for "/home/u/New.txt"
  // with /home/u present, one Exists call keeps "/home/u" and only "New.txt" is looked up.
  while (kept > 0 && !Exists(joined(kept)))
    --kept;
  std::string out = joined(kept);
  bool searching = true;
  for (size_t i = kept; i < parts.size(); ++i) {
    const std::string &part = parts[i];
    std::string next = out + "/" + part;
    // Once a component has no match in any case, searching stops and the rest is appended as
    // written, since its folder cannot exist.
    if (searching && part != "." && part != ".." && !Exists(next)) {
      std::string found = FindEntryIgnoringCase(out, part);
      if (found.empty())
        searching = false;
      else
        next = out + "/" + found;
    }
    out = next;
  }
  if (!absolute)
    out = out.substr(2);
  if (path.back() == '/')
    out += '/';
  return out;
}

// The drive map of a drives file's text.
std::map<char, std::string> ParseDriveMap(const std::string &text, const std::string &driveC) {
  std::map<char, std::string> map;
  // Z: defaults to the host root and C: to drive_c; a drives line with an empty target or "-"
  // removes a letter, including these two.
  map['Z'] = "";
  map['C'] = driveC;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.size() < 2 || line[1] != ':' || !std::isalpha(static_cast<unsigned char>(line[0])))
      continue;
    std::string target = Trimmed(line.substr(2));
    // Accepts both "D: /mnt/d" and "D: = /mnt/d".
    if (!target.empty() && target[0] == '=')
      target = Trimmed(target.substr(1));
    char letter = char(std::toupper(static_cast<unsigned char>(line[0])));
    if (target.empty() || target == "-")
      map.erase(letter);
    else
      map[letter] = WithoutTrailingSlash(target);
  }
  return map;
}

} // namespace

// Read again only when the machine folder or its drives file change.
std::map<char, std::string> DriveMap() {
  struct Kept {
    std::string file;
    std::optional<FileVersion> version;
    std::map<char, std::string> map;
  };
  static std::mutex lock;
  static auto *kept = new Kept; // threads may map paths at exit
  const std::string file = MachineFile("drives");
  const std::optional<FileVersion> version = VersionOfFile(file);
  std::lock_guard guard(lock);
  // The cached map is reused only for the same file at the same version, where the version is
  // absent or reports Settled.
  if (kept->file == file && kept->version == version && (!version || version->Settled()))
    return kept->map;
  *kept = Kept{file, version, ParseDriveMap(ReadMachineText("drives"), MachineFile("drive_c"))};
  return kept->map;
}

std::string ToHostPath(const std::string &windowsPath) {
  std::string text = AnsiToUtf8(windowsPath);
  if (text.empty())
    return {};
  for (char &c : text)
    if (c == '\\')
      c = '/';
  // After the separator swap, "\\server\share" starts with "//".
  if (text.size() >= 2 && text[0] == '/' && text[1] == '/')
    return {}; // network paths have no host counterpart
  std::string host;
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    auto map = DriveMap();
    char letter = char(std::toupper(static_cast<unsigned char>(text[0])));
    auto it = map.find(letter);
    if (it == map.end())
      return {};
    // drive_c is created on demand while C: still points at the default folder; mkdir's result is
    // not checked.
    if (letter == 'C' && it->second == MachineFile("drive_c"))
      ::mkdir(it->second.c_str(), 0777);
    std::string rest = text.substr(2);
    while (!rest.empty() && rest[0] == '/')
      rest.erase(0, 1);
    // "C:\Windows" becomes "<drive_c>/Windows", and "C:" alone becomes "<drive_c>/".
    host = it->second + "/" + rest;
  } else {
    host = text;
  }
  return ResolveCase(host);
}

std::string ToWindowsPath(const std::string &hostPath) {
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
      return {};
    path = std::string(cwd) + (path.empty() ? "" : "/" + path);
  }
  char bestLetter = 0;
  size_t bestLength = 0;
  for (const auto &[letter, root] : DriveMap()) {
    // The root "" covers every absolute path; the boundary check keeps "/mnt/data" from matching
    // the root "/mnt/d".
    bool under = root.empty() || (path.compare(0, root.size(), root) == 0 &&
                                  (path.size() == root.size() || path[root.size()] == '/'));
    // The longest root wins and C wins a tie: with Z: at "" and D: at "/home/u", "/home/u/x" gives
    // "D:\x".
    if (under && (bestLetter == 0 || root.size() > bestLength ||
                  (root.size() == bestLength && letter == 'C'))) {
      bestLetter = letter;
      bestLength = root.size();
    }
  }
  if (!bestLetter)
    return {};
  std::string rest = path.substr(bestLength);
  for (char &c : rest)
    if (c == '/')
      c = '\\';
  // A path equal to a drive root gives "X:\".
  if (rest.empty())
    rest = "\\";
  return Utf8ToAnsi(std::string(1, bestLetter) + ":" + rest);
}

bool SameFileName(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Cp1252Upper(static_cast<unsigned char>(a[i])) !=
        Cp1252Upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool MatchFilePattern(const std::string &pattern, const std::string &name) {
  // "*.*" is treated as "*", so names without a dot match as well.
  std::string p = pattern == "*.*" ? "*" : pattern;
  // "name." matches the name without an extension.
  if (p.size() > 1 && p.back() == '.' && name.find('.') == std::string::npos)
    p.pop_back();
  // starP and starN record the last '*' and where in the name it began; on a mismatch the star
  // takes one more character, so "a*c" against "abbc" retries until the final 'c' lines up.
  size_t pi = 0, ni = 0, starP = std::string::npos, starN = 0;
  while (ni < name.size()) {
    if (pi < p.size() && (p[pi] == '?' || Cp1252Upper(static_cast<unsigned char>(p[pi])) ==
                                              Cp1252Upper(static_cast<unsigned char>(name[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  // Trailing stars match an empty rest, so "ab*" matches "ab".
  while (pi < p.size() && p[pi] == '*')
    ++pi;
  return pi == p.size();
}

unsigned long ErrorFromErrno(int err) {
  switch (err) {
  case 0:
    return ERROR_SUCCESS;
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case EEXIST:
    return ERROR_ALREADY_EXISTS;
  case ENOTEMPTY:
    return ERROR_DIR_NOT_EMPTY;
  case EMFILE:
  case ENFILE:
    return ERROR_TOO_MANY_OPEN_FILES;
  case ENOSPC:
  case EDQUOT:
    return ERROR_DISK_FULL;
  case EFBIG:
    return ERROR_FILE_TOO_LARGE;
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  case EROFS:
    return ERROR_WRITE_PROTECT;
  case EXDEV:
    return ERROR_NOT_SAME_DEVICE;
  case EWOULDBLOCK:
  case EBUSY:
    return ERROR_SHARING_VIOLATION;
  case EINVAL:
    return ERROR_INVALID_PARAMETER;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case EBADF:
    return ERROR_INVALID_HANDLE;
  default:
    // Any errno not listed maps to ERROR_GEN_FAILURE.
    return ERROR_GEN_FAILURE;
  }
}

} // namespace ql
