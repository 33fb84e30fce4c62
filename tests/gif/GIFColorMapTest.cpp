// Colour maps, the header and the stream helpers: wire bytes, growth,
// lookups, errors and the signature search.
#include "engine/gif/GIFColorMap.h"
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFHeader.h"
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "tests/gif/GifBitmaps.h"
#include "tests/gif/GifFixture.h"

#include <gtest/gtest.h>

namespace {
using Bytes = std::vector<std::uint8_t>;

// Copies all Size() bytes from the start of the stream's memory, whatever the current position, so
// a test sees everything that was written.
Bytes Contents(TMemoryStream &s) {
  const auto *p = static_cast<const std::uint8_t *>(s.Memory());
  return Bytes(p, p + s.Size());
}

// Red goes in the low byte, green in the next and blue in the third, so Rgb3(1, 2, 3) is 0x030201.
COLORREF Rgb3(int r, int g, int b) {
  return COLORREF(r | (g << 8) | (b << 16));
}
} // namespace

// The map is written padded to the next power of two of entries: 200 colours become 256 entries
// (768 bytes), 5 become 8 (24 bytes), 1 becomes 2 (6 bytes), and an empty map writes nothing.
TEST(GIFColorMap, WireSizeIsAPowerOfTwoOfTriplets) {
  TGIFImage image;
  struct Case {
    int colours;
    size_t bytes;
  };
  for (Case c : {Case{256, 768}, Case{200, 768}, Case{3, 12}, Case{2, 6}, Case{1, 6}, Case{5, 24},
                 Case{0, 0}}) {
    // A fresh header for each case, so each map starts empty.
    TGIFHeader header(&image);
    TGIFColorMap &map = header.ColorMap();
    for (int i = 0; i < c.colours; ++i)
      map.Add(Rgb3(i, 255 - i, 7));
    TMemoryStream stream;
    map.SaveToStream(stream);
    Bytes out = Contents(stream);
    ASSERT_EQ(out.size(), c.bytes) << c.colours;
    for (int i = 0; i < c.colours; ++i) {
      EXPECT_EQ(out[size_t(3 * i)], i);
      EXPECT_EQ(out[size_t(3 * i + 1)], 255 - i);
      EXPECT_EQ(out[size_t(3 * i + 2)], 7);
    }
    // The padding entries after the real colours must all be zero.
    for (size_t i = size_t(3 * c.colours); i < out.size(); ++i)
      EXPECT_EQ(out[i], 0);
  }
}

// A capacity is recorded only when it changes, so the list shows the growth: 16, doubling to 64,
// then steps of 32 up to 256.
TEST(GIFColorMap, GrowsInStepsAndRefusesAColour257) {
  TGIFImage image;
  TGIFHeader header(&image);
  TGIFColorMap &map = header.ColorMap();
  std::vector<int> capacities;
  for (int i = 0; i < 256; ++i) {
    map.Add(Rgb3(i, 0, 0));
    if (capacities.empty() || capacities.back() != map.Capacity())
      capacities.push_back(map.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{16, 32, 64, 96, 128, 160, 192, 224, 256}));
  // The 257th colour is refused and the count stays 256. An index equal to the count is not
  // deletable. Deleting entry 0 shifts the rest down, so what was entry 1 is now at index 0.
  EXPECT_EQ(ErrorOf([&] { map.Add(0); }), "Color table overflow");
  EXPECT_EQ(map.Count(), 256);
  EXPECT_EQ(ErrorOf([&] { map.Delete(256); }), "Invalid color index");
  map.Delete(0);
  EXPECT_EQ(map.Count(), 255);
  EXPECT_EQ(map.GetColor(0), Rgb3(1, 0, 0));
}

// Colour (9, 9, 9) sits at indexes 2 and 5. Unoptimized, IndexOf reports 5; optimized, it reports
// 2.
TEST(GIFColorMap, IndexOfSearchesByTheOptimizedFlag) {
  TGIFImage image;
  TGIFHeader header(&image);
  TGIFColorMap &map = header.ColorMap();
  for (COLORREF c :
       {Rgb3(1, 1, 1), Rgb3(2, 2, 2), Rgb3(9, 9, 9), Rgb3(3, 3, 3), Rgb3(4, 4, 4), Rgb3(9, 9, 9)})
    map.Add(c);
  EXPECT_EQ(map.IndexOf(Rgb3(9, 9, 9)), 5);
  map.SetOptimized(true);
  EXPECT_EQ(map.IndexOf(Rgb3(9, 9, 9)), 2);
  EXPECT_EQ(map.IndexOf(Rgb3(8, 8, 8)), -1);
  // AddUnique returns the index of the colour already present. The next check requires the count
  // to stay 6 while the map is optimized.
  EXPECT_EQ(map.AddUnique(Rgb3(4, 4, 4)), 4);
  EXPECT_FALSE(map.Optimized() && map.Count() != 6);
}

// With an empty table, GetColor throws. With one entry, index 7 falls back to entry 0. The
// expected list holds the warning twice, so the empty-table call warns as well as throwing.
TEST(GIFColorMap, BadIndexWarnsAndFallsBackToEntryZero) {
  TGIFImage image;
  std::vector<std::string> warnings;
  image.OnWarning = [&](TObject *, int, const std::string &m) { warnings.push_back(m); };
  TGIFColorMap &map = image.GlobalColorMap();
  EXPECT_EQ(ErrorOf([&] { map.GetColor(0); }), "Color table is empty");
  map.Add(Rgb3(10, 20, 30));
  EXPECT_EQ(map.GetColor(7), Rgb3(10, 20, 30));
  EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid color index", "Invalid color index"}));
}

