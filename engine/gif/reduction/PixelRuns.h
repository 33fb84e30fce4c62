#pragma once
// Runs of one colour in rows of 24-bit pixels (blue, green, red bytes).
#include "platform/gdi/WinGdiTypes.h"

#include <cstring>

// How many of the up to Limit pixels after Pixel have its colour, counted
// until the first that differs.
inline int RepeatsAfter(const BYTE *Pixel, int Limit) {
  int n = 0;
  // Four pixels at a time: each equal to the one before it.
  while (n + 4 <= Limit && std::memcmp(Pixel + 3 * n + 3, Pixel + 3 * n, 12) == 0)
    n += 4;
  while (n < Limit && std::memcmp(Pixel + 3 * n + 3, Pixel + 3 * n, 3) == 0)
    ++n;
  return n;
}
