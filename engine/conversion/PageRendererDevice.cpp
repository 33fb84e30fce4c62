/*
 * Converts sizes and rectangles from a device context's logical units to device pixels. Each
 * helper falls back to plain rounding, or to no result, when the DC cannot report its state.
 */
#include "engine/conversion/PageRendererDevice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/conversion/PageRendererGdi.h"
#include "common/Rounding.h"

void TransformExtent(HDC dc, int32_t &x, int32_t &y) {
  XFORM t{};
  if (!GetWorldTransform(dc, &t))
    return;
  const double fx = static_cast<double>(x);
  const double fy = static_cast<double>(y);
  // Only the linear part of the transform applies, as this is an extent; e.g. a quarter turn (eM11
  // 0, eM12 1, eM21 -1, eM22 0) maps 100 by 50 to 50 by 100.
  const int32_t nx = std::abs(RoundHalfEven(fx * t.eM11 + fy * t.eM21));
  const int32_t ny = std::abs(RoundHalfEven(fx * t.eM12 + fy * t.eM22));
  x = nx;
  y = ny;
}

int32_t LogicalToDevice(bool isX, HDC dc, float value) {
  const int mode = GetMapMode(dc);
  SIZE window{};
  SIZE viewport{};
  // A mode of 0 means the map mode could not be read.
  if (mode == 0 || !GetWindowExtEx(dc, &window) || !GetViewportExtEx(dc, &viewport))
    return RoundHalfEven(value);
  if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)
    return RoundHalfEven(value);
  const double num = isX ? viewport.cx : viewport.cy;
  const double den = isX ? window.cx : window.cy;
  if (den == 0)
    return RoundHalfEven(value);
  // e.g. viewport 200 over window 100 turns 3.4 into 6.8, which rounds to 7.
  return std::abs(RoundHalfEven(static_cast<double>(value) * num / den));
}

std::optional<RECT> DeviceRectOf(HDC dc, int64_t left, int64_t top, int64_t right,
                                 int64_t bottom) {
  constexpr int64_t Lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t Hi = std::numeric_limits<int32_t>::max();
  // Checked before narrowing, so a value that does not fit LONG never wraps.
  for (int64_t v : {left, top, right, bottom})
    if (v < Lo || v > Hi)
      return std::nullopt;
  const auto x0 = static_cast<LONG>(left), y0 = static_cast<LONG>(top);
  const auto x1 = static_cast<LONG>(right), y1 = static_cast<LONG>(bottom);
  // All four corners are mapped because a rotated transform can move any of them to the outer
  // edge.
  POINT p[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  if (!LPtoDP(dc, p, 4))
    return std::nullopt;
  RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const POINT &q : p) {
    r.left = std::min(r.left, q.x);
    r.top = std::min(r.top, q.y);
    r.right = std::max(r.right, q.x);
    r.bottom = std::max(r.bottom, q.y);
  }
  return r;
}
