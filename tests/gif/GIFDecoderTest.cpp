// Reading image data back: the unit's own decoder on streams it did not
// write, damaged ones included.
#include "engine/gif/GIFDecoder.h"
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFImage.h"
#include "tests/gif/GifFixture.h"

#include <gtest/gtest.h>

namespace {
using Bytes = std::vector<std::uint8_t>;

struct Decoded {
  Bytes pixels;
  std::vector<std::string> warnings;
  long long position = 0;
};

Decoded Decode(const Bytes &data, int width, int height, bool interlaced, std::uint8_t fill = 0) {
  TMemoryStream stream;
  if (!data.empty())
    stream.WriteBuffer(data.data(), int(data.size()));
  stream.SetPosition(0);
  Decoded d;
  d.pixels.assign(size_t(width) * size_t(height), fill);
  TGIFDecoder decoder(stream, [&](const char *m) { d.warnings.push_back(m); });
  decoder.Decode(d.pixels.data(), width, height, interlaced);
  d.position = stream.Position();
  return d;
}
} // namespace

TEST(GIFDecoder, SmallStreamsAndTheTerminator) {
  Decoded d = Decode({0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B}, 1, 1, false, 9);
  EXPECT_EQ(d.pixels, Bytes{0});
  EXPECT_EQ(d.position, 7); // the terminator is consumed, the trailer is not
  d = Decode({0x02, 0x03, 0x44, 0x34, 0x05, 0x00}, 4, 1, false);
  EXPECT_EQ(d.pixels, (Bytes{0, 1, 2, 3}));
}

TEST(GIFDecoder, DataEndingEarlyKeepsTheFill) {
  // Clear code, then a zero-length block.
  Decoded d = Decode({0x08, 0x01, 0x00, 0x00}, 3, 2, false, 7);
  EXPECT_EQ(d.pixels, Bytes(6, 7));
  // Stream cut inside a sub-block: a warning, and what was there is used.
  // Here only the clear code fits in what is left.
  d = Decode({0x08, 0x05, 0x00, 0x01}, 2, 2, false, 7);
  ASSERT_FALSE(d.warnings.empty());
  EXPECT_EQ(d.warnings[0], "Premature end of data");
  EXPECT_EQ(d.pixels, Bytes(4, 7));
  // No minimum code size at all.
  d = Decode({}, 2, 1, false, 5);
  EXPECT_EQ(d.pixels, (Bytes{5, 5}));
}

TEST(GIFDecoder, SurplusBlocksAreSkippedUpToTheTerminator) {
  Bytes data = {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x03, 1, 2, 3, 0x02, 9, 9, 0x00, 0x2C};
  Decoded d = Decode(data, 1, 1, false);
  EXPECT_EQ(d.position, long(data.size()) - 1);
}

TEST(GIFDecoder, InterlacedRowsOfSmallHeights) {
  // Row r holds pixel r; coded in interlaced order 0, 2, 1 for height 3.
  for (int height = 1; height <= 4; ++height) {
    Bytes rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
      rows[size_t(r)] = std::uint8_t(r);
    Bytes order;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int r = start[p]; r < height; r += step[p])
        order.push_back(std::uint8_t(r));
    // Plain codes at width 3 with minimum code size 2: clear, pixels, end.
    std::vector<int> codes = {4};
    for (std::uint8_t v : order)
      codes.push_back(v);
    codes.push_back(5);
    Bytes packed;
    std::uint32_t buffer = 0;
    int bits = 0, width = 3, next = 6;
    for (size_t i = 0; i < codes.size(); ++i) {
      buffer |= std::uint32_t(codes[i]) << bits;
      bits += width;
      while (bits >= 8) {
        packed.push_back(std::uint8_t(buffer));
        buffer >>= 8;
        bits -= 8;
      }
      if (i >= 2 && codes[i] < 4 && ++next == 8)
        width = 4;
    }
    if (bits > 0)
      packed.push_back(std::uint8_t(buffer));
    Bytes data = {0x02, std::uint8_t(packed.size())};
    data.insert(data.end(), packed.begin(), packed.end());
    data.push_back(0);
    Decoded d = Decode(data, 1, height, true, 9);
    EXPECT_EQ(d.pixels, rows) << "height " << height;
  }
}

TEST(GIFDecoder, DamagedStreamsFailCleanly) {
  for (std::uint32_t seed = 1; seed < 400; ++seed) {
    Bytes data = NoisePixels(64, 256, seed);
    data[0] = std::uint8_t(seed % 14); // code sizes up to 13
    TMemoryStream stream;
    stream.WriteBuffer(data.data(), int(data.size()));
    stream.SetPosition(0);
    Bytes pixels(40 * 30);
    TGIFDecoder decoder(stream, [](const char *) {});
    try {
      decoder.Decode(pixels.data(), 40, 30, seed % 2 == 0);
    } catch (const GIFException &) {
    }
  }
}

TEST(GIFImageLoad, HugeDeclaredFramesAreRefusedWithoutAllocating) {
  Bytes s = {'G', 'I', 'F', '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0,    0,    0x2C, 0,
             0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x08, 0x02, 0x01, 0x01, 0x00, 0x3B};
  TMemoryStream stream;
  stream.WriteBuffer(s.data(), int(s.size()));
  stream.SetPosition(0);
  TGIFImage gif;
  EXPECT_THROW(gif.LoadFromStream(stream), EOutOfMemory);
  EXPECT_EQ(stream.Position(), 0);
}
