// Error-diffusion ditherers: each kernel's spread of one error (both walk
// directions, the edges, rounding toward zero, clamping), and whole pictures
// against a plain two-dimensional form of the same algorithms, directly and
// through the colour reduction.
#include "engine/gif/reduction/Ditherers.h"
#include "engine/gif/reduction/BitmapColors.h"
#include "engine/gif/reduction/ColorLookup.h"
#include "engine/gif/reduction/ColorReduction.h"
#include "engine/gif/dib/GdiAdapter.h"
#include "engine/gif/reduction/Palettes.h"
#include "tests/gif/GifBitmaps.h"
#include "tests/gif/GifFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {
struct Colour {
  int r, g, b;
};

// A lookup whose answer the test decides; it records the colours it is
// asked for, so the error that reached each pixel shows.
class ScriptedLookup : public TColorLookup {
public:
  using Rule = std::function<Colour(const Colour &asked)>;
  explicit ScriptedLookup(Rule rule) : TColorLookup(256), rule_(std::move(rule)) {}
  BYTE Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) override {
    Colour asked{Red, Green, Blue};
    asks.push_back(asked);
    Colour answer = rule_(asked);
    R = BYTE(answer.r);
    G = BYTE(answer.g);
    B = BYTE(answer.b);
    return BYTE(asks.size() & 0xFF);
  }
  std::vector<Colour> asks;

private:
  Rule rule_;
};

using Grid = std::vector<std::vector<int>>;

// Drives a ditherer over a picture in the order the reduction does and
// returns the red value each pixel was looked up with.
Grid RedSeen(TDitherMode method, const Grid &red, ScriptedLookup &lookup) {
  int height = int(red.size());
  int width = int(red[0].size());
  std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(method, width, lookup);
  Grid seen(size_t(height), std::vector<int>(size_t(width), -1));
  for (int y = 0; y < height; ++y) {
    while (ditherer->Column() >= 0 && ditherer->Column() < width) {
      int x = ditherer->Column();
      BYTE r, g, b;
      ditherer->Dither(BYTE(red[y][x]), 0, 0, r, g, b);
      seen[y][x] = lookup.asks.back().r;
    }
    ditherer->NextLine();
  }
  return seen;
}

struct KernelCase {
  TDitherMode method;
  const char *name;
  // What one error of 200 at (3, 0), walked left to right, adds to the
  // pixels of a 7 x 5 picture of zeros: (error x weight + rounding) div
  // divisor, rows past the kernel untouched.
  Grid forward;
};

// Every value worked out by hand from the published kernels.
const KernelCase Kernels[] = {
    {FloydSteinberg,
     "FloydSteinberg",
     {{0, 0, 0, 200, 88, 0, 0},
      {0, 0, 38, 63, 13, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0}}},
    {Stucki,
     "Stucki",
     {{0, 0, 0, 200, 38, 19, 0},
      {0, 10, 19, 38, 19, 10, 0},
      {0, 5, 10, 19, 10, 5, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0}}},
    {Sierra,
     "Sierra",
     {{0, 0, 0, 200, 31, 19, 0},
      {0, 13, 25, 31, 25, 13, 0},
      {0, 0, 13, 19, 13, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0}}},
    {JarvisJudiceNinke,
     "JarvisJudiceNinke",
     {{0, 0, 0, 200, 29, 21, 0},
      {0, 13, 21, 29, 21, 13, 0},
      {0, 4, 13, 21, 13, 4, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0}}},
    {StevensonArce,
     "StevensonArce",
     {{0, 0, 0, 200, 0, 32, 0},
      {12, 0, 26, 0, 30, 0, 16},
      {0, 12, 0, 26, 0, 12, 0},
      {5, 0, 12, 0, 12, 0, 5},
      {0, 0, 0, 0, 0, 0, 0}}},
    {Burkes,
     "Burkes",
     {{0, 0, 0, 200, 50, 25, 0},
      {0, 13, 25, 50, 25, 13, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0}}},
};

// 200 is answered with black, every other colour with itself: one error.
Colour OneError(const Colour &asked) {
  return asked.r == 200 ? Colour{0, 0, 0} : asked;
}

