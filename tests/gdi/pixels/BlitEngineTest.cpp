// Raster operations, stretch modes, mirroring, clipping and the special
// blits on device pixels.
#include "platform/gdi/GdiBitmaps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Allocates a 24-bit bitmap and writes the fill colour into every pixel one at a time. It returns
// a unique_ptr so the tests can bind a GdiBitmap reference to it while the pointer keeps
// ownership.
std::unique_ptr<GdiBitmap> Surface(int w, int h, std::uint32_t fill) {
  auto b = std::make_unique<GdiBitmap>();
  ql::AllocateBitmap(*b, w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ql::WritePixel(*b, x, y, fill);
  return b;
}

// Builds a one-row source whose width is the number of listed values, so px holds exactly width *
// height entries.
ql::Pixels32 Row(std::initializer_list<std::uint32_t> px) {
  ql::Pixels32 p;
  p.width = int(px.size());
  p.height = 1;
  p.px = px;
  return p;
}

// Only the raster operation and a solid pattern colour are set; every other BlitOp field keeps its
// default.
ql::BlitOp SolidOp(DWORD rop, std::uint32_t color) {
  ql::BlitOp op;
  op.rop = rop;
  op.pattern.kind = ql::BlitPattern::Solid;
  op.pattern.color = color;
  return op;
}

// The arguments are index, D, S and P in that order. Each bit column of 0xAA, 0xCC and 0xF0 is a
// different one of the eight (P, S, D) combinations, so the result byte reproduces the truth
// table. For example, SRCCOPY's index 0xCC returns S, which is 0xCC.
TEST(Rop, EveryTernaryOperationMatchesItsIndex) {
  // With P = F0, S = CC, D = AA every operation yields its own index byte.
  for (int rop = 0; rop < 256; ++rop)
    EXPECT_EQ(ql::Rop3(BYTE(rop), 0xAA, 0xCC, 0xF0) & 0xFF, std::uint32_t(rop)) << rop;
  // These take the 8-bit index from Rop3Index, not the full DWORD raster code.
  EXPECT_TRUE(ql::RopUsesSource(ql::Rop3Index(SRCCOPY)));
  EXPECT_FALSE(ql::RopUsesSource(ql::Rop3Index(PATCOPY)));
  EXPECT_FALSE(ql::RopUsesPattern(ql::Rop3Index(SRCAND)));
  EXPECT_FALSE(ql::RopUsesSource(ql::Rop3Index(DSTINVERT)));
}

TEST(Rop, WellKnownOperationsOnPixels) {
  // The results are masked to 24 bits because DSTINVERT and NOTSRCCOPY set the unused top byte.
  // For example, SRCAND gives 0x336699 & 0xF0F0F0 = 0x306090.
  const std::uint32_t d = 0x00F0F0F0, s = 0x00336699, p = 0x00FF0000;
  struct Case {
    DWORD rop;
    std::uint32_t expected;
  } cases[] = {
      {PATCOPY, p},
      {SRCCOPY, s},
      {SRCAND, s & d},
      {SRCPAINT, s | d},
      {SRCINVERT, s ^ d},
      {DSTINVERT, ~d},
      {BLACKNESS, 0},
      {WHITENESS, 0xFFFFFF},
      {NOTSRCCOPY, ~s},
      {MERGECOPY, p & s},
      {PATINVERT, p ^ d},
      {0x00960000, d ^ s ^ p}, // a generic ternary one: DPSxx
      {0x00B80000, (p & ~s) | (d & s)},
  };
  // Each case gets a fresh 2x1 destination of d and a two-pixel source of s. Only pixel 1 is
  // checked, so a one-pixel offset in either direction would show.
  for (const Case &c : cases) {
    auto bp = Surface(2, 1, d);
    GdiBitmap &b = *bp;
    ql::BlitSurface surface{&b};
    ql::Pixels32 src = Row({s, s});
    ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 2, 1, &src, 0, 0, 2, 1, SolidOp(c.rop, p)));
    EXPECT_EQ(ql::ReadPixel(b, 1, 0), c.expected & 0xFFFFFF) << std::hex << c.rop;
  }
}

