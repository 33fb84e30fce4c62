/*
 * Builds 24-bit test bitmaps from a colour function and reads single pixels back. Both sides store
 * each pixel as three bytes on its scan line: blue first, then green, then red.
 */
#include "tests/gif/GifBitmaps.h"

std::unique_ptr<TBitmap> MakeBitmap24(int width, int height,
                                      const std::function<Rgb(int x, int y)> &colour) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  for (int y = 0; y < height; ++y) {
    auto *row = static_cast<std::uint8_t *>(bitmap->ScanLine(y));
    for (int x = 0; x < width; ++x) {
      Rgb c = colour(x, y);
      // Blue goes at the lowest address, the order Pixel24 expects when it reads the pixel back.
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return bitmap;
}

Rgb Pixel24(TBitmap &bitmap, int x, int y) {
  const auto *row = static_cast<const std::uint8_t *>(bitmap.ScanLine(y));
  return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
}
