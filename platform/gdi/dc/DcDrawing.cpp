// Lines, curves and filled shapes: recorded on a metafile DC, added to the
// path while one is open, painted otherwise.
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/dc/ShapePainter.h"
#include "platform/gdi/emf/DcRecording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

using ql::DcOf;
using ql::DeviceContext;
using ql::DevPoint;
using ql::Figure;

namespace {

// The cap is 2^24 = 16,777,216 points. Calls with more points, or more polylines or polygons, fail
// before anything is recorded.
constexpr size_t kMaxPoints = 1u << 24;

// Maps a logical point through the full logical-to-device transform and keeps the result in
// doubles, with no rounding.
DevPoint Dev(const DeviceContext &d, double x, double y) {
  DevPoint p;
  d.LogicalToDevice().Apply(x, y, p.first, p.second);
  return p;
}

// True when the transform has no rotation or shear terms. Scaling, flips and offsets still count
// as aligned.
bool AxisAligned(const DeviceContext &d) {
  const ql::Affine &m = d.LogicalToDevice();
  return m.m12 == 0 && m.m21 == 0;
}

void GrowBounds(DeviceContext &d, const std::vector<Figure> &figures) {
  if (!d.recorder)
    return;
  const ql::DevBox box = ql::BoundsOf(figures);
  if (box.empty())
    return;
  ql::ShapePainter painter(d);
  // Widens the figure box by half the pen's device width less half a pixel, never below zero.
  // Example: a 5-pixel pen widens by 2.0 on each side, and a 1-pixel pen by 0.
  double half = std::max(0.0, painter.PenDeviceWidth(ql::SelectedPen(d)) / 2 - 0.5);
  d.recorder->GrowBounds(RECT{ql::RoundPixel(box.minX - half), ql::RoundPixel(box.minY - half),
                              ql::RoundPixel(box.maxX + half), ql::RoundPixel(box.maxY + half)});
}

void AddToPath(DeviceContext &d, const std::vector<Figure> &figures, bool continues) {
  ql::DcPath &path = d.state.path;
  for (size_t i = 0; i < figures.size(); ++i) {
    const Figure &f = figures[i];
    if (f.points.empty())
      continue;
    size_t first = 0;
    // The first figure of a continuing call joins the current subpath only when the path has nodes
    // and the last node is not a Close. Otherwise each figure starts with a Move to its first
    // point.
    if (!(continues && i == 0 && !path.nodes.empty() &&
          path.nodes.back().kind != ql::DcPath::Close)) {
      path.nodes.push_back({ql::DcPath::Move, f.points[0].first, f.points[0].second});
      first = 1;
    }
    for (size_t k = first; k < f.points.size(); ++k)
      path.nodes.push_back({ql::DcPath::Line, f.points[k].first, f.points[k].second});
    // A Close node carries the figure's first point. The next continuing call therefore sees Close
    // and starts a fresh Move.
    if (f.closed)
      path.nodes.push_back({ql::DcPath::Close, f.points[0].first, f.points[0].second});
  }
}

// The common end of every drawing call on a non-recording DC.
void Output(DeviceContext &d, const std::vector<Figure> &figures, bool fill, bool stroke,
            bool continues = false) {
  // The order matters. A recording DC only grows its bounds, and never paints or adds to the path.
  // An open path only collects figures. Only otherwise is anything painted.
  if (d.recorder) {
    GrowBounds(d, figures);
    return;
  }
  if (d.state.path.open) {
    AddToPath(d, figures, continues);
    return;
  }
  ql::ShapePainter painter(d);
  if (!painter.CanDraw())
    return;
  // The fill comes before the stroke, so the pen is drawn over the brush.
  if (fill)
    painter.FillPolygons(figures, d.state.fillMode, painter.BrushInk(ql::SelectedBrush(d)));
  if (stroke)
    painter.Stroke(figures, ql::SelectedPen(d));
}

// Checks that every coordinate fits a signed 16-bit SHORT, both ends inclusive. One point outside
// forces the 32-bit record form for the whole call.
bool Fits16(const POINT *points, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (points[i].x < -32768 || points[i].x > 32767 || points[i].y < -32768 || points[i].y > 32767)
      return false;
  return true;
}

RECT LogicalBounds(const POINT *points, size_t count) {
  // The bounds are inclusive. With no points the result is {0,0,-1,-1}, so right is less than
  // left.
  if (!count)
    return RECT{0, 0, -1, -1};
  RECT r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (size_t i = 1; i < count; ++i) {
    r.left = std::min(r.left, points[i].x), r.right = std::max(r.right, points[i].x);
    r.top = std::min(r.top, points[i].y), r.bottom = std::max(r.bottom, points[i].y);
  }
  return r;
}

// EMR_POLYLINE-like records: bounds, count, points (16-bit form when they fit).
void RecordPoly(DeviceContext &d, DWORD type32, DWORD type16, const POINT *points, size_t count) {
  if (!d.recorder)
    return;
  const bool small = Fits16(points, count);
  ql::RecordBuilder b(small ? type16 : type32);
  // The layout is inclusive logical bounds, then the point count, then each point as either two
  // SHORTs or two LONGs.
  b.PutRect(LogicalBounds(points, count)).Put32(DWORD(count));
  for (size_t i = 0; i < count; ++i) {
    if (small) {
      SHORT xy[2] = {SHORT(points[i].x), SHORT(points[i].y)};
      b.Bytes(xy, 4);
    } else {
      b.PutLong(points[i].x).PutLong(points[i].y);
    }
  }
  d.recorder->Append(b);
}

void RecordPolyPoly(DeviceContext &d, DWORD type32, DWORD type16, const POINT *points,
                    const DWORD *counts, size_t polys, size_t total) {
  if (!d.recorder)
    return;
  const bool small = Fits16(points, total);
  ql::RecordBuilder b(small ? type16 : type32);
  // The layout is bounds, the number of polys, the total point count, one count per poly, and then
  // all points in one run.
  b.PutRect(LogicalBounds(points, total)).Put32(DWORD(polys)).Put32(DWORD(total));
  for (size_t i = 0; i < polys; ++i)
    b.Put32(counts[i]);
  for (size_t i = 0; i < total; ++i) {
    if (small) {
      SHORT xy[2] = {SHORT(points[i].x), SHORT(points[i].y)};
      b.Bytes(xy, 4);
    } else {
      b.PutLong(points[i].x).PutLong(points[i].y);
    }
  }
  d.recorder->Append(b);
}

Figure Figure0(const DeviceContext &d, const POINT *points, size_t count, bool closed) {
  Figure f;
  f.closed = closed;
  f.points.reserve(count);
  for (size_t i = 0; i < count; ++i)
    f.points.push_back(Dev(d, points[i].x, points[i].y));
  return f;
}

// Bezier points (start, then triples) flattened into device points, each
// curve into at most its share of the call's points (callCurves curves).
void AppendBeziers(const DeviceContext &d, DevPoint start, const POINT *points, size_t count,
                   Figure &f, size_t callCurves) {
  // Each curve gets the flattening budget divided by the call's curve count, and never more than
  // 256 points. A call with many curves therefore stays within kMaxFlattenedPoints. A count of 0
  // is treated as 1.
  const int share =
      int(std::min<size_t>(ql::kMaxFlattenedPoints / std::max<size_t>(callCurves, 1), size_t(256)));
  DevPoint p0 = start;
  // Points are consumed in triples; one or two trailing points are ignored. Each curve starts
  // where the previous one ended.
  for (size_t i = 0; i + 3 <= count; i += 3) {
    DevPoint p1 = Dev(d, points[i].x, points[i].y), p2 = Dev(d, points[i + 1].x, points[i + 1].y),
             p3 = Dev(d, points[i + 2].x, points[i + 2].y);
    ql::FlattenBezier(p0, p1, p2, p3, f.points, share);
    p0 = p3;
  }
}

// ---- ellipses and arcs ----------------------------------------------------------

struct EllipseGeometry {
  double cx, cy, rx, ry; // device, axis-aligned case
  // When false, the device centre and radii are still filled in. ArcPoints then samples the
  // logical ellipse instead, and ArcAngles still uses the radii.
  bool aligned;
};

// Device geometry of an ellipse inscribed in a logical box. In the
// aligned case the outline runs through the centres of the box's edge
// pixels (right and bottom excluded), as GDI draws it.
EllipseGeometry EllipseOf(const DeviceContext &d, int l, int t, int r, int b) {
  EllipseGeometry g{};
  g.aligned = AxisAligned(d);
  POINT a = d.ToDevice(l, t), c = d.ToDevice(r, b);
  // Taking min and max makes a box given right-to-left or bottom-to-top behave like a normalised
  // one.
  LONG L = std::min(a.x, c.x), R = std::max(a.x, c.x), T = std::min(a.y, c.y),
       B = std::max(a.y, c.y);
  // In doubles: device coordinates reach +-2^30, their sums do not fit a LONG.
  g.cx = (double(L) + R - 1) / 2.0;
  g.cy = (double(T) + B - 1) / 2.0;
  // Example: a device box from L=0 to R=10 gives cx=4.5 and rx=4.5, so the outline runs from pixel
  // centre 0 to pixel centre 9. A box one pixel wide gives rx=0.
  g.rx = std::max(0.0, (double(R) - L - 1) / 2.0);
  g.ry = std::max(0.0, (double(B) - T - 1) / 2.0);
  return g;
}

// Points of an elliptic arc from angle a0 sweeping by sweep (radians,
// device space with y down: positive = clockwise on screen).
void ArcPoints(const DeviceContext &d, int l, int t, int r, int b, double a0, double sweep,
               double grow, std::vector<DevPoint> &out) {
  EllipseGeometry g = EllipseOf(d, l, t, r, b);
  double rx = g.rx + grow, ry = g.ry + grow;
  // Clamp before converting: huge or non-finite radii from damaged records
  // must not overflow the step count.
  double steps = std::fabs(sweep) / (2 * M_PI) * (rx + ry) * 2;
  // The step count is about twice the sweep's share of a turn times rx+ry, clamped to 8..1440.
  // Example: a full turn with rx=ry=10 gives 1*20*2 = 40 steps. A non-finite estimate gives 8.
  int n = std::isfinite(steps) ? int(std::clamp(steps, 8.0, 1440.0)) : 8;
  // grow is not used in this branch; the radii come from the logical box.
  if (!g.aligned) {
    // General transforms: the logical ellipse, mapped point by point.
    double lcx = (double(l) + r) / 2.0, lcy = (double(t) + b) / 2.0,
           lrx = std::fabs(double(r) - l) / 2.0, lry = std::fabs(double(b) - t) / 2.0;
    for (int i = 0; i <= n; ++i) {
      double a = a0 + sweep * i / n;
      out.push_back(Dev(d, lcx + lrx * std::cos(a), lcy + lry * std::sin(a)));
    }
    return;
  }
  // With n steps, n+1 points are emitted, so both the start angle and the end angle are included.
  for (int i = 0; i <= n; ++i) {
    double a = a0 + sweep * i / n;
    out.push_back({g.cx + rx * std::cos(a), g.cy + ry * std::sin(a)});
  }
}

// Angle (device, y down) of a radial point, and the sweep from start to
// end in the DC's arc direction.
void ArcAngles(const DeviceContext &d, int l, int t, int r, int b, int xs, int ys, int xe, int ye,
               double &a0, double &sweep) {
  EllipseGeometry g = EllipseOf(d, l, t, r, b);
  DevPoint s = Dev(d, xs, ys), e = Dev(d, xe, ye);
  double cx = g.cx, cy = g.cy;
  if (!g.aligned) {
    DevPoint c = Dev(d, (double(l) + r) / 2.0, (double(t) + b) / 2.0);
    cx = c.first, cy = c.second;
  }
  // The radii are floored at 1 so that a flat or one-pixel box does not divide by zero.
  double rx = std::max(1.0, g.rx), ry = std::max(1.0, g.ry);
  // Dividing by the radii turns the point into an angle on the unit circle. That angle is the same
  // parameter ArcPoints feeds to cos and sin, so the arc starts on the ray through the given
  // point.
  a0 = std::atan2((s.second - cy) / ry, (s.first - cx) / rx);
  double a1 = std::atan2((e.second - cy) / ry, (e.first - cx) / rx);
  // Counter-clockwise on the device (y down) means decreasing angles.
  // A flipped mapping turns the logical direction round.
  const ql::Affine &m = d.LogicalToDevice();
  // A negative determinant means the mapping mirrors. Logical clockwise then appears
  // counter-clockwise on the device.
  bool flipped = (m.m11 * m.m22 - m.m12 * m.m21) < 0;
  bool ccw = (d.state.arcDirection == AD_COUNTERCLOCKWISE) != flipped;
  // This matches ArcPoints' non-aligned branch, which samples in logical space. The angles and the
  // direction are therefore taken unflipped from logical coordinates.
  if (!g.aligned) {
    // In the general case angles are taken in logical space.
    a0 = std::atan2(ys - (double(t) + b) / 2.0, xs - (double(l) + r) / 2.0);
    a1 = std::atan2(ye - (double(t) + b) / 2.0, xe - (double(l) + r) / 2.0);
    ccw = d.state.arcDirection == AD_COUNTERCLOCKWISE;
  }
  // The sweep is forced into [-2π,0) for counter-clockwise or (0,2π] for clockwise. Example: a0=0
  // and a1=π/2 give π/2 clockwise or -3π/2 counter-clockwise. Equal angles give a full turn.
  sweep = a1 - a0;
  if (ccw) {
    while (sweep >= 0)
      sweep -= 2 * M_PI;
  } else {
    while (sweep <= 0)
      sweep += 2 * M_PI;
  }
}

void RecordBoxPoints(DeviceContext &d, DWORD type, int l, int t, int r, int b, int xs, int ys,
                     int xe, int ye) {
  // There are eight words: the box as left, top, right, bottom, then the start point and the end
  // point.
  ql::RecordWords(
      d, type,
      {DWORD(l), DWORD(t), DWORD(r), DWORD(b), DWORD(xs), DWORD(ys), DWORD(xe), DWORD(ye)});
}

enum class ArcKind { Arc, ArcTo, Chord, Pie };

BOOL ArcShape(HDC dc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  // The table is indexed by the ArcKind value, so its order must match the enum's order.
  static const DWORD types[] = {EMR_ARC, EMR_ARCTO, EMR_CHORD, EMR_PIE};
  RecordBoxPoints(*d, types[int(kind)], l, t, r, b, xs, ys, xe, ye);
  double a0, sweep;
  ArcAngles(*d, l, t, r, b, xs, ys, xe, ye, a0, sweep);
  Figure f;
  // ArcTo starts at the current position, so a line joins that position to the arc's start.
  if (kind == ArcKind::ArcTo)
    f.points.push_back(Dev(*d, d->state.currentPos.x, d->state.currentPos.y));
  ArcPoints(*d, l, t, r, b, a0, sweep, 0, f.points);
  // Pie adds the centre, so closing the figure draws both radii. Chord closes straight from the
  // arc's end to its start.
  if (kind == ArcKind::Pie) {
    EllipseGeometry g = EllipseOf(*d, l, t, r, b);
    f.points.push_back(g.aligned ? DevPoint{g.cx, g.cy}
                                 : Dev(*d, (double(l) + r) / 2.0, (double(t) + b) / 2.0));
  }
  f.closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
  // The current position moves to the arc's end, mapped back to logical space and rounded. If the
  // transform cannot be inverted, the position stays where it was.
  if (kind == ArcKind::ArcTo && !f.points.empty()) {
    if (const std::optional<ql::Affine> inv = d->LogicalToDevice().Inverse()) {
      double x, y;
      inv->Apply(f.points.back().first, f.points.back().second, x, y);
      d->state.currentPos = POINT{ql::RoundPixel(x), ql::RoundPixel(y)};
    }
  }
  // Only ArcTo continues the open path's subpath; the other kinds start a new figure.
  Output(*d, {f}, f.closed, true, kind == ArcKind::ArcTo);
  return TRUE;
}

} // namespace

