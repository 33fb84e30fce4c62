// Image data coding: exact bytes of small frames, sub-block packing, code
// width changes and table resets, and read-back by an independent decoder.
#include "engine/gif/GIFEncoder.h"
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFWriter.h"
#include "engine/gif/HashTable.h"
#include "platform/vcl/Classes.h"
#include "tests/gif/GifFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

// Copies everything the stream holds, from its start to its size, whatever the current position.
Bytes StreamBytes(TMemoryStream &s) {
  const auto *p = static_cast<const std::uint8_t *>(s.Memory());
  return Bytes(p, p + s.Size());
}

// An empty pixel vector goes to the encoder as a null pointer, and the no pixels case depends on
// that.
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
// Joins the sub-blocks after the minimum-size byte until a zero length or the end of the data,
// then reads codes low bit first. It stops at the end code or when fewer bits remain than the
// width, so padding in the last byte is never taken for a code.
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
    // A decoder adds an entry for each code except the first after a clear, and widens when the
    // next free entry reaches 2^width. With minimum size 8 (clear 256, end 257, first entry 258),
    // the 255th code after a clear is the last one read at 9 bits. Growth stops at 12 bits.
    if (!first && next < 4096) {
      ++next;
      if (next == (1 << width) && width < 12)
        ++width;
    }
    first = false;
  }
  return out;
}

// The coder written out plainly, one pixel and one bit at a time, with the
// string table indexed by the key itself: what the fast coder must match
// byte for byte, including what is left on the stream when a pixel is refused.
class PlainLzw {
public:
  // Sizes below 2 are raised to 2, so bits 0 and 1 both give clear 4, end 5 and first free code 6.
  PlainLzw(const Bytes &pixels, int width, int height, int bits, int colors, bool interlaced)
      : pixels_(pixels), width_(width), height_(height), colors_(colors), interlaced_(interlaced) {
    bits_ = bits < 2 ? 2 : bits;
    clear_ = 1 << bits_;
    end_ = clear_ + 1;
    first_ = clear_ + 2;
  }

  // The image data, or what precedes the refusal of a pixel.
  Bytes Encode(bool &refused) {
    refused = false;
    Bytes out{std::uint8_t(bits_)};
    block_.clear();
    codeWidth_ = bits_ + 1;
    maxCode_ = MaxFor(codeWidth_);
    // Without pixels, or with a zero side, no clear code is written, only the end code: 257 in 9
    // bits, which is the block 0x02 0x01 0x01 for minimum size 8.
    if (!pixels_.empty() && width_ >= 1 && height_ >= 1)
      refused = !EncodePixels(out);
    // After a refusal neither the end code nor the zero terminator follows, and the unfinished
    // byte is dropped; only completed bytes go out, as a last block.
    if (!refused)
      Put(out, end_, true);
    if (!block_.empty())
      FlushBlock(out);
    if (!refused)
      out.push_back(0);
    return out;
  }

private:
  // The largest code of the given width, 511 for 9.
  static int MaxFor(int width) { return std::int16_t((1 << width) - 1); }

  std::vector<int> RowOrder() const {
    std::vector<int> rows;
    if (!interlaced_) {
      for (int y = 0; y < height_; ++y)
        rows.push_back(y);
      return rows;
    }
    // The interlace passes are every eighth row from 0, every eighth from 4, every fourth from 2
    // and every second from 1; height 5 gives 0, 4, 2, 1, 3.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < height_; y += step[pass])
        rows.push_back(y);
    return rows;
  }

