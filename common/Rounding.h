#pragma once
// Rounding as the page positions need it: halves go to the even neighbour
// (the processor's default mode), so 2.5 gives 2 and 3.5 gives 4.
#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t RoundHalfEven(double v) {
  if (!std::isfinite(v))
    return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  double r = std::nearbyint(v);
  if (r < lo)
    return std::numeric_limits<int32_t>::min();
  if (r > hi)
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}
