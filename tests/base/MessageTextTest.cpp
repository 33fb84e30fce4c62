#include "platform/base/WinError.h"
#include "platform/base/WinMemory.h"
#include "platform/base/WinMessageText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string Text(DWORD id) {
  char buffer[512];
  // The returned count leaves out the terminating zero, so the string takes exactly n characters.
  DWORD n = FormatMessageA(kSystem, nullptr, id, 0, buffer, sizeof buffer, nullptr);
  return n ? std::string(buffer, n) : "<none>";
}

} // namespace

TEST(MessageText, GivesTheSystemTextsOfTheErrorsThePlatformReturns) {
  struct Case {
    DWORD id;
    const char *text;
  } cases[] = {
      {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
      {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
      {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
      {ERROR_SHARING_VIOLATION,
       "The process cannot access the file because it is being used by another process.\r\n"},
      {ERROR_PRINTER_DRIVER_ALREADY_INSTALLED, "The specified printer driver is already installed.\r\n"},
      {ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED,
       "The specified print processor has already been installed.\r\n"},
      {ERROR_UNKNOWN_PRINTER_DRIVER, "The printer driver is unknown.\r\n"},
      {ERROR_PRINTER_ALREADY_EXISTS, "The printer already exists.\r\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Text(c.id), c.text) << c.id;
}

TEST(MessageText, FailsForUnknownNumbersAndSmallBuffers) {
  char buffer[8];
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, 0xDEAD, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  // Eight bytes cannot hold "Access is denied.\r\n", so this call fails with
  // ERROR_INSUFFICIENT_BUFFER. The next call, with flags that name no source, fails with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer, sizeof buffer,
                           nullptr),
            0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(FormatMessageA(0, nullptr, ERROR_ACCESS_DENIED, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(MessageText, AllocatesTheBufferWhenAsked) {
  LPSTR text = nullptr;
  // With ALLOCATE_BUFFER, the buffer argument is the address of a pointer that receives a new
  // block, and a size of 0 sets no minimum. The block is released with LocalFree, which returns
  // null on success.
  DWORD n = FormatMessageA(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED, 0,
                           reinterpret_cast<LPSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, n), "Access is denied.\r\n");
  EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(LocalMemory, FreesOnlyItsOwnBlocks) {
  auto *block = static_cast<BYTE *>(LocalAlloc(LPTR, 16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(block[i], 0);
  EXPECT_EQ(LocalFree(block), nullptr);
  // LocalFree returns its argument when it refuses a pointer, whether the pointer was already
  // freed or never came from LocalAlloc. It returns null on success and for a null argument.
  EXPECT_EQ(LocalFree(block), block); // twice: refused, not freed again
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  int onStack = 0;
  EXPECT_EQ(LocalFree(&onStack), &onStack);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  // A request of one terabyte is refused with ERROR_NOT_ENOUGH_MEMORY.
  EXPECT_EQ(LocalAlloc(LMEM_FIXED, SIZE_T(1) << 40), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}