// ---- lines ------------------------------------------------------------------------

BOOL LineTo(HDC dc, int x, int y) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(*d, EMR_LINETO, {DWORD(x), DWORD(y)});
  Figure f;
  // The segment runs from the old position. The position is updated before Output, so the call
  // keeps its effect on the position even when nothing is painted.
  f.points = {Dev(*d, d->state.currentPos.x, d->state.currentPos.y), Dev(*d, x, y)};
  d->state.currentPos = POINT{x, y};
  Output(*d, {f}, false, true, true);
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT *points, int count) {
  DeviceContext *d = DcOf(dc);
  // A polyline needs at least two points, so zero or one point fails.
  if (!d || count < 2 || !points || size_t(count) > kMaxPoints)
    return FALSE;
  RecordPoly(*d, EMR_POLYLINE, EMR_POLYLINE16, points, size_t(count));
  Output(*d, {Figure0(*d, points, size_t(count), false)}, false, true);
  return TRUE;
}

BOOL PolylineTo(HDC dc, const POINT *points, DWORD count) {
  DeviceContext *d = DcOf(dc);
  if (!d || !points || count > kMaxPoints)
    return FALSE;
  // A count of zero succeeds with no record and no change to the current position.
  if (!count)
    return TRUE;
  RecordPoly(*d, EMR_POLYLINETO, EMR_POLYLINETO16, points, count);
  Figure f;
  f.points.push_back(Dev(*d, d->state.currentPos.x, d->state.currentPos.y));
  for (DWORD i = 0; i < count; ++i)
    f.points.push_back(Dev(*d, points[i].x, points[i].y));
  // The new position is the last logical point as given, not a value rounded back from device
  // space.
  d->state.currentPos = points[count - 1];
  Output(*d, {f}, false, true, true);
  return TRUE;
}

