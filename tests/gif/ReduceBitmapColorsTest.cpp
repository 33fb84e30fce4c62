// Reduction of bitmaps of any pixel format to the paletted page bitmap.
#include "engine/gif/reduction/BitmapColors.h"
#include "engine/gif/reduction/ColorLookup.h"
#include "engine/gif/reduction/ColorReduction.h"
#include "engine/gif/dib/DIBWriter.h"
#include "engine/gif/GIFException.h"
#include "engine/gif/dib/GdiAdapter.h"
#include "engine/gif/reduction/Palettes.h"
#include "tests/gif/GifBitmaps.h"
#include "tests/gif/GifFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {
// Red rises 4 per column and green 4 per row, wrapping past 255 beyond 63; blue is x + y.
Rgb Gradient(int x, int y) {
  return Rgb{std::uint8_t(x * 4), std::uint8_t(y * 4), std::uint8_t(x + y)};
}

// Takes Width bytes from each row, one index per pixel of an 8-bit bitmap, leaving out row
// padding.
std::vector<std::uint8_t> Indices(TBitmap &b) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y) {
    const auto *row = static_cast<const std::uint8_t *>(b.ScanLine(y));
    out.insert(out.end(), row, row + b.Width());
  }
  return out;
}
} // namespace

TEST(ReduceBitmapColors, WebPaletteGives216ColoursThenBlack) {
  auto source = MakeBitmap24(64, 64, Gradient);
  auto result = ReduceBitmapColors(source.get(), WebPalette216, NearestColor, 8, nullptr);
  ASSERT_EQ(result->PixelFormat(), pf8bit);
  std::vector<PALETTEENTRY> table = BitmapColorTable(*result);
  ASSERT_EQ(table.size(), 256u);
  std::vector<PALETTEENTRY> web = WebPaletteEntries();
  for (int i = 0; i < 216; ++i)
    EXPECT_EQ(table[size_t(i)].peRed * 65536 + table[size_t(i)].peGreen * 256 +
                  table[size_t(i)].peBlue,
              web[size_t(i)].peRed * 65536 + web[size_t(i)].peGreen * 256 + web[size_t(i)].peBlue);
  for (int i = 216; i < 256; ++i)
    EXPECT_EQ(table[size_t(i)].peRed | table[size_t(i)].peGreen | table[size_t(i)].peBlue, 0);
  std::vector<std::uint8_t> px = Indices(*result);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      Rgb c = Gradient(x, y);
      // Web entries run red slowest and blue fastest, over six levels per channel. A channel value
      // c is expected on level (c + 3) / 51, so 47 gives 0 and 48 gives 1.
      int expected = (c.r + 3) / 51 * 36 + (c.g + 3) / 51 * 6 + (c.b + 3) / 51;
      ASSERT_EQ(px[size_t(y * 64 + x)], expected);
    }
}

TEST(ReduceBitmapColors, WriterHeaderCountsThePaletteColours) {
  TBitmap target;
  HPALETTE web = CreateWebPalette();
  {
    TDIBWriter writer(&target, pf8bit, 3, 2, web);
    writer.GetScanline(0);
    // All 256 entries are used, and the 216 web colours among them count as important.
    EXPECT_EQ(writer.Header().biClrUsed, 256u);
    EXPECT_EQ(writer.Header().biClrImportant, 216u);
    EXPECT_EQ(writer.Header().biHeight, 2);
    EXPECT_EQ(writer.Header().biBitCount, 8);
    EXPECT_EQ(ErrorOf([&] { writer.GetScanline(2); }), "Scan line index out of range");
    EXPECT_EQ(ErrorOf([&] { writer.GetScanline(-1); }), "Scan line index out of range");
    writer.Finish();
  }
  DeleteGdiObject(web);
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.Height(), 2);
  EXPECT_EQ(target.PixelFormat(), pf8bit);
  // Unsupported formats and zero sides are refused while the writer is being built.
  EXPECT_EQ(ErrorOf([&] { TDIBWriter(&target, pf16bit, 3, 2, nullptr); }),
            "Unsupported PixelFormat");
  EXPECT_EQ(ErrorOf([&] { TDIBWriter(&target, pf8bit, 0, 2, nullptr); }),
            "Invalid image dimensions");
}