Grid Zeros(int width, int height) {
  return Grid(size_t(height), std::vector<int>(size_t(width), 0));
}
} // namespace

TEST(Ditherers, EachKernelSpreadsOneErrorForward) {
  for (const KernelCase &k : Kernels) {
    SCOPED_TRACE(k.name);
    Grid red = Zeros(7, 5);
    red[0][3] = 200;
    ScriptedLookup lookup(OneError);
    EXPECT_EQ(RedSeen(k.method, red, lookup), k.forward);
  }
}

TEST(Ditherers, EveryKernelSpreadsTheWholeError) {
  // The weights of each kernel add up to its divisor, and no weight points
  // back at a pixel already walked.
  for (const KernelCase &k : Kernels) {
    SCOPED_TRACE(k.name);
    const TDitherKernel *kernel = DitherKernel(k.method);
    ASSERT_NE(kernel, nullptr);
    int sum = 0;
    for (const TDitherTap &t : kernel->Taps) {
      sum += t.Weight;
      EXPECT_TRUE(t.Dy > 0 || t.Dx > 0) << t.Dx << "," << t.Dy;
    }
    EXPECT_EQ(sum, kernel->Divisor);
  }
  EXPECT_EQ(DitherKernel(NearestColor), nullptr);
  EXPECT_EQ(DitherKernel(TDitherMode(7)), nullptr);
}

TEST(Ditherers, RowsWalkedRightToLeftMirrorTheKernel) {
  // The error sits in row 1, which is walked right to left: "ahead" is now
  // to the left, and the kernel lands mirrored one row further down.
  for (const KernelCase &k : Kernels) {
    SCOPED_TRACE(k.name);
    Grid red = Zeros(7, 6);
    red[1][3] = 200;
    Grid expected = Zeros(7, 6);
    for (int dy = 0; dy < 5; ++dy)
      for (int x = 0; x < 7; ++x)
        expected[size_t(1 + dy)][size_t(6 - x)] = k.forward[size_t(dy)][size_t(x)];
    ScriptedLookup lookup(OneError);
    EXPECT_EQ(RedSeen(k.method, red, lookup), expected);
  }
}

TEST(Ditherers, ErrorsPastTheEdgesAreDroppedNotWrapped) {
  // The error at the last pixel of the first row: what the kernel puts to
  // the right falls off; nothing reaches the left edge of any row.
  for (const KernelCase &k : Kernels) {
    SCOPED_TRACE(k.name);
    Grid red = Zeros(7, 5);
    red[0][6] = 200;
    Grid expected = Zeros(7, 5);
    for (int dy = 0; dy < 5; ++dy)
      for (int x = 0; x < 7; ++x) {
        int target = x + 3; // the kernel's column 3 is the erring pixel
        if (target < 7)
          expected[size_t(dy)][size_t(target)] = k.forward[size_t(dy)][size_t(x)];
      }
    ScriptedLookup lookup(OneError);
    EXPECT_EQ(RedSeen(k.method, red, lookup), expected);
  }
}

TEST(Ditherers, NarrowPicturesKeepOnlyWhatFits) {
  // One pixel wide: only the straight-down weights arrive.
  for (const KernelCase &k : Kernels) {
    SCOPED_TRACE(k.name);
    Grid red = Zeros(1, 5);
    red[0][0] = 200;
    Grid expected = Zeros(1, 5);
    for (int dy = 0; dy < 5; ++dy)
      expected[size_t(dy)][0] = k.forward[size_t(dy)][3];
    ScriptedLookup lookup(OneError);
    EXPECT_EQ(RedSeen(k.method, red, lookup), expected);
  }
}