TEST(Rop, SourcelessPatCopyFillsOnlyTheClip) {
  auto bp = Surface(6, 4, 0xFFFFFF);
  GdiBitmap &b = *bp;
  // The painted pixels are exactly those inside the two rectangles. (1,1)-(3,3) gives x 1..2 on
  // rows 1..2. (4,0)-(9,1) reaches past the 6-pixel width and is cut to x 4..5 on row 0.
  ql::BlitSurface surface{&b, true, {RECT{1, 1, 3, 3}, RECT{4, 0, 9, 1}}};
  // The destination rectangle covers far more than the bitmap, so only the clip limits what is
  // painted.
  ASSERT_TRUE(ql::StretchBlitDevice(surface, -2, -2, 20, 20, nullptr, 0, 0, 0, 0,
                                    SolidOp(PATCOPY, 0x00C0C0C0)));
  std::string rows;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x)
      rows += ql::ReadPixel(b, x, y) == 0xC0C0C0 ? '#' : '.';
    rows += '/';
  }
  EXPECT_EQ(rows, "....##/.##.../.##.../....../");
  // A ROP that needs a source fails without one; a null brush paints nothing.
  EXPECT_FALSE(
      ql::StretchBlitDevice(surface, 0, 0, 2, 2, nullptr, 0, 0, 0, 0, SolidOp(SRCCOPY, 0)));
  // The default BlitOp pattern acts as a null brush. PATCOPY still reports success, but the bits
  // stay equal to the copy taken before.
  ql::BlitOp nullBrush;
  nullBrush.rop = PATCOPY;
  const auto before = b.bits;
  EXPECT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 6, 4, nullptr, 0, 0, 0, 0, nullBrush));
  EXPECT_EQ(b.bits, before);
}

// Shrinking eight pixels to two merges spans of four: K W W W and W K K K. AND of each span gives
// K, OR gives W, and averaging gives 3/4 and 1/4 of 255, which are 0xBF and 0x40.
TEST(Stretch, ModesMergeShrunkPixelsDifferently) {
  const std::uint32_t K = 0x000000, W = 0xFFFFFF;
  ql::Pixels32 src = Row({K, W, W, W, W, K, K, K});
  struct Case {
    int mode;
    std::uint32_t first, second;
  } cases[] = {
      {BLACKONWHITE, K, K},           // AND: black wins
      {WHITEONBLACK, W, W},           // OR: white wins
      {COLORONCOLOR, W, K},           // drops: the centre pixel of each span
      {HALFTONE, 0xBFBFBF, 0x404040}, // averages
  };
  for (const Case &c : cases) {
    // The odd fill colour makes any pixel the blit failed to write miss every expected value.
    auto bp = Surface(2, 1, 0x123456);
    GdiBitmap &b = *bp;
    ql::BlitSurface surface{&b};
    ql::BlitOp op;
    op.stretchMode = c.mode;
    ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 2, 1, &src, 0, 0, 8, 1, op));
    EXPECT_EQ(ql::ReadPixel(b, 0, 0), c.first) << c.mode;
    EXPECT_EQ(ql::ReadPixel(b, 1, 0), c.second) << c.mode;
  }
}

