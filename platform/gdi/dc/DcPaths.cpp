// Paths: figures collected in device coordinates between BeginPath and
// EndPath, then filled, stroked or turned into a clip region.
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/dc/ShapePainter.h"
#include "platform/gdi/dc/StrokeOutline.h"

using ql::DcOf;
using ql::DeviceContext;

namespace ql {
// Both of these are defined with the region code in DcRegions.cpp. A clip path therefore goes
// through the same rasterising and combining steps as a clip region.
int CombineClip(DeviceContext &d, const RectSet *region, int mode);
RectSet DevicePolygonsRegion(const std::vector<std::vector<std::pair<double, double>>> &polys,
                             int fillMode, const RECT *limit = nullptr);
} // namespace ql

namespace {

// Splits the flat node list into figures. A Move starts a new figure, a Close marks the current
// one closed and ends it, and any other node adds a point. The coordinates on a Close node are
// never read. Example: Move(0,0) Line(5,0) Close Line(5,5) gives a closed [(0,0),(5,0)] followed
// by an open [(5,5)], which has no Move of its own.
std::vector<ql::Figure> FiguresOf(const ql::DcPath &path) {
  std::vector<ql::Figure> out;
  ql::Figure cur;
  for (const ql::DcPath::Node &n : path.nodes) {
    switch (n.kind) {
    case ql::DcPath::Move:
      if (!cur.points.empty())
        out.push_back(cur);
      cur = ql::Figure();
      cur.points.push_back({n.x, n.y});
      break;
    case ql::DcPath::Close:
      cur.closed = true;
      if (!cur.points.empty())
        out.push_back(cur);
      cur = ql::Figure();
      break;
    default:
      cur.points.push_back({n.x, n.y});
    }
  }
  if (!cur.points.empty())
    out.push_back(cur);
  return out;
}

// Runs one path operation: recorded on metafile DCs, needs a closed path.
template <class Op> BOOL WithPath(HDC dc, DWORD type, Op op) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  // The record is written before any check, so a recording DC logs the call even when no path
  // exists. The path state is only consulted when drawing directly.
  ql::RecordWords(*d, type, {});
  if (d->recorder)
    return TRUE;
  if (!d->state.path.closed)
    return FALSE;
  // The path is used up once the operation runs, so a second FillPath without a new
  // BeginPath/EndPath fails.
  op(*d, FiguresOf(d->state.path));
  d->state.path.Clear();
  return TRUE;
}

// A widened path always fills with WINDING, whatever fill mode the DC has. Any other path uses the
// DC's own mode.
int FillModeOf(const DeviceContext &d) {
  return d.state.path.widened ? WINDING : d.state.fillMode;
}

void Paint(DeviceContext &d, const std::vector<ql::Figure> &figures, bool fill, bool stroke) {
  ql::ShapePainter painter(d);
  // When nothing can be drawn, the caller still clears the path and reports success.
  if (!painter.CanDraw())
    return;
  if (fill) {
    // Filling treats every figure as closed, so the copy forces the flag. Stroking keeps the
    // original figures, so open figures stay open.
    std::vector<ql::Figure> closed = figures;
    for (ql::Figure &f : closed)
      f.closed = true;
    painter.FillPolygons(closed, FillModeOf(d), painter.BrushInk(ql::SelectedBrush(d)));
  }
  if (stroke)
    painter.Stroke(figures, ql::SelectedPen(d));
}

} // namespace

BOOL BeginPath(HDC dc) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(*d, EMR_BEGINPATH, {});
  // Any earlier path, whether open or already ended, is thrown away here.
  d->state.path.Clear();
  d->state.path.open = true;
  return TRUE;
}

BOOL EndPath(HDC dc) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(*d, EMR_ENDPATH, {});
  // Without an open path this fails, except on a recording DC, where the call only needs to be
  // logged.
  if (!d->state.path.open && !d->recorder)
    return FALSE;
  d->state.path.open = false;
  // After this point the path accepts no more figures, and the fill, stroke, widen and clip calls
  // can consume it.
  d->state.path.closed = true;
  return TRUE;
}

BOOL AbortPath(HDC dc) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(*d, EMR_ABORTPATH, {});
  d->state.path.Clear();
  return TRUE;
}

BOOL CloseFigure(HDC dc) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(*d, EMR_CLOSEFIGURE, {});
  ql::DcPath &p = d->state.path;
  if (!p.open)
    return d->recorder ? TRUE : FALSE;
  // A Close is added only after a node that is not a Close, so repeated CloseFigure calls leave a
  // single marker. On an empty path nothing is added.
  if (!p.nodes.empty() && p.nodes.back().kind != ql::DcPath::Close)
    p.nodes.push_back({ql::DcPath::Close, 0, 0});
  return TRUE;
}