BOOL PolyPolyline(HDC dc, const POINT *points, const DWORD *counts, DWORD polylines) {
  DeviceContext *d = DcOf(dc);
  if (!d || !points || !counts || polylines > kMaxPoints)
    return FALSE;
  size_t total = 0;
  for (DWORD i = 0; i < polylines; ++i) {
    // Each polyline needs at least two points. One bad count fails the whole call before anything
    // is recorded.
    if (counts[i] < 2 || counts[i] > kMaxPoints)
      return FALSE;
    total += counts[i];
  }
  if (total > kMaxPoints)
    return FALSE;
  RecordPolyPoly(*d, EMR_POLYPOLYLINE, EMR_POLYPOLYLINE16, points, counts, polylines, total);
  std::vector<Figure> figures;
  size_t at = 0;
  for (DWORD i = 0; i < polylines; ++i) {
    figures.push_back(Figure0(*d, points + at, counts[i], false));
    at += counts[i];
  }
  Output(*d, figures, false, true);
  return TRUE;
}

BOOL PolyBezier(HDC dc, const POINT *points, DWORD count) {
  DeviceContext *d = DcOf(dc);
  // The count must be 1+3k with k at least 1. For example 4 and 7 are accepted, and 5 is rejected.
  if (!d || !points || count < 4 || (count - 1) % 3 || count > kMaxPoints)
    return FALSE;
  RecordPoly(*d, EMR_POLYBEZIER, EMR_POLYBEZIER16, points, count);
  Figure f;
  f.points.push_back(Dev(*d, points[0].x, points[0].y));
  AppendBeziers(*d, f.points[0], points + 1, count - 1, f, (count - 1) / 3);
  Output(*d, {f}, false, true);
  return TRUE;
}

BOOL PolyBezierTo(HDC dc, const POINT *points, DWORD count) {
  DeviceContext *d = DcOf(dc);
  // The count must be a multiple of three. Zero succeeds without any record.
  if (!d || !points || count % 3 || count > kMaxPoints)
    return FALSE;
  if (!count)
    return TRUE;
  RecordPoly(*d, EMR_POLYBEZIERTO, EMR_POLYBEZIERTO16, points, count);
  Figure f;
  f.points.push_back(Dev(*d, d->state.currentPos.x, d->state.currentPos.y));
  AppendBeziers(*d, f.points[0], points, count, f, count / 3);
  d->state.currentPos = points[count - 1];
  Output(*d, {f}, false, true, true);
  return TRUE;
}

