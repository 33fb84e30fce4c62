// The GIF image on the page writer's road: reduction of a page bitmap, the
// exact stream bytes, read-back by an independent decoder, the reduced
// bitmap handed to a destination, and the settings' checks.
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFException.h"
#include "platform/vcl/Classes.h"
#include "tests/gif/GifBitmaps.h"
#include "tests/gif/GifFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {
using Bytes = std::vector<std::uint8_t>;

// Saves the image to a fresh memory stream and returns every byte written.
Bytes SaveBytes(TGIFImage &gif) {
  TMemoryStream stream;
  gif.SaveToStream(stream);
  const auto *p = static_cast<const std::uint8_t *>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

// Hashes the coordinates into a colour, so the same pixel always gives the same colour. Expected
// values can therefore be recomputed from x and y.
Rgb Noise(int x, int y) {
  std::uint32_t v = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return Rgb{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)};
}

// Gives the web-cube level 0 to 5, matching the lookup thresholds: 47 gives (47+3)/51 = 0, 48
// gives 1, and 252 or 255 give 5.
int WebLevel(int c) {
  return (c + 3) / 51;
}

} // namespace

TEST(GIFImage, WebPaletteStreamHasTheExactHeaderDescriptorAndTable) {
  auto bitmap = MakeBitmap24(200, 100, Noise);
  std::vector<Rgb> source;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      source.push_back(Noise(x, y));
  TGIFImage gif;
  gif.SetQuantizeBits(8);
  gif.DitherMethod = NearestColor;
  gif.ReductionMethod = WebPalette216;
  gif.Assign(bitmap.get());
  gif.CodingMethod = LzwCoding;
  Bytes s = SaveBytes(gif);

  // Signature, 200 by 100 screen, packed byte 0x77, background and aspect 0. Then the image
  // descriptor 0x2C at 0, 0 sized 200 by 100, with packed byte 0x87. That byte sets the
  // local-table flag with size field 7, so 256 triplets, 768 bytes, follow it.
  const Bytes head = {'G',  'I',  'F', '8', '7', 'a', 0xC8, 0x00, 0x64, 0x00, 0x77, 0x00,
                      0x00, 0x2C, 0,   0,   0,   0,   0xC8, 0x00, 0x64, 0x00, 0x87};
  ASSERT_GT(s.size(), head.size() + 768);
  EXPECT_EQ(Bytes(s.begin(), s.begin() + long(head.size())), head);
  // 216 web colours, then 40 black entries.
  const std::uint8_t *table = s.data() + head.size();
  for (int i = 0; i < 216; ++i) {
    // Entry i holds red level i/36, green level i/6%6 and blue level i%6, each times 51. Entry 215
    // is therefore white.
    EXPECT_EQ(table[3 * i], 51 * (i / 36));
    EXPECT_EQ(table[3 * i + 1], 51 * (i / 6 % 6));
    EXPECT_EQ(table[3 * i + 2], 51 * (i % 6));
  }
  for (int i = 216; i < 256; ++i)
    EXPECT_EQ(table[3 * i] | table[3 * i + 1] | table[3 * i + 2], 0);
  EXPECT_EQ(s[head.size() + 768], 8); // minimum code size
  EXPECT_EQ(s.back(), 0x3B);

  // An independent decoder reads the stream. With nearest-colour reduction, each index must equal
  // level(r)*36 + level(g)*6 + level(b) of its source pixel.
  DecodedGif decoded = DecodeGifWithGiflib(s);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.frames.size(), 1u);
  EXPECT_EQ(decoded.screenWidth, 200);
  EXPECT_EQ(decoded.screenHeight, 100);
  const auto &px = decoded.frames[0].pixels;
  ASSERT_EQ(px.size(), source.size());
  for (size_t i = 0; i < px.size(); ++i) {
    int expected = WebLevel(source[i].r) * 36 + WebLevel(source[i].g) * 6 + WebLevel(source[i].b);
    ASSERT_EQ(px[i], expected) << "pixel " << i;
  }
}

// Five colours fit the octree without merging, so each decoded pixel's map entry matches its
// source colour exactly.
TEST(GIFImage, OctreeKeepsFewColoursExactlyThroughTheStream) {
  const Rgb colours[5] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {0, 0, 0}, {255, 255, 255}};
  auto colour = [&](int x, int y) { return colours[(x / 7 + y / 3) % 5]; };
  auto bitmap = MakeBitmap24(61, 37, colour);
  TGIFImage gif;
  gif.SetQuantizeBits(8);
  gif.ReductionMethod = OctreePalette;
  gif.Assign(bitmap.get());
  DecodedGif decoded = DecodeGifWithGiflib(SaveBytes(gif));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  const auto &f = decoded.frames[0];
  ASSERT_EQ(f.colorMap.size(), 768u);
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 61; ++x) {
      int i = f.pixels[size_t(y) * 61 + size_t(x)];
      Rgb got{f.colorMap[size_t(3 * i)], f.colorMap[size_t(3 * i + 1)],
              f.colorMap[size_t(3 * i + 2)]};
      ASSERT_EQ(got, colour(x, y)) << x << "," << y;
    }
  // The leaves come first, then black.
  std::set<int> used(f.pixels.begin(), f.pixels.end());
  // Only the five leaf indexes 0 to 4 are used. The black padding entries after them never appear.
  EXPECT_EQ(used.size(), 5u);
  EXPECT_LT(*used.rbegin(), 5);
}

