// Drawing text onto device pixels: placement, alignment, backgrounds,
// clipping, transforms and the one-bit look.
#include "platform/gdi/text/TextRender.h"

#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace ql;

namespace {

LOGFONTW Font(const char *face, LONG height, LONG escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfEscapement = escapement;
  for (int i = 0; face[i]; ++i)
    lf.lfFaceName[i] = char16_t(face[i]);
  return lf;
}

struct Canvas {
  GdiBitmap bitmap;
  Canvas(int w, int h) {
    bitmap.width = w;
    bitmap.height = h;
    bitmap.bitsPerPixel = 24;
    bitmap.stride = GdiBitmap::StrideFor(w, 24);
    bitmap.bits.assign(size_t(bitmap.stride) * h, 0xFF);
  }
  COLORREF At(int x, int y) const {
    const BYTE *p = bitmap.row(y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
  }
  // Bounding box of pixels of one colour (right and bottom exclusive).
  RECT Box(COLORREF c) const {
    RECT r{bitmap.width, bitmap.height, 0, 0};
    for (int y = 0; y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x)
        if (At(x, y) == c) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
  std::set<COLORREF> Colours() const {
    std::set<COLORREF> s;
    for (int y = 0; y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x)
        s.insert(At(x, y));
    return s;
  }
};

std::u32string U(const std::string &s) {
  return std::u32string(s.begin(), s.end());
}

struct Draw {
  std::shared_ptr<RealizedFont> font;
  TextTransform transform;
  TextState state;
  explicit Draw(const LOGFONTW &lf, TextTransform t = {}) : transform(t) {
    font = RealizedFont::Realize(lf, t.ScaleX(), t.ScaleY());
    state.bkMode = TRANSPARENT;
    state.escapement = lf.lfEscapement;
  }
  TextRender Make(const std::u32string &text, UINT options = 0, const INT *dx = nullptr) {
    return TextRender(*font, transform, state, text.data(), text.size(), options, dx);
  }
};

constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

} // namespace

TEST(TextDraw, TopLeftBaselineAndRightAlignment) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  Draw d(Font("Arial", -20));
  const int ascent = d.font->ascent();
  {
    Canvas c(200, 60);
    TextRender r = d.Make(U("HH"));
    r.Draw({&c.bitmap, nullptr}, 10, 10, nullptr);
    RECT ink = c.Box(kInk);
    // 'H' stands on the baseline, ascent below the top of the cell.
    EXPECT_EQ(ink.bottom, 10 + ascent);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + int(r.advanceX()));
    EXPECT_EQ(c.Colours(), (std::set<COLORREF>{kInk, RGB(255, 255, 255)})); // aliased
  }
  {
    Canvas c(200, 60);
    d.state.align = TA_BASELINE | TA_RIGHT;
    TextRender r = d.Make(U("HH"));
    r.Draw({&c.bitmap, nullptr}, 150, 40, nullptr);
    RECT ink = c.Box(kInk);
    EXPECT_EQ(ink.bottom, 40);
    EXPECT_LE(ink.right, 150);
    EXPECT_GE(ink.left, 150 - int(r.advanceX()));
    EXPECT_GT(ink.right, 150 - 4);
  }
}

TEST(TextDraw, OpaqueCellOpaqueRectAndClipping) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  Draw d(Font("Arial", -20));
  d.state.bkMode = OPAQUE;
  d.state.bkColor = kRed;
  {
    Canvas c(200, 60);
    TextRender r = d.Make(U("Hx"));
    r.Draw({&c.bitmap, nullptr}, 10, 5, nullptr);
    RECT cell = c.Box(kRed);
    EXPECT_EQ(cell.left, 10);
    EXPECT_EQ(cell.top, 5);
    EXPECT_EQ(cell.right, 10 + int(r.advanceX()));
    EXPECT_EQ(cell.bottom, 5 + d.font->height());
  }
  {
    // ETO_OPAQUE fills its rectangle (right and bottom excluded); ETO_CLIPPED
    // keeps the glyphs inside it.
    Canvas c(200, 60);
    d.state.bkMode = TRANSPARENT;
    RECT rect{20, 8, 40, 30};
    TextRender r = d.Make(U("WWWW"), ETO_OPAQUE | ETO_CLIPPED);
    r.Draw({&c.bitmap, nullptr}, 15, 5, &rect);
    RECT red = c.Box(kRed), ink = c.Box(kInk);
    EXPECT_EQ(red.left, 20);
    EXPECT_EQ(red.top, 8);
    EXPECT_EQ(red.right, 40);
    EXPECT_EQ(red.bottom, 30);
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 40);
    EXPECT_LE(ink.bottom, 30);
  }
  {
    // The DC's clip region holds the glyphs too.
    Canvas c(200, 60);
    std::vector<RECT> clip = {{0, 0, 30, 60}};
    TextRender r = d.Make(U("WWWW"));
    r.Draw({&c.bitmap, &clip}, 10, 5, nullptr);
    RECT ink = c.Box(kInk);
    EXPECT_LE(ink.right, 30);
    EXPECT_GT(ink.right, 20);
  }
}

