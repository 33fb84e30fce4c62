// Stroke outlines through FreeType's stroker: figures in 1/64 device
// pixels, outlines flattened back into device-space figures.
#include "platform/gdi/dc/StrokeOutline.h"

#include "platform/gdi/text/FontFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

namespace ql {
namespace {

// Coordinates beyond this (device pixels from the figures' corner) are
// not outlined: the stroker's fixed-point arithmetic would overflow.
constexpr double kMaxExtent = 1 << 22;

// Collects FreeType's outline decomposition into device figures: each contour opens a new closed
// Figure, and last is the current point where curves begin.
struct Decomposer {
  std::vector<Figure> *out;
  double ox, oy; // device origin added back
  DevPoint last{0, 0};
  // FT_Vector is 26.6 fixed point; dividing by 64 and adding the corner undoes the shift, so x =
  // 160 with ox = 10 gives 12.5.
  DevPoint At(const FT_Vector *v) const { return {ox + v->x / 64.0, oy + v->y / 64.0}; }
  Figure &Current() { return out->back(); }
};

int MoveTo(const FT_Vector *to, void *user) {
  auto *d = static_cast<Decomposer *>(user);
  d->out->push_back(Figure{});
  d->Current().closed = true;
  d->last = d->At(to);
  d->Current().points.push_back(d->last);
  return 0;
}

int LineTo(const FT_Vector *to, void *user) {
  auto *d = static_cast<Decomposer *>(user);
  // A nonzero return stops FT_Outline_Decompose: there is no figure yet to extend.
  if (d->out->empty())
    return 1;
  d->last = d->At(to);
  d->Current().points.push_back(d->last);
  return 0;
}

int ConicTo(const FT_Vector *control, const FT_Vector *to, void *user) {
  auto *d = static_cast<Decomposer *>(user);
  if (d->out->empty())
    return 1;
  // The quadratic as a cubic with the same ends.
  DevPoint p0 = d->last, c = d->At(control), p3 = d->At(to);
  // The inner control points lie two thirds of the way from each end toward c; p0 (0,0), c (3,3),
  // p3 (6,0) give (2,2) and (4,2).
  DevPoint p1{p0.first + 2.0 / 3 * (c.first - p0.first),
              p0.second + 2.0 / 3 * (c.second - p0.second)};
  DevPoint p2{p3.first + 2.0 / 3 * (c.first - p3.first),
              p3.second + 2.0 / 3 * (c.second - p3.second)};
  FlattenBezier(p0, p1, p2, p3, d->Current().points);
  d->last = p3;
  return 0;
}

int CubicTo(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user) {
  auto *d = static_cast<Decomposer *>(user);
  if (d->out->empty())
    return 1;
  DevPoint p3 = d->At(to);
  FlattenBezier(d->last, d->At(c1), d->At(c2), p3, d->Current().points);
  d->last = p3;
  return 0;
}

double DeviceScale(const DeviceContext &dc) {
  const Affine &m = dc.LogicalToDevice();
  // Lengths scale by the square root of the absolute determinant of the linear part: x×2 with
  // y×0.5 gives 1, a uniform 2 gives 2.
  return std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
}

// The dash pattern of a geometric pen in device lengths (empty = solid).
std::vector<double> GeometricDashes(const DeviceContext &dc, const GdiPen &pen, double w) {
  // Built-in dashes are multiples of the device width, so w = 4 gives PS_DASH 12 on, 4 off; any
  // other style returns an empty pattern and draws solid.
  switch (pen.style & PS_STYLE_MASK) {
  case PS_DASH:
    return {3 * w, w};
  case PS_DOT:
    return {w, w};
  case PS_DASHDOT:
    return {3 * w, w, w, w};
  case PS_DASHDOTDOT:
    return {3 * w, w, w, w, w, w};
  case PS_USERSTYLE: {
    std::vector<double> dash;
    const double scale = DeviceScale(dc);
    for (DWORD v : pen.userStyle)
      dash.push_back(std::max(0.5, v * scale));
    return dash;
  }
  default:
    return {};
  }
}

FT_Stroker_LineCap CapOf(DWORD style) {
  switch (style & PS_ENDCAP_MASK) {
  case PS_ENDCAP_SQUARE:
    return FT_STROKER_LINECAP_SQUARE;
  case PS_ENDCAP_FLAT:
    return FT_STROKER_LINECAP_BUTT;
  default:
    return FT_STROKER_LINECAP_ROUND;
  }
}

FT_Stroker_LineJoin JoinOf(DWORD style) {
  switch (style & PS_JOIN_MASK) {
  case PS_JOIN_BEVEL:
    return FT_STROKER_LINEJOIN_BEVEL;
  case PS_JOIN_MITER:
    // Past the miter limit GDI bevels the corner.
    return FT_STROKER_LINEJOIN_MITER_FIXED;
  default:
    return FT_STROKER_LINEJOIN_ROUND;
  }
}

// Owns one FreeType stroker per StrokeOutline call; get() is null when no font library exists or
// creation failed. Deleted copies mean it is released once.
class Stroker {
public:
  Stroker() {
    if (FT_Library lib = FontLibrary())
      FT_Stroker_New(lib, &stroker_);
  }
  ~Stroker() {
    if (stroker_)
      FT_Stroker_Done(stroker_);
  }
  Stroker(const Stroker &) = delete;
  Stroker &operator=(const Stroker &) = delete;
  FT_Stroker get() const { return stroker_; }

private:
  FT_Stroker stroker_ = nullptr;
};

} // namespace

std::vector<Figure> DashFigures(const std::vector<Figure> &figures,
                                const std::vector<double> &pattern) {
  double period = 0;
  for (double v : pattern)
    period += v;
  // An empty pattern, or one whose entries sum to zero or NaN, returns the figures undashed.
  if (pattern.empty() || !(period > 0))
    return figures;
  std::vector<Figure> out;
  for (const Figure &f : figures) {
    const size_t n = f.points.size();
    if (n < 2)
      continue;
    size_t index = 0;
    // Each figure restarts at the pattern's first, on entry; left is the length that entry still
    // owes.
    double left = pattern[0];
    bool on = true;
    Figure piece;
    piece.points.push_back(f.points[0]);
    // A closed figure also dashes the segment from its last point back to its first.
    const size_t segments = f.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
      DevPoint a = f.points[i], b = f.points[(i + 1) % n];
      double len = std::hypot(b.first - a.first, b.second - a.second), at = 0;
      // A pattern far finer than the figure is drawn solid rather than
      // split into millions of pieces.
      if (!std::isfinite(len) || len / period > 1e5) {
        if (on)
          piece.points.push_back(b);
        continue;
      }
      // Each pass ends an entry inside this segment: pattern {3,1} on (0,0)-(5,0) ends a dash at
      // (3,0), starts one at (4,0), and leaves left = 2 after the last unit.
      while (len - at > left) {
        at += left;
        const double t = at / len;
        DevPoint p{a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
        if (on) {
          piece.points.push_back(p);
          out.push_back(std::move(piece));
          piece = Figure{};
        } else {
          piece.points.push_back(p);
        }
        on = !on;
        index = (index + 1) % pattern.size();
        left = pattern[index];
      }
      left -= len - at;
      if (on)
        piece.points.push_back(b);
      else
        piece.points = {b};
    }
    // A dash still open at the figure's end is kept; it is not joined to the figure's first dash.
    if (on && piece.points.size() > 1)
      out.push_back(std::move(piece));
  }
  return out;
}

bool StrokeOutline(const DeviceContext &dc, const std::vector<Figure> &figures, const GdiPen *pen,
                   std::vector<Figure> &out) {
  out.clear();
  if (!pen || (pen->style & PS_STYLE_MASK) == PS_NULL)
    return false;
  const bool geometric = pen->type() == OBJ_EXTPEN && (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC;
  double width = pen->width * DeviceScale(dc);
  // Non-geometric extended pens are cosmetic and refused; a CreatePen pen is widened only when its
  // device width exceeds one pixel.
  if (!geometric && (pen->type() == OBJ_EXTPEN || !(width > 1)))
    return false;
  width = std::max(1.0, width);
  if (!std::isfinite(width) || width > kMaxExtent)
    return false;
  std::vector<Figure> pieces =
      geometric ? DashFigures(figures, GeometricDashes(dc, *pen, width)) : figures;
  const DevBox box = BoundsOf(pieces);
  if (box.empty())
    return true; // nothing to widen: the path becomes empty
  if (!(box.maxX - box.minX < kMaxExtent) || !(box.maxY - box.minY < kMaxExtent))
    return false;
  // Coordinates are taken relative to the box's corner, so they stay below 2^22 pixels and fit
  // 26.6 fixed point.
  const double minX = box.minX, minY = box.minY;
  Stroker stroker;
  if (!stroker.get())
    return false;
  const double miter = std::clamp(double(dc.state.miterLimit), 1.0, 1e4);
  // The radius is half the width in 26.6 units (width × 32), and the miter limit is given in 16.16
  // fixed point.
  FT_Stroker_Set(stroker.get(), FT_Fixed(std::lround(width * 32)), CapOf(pen->style),
                 JoinOf(pen->style), FT_Fixed(std::lround(miter * 65536)));
  auto vec = [&](const DevPoint &p) {
    return FT_Vector{FT_Pos(std::lround((p.first - minX) * 64)),
                     FT_Pos(std::lround((p.second - minY) * 64))};
  };
  Decomposer sink{&out, minX, minY};
  FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  std::vector<FT_Vector> pts;
  for (const Figure &f : pieces) {
    // Distinct points in the stroker's own units: it cannot end a
    // subpath that never moved.
    pts.clear();
    for (const DevPoint &p : f.points) {
      FT_Vector v = vec(p);
      if (pts.empty() || v.x != pts.back().x || v.y != pts.back().y)
        pts.push_back(v);
    }
    bool closed = f.closed;
    // A closing point equal to the start is dropped, since closing the subpath draws that edge.
    if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
      pts.pop_back();
    if (pts.size() < 2)
      continue;
    if (pts.size() < 3)
      closed = false; // a closed there-and-back line strokes as the open line
    FT_Stroker_Rewind(stroker.get());
    // The last argument is FreeType's open flag: 1 for open figures, which get end caps.
    if (FT_Stroker_BeginSubPath(stroker.get(), &pts[0], closed ? 0 : 1))
      continue;
    for (size_t i = 1; i < pts.size(); ++i)
      FT_Stroker_LineTo(stroker.get(), &pts[i]);
    FT_Stroker_EndSubPath(stroker.get());
    FT_UInt points = 0, contours = 0;
    if (FT_Stroker_GetCounts(stroker.get(), &points, &contours) || !points || !contours)
      continue;
    FT_Outline outline;
    if (FT_Outline_New(FontLibrary(), points, FT_Int(contours), &outline))
      return false;
    // FT_Stroker_Export appends after the outline's current points and contours, so both counts
    // start at zero.
    outline.n_points = 0;
    outline.n_contours = 0;
    FT_Stroker_Export(stroker.get(), &outline);
    // Decompose feeds each stroked contour through the callbacks into out as a closed figure.
    FT_Outline_Decompose(&outline, &funcs, &sink);
    FT_Outline_Done(FontLibrary(), &outline);
  }
  return true;
}

} // namespace ql