// In the enlargement, destination centres fall at source x 0.25, 0.75, 1.25 and 1.75. The outer
// two lie beyond the source centres at 0.5 and 1.5 and take the edge colour. The inner two lie a
// quarter and three quarters of the way, giving 0x40 and 0xBF. The reduction averages pairs: K
// with W gives 0x80, and two blues give 0xFF.
TEST(Stretch, HalftoneInterpolatesEnlargementsAndAveragesReductions) {
  const std::uint32_t K = 0x000000, W = 0xFFFFFF;
  struct Case {
    const char *name;
    ql::Pixels32 src;
    int width, mode;
    std::vector<std::uint32_t> want;
  } cases[] = {
      // Linear between pixel centres, edges held.
      {"enlarge", Row({K, W}), 4, HALFTONE, {K, 0x404040, 0xBFBFBF, W}},
      {"enlarge mirrored", Row({K, W}), -4, HALFTONE, {W, 0xBFBFBF, 0x404040, K}},
      {"one to one", Row({K, W, 0x102030}), 3, HALFTONE, {K, W, 0x102030}},
      {"reduce", Row({K, W, K, W, 0x0000FF, 0x0000FF}), 3, HALFTONE, {0x808080, 0x808080, 0xFF}},
      // The other modes still enlarge by repeating pixels.
      {"colour on colour", Row({K, W}), 4, COLORONCOLOR, {K, K, W, W}},
  };
  for (const Case &c : cases) {
    // With a negative width the destination x is the right edge n, so the mirrored span still
    // covers pixels 0..n-1.
    const int n = std::abs(c.width);
    auto bp = Surface(n, 1, 0x123456);
    ql::BlitSurface surface{bp.get()};
    ql::BlitOp op;
    op.stretchMode = c.mode;
    ASSERT_TRUE(ql::StretchBlitDevice(surface, c.width < 0 ? n : 0, 0, c.width, 1, &c.src, 0, 0,
                                      c.src.width, 1, op));
    for (int x = 0; x < n; ++x)
      EXPECT_EQ(ql::ReadPixel(*bp, x, 0), c.want[size_t(x)]) << c.name << " x=" << x;
  }
  // Two dimensions: a 2x2 checker enlarged 4x4 blends between its pixels.
  ql::Pixels32 checker;
  checker.width = checker.height = 2;
  checker.px = {K, W, W, K};
  auto bp = Surface(4, 4, 0x123456);
  ql::BlitSurface surface{bp.get()};
  ql::BlitOp op;
  op.stretchMode = HALFTONE;
  ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 4, 4, &checker, 0, 0, 2, 2, op));
  // The corner pixels lie outside the square of source centres and keep their nearest source
  // colour. Pixel (1,1) gets 0.375 of white, and 0.375 * 255 rounds to 0x60.
  EXPECT_EQ(ql::ReadPixel(*bp, 0, 0), K);
  EXPECT_EQ(ql::ReadPixel(*bp, 3, 0), W);
  EXPECT_EQ(ql::ReadPixel(*bp, 1, 1), 0x606060u); // .75*.75 K + .25*.25 K + 2 * .75*.25 W
  EXPECT_EQ(ql::ReadPixel(*bp, 3, 3), K);
}

TEST(Stretch, EnlargesMirrorsAndSkipsOutsideSource) {
  ql::Pixels32 src = Row({0x0000FF, 0x00FF00});
  auto bp = Surface(4, 1, 0);
  GdiBitmap &b = *bp;
  ql::BlitSurface surface{&b};
  ql::BlitOp op;
  // Doubling two pixels to four repeats each one, so x 1 is still the first colour and x 2 the
  // second.
  ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 4, 1, &src, 0, 0, 2, 1, op));
  EXPECT_EQ(ql::ReadPixel(b, 1, 0), 0x0000FFu);
  EXPECT_EQ(ql::ReadPixel(b, 2, 0), 0x00FF00u);
  // Negative destination width mirrors.
  ASSERT_TRUE(ql::StretchBlitDevice(surface, 4, 0, -4, 1, &src, 0, 0, 2, 1, op));
  EXPECT_EQ(ql::ReadPixel(b, 0, 0), 0x00FF00u);
  EXPECT_EQ(ql::ReadPixel(b, 3, 0), 0x0000FFu);
  // Source rectangle reaching past the source: those pixels stay.
  auto cp = Surface(4, 1, 0x777777);
  GdiBitmap &c = *cp;
  ql::BlitSurface s2{&c};
  // The source rectangle is four wide over a two-pixel source at 1:1. Destination x 2..3 map
  // outside the source and keep 0x777777.
  ASSERT_TRUE(ql::StretchBlitDevice(s2, 0, 0, 4, 1, &src, 0, 0, 4, 1, op));
  EXPECT_EQ(ql::ReadPixel(c, 1, 0), 0x00FF00u);
  EXPECT_EQ(ql::ReadPixel(c, 2, 0), 0x777777u);
}

