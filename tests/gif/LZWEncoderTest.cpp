// Image data coding: exact bytes of small frames, sub-block packing, code
// width changes and table resets, and read-back by an independent decoder.
#include "engine/gif/GIFEncoder.h"
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFWriter.h"
#include "engine/gif/HashTable.h"
#include "platform/vcl/Classes.h"
#include "tests/gif/GifTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes StreamBytes(TMemoryStream &s) {
  const auto *p = static_cast<const std::uint8_t *>(s.Memory());
  return Bytes(p, p + s.Size());
}

template <class Encoder>
Bytes EncodeWith(const Bytes &pixels, int width, int height, int bits, int colors,
                 bool interlaced = false) {
  TMemoryStream stream;
  Encoder encoder;
  encoder.Encode(stream, BYTE(bits), width, height, interlaced,
                 pixels.empty() ? nullptr : pixels.data(), colors);
  return StreamBytes(stream);
}

Bytes Lzw(const Bytes &pixels, int width, int height, int bits, int colors,
          bool interlaced = false) {
  return EncodeWith<TLZWEncoder>(pixels, width, height, bits, colors, interlaced);
}

// Reads the codes of image data with the rules a standard decoder uses for
// the code width, so the tests can see where clears fall and how wide codes are.
struct TracedCode {
  int code;
  int width;
};
std::vector<TracedCode> TraceCodes(const Bytes &data) {
  int minSize = data[0];
  Bytes packed;
  size_t pos = 1;
  while (pos < data.size() && data[pos] != 0) {
    int n = data[pos];
    packed.insert(packed.end(), data.begin() + long(pos) + 1, data.begin() + long(pos) + 1 + n);
    pos += size_t(n) + 1;
  }
  int clear = 1 << minSize, end = clear + 1;
  int width = minSize + 1, next = clear + 2;
  bool first = true;
  size_t bit = 0;
  std::vector<TracedCode> out;
  while (bit + size_t(width) <= packed.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit)
      code |= ((packed[bit / 8] >> (bit % 8)) & 1) << i;
    out.push_back({code, width});
    if (code == end)
      break;
    if (code == clear) {
      width = minSize + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (!first && next < 4096) {
      ++next;
      if (next == (1 << width) && width < 12)
        ++width;
    }
    first = false;
  }
  return out;
}
} // namespace

