// Composition and inversion of affine maps.
#include "platform/gdi/dc/Affine.h"

#include <cmath>

namespace ql {

// With row vectors the first map's linear part multiplies on the left. The first map's offset goes
// through the second map's linear part before the second offset is added. Example: a shifts by
// dx=1 and b scales by 2, so the result has m11=2 and dx=2.
Affine Affine::Then(const Affine &a, const Affine &b) {
  Affine r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

std::optional<Affine> Affine::Inverse() const {
  // This is the determinant of the linear part. The check rejects both a zero value and an
  // overflowed or NaN value, so the divisions below never divide by zero or infinity.
  double det = m11 * m22 - m12 * m21;
  if (det == 0 || !std::isfinite(det))
    return std::nullopt;
  Affine out;
  out.m11 = m22 / det;
  out.m12 = -m12 / det;
  out.m21 = -m21 / det;
  out.m22 = m11 / det;
  // The new offset is the old offset sent through the inverted linear part and negated, so that
  // Apply(Inverse) of a mapped point returns the original point.
  out.dx = -(dx * out.m11 + dy * out.m21);
  out.dy = -(dx * out.m12 + dy * out.m22);
  return out;
}

} // namespace ql
