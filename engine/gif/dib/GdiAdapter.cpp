/*
 * Helpers for the GIF code: a 1-bit mask bitmap copied from word-aligned rows, and a rounding
 * MulDiv.
 */
#include "engine/gif/dib/GdiAdapter.h"

#include <cstring>
#include <memory>

HBITMAP CreateMaskBitmap(int Width, int Height, const BYTE *Bits) {
  auto bitmap = std::make_unique<GdiBitmap>();
  if (!ql::AllocateBitmap(*bitmap, Width, Height, 1))
    return nullptr;
  bitmap->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  // Source rows are padded to 16-bit words, so 20 pixels take 4 bytes.
  int source = (Width + 15) / 16 * 2;
  for (int y = 0; y < Height; ++y)
    std::memcpy(bitmap->row(y), Bits + size_t(source) * size_t(y),
                size_t(std::min(source, bitmap->stride)));
  return GdiRegister(std::move(bitmap));
}

int MulDivInt(int A, int B, int C) {
  if (C == 0)
    return -1;
  long long product = (long long)A * B;
  long long half = (C < 0 ? -(long long)C : C) / 2;
  // Half of |C| is added away from zero: 7*1/2 gives 4, and -7*1/2 gives -4.
  long long rounded = (product < 0) != (C < 0) ? product - half : product + half;
  return int(rounded / C);
}
