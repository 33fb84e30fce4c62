// Affine maps: an inverse undoes its map, and a map that cannot be undone
// (singular or not finite) has none.
#include "platform/gdi/dc/Affine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Affine, InverseUndoesTheMap) {
  const ql::Affine maps[] = {
      {},                           // identity
      {2, 0, 0, -3, 10, 20},        // scale, flip and offset
      {0.6, 0.8, -0.8, 0.6, -5, 7}, // rotation
      {1, 0.5, 0.25, 1, 0, 0},      // shear
  };
  for (const ql::Affine &m : maps) {
    const auto inv = m.Inverse();
    ASSERT_TRUE(inv.has_value());
    double x, y, bx, by;
    m.Apply(13, -4, x, y);
    inv->Apply(x, y, bx, by);
    EXPECT_NEAR(bx, 13, 1e-9);
    EXPECT_NEAR(by, -4, 1e-9);
  }
}

TEST(Affine, NoInverseWhenSingularOrNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const ql::Affine maps[] = {
      {0, 0, 0, 0, 1, 1},   // collapses everything to a point
      {1, 2, 2, 4, 0, 0},   // collapses onto a line
      {inf, 0, 0, 1, 0, 0}, // infinite scale
      {NAN, 0, 0, 1, 0, 0}, // not a number
  };
  for (const ql::Affine &m : maps)
    EXPECT_FALSE(m.Inverse().has_value());
}

} // namespace