TEST(Ditherers, NegativeErrorsRoundTowardZeroAndValuesClamp) {
  // 56 answered with 255: error -199. Floyd-Steinberg then gives the next
  // pixel (-199 x 7 + 8) div 16 = -1385 div 16 = -86 (toward zero; rounding
  // down would give -87).
  ScriptedLookup lookup([](const Colour &asked) {
    return asked.r == 56 ? Colour{255, 0, 0} : asked;
  });
  Grid red = {{56, 100, 0}, {0, 50, 5}};
  Grid seen = RedSeen(FloydSteinberg, red, lookup);
  EXPECT_EQ(seen[0][1], 100 - 86);
  EXPECT_EQ(seen[0][2], 0);
  EXPECT_EQ(seen[1][2], 5);       // out of the kernel's reach
  EXPECT_EQ(seen[1][1], 50 - 11); // (-199 x 1 + 8) div 16 = -11
  EXPECT_EQ(seen[1][0], 0);       // (-199 x 5 + 8) div 16 = -61, clamped at 0

  // A bright error on a bright neighbour stays at 255 and never wraps.
  ScriptedLookup bright(OneError);
  Grid high = {{200, 250, 250}};
  Grid seenHigh = RedSeen(Stucki, high, bright);
  EXPECT_EQ(seenHigh[0][1], 255);
  EXPECT_EQ(seenHigh[0][2], 255);
}

TEST(Ditherers, OtherChannelsCarryTheirOwnErrors) {
  // Green errs by 100 at the first pixel; red and blue are exact.
  ScriptedLookup lookup([](const Colour &asked) {
    return asked.g == 120 ? Colour{asked.r, 20, asked.b} : asked;
  });
  std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(Burkes, 3, lookup);
  BYTE r, g, b;
  ditherer->Dither(10, 120, 30, r, g, b);
  ditherer->Dither(10, 0, 30, r, g, b);
  const Colour &second = lookup.asks.back();
  EXPECT_EQ(second.r, 10);
  EXPECT_EQ(second.g, (100 * 8 + 16) / 32);
  EXPECT_EQ(second.b, 30);
}

TEST(Ditherers, SerpentineWalkOfEveryMethod) {
  for (int m = 0; m <= 6; ++m) {
    SCOPED_TRACE(m);
    ScriptedLookup lookup([](const Colour &c) { return c; });
    std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(TDitherMode(m), 4, lookup);
    ASSERT_TRUE(ditherer);
    std::vector<int> columns;
    for (int row = 0; row < 3; ++row) {
      while (ditherer->Column() >= 0 && ditherer->Column() < 4) {
        columns.push_back(ditherer->Column());
        BYTE r, g, b;
        ditherer->Dither(1, 2, 3, r, g, b);
      }
      ditherer->NextLine();
    }
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3}));
  }
  ScriptedLookup lookup([](const Colour &c) { return c; });
  EXPECT_FALSE(MakeDitherer(TDitherMode(7), 4, lookup));
}

// ---- whole pictures against a plain form of the algorithms ---------------------------

