/*
 * Reads where each bitmap-drawing EMF record draws, taking the values straight from the record
 * bytes, and marks whether that drawing can be cut out as a picture of its own.
 * BltRecordDestination picks the field offsets by record type and checks that the record is long
 * enough to hold them. It then builds the rectangle with Rect or, for the parallelogram record,
 * with Parallelogram. The Candidate flag rests on an exact identity transform stored in the record
 * and, for some types, on fields that must be non-zero.
 */
#include "engine/conversion/PageImagesRecords.h"

#include <algorithm>

#include "engine/conversion/PageRendererDevice.h"
#include "platform/base/ByteView.h"

namespace {

constexpr uint32_t EmrBitBlt = 76, EmrStretchBlt = 77, EmrMaskBlt = 78, EmrPlgBlt = 79,
                   EmrSetDIBitsToDevice = 80, EmrStretchDIBits = 81, EmrAlphaBlend = 114,
                   EmrTransparentBlt = 116;

// False both when the record is too short to hold the transform at offset o and when any of its
// six fields differs from the identity.
bool IdentityAt(const ql::ByteView &p, size_t o) {
  XFORM x;
  return p.Copy(o, x) && IsIdentityTransform(x);
}

TBltDestination Rect(const ql::ByteView &p, size_t x, size_t y, size_t w, size_t h) {
  TBltDestination d;
  d.Left = p.I32(x);
  d.Top = p.I32(y);
  d.Width = p.I32(w);
  d.Height = p.I32(h);
  return d;
}

TBltDestination Parallelogram(const ql::ByteView &p) {
  const int64_t x0 = p.I32(24), y0 = p.I32(28), x1 = p.I32(32), y1 = p.I32(36), x2 = p.I32(40),
                y2 = p.I32(44);
  // The fourth corner completes the parallelogram; e.g. corners (0,0), (10,0) and (0,5) give
  // (10,5), and so a box with left 0, top 0, width 10 and height 5.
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

TBltDestination BltRecordDestination(uint32_t type, const uint8_t *record, size_t size) {
  const ql::ByteView p(record, size);
  TBltDestination d;
  switch (type) {
  case EmrBitBlt:
  case EmrMaskBlt:
  case EmrAlphaBlend:
  case EmrTransparentBlt:
    // Each size check covers the last field its case reads; a shorter record returns the default,
    // which is not a candidate.
    if (p.size() < 76)
      return d;
    d = Rect(p, 24, 28, 32, 36);
    d.Candidate = IdentityAt(p, 52);
    return d;
  case EmrStretchBlt:
    if (p.size() < 100)
      return d;
    d = Rect(p, 24, 28, 32, 36);
    // Besides the identity transform, the two fields at offsets 92 and 96 must both be non-zero.
    d.Candidate = IdentityAt(p, 52) && p.I32(92) != 0 && p.I32(96) != 0;
    return d;
  case EmrSetDIBitsToDevice:
    if (p.size() < 48)
      return d;
    d = Rect(p, 24, 28, 40, 44);
    d.Candidate = true;
    return d;
  case EmrStretchDIBits:
    if (p.size() < 80)
      return d;
    d = Rect(p, 24, 28, 72, 76);
    d.Candidate = p.I32(56) != 0 && p.I32(60) != 0 && d.Left != 0 && d.Top != 0;
    return d;
  case EmrPlgBlt:
    if (p.size() < 88)
      return d;
    return Parallelogram(p);
  default:
    return d;
  }
}