TEST(ReduceBitmapColors, UnknownMethodsGiveAnEmptyPicture) {
  auto source = MakeBitmap24(10, 10, Gradient);
  // Method 10 and dither mode 7 give an empty bitmap instead of an error.
  EXPECT_TRUE(
      ReduceBitmapColors(source.get(), TColorReduction(10), NearestColor, 8, nullptr)->Empty());
  EXPECT_TRUE(ReduceBitmapColors(source.get(), WebPalette216, TDitherMode(7), 8, nullptr)->Empty());
  // A custom palette without entries.
  EXPECT_TRUE(ReduceBitmapColors(source.get(), CustomPalette, NearestColor, 8, nullptr)->Empty());
}

TEST(ReduceBitmapColors, ZeroSizeIsRefusedByTheWriter) {
  auto source = std::make_unique<TBitmap>();
  source->SetPixelFormat(pf24bit);
  // Width stays 0, so the reduction gets as far as the writer's dimension check.
  source->SetHeight(10); // 0 x 10
  EXPECT_EQ(
      ErrorOf([&] { ReduceBitmapColors(source.get(), OctreePalette, NearestColor, 8, nullptr); }),
      "Invalid image dimensions");
}

TEST(ReduceBitmapColors, OtherPixelFormatsAreConvertedFirst) {
  for (TPixelFormat format : {pf32bit, pf16bit, pf8bit, pf4bit, pf1bit}) {
    auto source = MakeBitmap24(33, 17, Gradient);
    source->SetPixelFormat(format);
    auto result = ReduceBitmapColors(source.get(), OctreePalette, NearestColor, 8, nullptr);
    // The source itself ends at pf24bit, because the conversion is made on the caller's bitmap.
    EXPECT_EQ(source->PixelFormat(), pf24bit);
    ASSERT_EQ(result->PixelFormat(), pf8bit) << int(format);
    EXPECT_EQ(result->Width(), 33);
    EXPECT_EQ(result->Height(), 17);
  }
}

TEST(ReduceBitmapColors, EveryPaletteMethodGivesItsTable) {
  auto source = MakeBitmap24(16, 16, Gradient);
  struct Case {
    TColorReduction method;
    size_t important;
  };
  for (Case c : {Case{SystemColors20, 20}, Case{HalftonePalette, 256}, Case{FourGrays, 4},
                 Case{BlackWhite, 2}, Case{Grays256, 256}, Case{OctreeWithSystemColors, 256}}) {
    auto copy = MakeBitmap24(16, 16, Gradient);
    auto result = ReduceBitmapColors(copy.get(), c.method, NearestColor, 8, nullptr);
    ASSERT_EQ(result->PixelFormat(), pf8bit) << int(c.method);
    std::vector<std::uint8_t> px = Indices(*result);
    std::set<int> used(px.begin(), px.end());
    // The highest index used stays below the method's important count, 0 to 3 for FourGrays.
    EXPECT_LT(size_t(*used.rbegin()), c.important) << int(c.method);
  }
  // Grey levels come straight from the formula.
  auto grey = ReduceBitmapColors(source.get(), Grays256, NearestColor, 8, nullptr);
  std::vector<std::uint8_t> px = Indices(*grey);
  Rgb c = Gradient(5, 9);
  // Pixel (5, 9) is (20, 36, 14): (1540 + 5400 + 406) >> 8 = 7346 >> 8 = 28.
  EXPECT_EQ(px[9 * 16 + 5], (77 * c.r + 150 * c.g + 29 * c.b) >> 8);
}

