#pragma once
// Reduction of a picture of any pixel format to the paletted page bitmap:
// 8 bits per pixel with a 256-entry colour table, the palette's colours
// first and black after them.
#include "platform/gdi/WinGdiTypes.h"

#include <memory>

class TBitmap;

enum TColorReduction : BYTE {
  NoReduction = 0,
  SystemColors20 = 1,
  HalftonePalette = 2,
  FourGrays = 3,
  BlackWhite = 4,
  Grays256 = 5,
  WebPalette216 = 6,
  OctreePalette = 7,
  OctreeWithSystemColors = 8,
  CustomPalette = 9,
};

enum TDitherMode : BYTE {
  NearestColor = 0,
  FloydSteinberg = 1,
  Stucki = 2,
  Sierra = 3,
  JarvisJudiceNinke = 4,
  StevensonArce = 5,
  Burkes = 6,
};

// A new picture owned by the caller. Bitmap is converted in place to 24
// bits per pixel. An unknown method, an empty palette or an unknown dither
// method give an empty picture; errors pass on after everything is freed.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap *Bitmap, TColorReduction ReductionMethod,
                                            TDitherMode DitherMethod, int ReductionBits,
                                            HPALETTE UserPalette);
