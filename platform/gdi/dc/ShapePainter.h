#pragma once
// Aliased drawing of device-space geometry on a DC's surface through its
// clip: spans filled with a brush and a binary raster operation, one-pixel
// lines with GDI's end-point exclusion and cosmetic styles, and wide
// geometric strokes scan-converted by Cairo with antialiasing off.
#include "platform/gdi/dc/DeviceContext.h"

#include <utility>
#include <vector>

namespace ql {

using DevPoint = std::pair<double, double>;
// One figure of device points (pixel (i, j) has its centre at (i, j)).
struct Figure {
  std::vector<DevPoint> points;
  bool closed = false;
};

// The box around every point of some figures; empty when they have none.
struct DevBox {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  bool empty() const { return minX > maxX; }
};
DevBox BoundsOf(const std::vector<Figure> &figures);

// What a span is painted with.
struct Ink {
  enum Kind { None, Solid, Hatch, Tile } kind = None;
  COLORREF color = 0;      // Solid, Hatch lines
  COLORREF background = 0; // Hatch gaps, mono tiles' 1 bits
  bool opaqueGaps = false; // Hatch: draw the gaps
  int hatch = 0;
  const GdiBitmap *tile = nullptr; // 24-bit, or 1-bit drawn in color (0) / background (1)
  POINT origin{0, 0};              // device pixel of the pattern's (0, 0)
};

class ShapePainter {
public:
  explicit ShapePainter(DeviceContext &dc);
  bool CanDraw() const { return surface_ != nullptr; }
  // The bitmap drawn on: 24 or 32 bits directly, other formats (a
  // monochrome mask, an indexed bitmap) pixel by pixel through their
  // colour conversion.
  const GdiBitmap *surface() const { return surface_; }

  Ink BrushInk(const GdiBrush *brush) const;
  Ink PenInk(const GdiPen *pen) const;

  // Pixels [x0, x1) of row y (surface and clip applied).
  void Span(LONG y, LONG x0, LONG x1, const Ink &ink);
  void FillRect(const RECT &r, const Ink &ink);
  void FillRects(const std::vector<RECT> &rects, const Ink &ink);
  // Pixels whose centres are inside (top-left edges included).
  void FillPolygons(const std::vector<Figure> &figures, int fillMode, const Ink &ink);
  // Outlines with the selected-pen rules: hairlines for cosmetic pens and
  // pens of at most one device pixel, wide strokes otherwise.
  void Stroke(const std::vector<Figure> &figures, const GdiPen *pen);
  // A one-pixel line from a to b, the end pixel excluded.
  void Hairline(POINT a, POINT b, const Ink &ink);

  // Device width of a pen (0 or 1 = hairline).
  double PenDeviceWidth(const GdiPen *pen) const;

private:
  bool ColorAt(const Ink &ink, LONG x, LONG y, COLORREF &out) const;
  void WideStroke(const std::vector<Figure> &figures, const GdiPen *pen, double width);
  void StyledHairline(POINT a, POINT b, const Ink &ink, const std::vector<int> &style);
  // Moves the cosmetic style on by steps pixels without drawing.
  void AdvanceStyle(long long steps, const std::vector<int> &style);

  DeviceContext &dc_;
  GdiBitmap *surface_;
  const std::vector<RECT> *clip_;
  int rop2_;
  size_t styleIndex_ = 0; // position in the cosmetic style across a polyline
  int styleLeft_ = 0;
};

// Flattens a cubic Bezier from p0 (exclusive) through p3 (inclusive) into
// equal steps of its parameter: as few as keep every step within
// kFlatness device pixels of the curve, at least 2 and at most 256 (one
// per 3 pixels of its control polygon at most), and at most maxSegments.
inline constexpr double kFlatness = 0.125;
void FlattenBezier(DevPoint p0, DevPoint p1, DevPoint p2, DevPoint p3, std::vector<DevPoint> &out,
                   int maxSegments = 256);
// The most points that one drawing call flattens its curves into: a call
// of many curves gives each its share, so that no call's outline, however
// many curves it has, grows beyond this.
inline constexpr size_t kMaxFlattenedPoints = size_t(1) << 20;

} // namespace ql
