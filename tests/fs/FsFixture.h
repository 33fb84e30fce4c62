/*
 * Host-side helpers for the file tests: they create, read and stat files through the C library and
 * POSIX, bypassing the emulated layer, and they open files through CreateFileA. Held closes such a
 * handle when it goes out of scope.
 */
#pragma once
// Small helpers shared by the file-layer tests.
#include "platform/fs/WinFiles.h"
#include "tests/support/TempMachine.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <utime.h>

// The default text "data" gives every fixture file four bytes.
inline void MakeHostFile(const std::string &path, const std::string &text = "data") {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string HostText(const std::string &path) {
  std::string text;
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

inline bool HostExists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

inline HANDLE OpenShared(const std::string &name, DWORD access, DWORD share,
                         DWORD disposition = OPEN_EXISTING) {
  // No security attributes, flags or template are passed, so only access, sharing and disposition
  // vary between calls.
  return CreateFileA(name.c_str(), access, share, nullptr, disposition, 0, nullptr);
}

// RAII for a handle in a test.
struct Held {
  HANDLE h;
  explicit Held(HANDLE handle) : h(handle) {}
  // A failed open is never closed, so a Held that holds INVALID_HANDLE_VALUE does nothing when it
  // is destroyed.
  ~Held() {
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};
