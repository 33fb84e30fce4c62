// MaskBlt with a 1-bit mask: bit 1 takes the foreground operation, 0 the
// background one. Masks made by blitting a colour picture onto a
// monochrome bitmap (its background colour becomes 1), masks without a
// source, and MaskBlt and PlgBlt recorded into metafiles and played back.
#include "tests/gdi/drawing/RoundTrip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr COLORREF kRed = RGB(200, 0, 0), kGreen = RGB(0, 150, 0), kBlue = RGB(0, 0, 220);
constexpr COLORREF kMagenta = RGB(255, 0, 255), kYellow = RGB(240, 230, 0);
// Keep the destination where the mask is set, copy the source elsewhere.
const DWORD kKeepWhereSet = MAKEROP4(0x00AA0029u, SRCCOPY);

void Fill(TestBitmap &b, COLORREF c, RECT r) {
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) {
      BYTE *p = b.pixels->row(int(y)) + 3 * x;
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
}

void Fill(TestBitmap &b, COLORREF c) {
  Fill(b, c, RECT{0, 0, b.pixels->width, b.pixels->height});
}

// A 32 x 16 mask whose left half (x < 16) is set.
HBITMAP LeftHalfMask() {
  std::vector<BYTE> rows(16 * 4, 0); // rows of 32 bits, padded to 2 bytes
  for (int y = 0; y < 16; ++y)
    rows[size_t(4 * y)] = rows[size_t(4 * y + 1)] = 0xFF;
  return CreateBitmap(32, 16, 1, 1, rows.data());
}

TEST(MaskBlt, KeepsTheDestinationWhereTheMaskIsSet) {
  TestBitmap source(40, 20);
  Fill(source, kGreen);
  HBITMAP mask = LeftHalfMask();
  struct Case {
    int x, y, xSrc, ySrc, xMask, yMask;
  } cases[] = {{0, 0, 0, 0, 0, 0}, {4, 2, 3, 1, 0, 0}, {0, 0, 0, 0, 8, 0}};
  for (const Case &c : cases) {
    TestBitmap dest(48, 24);
    Fill(dest, kRed);
    SetBkColor(dest.dc, kYellow); // must not matter
    ASSERT_TRUE(MaskBlt(dest.dc, c.x, c.y, 32 - c.xMask, 16, source.dc, c.xSrc, c.ySrc, mask,
                        c.xMask, c.yMask, kKeepWhereSet));
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 48; ++x) {
        const int mx = x - c.x + c.xMask, my = y - c.y;
        const bool inside = x >= c.x && x < c.x + 32 - c.xMask && my >= 0 && my < 16;
        const COLORREF want = inside && mx >= 16 ? kGreen : kRed;
        ASSERT_EQ(dest.At(x, y), want) << x << "," << y << " case x" << c.x << " mask" << c.xMask;
      }
  }
  DeleteObject(mask);
}

TEST(MaskBlt, MaskBlittedFromAColourKeyMakesTheKeyTransparent) {
  // A sprite: blue square on a magenta key.
  TestBitmap sprite(16, 16);
  Fill(sprite, kMagenta);
  Fill(sprite, kBlue, RECT{4, 4, 12, 12});
  SetBkColor(sprite.dc, kMagenta);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC maskDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  SetBkColor(maskDc, kYellow); // the source's background decides, not this
  ASSERT_TRUE(BitBlt(maskDc, 0, 0, 16, 16, sprite.dc, 0, 0, SRCCOPY));
  SelectObject(maskDc, oldMask);

  TestBitmap dest(16, 16);
  Fill(dest, kRed);
  ASSERT_TRUE(MaskBlt(dest.dc, 0, 0, 16, 16, sprite.dc, 0, 0, mask, 0, 0, kKeepWhereSet));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool square = x >= 4 && x < 12 && y >= 4 && y < 12;
      ASSERT_EQ(dest.At(x, y), square ? kBlue : kRed) << x << "," << y;
    }

  // The mask drawn back onto colour: its 1 bits in the background colour.
  TestBitmap shown(16, 16);
  SetTextColor(shown.dc, RGB(0, 0, 0));
  SetBkColor(shown.dc, RGB(255, 255, 255));
  SelectObject(maskDc, mask);
  ASSERT_TRUE(BitBlt(shown.dc, 0, 0, 16, 16, maskDc, 0, 0, SRCCOPY));
  SelectObject(maskDc, oldMask);
  EXPECT_EQ(shown.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(shown.At(8, 8), RGB(0, 0, 0));
  DeleteDC(maskDc);
  DeleteObject(mask);
}

