/*
 * Checks the Win32 clipboard and global-memory calls: registered format numbers, placing and
 * reading data, which thread may open the clipboard, and how memory blocks lock and free. Block
 * and Text move a string into and out of a movable global block. The fixture empties the clipboard
 * before each case, so no case sees data left by another. Setting, reading and emptying need the
 * clipboard open, but asking whether a format is available does not.
 */
#include "platform/base/WinError.h"
#include "platform/base/WinMemory.h"
#include "platform/shell/WinClipboard.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// The block is exactly the size of the text, with no terminating zero, so the bytes stand alone.
HGLOBAL Block(const std::string &text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
  std::memcpy(GlobalLock(block), text.data(), text.size());
  GlobalUnlock(block);
  return block;
}

// The length comes from GlobalSize rather than a terminator, so the whole block is read back as it
// was written.
std::string Text(HANDLE block) {
  const auto *data = static_cast<const char *>(GlobalLock(block));
  std::string text(data, GlobalSize(block));
  GlobalUnlock(block);
  return text;
}

struct ClipboardTest : ::testing::Test {
  void SetUp() override {
    // If the clipboard cannot be opened, the case stops here instead of running against stale
    // data.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
  }
};

} // namespace

TEST_F(ClipboardTest, RegisteredFormatsKeepTheirNumbers) {
  const UINT gif = RegisterClipboardFormatA("GIF Image");
  // Registered formats are numbered from 0xC000 upward, above the predefined ones such as CF_TEXT.
  EXPECT_GE(gif, 0xC000u);
  // Names match without regard to case, so the lower-case name gets back the same number.
  EXPECT_EQ(RegisterClipboardFormatA("gif image"), gif);
  const UINT other = RegisterClipboardFormatA("Quenlith Page");
  EXPECT_NE(other, gif);
  EXPECT_EQ(RegisterClipboardFormatA("GIF Image"), gif);
  char name[6];
  // A 6-byte buffer holds five characters and the zero, and the call returns the count copied, 5.
  EXPECT_EQ(GetClipboardFormatNameA(gif, name, sizeof name), 5);
  EXPECT_STREQ(name, "GIF I"); // cut to the buffer
  // An empty or null name registers nothing and returns 0.
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
  // Predefined formats have no registered name, so nothing is copied.
  EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
}

TEST_F(ClipboardTest, DataPlacedIsReadBackAndFreedWhenEmptied) {
  const UINT gif = RegisterClipboardFormatA("GIF Image");
  HGLOBAL first = Block("GIF89a first");
  HGLOBAL second = Block("GIF89a second");
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(gif, first), first);
  EXPECT_EQ(SetClipboardData(gif, second), second); // replaces and frees the first
  // IsGlobalBlock shows that the replaced handle is no longer a live block.
  EXPECT_FALSE(ql::IsGlobalBlock(first));
  // The null entry for CF_TEXT is not kept, which is why CountClipboardFormats later returns 1.
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(gif)); // without opening
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(GetClipboardData(gif), nullptr); // reading needs it open
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(gif);
  ASSERT_EQ(data, second);
  EXPECT_EQ(Text(data), "GIF89a second");
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  EXPECT_EQ(CountClipboardFormats(), 1);
  ASSERT_TRUE(EmptyClipboard());
  // Emptying frees the handle the clipboard owned.
  EXPECT_FALSE(ql::IsGlobalBlock(second));
  EXPECT_FALSE(IsClipboardFormatAvailable(gif));
  CloseClipboard();
}

TEST_F(ClipboardTest, OneThreadAtATimeAndChangesNeedItOpen) {
  HGLOBAL block = Block("x");
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr); // not open
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
  // Emptying and closing also fail while this thread has not opened the clipboard.
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr)); // the opener may open again
  BOOL otherOpened = TRUE;
  DWORD otherError = 0;
  // This thread still holds the clipboard, so the other thread's open fails with access denied.
  std::thread([&] {
    otherOpened = OpenClipboard(nullptr);
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(otherOpened);
  EXPECT_EQ(otherError, DWORD(ERROR_ACCESS_DENIED));
  // A single close releases the clipboard even though it was opened twice, as the next thread's
  // successful open shows.
  ASSERT_TRUE(CloseClipboard());
  std::thread([&] {
    otherOpened = OpenClipboard(nullptr);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    CloseClipboard();
  }).join();
  EXPECT_TRUE(otherOpened);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST(GlobalMemory, BlocksLockToTheirBytesAndFreeOnce) {
  // GHND gives a movable, zero-filled block, which the loop checks byte by byte.
  HGLOBAL block = GlobalAlloc(GHND, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 16u);
  auto *bytes = static_cast<unsigned char *>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(bytes[i], 0);
  // Locking again returns the same address and raises the lock count to two.
  EXPECT_EQ(GlobalLock(block), bytes);
  EXPECT_TRUE(GlobalUnlock(block));  // still locked once
  EXPECT_FALSE(GlobalUnlock(block)); // now unlocked
  // A false return from the last unlock is no error: the last error stays ERROR_SUCCESS.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // The first free returns null on success; the second hands the handle back because it no longer
  // names a block.
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalFree(block), block);
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalLock(block), nullptr);
  // A request of 2^62 bytes fails with ERROR_NOT_ENOUGH_MEMORY rather than allocating.
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(1) << 62), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}