BOOL FillPath(HDC dc) {
  return WithPath(dc, EMR_FILLPATH, [](DeviceContext &d, const std::vector<ql::Figure> &f) {
    Paint(d, f, true, false);
  });
}

BOOL StrokePath(HDC dc) {
  return WithPath(dc, EMR_STROKEPATH, [](DeviceContext &d, const std::vector<ql::Figure> &f) {
    Paint(d, f, false, true);
  });
}

BOOL StrokeAndFillPath(HDC dc) {
  return WithPath(
      dc, EMR_STROKEANDFILLPATH,
      [](DeviceContext &d, const std::vector<ql::Figure> &f) { Paint(d, f, true, true); });
}

BOOL FlattenPath(HDC dc) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  // Curves enter the path already flattened.
  ql::RecordWords(*d, EMR_FLATTENPATH, {});
  // Nothing is changed here; the call succeeds exactly when a path has been ended with EndPath.
  return d->recorder || d->state.path.closed ? TRUE : FALSE;
}

BOOL WidenPath(HDC dc) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  ql::RecordWords(*d, EMR_WIDENPATH, {});
  if (d->recorder)
    return TRUE;
  ql::DcPath &path = d->state.path;
  if (!path.closed)
    return FALSE;
  // The path becomes the outline of what the pen would paint along it.
  std::vector<ql::Figure> outline;
  // If the outline cannot be built, the function returns before the nodes are cleared, so the path
  // stays as it was.
  if (!ql::StrokeOutline(*d, FiguresOf(path), ql::SelectedPen(*d), outline))
    return FALSE;
  path.nodes.clear();
  for (const ql::Figure &f : outline) {
    // An outline figure with fewer than three points encloses no area, so it is dropped.
    if (f.points.size() < 3)
      continue;
    path.nodes.push_back({ql::DcPath::Move, f.points[0].first, f.points[0].second});
    for (size_t i = 1; i < f.points.size(); ++i)
      path.nodes.push_back({ql::DcPath::Line, f.points[i].first, f.points[i].second});
    path.nodes.push_back({ql::DcPath::Close, f.points[0].first, f.points[0].second});
  }
  // The flag makes later fills and clip conversions use WINDING (see FillModeOf).
  path.widened = true;
  return TRUE;
}

BOOL SelectClipPath(HDC dc, int mode) {
  DeviceContext *d = DcOf(dc);
  // The mode is checked before anything is recorded, so an invalid mode leaves no record behind.
  if (!d || mode < RGN_AND || mode > RGN_COPY)
    return FALSE;
  ql::RecordWords(*d, EMR_SELECTCLIPPATH, {DWORD(mode)});
  if (d->recorder)
    return TRUE;
  if (!d->state.path.closed)
    return FALSE;
  std::vector<std::vector<std::pair<double, double>>> polys;
  for (const ql::Figure &f : FiguresOf(d->state.path))
    polys.push_back(f.points);
  // A clip only ever limits drawing on the surface: what lies beyond it is
  // not built.
  const GdiBitmap *surface = d->Surface();
  const RECT visible{0, 0, surface ? surface->width : 0, surface ? surface->height : 0};
  ql::RectSet region =
      ql::DevicePolygonsRegion(polys, FillModeOf(*d), surface ? &visible : nullptr);
  // The path is consumed even when CombineClip then returns ERROR.
  d->state.path.Clear();
  return ql::CombineClip(*d, &region, mode) != ERROR ? TRUE : FALSE;
}

HRGN PathToRegion(HDC dc) {
  DeviceContext *d = DcOf(dc);
  // This call is never recorded, so on a recording DC it works only on a path that was ended
  // there.
  if (!d || !d->state.path.closed)
    return nullptr;
  std::vector<std::vector<std::pair<double, double>>> polys;
  for (const ql::Figure &f : FiguresOf(d->state.path))
    polys.push_back(f.points);
  // Unlike SelectClipPath, the polygons are not limited to the surface, so the region can extend
  // beyond it.
  ql::RectSet region = ql::DevicePolygonsRegion(polys, FillModeOf(*d));
  d->state.path.Clear();
  auto r = std::make_unique<GdiRegion>();
  r->rects = region.rects();
  return GdiRegister(std::move(r));
}