namespace {
struct Tap {
  int dx, dy, weight;
};

struct Kernel {
  int divisor;
  std::vector<Tap> taps;
};

// The published kernels, written once more in a different shape.
Kernel KernelOf(TDitherMode method) {
  switch (method) {
  case FloydSteinberg:
    return {16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
  case Stucki:
    return {42,
            {{1, 0, 8},
             {2, 0, 4},
             {-2, 1, 2},
             {-1, 1, 4},
             {0, 1, 8},
             {1, 1, 4},
             {2, 1, 2},
             {-2, 2, 1},
             {-1, 2, 2},
             {0, 2, 4},
             {1, 2, 2},
             {2, 2, 1}}};
  case Sierra:
    return {32,
            {{1, 0, 5},
             {2, 0, 3},
             {-2, 1, 2},
             {-1, 1, 4},
             {0, 1, 5},
             {1, 1, 4},
             {2, 1, 2},
             {-1, 2, 2},
             {0, 2, 3},
             {1, 2, 2}}};
  case JarvisJudiceNinke:
    return {48,
            {{1, 0, 7},
             {2, 0, 5},
             {-2, 1, 3},
             {-1, 1, 5},
             {0, 1, 7},
             {1, 1, 5},
             {2, 1, 3},
             {-2, 2, 1},
             {-1, 2, 3},
             {0, 2, 5},
             {1, 2, 3},
             {2, 2, 1}}};
  case StevensonArce:
    return {200,
            {{2, 0, 32},
             {-3, 1, 12},
             {-1, 1, 26},
             {1, 1, 30},
             {3, 1, 16},
             {-2, 2, 12},
             {0, 2, 26},
             {2, 2, 12},
             {-3, 3, 5},
             {-1, 3, 12},
             {1, 3, 12},
             {3, 3, 5}}};
  case Burkes:
    return {32, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}};
  default:
    return {1, {}};
  }
}

// Full-size error planes, serpentine rows, the same rounding; returns the
// palette index of every pixel, top row first.
std::vector<std::uint8_t> PlainDither(TDitherMode method, const std::vector<Rgb> &pixels, int width,
                                      int height, TColorLookup &lookup) {
  Kernel kernel = KernelOf(method);
  std::vector<long long> error[3];
  for (auto &plane : error)
    plane.assign(size_t(width) * size_t(height), 0);
  std::vector<std::uint8_t> out(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    int step = (y % 2 == 0) ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      int x = step == 1 ? i : width - 1 - i;
      size_t at = size_t(y) * size_t(width) + size_t(x);
      const Rgb &p = pixels[at];
      int source[3] = {p.r, p.g, p.b};
      int value[3];
      for (int c = 0; c < 3; ++c) {
        long long v = source[c] + (error[c][at] + kernel.divisor / 2) / kernel.divisor;
        value[c] = int(std::min<long long>(255, std::max<long long>(0, v)));
      }
      BYTE r, g, b;
      out[at] = lookup.Lookup(BYTE(value[0]), BYTE(value[1]), BYTE(value[2]), r, g, b);
      int chosen[3] = {r, g, b};
      for (const Tap &t : kernel.taps) {
        int tx = x + t.dx * step;
        int ty = y + t.dy;
        if (tx < 0 || tx >= width || ty >= height)
          continue;
        for (int c = 0; c < 3; ++c)
          error[c][size_t(ty) * size_t(width) + size_t(tx)] +=
              (long long)(value[c] - chosen[c]) * t.weight;
      }
    }
  }
  return out;
}

std::vector<Rgb> Noise(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes = NoisePixels(size_t(width) * size_t(height) * 3, 256, seed);
  std::vector<Rgb> pixels;
  for (size_t i = 0; i < bytes.size(); i += 3)
    pixels.push_back(Rgb{bytes[i], bytes[i + 1], bytes[i + 2]});
  return pixels;
}

std::vector<std::uint8_t> Indices(TBitmap &b) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y) {
    const auto *row = static_cast<const std::uint8_t *>(b.ScanLine(y));
    out.insert(out.end(), row, row + b.Width());
  }
  return out;
}

const TDitherMode Diffusing[] = {FloydSteinberg,    Stucki,        Sierra,
                                 JarvisJudiceNinke, StevensonArce, Burkes};
} // namespace

TEST(Ditherers, WholePicturesMatchThePlainForm) {
  const std::vector<PALETTEENTRY> palette = {
      {0, 0, 0, 0}, {255, 255, 255, 0}, {200, 30, 30, 0}, {30, 160, 60, 0}, {40, 40, 210, 0}};
  struct Size {
    int w, h;
  } sizes[] = {{1, 9}, {2, 2}, {5, 4}, {13, 7}, {31, 17}};
  for (TDitherMode method : Diffusing)
    for (const Size &s : sizes) {
      SCOPED_TRACE(testing::Message() << int(method) << " " << s.w << "x" << s.h);
      std::vector<Rgb> pixels = Noise(s.w, s.h, std::uint32_t(method) * 131 + std::uint32_t(s.w));
      // Each side gets a lookup of its own: the cached lookup's answers
      // depend on the order it is asked in.
      TFastColorLookup plainLookup(palette);
      std::vector<std::uint8_t> expected = PlainDither(method, pixels, s.w, s.h, plainLookup);
      TFastColorLookup lookup(palette);
      std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(method, s.w, lookup);
      std::vector<std::uint8_t> got(pixels.size());
      for (int y = 0; y < s.h; ++y) {
        while (ditherer->Column() >= 0 && ditherer->Column() < s.w) {
          int x = ditherer->Column();
          const Rgb &p = pixels[size_t(y) * size_t(s.w) + size_t(x)];
          BYTE r, g, b;
          got[size_t(y) * size_t(s.w) + size_t(x)] = ditherer->Dither(p.r, p.g, p.b, r, g, b);
        }
        ditherer->NextLine();
      }
      ASSERT_EQ(got, expected);
    }
}

