#include "engine/conversion/PageImagesRecords.h"

#include <algorithm>
#include <cstring>

#include "engine/conversion/PageRendererDevice.h"

namespace {

constexpr uint32_t EmrBitBlt = 76, EmrStretchBlt = 77, EmrMaskBlt = 78, EmrPlgBlt = 79,
                   EmrSetDIBitsToDevice = 80, EmrStretchDIBits = 81, EmrAlphaBlend = 114,
                   EmrTransparentBlt = 116;

int32_t IntAt(const uint8_t *p, size_t o) {
  int32_t v;
  std::memcpy(&v, p + o, 4);
  return v;
}

bool IdentityAt(const uint8_t *p, size_t o) {
  XFORM x;
  std::memcpy(&x, p + o, sizeof x);
  return IsIdentityTransform(x);
}

TBltDestination Rect(const uint8_t *p, size_t x, size_t y, size_t w, size_t h) {
  TBltDestination d;
  d.Left = IntAt(p, x);
  d.Top = IntAt(p, y);
  d.Width = IntAt(p, w);
  d.Height = IntAt(p, h);
  return d;
}

TBltDestination Parallelogram(const uint8_t *p) {
  const int64_t x0 = IntAt(p, 24), y0 = IntAt(p, 28), x1 = IntAt(p, 32), y1 = IntAt(p, 36),
                x2 = IntAt(p, 40), y2 = IntAt(p, 44);
  const int64_t x3 = x1 + x2 - x0, y3 = y1 + y2 - y0;
  const int64_t minX = std::min({x0, x1, x2, x3}), maxX = std::max({x0, x1, x2, x3});
  const int64_t minY = std::min({y0, y1, y2, y3}), maxY = std::max({y0, y1, y2, y3});
  TBltDestination d;
  // Beyond 32 bits the picture cannot lie on a page: such a record is played.
  if (maxX - minX > INT32_MAX || maxY - minY > INT32_MAX || minX < INT32_MIN || minY < INT32_MIN)
    return d;
  d.Left = static_cast<int32_t>(minX);
  d.Top = static_cast<int32_t>(minY);
  d.Width = static_cast<int32_t>(maxX - minX);
  d.Height = static_cast<int32_t>(maxY - minY);
  d.Candidate = IdentityAt(p, 64);
  return d;
}

} // namespace

TBltDestination BltRecordDestination(uint32_t type, const uint8_t *p, size_t size) {
  TBltDestination d;
  switch (type) {
  case EmrBitBlt:
  case EmrMaskBlt:
  case EmrAlphaBlend:
  case EmrTransparentBlt:
    if (size < 76)
      return d;
    d = Rect(p, 24, 28, 32, 36);
    d.Candidate = IdentityAt(p, 52);
    return d;
  case EmrStretchBlt:
    if (size < 100)
      return d;
    d = Rect(p, 24, 28, 32, 36);
    d.Candidate = IdentityAt(p, 52) && IntAt(p, 92) != 0 && IntAt(p, 96) != 0;
    return d;
  case EmrSetDIBitsToDevice:
    if (size < 48)
      return d;
    d = Rect(p, 24, 28, 40, 44);
    d.Candidate = true;
    return d;
  case EmrStretchDIBits:
    if (size < 80)
      return d;
    d = Rect(p, 24, 28, 72, 76);
    d.Candidate = IntAt(p, 56) != 0 && IntAt(p, 60) != 0 && d.Left != 0 && d.Top != 0;
    return d;
  case EmrPlgBlt:
    if (size < 88)
      return d;
    return Parallelogram(p);
  default:
    return d;
  }
}
