// Original fonts carry device widths per size ('hdmx'); those widths win
// over the rasterizer's own. The fixture adds such a table to a real font.
#include "platform/gdi/FontRealization.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

unsigned U16(const Bytes &b, size_t at) {
  return unsigned(b[at]) << 8 | b[at + 1];
}
unsigned U32(const Bytes &b, size_t at) {
  return U16(b, at) << 16 | U16(b, at + 2);
}
void Put16(Bytes &b, size_t at, unsigned v) {
  b[at] = BYTE(v >> 8);
  b[at + 1] = BYTE(v);
}
void Put32(Bytes &b, size_t at, unsigned v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

// The font with an 'hdmx' table holding one record: every glyph `width`
// pixels wide at `ppem`.
Bytes WithHdmx(const Bytes &font, int ppem, int width) {
  struct Table {
    std::string tag;
    Bytes data;
  };
  std::vector<Table> tables;
  unsigned count = U16(font, 4), glyphs = 0;
  for (unsigned i = 0; i < count; ++i) {
    size_t rec = 12 + 16 * size_t(i);
    Table t{std::string(reinterpret_cast<const char *>(&font[rec]), 4), {}};
    size_t offset = U32(font, rec + 8), length = U32(font, rec + 12);
    t.data.assign(font.begin() + long(offset), font.begin() + long(offset + length));
    if (t.tag == "maxp")
      glyphs = U16(t.data, 4);
    tables.push_back(std::move(t));
  }
  size_t recordSize = (2 + glyphs + 3) / 4 * 4;
  Table hdmx{"hdmx", Bytes(8 + recordSize, 0)};
  Put16(hdmx.data, 2, 1);
  Put32(hdmx.data, 4, unsigned(recordSize));
  hdmx.data[8] = BYTE(ppem);
  hdmx.data[9] = BYTE(width);
  std::fill(hdmx.data.begin() + 10, hdmx.data.begin() + 10 + long(glyphs), BYTE(width));
  tables.push_back(std::move(hdmx));
  std::sort(tables.begin(), tables.end(),
            [](const Table &a, const Table &b) { return a.tag < b.tag; });

  Bytes out(12 + 16 * tables.size(), 0);
  std::copy(font.begin(), font.begin() + 12, out.begin());
  Put16(out, 4, unsigned(tables.size()));
  for (size_t i = 0; i < tables.size(); ++i) {
    size_t rec = 12 + 16 * i;
    std::memcpy(&out[rec], tables[i].tag.data(), 4);
    Put32(out, rec + 8, unsigned(out.size()));
    Put32(out, rec + 12, unsigned(tables[i].data.size()));
    out.insert(out.end(), tables[i].data.begin(), tables[i].data.end());
    while (out.size() % 4)
      out.push_back(0);
  }
  return out;
}

LOGFONTW Font(const char *face, LONG height, LONG weight = FW_NORMAL) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  for (int i = 0; face[i]; ++i)
    lf.lfFaceName[i] = char16_t(face[i]);
  return lf;
}

} // namespace

TEST(FontHdmx, DeviceWidthsOfTheSizeWin) {
  TempMachine machine;
  std::ifstream in("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                   std::ios::binary);
  Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(font.size(), 1000u);
  std::string folder = machine.file("drive_c/WINNT/Fonts");
  std::filesystem::create_directories(folder);
  Bytes patched = WithHdmx(font, 17, 13);
  std::ofstream(folder + "/arialx.ttf", std::ios::binary)
      .write(reinterpret_cast<const char *>(patched.data()), std::streamsize(patched.size()));

  auto at17 = ql::RealizedFont::Realize(Font("Liberation Sans", -17));
  ASSERT_TRUE(at17);
  ASSERT_TRUE(at17->match().original);
  EXPECT_EQ(at17->CharAdvance(U'i'), 13);
  EXPECT_EQ(at17->CharAdvance(U'W'), 13);
  // Other sizes keep the hinted advances, and so does a synthesized bold
  // (the table describes the regular glyphs).
  auto at16 = ql::RealizedFont::Realize(Font("Liberation Sans", -16));
  EXPECT_LT(at16->CharAdvance(U'i'), 6);
  auto bold = ql::RealizedFont::Realize(Font("Liberation Sans", -17, FW_BOLD));
  EXPECT_TRUE(bold->match().synthesizeBold);
  EXPECT_NE(bold->CharAdvance(U'i'), 13);
}
