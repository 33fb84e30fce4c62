/*
 * Sizes a page by the shared rule and writes Scale only after every check passes, so a refused
 * page leaves the caller's Scale untouched.
 */
#include "common/PageScale.h"

#include "common/Rounding.h"

bool ScalePage(int64_t Width, int64_t Height, int32_t PageWidth, TPageScale &Scale) {
  if (Width <= 0 || Height <= 0)
    return false;
  if (PageWidth == 0)
    PageWidth = static_cast<int32_t>(Width);
  // Width 800 and Height 1000 at PageWidth 600 give f 0.75 and a page of 600 by 750.
  const float f = static_cast<float>(PageWidth) / static_cast<float>(Width);
  const int64_t w = RoundHalfEven(static_cast<double>(Width) * f);
  const int64_t h = RoundHalfEven(static_cast<double>(Height) * f);
  if (w <= 0 || h <= 0 || w > MaxPageSide || h > MaxPageSide || w * h > MaxPagePixels)
    return false;
  Scale.Factor = f;
  Scale.Width = static_cast<int>(w);
  Scale.Height = static_cast<int>(h);
  return true;
}
