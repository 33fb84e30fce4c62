#pragma once
// The value type of every region of a DC and of region objects.
#include "platform/base/WinTypes.h"

#include <memory>
#include <utility>
#include <vector>

namespace ql {

// A set of non-overlapping device-pixel rectangles (right/bottom
// exclusive), kept in y-x bands. The form of clip regions and GDI regions.
class RectSet {
public:
  RectSet() = default;
  explicit RectSet(const RECT &r);
  explicit RectSet(std::vector<RECT> rects); // any rectangles; normalised
  const std::vector<RECT> &rects() const { return rects_ ? *rects_ : kNone; }
  bool empty() const { return rects().empty(); }
  RECT Bounds() const;
  bool Contains(LONG x, LONG y) const;
  void Offset(LONG dx, LONG dy);
  // RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY (b).
  static RectSet Combine(const RectSet &a, const RectSet &b, int mode);
  // Pixels whose centres lie inside the polygons (ALTERNATE or WINDING).
  // Rows outside limit are not scanned (nullptr: a generous fixed range).
  static RectSet FromPolygons(const std::vector<std::vector<std::pair<double, double>>> &polys,
                              int fillMode, const RECT *limit = nullptr);
  bool operator==(const RectSet &o) const;

private:
  void Assign(std::vector<RECT> rects);
  // Copies share the rectangles (a saved DC state holds its clip for free);
  // a change makes a set its own.
  std::shared_ptr<const std::vector<RECT>> rects_;
  static inline const std::vector<RECT> kNone;
};

} // namespace ql