TEST(LZWEncoder, SmallFramesGiveTheExactBytes) {
  struct Case {
    const char *name;
    Bytes pixels;
    int width, height, bits, colors;
    Bytes expected;
  };
  const Case cases[] = {
      {"1x1 of 256 colours", {0}, 1, 1, 8, 256, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
      {"2x1 of 256 colours",
       {0, 0},
       2,
       1,
       8,
       256,
       {0x08, 0x05, 0x00, 0x01, 0x00, 0x08, 0x08, 0x00}},
      {"1x1 of 2 colours (bits 1 written as 2)", {0}, 1, 1, 1, 2, {0x02, 0x02, 0x44, 0x01, 0x00}},
      {"4x1 of 4 colours", {0, 1, 2, 3}, 4, 1, 2, 4, {0x02, 0x03, 0x44, 0x34, 0x05, 0x00}},
      {"no pixels", {}, 5, 5, 8, 256, {0x08, 0x02, 0x01, 0x01, 0x00}},
      {"zero width", {1, 2}, 0, 2, 8, 256, {0x08, 0x02, 0x01, 0x01, 0x00}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Lzw(c.pixels, c.width, c.height, c.bits, c.colors), c.expected) << c.name;
}

TEST(LZWEncoder, PixelOutsideTheColourCountIsRefused) {
  // Bytes already packed go out as a last block, without the terminator;
  // a first pixel out of range leaves only the minimum code size.
  struct Case {
    Bytes pixels;
    Bytes expected;
  };
  const Case cases[] = {{{4, 0, 0}, {0x02}}, {{0, 1, 0, 1, 0, 1, 4}, {0x02, 0x01, 0x44}}};
  for (const auto &[pixels, expected] : cases) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    try {
      encoder.Encode(stream, 2, int(pixels.size()), 1, false, pixels.data(), 4);
      FAIL() << "no error";
    } catch (const GIFException &e) {
      EXPECT_STREQ(e.what(), "Color not in color table");
    }
    EXPECT_EQ(StreamBytes(stream), expected);
  }
}

TEST(LZWEncoder, CodeWidthGrowsWithTheDecoderAndTheTableRestartsBefore4095) {
  Bytes pixels = NoisePixels(300000, 256, 7);
  Bytes data = Lzw(pixels, 600, 500, 8, 256);
  std::vector<TracedCode> codes = TraceCodes(data);
  ASSERT_GT(codes.size(), 10000u);
  EXPECT_EQ(codes.front().code, 256);
  EXPECT_EQ(codes.back().code, 257);
  // Between two clears: 3837 table entries (258..4094) plus the last prefix.
  std::vector<size_t> clears;
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i].code == 256)
      clears.push_back(i);
  ASSERT_GE(clears.size(), 3u);
  for (size_t k = 1; k < clears.size(); ++k) {
    EXPECT_EQ(clears[k] - clears[k - 1] - 1, 3838u);
    EXPECT_EQ(codes[clears[k]].width, 12);
    EXPECT_EQ(codes[clears[k] + 1].width, 9);
  }
  int widest = 0;
  for (const TracedCode &c : codes)
    widest = std::max(widest, c.width);
  EXPECT_EQ(widest, 12);
  DecodedGif gif = DecodeGifWithGiflib(WrapImageData(data, 600, 500, 8, false));
  ASSERT_TRUE(gif.ok) << gif.error;
  EXPECT_EQ(gif.frames[0].pixels, pixels);
}

TEST(LZWEncoder, AnIndependentDecoderReadsEveryFrameBack) {
  struct Case {
    int width, height, bits, colors;
    bool interlaced;
    int pattern; // 0 noise, 1 long runs, 2 gradient
  };
  const Case cases[] = {
      {1, 1, 8, 256, false, 0},     {7, 3, 2, 3, false, 0},       {64, 64, 1, 2, false, 0},
      {100, 80, 3, 8, false, 1},    {33, 9, 4, 16, true, 0},      {257, 1, 8, 256, true, 2},
      {5, 2, 8, 200, true, 0},      {640, 480, 8, 256, false, 1}, {800, 600, 6, 64, false, 0},
      {300, 200, 8, 256, false, 2},
  };
  for (const Case &c : cases) {
    size_t n = size_t(c.width) * size_t(c.height);
    Bytes pixels;
    if (c.pattern == 0)
      pixels = NoisePixels(n, c.colors, std::uint32_t(n + 3));
    else {
      pixels.resize(n);
      for (size_t i = 0; i < n; ++i)
        pixels[i] =
            std::uint8_t(c.pattern == 1 ? (i / 997) % size_t(c.colors) : i % size_t(c.colors));
    }
    int tableBits = c.bits < 2 ? 1 : c.bits;
    Bytes data = Lzw(pixels, c.width, c.height, c.bits, c.colors, c.interlaced);
    DecodedGif gif =
        DecodeGifWithGiflib(WrapImageData(data, c.width, c.height, tableBits, c.interlaced));
    ASSERT_TRUE(gif.ok) << c.width << "x" << c.height << ": " << gif.error;
    EXPECT_EQ(gif.frames[0].pixels, pixels) << c.width << "x" << c.height;
  }
}

TEST(LZWEncoder, InterlacedFramesOfEveryHeightVisitEachRowOnce) {
  for (int height = 1; height <= 17; ++height) {
    Bytes pixels(size_t(height) * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 3; ++x)
        pixels[size_t(y) * 3 + size_t(x)] = std::uint8_t(y * 3 + x);
    Bytes data = Lzw(pixels, 3, height, 8, 256, true);
    DecodedGif gif = DecodeGifWithGiflib(WrapImageData(data, 3, height, 8, true));
    ASSERT_TRUE(gif.ok) << height;
    EXPECT_EQ(gif.frames[0].pixels, pixels) << "height " << height;
  }
}

