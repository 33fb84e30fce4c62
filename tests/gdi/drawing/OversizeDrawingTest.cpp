// Geometry far larger than the surface: gradients, stretched bitmaps and
// clip paths reaching millions of pixels beyond a small bitmap paint what
// lands on it, directly and played from a metafile alike.
#include "tests/gdi/drawing/RoundTrip.h"
#include "tests/support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 64;

bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
         std::abs(GetBValue(a) - GetBValue(b)) <= 2;
}

// Every pixel of the bitmap in a colour near ink.
bool AllNear(const TestBitmap &b, COLORREF ink) {
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (!Near(b.At(x, y), ink))
        return false;
  return true;
}

// Draws on a bitmap directly and through a metafile; both must agree.
void ExpectOnBoth(const std::function<void(HDC)> &draw,
                  const std::function<void(const TestBitmap &)> &check) {
  TestBitmap direct(kSide, kSide);
  draw(direct.dc);
  check(direct);
  std::unique_ptr<TestBitmap> played = PlayedRecording(kSide, kSide, draw);
  ASSERT_NE(played, nullptr);
  check(*played);
  EXPECT_EQ(DifferingPixels(direct, *played), 0u);
}

TEST(OversizeDrawing, GradientsFarBeyondTheSurfacePaintItsPixels) {
  // A triangle over +-2,000,000: red and green above, blue far below. The
  // small bitmap near its centre sees a quarter red, a quarter green and
  // half blue.
  ExpectOnBoth(
      [](HDC dc) {
        TRIVERTEX v[3] = {{-2000000, -2000000, 0xFF00, 0, 0, 0},
                          {2000000, -2000000, 0, 0xFF00, 0, 0},
                          {0, 2000000, 0, 0, 0xFF00, 0}};
        GRADIENT_TRIANGLE t{0, 1, 2};
        GradientFill(dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE);
      },
      [](const TestBitmap &b) { EXPECT_TRUE(AllNear(b, RGB(63, 63, 127))); });
  // A horizontal rectangle gradient over the same width: the middle column
  // is half way from black to white; a clip keeps its part.
  ExpectOnBoth(
      [](HDC dc) {
        TRIVERTEX v[2] = {{-2000000, 0, 0, 0, 0, 0}, {2000000, kSide, 0xFF00, 0xFF00, 0xFF00, 0}};
        GRADIENT_RECT r{0, 1};
        IntersectClipRect(dc, 0, 0, kSide / 2, kSide);
        GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H);
      },
      [](const TestBitmap &b) {
        EXPECT_TRUE(Near(b.At(0, 0), RGB(127, 127, 127)));
        EXPECT_TRUE(Near(b.At(kSide / 2 - 1, kSide - 1), RGB(127, 127, 127)));
        EXPECT_EQ(b.At(kSide / 2, 0), RGB(255, 255, 255));
      });
}

TEST(OversizeDrawing, TinyBitmapStretchedToTheLargestSizeShowsItsCorner) {
  // A 2x2 DIB: top row red, blue; bottom row green, black.
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  const BYTE bits[16] = {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0, 0,
                         0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0, 0};
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    SCOPED_TRACE(mode);
    ExpectOnBoth(
        [&](HDC dc) {
          SetStretchBltMode(dc, mode);
          StretchDIBits(dc, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS,
                        SRCCOPY);
        },
        [](const TestBitmap &b) { EXPECT_TRUE(AllNear(b, RGB(255, 0, 0))); });
    // Mirrored: the destination runs from the right edge far to the left,
    // so the bitmap sees the end of the mirrored picture, its left column.
    ExpectOnBoth(
        [&](HDC dc) {
          SetStretchBltMode(dc, mode);
          StretchDIBits(dc, kSide - 1, 0, -0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 2, 2, bits, &info,
                        DIB_RGB_COLORS, SRCCOPY);
        },
        [](const TestBitmap &b) { EXPECT_TRUE(Near(b.At(0, 0), RGB(255, 0, 0))); });
  }
}

TEST(OversizeDrawing, ZigzagClipPathOverMillionsOfRowsClipsTheSurface) {
  // A polygon from x = -1,000,000 to a right edge that zigzags between
  // x = 24 and x = 40 every 8 rows, over rows -80,000 to 80,000.
  auto draw = [](HDC dc) {
    std::vector<POINT> points{{-1000000, -80000}};
    for (LONG y = -80000; y <= 80000; y += 8)
      points.push_back(POINT{(y / 8) % 2 == 0 ? 24 : 40, y});
    points.push_back(POINT{-1000000, 80000});
    BeginPath(dc);
    Polygon(dc, points.data(), int(points.size()));
    EndPath(dc);
    SelectClipPath(dc, RGN_COPY);
    PatBlt(dc, 0, 0, kSide, kSide, BLACKNESS);
  };
  ExpectOnBoth(draw, [](const TestBitmap &b) {
    for (int y = 0; y < kSide; ++y) {
      EXPECT_EQ(b.At(0, y), RGB(0, 0, 0));
      EXPECT_EQ(b.At(23, y), RGB(0, 0, 0));
      EXPECT_EQ(b.At(41, y), RGB(255, 255, 255));
      EXPECT_EQ(b.At(kSide - 1, y), RGB(255, 255, 255));
    }
  });
  // The clip that stays behind holds the surface's part of the path only.
  TestBitmap b(kSide, kSide);
  draw(b.dc);
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetClipRgn(b.dc, clip), 1);
  RECT box{};
  GetRgnBox(clip, &box);
  EXPECT_GE(box.left, 0);
  EXPECT_GE(box.top, 0);
  EXPECT_LE(box.right, kSide);
  EXPECT_LE(box.bottom, kSide);
  DeleteObject(clip);
}

} // namespace

#if QL_MEMORY_LIMITS
namespace {

// 300,001 points of Bezier curves scattered over an A4 page at 300 dpi.
std::vector<POINT> ScatteredCurves() {
  std::vector<POINT> points(300001);
  unsigned seed = 12345;
  for (POINT &p : points) {
    seed = seed * 1103515245 + 12345;
    p.x = LONG((seed >> 8) % 2480);
    seed = seed * 1103515245 + 12345;
    p.y = LONG((seed >> 8) % 3508);
  }
  return points;
}

} // namespace

// A call of very many curves is flattened into a bounded outline: recorded
// as a printer records it and played onto a page, it keeps within a
// quarter of a gigabyte.
TEST(OversizeDrawing, ManyCurvesFlattenIntoABoundedOutline) {
  EXPECT_TRUE(RunsWithin(256, [] {
    const std::vector<POINT> points = ScatteredCurves();
    HDC ref = ql::CreateDeviceDc(SIZE{2480, 3508}, SIZE{210, 297});
    const RECT frame{0, 0, 21000, 29700};
    HDC rec = CreateEnhMetaFileA(ref, nullptr, &frame, nullptr);
    DeleteDC(ref);
    const bool drawn = PolyBezier(rec, points.data(), DWORD(points.size())) != FALSE;
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    TestBitmap page(300, 424);
    RECT all{0, 0, 300, 424};
    const bool played = emf && PlayEnhMetaFile(page.dc, emf, &all);
    DeleteEnhMetaFile(emf);
    return drawn && played && page.At(150, 212) != RGB(255, 255, 255);
  }));
}
#endif
