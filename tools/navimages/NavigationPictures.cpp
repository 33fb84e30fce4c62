/*
 * Draws each navigation picture pixel by pixel into a 24-bit bitmap and saves it as a GIF. Small
 * helpers (a clipped pixel write, a rectangle fill, a colour blend, a gradient, arrows and a bar)
 * are combined by one draw function per picture. NavigationPictures pairs each file name with its
 * size and draw function in a table built once on first call. WriteNavigationPictures walks that
 * table: it sets the pixel format, sizes a bitmap, draws into it, then converts it with an octree
 * palette and saves it. The draw functions rely on that pixel format being set before they run.
 */
#include "tools/navimages/NavigationPictures.h"

#include "engine/gif/GIFImage.h"
#include "platform/vcl/graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct TRgb {
  std::uint8_t r, g, b;
};

constexpr TRgb BarTop{70, 96, 150};
constexpr TRgb BarBottom{30, 48, 96};
constexpr TRgb ButtonFace{236, 240, 248};
constexpr TRgb ButtonEdge{60, 80, 130};
constexpr TRgb Mark{30, 48, 96};
constexpr TRgb White{255, 255, 255};

// Points outside the bitmap are dropped silently, so shapes may run past the edges; each pixel of
// a 24-bit scan line is three bytes in blue, green, red order.
void Put(TBitmap &b, int x, int y, TRgb c) {
  if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height())
    return;
  auto *row = static_cast<std::uint8_t *>(b.ScanLine(y));
  row[x * 3] = c.b;
  row[x * 3 + 1] = c.g;
  row[x * 3 + 2] = c.r;
}

void Fill(TBitmap &b, int x0, int y0, int x1, int y1, TRgb c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      Put(b, x, y, c);
}

// Blends per channel, with t 0 giving a and 1 giving c; e.g. Mix(BarBottom, White, 0.5) rounds
// 142.5, 151.5, 175.5 to 143, 152, 176.
TRgb Mix(TRgb a, TRgb c, double t) {
  auto m = [t](std::uint8_t p, std::uint8_t q) {
    return std::uint8_t(std::lround(p + (q - p) * t));
  };
  return {m(a.r, c.r), m(a.g, c.g), m(a.b, c.b)};
}

// A vertical gradient, the look of the bar.
void Gradient(TBitmap &b, TRgb top, TRgb bottom) {
  int h = b.Height();
  // Row y gets t = y / (h - 1), so the last row is exactly bottom; a one-row bitmap gets top.
  for (int y = 0; y < h; ++y)
    Fill(b, 0, y, b.Width(), y + 1, Mix(top, bottom, h > 1 ? double(y) / (h - 1) : 0));
}

// A light button with a dark edge.
void Button(TBitmap &b) {
  Fill(b, 0, 0, b.Width(), b.Height(), ButtonFace);
  for (int x = 0; x < b.Width(); ++x) {
    Put(b, x, 0, ButtonEdge);
    Put(b, x, b.Height() - 1, ButtonEdge);
  }
  for (int y = 0; y < b.Height(); ++y) {
    Put(b, 0, y, ButtonEdge);
    Put(b, b.Width() - 1, y, ButtonEdge);
  }
}

// A filled triangle pointing left (dir -1) or right (dir 1) with its tip at
// x, centred on row cy, half-height h.
void Arrow(TBitmap &b, int x, int cy, int h, int dir) {
  // Column i steps away from the tip and spans rows cy - i to cy + i; e.g. Arrow(b, 4, 6, 4, -1)
  // fills columns 4 to 8 and is nine rows tall at column 8.
  for (int i = 0; i <= h; ++i)
    for (int y = cy - i; y <= cy + i; ++y)
      Put(b, x - dir * i, y, Mark);
}

// A filled triangle pointing up with its tip at (cx, y).
void ArrowUp(TBitmap &b, int cx, int y, int h) {
  for (int i = 0; i <= h; ++i)
    for (int x = cx - i; x <= cx + i; ++x)
      Put(b, x, y + i, Mark);
}

void Bar(TBitmap &b, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) {
    Put(b, x, y, Mark);
    Put(b, x + 1, y, Mark);
  }
}

void DrawStart(TBitmap &b) {
  Button(b);
  Bar(b, 4, 3, 10);
  Arrow(b, 4, 6, 4, -1);
  Arrow(b, 9, 6, 4, -1);
}

