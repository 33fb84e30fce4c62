// Colour lookups, the web palette, the octree quantiser and its palette,
// over pixel rows built in the tests.
#include "engine/gif/reduction/ColorLookup.h"
#include "engine/gif/dib/DIB.h"
#include "engine/gif/reduction/ColorQuantizer.h"
#include "engine/gif/reduction/DitherEngine.h"
#include "engine/gif/reduction/Palettes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {
// A 24-bit picture in memory (blue, green, red bytes, rows from the top).
class MemoryDIB : public TDIB {
public:
  MemoryDIB(int width, int height)
      : TDIB(nullptr, pf24bit), w(width), h(height), bgr(size_t(width) * size_t(height) * 3) {}
  void *GetScanline(int row) override { return bgr.data() + size_t(row) * size_t(w) * 3; }
  int Width() const override { return w; }
  int Height() const override { return h; }
  void Set(int x, int y, BYTE r, BYTE g, BYTE b) {
    BYTE *p = bgr.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  int w, h;
  std::vector<BYTE> bgr;
};

PALETTEENTRY Pe(BYTE r, BYTE g, BYTE b) {
  return PALETTEENTRY{r, g, b, 0};
}
} // namespace

TEST(WebLookup, LevelsAndIndexes) {
  TNetscapeColorLookup lookup;
  struct Case {
    BYTE value;
    int level;
  };
  for (Case c :
       {Case{0, 0}, Case{47, 0}, Case{48, 1}, Case{98, 1}, Case{99, 2}, Case{149, 2}, Case{150, 3},
        Case{200, 3}, Case{201, 4}, Case{251, 4}, Case{252, 5}, Case{255, 5}})
    EXPECT_EQ(TNetscapeColorLookup::Level(c.value), c.level) << int(c.value);
  BYTE r, g, b;
  EXPECT_EQ(lookup.Lookup(255, 255, 255, r, g, b), 215);
  EXPECT_EQ(lookup.Lookup(0, 0, 0, r, g, b), 0);
  EXPECT_EQ(lookup.Lookup(255, 0, 0, r, g, b), 180);
  EXPECT_EQ(lookup.Lookup(48, 251, 252, r, g, b), 1 * 36 + 4 * 6 + 5);
  EXPECT_EQ(r, 51);
  EXPECT_EQ(g, 204);
  EXPECT_EQ(b, 255);
  // The index names the palette entry whose colour the lookup reports.
  std::vector<PALETTEENTRY> web = WebPaletteEntries();
  ASSERT_EQ(web.size(), 216u);
  for (int v = 0; v < 256; v += 5) {
    BYTE i = lookup.Lookup(BYTE(v), BYTE(255 - v), BYTE(v / 2), r, g, b);
    EXPECT_EQ(web[i].peRed, r);
    EXPECT_EQ(web[i].peGreen, g);
    EXPECT_EQ(web[i].peBlue, b);
  }
}

TEST(FastColorLookup, CacheKeepsTheFirstAnswerOfACell) {
  {
    // Both entries fall in the cell of key 0: the first entry seeds it.
    TFastColorLookup lookup({Pe(0, 0, 0), Pe(7, 7, 7)});
    BYTE r, g, b;
    EXPECT_EQ(lookup.Lookup(7, 7, 7, r, g, b), 0);
  }
  {
    TFastColorLookup lookup({Pe(0, 0, 0), Pe(20, 20, 20)});
    BYTE r, g, b;
    EXPECT_EQ(lookup.Lookup(15, 15, 15, r, g, b), 1);
    EXPECT_EQ(r, 20);
    // Same cell as (15, 15, 15): the cached answer, though 0 is nearer.
    EXPECT_EQ(lookup.Lookup(8, 8, 8, r, g, b), 1);
  }
  {
    // Exactly between two entries, looked up first in its cell: lower index.
    TFastColorLookup lookup({Pe(100, 0, 0), Pe(120, 0, 0)});
    BYTE r, g, b;
    EXPECT_EQ(lookup.Lookup(110, 0, 0, r, g, b), 0);
  }
  {
    TFastColorLookup empty(std::vector<PALETTEENTRY>{});
    EXPECT_EQ(empty.Colors(), 0);
    BYTE r, g, b;
    EXPECT_EQ(empty.Lookup(1, 2, 3, r, g, b), 0);
  }
  EXPECT_EQ(TFastColorLookup::Key(0xFF, 0, 0), 0x1F);
  EXPECT_EQ(TFastColorLookup::Key(0, 0xFF, 0), 0x1F << 5);
  EXPECT_EQ(TFastColorLookup::Key(0, 0, 0xFF), 0x1F << 10);
}