// The destination receives an 8-bit bitmap of the same size whose bytes are the web-palette
// indexes. Another GIF image is not an accepted destination.
TEST(GIFImage, ReducedBitmapGoesToTheDestination) {
  auto bitmap = MakeBitmap24(40, 30, Noise);
  TGIFImage gif;
  gif.ReductionMethod = WebPalette216;
  gif.Assign(bitmap.get());
  TBitmap destination;
  gif.AssignTo(&destination);
  EXPECT_EQ(destination.PixelFormat(), pf8bit);
  EXPECT_EQ(destination.Width(), 40);
  EXPECT_EQ(destination.Height(), 30);
  for (int y = 0; y < 30; ++y) {
    const auto *row = static_cast<const std::uint8_t *>(destination.ScanLine(y));
    for (int x = 0; x < 40; ++x) {
      Rgb c = Noise(x, y);
      ASSERT_EQ(row[x], WebLevel(c.r) * 36 + WebLevel(c.g) * 6 + WebLevel(c.b));
    }
  }
  TGIFImage other;
  EXPECT_THROW(gif.AssignTo(&other), EConvertError);
}

// Rejected values leave the setting as it was. Here 3, 5 and 8 are accepted, while 2 and 9 are
// refused.
TEST(GIFImage, SettingsAreChecked) {
  TGIFImage gif;
  EXPECT_EQ(gif.QuantizeBits(), 8);
  gif.SetQuantizeBits(5);
  for (int bad : {2, 9, -1, 1000}) {
    EXPECT_EQ(ErrorOf([&] { gif.SetQuantizeBits(bad); }), "Invalid Bits Per Pixel value");
    EXPECT_EQ(gif.QuantizeBits(), 5);
  }
  gif.SetQuantizeBits(3);
  EXPECT_EQ(gif.QuantizeBits(), 3);
  gif.SetQuantizeBits(8);
  EXPECT_EQ(gif.QuantizeBits(), 8);
  // The defaults are web palette, nearest colour and LZW.
  EXPECT_EQ(gif.ReductionMethod, WebPalette216);
  EXPECT_EQ(gif.DitherMethod, NearestColor);
  EXPECT_EQ(gif.CodingMethod, LzwCoding);
}

// With no frames, saving throws before writing any byte. Progress reports exactly one ending, at 0
// percent.
TEST(GIFImage, EmptyImageSavesNothingAndReportsFailure) {
  TGIFImage gif;
  std::vector<int> endings;
  gif.OnProgress = [&](TObject *, TProgressStage stage, BYTE percent, bool, const TRect &,
                       const std::string &message) {
    if (stage == psEnding && message == "Saving...")
      endings.push_back(percent);
  };
  TMemoryStream stream;
  EXPECT_EQ(ErrorOf([&] { gif.SaveToStream(stream); }), "Unsupported GIF version");
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(endings, std::vector<int>{0});
}

// Assigning the image to itself keeps its single frame. Assigning nullptr empties it and sets the
// width to 0.
TEST(GIFImage, AssignFromItselfOrNothing) {
  auto bitmap = MakeBitmap24(8, 8, Noise);
  TGIFImage gif;
  gif.Assign(bitmap.get());
  gif.Assign(&gif);
  EXPECT_EQ(gif.Images().Count(), 1);
  gif.Assign(nullptr);
  EXPECT_TRUE(gif.GetEmpty());
  EXPECT_EQ(gif.GetWidth(), 0);
}

// Assign clears the copy's own handlers, keeps its own quantize bits of 8 rather than the source's
// 4, takes the source's reduction method, and saves the same bytes as the source.
TEST(GIFImage, CopyFromAnotherImageDropsHandlersAndKeepsOwnSettings) {
  auto bitmap = MakeBitmap24(9, 5, Noise);
  TGIFImage source;
  source.Assign(bitmap.get());
  source.ReductionMethod = OctreePalette;
  source.SetQuantizeBits(4);
  TGIFImage copy;
  int warnings = 0;
  copy.OnWarning = [&](TObject *, int, const std::string &) { ++warnings; };
  copy.OnProgress = [](TObject *, TProgressStage, BYTE, bool, const TRect &, const std::string &) {
  };
  copy.Assign(&source);
  EXPECT_FALSE(copy.OnWarning);
  EXPECT_FALSE(copy.OnProgress);
  EXPECT_EQ(copy.QuantizeBits(), 8);
  EXPECT_EQ(copy.ReductionMethod, OctreePalette);
  EXPECT_EQ(SaveBytes(copy), SaveBytes(source));
}

