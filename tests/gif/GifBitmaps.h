#pragma once
// Bitmaps for the GIF tests, drawn pixel by pixel in code.
#include "platform/vcl/graphics/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// A 24-bit bitmap whose pixel (x, y) is colour(x, y).
std::unique_ptr<TBitmap> MakeBitmap24(int width, int height,
                                      const std::function<Rgb(int x, int y)> &colour);
// The colour of pixel (x, y) of a 24-bit bitmap.
Rgb Pixel24(TBitmap &bitmap, int x, int y);
