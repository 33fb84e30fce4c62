/*
 * Colour lookups behind the reduction: a cached nearest-colour search over a given palette, and
 * formulas for the web palette, grey levels and black and white. Each lookup returns the index and
 * reports the chosen colour through R, G and B.
 */
#include "engine/gif/reduction/ColorLookup.h"

#include "platform/gdi/GdiBitmaps.h"

#include <algorithm>
#include <cstdlib>

TFastColorLookup::TFastColorLookup(HPALETTE Palette) : TColorLookup(0) {
  PALETTEENTRY entries[256];
  // With no palette there are no entries, and every lookup then answers 0.
  UINT count = Palette ? GetPaletteEntries(Palette, 0, 256, entries) : 0;
  Build(entries, int(count));
}

TFastColorLookup::TFastColorLookup(const std::vector<PALETTEENTRY> &Entries) : TColorLookup(0) {
  Build(Entries.data(), int(std::min<size_t>(Entries.size(), 256)));
}

void TFastColorLookup::Build(const PALETTEENTRY *Entries, int Count) {
  FColors = Count;
  std::copy(Entries, Entries + Count, FPalette);
  for (int i = 0; i < Count; ++i) {
    FRed[i] = Entries[i].peRed;
    FGreen[i] = Entries[i].peGreen;
    FBlue[i] = Entries[i].peBlue;
    if (FWhite < 0 && (FRed[i] & FGreen[i] & FBlue[i]) == 255)
      FWhite = i;
    if (FBlack < 0 && (FRed[i] | FGreen[i] | FBlue[i]) == 0)
      FBlack = i;
  }
  FCache.reset(new std::uint16_t[32768]);
  std::fill(FCache.get(), FCache.get() + 32768, std::uint16_t(0xFFFF));
  // Each cell that holds a palette colour is seeded with the first entry falling in it, so such
  // cells never search.
  for (int i = 0; i < Count; ++i) {
    std::uint16_t &cell = FCache[Key(FPalette[i].peRed, FPalette[i].peGreen, FPalette[i].peBlue)];
    if (cell == 0xFFFF)
      cell = std::uint16_t(i);
  }
}

BYTE TFastColorLookup::Search(BYTE Red, BYTE Green, BYTE Blue) {
  // The least sum of channel differences; the lowest index wins a tie.
  std::int32_t distance[256];
  // This starts above the largest possible sum, 3 x 255.
  std::int32_t best = 0x30000;
  for (int i = 0; i < FColors; ++i) {
    std::int32_t d =
        std::abs(Red - FRed[i]) + std::abs(Green - FGreen[i]) + std::abs(Blue - FBlue[i]);
    distance[i] = d;
    best = d < best ? d : best;
  }
  int index = 0;
  for (int i = 0; i < FColors; ++i)
    if (distance[i] == best) {
      index = i;
      break;
    }
  FCache[Key(Red, Green, Blue)] = std::uint16_t(index);
  return BYTE(index);
}

BYTE TFastColorLookup::Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) {
  BYTE index = LookupIndex(Red, Green, Blue);
  R = FPalette[index].peRed;
  G = FPalette[index].peGreen;
  B = FPalette[index].peBlue;
  return index;
}

BYTE TNetscapeColorLookup::Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) {
  // Level rounds to the six steps 0, 51, ..., 255, so 48 gives level 1 and is reported as 51;
  // white gives index 5*36+5*6+5 = 215.
  R = BYTE(51 * Level(Red));
  G = BYTE(51 * Level(Green));
  B = BYTE(51 * Level(Blue));
  return Index(Red, Green, Blue);
}

BYTE TGrayScaleLookup::Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) {
  // The weights sum to 256, so white stays 255.
  BYTE grey = BYTE((77 * Red + 150 * Green + 29 * Blue) >> 8);
  R = G = B = grey;
  return grey;
}

BYTE TMonochromeLookup::Lookup(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) {
  int s = 77 * Red + 150 * Green + 29 * Blue;
  // 0x7F00 is 127 << 8, so a grey of 127 or less turns black.
  if (s <= 0x7F00) {
    R = G = B = 0;
    return 0;
  }
  R = G = B = 255;
  return 1;
}
