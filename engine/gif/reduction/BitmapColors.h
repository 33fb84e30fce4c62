#pragma once
// The colour table of a paletted bitmap, entry by entry.
#include "platform/gdi/WinGdiTypes.h"
#include "platform/vcl/graphics/Bitmap.h"

#include <vector>

// Every entry of the bitmap's colour table (256 for the paletted page
// bitmap, black entries included); none for a bitmap without one.
std::vector<PALETTEENTRY> BitmapColorTable(TBitmap &Bitmap);
