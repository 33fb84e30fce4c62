// The direct road of BitBlt with SRCCOPY between two memory DCs: the rows
// of one plain 24- or 32-bit bitmap copied into another, for the common
// case of unmapped, unclipped DCs. Everything else takes the general road.
#include "platform/gdi/pixels/BlitDevice.h"
#include "platform/gdi/dc/DeviceContext.h"

#include <algorithm>

namespace ql {
namespace {

bool IsIdentity(const Affine &m) {
  return m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.dx == 0 && m.dy == 0;
}

} // namespace

bool TryDirectCopy(HDC dest, int x, int y, int w, int h, HDC source, int xs, int ys) {
  DeviceContext *d = DcOf(dest);
  DeviceContext *s = DcOf(source);
  if (!d || !s || w <= 0 || h <= 0 || RecorderOf(dest) != nullptr || d->ClipRects() != nullptr)
    return false;
  if (!IsIdentity(d->LogicalToDevice()) || !IsIdentity(s->LogicalToDevice()))
    return false;
  GdiBitmap *to = BlitTarget(*d);
  const GdiBitmap *from = GdiLookupAs<GdiBitmap>(s->state.bitmap, OBJ_BITMAP);
  if (!to || !from || to == from || !IsPlainDirect(*to) || !IsPlainDirect(*from))
    return false;
  // The part of the destination inside its bitmap; its source must lie
  // wholly inside the source bitmap.
  const long left = std::max(0L, long(x)), top = std::max(0L, long(y));
  const long right = std::min(long(to->width), long(x) + w);
  const long bottom = std::min(long(to->height), long(y) + h);
  if (right <= left || bottom <= top)
    return true; // nothing of it lands on the bitmap
  const long sx = long(xs) + (left - x), sy = long(ys) + (top - y);
  if (sx < 0 || sy < 0 || sx + (right - left) > from->width || sy + (bottom - top) > from->height)
    return false;
  CopyDirectRect(*from, int(sx), int(sy), *to, int(left), int(top), int(right - left),
                 int(bottom - top));
  return true;
}

} // namespace ql
