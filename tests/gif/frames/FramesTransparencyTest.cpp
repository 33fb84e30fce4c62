// Transparency of a frame from a mask, a mask handle and a metafile;
// cropping to the opaque pixels; merging with the frame shown before.
#include "engine/gif/GIFImage.h"
#include "engine/gif/dib/GdiAdapter.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/graphics/Metafile.h"
#include "tests/gif/frames/FrameFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// COLORREF keeps red in its low byte and blue in its high byte, so red is 0x0000FF and blue
// 0xFF0000.
const COLORREF Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, White = 0xFFFFFF;

// A 1-bit mask bitmap, 1 (white) where on(x, y).
std::unique_ptr<TBitmap> MakeMask(int width, int height, const std::function<bool(int, int)> &on) {
  auto mask = std::make_unique<TBitmap>();
  // The mask is filled at 24 bits, three equal bytes per pixel, so that no bits have to be packed
  // by hand.
  mask->SetPixelFormat(pf24bit);
  mask->SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto *row = static_cast<BYTE *>(mask->ScanLine(y));
    for (int x = 0; x < width; ++x)
      std::memset(row + 3 * x, on(x, y) ? 0xFF : 0x00, 3);
  }
  // Converted only after every row is written, so the 0xFF triples become 1 bits and the zero
  // triples become 0 bits.
  mask->SetPixelFormat(pf1bit);
  return mask;
}

// The colour a viewer shows at (x, y) of a frame, or Background when the
// pixel is transparent.
std::uint32_t ShownAt(TGIFSubImage &frame, int x, int y) {
  // The transparent index counts only when the frame is flagged transparent and has a graphic
  // control. Otherwise an index equal to it is shown in its map colour.
  BYTE index = frame.Pixel(x, y);
  if (frame.Transparent() && frame.GraphicControl() &&
      index == frame.GraphicControl()->TransparentColorIndex)
    return Background;
  return GIFColorToRGB((*frame.ActiveColorMap())[index]);
}

// A 6 x 4 frame of three colours, red most used, then green, then blue.
std::unique_ptr<TGIFImage> ThreeColourImage() {
  // Columns 0 to 2 take index 0, which is 12 pixels. The right half takes index 1 in rows 0 and 1
  // and index 2 in rows 2 and 3, 6 pixels each.
  FrameSpec spec =
      Frame(0, 0, 6, 4, [](int x, int y) { return BYTE(x < 3 ? 0 : (y < 2 ? 1 : 2)); });
  spec.colors = {Red, Green, Blue};
  return MakeImage(6, 4, {}, {spec});
}

