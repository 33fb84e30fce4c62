// Page-sized bitmaps live in mappings that are kept for reuse: a new
// bitmap must never show what an earlier one held.
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(PageBitmapMemory, ANewBitmapStartsBlackInReusedMemory) {
  const int w = 900, h = 1200; // 4.3 MB at 32 bits: a mapping of its own
  for (int round = 0; round < 3; ++round) {
    HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
    ASSERT_NE(bmp, nullptr);
    std::vector<BYTE> bits(size_t(w) * h * 4, 0x55);
    ASSERT_EQ(GetBitmapBits(bmp, LONG(bits.size()), bits.data()), LONG(bits.size()));
    EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](BYTE b) { return b == 0; }))
        << "round " << round;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_EQ(GetBitmapBits(bmp, LONG(bits.size()), bits.data()), LONG(bits.size()));
    EXPECT_EQ(bits[bits.size() / 2], 0xFF);
    DeleteObject(bmp);
  }
}