TEST(Blit, MaskTransparentAlphaAndAffine) {
  const std::uint32_t R = 0xFF0000, G = 0x00FF00;
  ql::Pixels32 src = Row({R, G, R});
  // MASKBLT: mask 1 -> foreground (SRCCOPY), 0 -> background (DSTINVERT).
  {
    auto bp = Surface(3, 1, 0x0F0F0F);
    GdiBitmap &b = *bp;
    ql::BlitSurface surface{&b};
    ql::Pixels32 mask = Row({0xFFFFFF, 0, 0xFFFFFF});
    ql::BlitOp op;
    op.rop = MAKEROP4(SRCCOPY, DSTINVERT);
    op.mask = &mask;
    // The middle pixel has mask 0, so DSTINVERT turns 0x0F0F0F into 0xF0F0F0. The two outer pixels
    // are copied from the source.
    ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 3, 1, &src, 0, 0, 3, 1, op));
    EXPECT_EQ(ql::ReadPixel(b, 0, 0), R);
    EXPECT_EQ(ql::ReadPixel(b, 1, 0), 0xF0F0F0u);
    EXPECT_EQ(ql::ReadPixel(b, 2, 0), R);
  }
  // TRANSPARENTBLT: the key colour is not drawn.
  {
    auto bp = Surface(3, 1, 0x010101);
    GdiBitmap &b = *bp;
    ql::BlitSurface surface{&b};
    ql::BlitOp op;
    op.kind = ql::BlitOp::Transparent;
    op.transparentKey = R;
    // Pixel 0 matches the key and keeps the destination 0x010101, while the green pixel is drawn.
    ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 3, 1, &src, 0, 0, 3, 1, op));
    EXPECT_EQ(ql::ReadPixel(b, 0, 0), 0x010101u);
    EXPECT_EQ(ql::ReadPixel(b, 1, 0), G);
  }
  // ALPHABLEND: constant alpha, then premultiplied per-pixel alpha.
  {
    auto bp = Surface(1, 1, 0x000000);
    GdiBitmap &b = *bp;
    ql::BlitSurface surface{&b};
    ql::Pixels32 white = Row({0x00FFFFFF});
    ql::BlitOp op;
    op.kind = ql::BlitOp::Alpha;
    op.blend.SourceConstantAlpha = 128;
    // With constant alpha 128, white over black gives 255 * 128 / 255 = 0x80 per channel.
    ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 1, 1, &white, 0, 0, 1, 1, op));
    EXPECT_EQ(ql::ReadPixel(b, 0, 0), 0x808080u);
    auto cp = Surface(1, 1, 0xFFFFFF);
    GdiBitmap &c = *cp;
    ql::BlitSurface s2{&c};
    ql::Pixels32 halfBlack = Row({0x80000000}); // alpha 128, premultiplied black
    halfBlack.hasAlpha = true;
    // Constant alpha goes back to 255 so only the per-pixel alpha applies. Premultiplied black at
    // alpha 128 leaves 255 * 127 / 255 = 0x7F of the white destination.
    op.blend.SourceConstantAlpha = 255;
    op.blend.AlphaFormat = AC_SRC_ALPHA;
    ASSERT_TRUE(ql::StretchBlitDevice(s2, 0, 0, 1, 1, &halfBlack, 0, 0, 1, 1, op));
    EXPECT_EQ(ql::ReadPixel(c, 0, 0), 0x7F7F7Fu);
  }
  // PLGBLT-like affine: a 90-degree turn of a 3x1 source into a 1x3 column.
  {
    auto bp = Surface(3, 3, 0);
    GdiBitmap &b = *bp;
    ql::BlitSurface surface{&b};
    const double m[6] = {0, 1, -1, 0, 2, 0}; // (u, v) -> (2 - v, u)
    ql::BlitOp op;
    // The source row, with v from 0 to 1, lands at x from 2 down to 1, so it fills column 1.
    // Source pixel u lands on row u, and column 0 stays at the black fill.
    ASSERT_TRUE(ql::AffineBlitDevice(surface, m, src, 0, 0, 3, 1, op));
    EXPECT_EQ(ql::ReadPixel(b, 1, 0), R);
    EXPECT_EQ(ql::ReadPixel(b, 1, 1), G);
    EXPECT_EQ(ql::ReadPixel(b, 1, 2), R);
    EXPECT_EQ(ql::ReadPixel(b, 0, 1), 0u);
  }
}

