/*
 * Tests the decoders that turn raw text-drawing records into a TTextRecord. DecodeExtTextOut
 * handles the record built by ExtText in 8-bit or 16-bit form, and DecodeSmallTextOut handles the
 * compact record built by SmallText. The tests check the reference point, text, advances, glyph
 * units and clip rectangle. They also check that a record whose count or offsets reach past its
 * size is refused. The builders write every field at a fixed offset, so each test changes one
 * field and reads back the result.
 */
#include "engine/conversion/TextCaptureRecords.h"

#include <cstring>
#include <gtest/gtest.h>

#include "platform/gdi/WinGdiTypes.h"

namespace {

// A zero-filled record with writers for a 32-bit value and for raw bytes at an offset.
struct Bytes {
  std::vector<uint8_t> b;
  explicit Bytes(size_t n) : b(n) {}
  void Int(size_t o, uint32_t v) { std::memcpy(b.data() + o, &v, 4); }
  void Put(size_t o, const void *p, size_t n) { std::memcpy(b.data() + o, p, n); }
};

// EMR_EXTTEXTOUT with its text at 76 and advances after it.
Bytes ExtText(bool wide, const std::u16string &text, uint32_t options, bool withDx,
              bool pairs = false) {
  const size_t n = text.size();
  // Text is padded to a multiple of four bytes: five 8-bit characters take 8 bytes, and five
  // 16-bit ones take 12.
  const size_t textBytes = ((n * (wide ? 2 : 1)) + 3) / 4 * 4;
  // Each advance takes 4 bytes, or 8 when pairs adds a second value after it.
  const size_t dxBytes = withDx ? n * 4 * (pairs ? 2 : 1) : 0;
  Bytes r(76 + textBytes + dxBytes);
  r.Int(0, wide ? 84 : 83);
  r.Int(4, static_cast<uint32_t>(r.b.size()));
  // The fields written are the reference point (100, 200), the count at 44, text offset 76 at 48
  // and the options at 52. The rectangle 1, 2, 3, 4 at 56 to 68 comes back from the decoder as the
  // clip left, top, right and bottom.
  r.Int(36, 100);
  r.Int(40, 200);
  r.Int(44, static_cast<uint32_t>(n));
  r.Int(48, 76);
  r.Int(52, options);
  r.Int(56, 1);
  r.Int(60, 2);
  r.Int(64, 3);
  r.Int(68, 4);
  for (size_t i = 0; i < n; ++i) {
    if (wide)
      r.Put(76 + 2 * i, &text[i], 2);
    else
      r.b[76 + i] = static_cast<uint8_t>(text[i]);
  }
  if (withDx) {
    // The advances offset is written only with withDx and stays 0 otherwise. Advances run 10, 11,
    // 12 and so on, and with pairs each one is followed by 999.
    r.Int(72, static_cast<uint32_t>(76 + textBytes));
    for (size_t i = 0; i < n; ++i) {
      r.Int(76 + textBytes + i * 4 * (pairs ? 2 : 1), static_cast<uint32_t>(10 + i));
      if (pairs)
        r.Int(76 + textBytes + i * 8 + 4, 999);
    }
  }
  return r;
}

TEST(DecodeExtTextOut, TextAdvancesAndClip) {
  TTextRecord r;
  // The count is 4, so "Hi\0x" stores four characters and four advances.
  Bytes a = ExtText(false, std::u16string(u"Hi\0x", 4), ETO_CLIPPED, true);
  ASSERT_TRUE(DecodeExtTextOut(a.b.data(), a.b.size(), false, r));
  EXPECT_EQ(r.Reference.x, 100);
  EXPECT_EQ(r.Reference.y, 200);
  EXPECT_EQ(r.Text, "Hi");                                 // cut at the first NUL
  EXPECT_EQ(r.Dx, (std::vector<int32_t>{10, 11, 12, 13})); // one per stored character
  EXPECT_EQ(r.Clip.left, 1);
  EXPECT_EQ(r.Clip.bottom, 4);

  // The 16-bit text becomes 8-bit text: the two accented letters keep their bytes 0xFC and 0xDF,
  // and the last character, which the 8-bit text lacks, becomes '?'.
  Bytes w = ExtText(true, u"Gr\u00fc\u00dfe \u4e00", ETO_CLIPPED | ETO_OPAQUE, false);
  ASSERT_TRUE(DecodeExtTextOut(w.b.data(), w.b.size(), true, r));
  EXPECT_EQ(r.Text, "Gr\xfc\xdf"
                    "e ?");
  EXPECT_TRUE(r.Dx.empty());
  EXPECT_EQ(r.Clip.left, -1); // only ETO_CLIPPED alone gives a clip rectangle
  EXPECT_FALSE(r.GlyphIndices());

  // With ETO_GLYPH_INDEX the units are glyph numbers and are kept raw in Units.
  Bytes g = ExtText(true, u"\x36\x5c", ETO_GLYPH_INDEX, false);
  ASSERT_TRUE(DecodeExtTextOut(g.b.data(), g.b.size(), true, r));
  EXPECT_TRUE(r.GlyphIndices());
  EXPECT_EQ(r.Units, (std::vector<uint16_t>{0x36, 0x5c}));

  // With ETO_PDY every advance is paired with a second value (999 here), and only the first of
  // each pair lands in Dx.
  Bytes pdy = ExtText(true, u"ab", ETO_PDY, true, true);
  ASSERT_TRUE(DecodeExtTextOut(pdy.b.data(), pdy.b.size(), true, r));
  EXPECT_EQ(r.Dx, (std::vector<int32_t>{10, 11}));
}

// 16-bit text keeps the character of each unit beside its 8-bit text; a
// surrogate pair is one character on its first unit, a lone half stays.
TEST(DecodeExtTextOut, WideTextKeepsItsCharacters) {
  TTextRecord r;
  // Text gets one byte per unit, six in all. Chars also has six entries, with 0 in place of the
  // pair's second unit, and Dx has one advance per unit.
  Bytes w = ExtText(true, u"\u2248x\U0001F600\xD800y", 0, true);
  ASSERT_TRUE(DecodeExtTextOut(w.b.data(), w.b.size(), true, r));
  EXPECT_EQ(r.Text, "?x???y");
  std::u32string expected = U"\u2248x\U0001F600";
  expected += U'\0';
  expected += char32_t(0xD800);
  expected += U'y';
  EXPECT_EQ(r.Chars, expected);
  EXPECT_EQ(r.Dx.size(), r.Text.size());
  // An 8-bit record leaves Chars empty.
  Bytes a = ExtText(false, u"abc", 0, false);
  ASSERT_TRUE(DecodeExtTextOut(a.b.data(), a.b.size(), false, r));
  EXPECT_TRUE(r.Chars.empty());
}

TEST(DecodeExtTextOut, ClipRectangleOnlyForClippingAlone) {
  // How the text is stored (glyph indices in a 16-bit record) does not
  // count; any other option beside ETO_CLIPPED gives no rectangle.
  struct Case {
    bool wide;
    uint32_t options;
    bool clip;
  } cases[] = {
      {false, ETO_CLIPPED, true},
      {true, ETO_CLIPPED, true},
      {true, ETO_CLIPPED | ETO_GLYPH_INDEX, true},
      {false, ETO_CLIPPED | ETO_GLYPH_INDEX, false},
      {true, ETO_CLIPPED | ETO_OPAQUE | ETO_GLYPH_INDEX, false},
      {true, ETO_GLYPH_INDEX, false},
      {true, 0, false},
  };
  for (const auto &c : cases) {
    Bytes b = ExtText(c.wide, u"ab", c.options, false);
    TTextRecord r;
    ASSERT_TRUE(DecodeExtTextOut(b.b.data(), b.b.size(), c.wide, r));
    EXPECT_EQ(r.Clip.left != -1, c.clip) << c.wide << " " << c.options;
    if (c.clip) {
      // The clip values are the 1, 2, 3, 4 that ExtText writes.
      EXPECT_EQ(r.Clip.top, 2);
      EXPECT_EQ(r.Clip.right, 3);
    }
  }
}

TEST(DecodeExtTextOut, RecordsThatDoNotFitAreRefused) {
  TTextRecord r;
  Bytes a = ExtText(false, u"Hello", 0, true);
  Bytes count = a;
  count.Int(44, 1000); // more characters than the record holds
  EXPECT_FALSE(DecodeExtTextOut(count.b.data(), count.b.size(), false, r));
  Bytes huge = a;
  // A count of 0xFFFFFFFF must be refused rather than read as a small size.
  huge.Int(44, 0xFFFFFFFF);
  EXPECT_FALSE(DecodeExtTextOut(huge.b.data(), huge.b.size(), false, r));
  Bytes off = a;
  // A text offset near the top of the 32-bit range lies far past the record.
  off.Int(48, 0xFFFFFFF0);
  EXPECT_FALSE(DecodeExtTextOut(off.b.data(), off.b.size(), false, r));
  Bytes dx = a;
  dx.Int(72, static_cast<uint32_t>(a.b.size() - 8)); // advances run past the end
  EXPECT_FALSE(DecodeExtTextOut(dx.b.data(), dx.b.size(), false, r));
  // Sixty bytes cannot hold the 76-byte header.
  EXPECT_FALSE(DecodeExtTextOut(a.b.data(), 60, false, r));
  Bytes w = ExtText(true, u"Hello", 0, false);
  // Forty 16-bit characters need 80 bytes from offset 76, past the end of the 88-byte record.
  w.Int(44, 40);
  EXPECT_FALSE(DecodeExtTextOut(w.b.data(), w.b.size(), true, r));
}

// Builds the compact record: reference (5, 6) at 8 and 12, count at 16 and options at 20. Unless
// ETO_NO_RECT is set, a 16-byte rectangle 7, 8, 900, 950 follows at 36. Then comes the text, 8-bit
// with ETO_SMALL_CHARS and 16-bit otherwise, padded to four bytes.
Bytes SmallText(const std::u16string &text, uint32_t options) {
  const bool small = (options & ETO_SMALL_CHARS) != 0;
  const size_t header = 36 + ((options & ETO_NO_RECT) ? 0 : 16);
  const size_t bytes = (text.size() * (small ? 1 : 2) + 3) / 4 * 4;
  Bytes r(header + bytes);
  r.Int(0, 108);
  r.Int(4, static_cast<uint32_t>(r.b.size()));
  r.Int(8, 5);
  r.Int(12, 6);
  r.Int(16, static_cast<uint32_t>(text.size()));
  r.Int(20, options);
  if (header > 36) {
    r.Int(36, 7);
    r.Int(40, 8);
    r.Int(44, 900);
    r.Int(48, 950);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (small)
      r.b[header + i] = static_cast<uint8_t>(text[i]);
    else
      r.Put(header + 2 * i, &text[i], 2);
  }
  return r;
}

TEST(DecodeSmallTextOut, EightBitExactlyWithSmallChars) {
  struct Case {
    uint32_t options;
    bool wide;
  } cases[] = {{ETO_NO_RECT, true},
               {ETO_NO_RECT | ETO_SMALL_CHARS, false},
               {0, true}, // a clip rectangle and 16-bit text
               {ETO_SMALL_CHARS, false},
               {ETO_NO_RECT | ETO_OPAQUE, true}};
  for (const auto &c : cases) {
    Bytes b = SmallText(u"Text", c.options);
    TTextRecord r;
    ASSERT_TRUE(DecodeSmallTextOut(b.b.data(), b.b.size(), r)) << c.options;
    // Wide is true exactly when ETO_SMALL_CHARS is clear, with or without the rectangle.
    EXPECT_EQ(r.Wide, c.wide) << c.options;
    EXPECT_EQ(r.Text, "Text") << c.options;
    EXPECT_EQ(r.Reference.x, 5);
    EXPECT_EQ(r.Reference.y, 6);
  }
}

TEST(DecodeSmallTextOut, ClipRectangleWhenTheRecordClipsAlone) {
  // A printed header is 8-bit small text clipped to its rectangle; the
  // rectangle is there unless ETO_NO_RECT says it is not.
  struct Case {
    uint32_t options;
    bool clip;
  } cases[] = {
      {ETO_SMALL_CHARS | ETO_CLIPPED, true},
      {ETO_CLIPPED, true},
      {ETO_CLIPPED | ETO_GLYPH_INDEX, true},
      {ETO_SMALL_CHARS | ETO_CLIPPED | ETO_OPAQUE, false},
      {ETO_SMALL_CHARS, false},
      {ETO_NO_RECT | ETO_SMALL_CHARS | ETO_CLIPPED, false},
  };
  for (const auto &c : cases) {
    Bytes b = SmallText(u"Header", c.options);
    TTextRecord r;
    ASSERT_TRUE(DecodeSmallTextOut(b.b.data(), b.b.size(), r)) << c.options;
    EXPECT_EQ(r.Text, "Header") << c.options;
    if (c.clip) {
      EXPECT_EQ(r.Clip.left, 7) << c.options;
      EXPECT_EQ(r.Clip.top, 8) << c.options;
      EXPECT_EQ(r.Clip.right, 900) << c.options;
      EXPECT_EQ(r.Clip.bottom, 950) << c.options;
    } else {
      EXPECT_EQ(r.Clip.left, -1) << c.options;
    }
  }
}

TEST(DecodeSmallTextOut, CountLargerThanTheRecordIsRefused) {
  Bytes b = SmallText(u"Text", ETO_NO_RECT);
  TTextRecord r;
  // A count of 100 needs more bytes than the record holds.
  b.Int(16, 100);
  EXPECT_FALSE(DecodeSmallTextOut(b.b.data(), b.b.size(), r));
  b.Int(16, 0x7FFFFFFF);
  EXPECT_FALSE(DecodeSmallTextOut(b.b.data(), b.b.size(), r));
  Bytes withRect = SmallText(u"Text", 0);
  withRect.Int(16, 12); // would start inside the clip rectangle
  EXPECT_FALSE(DecodeSmallTextOut(withRect.b.data(), withRect.b.size(), r));
  // Twenty bytes cannot hold the 36-byte header.
  EXPECT_FALSE(DecodeSmallTextOut(b.b.data(), 20, r));
}

} // namespace
