// DIB decoding across formats, and refusal of malformed headers and bits.
#include "platform/gdi/GdiBitmaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A BITMAPINFO built field by field.
struct DibBuilder {
  // The header is copied raw by Info(), so biClrUsed counts only the entries added through Color.
  BITMAPINFOHEADER h{};
  std::vector<BYTE> extra; // masks and colour table
  std::vector<BYTE> bits;

  DibBuilder(int width, int height, int bitCount, DWORD compression = BI_RGB) {
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bitCount);
    h.biCompression = compression;
  }
  // Writes one RGBQUAD in blue, green, red, zero order and raises biClrUsed by one for each call.
  DibBuilder &Color(DWORD rgb) {
    BYTE q[4] = {BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16), 0};
    extra.insert(extra.end(), q, q + 4);
    ++h.biClrUsed;
    return *this;
  }
  // Writes a little-endian DWORD mask and leaves biClrUsed unchanged, so masks are not counted as
  // colours.
  DibBuilder &Mask(DWORD m) {
    BYTE q[4] = {BYTE(m), BYTE(m >> 8), BYTE(m >> 16), BYTE(m >> 24)};
    extra.insert(extra.end(), q, q + 4);
    return *this;
  }
  DibBuilder &Bytes(std::initializer_list<int> b) {
    for (int v : b)
      bits.push_back(BYTE(v));
    return *this;
  }
  // Returns the 40-byte header followed by the masks and colour table. The pixel bytes stay
  // separate and are passed on their own to DecodeDib.
  std::vector<BYTE> Info() const {
    std::vector<BYTE> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  }
};

// Decodes and renders the pixels as "RRGGBB" words, row by row ('.' for
// pixels the stream left undefined).
std::string Decode(const DibBuilder &b, UINT usage = DIB_RGB_COLORS,
                   const GdiPalette *palette = nullptr) {
  std::vector<BYTE> info = b.Info();
  ql::DibInfo di;
  // A failed header parse and failed bit decoding return different strings, so a case can show
  // which stage refused the input.
  if (!ql::ParseDibInfo(info.data(), info.size(), usage, palette, di))
    return "rejected header";
  ql::Pixels32 px;
  if (!ql::DecodeDib(di, b.bits.data(), b.bits.size(), px))
    return "rejected bits";
  std::string out;
  char buf[16];
  for (int y = 0; y < px.height; ++y) {
    for (int x = 0; x < px.width; ++x) {
      // Pixels an RLE stream never reached are not defined and print as '.'.
      if (!px.isDefined(x, y)) {
        out += ". ";
        continue;
      }
      std::snprintf(buf, sizeof buf, "%06X ", px.at(x, y) & 0xFFFFFF);
      out += buf;
    }
    out += "/ ";
  }
  return out;
}

TEST(DibDecode, FormatsDecodeToTheirColours) {
  struct Case {
    const char *name;
    DibBuilder dib;
    std::string expected;
  };
  // In the 1-bit case, rows are padded to four bytes and stored bottom-up: 0xA0 (bits 101) is the
  // bottom row and 0x40 (010) the top. In the RLE8 case, 2,1 paints two pixels of index 1 on the
  // bottom row and 0,0 ends that line. Then 0,2,1,1 moves right 1 and up 1 to x 1 of the top row,
  // where 1,2 paints one index-2 pixel, and 0,1 ends the bitmap. In the 16-bit 5-5-5 case, the
  // 5-bit maximum 31 scales to 0xFF.
  Case cases[] = {
      {"1-bit bottom-up, table picks colours",
       DibBuilder(3, 2, 1).Color(0xFF0000).Color(0x0000FF).Bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0}),
       "FF0000 0000FF FF0000 / 0000FF FF0000 0000FF / "},
      {"4-bit, nibbles high first",
       DibBuilder(3, 1, 4).Color(0).Color(0xFFFFFF).Color(0x00FF00).Bytes({0x12, 0x00, 0, 0}),
       "FFFFFF 00FF00 000000 / "},
      {"8-bit top-down",
       DibBuilder(2, -2, 8).Color(0x112233).Color(0x445566).Bytes({0, 1, 0, 0, 1, 1, 0, 0}),
       "112233 445566 / 445566 445566 / "},
      {"8-bit index past a short table reads black",
       DibBuilder(2, 1, 8).Color(0xABCDEF).Bytes({0, 7, 0, 0}), "ABCDEF 000000 / "},
      {"16-bit 5-5-5 scales to full range", DibBuilder(2, 1, 16).Bytes({0xFF, 0x7F, 0x1F, 0x00}),
       "FFFFFF 0000FF / "},
      {"16-bit 5-6-5 bit fields",
       DibBuilder(2, 1, 16, BI_BITFIELDS)
           .Mask(0xF800)
           .Mask(0x07E0)
           .Mask(0x001F)
           .Bytes({0x00, 0xF8, 0xE0, 0x07}),
       "FF0000 00FF00 / "},
      {"24-bit B,G,R with row padding",
       DibBuilder(1, 2, 24).Bytes({0x01, 0x02, 0x03, 0, 0x0A, 0x0B, 0x0C, 0}),
       "0C0B0A / 030201 / "},
      {"32-bit B,G,R,A", DibBuilder(1, 1, 32).Bytes({0x10, 0x20, 0x30, 0x80}), "302010 / "},
      {"32-bit bit fields with swapped channels",
       DibBuilder(1, 1, 32, BI_BITFIELDS)
           .Mask(0x000000FF)
           .Mask(0x0000FF00)
           .Mask(0x00FF0000)
           .Bytes({0x11, 0x22, 0x33, 0}),
       "112233 / "},
      {"RLE8: runs, end of line, delta, end of bitmap",
       DibBuilder(4, 3, 8, BI_RLE8)
           .Color(0)
           .Color(0xFF0000)
           .Color(0x00FF00)
           .Bytes({2, 1, 0, 0, 0, 2, 1, 1, 1, 2, 0, 1}),
       ". 00FF00 . . / . . . . / FF0000 FF0000 . . / "},
      {"RLE8 absolute run padded to a word",
       DibBuilder(3, 1, 8, BI_RLE8)
           .Color(0)
           .Color(0xFF0000)
           .Color(0x0000FF)
           .Bytes({0, 3, 1, 2, 1, 0, 0, 1}),
       "FF0000 0000FF FF0000 / "},
      {"RLE4 alternates nibbles",
       DibBuilder(3, 1, 4, BI_RLE4).Color(0).Color(0xFF0000).Color(0x0000FF).Bytes({3, 0x12, 0, 1}),
       "FF0000 0000FF FF0000 / "},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Decode(c.dib), c.expected) << c.name;
}

