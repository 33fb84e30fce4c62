#include "platform/base/WinError.h"

#include <gtest/gtest.h>
#include <thread>

// Each new thread starts with a last error of zero, and setting it in one thread leaves the other
// threads' values alone.
TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_SHARING_VIOLATION);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}
