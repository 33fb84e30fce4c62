/*
 * Answers the profile calls from an INI document that is loaded from disk on every call.
 * ProfilePath places a bare name in the Windows folder. The read calls answer from the loaded
 * document, and CopyList packs section or key names into the caller's buffer. The write call
 * loads, edits and saves the whole file. Nothing is kept between calls, so each read sees the file
 * as it is at that moment.
 */
#include "platform/fs/IniDocument.h"
#include "platform/fs/WinFiles.h"
#include "platform/fs/WinProfile.h"

#include <cstdlib>
#include <cstring>

namespace {

std::string ProfilePath(LPCSTR fileName) {
  std::string name = fileName ? fileName : "win.ini";
  // A name holding a backslash, slash or colon is used as given. Only a bare name such as
  // "app.ini" goes under the Windows folder, giving "C:\WINDOWS\app.ini".
  if (name.find_first_of("\\/:") != std::string::npos)
    return name;
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\" + name;
}

// Copies a list of zero-terminated names ending with one more zero; cut to
// fit, the result is size - 2 as the system gives it.
DWORD CopyList(const std::vector<std::string> &names, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0)
    return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::string all;
  for (const auto &n : names)
    all += n + '\0';
  // Example: names "a" and "bc" make all = "a\0bc\0" (5 bytes). With size 5 the test is 6 > 5, so
  // 3 bytes are copied, two zeros follow, and 3 is returned.
  if (all.size() + 1 > size) {
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
  }
  std::memcpy(buffer, all.data(), all.size());
  buffer[all.size()] = '\0';
  // An empty list still ends in two zeros, so a reader looking for the double terminator stops at
  // once.
  if (all.empty() && size > 1)
    buffer[1] = '\0';
  return DWORD(all.size());
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  ql::IniDocument doc;
  doc.LoadFile(ProfilePath(fileName));
  if (!section)
    return CopyList(doc.Sections(), buffer, size);
  if (!key)
    return CopyList(doc.Keys(section), buffer, size);
  // A null default reads as an empty string.
  std::string value = doc.Read(section, key, defaultValue ? defaultValue : "");
  if (!buffer || size == 0)
    return 0;
  // The value is cut to size - 1 bytes so the terminator fits, and the return is the count copied
  // rather than the full length.
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return DWORD(n);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  char buffer[64];
  GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, fileName);
  // A missing key and a blank value both give the default. Otherwise strtol reads leading decimal
  // digits, so "12abc" gives 12 and "abc" gives 0.
  if (!buffer[0])
    return UINT(defaultValue);
  return UINT(std::strtol(buffer, nullptr, 10));
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = ProfilePath(fileName);
  ql::IniDocument doc;
  // Unlike the read path, a failed load stops the write before anything is saved.
  if (!doc.LoadFile(path))
    return FALSE;
  if (!key)
    doc.EraseSection(section);
  else if (!value)
    doc.DeleteKey(section, key);
  else
    doc.Write(section, key, value);
  return doc.SaveFile(path) ? TRUE : FALSE;
}
