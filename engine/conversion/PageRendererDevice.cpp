#include "engine/conversion/PageRendererDevice.h"

#include <cmath>

#include "engine/conversion/PageRendererGdi.h"
#include "common/Rounding.h"

void TransformExtent(HDC dc, int32_t &x, int32_t &y) {
  XFORM t{};
  if (!GetWorldTransform(dc, &t))
    return;
  const double fx = static_cast<double>(x);
  const double fy = static_cast<double>(y);
  const int32_t nx = std::abs(RoundHalfEven(fx * t.eM11 + fy * t.eM21));
  const int32_t ny = std::abs(RoundHalfEven(fx * t.eM12 + fy * t.eM22));
  x = nx;
  y = ny;
}

int32_t LogicalToDevice(bool isX, HDC dc, float value) {
  const int mode = GetMapMode(dc);
  SIZE window{};
  SIZE viewport{};
  if (mode == 0 || !GetWindowExtEx(dc, &window) || !GetViewportExtEx(dc, &viewport))
    return RoundHalfEven(value);
  if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)
    return RoundHalfEven(value);
  const double num = isX ? viewport.cx : viewport.cy;
  const double den = isX ? window.cx : window.cy;
  if (den == 0)
    return RoundHalfEven(value);
  return std::abs(RoundHalfEven(static_cast<double>(value) * num / den));
}
