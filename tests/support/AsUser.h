#pragma once
// Runs a test's calls as another identity of the platform layer, and asks
// what that identity may do with files.
#include "platform/fs/WinFiles.h"

#include <cstdlib>
#include <string>

class AsUser {
public:
  explicit AsUser(const char *user) { setenv("QL_USER", user, 1); }
  ~AsUser() { unsetenv("QL_USER"); }
  AsUser(const AsUser &) = delete;
  AsUser &operator=(const AsUser &) = delete;
};

// Whether the current identity can create the (new) file.
inline bool CanCreateFile(const std::string &windowsPath) {
  HANDLE h = CreateFileA(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(h);
  return true;
}