TEST(Blit, HatchedAndPatternBrushesTileFromTheOrigin) {
  GdiBrush brush;
  brush.style = BS_HATCHED;
  brush.hatch = HS_VERTICAL;
  brush.color = RGB(255, 0, 0);
  ql::BlitOp op;
  op.rop = PATCOPY;
  // The hatch is drawn in the brush colour, with the third argument, white, as the background.
  // With origin (0,0) the vertical line falls at x 7 of each 8-pixel cell. The origin of (1,0) set
  // below moves it to x 8.
  op.pattern = ql::PatternOfBrush(&brush, 0, RGB(255, 255, 255), POINT{0, 0});
  auto bp = Surface(16, 1, 0);
  GdiBitmap &b = *bp;
  ql::BlitSurface surface{&b};
  ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 16, 1, nullptr, 0, 0, 0, 0, op));
  int red = 0;
  for (int x = 0; x < 16; ++x)
    red += ql::ReadPixel(b, x, 0) == 0xFF0000;
  EXPECT_EQ(red, 2); // one line per 8-pixel cell
  EXPECT_EQ(ql::ReadPixel(b, 7, 0), 0xFF0000u);
  op.pattern.origin = POINT{1, 0};
  ASSERT_TRUE(ql::StretchBlitDevice(surface, 0, 0, 16, 1, nullptr, 0, 0, 0, 0, op));
  EXPECT_EQ(ql::ReadPixel(b, 8, 0), 0xFF0000u);
}

TEST(BitmapPixels, FormatsRoundTripAndIndexedWritesPickNearest) {
  auto srcp = Surface(3, 1, 0);
  GdiBitmap &src = *srcp;
  ql::WritePixel(src, 0, 0, 0xFFFFFF);
  ql::WritePixel(src, 1, 0, 0x804020);
  // Each depth is converted and then converted back to 24 bits. At 16 bits only white is checked.
  for (int bpp : {16, 24, 32}) {
    GdiBitmap out;
    ASSERT_TRUE(ql::ConvertBitmap(src, bpp, {}, out));
    GdiBitmap back;
    ASSERT_TRUE(ql::ConvertBitmap(out, 24, {}, back));
    EXPECT_EQ(ql::ReadPixel(back, 0, 0), 0xFFFFFFu) << bpp;
    if (bpp != 16) {
      EXPECT_EQ(ql::ReadPixel(back, 1, 0), 0x804020u) << bpp;
    }
  }
  // RGBQUAD lists blue first, so entry 2 is 0x804020. White maps to entry 1, that colour to entry
  // 2, and pixel 2, still black from the fill, to entry 0. The table is padded to 256 entries.
  GdiBitmap indexed;
  std::vector<RGBQUAD> table = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}, {0x20, 0x40, 0x80, 0}};
  ASSERT_TRUE(ql::ConvertBitmap(src, 8, table, indexed));
  EXPECT_EQ(indexed.colors.size(), 256u);
  EXPECT_EQ(indexed.row(0)[0], 1);
  EXPECT_EQ(indexed.row(0)[1], 2);
  EXPECT_EQ(indexed.row(0)[2], 0);
  GdiBitmap tooBig;
  // A 2^20 by 2^20 bitmap at 3 bytes a pixel is 3 * 2^40 bytes, which the allocation refuses.
  EXPECT_FALSE(ql::AllocateBitmap(tooBig, 1 << 20, 1 << 20, 24));
}

} // namespace
