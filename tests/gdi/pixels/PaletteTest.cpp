// Logical palettes: entries and flags kept exactly, size rules, copies,
// nearest index, the fixed palettes.
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds a LOGPALETTE in a byte buffer and hands it to CreatePalette; the version parameter lets a
// test submit a header that should be refused.
HPALETTE Make(const std::vector<PALETTEENTRY> &entries, WORD version = 0x300) {
  // The header is two WORDs (4 bytes) and each PALETTEENTRY is 4 bytes; one entry slot is always
  // reserved so the struct's array fits even when entries is empty.
  std::vector<BYTE> buffer(4 + 4 * (entries.empty() ? 1 : entries.size()));
  auto *lp = reinterpret_cast<LOGPALETTE *>(buffer.data());
  lp->palVersion = version;
  lp->palNumEntries = WORD(entries.size());
  if (!entries.empty())
    std::memcpy(lp->palPalEntry, entries.data(), entries.size() * 4);
  return CreatePalette(lp);
}

TEST(Palette, EntriesFlagsAndSizes) {
  std::vector<PALETTEENTRY> entries = {
      {1, 2, 3, 0}, {4, 5, 6, PC_RESERVED}, {7, 8, 9, PC_NOCOLLAPSE}, {10, 11, 12, PC_EXPLICIT}};
  HPALETTE p = Make(entries);
  ASSERT_NE(p, nullptr);
  PALETTEENTRY out[8] = {};
  EXPECT_EQ(GetPaletteEntries(p, 0, 8, out), 4u);
  EXPECT_EQ(std::memcmp(out, entries.data(), 16), 0);
  EXPECT_EQ(GetPaletteEntries(p, 3, 8, out), 1u);
  EXPECT_EQ(out[0].peFlags, PC_EXPLICIT);
  // A start index equal to the entry count (4) leaves nothing to copy, so 0 is returned.
  EXPECT_EQ(GetPaletteEntries(p, 4, 1, out), 0u);
  // With a null buffer the call reports the palette's total size instead of copying.
  EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 4u);
  WORD count = 0;
  // A 2-byte buffer receives just the entry count as a WORD.
  EXPECT_EQ(GetObjectA(p, 2, &count), 2);
  EXPECT_EQ(count, 4);

  PALETTEENTRY change = {200, 201, 202, 0};
  // Start 3 with count 5 on a 4-entry palette is clipped at the end, so only one entry changes.
  EXPECT_EQ(SetPaletteEntries(p, 3, 5, &change), 1u);
  // Growing from 4 to 6 entries adds entries that read as black, as checked below.
  EXPECT_TRUE(ResizePalette(p, 6));
  EXPECT_EQ(GetPaletteEntries(p, 0, 8, out), 6u);
  EXPECT_EQ(out[3].peRed, 200);
  EXPECT_EQ(out[5].peRed | out[5].peGreen | out[5].peBlue, 0);
  // Entry 3 is now (200, 201, 202), off by 2, 4 and 2 from the request; the other entries hold
  // values of 12 or less.
  EXPECT_EQ(GetNearestPaletteIndex(p, RGB(198, 205, 200)), 3u);
  EXPECT_EQ(GetNearestPaletteIndex(p, PALETTEINDEX(2)), 2u);

  HPALETTE copy = CopyPalette(p);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, p);
  // The copy keeps red 1 in entry 0, so CopyPalette duplicates the entries rather than sharing
  // them.
  SetPaletteEntries(p, 0, 1, &change);
  EXPECT_EQ(GetPaletteEntries(copy, 0, 1, out), 1u);
  EXPECT_EQ(out[0].peRed, 1);
  EXPECT_TRUE(DeleteObject(copy));
  EXPECT_EQ(GetPaletteEntries(copy, 0, 1, out), 0u);
  EXPECT_TRUE(DeleteObject(p));

  // An empty palette, 257 entries and version 0x200 are each refused; 256 entries are accepted,
  // and a request for 300 is clipped to 256.
  EXPECT_EQ(Make({}), nullptr);
  EXPECT_EQ(Make(std::vector<PALETTEENTRY>(257)), nullptr);
  EXPECT_EQ(Make(entries, 0x200), nullptr);
  HPALETTE full = Make(std::vector<PALETTEENTRY>(256, PALETTEENTRY{9, 9, 9, 0}));
  std::vector<PALETTEENTRY> all(256);
  EXPECT_EQ(GetPaletteEntries(full, 0, 300, all.data()), 256u);
  DeleteObject(full);
}

TEST(Palette, FixedPalettes) {
  PALETTEENTRY e[256];
  HGDIOBJ stock = GetStockObject(DEFAULT_PALETTE);
  // The stock palette holds 20 entries; each is packed below as red, green, blue from high byte to
  // low and compared with the table.
  ASSERT_EQ(GetPaletteEntries(stock, 0, 256, e), 20u);
  const DWORD expected[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                              0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                              0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(DWORD(e[i].peRed) << 16 | DWORD(e[i].peGreen) << 8 | e[i].peBlue, expected[i]) << i;
  HPALETTE halftone = CreateHalftonePalette(nullptr);
  ASSERT_EQ(GetPaletteEntries(halftone, 0, 256, e), 256u);
  EXPECT_EQ(GetNearestPaletteIndex(halftone, RGB(0, 0, 0)), 0u);
  EXPECT_EQ(e[255].peRed & e[255].peGreen & e[255].peBlue, 255); // white last
  PALETTEENTRY white = e[GetNearestPaletteIndex(halftone, RGB(255, 255, 255))];
  EXPECT_EQ(RGB(white.peRed, white.peGreen, white.peBlue), RGB(255, 255, 255));
  PALETTEENTRY nearest = e[GetNearestPaletteIndex(halftone, RGB(51, 102, 153))];
  EXPECT_EQ(RGB(nearest.peRed, nearest.peGreen, nearest.peBlue), RGB(51, 102, 153));
  DeleteObject(halftone);
  EXPECT_TRUE(GdiFlush());
}

} // namespace
