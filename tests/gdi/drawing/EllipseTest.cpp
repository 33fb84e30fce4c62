// Axis-aligned ellipses with one-pixel pens: an exactly symmetric outline
// touching the box's first and last pixel rows and columns (right and
// bottom excluded), the brush strictly inside, and a null pen's fill one
// pixel smaller to the right and bottom.
#include "tests/gdi/drawing/RoundTrip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr COLORREF kPen = RGB(200, 0, 0), kBrush = RGB(0, 0, 220);

// The picture as rows of '#' (pen), 'o' (brush) and '.' (untouched).
std::string Picture(const TestBitmap &b, int w, int h) {
  std::string s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      COLORREF c = b.At(x, y);
      s += c == kPen ? '#' : c == kBrush ? 'o' : '.';
    }
    s += '/';
  }
  return s;
}

std::string Draw(int w, int h, bool nullPen) {
  TestBitmap b(w + 2, h + 2);
  HPEN pen = CreatePen(PS_SOLID, 1, kPen);
  HBRUSH brush = CreateSolidBrush(kBrush);
  SelectObject(b.dc, nullPen ? GetStockObject(NULL_PEN) : pen);
  SelectObject(b.dc, brush);
  Ellipse(b.dc, 0, 0, w, h);
  SelectObject(b.dc, GetStockObject(BLACK_PEN));
  SelectObject(b.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
  return Picture(b, w + 1, h + 1);
}

TEST(Ellipse, SmallShapesPixelByPixel) {
  struct Case {
    int w, h;
    bool nullPen;
    const char *picture;
  } cases[] = {
      {5, 5, false, ".###../#ooo#./#ooo#./#ooo#./.###../....../"},
      {4, 4, false, ".##../#oo#./#oo#./.##../...../"},
      {6, 3, false, ".####../#oooo#./.####../......./"},
      {6, 6, true, ".ooo.../ooooo../ooooo../ooooo../.ooo.../......./......./"},
      {1, 1, false, "#./../"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Draw(c.w, c.h, c.nullPen), c.picture) << c.w << "x" << c.h;
}

TEST(Ellipse, LargeOutlinesAreSymmetricThinAndReachTheBox) {
  for (auto [w, h] : {std::pair{37, 23}, {40, 40}, {61, 12}}) {
    TestBitmap b(w, h);
    HPEN pen = CreatePen(PS_SOLID, 0, kPen);
    SelectObject(b.dc, pen);
    SelectObject(b.dc, GetStockObject(NULL_BRUSH));
    Ellipse(b.dc, 0, 0, w, h);
    SelectObject(b.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    bool top = false, bottom = false, left = false, right = false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool on = b.At(x, y) == kPen;
        ASSERT_EQ(on, b.At(w - 1 - x, y) == kPen) << w << "x" << h << " at " << x << "," << y;
        ASSERT_EQ(on, b.At(x, h - 1 - y) == kPen) << w << "x" << h << " at " << x << "," << y;
        top |= on && y == 0, bottom |= on && y == h - 1;
        left |= on && x == 0, right |= on && x == w - 1;
        // Thin: no 2x2 block of outline pixels.
        if (on && x + 1 < w && y + 1 < h) {
          ASSERT_FALSE(b.At(x + 1, y) == kPen && b.At(x, y + 1) == kPen &&
                       b.At(x + 1, y + 1) == kPen)
              << w << "x" << h << " at " << x << "," << y;
        }
      }
    EXPECT_TRUE(top && bottom && left && right) << w << "x" << h;
    // The centre row is crossed exactly twice, the inside untouched.
    int crossings = 0;
    for (int x = 0; x < w; ++x)
      crossings += b.At(x, h / 2) == kPen;
    EXPECT_EQ(crossings, 2) << w << "x" << h;
  }
}

} // namespace