TEST(FastColorLookup, PureWhiteAndBlackGetTheirOwnEntries) {
  // Near-white seeds the cell of white and near-black the cell of black,
  // yet the pure colours find their exact entries.
  TFastColorLookup lookup({Pe(254, 252, 252), Pe(3, 3, 3), Pe(255, 255, 255), Pe(0, 0, 0)});
  BYTE r, g, b;
  EXPECT_EQ(lookup.Lookup(255, 255, 255, r, g, b), 2);
  EXPECT_EQ(r & g & b, 255);
  EXPECT_EQ(lookup.Lookup(0, 0, 0, r, g, b), 3);
  // Every other colour of those cells keeps the cell's answer.
  EXPECT_EQ(lookup.Lookup(250, 250, 250, r, g, b), 0);
  EXPECT_EQ(lookup.Lookup(1, 0, 0, r, g, b), 1);
  // Without an exact entry white takes the nearest, as any colour does.
  TFastColorLookup noWhite({Pe(0, 0, 0), Pe(200, 200, 200), Pe(250, 250, 250)});
  EXPECT_EQ(noWhite.Lookup(255, 255, 255, r, g, b), 2);
}

TEST(GreyAndMonochromeLookups, Thresholds) {
  TGrayScaleLookup grey;
  TMonochromeLookup mono;
  BYTE r, g, b;
  EXPECT_EQ(grey.Lookup(255, 255, 255, r, g, b), 255);
  EXPECT_EQ(grey.Lookup(10, 200, 30, r, g, b), (77 * 10 + 150 * 200 + 29 * 30) >> 8);
  EXPECT_EQ(r, g);
  EXPECT_EQ(mono.Lookup(128, 128, 128, r, g, b), 1); // s = 32768
  EXPECT_EQ(r, 255);
  EXPECT_EQ(mono.Lookup(127, 127, 127, r, g, b), 0); // s = 32512
  EXPECT_EQ(r, 0);
}

TEST(DitherEngine, WalksRowsAlternately) {
  TNetscapeColorLookup lookup;
  TDitherEngine engine(4, lookup);
  BYTE r, g, b;
  EXPECT_EQ(engine.Column(), 0);
  engine.Dither(0, 0, 0, r, g, b);
  EXPECT_EQ(engine.Column(), 1);
  engine.NextLine();
  EXPECT_EQ(engine.Direction(), -1);
  EXPECT_EQ(engine.Column(), 3);
  engine.Dither(0, 0, 0, r, g, b);
  EXPECT_EQ(engine.Column(), 2);
  engine.NextLine();
  EXPECT_EQ(engine.Direction(), 1);
  EXPECT_EQ(engine.Column(), 0);
}

TEST(Octree, FewColoursAreKeptExactlyInTreeOrder) {
  MemoryDIB dib(5, 2);
  const BYTE colours[5][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {10, 20, 30}, {255, 255, 255}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x)
      dib.Set(x, y, colours[x][0], colours[x][1], colours[x][2]);
  std::vector<PALETTEENTRY> pal = OctreePaletteEntries(dib, 256, 8, false);
  ASSERT_EQ(pal.size(), 256u);
  // Depth-first, child index (r bit, g bit, b bit) from 0 to 7 at each level.
  const BYTE expected[5][3] = {
      {10, 20, 30}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pal[size_t(i)].peRed, expected[i][0]) << i;
    EXPECT_EQ(pal[size_t(i)].peGreen, expected[i][1]) << i;
    EXPECT_EQ(pal[size_t(i)].peBlue, expected[i][2]) << i;
  }
  for (size_t i = 5; i < 256; ++i)
    EXPECT_EQ(pal[i].peRed | pal[i].peGreen | pal[i].peBlue, 0) << i;
}

TEST(Octree, OneColourGivesOneEntryThenBlack) {
  MemoryDIB dib(30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      dib.Set(x, y, 200, 100, 50);
  std::vector<PALETTEENTRY> pal = OctreePaletteEntries(dib, 256, 8, false);
  EXPECT_EQ(pal[0].peRed, 200);
  EXPECT_EQ(pal[0].peGreen, 100);
  EXPECT_EQ(pal[0].peBlue, 50);
  for (size_t i = 1; i < 256; ++i)
    EXPECT_EQ(pal[i].peRed | pal[i].peGreen | pal[i].peBlue, 0);
}

TEST(Octree, LeafCountStaysWithinTheLimitAndAveragesRoundDown) {
  for (int maxColors : {8, 16, 64, 256}) {
    TColorQuantizer quantizer(maxColors, 8);
    std::vector<BYTE> row(3 * 4096);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 4096; ++x) {
        row[size_t(3 * x)] = BYTE(x * 7 + y);
        row[size_t(3 * x + 1)] = BYTE(x >> 4);
        row[size_t(3 * x + 2)] = BYTE(x * 13 + y * 3);
      }
      quantizer.AddPixels(row.data(), 4096);
      ASSERT_LE(quantizer.LeafCount(), maxColors);
    }
    // A reduction folds up to eight leaves into one.
    EXPECT_GT(quantizer.LeafCount(), maxColors - 8);
  }
  // Two colours merged into one leaf: the sums divided, rounding down.
  TColorQuantizer quantizer(1, 8);
  const BYTE two[6] = {0, 0, 0, 1, 3, 5}; // (0,0,0) and red 5, green 3, blue 1
  quantizer.AddPixels(two, 2);
  RGBQUAD table[256] = {};
  quantizer.GetColorTable(table);
  EXPECT_EQ(quantizer.LeafCount(), 1);
  EXPECT_EQ(table[0].rgbRed, 2);
  EXPECT_EQ(table[0].rgbGreen, 1);
  EXPECT_EQ(table[0].rgbBlue, 0);
}

