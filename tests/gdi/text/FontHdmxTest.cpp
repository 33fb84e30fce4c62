// Original fonts carry device widths per size ('hdmx'); those widths win
// over the rasterizer's own. The fixture adds such a table to a real font.
#include "platform/gdi/text/FontRealization.h"
#include "tests/gdi/text/SfntPatch.h"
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

// The font with an 'hdmx' table holding one record: every glyph `width`
// pixels wide at `ppem`.
Bytes WithHdmx(const Bytes &font, int ppem, int width) {
  const unsigned glyphs = GlyphCount(font);
  size_t recordSize = (2 + glyphs + 3) / 4 * 4;
  Bytes hdmx(8 + recordSize, 0);
  Put16(hdmx, 2, 1);
  Put32(hdmx, 4, unsigned(recordSize));
  hdmx[8] = BYTE(ppem);
  hdmx[9] = BYTE(width);
  std::fill(hdmx.begin() + 10, hdmx.begin() + 10 + long(glyphs), BYTE(width));
  return WithTable(font, "hdmx", hdmx);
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