BOOL PolyDraw(HDC dc, const POINT *points, const BYTE *types, int count) {
  DeviceContext *d = DcOf(dc);
  if (!d || count < 0 || (count && (!points || !types)) || size_t(count) > kMaxPoints)
    return FALSE;
  // The layout is bounds, the count, the points in 16- or 32-bit form, and then one type byte per
  // point.
  if (d->recorder) {
    ql::RecordBuilder b(Fits16(points, size_t(count)) ? EMR_POLYDRAW16 : EMR_POLYDRAW);
    const bool small = Fits16(points, size_t(count));
    b.PutRect(LogicalBounds(points, size_t(count))).Put32(DWORD(count));
    for (int i = 0; i < count; ++i) {
      if (small) {
        SHORT xy[2] = {SHORT(points[i].x), SHORT(points[i].y)};
        b.Bytes(xy, 4);
      } else {
        b.PutLong(points[i].x).PutLong(points[i].y);
      }
    }
    b.Bytes(types, size_t(count));
    d->recorder->Append(b);
  }
  std::vector<Figure> figures;
  Figure cur;
  // The first figure starts at the current position, so leading LINETO or BEZIERTO points connect
  // to it.
  cur.points.push_back(Dev(*d, d->state.currentPos.x, d->state.currentPos.y));
  for (int i = 0; i < count; ++i) {
    BYTE type = types[i] & ~PT_CLOSEFIGURE;
    if (type == PT_MOVETO) {
      // A MOVETO flushes the current figure only if it has more than its start point. A lone start
      // point is dropped.
      if (cur.points.size() > 1)
        figures.push_back(cur);
      cur = Figure();
      cur.points.push_back(Dev(*d, points[i].x, points[i].y));
    } else if (type == PT_LINETO) {
      cur.points.push_back(Dev(*d, points[i].x, points[i].y));
    } else if (type == PT_BEZIERTO && i + 2 < count) {
      AppendBeziers(*d, cur.points.back(), points + i, 3, cur, size_t(count) / 3);
      i += 2;
    } else {
      // An unknown type, or a BEZIERTO without three points, returns FALSE here. Any record has
      // already been appended, and nothing is output.
      return FALSE;
    }
    d->state.currentPos = points[i];
    // A close flag closes and emits the figure. The next figure starts at the same point.
    if (types[i] & PT_CLOSEFIGURE) {
      cur.closed = true;
      figures.push_back(cur);
      cur = Figure();
      cur.points.push_back(Dev(*d, points[i].x, points[i].y));
    }
  }
  if (cur.points.size() > 1)
    figures.push_back(cur);
  Output(*d, figures, false, true);
  return TRUE;
}

// ---- filled shapes -------------------------------------------------------------

BOOL Polygon(HDC dc, const POINT *points, int count) {
  DeviceContext *d = DcOf(dc);
  if (!d || !points || count < 2 || size_t(count) > kMaxPoints)
    return FALSE;
  RecordPoly(*d, EMR_POLYGON, EMR_POLYGON16, points, size_t(count));
  Figure f = Figure0(*d, points, size_t(count), true);
  // Vertices are rounded only when painting directly. Recorded bounds and path nodes keep their
  // fractional device coordinates.
  if (!d->recorder && !d->state.path.open)
    for (DevPoint &p : f.points) // vertices snap to pixels before filling
      p = DevPoint{double(ql::RoundPixel(p.first)), double(ql::RoundPixel(p.second))};
  Output(*d, {f}, true, true);
  return TRUE;
}

BOOL PolyPolygon(HDC dc, const POINT *points, const INT *counts, int polygons) {
  DeviceContext *d = DcOf(dc);
  // The counts arrive as INT and are copied to DWORD for the record layout. Any count below 2
  // fails the call.
  if (!d || !points || !counts || polygons <= 0 || size_t(polygons) > kMaxPoints)
    return FALSE;
  size_t total = 0;
  std::vector<DWORD> dcounts;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2 || size_t(counts[i]) > kMaxPoints)
      return FALSE;
    total += size_t(counts[i]);
    dcounts.push_back(DWORD(counts[i]));
  }
  if (total > kMaxPoints)
    return FALSE;
  RecordPolyPoly(*d, EMR_POLYPOLYGON, EMR_POLYPOLYGON16, points, dcounts.data(), dcounts.size(),
                 total);
  std::vector<Figure> figures;
  size_t at = 0;
  for (int i = 0; i < polygons; ++i) {
    Figure f = Figure0(*d, points + at, size_t(counts[i]), true);
    if (!d->recorder && !d->state.path.open)
      for (DevPoint &p : f.points)
        p = DevPoint{double(ql::RoundPixel(p.first)), double(ql::RoundPixel(p.second))};
    figures.push_back(std::move(f));
    at += size_t(counts[i]);
  }
  Output(*d, figures, true, true);
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(*d, EMR_RECTANGLE, {DWORD(left), DWORD(top), DWORD(right), DWORD(bottom)});
  // Recording, an open path and rotated or sheared transforms all go through a four-point figure.
  // The pixel-exact code below is used only for aligned painting.
  if (d->recorder || d->state.path.open || !AxisAligned(*d)) {
    Figure f;
    f.closed = true;
    f.points = {Dev(*d, left, top), Dev(*d, right, top), Dev(*d, right, bottom),
                Dev(*d, left, bottom)};
    if (d->recorder) {
      // Bounds are inclusive: the right and bottom edges are not drawn.
      POINT a = d->ToDevice(left, top), c = d->ToDevice(right, bottom);
      // Example: a logical box from 0 to 10 under the identity transform gives bounds 0..9.
      d->recorder->GrowBounds(RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x) - 1,
                                   std::max(a.y, c.y) - 1});
      return TRUE;
    }
    if (!d->state.path.open)
      for (DevPoint &p : f.points) // vertices snap to pixels before filling
        p = DevPoint{double(ql::RoundPixel(p.first)), double(ql::RoundPixel(p.second))};
    Output(*d, {f}, true, true);
    return TRUE;
  }
  POINT a = d->ToDevice(left, top), c = d->ToDevice(right, bottom);
  LONG L = std::min(a.x, c.x), R = std::max(a.x, c.x), T = std::min(a.y, c.y),
       B = std::max(a.y, c.y);
  ql::ShapePainter painter(*d);
  if (!painter.CanDraw())
    return TRUE;
  const GdiPen *pen = ql::SelectedPen(*d);
  const bool noPen = !pen || (pen->style & PS_STYLE_MASK) == PS_NULL;
  ql::Ink brush = painter.BrushInk(ql::SelectedBrush(*d));
  if (noPen) {
    // With no pen, the brush covers the box one pixel short on the right and bottom, the same area
    // an outline at R-1 and B-1 would enclose.
    painter.FillRect(RECT{L, T, R - 1, B - 1}, brush);
    return TRUE;
  }
  double w = painter.PenDeviceWidth(pen);
  LONG inset = 0;
  // Inside-frame pens wider than one pixel are moved inward by half their rounded width. Example:
  // with w=5 the inset is 2, so the pen, centred at L+2, covers L..L+4 inside the box.
  if ((pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME && ql::RoundPixel(w) > 1)
    inset = ql::RoundPixel(w) / 2;
  // The brush fills the interior first, and the outline is drawn over its edge pixels afterwards.
  painter.FillRect(RECT{L + 1, T + 1, R - 1, B - 1}, brush);
  // A zero-width or zero-height box gets no outline.
  if (R <= L || B <= T)
    return TRUE;
  Figure f;
  f.closed = true;
  f.points = {{double(L + inset), double(T + inset)},
              {double(R - 1 - inset), double(T + inset)},
              {double(R - 1 - inset), double(B - 1 - inset)},
              {double(L + inset), double(B - 1 - inset)}};
  painter.Stroke({f}, pen);
  return TRUE;
}