// Shrinking the screen below the frame throws and keeps the old size. Growing it is allowed.
TEST(GIFImage, FramesMustFitTheLogicalScreen) {
  auto bitmap = MakeBitmap24(20, 10, Noise);
  TGIFImage gif;
  gif.Assign(bitmap.get());
  EXPECT_EQ(ErrorOf([&] { gif.SetWidth(19); }), "Image width too small for contained frames");
  EXPECT_EQ(ErrorOf([&] { gif.SetHeight(9); }), "Image height too small for contained frames");
  EXPECT_EQ(gif.GetWidth(), 20);
  EXPECT_EQ(gif.GetHeight(), 10);
  gif.SetWidth(30);
  EXPECT_EQ(gif.GetWidth(), 30);
}

// Each warning must arrive at severity 1.
TEST(GIFImage, MovingAFramePastTheScreenWarnsPerDimension) {
  auto bitmap = MakeBitmap24(20, 10, Noise);
  TGIFImage gif;
  std::vector<std::string> warnings;
  gif.OnWarning = [&](TObject *, int severity, const std::string &m) {
    EXPECT_EQ(severity, 1);
    warnings.push_back(m);
  };
  gif.Assign(bitmap.get());
  EXPECT_TRUE(warnings.empty()); // the screen started at 0 x 0
  // The frame now reaches 5+20 by 3+10. The screen grows to 25 by 13, with one warning for each
  // dimension and a third for the screen.
  gif.Images()[0]->SetBoundsRect(5, 3, 20, 10);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                "Image height too small for contained frames",
                                                "Image exceeds Logical Screen size"}));
  EXPECT_EQ(gif.GetWidth(), 25);
  EXPECT_EQ(gif.GetHeight(), 13);
}

// A second frame whose colour map is marked optimized lifts the version to 89a. The saved
// signature follows, and both frames decode.
TEST(GIFImage, VersionFollowsTheFrames) {
  auto bitmap = MakeBitmap24(6, 6, [](int x, int) { return Rgb{std::uint8_t(x * 40), 0, 0}; });
  TGIFImage gif;
  gif.Assign(bitmap.get());
  EXPECT_EQ(gif.Version(), gv87a);
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  frame->Assign(gif.Images()[0]);
  frame->ColorMap().SetOptimized(true);
  gif.Add(frame.release());
  EXPECT_EQ(gif.Version(), gv89a);
  Bytes s = SaveBytes(gif);
  EXPECT_EQ(std::string(s.begin(), s.begin() + 6), "GIF89a");
  DecodedGif decoded = DecodeGifWithGiflib(s);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.frames.size(), 2u);
}

// The only frame has no colour map and there is no global one, so no palette can be built.
TEST(GIFImage, PaletteOfAnImageWithoutColourTablesIsRefused) {
  TGIFImage gif;
  gif.DrawOptions = 0; // no dithering
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  gif.Add(frame.release());
  EXPECT_EQ(ErrorOf([&] { gif.GetPalette(); }), "No global or local color table defined");
}

TEST(GIFImage, AddRefusesWhatIsNeitherGraphicNorFrame) {
  TGIFImage gif;
  TStringList notAGraphic;
  (void)notAGraphic;
  TPersistent other;
  // A plain TPersistent is neither a graphic nor a frame, so Add refuses it.
  EXPECT_EQ(ErrorOf([&] { gif.Add(&other); }), "Object type not supported for operation");
}

// The round trip keeps the pixel bytes and a 256-entry map, and saving again reproduces the stream
// byte for byte.
TEST(GIFImage, SavedStreamLoadsBackWithTheSameFrame) {
  auto bitmap = MakeBitmap24(123, 45, Noise);
  TGIFImage gif;
  gif.ReductionMethod = OctreePalette;
  gif.Assign(bitmap.get());
  Bytes saved = SaveBytes(gif);
  TMemoryStream stream;
  stream.WriteBuffer(saved.data(), int(saved.size()));
  stream.SetPosition(0);
  TGIFImage loaded;
  int warnings = 0;
  loaded.OnWarning = [&](TObject *, int, const std::string &) { ++warnings; };
  loaded.LoadFromStream(stream);
  EXPECT_EQ(warnings, 0);
  ASSERT_EQ(loaded.Images().Count(), 1);
  TGIFSubImage *a = gif.Images()[0];
  TGIFSubImage *b = loaded.Images()[0];
  ASSERT_EQ(b->PixelCount(), a->PixelCount());
  EXPECT_EQ(std::memcmp(a->Data(), b->Data(), size_t(a->PixelCount())), 0);
  EXPECT_EQ(b->ColorMap().Count(), 256);
  EXPECT_EQ(SaveBytes(loaded), saved);

  // Without the trailer: no warning, the frame stays.
  TMemoryStream cut;
  // The stream is cut by its last byte, the trailer. Loading it gives no warning and still yields
  // the one frame.
  cut.WriteBuffer(saved.data(), int(saved.size() - 1));
  cut.SetPosition(0);
  loaded.LoadFromStream(cut);
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(loaded.Images().Count(), 1);
}