// A picture of more colours than the palette holds: the leaves average
// their colours, and white and black would come out tinted. Those the
// leaves lose get entries of their own, after the leaves of the others.
TEST(Octree, PureWhiteAndBlackOfAManyColouredPictureStayExact) {
  auto light = [](int x, int y) {
    return Pe(BYTE(255 - (x & 7)), BYTE(255 - y / 2), BYTE(190 + x)); // no pure white
  };
  for (int colours : {256, 16, 8}) {
    SCOPED_TRACE(colours);
    MemoryDIB dib(64, 66);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        dib.Set(x, y, light(x, y).peRed, light(x, y).peGreen, light(x, y).peBlue);
    for (int x = 0; x < 64; ++x) {
      dib.Set(x, 64, 255, 255, 255);
      dib.Set(x, 65, x == 0 ? 0 : 40, 0, 0);
    }
    std::vector<PALETTEENTRY> pal = OctreePaletteEntries(dib, colours, 8, false);
    ASSERT_EQ(pal.size(), size_t(colours));
    std::multiset<int> rgb;
    for (const PALETTEENTRY &e : pal)
      rgb.insert(e.peRed << 16 | e.peGreen << 8 | e.peBlue);
    EXPECT_EQ(rgb.count(0xFFFFFF), 1u);
    EXPECT_GE(rgb.count(0x000000), 1u);
  }
  // Without pure white or black the palette is the leaves' as it was.
  MemoryDIB plain(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      plain.Set(x, y, light(x, y).peRed, light(x, y).peGreen, BYTE(light(x, y).peBlue | 1));
  std::vector<PALETTEENTRY> pal = OctreePaletteEntries(plain, 16, 8, false);
  TColorQuantizer quantizer(16, 8);
  quantizer.ProcessImage(plain);
  RGBQUAD table[256] = {};
  quantizer.GetColorTable(table);
  ASSERT_GT(quantizer.LeafCount(), 8);
  for (int i = 0; i < quantizer.LeafCount(); ++i)
    EXPECT_EQ(pal[size_t(i)].peRed << 16 | pal[size_t(i)].peGreen << 8 | pal[size_t(i)].peBlue,
              table[i].rgbRed << 16 | table[i].rgbGreen << 8 | table[i].rgbBlue)
        << i;
}

TEST(Octree, NotesPureWhiteAndBlackWhereverTheyStand) {
  // Pictures of few colours, so that runs, cached cells and new leaves all
  // occur; pure white and black at random places, now and then, among
  // colours of their cells that may reach the cells' leaves first.
  std::uint32_t seed = 3;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int picture = 0; picture < 60; ++picture) {
    SCOPED_TRACE(picture);
    const int w = 1 + int(next(40));
    const int h = 1 + int(next(6));
    MemoryDIB dib(w, h);
    bool white = false, black = false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t kind = next(picture % 3 == 0 ? 400 : 8);
        if (kind == 0) {
          dib.Set(x, y, 255, 255, 255);
          white = true;
        } else if (kind == 1) {
          dib.Set(x, y, 0, 0, 0);
          black = true;
        } else if (kind % 2 == 0) {
          dib.Set(x, y, BYTE(250 + kind % 6), 255, BYTE(252 + (x & 1))); // near white
        } else {
          dib.Set(x, y, BYTE(kind % 6), 0, BYTE(x & 1)); // near black, never pure
        }
      }
    // Two leaves: each cell's colours soon share a leaf above the cell.
    TColorQuantizer quantizer(2, 8);
    quantizer.ProcessImage(dib);
    EXPECT_EQ(quantizer.SawWhite(), white);
    EXPECT_EQ(quantizer.SawBlack(), black);
  }
}

TEST(Octree, BrightFullPageAverageDoesNotOverflow) {
  // 9 million white pixels: the channel sums pass 2^31.
  TColorQuantizer quantizer(256, 8);
  std::vector<BYTE> row(3 * 3000, 255);
  for (int y = 0; y < 3000; ++y)
    quantizer.AddPixels(row.data(), 3000);
  RGBQUAD table[256] = {};
  quantizer.GetColorTable(table);
  EXPECT_EQ(table[0].rgbRed, 255);
  EXPECT_EQ(table[0].rgbBlue, 255);
}
