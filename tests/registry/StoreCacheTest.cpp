// A process keeps the store it parsed while the store file stays the same
// file: what another process or this one writes is seen by the next read.
#include "platform/registry/WinRegistry.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadText(const char *name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Cache", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "<no key>";
  char buffer[64] = {};
  DWORD size = sizeof buffer, type = 0;
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
}

void WriteText(const char *name, const std::string &text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Cache", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                 DWORD(text.size() + 1));
  RegCloseKey(key);
}

TEST(StoreCache, ReadsSeeWhatAnyProcessWrote) {
  TempMachine machine;
  WriteText("a", "first");
  EXPECT_EQ(ReadText("a"), "first");
  EXPECT_EQ(ReadText("a"), "first"); // the second read reuses the parse
  WriteText("a", "second");          // this process
  EXPECT_EQ(ReadText("a"), "second");
  const pid_t child = fork();
  if (child == 0) {
    WriteText("a", "third"); // another process, of the same size as "first"
    WriteText("b", "other");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(ReadText("a"), "third");
  EXPECT_EQ(ReadText("b"), "other");
}

} // namespace