  // prefix is the code of the longest string matched so far, -1 before the first pixel. A pixel at
  // or above the colour count returns false at once and leaves the codes already put in place.
  bool EncodePixels(Bytes &out) {
    Clear(out);
    int prefix = -1;
    for (int y : RowOrder())
      for (int x = 0; x < width_; ++x) {
        int pixel = pixels_[size_t(y) * size_t(width_) + size_t(x)];
        if (pixel >= colors_)
          return false;
        if (prefix < 0) {
          prefix = pixel;
          continue;
        }
        // A prefix below 4096 and an 8-bit pixel give a key below 2^20, the size of table_.
        int key = (prefix << 8) | pixel;
        if (table_[size_t(key)] >= 0) {
          prefix = table_[size_t(key)];
          continue;
        }
        // The prefix is put before its new entry is numbered, so Put compares next_ one entry
        // behind. This keeps each width change where TraceCodes puts it.
        Put(out, prefix, false);
        prefix = pixel;
        // Entries take codes first_ to 4094, and the pair that would take 4095 clears instead, so
        // with 8 bits a table holds 3837 entries. At minimum size 12, first_ is 4098 and every new
        // pair clears.
        if (next_ < 4095) {
          table_[size_t(key)] = next_++;
          used_.push_back(key);
        } else {
          Clear(out);
        }
      }
    Put(out, prefix, false);
    return true;
  }

  // The clear code goes out at the current width. Then the width drops to minimum size + 1, and
  // only the keys in used_ are reset rather than all 2^20 slots.
  void Clear(Bytes &out) {
    clearing_ = true;
    Put(out, clear_, false);
    clearing_ = false;
    codeWidth_ = bits_ + 1;
    maxCode_ = MaxFor(codeWidth_);
    for (int key : used_)
      table_[size_t(key)] = -1;
    used_.clear();
    next_ = first_;
  }

  // Packs the code low bit first into byte_ and hands each full byte to Emit; last also flushes a
  // partial byte, which only the end code asks for. The width then grows once next_ has passed
  // maxCode_. At 12 bits maxCode_ becomes 4096, which next_ never reaches, so growth stops there;
  // clearing_ keeps the clear code from widening anything.
  void Put(Bytes &out, int code, bool last) {
    for (int i = 0; i < codeWidth_; ++i) {
      byte_ |= ((code >> i) & 1) << bitsInByte_;
      if (++bitsInByte_ == 8)
        Emit(out);
    }
    if (last && bitsInByte_ > 0)
      Emit(out);
    if (!clearing_ && next_ > maxCode_) {
      ++codeWidth_;
      maxCode_ = codeWidth_ == 12 ? 4096 : MaxFor(codeWidth_);
    }
  }

  // At 255 bytes the block is written out with its length byte, so no sub-block is longer than
  // that.
  void Emit(Bytes &out) {
    block_.push_back(std::uint8_t(byte_));
    byte_ = 0;
    bitsInByte_ = 0;
    if (block_.size() == 255)
      FlushBlock(out);
  }

  void FlushBlock(Bytes &out) {
    out.push_back(std::uint8_t(block_.size()));
    out.insert(out.end(), block_.begin(), block_.end());
    block_.clear();
  }

  const Bytes &pixels_;
  int width_, height_, colors_;
  bool interlaced_;
  int bits_ = 0, clear_ = 0, end_ = 0, first_ = 0;
  int codeWidth_ = 0, maxCode_ = 0, next_ = 0;
  int byte_ = 0, bitsInByte_ = 0;
  bool clearing_ = false;
  // -1 marks a pair without an entry, and used_ lists the keys set since the last clear.
  std::vector<int> table_ = std::vector<int>(size_t(1) << 20, -1); // code by key
  std::vector<int> used_;
  Bytes block_;
};

// The fast coder's bytes, or what it left on the stream when it refused a pixel.
Bytes FastLzw(const Bytes &pixels, int width, int height, int bits, int colors, bool interlaced,
              bool &refused) {
  TMemoryStream stream;
  TLZWEncoder encoder;
  refused = false;
  try {
    encoder.Encode(stream, BYTE(bits), width, height, interlaced,
                   pixels.empty() ? nullptr : pixels.data(), colors);
  } catch (const GIFException &e) {
    // Only this message counts as a refusal; any other GIFException leaves refused false. The
    // stream's bytes are returned either way.
    refused = std::string(e.what()) == "Color not in color table";
  }
  return StreamBytes(stream);
}
} // namespace