namespace {

// The pixel span [x0, x1) of row y of an ellipse inscribed in the device
// box [L, R) x [T, B): the pixels whose centres lie inside the ellipse
// through the box's outer edges, so the edge pixels of the box are reached
// and the shape is exactly symmetric (empty: x0 >= x1).
struct RowSpan {
  LONG x0, x1;
};
RowSpan EllipseRow(LONG L, LONG T, LONG R, LONG B, LONG y) {
  // Rows outside the box, or a box with no width, give an empty span.
  if (y < T || y >= B || R <= L)
    return RowSpan{0, 0};
  const double cx = (double(L) + R - 1) / 2, cy = (double(T) + B - 1) / 2;
  const double a = (double(R) - L) / 2, b = (double(B) - T) / 2;
  const double v = (y - cy) / b;
  // The 1e-9 lets pixel centres lying exactly on the ellipse count as inside. Example: L=T=0 and
  // R=B=4 at y=0 give cx=1.5, half≈1.32, and the span [1,3).
  const double half = a * std::sqrt(std::max(0.0, 1 - v * v)) + 1e-9;
  return RowSpan{LONG(std::ceil(cx - half)), LONG(std::floor(cx + half)) + 1};
}

// An axis-aligned ellipse drawn the way GDI scan-converts it: a one-pixel
// outline of the boundary pixels of the region (those with a horizontal or
// vertical neighbour outside), the brush inside. Without a pen the region
// is one pixel smaller to the right and bottom, all of it brushed.
void RasterEllipse(ql::ShapePainter &painter, LONG L, LONG T, LONG R, LONG B, const ql::Ink &pen,
                   const ql::Ink &brush, bool noPen) {
  if (noPen)
    --R, --B;
  const GdiBitmap *surface = painter.surface();
  // Only rows on the surface are visited.
  const LONG y0 = std::max<LONG>(T, 0), y1 = std::min<LONG>(B, surface->height);
  for (LONG y = y0; y < y1; ++y) {
    const RowSpan row = EllipseRow(L, T, R, B, y);
    if (row.x0 >= row.x1)
      continue;
    if (noPen) {
      painter.Span(y, row.x0, row.x1, brush);
      continue;
    }
    const RowSpan up = EllipseRow(L, T, R, B, y - 1), down = EllipseRow(L, T, R, B, y + 1);
    // Interior pixels have both horizontal neighbours in the row, and the pixel above and below
    // inside the rows above and below. Whatever lies outside that range is painted with the pen.
    LONG in0 = std::max({row.x0 + 1, up.x0, down.x0});
    LONG in1 = std::min({row.x1 - 1, up.x1, down.x1});
    // When no pixel qualifies, as at the top and bottom tips, the whole row is outline.
    if (in0 >= in1) {
      painter.Span(y, row.x0, row.x1, pen);
      continue;
    }
    painter.Span(y, row.x0, in0, pen);
    painter.Span(y, in0, in1, brush);
    painter.Span(y, in1, row.x1, pen);
  }
}

} // namespace

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(*d, EMR_ELLIPSE, {DWORD(left), DWORD(top), DWORD(right), DWORD(bottom)});
  const GdiPen *pen = ql::SelectedPen(*d);
  const bool noPen = !pen || (pen->style & PS_STYLE_MASK) == PS_NULL;
  // The raster path is used only when painting directly under an axis-aligned transform. It also
  // needs a null pen, or a solid or inside-frame pen no wider than one pixel after rounding.
  if (!d->recorder && !d->state.path.open && AxisAligned(*d)) {
    ql::ShapePainter painter(*d);
    if (!painter.CanDraw())
      return TRUE;
    const DWORD style = pen ? pen->style & PS_STYLE_MASK : PS_NULL;
    const bool solid = style == PS_SOLID || style == PS_INSIDEFRAME || style == PS_NULL;
    if (solid && (noPen || ql::RoundPixel(painter.PenDeviceWidth(pen)) <= 1)) {
      POINT a = d->ToDevice(left, top), c = d->ToDevice(right, bottom);
      RasterEllipse(painter, std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x),
                    std::max(a.y, c.y), painter.PenInk(pen),
                    painter.BrushInk(ql::SelectedBrush(*d)), noPen);
      return TRUE;
    }
  }
  Figure outline, fill;
  outline.closed = fill.closed = true;
  ArcPoints(*d, left, top, right, bottom, 0, 2 * M_PI, 0, outline.points);
  // When recording or building a path, the ellipse becomes one closed figure that is both filled
  // and stroked.
  if (d->recorder || d->state.path.open) {
    Output(*d, {outline}, true, true);
    return TRUE;
  }
  // With a pen, the fill polygon is grown by half a pixel, so the fill reaches under the stroke
  // and leaves no gap. The fill always uses ALTERNATE, not the DC's fill mode.
  ArcPoints(*d, left, top, right, bottom, 0, 2 * M_PI, noPen ? 0.0 : 0.5, fill.points);
  ql::ShapePainter painter(*d);
  if (!painter.CanDraw())
    return TRUE;
  painter.FillPolygons({fill}, ALTERNATE, painter.BrushInk(ql::SelectedBrush(*d)));
  painter.Stroke({outline}, pen);
  return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(
      *d, EMR_ROUNDRECT,
      {DWORD(left), DWORD(top), DWORD(right), DWORD(bottom), DWORD(width), DWORD(height)});
  int l = std::min(left, right), r = std::max(left, right), t = std::min(top, bottom),
      b = std::max(top, bottom);
  // In 64 bits: the sides of a rectangle from a file may not fit an int,
  // while every corner point, inside the rectangle, does.
  const long long w = std::min(std::llabs(width), (long long)r - l),
                  h = std::min(std::llabs(height), (long long)b - t);
  // The corner ellipse sizes are clamped to the rectangle's sides. Example: l=0, r=100 and
  // width=20 give cornersLeft=80 and cornersRight=20. A width above 100 would make the corners
  // span the whole side.
  const int cornersLeft = int(r - w), cornersRight = int(l + w), cornersTop = int(b - h),
            cornersBottom = int(t + h);
  Figure f;
  f.closed = true;
  // Quarter ellipses of the corners, clockwise on the device from the top right.
  ArcPoints(*d, cornersLeft, t, r, cornersBottom, -M_PI / 2, M_PI / 2, 0, f.points);
  ArcPoints(*d, cornersLeft, cornersTop, r, b, 0, M_PI / 2, 0, f.points);
  ArcPoints(*d, l, cornersTop, cornersRight, b, M_PI / 2, M_PI / 2, 0, f.points);
  ArcPoints(*d, l, t, cornersRight, cornersBottom, M_PI, M_PI / 2, 0, f.points);
  Output(*d, {f}, true, true);
  return TRUE;
}

BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcShape(dc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}
BOOL ArcTo(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcShape(dc, ArcKind::ArcTo, l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcShape(dc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return ArcShape(dc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}

BOOL AngleArc(HDC dc, int x, int y, DWORD radius, FLOAT startAngle, FLOAT sweepAngle) {
  DeviceContext *d = DcOf(dc);
  // The radius must fit a signed 32-bit value, and both angles must be finite.
  if (!d || radius > 0x7FFFFFFF || !std::isfinite(startAngle) || !std::isfinite(sweepAngle))
    return FALSE;
  if (d->recorder) {
    ql::RecordBuilder b(EMR_ANGLEARC);
    b.PutLong(x).PutLong(y).Put32(radius).PutFloat(startAngle).PutFloat(sweepAngle);
    d->recorder->Append(b);
  }
  // Angles in degrees, counter-clockwise in logical space (y down: negated).
  double a0 = -startAngle * M_PI / 180, sweep = -sweepAngle * M_PI / 180;
  Figure f;
  // The figure starts at the current position, so a line joins it to the start of the arc.
  f.points.push_back(Dev(*d, d->state.currentPos.x, d->state.currentPos.y));
  // The step count is the arc length in logical units plus 2, with the radius capped at 1e5 for
  // counting, clamped to 2..1440. Example: radius 10 over 90° gives π/2*10+2 ≈ 17.7, so 17 steps.
  int n = int(std::clamp(std::fabs(sweep) * std::min<double>(radius, 1e5) + 2, 2.0, 1440.0));
  double ex = x, ey = y;
  for (int i = 0; i <= n; ++i) {
    double a = a0 + sweep * i / n;
    ex = x + double(radius) * std::cos(a), ey = y + double(radius) * std::sin(a);
    f.points.push_back(Dev(*d, ex, ey));
  }
  // The new position is the arc's end in logical coordinates, rounded. It is computed from the
  // last sample.
  d->state.currentPos = POINT{ql::RoundPixel(ex), ql::RoundPixel(ey)};
  Output(*d, {f}, false, true, true);
  return TRUE;
}

// ---- rectangles and regions with a brush ---------------------------------------

namespace {

ql::RectSet DeviceRect(const DeviceContext &d, const RECT &r) {
  POINT a = d.ToDevice(r.left, r.top), c = d.ToDevice(r.right, r.bottom);
  // The corners are normalised after mapping, and no pixel is taken off the right or bottom.
  return ql::RectSet(
      RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)});
}

void PaintSet(DeviceContext &d, const ql::RectSet &set, const GdiBrush *brush, int rop2 = 0) {
  // A non-zero rop2 overrides the DC's mix mode only for this paint, and the saved mode is
  // restored afterwards. Passing 0 keeps the DC's own mode.
  int saved = d.state.rop2;
  if (rop2)
    d.state.rop2 = rop2;
  ql::ShapePainter painter(d);
  if (painter.CanDraw()) {
    ql::Ink ink = painter.BrushInk(brush);
    // For R2_NOT the brush is not used; the ink is forced to solid colour 0.
    if (rop2 == R2_NOT)
      ink.kind = ql::Ink::Solid, ink.color = 0;
    painter.FillRects(set.rects(), ink);
  }
  d.state.rop2 = saved;
}

void RecordRegion(DeviceContext &d, DWORD type, const GdiRegion &region, HBRUSH brush,
                  const SIZE *frame) {
  if (!d.recorder)
    return;
  ql::RectSet set(region.rects);
  ql::RecordBuilder b(type);
  RECT bounds = set.Bounds();
  // The record's bounds are inclusive, one less on the right and bottom than the region's own
  // bounds.
  b.PutRect(RECT{bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1});
  // The region data size is a 32-byte header plus 16 bytes per rectangle. Example: three
  // rectangles give 80.
  b.Put32(DWORD(32 + 16 * set.rects().size()));
  if (brush)
    b.Put32(d.recorder->ObjectIndex(brush));
  if (frame)
    b.PutLong(frame->cx).PutLong(frame->cy);
  // The region header has its size (32), its type, the rectangle count, the rectangle bytes and
  // the bounds, and then each rectangle follows.
  b.Put32(32)
      .Put32(RDH_RECTANGLES)
      .Put32(DWORD(set.rects().size()))
      .Put32(DWORD(16 * set.rects().size()))
      .PutRect(bounds);
  for (const RECT &r : set.rects())
    b.PutRect(r);
  d.recorder->Append(b);
  if (!set.empty())
    d.recorder->GrowBounds(RECT{bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1});
}

} // namespace

int FillRect(HDC dc, const RECT *rect, HBRUSH brush) {
  DeviceContext *d = DcOf(dc);
  auto *b = GdiLookupAs<GdiBrush>(brush, OBJ_BRUSH);
  if (!d || !rect || !b)
    return 0;
  // On a metafile DC the brush and a null pen are selected around a Rectangle call, and the
  // previous selections are restored. The +1 on the right and bottom offsets the pixel Rectangle
  // leaves off when there is no pen.
  if (d->recorder) {
    // Recorded as the brush selected around a rectangle without pen.
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, rect->left, rect->top, rect->right + 1, rect->bottom + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    return 1;
  }
  // Filling always copies the brush, whatever the DC's mix mode.
  PaintSet(*d, DeviceRect(*d, *rect), b, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC dc, const RECT *rect, HBRUSH brush) {
  DeviceContext *d = DcOf(dc);
  auto *b = GdiLookupAs<GdiBrush>(brush, OBJ_BRUSH);
  if (!d || !rect || !b)
    return 0;
  // An empty or inverted rectangle succeeds without drawing or recording anything.
  if (rect->right <= rect->left || rect->bottom <= rect->top)
    return 1;
  RECT r = *rect;
  if (d->recorder) {
    // When recording, the frame becomes four one-pixel edge strips, each recorded through
    // FillRect. The corner pixels are covered twice.
    RECT edges[4] = {{r.left, r.top, r.right, r.top + 1},
                     {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.left, r.top, r.left + 1, r.bottom},
                     {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT &e : edges)
      FillRect(dc, &e, brush);
    return 1;
  }
  ql::RectSet outer = DeviceRect(*d, r);
  RECT o = outer.Bounds();
  // The frame is the device rectangle minus the same rectangle inset by one pixel on every side.
  ql::RectSet inner(RECT{o.left + 1, o.top + 1, o.right - 1, o.bottom - 1});
  PaintSet(*d, ql::RectSet::Combine(outer, inner, RGN_DIFF), b, R2_COPYPEN);
  return 1;
}

BOOL InvertRect(HDC dc, const RECT *rect) {
  DeviceContext *d = DcOf(dc);
  if (!d || !rect)
    return FALSE;
  // On a metafile DC the call succeeds but records nothing.
  if (d->recorder)
    return TRUE;
  PaintSet(*d, DeviceRect(*d, *rect), nullptr, R2_NOT);
  return TRUE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  DeviceContext *d = DcOf(dc);
  auto *r = GdiLookupAs<GdiRegion>(region, OBJ_REGION);
  auto *b = GdiLookupAs<GdiBrush>(brush, OBJ_BRUSH);
  if (!d || !r || !b)
    return FALSE;
  if (d->recorder) {
    RecordRegion(*d, EMR_FILLRGN, *r, brush, nullptr);
    return TRUE;
  }
  PaintSet(*d, ql::RectSet(r->rects), b, R2_COPYPEN);
  return TRUE;
}

BOOL PaintRgn(HDC dc, HRGN region) {
  DeviceContext *d = DcOf(dc);
  auto *r = GdiLookupAs<GdiRegion>(region, OBJ_REGION);
  if (!d || !r)
    return FALSE;
  if (d->recorder) {
    RecordRegion(*d, EMR_PAINTRGN, *r, nullptr, nullptr);
    return TRUE;
  }
  // PaintRgn uses the selected brush and the DC's current mix mode.
  PaintSet(*d, ql::RectSet(r->rects), ql::SelectedBrush(*d));
  return TRUE;
}

BOOL InvertRgn(HDC dc, HRGN region) {
  DeviceContext *d = DcOf(dc);
  auto *r = GdiLookupAs<GdiRegion>(region, OBJ_REGION);
  if (!d || !r)
    return FALSE;
  if (d->recorder) {
    RecordRegion(*d, EMR_INVERTRGN, *r, nullptr, nullptr);
    return TRUE;
  }
  PaintSet(*d, ql::RectSet(r->rects), nullptr, R2_NOT);
  return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
  DeviceContext *d = DcOf(dc);
  auto *r = GdiLookupAs<GdiRegion>(region, OBJ_REGION);
  auto *b = GdiLookupAs<GdiBrush>(brush, OBJ_BRUSH);
  if (!d || !r || !b || width < 0 || height < 0)
    return FALSE;
  if (d->recorder) {
    SIZE frame{width, height};
    RecordRegion(*d, EMR_FRAMERGN, *r, brush, &frame);
    return TRUE;
  }
  // The frame: the region less the region eroded by the frame size.
  ql::RectSet set(r->rects);
  ql::RectSet eroded = set;
  // The step is max(1, size), so each axis visits -size, 0 and +size. A size of 0 visits only 0.
  // Intersecting the shifted copies erodes the region, and subtracting leaves the border.
  for (int dx = -width; dx <= width; dx += std::max(1, width))
    for (int dy = -height; dy <= height; dy += std::max(1, height)) {
      ql::RectSet shifted = set;
      shifted.Offset(dx, dy);
      eroded = ql::RectSet::Combine(eroded, shifted, RGN_AND);
    }
  PaintSet(*d, ql::RectSet::Combine(set, eroded, RGN_DIFF), b, R2_COPYPEN);
  return TRUE;
}

// ---- pixels --------------------------------------------------------------------

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return CLR_INVALID;
  if (d->recorder) {
    // When recording, the bounds grow by the single device pixel, and the requested colour is
    // returned unchanged.
    ql::RecordWords(*d, EMR_SETPIXELV, {DWORD(x), DWORD(y), color});
    POINT p = d->ToDevice(x, y);
    d->recorder->GrowBounds(RECT{p.x, p.y, p.x, p.y});
    return color;
  }
  POINT p = d->ToDevice(x, y);
  // A pixel outside the surface or the clip returns CLR_INVALID.
  if (!d->DevicePixelVisible(p.x, p.y))
    return CLR_INVALID;
  int saved = d->state.rop2;
  d->state.rop2 = R2_COPYPEN;
  ql::ShapePainter painter(*d);
  ql::Ink ink;
  ink.kind = ql::Ink::Solid;
  ink.color = color & 0xFFFFFF;
  // A colour whose top byte is 1 takes PenInk(nullptr) with its kind and colour forced to solid 0.
  // The return value is the colour actually used, with the top byte stripped.
  if ((color >> 24) == 1)
    ink = painter.PenInk(nullptr), ink.kind = ql::Ink::Solid, ink.color = 0;
  painter.Span(p.y, p.x, p.x + 1, ink);
  d->state.rop2 = saved;
  return ink.color;
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) {
  return SetPixel(dc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DeviceContext *d = DcOf(dc);
  if (!d || d->recorder)
    return CLR_INVALID;
  POINT p = d->ToDevice(x, y);
  GdiBitmap *s = d->Surface();
  if (!s || !d->DevicePixelVisible(p.x, p.y))
    return CLR_INVALID;
  // 32-bit surfaces use four bytes per pixel and all other depths three. The bytes are read as
  // blue, green, red.
  const BYTE *px = s->row(p.y) + size_t(p.x) * (s->bitsPerPixel == 32 ? 4 : 3);
  return RGB(px[2], px[1], px[0]);
}

BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF color, UINT type) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  if (d->recorder) {
    ql::RecordWords(*d, EMR_EXTFLOODFILL, {DWORD(x), DWORD(y), color, type});
    return TRUE;
  }
  GdiBitmap *s = d->Surface();
  POINT p = d->ToDevice(x, y);
  if (!s || !d->DevicePixelVisible(p.x, p.y))
    return FALSE;
  const int bpp = s->bitsPerPixel == 32 ? 4 : 3;
  auto colorAt = [&](LONG px, LONG py) {
    const BYTE *q = s->row(int(py)) + size_t(px) * size_t(bpp);
    return COLORREF(RGB(q[2], q[1], q[0]));
  };
  color &= 0xFFFFFF;
  auto inside = [&](LONG px, LONG py) {
    if (!d->DevicePixelVisible(px, py))
      return false;
    COLORREF c = colorAt(px, py);
    // With FLOODFILLSURFACE, pixels matching the colour are filled. Otherwise the fill spreads
    // until it reaches that colour.
    return type == FLOODFILLSURFACE ? c == color : c != color;
  };
  if (!inside(p.x, p.y))
    return FALSE;
  // Collect the area first, then paint it, so the brush cannot change the test.
  std::vector<uint8_t> seen(size_t(s->width) * size_t(s->height), 0);
  std::vector<POINT> stack{p};
  std::vector<RECT> spans;
  while (!stack.empty()) {
    POINT q = stack.back();
    stack.pop_back();
    size_t at = size_t(q.y) * size_t(s->width) + size_t(q.x);
    if (seen[at] || !inside(q.x, q.y))
      continue;
    LONG a = q.x, b = q.x;
    // The span grows left until it meets a visited pixel or a pixel that fails the test, then
    // right until the test fails.
    while (a > 0 && !seen[at - size_t(q.x - a + 1)] && inside(a - 1, q.y))
      --a;
    while (b + 1 < s->width && inside(b + 1, q.y))
      ++b;
    // Each pixel of the span is marked, and the pixels above and below are queued. Queued points
    // already seen are skipped when popped.
    for (LONG i = a; i <= b; ++i) {
      seen[size_t(q.y) * size_t(s->width) + size_t(i)] = 1;
      if (q.y > 0)
        stack.push_back(POINT{i, q.y - 1});
      if (q.y + 1 < s->height)
        stack.push_back(POINT{i, q.y + 1});
    }
    // The span is stored with an exclusive right edge, one row high.
    spans.push_back(RECT{a, q.y, b + 1, q.y + 1});
  }
  ql::ShapePainter painter(*d);
  painter.FillRects(spans, painter.BrushInk(ql::SelectedBrush(*d)));
  return TRUE;
}

BOOL GradientFill(HDC dc, TRIVERTEX *vertices, ULONG vertexCount, void *mesh, ULONG meshCount,
                  ULONG mode) {
  DeviceContext *d = DcOf(dc);
  // The vertex and mesh counts are capped at 2^20 each, and modes above GRADIENT_FILL_TRIANGLE
  // fail.
  if (!d || !vertices || !mesh || vertexCount > (1u << 20) || meshCount > (1u << 20) ||
      mode > GRADIENT_FILL_TRIANGLE)
    return FALSE;
  if (d->recorder) {
    ql::RecordBuilder b(EMR_GRADIENTFILL);
    // The bounds start inverted. With no vertices they stay that way in the record.
    RECT lb{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (ULONG i = 0; i < vertexCount; ++i) {
      lb.left = std::min(lb.left, vertices[i].x), lb.right = std::max(lb.right, vertices[i].x);
      lb.top = std::min(lb.top, vertices[i].y), lb.bottom = std::max(lb.bottom, vertices[i].y);
    }
    b.PutRect(lb).Put32(vertexCount).Put32(meshCount).Put32(mode);
    b.Bytes(vertices, vertexCount * sizeof(TRIVERTEX));
    // Triangle entries are three 32-bit indices (12 bytes) and rectangle entries two (8 bytes).
    b.Bytes(mesh, meshCount * (mode == GRADIENT_FILL_TRIANGLE ? 12 : 8));
    d->recorder->Append(b);
    POINT a = d->ToDevice(lb.left, lb.top), c = d->ToDevice(lb.right, lb.bottom);
    d->recorder->GrowBounds(
        RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)});
    return TRUE;
  }
  ql::ShapePainter painter(*d);
  if (!painter.CanDraw())
    return TRUE;
  const GdiBitmap *surface = painter.surface();
  // The pixels worth a colour: on the surface and inside the clip.
  const RECT visible{0, 0, surface->width, surface->height};
  const ql::RectSet clip = d->ClipRects() ? ql::RectSet(*d->ClipRects()) : ql::RectSet(visible);
  auto rgb = [](const TRIVERTEX &v) {
    // TRIVERTEX channels are 16-bit and are scaled to 0..255. Example: 0xFF00 gives 255.0.
    return std::array<double, 3>{v.Red / 256.0, v.Green / 256.0, v.Blue / 256.0};
  };
  ql::Ink ink;
  ink.kind = ql::Ink::Solid;
  int saved = d->state.rop2;
  d->state.rop2 = R2_COPYPEN;
  if (mode != GRADIENT_FILL_TRIANGLE) {
    auto *rects = static_cast<GRADIENT_RECT *>(mesh);
    for (ULONG i = 0; i < meshCount; ++i) {
      // Entries whose vertex indices are out of range are skipped; the rest are still drawn.
      if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount)
        continue;
      const TRIVERTEX &v0 = vertices[rects[i].UpperLeft], &v1 = vertices[rects[i].LowerRight];
      POINT a = d->ToDevice(v0.x, v0.y), c = d->ToDevice(v1.x, v1.y);
      LONG L = std::min(a.x, c.x), R = std::max(a.x, c.x), T = std::min(a.y, c.y),
           B = std::max(a.y, c.y);
      auto c0 = rgb(v0), c1 = rgb(v1);
      bool horizontal = mode == GRADIENT_FILL_RECT_H;
      const long long n = horizontal ? (long long)R - L : (long long)B - T;
      // Only the steps that fall on the surface are painted.
      const LONG start = horizontal ? L : T;
      const LONG extent = horizontal ? surface->width : surface->height;
      // k is limited to the steps that land in [0, extent). Example: L=-5 on a 100-pixel-wide
      // surface with n=20 gives k from 5 to 19.
      const LONG kEnd = LONG(std::clamp<long long>((long long)extent - start, 0, n));
      for (LONG k = LONG(std::clamp<long long>(-(long long)start, 0, n)); k < kEnd; ++k) {
        // t runs from 0 at the first step to 1 at the last. A one-step gradient uses the first
        // colour.
        double t = n > 1 ? double(k) / (n - 1) : 0;
        ink.color = RGB(BYTE(c0[0] + (c1[0] - c0[0]) * t), BYTE(c0[1] + (c1[1] - c0[1]) * t),
                        BYTE(c0[2] + (c1[2] - c0[2]) * t));
        if (horizontal)
          painter.FillRect(RECT{L + k, T, L + k + 1, B}, ink);
        else
          painter.FillRect(RECT{L, T + k, R, T + k + 1}, ink);
      }
    }
  } else {
    auto *tris = static_cast<GRADIENT_TRIANGLE *>(mesh);
    for (ULONG i = 0; i < meshCount; ++i) {
      ULONG idx[3] = {tris[i].Vertex1, tris[i].Vertex2, tris[i].Vertex3};
      if (idx[0] >= vertexCount || idx[1] >= vertexCount || idx[2] >= vertexCount)
        continue;
      DevPoint p[3];
      std::array<double, 3> c[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = Dev(*d, vertices[idx[k]].x, vertices[idx[k]].y);
        c[k] = rgb(vertices[idx[k]]);
      }
      double det = (p[1].first - p[0].first) * (p[2].second - p[0].second) -
                   (p[2].first - p[0].first) * (p[1].second - p[0].second);
      // Triangles with no area are skipped, since the weights below divide by det.
      if (det == 0)
        continue;
      // The vertices are offset by half a pixel before scan conversion to rectangles, clipped to
      // the surface and then to the DC clip.
      std::vector<std::vector<std::pair<double, double>>> poly{
          {{p[0].first + 0.5, p[0].second + 0.5},
           {p[1].first + 0.5, p[1].second + 0.5},
           {p[2].first + 0.5, p[2].second + 0.5}}};
      const ql::RectSet area =
          ql::RectSet::Combine(ql::RectSet::FromPolygons(poly, ALTERNATE, &visible), clip, RGN_AND);
      for (const RECT &r : area.rects())
        for (LONG y = r.top; y < r.bottom; ++y)
          for (LONG x = r.left; x < r.right; ++x) {
            // w1 and w2 are the barycentric weights of p1 and p2 at the pixel, and w0 takes the
            // rest.
            double w1 = ((x - p[0].first) * (p[2].second - p[0].second) -
                         (p[2].first - p[0].first) * (y - p[0].second)) /
                        det;
            double w2 = ((p[1].first - p[0].first) * (y - p[0].second) -
                         (x - p[0].first) * (p[1].second - p[0].second)) /
                        det;
            double w0 = 1 - w1 - w2;
            auto ch = [&](int k) {
              // Each channel is clamped to 0..255, so weights slightly outside the triangle cannot
              // wrap the byte.
              return BYTE(std::clamp(w0 * c[0][k] + w1 * c[1][k] + w2 * c[2][k], 0.0, 255.0));
            };
            ink.color = RGB(ch(0), ch(1), ch(2));
            painter.Span(y, x, x + 1, ink);
          }
    }
  }
  // The DC's mix mode is restored after gradients, which are always painted as copies.
  d->state.rop2 = saved;
  return TRUE;
}