TEST(TextDraw, DxArraysPlaceEachGlyph) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  Draw d(Font("Arial", -20));
  Canvas c(200, 60);
  INT dx[] = {50, 50};
  TextRender r = d.Make(U("II"), 0, dx);
  EXPECT_EQ(r.advanceX(), 100);
  r.Draw({&c.bitmap, nullptr}, 10, 5, nullptr);
  // Two stems 50 pixels apart: the ink on one row has two runs.
  int row = 5 + d.font->ascent() - 3, first = -1, second = -1;
  for (int x = 0; x < 200; ++x)
    if (c.At(x, row) == kInk) {
      if (first < 0)
        first = x;
      else if (x - first > 10 && second < 0)
        second = x;
    }
  EXPECT_EQ(second - first, 50);
  // ETO_PDY pairs move the second glyph up, towards the top of the glyphs,
  // and the pen moves up with it (against logical y, which points down).
  Canvas c2(200, 80);
  INT pairs[] = {50, 10, 50, 10};
  TextRender r2 = d.Make(U("II"), ETO_PDY, pairs);
  EXPECT_EQ(r2.advanceY(), -20);
  r2.Draw({&c2.bitmap, nullptr}, 10, 30, nullptr);
  Canvas one(200, 80);
  d.Make(U("I")).Draw({&one.bitmap, nullptr}, 10, 30, nullptr);
  RECT ink = c2.Box(kInk);
  EXPECT_EQ(one.Box(kInk).top - ink.top, 10);
  EXPECT_EQ(ink.bottom, one.Box(kInk).bottom);
  // With logical y pointing up, a positive vertical step goes up the page.
  TextTransform up;
  up.m22 = -1;
  up.dy = 80;
  Draw flipped(Font("Arial", -20), up);
  Canvas c3(200, 80);
  TextRender r3 = flipped.Make(U("II"), ETO_PDY, pairs);
  r3.Draw({&c3.bitmap, nullptr}, 10, 40, nullptr);
  Canvas single(200, 80);
  flipped.Make(U("I")).Draw({&single.bitmap, nullptr}, 10, 40, nullptr);
  EXPECT_EQ(single.Box(kInk).top - c3.Box(kInk).top, 10);
}

TEST(TextDraw, CompatibleModeStaysUprightAdvancedModeFollowsTheAxes) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  // y flipped, as MM_LOMETRIC does: logical y up.
  TextTransform flip;
  flip.m22 = -1;
  flip.dy = 60;
  // 'L': its foot is at the bottom when upright.
  auto footRow = [](const Canvas &c) {
    RECT ink = c.Box(kInk);
    int wideRows = 0, wideAtBottom = 0;
    for (int y = ink.top; y < ink.bottom; ++y) {
      int n = 0;
      for (int x = ink.left; x < ink.right; ++x)
        n += c.At(x, y) == kInk;
      if (n > (ink.right - ink.left) / 2) {
        ++wideRows;
        wideAtBottom += y > (ink.top + ink.bottom) / 2;
      }
    }
    return wideRows > 0 && wideAtBottom == wideRows;
  };
  {
    Draw d(Font("Arial", -30), flip);
    d.state.align = TA_BASELINE;
    Canvas c(100, 100);
    d.Make(U("L")).Draw({&c.bitmap, nullptr}, 10, 20, nullptr);
    EXPECT_TRUE(footRow(c));
    EXPECT_EQ(c.Box(kInk).bottom, 40); // baseline at device y 60 - 20
  }
  {
    flip.graphicsMode = GM_ADVANCED;
    Draw d(Font("Arial", -30), flip);
    d.state.align = TA_BASELINE;
    Canvas c(100, 100);
    d.Make(U("L")).Draw({&c.bitmap, nullptr}, 10, 20, nullptr);
    EXPECT_FALSE(footRow(c)); // mirrored: the foot is on top
    EXPECT_EQ(c.Box(kInk).top, 40);
  }
}