TEST(ReduceBitmapColors, QuantizeBitsLimitTheOctreePalette) {
  auto source = MakeBitmap24(128, 128, [](int x, int y) {
    return Rgb{std::uint8_t(x * 2), std::uint8_t(y * 2), std::uint8_t(x ^ y)};
  });
  for (int bits = 3; bits <= 8; ++bits) {
    auto copy = MakeBitmap24(128, 128, [](int x, int y) {
      return Rgb{std::uint8_t(x * 2), std::uint8_t(y * 2), std::uint8_t(x ^ y)};
    });
    // Each pixel has its own colour (2x, 2y, x ^ y), 16384 in all, so the octree must merge them
    // down to at most 2^bits used indices, 8 at 3 bits.
    auto result = ReduceBitmapColors(copy.get(), OctreePalette, NearestColor, bits, nullptr);
    std::vector<std::uint8_t> px = Indices(*result);
    std::set<int> used(px.begin(), px.end());
    EXPECT_LT(*used.rbegin(), 1 << bits) << bits;
    EXPECT_EQ(BitmapColorTable(*result).size(), 256u);
  }
}

// White paper with faint near-white shading and black text: after the
// reduction every pixel that was pure white or pure black still is.
TEST(ReduceBitmapColors, OctreeKeepsPureWhiteAndBlackPixels) {
  auto page = [](int x, int y) {
    // White blocks fall where x/8 + y/8 is a multiple of 3 and black lines on every 13th column
    // elsewhere; the rest is near-white with blue from 160 up.
    if ((x / 8 + y / 8) % 3 == 0)
      return Rgb{255, 255, 255};
    if (x % 13 == 0)
      return Rgb{0, 0, 0};
    return Rgb{std::uint8_t(248 + x % 8), std::uint8_t(240 + y % 16), std::uint8_t(160 + x + y)};
  };
  auto source = MakeBitmap24(48, 48, page);
  auto result = ReduceBitmapColors(source.get(), OctreePalette, NearestColor, 8, nullptr);
  ASSERT_EQ(result->PixelFormat(), pf8bit);
  std::vector<PALETTEENTRY> table = BitmapColorTable(*result);
  std::vector<std::uint8_t> px = Indices(*result);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      Rgb c = page(x, y);
      // Shaded pixels may take any entry; only pure white and pure black are checked.
      if (!(c == Rgb{255, 255, 255}) && !(c == Rgb{0, 0, 0}))
        continue;
      const PALETTEENTRY &e = table[px[size_t(y * 48 + x)]];
      ASSERT_EQ(e.peRed, c.r) << x << "," << y;
      ASSERT_EQ(e.peGreen, c.g) << x << "," << y;
      ASSERT_EQ(e.peBlue, c.b) << x << "," << y;
    }
}

// Runs of one colour of every length, crossing row ends, at widths on and
// off multiples of eight: each pixel gets the index its colour looks up.
TEST(ReduceBitmapColors, NearestColourGivesEveryPixelItsColoursIndex) {
  const Rgb colours[] = {{255, 255, 255}, {0, 0, 0}, {200, 30, 40}, {10, 120, 250}};
  const int runs[] = {1, 3, 4, 5, 7, 8, 9, 12, 17, 100};
  for (int width : {1, 5, 8, 9, 13, 31, 64}) {
    SCOPED_TRACE(width);
    const int height = 40;
    // Walks the run lengths from the first pixel. k counts finished runs and picks the colour, so
    // the 10 lengths meet the 4 colours in shifting pairs.
    auto pixel = [&](int x, int y) {
      int at = y * width + x, k = 0;
      while (at >= runs[k % 10])
        at -= runs[k++ % 10];
      return colours[k % 4];
    };
    auto source = MakeBitmap24(width, height, pixel);
    auto result = ReduceBitmapColors(source.get(), OctreePalette, NearestColor, 8, nullptr);
    ASSERT_EQ(result->PixelFormat(), pf8bit);
    // The expected index is what the fast lookup picks from the result's own table, so the test
    // checks agreement rather than a fixed palette.
    TFastColorLookup lookup(BitmapColorTable(*result));
    const std::vector<std::uint8_t> px = Indices(*result);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgb c = pixel(x, y);
        ASSERT_EQ(px[size_t(y * width + x)], lookup.LookupIndex(c.r, c.g, c.b)) << x << "," << y;
      }
  }
}
