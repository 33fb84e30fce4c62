#pragma once
// A glyph rasterized with one bit per pixel, as GDI draws aliased text.
#include "platform/base/WinTypes.h"

#include <vector>

namespace ql {

struct GlyphBitmap {
  int left = 0;  // pixels from the pen position to the first column
  int top = 0;   // pixels from the baseline up to the first row
  int width = 0; // columns
  int rows = 0;
  int pitch = 0; // bytes per row; bits most significant first
  std::vector<BYTE> bits;

  bool empty() const { return width <= 0 || rows <= 0; }
  bool Pixel(int x, int y) const {
    return (bits[size_t(y) * size_t(pitch) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
  }
};

} // namespace ql