TEST(FrameTransparency, MaskMakesItsPixelsTransparentAndKeepsTheOtherColours) {
  auto image = ThreeColourImage();
  TGIFSubImage &frame = *image->Images()[0];
  // Row-major, six per row, taken before the mask is applied so each unmasked pixel can be checked
  // against its old colour.
  std::vector<std::uint32_t> before;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      before.push_back(ShownAt(frame, x, y));
  // Five pixels: (0,0), (1,1) and (2,2) are red, (3,3) is blue and (5,0) is green. The mask
  // touches all three colours but empties none of them.
  auto on = [](int x, int y) { return x == y || (x == 5 && y == 0); };
  auto mask = MakeMask(6, 4, on);
  frame.TransparencyFromMask(mask.get());

  ASSERT_TRUE(frame.Transparent());
  ASSERT_NE(frame.GraphicControl(), nullptr);
  EXPECT_TRUE(frame.GraphicControl()->Transparent());
  // The three colours stay in use, so the map grows by one entry, to 4.
  EXPECT_EQ(frame.ColorMap().Count(), 4);
  // The new entry, index 3, is the one made transparent.
  EXPECT_EQ(frame.GraphicControl()->TransparentColorIndex, 3);
  // The added entry's colour reads as 0.
  EXPECT_EQ(GIFColorToRGB(frame.ColorMap()[3]), 0u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(ShownAt(frame, x, y), on(x, y) ? Background : before[size_t(y) * 6 + x])
          << x << "," << y;
  // Saved and loaded, the frame keeps its transparency.
  auto loaded = LoadBytes(SaveBytes(*image));
  // The reloaded frame is compared with the frame in memory pixel by pixel, so the masked pixels
  // and the kept colours are both checked.
  TGIFSubImage &back = *loaded->Images()[0];
  ASSERT_TRUE(back.Transparent());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(ShownAt(back, x, y), ShownAt(frame, x, y));
}

TEST(FrameTransparency, EmptyMaskOrFullColourMapGivesNoTransparency) {
  {
    auto image = ThreeColourImage();
    TGIFSubImage &frame = *image->Images()[0];
    // An all-false mask asks for no transparent pixel.
    auto mask = MakeMask(6, 4, [](int, int) { return false; });
    frame.TransparencyFromMask(mask.get());
    EXPECT_FALSE(frame.Transparent());
    // No graphic control extension is added for an empty mask, so the extension list stays empty.
    EXPECT_EQ(frame.GraphicControl(), nullptr);
    EXPECT_EQ(frame.Extensions().Count(), 0);
    EXPECT_EQ(frame.ColorMap().Count(), 3);
    EXPECT_EQ(ShownAt(frame, 0, 0), Red);
    EXPECT_EQ(ShownAt(frame, 5, 3), Blue);
  }
  {
    // Every one of 256 colours in use: no room for a transparent colour.
    FrameSpec spec = Frame(0, 0, 16, 16, [](int x, int y) { return BYTE(y * 16 + x); });
    // 256 distinct grey entries fill an 8-bit map, and the pattern uses every index, so no entry
    // is free.
    for (int i = 0; i < 256; ++i)
      spec.colors.push_back(COLORREF(i * 0x010101));
    auto image = MakeImage(16, 16, {}, {spec});
    TGIFSubImage &frame = *image->Images()[0];
    // An all-true mask still changes nothing, because there is no index it could use.
    auto mask = MakeMask(16, 16, [](int, int) { return true; });
    frame.TransparencyFromMask(mask.get());
    EXPECT_FALSE(frame.Transparent());
    EXPECT_EQ(frame.ColorMap().Count(), 256);
    // Pixel (7, 3) holds index 3 * 16 + 7 = 55, so it shows 55 * 0x010101 = 0x373737, as before
    // the call.
    EXPECT_EQ(ShownAt(frame, 7, 3), std::uint32_t((3 * 16 + 7) * 0x010101));
  }
}

TEST(FrameTransparency, MaskSmallerOrLargerThanTheFrameIsReadWhereItOverlaps) {
  // Size 2 overlaps the 6 x 4 frame in a 2 x 2 corner. Size 9 is larger than both frame sides, so
  // it covers every pixel.
  for (int size : {2, 9}) {
    auto image = ThreeColourImage();
    TGIFSubImage &frame = *image->Images()[0];
    auto mask = MakeMask(size, size, [](int, int) { return true; });
    frame.TransparencyFromMask(mask.get());
    ASSERT_TRUE(frame.Transparent()) << size;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(ShownAt(frame, x, y) == Background, x < size && y < size) << size;
  }
}

TEST(FrameTransparency, MaskHandleStaysTheCallers) {
  auto image = ThreeColourImage();
  TGIFSubImage &frame = *image->Images()[0];
  // 1-bit rows are padded to 16 bits, so a 6-pixel row takes 2 bytes.
  std::vector<BYTE> bits(2 * 4, 0); // rows of one word, first pixel in bit 0x80
  bits[0] = 0x80;                   // (0, 0)
  // Byte 6 starts row 3, and 0x80 >> 5 = 0x04 is the bit for x = 5.
  bits[2 * 3] = 0x04;               // (5, 3)
  HBITMAP mask = CreateMaskBitmap(6, 4, bits.data());
  ASSERT_NE(mask, nullptr);
  frame.TransparencyFromMaskHandle(mask);
  EXPECT_EQ(ShownAt(frame, 0, 0), Background);
  EXPECT_EQ(ShownAt(frame, 5, 3), Background);
  EXPECT_EQ(ShownAt(frame, 1, 0), Red);
  BITMAP info{};
  // GetObjectA still fills a full BITMAP after the call, so the handle is still live.
  EXPECT_EQ(GetObjectA(mask, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 6);
  // The test frees the handle itself; the frame's call left it to the caller.
  EXPECT_TRUE(DeleteObject(mask));
  frame.TransparencyFromMaskHandle(nullptr); // nothing to do
}

TEST(FrameTransparency, MetafileLeavesWhatItDoesNotPaintTransparent) {
  // A 20 x 10 metafile that paints a blue block in its middle.
  RECT bounds{0, 0, 20, 10};
  // A null reference DC and a null file name record the metafile in memory.
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  HBRUSH brush = CreateSolidBrush(Blue);
  RECT block{5, 2, 15, 8};
  FillRect(dc, &block, brush);
  RECT corner{0, 0, 1, 1};
  HBRUSH white = CreateSolidBrush(White);
  FillRect(dc, &corner, white); // painted white: still painted
  DeleteObject(brush);
  DeleteObject(white);
  TMetafile metafile;
  // CloseEnhMetaFile ends the recording and returns the metafile handle. The DC cannot be drawn on
  // after this.
  metafile.SetHandle(CloseEnhMetaFile(dc));
  // The size is set from bounds, 20 x 10, to match the bitmaps drawn below.
  metafile.SetWidth(bounds.right);
  metafile.SetHeight(bounds.bottom);

  // Where the metafile paints, as a bitmap of another background shows it.
  TBitmap probe;
  probe.SetPixelFormat(pf24bit);
  probe.SetSize(20, 10);
  // Fuchsia is neither of the metafile's colours, so any pixel still fuchsia after the draw was
  // not painted by it.
  probe.Canvas()->Brush.Color = clFuchsia;
  probe.Canvas()->FillRect(bounds);
  probe.Canvas()->Draw(0, 0, &metafile);

  auto picture = std::make_unique<TBitmap>();
  picture->SetPixelFormat(pf24bit);
  picture->SetSize(20, 10);
  picture->Canvas()->Draw(0, 0, &metafile);
  // The metafile is drawn at 24 bits and then reduced to 8 bits before the image takes it.
  picture->SetPixelFormat(pf8bit);
  TGIFImage image;
  image.Assign(picture.get());
  TGIFSubImage &frame = *image.Images()[0];
  frame.TransparencyFromMetafile(&metafile);
  ASSERT_TRUE(frame.Transparent());
  int painted = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // The painted pixel at (0, 0) is white, yet it still counts as painted, because only the
      // fuchsia test decides.
      const bool paints = probe.Canvas()->Pixel(x, y) != COLORREF(clFuchsia);
      painted += paints;
      EXPECT_EQ(ShownAt(frame, x, y) != Background, paints) << x << "," << y;
    }
  // The blue block spans x 5 to 14 and y 2 to 7, which is 10 * 6 = 60 pixels. This bound keeps the
  // loop above from passing on a probe that saw nothing painted.
  EXPECT_GE(painted, 10 * 6);
}

TEST(FrameTransparency, AssignFromATransparentBitmapTakesItsMask) {
  // Transparent bitmaps are keyed by their bottom-left colour.
  auto picture = std::make_unique<TBitmap>();
  picture->SetPixelFormat(pf24bit);
  picture->SetSize(5, 3);
  // All white except (2, 1), so the bottom-left pixel (0, 2), and with it the key colour, is
  // white.
  picture->Canvas()->Brush.Color = clWhite;
  picture->Canvas()->FillRect(Rect(0, 0, 5, 3));
  picture->Canvas()->SetPixel(2, 1, clRed);
  picture->SetPixelFormat(pf8bit);
  // Transparency is switched on after the reduction to 8 bits.
  picture->SetTransparent(true);
  TGIFImage image;
  image.Assign(picture.get());
  TGIFSubImage &frame = *image.Images()[0];
  ASSERT_TRUE(frame.Transparent());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(ShownAt(frame, x, y), x == 2 && y == 1 ? Red : Background) << x << "," << y;
}

// ---- crop ---------------------------------------------------------------------------

struct CropCase {
  // Labels the case in failure messages.
  const char *name;
  std::vector<std::pair<int, int>> opaque; // pixels of colour 1 in a 7 x 5 frame at (10, 20)
  TRect bounds;                            // expected bounds after the crop; empty: cleared
};

TEST(FrameCrop, CutsToTheOpaquePixels) {
  const std::vector<CropCase> cases = {
      {"all transparent", {}, {0, 0, 0, 0}},
      {"one pixel", {{3, 2}}, {13, 22, 14, 23}},
      {"corners", {{0, 0}, {6, 4}}, {10, 20, 17, 25}},
      {"column", {{4, 1}, {4, 3}}, {14, 21, 15, 24}},
      {"row edge", {{0, 4}, {2, 4}}, {10, 24, 13, 25}},
  };
  for (const CropCase &c : cases) {
    FrameSpec spec = Frame(10, 20, 7, 5, [&](int x, int y) {
      for (auto [ox, oy] : c.opaque)
        if (ox == x && oy == y)
          return BYTE(1);
      return BYTE(0);
    });
    spec.colors = {White, Red};
    // Index 0 (white) is made transparent, so every pixel not listed in opaque is transparent.
    spec.transparent = 0;
    auto image = MakeImage(40, 40, {}, {spec});
    TGIFSubImage &frame = *image->Images()[0];
    frame.Crop();
    // A zero right edge marks the all-transparent case, where the frame is expected to be emptied.
    if (c.bounds.right == 0) {
      EXPECT_TRUE(frame.IsEmpty()) << c.name;
      EXPECT_EQ(frame.Width(), 0) << c.name;
      continue;
    }
    TRect b = frame.BoundsRect();
    EXPECT_EQ(b.left, c.bounds.left) << c.name;
    EXPECT_EQ(b.top, c.bounds.top) << c.name;
    EXPECT_EQ(b.right, c.bounds.right) << c.name;
    EXPECT_EQ(b.bottom, c.bounds.bottom) << c.name;
    // The pixel buffer must hold exactly the cropped width times height.
    ASSERT_EQ(frame.PixelCount(), (long long)frame.Width() * frame.Height()) << c.name;
    for (auto [ox, oy] : c.opaque)
      EXPECT_EQ(frame.Pixel(10 + ox - b.left, 20 + oy - b.top), 1) << c.name;
    // The cropped frame saves and loads as it is.
    auto loaded = LoadBytes(SaveBytes(*image));
    // The new left edge must also survive a save and a reload, not only the width.
    EXPECT_EQ(loaded->Images()[0]->Left(), b.left) << c.name;
    EXPECT_EQ(loaded->Images()[0]->Width(), frame.Width()) << c.name;
  }
}

TEST(FrameCrop, OpaqueFrameIsLeftAsItIs) {
  // No transparent index is set, so even the three white columns count as opaque and nothing is
  // cut.
  FrameSpec spec = Frame(0, 0, 4, 4, [](int x, int) { return BYTE(x == 0 ? 1 : 0); });
  spec.colors = {White, Red};
  auto image = MakeImage(4, 4, {}, {spec});
  TGIFSubImage &frame = *image->Images()[0];
  frame.Crop();
  EXPECT_EQ(frame.Width(), 4);
  EXPECT_EQ(frame.Height(), 4);
}

// ---- merge --------------------------------------------------------------------------

// Two 4 x 4 frames at the origin with local maps; the second differs from
// the first only in its top row.
std::unique_ptr<TGIFImage> TwoFrames(int firstDisposal, std::vector<COLORREF> secondColors) {
  // The first frame's indices run 0, 1, 2 along each diagonal.
  FrameSpec first = Frame(0, 0, 4, 4, [](int x, int y) { return BYTE((x + y) % 3); });
  first.colors = {Red, Green, Blue};
  first.disposal = firstDisposal;
  // Index 3 is only in the second frame's top row. It is the fourth colour, which the first frame
  // never shows.
  FrameSpec second = Frame(0, 0, 4, 4, [](int x, int y) { return BYTE(y == 0 ? 3 : (x + y) % 3); });
  second.colors = std::move(secondColors);
  return MakeImage(4, 4, {}, {first, second});
}

TEST(FrameMerge, UnchangedPixelsBecomeTransparentAndThePicturesStay) {
  // The same indices in one map, and the same colours in a map of another order.
  for (bool reordered : {false, true}) {
    // In the reordered map red sits at 2, green at 0 and blue at 1.
    auto image = reordered ? TwoFrames(0, {Green, Blue, Red, White})
                           : TwoFrames(0, {Red, Green, Blue, White});
    if (reordered) {
      // Reorder the second frame's indices to the new map.
      TGIFSubImage &second = *image->Images()[1];
      for (long long i = 0; i < second.PixelCount(); ++i) {
        BYTE &p = second.Data()[i];
        // (p + 2) % 3 moves old red 0 to 2, green 1 to 0 and blue 2 to 1, so the colours are
        // unchanged though the indices differ.
        p = p == 3 ? 3 : BYTE((p + 2) % 3);
      }
    }
    // This snapshot of what playback shows is taken before the merge, so the pictures can be
    // compared after it.
    const auto before = Play(*image);
    TGIFSubImage &second = *image->Images()[1];
    second.MergeWithPrevious(image->Images()[0]);
    ASSERT_TRUE(second.Transparent()) << reordered;
    const BYTE t = second.GraphicControl()->TransparentColorIndex;
    // The local map held indices 0 to 3, so the appended entry is 4.
    EXPECT_EQ(t, 4) << "a new entry of the local map";
    for (int y = 1; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(second.Pixel(x, y), t) << reordered;
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(second.Pixel(x, 0), 3);
    // The composed second picture stays the same after the merge and after a save and reload.
    EXPECT_EQ(Play(*image)[1].picture, before[1].picture);
    EXPECT_EQ(Play(*LoadBytes(SaveBytes(*image)))[1].picture, before[1].picture);
  }
}

TEST(FrameMerge, NothingChangesAfterAFrameThatIsRestored) {
  // GIF disposal 2 restores the background and 3 restores the previous picture. Either way the
  // first frame is not there to compare against.
  for (int disposal : {2, 3}) {
    auto image = TwoFrames(disposal, {Red, Green, Blue, White});
    TGIFSubImage &second = *image->Images()[1];
    second.MergeWithPrevious(image->Images()[0]);
    EXPECT_FALSE(second.Transparent()) << disposal;
    EXPECT_EQ(second.ColorMap().Count(), 4) << disposal;
    // (1 + 1) % 3 = 2; the pixel keeps its index.
    EXPECT_EQ(second.Pixel(1, 1), 2) << disposal;
  }
}

TEST(FrameMerge, SkipsWhatThePreviousFrameLeftTransparentAndDisjointFrames) {
  FrameSpec first = Frame(0, 0, 4, 4, [](int x, int) { return BYTE(x < 2 ? 0 : 1); });
  first.colors = {Red, Green};
  // Index 1 covers columns 2 and 3.
  first.transparent = 1; // its right half shows what was there before
  FrameSpec second = Frame(0, 0, 4, 4, [](int, int) { return BYTE(0); });
  second.colors = {Red, Green};
  // far lies at (10, 10), outside the 4 x 4 area of the second frame.
  FrameSpec far = Frame(10, 10, 2, 2, [](int, int) { return BYTE(0); });
  far.colors = {Red, Green};
  auto image = MakeImage(12, 12, {}, {first, second, far});
  TGIFSubImage &b = *image->Images()[1];
  b.MergeWithPrevious(image->Images()[0]);
  ASSERT_TRUE(b.Transparent());
  const BYTE t = b.GraphicControl()->TransparentColorIndex;
  EXPECT_EQ(b.Pixel(0, 0), t);
  // Red over a transparent pixel is a change, so index 0 is kept.
  EXPECT_EQ(b.Pixel(3, 0), 0) << "under a transparent pixel of the previous frame";
  TGIFSubImage &c = *image->Images()[2];
  c.MergeWithPrevious(&b);
  // The two frames share no pixels, so nothing can be made transparent.
  EXPECT_FALSE(c.Transparent());
}

TEST(FrameMerge, FullLocalMapLeavesTheFrameAlone) {
  std::vector<COLORREF> colors;
  for (int i = 0; i < 256; ++i)
    colors.push_back(COLORREF(i));
  auto image = TwoFrames(0, colors);
  // The first frame gets the same 256 colours. Pixels then match by colour, but there is no free
  // entry for a transparent index.
  image->Images()[0]->ColorMap().Assign(&image->Images()[1]->ColorMap());
  TGIFSubImage &second = *image->Images()[1];
  second.MergeWithPrevious(image->Images()[0]);
  EXPECT_FALSE(second.Transparent());
  EXPECT_EQ(second.ColorMap().Count(), 256);
}

TEST(FrameMerge, GlobalMapFramesShareATransparentIndexOnlyWhenItIsFree) {
  // Three frames on the global map; frame 2 is transparent with index 2,
  // which frame 1 paints with, so frame 1 needs an index of its own.
  auto same = [](int x, int y) { return BYTE((x * y) % 2); };
  // Index (x * y) % 2 is 1 only where x and y are both odd.
  FrameSpec first = Frame(0, 0, 3, 3, same);
  // Column 2 paints with index 2, which is the third frame's transparent index.
  FrameSpec second = Frame(0, 0, 3, 3, [&](int x, int y) { return BYTE(x == 2 ? 2 : same(x, y)); });
  FrameSpec third = Frame(0, 0, 3, 3, [](int, int) { return BYTE(2); });
  third.transparent = 2;
  auto image = MakeImage(3, 3, {Red, Green, Blue}, {first, second, third});
  const auto before = Play(*image);
  TGIFSubImage &frame = *image->Images()[1];
  frame.MergeWithPrevious(image->Images()[0]);
  ASSERT_TRUE(frame.Transparent());
  // Index 2 is painted by this frame, so a fourth global entry, index 3, is appended.
  EXPECT_EQ(frame.GraphicControl()->TransparentColorIndex, 3);
  EXPECT_EQ(image->GlobalColorMap().Count(), 4);
  // The differing column keeps index 2, which now shows its colour.
  EXPECT_EQ(frame.Pixel(2, 1), 2);
  EXPECT_EQ(Play(*image)[1].picture, before[1].picture);

  // A frame that does not paint with that index shares it.
  FrameSpec plain =
      Frame(0, 0, 3, 3, [&](int x, int y) { return BYTE(x == 2 ? 1 - same(x, y) : same(x, y)); });
  auto sharing = MakeImage(3, 3, {Red, Green, Blue}, {first, plain, third});
  TGIFSubImage &sharer = *sharing->Images()[1];
  sharer.MergeWithPrevious(sharing->Images()[0]);
  ASSERT_TRUE(sharer.Transparent());
  EXPECT_EQ(sharer.GraphicControl()->TransparentColorIndex, 2);
  // Index 2 is reused, so the global map gains no entry.
  EXPECT_EQ(sharing->GlobalColorMap().Count(), 3);
}

} // namespace

// The image's bitmap is frame 0 when it fills the screen, else frame 0
// drawn at its place on a screen-sized bitmap, transparency ignored.
TEST(FrameDrawing, ImageBitmapDrawsASmallerFirstFrameAtItsPlace) {
  // The frame's column 0 uses index 2, which is marked transparent. Its other columns use index 1.
  FrameSpec f = Frame(6, 3, 5, 4, [](int x, int) { return BYTE(x == 0 ? 2 : 1); });
  f.transparent = 2;
  auto image = MakeImage(20, 10, {0xFFFFFF, 0x0000FF, 0x00FF00}, {f});
  TBitmap *bitmap = image->Bitmap();
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->Width(), 20);
  ASSERT_EQ(bitmap->Height(), 10);
  // The canvas handle lets GetPixel read the drawn bitmap directly.
  HDC dc = bitmap->Canvas()->Handle();
  // Screen (7, 3) is frame (1, 0), index 1.
  EXPECT_EQ(GetPixel(dc, 7, 3), COLORREF(0x0000FF));
  // Screen (10, 6) is the frame's last pixel, (4, 3).
  EXPECT_EQ(GetPixel(dc, 10, 6), COLORREF(0x0000FF));
  EXPECT_EQ(GetPixel(dc, 6, 4), COLORREF(0x00FF00)); // the transparent index is drawn
  // (5, 3) lies just left of the frame and (11, 7) just past its bottom-right corner. Both read
  // white.
  EXPECT_EQ(GetPixel(dc, 5, 3), COLORREF(0xFFFFFF));
  EXPECT_EQ(GetPixel(dc, 11, 7), COLORREF(0xFFFFFF));
  // A second call returns the same bitmap pointer.
  EXPECT_EQ(image->Bitmap(), bitmap); // cached
}
