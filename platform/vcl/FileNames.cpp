// File-name helpers on Windows path text.
#include "platform/vcl/SysUtils.h"

// Keeps the text through the last '\' or ':'; "C:\dir\a.txt" gives "C:\dir\".
std::string ExtractFilePath(const std::string &fileName) {
  return fileName.substr(0, size_t(LastDelimiter("\\:", fileName)));
}

// "C:\dir\a.txt" gives "C:\dir", while "C:\a.txt" gives "C:\".
std::string ExtractFileDir(const std::string &fileName) {
  int i = LastDelimiter("\\:", fileName);
  // Keep the backslash of a drive root ("C:\") and nothing else.
  if (i > 1 && fileName[size_t(i) - 1] == '\\' &&
      !(fileName[size_t(i) - 2] == '\\' || fileName[size_t(i) - 2] == ':'))
    --i;
  return fileName.substr(0, size_t(i));
}

// "C:\dir\a.txt" gives "a.txt"; a name with no delimiter comes back whole.
std::string ExtractFileName(const std::string &fileName) {
  return fileName.substr(size_t(LastDelimiter("\\:", fileName)));
}

std::string ExtractFileExt(const std::string &fileName) {
  // The dot must come after every '\' and ':', so "C:\x.d\f" has no extension and "a.tar.gz" gives
  // ".gz".
  int i = LastDelimiter(".\\:", fileName);
  if (i > 0 && fileName[size_t(i) - 1] == '.')
    return fileName.substr(size_t(i) - 1);
  return {};
}

std::string ExtractFileDrive(const std::string &fileName) {
  if (fileName.size() >= 2 && fileName[1] == ':')
    return fileName.substr(0, 2);
  // "\\server\share\dir" gives "\\server\share"; with no '\' after the share the whole name is
  // returned, and with none after the server the result is empty.
  if (fileName.size() >= 2 && fileName[0] == '\\' && fileName[1] == '\\') {
    // "\\server\share"
    size_t server = fileName.find('\\', 2);
    if (server == std::string::npos)
      return {};
    size_t share = fileName.find('\\', server + 1);
    return fileName.substr(0, share);
  }
  return {};
}

std::string ChangeFileExt(const std::string &fileName, const std::string &extension) {
  int i = LastDelimiter(".\\:", fileName);
  // With no extension, i becomes size + 1 so the whole name is kept; "a.txt" with ".bak" gives
  // "a.bak", and "a" gives "a.bak".
  if (i == 0 || fileName[size_t(i) - 1] != '.')
    i = int(fileName.size()) + 1;
  return fileName.substr(0, size_t(i) - 1) + extension;
}

bool IsPathDelimiter(const std::string &text, int index) {
  // index is 1-based, so index size() tests the last character.
  return index >= 1 && size_t(index) <= text.size() && text[size_t(index) - 1] == '\\';
}

std::string IncludeTrailingBackslash(const std::string &path) {
  return IsPathDelimiter(path, int(path.size())) ? path : path + "\\";
}

std::string ExcludeTrailingBackslash(const std::string &path) {
  return IsPathDelimiter(path, int(path.size())) ? path.substr(0, path.size() - 1) : path;
}

std::string ExpandFileName(const std::string &fileName) {
  char buffer[4096];
  DWORD n = GetFullPathNameA(fileName.c_str(), sizeof buffer, buffer, nullptr);
  // A failed call or a path too long for the buffer returns the name unchanged.
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : fileName;
}

std::string GetCurrentDir() {
  char buffer[4096];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  // Empty when the call fails or the folder is too long for the buffer.
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}
