#pragma once
// The fixed palettes of the colour reduction and the octree palette. Each
// maker returns a new palette handle that the caller deletes.
#include "platform/gdi/WinGdiTypes.h"

#include <vector>

class TDIB;
class TBitmap;

// Entry r * 36 + g * 6 + b is (51 r, 51 g, 51 b).
std::vector<PALETTEENTRY> WebPaletteEntries();
// Up to 256 entries of a palette handle (none for a null or foreign handle).
std::vector<PALETTEENTRY> PaletteEntries(HPALETTE Palette);
// A logical palette (version 0x300) of the given entries; none for no entries.
HPALETTE MakePalette(const std::vector<PALETTEENTRY> &Entries);

HPALETTE CreateWebPalette();
HPALETTE CreateGrayPalette();
HPALETTE CreateBlackWhitePalette();
HPALETTE CreateFourGrayPalette();
HPALETTE CreateScreenHalftonePalette();
// Entries of the octree palette of the reader's picture (see CreateOctreePalette).
std::vector<PALETTEENTRY> OctreePaletteEntries(TDIB &Reader, int Colors, int ColorBits,
                                               bool WithSystemColors);
HPALETTE CreateOctreePalette(TDIB &Reader, int Colors, int ColorBits, bool WithSystemColors);
HPALETTE CreateOctreeSystemPalette(TBitmap *Bitmap, int Colors, int ColorBits,
                                   bool WithSystemColors);