// Each colour takes three bytes. The first load uses 6 of the 8 bytes, leaving 2 where the second
// load needs 6.
TEST(GIFColorMap, LoadReadsExactlyOrFails) {
  TGIFImage image;
  TGIFColorMap &map = image.GlobalColorMap();
  TMemoryStream stream;
  Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
  stream.WriteBuffer(data.data(), int(data.size()));
  stream.SetPosition(0);
  map.LoadFromStream(stream, 2);
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.GetColor(1), Rgb3(4, 5, 6));
  EXPECT_EQ(ErrorOf([&] { map.LoadFromStream(stream, 2); }), "Premature end of data");
}

// x runs to 299 but wraps at 256, giving 256 distinct reds. The header is the signature, width 300
// as 0x2C 0x01, height 2, packed byte 0x77, then background and aspect 0.
TEST(GIFHeader, SystemRoadHeaderIsThirteenBytes) {
  auto bitmap = MakeBitmap24(300, 2, [](int x, int) { return Rgb{std::uint8_t(x), 0, 0}; });
  TGIFImage image;
  image.ReductionMethod = OctreePalette;
  image.Assign(bitmap.get());
  TMemoryStream stream;
  image.Header().SaveToStream(stream);
  EXPECT_EQ(Contents(stream),
            (Bytes{'G', 'I', 'F', '8', '7', 'a', 0x2C, 0x01, 0x02, 0x00, 0x77, 0x00, 0x00}));
}

// Setting a non-zero aspect ratio is enough to lift the version to 89a.
TEST(GIFHeader, VersionAndSignatureSearch) {
  TGIFImage image;
  TGIFHeader &header = image.Header();
  EXPECT_EQ(header.GetVersion(), gv87a);
  header.AspectRatio = 49;
  EXPECT_EQ(header.GetVersion(), gv89a);

  // The descriptor is 5 by 6 with packed byte 0x80, background 1 and aspect 0, then two colour
  // triplets. The packed byte sets the global-table flag with size field 0, giving 2 entries.
  const Bytes descriptor = {'G', 'I', 'F', '8', '9', 'a', 5, 0, 6, 0, 0x80, 1, 0, 9, 8, 7, 6, 5, 4};
  for (int junk : {0, 4, 5}) {
    Bytes bytes(size_t(junk), 'x');
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int(bytes.size()));
    stream.SetPosition(0);
    TGIFHeader loaded(&image);
    std::string error = ErrorOf([&] { loaded.LoadFromStream(stream); });
    // The signature search accepts four leading junk bytes here but not five.
    if (junk == 5) {
      EXPECT_EQ(error, "Invalid GIF signature");
      continue;
    }
    EXPECT_EQ(error, "") << junk;
    EXPECT_EQ(loaded.ScreenWidth, 5);
    EXPECT_EQ(loaded.ScreenHeight, 6);
    EXPECT_EQ(loaded.BackgroundColorIndex, 1);
    EXPECT_EQ(loaded.ColorMap().Count(), 2);
    EXPECT_EQ(loaded.ColorMap().GetColor(1), Rgb3(6, 5, 4));
  }
}

// Gives the bits needed to index n colours: one colour still takes 1 bit and none takes 0. For
// example, 16 needs 4 bits, 17 needs 5 and 257 needs 9.
TEST(GIFStreamHelpers, BitsForColours) {
  const int expected[][2] = {{0, 0},  {1, 1},  {2, 1},   {3, 2},   {4, 2},   {5, 3},
                             {16, 4}, {17, 5}, {128, 7}, {129, 8}, {256, 8}, {257, 9}};
  for (const auto &e : expected)
    EXPECT_EQ(BitsForColors(e[0]), e[1]) << e[0];
}

// Each string goes out as length-prefixed sub-blocks, and a single zero byte ends the list.
TEST(GIFStreamHelpers, StringsTravelInSubBlocks) {
  TMemoryStream stream;
  TStringList lines;
  lines.Add("abc");
  lines.Add("def");
  WriteStrings(stream, lines);
  EXPECT_EQ(Contents(stream), (Bytes{3, 'a', 'b', 'c', 3, 'd', 'e', 'f', 0}));

  TMemoryStream long_;
  TStringList one;
  // The 300-byte string splits into blocks of 255 and 45. The empty string adds no block.
  one.Add(std::string(300, 'z'));
  one.Add("");
  WriteStrings(long_, one);
  Bytes out = Contents(long_);
  ASSERT_EQ(out.size(), 1u + 255 + 1 + 45 + 1);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[256], 45);
  EXPECT_EQ(out.back(), 0);

  long_.SetPosition(0);
  TStringList back;
  // Each sub-block is read back as its own string, so the 300-byte string returns as two strings.
  ReadStrings(long_, back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0].size(), 255u);
  EXPECT_EQ(back[1].size(), 45u);

  TMemoryStream cut;
  Bytes truncated = {5, 'a', 'b'};
  cut.WriteBuffer(truncated.data(), 3);
  cut.SetPosition(0);
  // The block claims 5 bytes but only 2 follow, so reading fails and leaves the stream at its end.
  EXPECT_EQ(ErrorOf([&] { ReadStrings(cut, back); }), "Premature end of data");
  EXPECT_EQ(ReadByte(cut), 0); // nothing left to read
}