TEST(LZWEncoder, SmallFramesGiveTheExactBytes) {
  struct Case {
    const char *name;
    Bytes pixels;
    int width, height, bits, colors;
    Bytes expected;
  };
  // Each expected stream is the minimum size, one sub-block and a zero terminator. For 1x1 of 256
  // colours the 9-bit codes clear 256, pixel 0 and end 257 take 27 bits, packed low bit first as
  // 0x00 0x01 0x04 0x04. With 2 colours the 3-bit codes 4, 0, 5 pack as 0x44 0x01.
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
  // In the first case only the 3-bit clear code was put, so no block appears. In the second, clear
  // 4 and codes 0 and 1 complete the byte 0x44. The top bit of code 1 and code 6 for the pair 0, 1
  // wait in an unfinished byte, which is lost.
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
  // Noise barely repeats, so the 300000 pixels refill the table several times.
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
    // The clear is written at the full 12 bits; only the code after it starts again at 9.
    EXPECT_EQ(codes[clears[k]].width, 12);
    EXPECT_EQ(codes[clears[k] + 1].width, 9);
  }
  int widest = 0;
  for (const TracedCode &c : codes)
    widest = std::max(widest, c.width);
  EXPECT_EQ(widest, 12);
  // giflib must read the same 300000 indices back.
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
    // The seed follows the pixel count, giving each case its own repeatable noise.
    if (c.pattern == 0)
      pixels = NoisePixels(n, c.colors, std::uint32_t(n + 3));
    else {
      pixels.resize(n);
      for (size_t i = 0; i < n; ++i)
        pixels[i] =
            std::uint8_t(c.pattern == 1 ? (i / 997) % size_t(c.colors) : i % size_t(c.colors));
    }
    // The global table needs 2^tableBits entries. 1 bit gives two, enough for 2 colours, though
    // the data itself carries minimum size 2.
    int tableBits = c.bits < 2 ? 1 : c.bits;
    Bytes data = Lzw(pixels, c.width, c.height, c.bits, c.colors, c.interlaced);
    DecodedGif gif =
        DecodeGifWithGiflib(WrapImageData(data, c.width, c.height, tableBits, c.interlaced));
    ASSERT_TRUE(gif.ok) << c.width << "x" << c.height << ": " << gif.error;
    EXPECT_EQ(gif.frames[0].pixels, pixels) << c.width << "x" << c.height;
  }
}

