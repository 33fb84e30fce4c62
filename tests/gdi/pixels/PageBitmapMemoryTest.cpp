// Page-sized bitmaps live in mappings that are kept for reuse: a new
// bitmap must never show what an earlier one held.
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A new w x h bitmap reads black all over; it is then painted white whole
// and freed, so that memory reused for the next one holds other bytes.
void ExpectBlackThenPaintWhite(int w, int h) {
  HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
  ASSERT_NE(bmp, nullptr);
  std::vector<BYTE> bits(size_t(w) * h * 4, 0x55);
  ASSERT_EQ(GetBitmapBits(bmp, LONG(bits.size()), bits.data()), LONG(bits.size()));
  EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](BYTE b) { return b == 0; }))
      << w << " x " << h;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  SelectObject(dc, old);
  DeleteDC(dc);
  ASSERT_EQ(GetBitmapBits(bmp, LONG(bits.size()), bits.data()), LONG(bits.size()));
  EXPECT_EQ(bits[bits.size() / 2], 0xFF);
  EXPECT_EQ(bits.back(), 0xFF);
  DeleteObject(bmp);
}

} // namespace

TEST(PageBitmapMemory, ANewBitmapStartsBlackInReusedMemory) {
  for (int round = 0; round < 3; ++round)
    ExpectBlackThenPaintWhite(900, 1200); // 4.3 MB at 32 bits: a mapping of its own
}

// Kept mappings serve requests of other sizes: a larger one is taken for a
// smaller bitmap, a smaller one grows in place.
TEST(PageBitmapMemory, BitmapsOfOtherSizesStartBlackInReusedMemory) {
  const int sides[][2] = {{900, 1200}, {700, 800}, {1100, 1500}, {600, 600}, {1200, 1700}};
  for (const auto &side : sides)
    ExpectBlackThenPaintWhite(side[0], side[1]);
}
