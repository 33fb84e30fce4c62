#pragma once
// The affine maps of the device context's coordinate chain (world
// transform, page mapping, playback base) and of transformed blits.
#include <optional>

namespace ql {

// Row-vector affine map: x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  void Apply(double x, double y, double &ox, double &oy) const {
    ox = x * m11 + y * m21 + dx;
    oy = x * m12 + y * m22 + dy;
  }
  // Linear part only (lengths and directions).
  void ApplyLinear(double x, double y, double &ox, double &oy) const {
    ox = x * m11 + y * m21;
    oy = x * m12 + y * m22;
  }
  // first applied, then second.
  static Affine Then(const Affine &first, const Affine &second);
  // The map that undoes this one; none when it is singular or not finite.
  std::optional<Affine> Inverse() const;
  bool IsIdentity() const {
    return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0;
  }
};

} // namespace ql
