// The content area of page pictures and its union over metafile pages.
#include "common/ContentBounds.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/graphics/Graphics.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::string Str(const TRect &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

TEST(FindContentBounds, MarginsClippingAndUniformPictures) {
  struct Case {
    const char *name;
    int width, height;
    std::vector<POINT> black;
    TPixelFormat format;
    const char *expected;
  } cases[] = {
      {"one pixel", 100, 50, {{40, 20}}, pf24bit, "36,16,52,27"},
      {"one colour", 100, 50, {}, pf24bit, "0,0,100,50"},
      {"background is the top-left pixel", 100, 50, {{0, 0}}, pf24bit, "0,0,100,50"},
      {"content at the edges is clipped", 30, 20, {{1, 1}, {29, 19}}, pf24bit, "0,0,30,20"},
      {"an 8-bit picture is converted first", 100, 50, {{40, 20}}, pf8bit, "36,16,52,27"},
      // Margins grow in steps: a pixel within 10 of the right edge so far
      // (or 5 of the bottom) does not move it.
      {"pixels near the edge found so far",
       100,
       50,
       {{20, 10}, {21, 10}, {20, 11}, {30, 12}},
       pf24bit,
       "16,6,32,17"},
      {"a pixel past them", 100, 50, {{20, 10}, {31, 16}}, pf24bit, "16,6,43,23"},
  };
  for (const Case &c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.format);
    b.SetSize(c.width, c.height);
    for (const POINT &p : c.black)
      b.Canvas()->SetPixel(p.x, p.y, clBlack);
    TRect r{9, 9, 9, 9};
    FindContentBounds(&b, r);
    EXPECT_EQ(Str(r), c.expected) << c.name;
    EXPECT_EQ(b.PixelFormat(), pf24bit) << c.name;
  }
  TRect r{1, 2, 3, 4};
  FindContentBounds(nullptr, r);
  EXPECT_EQ(Str(r), "0,0,0,0");
}

// Against a colour given, a page coloured all over is content all over;
// the top-left pixel has no say in what the background is.
TEST(FindContentBounds, AgainstAGivenBackground) {
  struct Case {
    const char *name;
    TColor page, background;
    const char *expected;
  } cases[] = {
      {"a dark page on white", TColor(0x402010), clWhite, "0,0,100,50"},
      {"a dark page on its own colour", TColor(0x402010), TColor(0x402010), "36,16,52,27"},
      {"a white page on white", clWhite, clWhite, "36,16,52,27"},
  };
  for (const Case &c : cases) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(100, 50);
    b.Canvas()->Brush.Color = c.page;
    b.Canvas()->FillRect(TRect{0, 0, 100, 50});
    b.Canvas()->SetPixel(40, 20, clBlack);
    TRect r;
    FindContentBounds(&b, c.background, r);
    EXPECT_EQ(Str(r), c.expected) << c.name;
  }
  TBitmap blank;
  blank.SetPixelFormat(pf24bit);
  blank.SetSize(30, 20);
  TRect r;
  FindContentBounds(&blank, clWhite, r);
  EXPECT_EQ(Str(r), "0,0,30,20");
}

// The margins as they grow pixel by pixel in row order, to hold the scan
// of whole rows to the same answer on scattered pixels.
TRect PixelByPixel(TBitmap &b) {
  const int width = b.Width(), height = b.Height();
  const COLORREF background = b.Canvas()->Pixel(0, 0);
  int top = height, bottom = 0, left = width, right = 0;
  bool found = false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (b.Canvas()->Pixel(x, y) == background)
        continue;
      found = true;
      if (y < top)
        top = y - 2;
      if (y > bottom)
        bottom = y + 5;
      if (x < left)
        left = x - 2;
      if (x > right)
        right = x + 10;
    }
  if (!found)
    return TRect{0, 0, width, height};
  right += 2;
  bottom += 2;
  if (top != 0)
    top -= 2;
  if (left != 0)
    left -= 2;
  return TRect{std::max(left, 0), std::max(top, 0), std::min(right, width),
               std::min(bottom, height)};
}

TEST(FindContentBounds, ScatteredPixelsGiveThePixelByPixelAnswer) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int width = 1 + int(random() % 60), height = 1 + int(random() % 40);
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(width, height);
    const int dots = int(random() % 12);
    for (int i = 0; i < dots; ++i) {
      const TColor colour = random() % 2 ? clBlack : TColor(0xFFFFFE);
      b.Canvas()->SetPixel(int(random() % width), int(random() % height), colour);
    }
    const TRect expected = PixelByPixel(b);
    TRect r;
    FindContentBounds(&b, r);
    EXPECT_EQ(Str(r), Str(expected)) << "round " << round << ", " << width << "x" << height;
  }
}

// A one-page metafile, about 200 x 150 pixels, with a black block.
std::string WritePage(const TempMachine &machine, const char *name, RECT block) {
  const std::string path = machine.scratch() + "/" + name;
  RECT frame{0, 0, 5292, 3969}; // .01 mm: 200 x 150 pixels at 96 per inch
  HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  PatBlt(dc, block.left, block.top, block.right - block.left, block.bottom - block.top, PATCOPY);
  SelectObject(dc, old);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  return path;
}

TEST(AddMetafileContentBounds, UnionOverPagesAndMissingFiles) {
  TempMachine machine;
  const std::string a = WritePage(machine, "a.emf", RECT{30, 20, 60, 50});
  const std::string b = WritePage(machine, "b.emf", RECT{10, 40, 40, 100});
  TRect ra{-1, -1, -1, -1}, rb{-1, -1, -1, -1};
  AddMetafileContentBounds(a, ra);
  AddMetafileContentBounds(b, rb);
  // Each page's area: its block played pixel for pixel, with the margins.
  EXPECT_EQ(Str(ra), "26,16,64,51");
  EXPECT_EQ(Str(rb), "6,36,44,101");

  TRect all{-1, -1, -1, -1};
  AddMetafileContentBounds(machine.scratch() + "/missing.emf", all);
  EXPECT_EQ(Str(all), "-1,-1,-1,-1");
  AddMetafileContentBounds(a, all);
  EXPECT_EQ(Str(all), Str(ra));
  AddMetafileContentBounds(b, all);
  EXPECT_EQ(all.left, std::min(ra.left, rb.left));
  EXPECT_EQ(all.top, std::min(ra.top, rb.top));
  EXPECT_EQ(all.right, std::max(ra.right, rb.right));
  EXPECT_EQ(all.bottom, std::max(ra.bottom, rb.bottom));

  // A file that is not a metafile: the load error reaches the caller.
  const std::string bad = machine.scratch() + "/bad.emf";
  {
    TFileStream s(bad, fmCreate);
    s.WriteBuffer("not a metafile at all, not at all", 33);
  }
  TRect r{-1, -1, -1, -1};
  EXPECT_ANY_THROW(AddMetafileContentBounds(bad, r));
}

} // namespace