TEST(Ditherers, ReductionDithersWithEveryMethod) {
  const int w = 23, h = 11;
  std::vector<Rgb> pixels = Noise(w, h, 77);
  struct Road {
    TColorReduction reduction;
    std::function<std::unique_ptr<TColorLookup>()> lookup;
  } roads[] = {
      {WebPalette216, [] { return std::make_unique<TNetscapeColorLookup>(); }},
      {BlackWhite, [] { return std::make_unique<TMonochromeLookup>(); }},
      {Grays256, [] { return std::make_unique<TGrayScaleLookup>(); }},
      {FourGrays,
       [] {
         HPALETTE p = CreateFourGrayPalette();
         auto l = std::make_unique<TFastColorLookup>(PaletteEntries(p));
         DeleteGdiObject(p);
         return l;
       }},
  };
  for (const Road &road : roads)
    for (TDitherMode method : Diffusing) {
      SCOPED_TRACE(testing::Message() << int(road.reduction) << " " << int(method));
      auto source = MakeBitmap24(w, h, [&](int x, int y) { return pixels[size_t(y * w + x)]; });
      auto result = ReduceBitmapColors(source.get(), road.reduction, method, 8, nullptr);
      ASSERT_EQ(result->PixelFormat(), pf8bit);
      ASSERT_EQ(result->Width(), w);
      ASSERT_EQ(result->Height(), h);
      std::unique_ptr<TColorLookup> lookup = road.lookup();
      EXPECT_EQ(Indices(*result), PlainDither(method, pixels, w, h, *lookup));
    }
}

TEST(Ditherers, UniformPaletteColourStaysExact) {
  for (TDitherMode method : Diffusing) {
    SCOPED_TRACE(int(method));
    auto source = MakeBitmap24(9, 6, [](int, int) { return Rgb{51, 102, 153}; });
    auto result = ReduceBitmapColors(source.get(), WebPalette216, method, 8, nullptr);
    std::vector<std::uint8_t> px = Indices(*result);
    ASSERT_EQ(px.size(), 54u);
    for (std::uint8_t i : px)
      ASSERT_EQ(i, 1 * 36 + 2 * 6 + 3);
  }
}

TEST(Ditherers, DitheringKeepsTheAverageGrey) {
  // Half grey in black and white: the diffusion gives about half the pixels
  // white, where the plain nearest colour gives all of them one colour.
  for (TDitherMode method : Diffusing) {
    SCOPED_TRACE(int(method));
    auto source = MakeBitmap24(32, 32, [](int, int) { return Rgb{128, 128, 128}; });
    auto result = ReduceBitmapColors(source.get(), BlackWhite, method, 8, nullptr);
    int white = 0;
    for (std::uint8_t i : Indices(*result))
      white += i;
    EXPECT_NEAR(white, 512, 24);
  }
  auto source = MakeBitmap24(32, 32, [](int, int) { return Rgb{128, 128, 128}; });
  auto plain = ReduceBitmapColors(source.get(), BlackWhite, NearestColor, 8, nullptr);
  int white = 0;
  for (std::uint8_t i : Indices(*plain))
    white += i;
  EXPECT_EQ(white, 1024);
}

TEST(Ditherers, UnknownDitherMethodGivesAnEmptyPicture) {
  auto source = MakeBitmap24(4, 4, [](int x, int y) { return Rgb{BYTE(x * 60), BYTE(y * 60), 9}; });
  auto result = ReduceBitmapColors(source.get(), WebPalette216, TDitherMode(7), 8, nullptr);
  EXPECT_TRUE(result->Empty());
}