TEST(MaskBlt, MaskDrawnWithBrushesAndPensOnAMonochromeDc) {
  // White is 1 on a monochrome bitmap, every other colour 0.
  HBITMAP mask = CreateBitmap(32, 16, 1, 1, nullptr);
  HDC maskDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  RECT left{0, 0, 16, 16};
  FillRect(maskDc, &left, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(maskDc, GetStockObject(BLACK_PEN));
  MoveToEx(maskDc, 0, 8, nullptr);
  LineTo(maskDc, 32, 8); // a clear row through the set half
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);

  TestBitmap source(32, 16), dest(32, 16);
  Fill(source, kGreen);
  Fill(dest, kRed);
  ASSERT_TRUE(MaskBlt(dest.dc, 0, 0, 32, 16, source.dc, 0, 0, mask, 0, 0, kKeepWhereSet));
  EXPECT_EQ(dest.At(4, 4), kRed);    // set: kept
  EXPECT_EQ(dest.At(4, 8), kGreen);  // the line cleared it
  EXPECT_EQ(dest.At(20, 4), kGreen); // never set
  DeleteObject(mask);
}

TEST(MaskBlt, WithoutSourceThePatternGoesWhereTheMaskIsSet) {
  TestBitmap dest(32, 16);
  Fill(dest, kRed);
  HBITMAP mask = LeftHalfMask();
  HBRUSH brush = CreateSolidBrush(kBlue);
  HGDIOBJ old = SelectObject(dest.dc, brush);
  ASSERT_TRUE(
      MaskBlt(dest.dc, 0, 0, 32, 16, nullptr, 0, 0, mask, 0, 0, MAKEROP4(PATCOPY, 0x00AA0029u)));
  SelectObject(dest.dc, old);
  EXPECT_EQ(dest.At(3, 3), kBlue);
  EXPECT_EQ(dest.At(20, 3), kRed);
  // A source operation needs a source DC; a colour mask is refused.
  EXPECT_FALSE(MaskBlt(dest.dc, 0, 0, 32, 16, nullptr, 0, 0, mask, 0, 0, kKeepWhereSet));
  HBITMAP colour = CreateBitmap(4, 4, 1, 24, nullptr);
  EXPECT_FALSE(MaskBlt(dest.dc, 0, 0, 4, 4, dest.dc, 0, 0, colour, 0, 0, kKeepWhereSet));
  DeleteObject(colour);
  DeleteObject(brush);
  DeleteObject(mask);
}

TEST(MaskBlt, RecordedMaskAndParallelogramBlitsPlayBackTheSame) {
  TestBitmap source(32, 16);
  Fill(source, kGreen);
  Fill(source, kBlue, RECT{20, 0, 32, 8});
  HBITMAP mask = LeftHalfMask();
  HBRUSH brush = CreateSolidBrush(kYellow);
  auto draw = [&](HDC dc) {
    MaskBlt(dc, 10, 10, 32, 16, source.dc, 0, 0, mask, 0, 0, kKeepWhereSet);
    MaskBlt(dc, 10, 40, 24, 16, source.dc, 4, 0, mask, 2, 0, MAKEROP4(SRCCOPY, 0x00AA0029u));
    HGDIOBJ old = SelectObject(dc, brush);
    MaskBlt(dc, 50, 10, 32, 16, nullptr, 0, 0, mask, 0, 0, MAKEROP4(PATCOPY, 0x00AA0029u));
    SelectObject(dc, old);
    const POINT plain[3] = {{60, 40}, {92, 40}, {60, 56}};
    PlgBlt(dc, plain, source.dc, 0, 0, 32, 16, nullptr, 0, 0);
    const POINT sheared[3] = {{10, 70}, {42, 74}, {14, 86}};
    PlgBlt(dc, sheared, source.dc, 0, 0, 32, 16, mask, 0, 0);
  };
  TestBitmap direct(100, 100);
  Fill(direct, kRed);
  draw(direct.dc);
  EXPECT_EQ(direct.At(12, 12), kRed);   // mask set: kept
  EXPECT_EQ(direct.At(28, 12), kGreen); // mask clear: copied
  EXPECT_EQ(direct.At(12, 42), kGreen);
  EXPECT_EQ(direct.At(55, 12), kYellow);
  EXPECT_EQ(direct.At(70, 12), kRed);
  EXPECT_EQ(direct.At(85, 42), kBlue);
  auto played = PlayedRecording(100, 100, [&](HDC dc) {
    HBRUSH red = CreateSolidBrush(kRed);
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, red);
    DeleteObject(red);
    draw(dc);
  });
  ASSERT_TRUE(played);
  EXPECT_EQ(DifferingPixels(direct, *played), 0u);
  DeleteObject(brush);
  DeleteObject(mask);
}

} // namespace
