/*
 * Reads a bitmap's colours from its own table, capped at 256, when it has 8 or fewer bits per
 * pixel; otherwise it reads them from its palette handle.
 */
#include "engine/gif/reduction/BitmapColors.h"

#include "engine/gif/reduction/Palettes.h"

std::vector<PALETTEENTRY> BitmapColorTable(TBitmap &Bitmap) {
  const GdiBitmap &pixels = Bitmap.Pixels();
  std::vector<PALETTEENTRY> entries;
  if (pixels.bitsPerPixel <= 8 && !pixels.colors.empty()) {
    for (size_t i = 0; i < pixels.colors.size() && i < 256; ++i)
      entries.push_back(PALETTEENTRY{pixels.colors[i].rgbRed, pixels.colors[i].rgbGreen,
                                     pixels.colors[i].rgbBlue, 0});
    return entries;
  }
  return PaletteEntries(Bitmap.Palette());
}