void DrawEnd(TBitmap &b) {
  Button(b);
  Arrow(b, 9, 6, 4, 1);
  Arrow(b, 14, 6, 4, 1);
  Bar(b, 13, 3, 10);
}

void DrawBack(TBitmap &b) {
  Button(b);
  Arrow(b, 4, 6, 4, -1);
}

void DrawForward(TBitmap &b) {
  Button(b);
  Arrow(b, 9, 6, 4, 1);
}

void DrawTop(TBitmap &b) {
  Button(b);
  ArrowUp(b, 6, 3, 4);
  Fill(b, 5, 8, 8, 11, Mark);
}

void DrawNavBar(TBitmap &b) {
  Gradient(b, BarTop, BarBottom);
  Fill(b, 0, b.Height() - 3, b.Width(), b.Height(), Mix(BarBottom, White, 0.5));
}

void DrawNavBarEnd(TBitmap &b) {
  Gradient(b, BarTop, BarBottom);
  // A rounded end: the corner pixels fade into the page.
  for (int y = 0; y < b.Height(); ++y) {
    // d runs from 1 on the top and bottom rows to 0 in the middle; for the 37-row, 12-wide end,
    // row 0 cuts 10 pixels and row 9 (d = 0.5) cuts lround(2.5) = 3.
    double d = std::abs(y - (b.Height() - 1) / 2.0) / ((b.Height() - 1) / 2.0);
    int cut = int(std::lround(d * d * (b.Width() - 2)));
    Fill(b, b.Width() - cut, y, b.Width(), y + 1, White);
  }
}

void DrawHome(TBitmap &b) {
  Button(b);
  int cx = b.Width() / 2;
  ArrowUp(b, cx, 2, 5);
  // The roof reaches row 7 and is 11 pixels wide there; the body covers columns cx - 4 to cx + 4
  // on rows 7 to 11, and the door takes columns cx - 1 to cx + 1 back out of rows 9 to 11.
  Fill(b, cx - 4, 7, cx + 5, 12, Mark);
  Fill(b, cx - 1, 9, cx + 2, 12, ButtonFace);
}

void DrawContents(TBitmap &b) {
  Button(b);
  for (int line = 0; line < 3; ++line) {
    int y = 3 + line * 3;
    Fill(b, 3, y, 5, y + 2, Mark);
    Fill(b, 6, y, b.Width() - 3, y + 2, Mark);
  }
}

void DrawSmallLogo(TBitmap &b) {
  Gradient(b, White, Mix(White, BarTop, 0.25));
  // A ring with a tail, the product's initial, and three bars beside it.
  const double cx = 22, cy = 22, r = 15;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < 46; ++x) {
      double d = std::hypot(x - cx, y - cy);
      if (d >= r - 4 && d <= r)
        Put(b, x, y, BarBottom);
    }
  for (int i = 0; i < 9; ++i)
    Fill(b, 27 + i, 27 + i, 31 + i, 29 + i, BarBottom);
  for (int i = 0; i < 3; ++i)
    Fill(b, 50, 10 + i * 10, 50 + 60 - i * 15, 16 + i * 10, Mix(BarTop, BarBottom, i / 2.0));
}

} // namespace

const std::vector<TNavigationPicture> &NavigationPictures() {
  // Built on the first call and shared by every later call.
  static const std::vector<TNavigationPicture> pictures = {
      {"Contents.gif", 18, 14, &DrawContents},
      {"Home.gif", 18, 14, &DrawHome},
      {"SmallLogo.gif", 118, 46, &DrawSmallLogo},
      {"Start.gif", 18, 14, &DrawStart},
      {"End.gif", 18, 14, &DrawEnd},
      {"Back.gif", 14, 14, &DrawBack},
      {"Forward.gif", 14, 14, &DrawForward},
      {"Top.gif", 14, 14, &DrawTop},
      {"NavBar.gif", 800, 37, &DrawNavBar},
      {"NavBarEnd.gif", 12, 37, &DrawNavBarEnd}};
  return pictures;
}

void WriteNavigationPictures(const std::string &folder) {
  for (const TNavigationPicture &p : NavigationPictures()) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(p.Width, p.Height);
    p.Draw(bitmap);
    TGIFImage gif;
    gif.ReductionMethod = OctreePalette;
    gif.Assign(&bitmap);
    gif.SaveToFile(folder + p.FileName);
  }
}