TEST(DibDecode, CoreHeaderAndPaletteColours) {
  // 12-byte core header with a three-byte colour table.
  std::vector<BYTE> info = {12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 0};
  const BYTE table[6] = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}; // red, blue
  info.insert(info.end(), table, table + 6);
  const BYTE bits[4] = {0x40, 0, 0, 0};
  ql::DibInfo di;
  ASSERT_TRUE(ql::ParseDibInfo(info.data(), info.size(), DIB_RGB_COLORS, nullptr, di));
  EXPECT_EQ(di.infoBytes, 18u);
  ql::Pixels32 px;
  ASSERT_TRUE(ql::DecodeDib(di, bits, sizeof bits, px));
  EXPECT_EQ(px.at(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(px.at(1, 0) & 0xFFFFFF, 0x0000FFu);

  // DIB_PAL_COLORS: the table holds indices into the selected palette.
  GdiPalette palette;
  palette.entries = {{1, 2, 3, 0}, {0xAA, 0xBB, 0xCC, 0}};
  DibBuilder b(2, 1, 1);
  b.h.biClrUsed = 2;
  // With DIB_PAL_COLORS the table holds 16-bit indices, here 1 then 0. Pixel 0 (bit 0) takes
  // palette entry 1, printed as AABBCC, and pixel 1 takes entry 0, printed as 010203.
  b.extra = {1, 0, 0, 0};
  b.Bytes({0x40, 0, 0, 0});
  EXPECT_EQ(Decode(b, DIB_PAL_COLORS, &palette), "AABBCC 010203 / ");
}

TEST(DibDecode, MalformedInputIsRejected) {
  struct Case {
    const char *name;
    DibBuilder dib;
    const char *expected;
  };
  DibBuilder badHeader(2, 2, 8);
  badHeader.h.biSize = 20;
  DibBuilder hugeColors(2, 1, 8);
  // No table bytes are added, so the claimed 200 entries run past the supplied header bytes.
  hugeColors.h.biClrUsed = 200; // table claims more entries than present
  // A 100000 by 100000 image at 24 bits is about 30 GB and is refused while the header is parsed,
  // before any bits are read.
  DibBuilder huge(100000, 100000, 24);
  Case cases[] = {
      {"unknown header size", badHeader, "rejected header"},
      {"bit count 3", DibBuilder(2, 2, 3), "rejected header"},
      {"RLE8 with 4 bits", DibBuilder(2, 2, 4, BI_RLE8), "rejected header"},
      {"top-down RLE", DibBuilder(2, -2, 8, BI_RLE8), "rejected header"},
      {"bit fields on 24 bits", DibBuilder(2, 2, 24, BI_BITFIELDS), "rejected header"},
      {"bit fields without masks", DibBuilder(2, 2, 16, BI_BITFIELDS), "rejected header"},
      {"zero width", DibBuilder(0, 2, 24), "rejected header"},
      {"zero height", DibBuilder(2, 0, 24), "rejected header"},
      {"JPEG payload", DibBuilder(2, 2, 24, BI_JPEG), "rejected header"},
      {"colour table past the header bytes", hugeColors, "rejected header"},
      {"size beyond the allocation limit", huge, "rejected header"},
      {"bits shorter than the rows", DibBuilder(4, 2, 24).Bytes({1, 2, 3}), "rejected bits"},
  };
  // The last case needs two rows of 12 bytes each but gets only 3 bytes, so it passes the header
  // and fails on the bits.
  for (const Case &c : cases)
    EXPECT_EQ(Decode(c.dib), c.expected) << c.name;

  // A truncated RLE stream decodes what it holds; the rest stays undefined.
  EXPECT_EQ(Decode(DibBuilder(2, 1, 8, BI_RLE8).Color(0xFF).Bytes({1, 0, 0, 2, 9})), "0000FF . / ");
}

} // namespace