TEST(LZWEncoder, InterlacedFramesOfEveryHeightVisitEachRowOnce) {
  // Heights 1 to 17 include frames where some passes are empty, such as height 1 with only row 0.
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
      // Pattern 0 changes colour every pixel, 1 every 37 pixels, and 2 every 5000, past many row
      // ends. Pattern 3 is runs of 50 broken by a random colour about one time in seven. Pattern 4
      // is one run of colour 0 over the first half, then runs of 3.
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
    // There is one length byte per started sub-block and nothing else, so no zero terminator is
    // counted: 256 bytes give blocks of 255 and 1, 258 bytes in all.
    size_t expected = size_t(count) + size_t((count + 254) / 255);
    ASSERT_EQ(out.size(), expected) << count;
    EXPECT_EQ(out[0], count >= 255 ? 255 : count);
    if (count == 256) {
      // The length byte of the second block follows 1 + 255 bytes.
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
  table.Clear();
  // Keys that share the last slot probe on past the end of the block.
  std::vector<std::uint32_t> sharing;
  for (std::uint32_t key = 0; key < 0xFFF00 && sharing.size() < 40; ++key)
    if (THashTable::Hash(key) == THashTable::HashSize - 1)
      sharing.push_back(key);
  ASSERT_EQ(sharing.size(), 40u);
  for (size_t i = 0; i < sharing.size(); ++i)
    table.Insert(sharing[i], int(258 + i));
  for (size_t i = 0; i < sharing.size(); ++i)
    EXPECT_EQ(table.Lookup(sharing[i]), int(258 + i));
  // The probe after the last slot is slot 0, so these chains wrap to the start.
  EXPECT_EQ(THashTable::NextProbe(THashTable::HashSize - 1), 0u);
  table.Clear();
  EXPECT_EQ(table.Lookup(std::uint32_t(257 << 8 | 2)), -1);
}

TEST(LZWEncoder, MatchesThePlainCoderByteForByte) {
  enum Pattern { Noise, Flat, Ramp, Diagonal, Stripes, Steps, Page, PageOddCorner };
  struct Case {
    const char *name;
    int width, height, bits, colors;
    Pattern pattern;
    bool interlaced;
  };
  const Case cases[] = {
      // every minimum code size, the colour count a power of two or not
      {"noise 1 bit", 700, 300, 1, 2, Noise, false},
      {"noise 2 bits, odd count", 611, 301, 2, 3, Noise, false},
      {"noise 3 bits", 513, 257, 3, 8, Noise, false},
      {"noise 4 bits", 400, 333, 4, 16, Noise, false},
      {"noise 5 bits, odd count", 377, 311, 5, 29, Noise, true},
      {"noise 6 bits", 640, 200, 6, 64, Noise, false},
      {"noise 7 bits, odd count", 333, 333, 7, 101, Noise, false},
      {"noise 8 bits", 1000, 700, 8, 256, Noise, false},
      {"noise 8 bits, 200 colours", 999, 101, 8, 200, Noise, true},
      {"noise, bits 0 written as 2", 300, 200, 0, 2, Noise, false},
      // minimum code sizes past the pixel size, down to one code per pixel
      {"noise 9 bits", 300, 200, 9, 256, Noise, false},
      {"noise 11 bits", 300, 200, 11, 256, Noise, false},
      {"noise 12 bits", 300, 200, 12, 256, Noise, false},
      {"ramp 12 bits", 300, 20, 12, 256, Ramp, true},
      // long strings: flat pictures fill the table only after millions of pixels
      {"flat", 2600, 3000, 8, 256, Flat, false},
      {"flat, 2 colours", 1, 5000, 1, 2, Flat, true},
      {"ramp", 2550, 40, 8, 256, Ramp, false},
      {"diagonal gradient", 1021, 1023, 8, 256, Diagonal, false},
      {"diagonal gradient, 4 bits, interlaced", 255, 517, 4, 16, Diagonal, true},
      {"stripes", 2048, 500, 8, 256, Stripes, false},
      {"steps, 3 bits", 777, 555, 3, 8, Steps, false},
      // runs of the first pixel's colour between short runs of others
      {"page", 2550, 900, 8, 256, Page, false},
      {"page, 4 bits, interlaced", 1201, 899, 4, 16, Page, true},
      {"page, 1 bit", 3000, 300, 1, 2, Page, false},
      {"page whose first pixel is not the background", 2550, 400, 8, 256, PageOddCorner, false},
      // narrow and odd widths, short and odd heights
      {"1 x 1", 1, 1, 8, 256, Noise, false},
      {"1 x 9 interlaced", 1, 9, 8, 256, Noise, true},
      {"2 x 1", 2, 1, 2, 4, Noise, false},
      {"3 x 17 interlaced", 3, 17, 5, 32, Ramp, true},
      {"7 x 5", 7, 5, 3, 5, Noise, false},
      {"255 x 3 interlaced", 255, 3, 8, 256, Noise, true},
      {"257 x 1023", 257, 1023, 8, 256, Steps, false},
      {"1 x 40000", 1, 40000, 8, 256, Noise, false},
      {"40000 x 1", 40000, 1, 8, 256, Diagonal, false},
  };
  for (const Case &c : cases) {
    size_t n = size_t(c.width) * size_t(c.height);
    // Every case starts from noise. Other patterns overwrite it, and Steps, the default branch,
    // still reads it.
    Bytes pixels = NoisePixels(n, c.colors, std::uint32_t(n * 7 + size_t(c.bits)));
    for (size_t i = 0; c.pattern != Noise && i < n; ++i) {
      size_t x = i % size_t(c.width), y = i / size_t(c.width);
      size_t value = 0;
      switch (c.pattern) {
      case Flat:
        value = size_t(c.colors) - 1;
        break;
      case Ramp:
        value = x;
        break;
      case Diagonal:
        value = (x + y) / 3;
        break;
      case Stripes:
        value = (x / 16) * 37 + (y / 64);
        break;
      case Page:
      case PageOddCorner: {
        // Ink falls where (7x + 13y) mod 97 is below 6, plus a rule on every 40th row across the
        // first 300 of every 600 columns. Ink takes colours from 1 up, and paper is 0.
        const bool ink = (x * 7 + y * 13) % 97 < 6 || (y % 40 == 0 && x % 600 < 300);
        value = ink ? 1 + (x / 3 + y) % size_t(c.colors - 1) : 0;
        // Only the first pixel changes, so the first string starts on a colour other than the
        // paper.
        if (c.pattern == PageOddCorner && i == 0)
          value = size_t(c.colors) - 1;
        break;
      }
      default:
        // Steps are 50 columns wide and 30 rows high, plus the noise value where its low four bits
        // are zero, about one pixel in 16.
        value = (x / 50 + y / 30) + ((pixels[i] & 15) == 0 ? pixels[i] : 0);
        break;
      }
      // Values past the colour count, as in the 2550-column ramp, wrap into range.
      pixels[i] = std::uint8_t(value % size_t(c.colors));
    }
    bool plainRefused = false, fastRefused = false;
    PlainLzw plain(pixels, c.width, c.height, c.bits, c.colors, c.interlaced);
    Bytes expected = plain.Encode(plainRefused);
    Bytes actual = FastLzw(pixels, c.width, c.height, c.bits, c.colors, c.interlaced, fastRefused);
    ASSERT_FALSE(plainRefused) << c.name;
    EXPECT_FALSE(fastRefused) << c.name;
    // Sizes are compared first for a short message; EXPECT_TRUE then compares the whole outputs
    // without printing vectors of millions of bytes.
    EXPECT_EQ(actual.size(), expected.size()) << c.name;
    EXPECT_TRUE(actual == expected) << c.name;
  }
}

TEST(LZWEncoder, RefusedPixelLeavesWhatThePlainCoderLeaves) {
  // The refused pixel lies before, on and after the boundaries where the
  // coder tests pixels and hands bytes to the writer, in both row orders.
  const int width = 1000, height = 60;
  // With 200 colours, index 200 is out of range, while the noise stays valid everywhere else.
  Bytes good = NoisePixels(size_t(width) * height, 200, 99);
  for (bool interlaced : {false, true})
    for (size_t at :
         {size_t(0), size_t(1), size_t(63), size_t(64), size_t(999), size_t(1000), size_t(16383),
          size_t(16384), size_t(16385), size_t(40000), size_t(width) * height - 1}) {
      Bytes pixels = good;
      // at is a position in stored order; in an interlaced frame the coder meets it at another
      // point of its output.
      pixels[at] = 200;
      bool plainRefused = false, fastRefused = false;
      Bytes expected = PlainLzw(pixels, width, height, 8, 200, interlaced).Encode(plainRefused);
      Bytes actual = FastLzw(pixels, width, height, 8, 200, interlaced, fastRefused);
      // Both coders must refuse, and the fast coder must leave exactly the plain coder's partial
      // output.
      EXPECT_TRUE(plainRefused && fastRefused) << at;
      EXPECT_EQ(actual.size(), expected.size()) << "pixel " << at << " interlaced " << interlaced;
      EXPECT_TRUE(actual == expected) << "pixel " << at << " interlaced " << interlaced;
    }
}