TEST(TextDraw, EscapementTurnsTheBaseline) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  Draw d(Font("Arial", -20, 900));
  d.state.align = TA_BASELINE;
  Canvas c(100, 200);
  TextRender r = d.Make(U("HHHHH"));
  r.Draw({&c.bitmap, nullptr}, 50, 180, nullptr);
  RECT ink = c.Box(kInk);
  // Written upwards from the reference point, glyphs to its left.
  EXPECT_GT(ink.bottom - ink.top, 3 * (ink.right - ink.left));
  EXPECT_LE(ink.bottom, 181);
  EXPECT_LE(ink.right, 51);
  EXPECT_NEAR(ink.bottom - ink.top, r.advanceX(), 4);
}

TEST(TextDraw, UnderlineAndStrikeOutSpanTheText) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  LOGFONTW lf = Font("Arial", -20);
  lf.lfUnderline = 1;
  lf.lfStrikeOut = 1;
  Draw d(lf);
  d.state.align = TA_BASELINE;
  d.state.textColor = kRed;
  Canvas c(200, 60);
  TextRender r = d.Make(U("ace"));
  r.Draw({&c.bitmap, nullptr}, 10, 30, nullptr);
  // Arial's underline starts 67/2048 em below the baseline: one row at 20 pixels.
  std::vector<int> rows;
  for (int y = 0; y < 60; ++y) {
    bool all = true;
    for (int x = 10; x < 10 + int(r.advanceX()); ++x)
      all = all && c.At(x, y) == kRed;
    if (all)
      rows.push_back(y);
  }
  // Strike-out 530/2048 em up (5 rows above the baseline row), 102 units thick (1 row).
  EXPECT_EQ(rows, (std::vector<int>{25, 31}));
}

TEST(TextDraw, JustificationAndCharacterExtraWidenTheMeasure) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  auto font = RealizedFont::Realize(Font("Arial", -16));
  std::u32string text = U("a b c");
  TextState plain;
  int base = 0;
  for (int a : DeviceAdvances(*font, text.data(), text.size(), plain, 1.0))
    base += a;
  TextState justified;
  justified.breakExtra = 7;
  justified.breakCount = 2;
  justified.charExtra = 1;
  int wide = 0;
  for (int a : DeviceAdvances(*font, text.data(), text.size(), justified, 1.0))
    wide += a;
  EXPECT_EQ(wide, base + 7 + 5);
}

TEST(TextDraw, BadSurfacesAndHugeFontsAreSafe) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  Draw d(Font("Arial", -20));
  TextRender r = d.Make(U("abc"));
  r.Draw({nullptr, nullptr}, 0, 0, nullptr);
  GdiBitmap tiny; // no pixels
  r.Draw({&tiny, nullptr}, 0, 0, nullptr);
  Canvas c(20, 20);
  r.Draw({&c.bitmap, nullptr}, -1e9, 1e9, nullptr);
  r.Draw({&c.bitmap, nullptr}, -5, -5, nullptr);
  Draw big(Font("Arial", -100000));
  big.Make(U("W")).Draw({&c.bitmap, nullptr}, 0, 0, nullptr);
  // Large glyphs are drawn without being kept: both draw the same pixels.
  Draw poster(Font("Arial", -1500));
  poster.state.align = TA_BASELINE;
  Canvas p1(300, 300), p2(300, 300);
  poster.Make(U("II")).Draw({&p1.bitmap, nullptr}, -50, 250, nullptr);
  poster.Make(U("II")).Draw({&p2.bitmap, nullptr}, -50, 250, nullptr);
  EXPECT_EQ(p1.bitmap.bits, p2.bitmap.bits);
  EXPECT_EQ(p1.Colours().size(), 2u);
  SUCCEED();
}

TEST(TextDraw, OpaqueBoxFillsTheClippedPixelsOnly) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  Draw d(Font("Arial", -20));
  d.state.bkMode = TRANSPARENT;
  d.state.bkColor = kRed;
  // Two clip rectangles that meet the box on two sides; the bitmap's own
  // edge cuts the box as well.
  Canvas c(60, 40);
  std::vector<RECT> clip = {{0, 0, 25, 40}, {25, 20, 60, 40}};
  RECT rect{10, 5, 70, 30};
  TextRender r = d.Make(U(""), ETO_OPAQUE);
  r.Draw({&c.bitmap, &clip}, 10, 5, &rect);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool inBox = x >= 10 && y >= 5 && y < 30;
      const bool inClip = x < 25 || y >= 20;
      EXPECT_EQ(c.At(x, y) == kRed, inBox && inClip) << x << "," << y;
    }
}