TEST(RLEEncoder, AnIndependentDecoderReadsRunLengthCodingBack) {
  struct Case {
    int width, height, bits, colors, pattern;
  };
  const Case cases[] = {
      {1, 1, 8, 256, 0},   {10, 1, 2, 4, 1},    {400, 300, 8, 256, 1},
      {200, 200, 3, 8, 0}, {1000, 40, 1, 2, 1}, {3000, 50, 8, 256, 2},
      {97, 61, 4, 16, 3},  {5000, 20, 2, 3, 2}, {20000, 5, 8, 256, 4},
  };
  for (const Case &c : cases) {
    size_t n = size_t(c.width) * size_t(c.height);
    Bytes pixels(n);
    std::uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
      switch (c.pattern) {
      case 0:
        pixels[i] = std::uint8_t(i % size_t(c.colors));
        break;
      case 1:
        pixels[i] = std::uint8_t((i / 37) % size_t(c.colors));
        break;
      case 2:
        pixels[i] = std::uint8_t((i / 5000) % size_t(c.colors));
        break;
      case 3:
        x = x * 1103515245u + 12345u;
        pixels[i] = std::uint8_t(((x >> 16) % 7 == 0 ? (x >> 8) : i / 50) % size_t(c.colors));
        break;
      default:
        pixels[i] = std::uint8_t(i < n / 2 ? 0 : (i / 3) % size_t(c.colors));
        break;
      }
    }
    Bytes data = EncodeWith<TRLEEncoder>(pixels, c.width, c.height, c.bits, c.colors);
    int tableBits = c.bits < 2 ? 1 : c.bits;
    DecodedGif gif = DecodeGifWithGiflib(WrapImageData(data, c.width, c.height, tableBits, false));
    ASSERT_TRUE(gif.ok) << c.width << "x" << c.height << ": " << gif.error;
    EXPECT_EQ(gif.frames[0].pixels, pixels)
        << c.width << "x" << c.height << " pattern " << c.pattern;
  }
}

TEST(GIFWriter, PacksIntoSubBlocksOf255) {
  for (int count : {1, 254, 255, 256, 510, 511, 1000}) {
    TMemoryStream target;
    {
      TGIFWriter writer(target);
      Bytes data(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i)
        data[size_t(i)] = std::uint8_t(i);
      writer.Write(data.data(), count);
      writer.Finish();
    }
    Bytes out = StreamBytes(target);
    size_t expected = size_t(count) + size_t((count + 254) / 255);
    ASSERT_EQ(out.size(), expected) << count;
    EXPECT_EQ(out[0], count >= 255 ? 255 : count);
    if (count == 256) {
      EXPECT_EQ(out[256], 1);
    }
  }
}

TEST(GIFWriter, BareStreamOperationsAreRefused) {
  TMemoryStream target;
  TGIFStream stream(target);
  BYTE b = 0;
  EXPECT_THROW(stream.Read(&b, 1), Exception);
  EXPECT_THROW(stream.Write(&b, 1), Exception);
  EXPECT_THROW(stream.Seek(0, soBeginning), Exception);
}

TEST(HashTable, ProbesFindEveryKeyOfAFullTable) {
  THashTable table;
  // 3837 keys, as many as the coder stores between two resets.
  for (int code = 258; code <= 4094; ++code)
    table.Insert(std::uint32_t((code - 1) << 8 | (code & 0xFF)), code);
  for (int code = 258; code <= 4094; ++code)
    EXPECT_EQ(table.Lookup(std::uint32_t((code - 1) << 8 | (code & 0xFF))), code);
  EXPECT_EQ(table.Lookup(0x12345), -1);
  EXPECT_EQ(THashTable::NextProbe(0), 8008);
  EXPECT_EQ(THashTable::NextProbe(5000), (2 * 5000) % 8009);
  table.Clear();
  EXPECT_EQ(table.Lookup(std::uint32_t(257 << 8 | 2)), -1);
}
