// The dithered frame bitmap: Floyd-Steinberg onto the web palette in
// serpentine rows, transparent pixels passed over and masked.
#include "engine/gif/reduction/ColorLookup.h"
#include "engine/gif/GIFImage.h"
#include "platform/gdi/Gdi.h"
#include "tests/gif/frames/FrameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What the dithered bitmap must hold, worked out plainly: two error rows
// per channel, weights 7 / 3 5 1 over 16 with 8 added before dividing
// (truncating), rows walked left to right and right to left in turn;
// pixels to skip take and give no error.
std::vector<BYTE> ReferenceDither(int width, int height,
                                  const std::function<COLORREF(int, int)> &color,
                                  const std::function<bool(int, int)> &skip) {
  std::vector<BYTE> out(size_t(width) * height, 0);
  std::vector<int> cur[3], next[3];
  for (int c = 0; c < 3; ++c) {
    cur[c].assign(size_t(width) + 2, 0);
    next[c].assign(size_t(width) + 2, 0);
  }
  TNetscapeColorLookup lookup;
  for (int y = 0; y < height; ++y) {
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = dir > 0 ? i : width - 1 - i;
      if (skip(x, y))
        continue;
      const COLORREF rgb = color(x, y);
      const int source[3] = {int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)};
      int value[3];
      for (int c = 0; c < 3; ++c)
        value[c] = std::clamp(source[c] + (cur[c][size_t(x + 1)] + 8) / 16, 0, 255);
      BYTE r, g, b;
      out[size_t(y) * width + x] =
          lookup.Lookup(BYTE(value[0]), BYTE(value[1]), BYTE(value[2]), r, g, b);
      const int chosen[3] = {r, g, b};
      for (int c = 0; c < 3; ++c) {
        const int e = value[c] - chosen[c];
        const size_t at = size_t(x + 1);
        if (x + dir >= 0 && x + dir < width)
          cur[c][at + dir] += 7 * e;
        if (x - dir >= 0 && x - dir < width)
          next[c][at - dir] += 3 * e;
        next[c][at] += 5 * e;
        if (x + dir >= 0 && x + dir < width)
          next[c][at + dir] += e;
      }
    }
    for (int c = 0; c < 3; ++c) {
      cur[c].swap(next[c]);
      std::fill(next[c].begin(), next[c].end(), 0);
    }
  }
  return out;
}

std::vector<BYTE> BitmapIndices(TBitmap &bitmap) {
  std::vector<BYTE> out;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const BYTE *row = static_cast<const BYTE *>(bitmap.ScanLine(y));
    out.insert(out.end(), row, row + bitmap.Width());
  }
  return out;
}

COLORREF Ramp(int x, int y) {
  return COLORREF((x * 13 + y * 7) % 256) | COLORREF((x * 29) % 256) << 8 |
         COLORREF((y * 41 + 17) % 256) << 16;
}

// A frame whose local map holds one colour per pixel: Ramp(x, y).
std::unique_ptr<TGIFImage> RampImage(int width, int height, int transparent) {
  FrameSpec spec = Frame(0, 0, width, height, [&](int x, int y) { return BYTE(y * width + x); });
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      spec.colors.push_back(Ramp(x, y));
  spec.transparent = transparent;
  auto image = MakeImage(width, height, {}, {spec});
  image->DrawOptions = TGIFDrawOptions(1 << goDither); // dither whatever the screen is
  return image;
}

TEST(FrameDither, FollowsFloydSteinbergInSerpentineRows) {
  const int width = 19, height = 7;
  auto image = RampImage(width, height, -1);
  ASSERT_TRUE(image->DoDither());
  TGIFSubImage &frame = *image->Images()[0];
  auto bitmap = frame.CreateDitheredBitmap();
  ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
  ASSERT_EQ(bitmap->Width(), width);
  const auto expected = ReferenceDither(
      width, height, [&](int x, int y) { return Ramp(x, y); }, [](int, int) { return false; });
  EXPECT_EQ(BitmapIndices(*bitmap), expected);
  // Its colours are the web palette's.
  std::vector<PALETTEENTRY> entries(256);
  ASSERT_GE(GetPaletteEntries(bitmap->Palette(), 0, 256, entries.data()), 216u);
  for (int i = 0; i < 216; ++i) {
    EXPECT_EQ(entries[size_t(i)].peRed, i / 36 * 51) << i;
    EXPECT_EQ(entries[size_t(i)].peGreen, i / 6 % 6 * 51) << i;
    EXPECT_EQ(entries[size_t(i)].peBlue, i % 6 * 51) << i;
  }
  // The frame's own bitmap is this one when the image dithers.
  EXPECT_EQ(BitmapIndices(*frame.GetBitmap()), expected);
}

TEST(FrameDither, WebColourStaysAndGreyAveragesOut) {
  for (COLORREF colour : {COLORREF(0x996633), COLORREF(0x404040)}) {
    FrameSpec spec = Frame(0, 0, 48, 48, [](int, int) { return BYTE(0); });
    spec.colors = {colour};
    auto image = MakeImage(48, 48, {}, {spec});
    auto bitmap = image->Images()[0]->CreateDitheredBitmap();
    const auto indices = BitmapIndices(*bitmap);
    if (colour == 0x996633) {
      const BYTE web = TNetscapeColorLookup::Index(0x33, 0x66, 0x99);
      EXPECT_TRUE(std::all_of(indices.begin(), indices.end(), [&](BYTE i) { return i == web; }));
      continue;
    }
    // 64 lies between the levels 51 and 102: a mix that keeps the mean.
    double sum = 0;
    for (BYTE i : indices)
      sum += (i / 36) * 51;
    EXPECT_NEAR(sum / indices.size(), 64.0, 2.0);
  }
}

TEST(FrameDither, TransparentPixelsArePassedOverAndMasked) {
  const int width = 21, height = 5;
  auto image = RampImage(width, height, -1);
  TGIFSubImage &frame = *image->Images()[0];
  // Pixel index 40 of the map is transparent: one pixel, (19, 1).
  auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
  control->TransparentColorIndex = 40;
  control->SetTransparent(true);
  frame.Extensions().Add(control.release());
  ASSERT_TRUE(frame.Transparent());
  frame.ReleaseMask();
  auto bitmap = frame.CreateDitheredBitmap();
  auto skip = [&](int x, int y) { return y * width + x == 40; };
  auto expected = ReferenceDither(
      width, height, [&](int x, int y) { return Ramp(x, y); }, skip);
  const COLORREF key = Ramp(19, 1);
  expected[40] = TNetscapeColorLookup::Index(BYTE(key), BYTE(key >> 8), BYTE(key >> 16));
  EXPECT_EQ(BitmapIndices(*bitmap), expected);
  // The mask has exactly that pixel set.
  ASSERT_NE(frame.MaskHandle(), nullptr);
  const auto *mask = GdiLookupAs<GdiBitmap>(frame.MaskHandle(), OBJ_BITMAP);
  ASSERT_NE(mask, nullptr);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(ql::ReadPixel(*mask, x, y) == 0xFFFFFF, skip(x, y)) << x << "," << y;
}

TEST(FrameDither, EmptyFrameGivesAnEmptyBitmap) {
  TGIFImage image;
  TGIFSubImage frame(&image);
  auto bitmap = frame.CreateDitheredBitmap();
  EXPECT_TRUE(bitmap->Empty());
}

} // namespace
