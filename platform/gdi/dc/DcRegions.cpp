// Region objects and the DC's clip and meta regions, all in device pixels.
#include "platform/base/WinError.h"
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiDc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using ql::DcOf;
using ql::DeviceContext;
using ql::RectSet;

namespace {

// Far beyond any surface: what "no clip region" stands for in algebra.
const RECT kEverything{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27};

// Returns null for a handle that does not resolve as a region; callers treat that as a bad handle.
GdiRegion *RegionOf(HRGN h) {
  return GdiLookupAs<GdiRegion>(h, OBJ_REGION);
}

HRGN NewRegion(const RectSet &set) {
  auto r = std::make_unique<GdiRegion>();
  r->rects = set.rects();
  return GdiRegister(std::move(r));
}

RectSet SetOf(const GdiRegion &r) {
  RectSet s;
  s = RectSet(r.rects);
  return s;
}

// An empty set is NULLREGION and a single rectangle is SIMPLEREGION. Two or more rectangles make
// COMPLEXREGION.
int Complexity(const RectSet &s) {
  return s.empty() ? NULLREGION : s.rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

std::vector<std::pair<double, double>> EllipsePolygon(double l, double t, double r, double b) {
  std::vector<std::pair<double, double>> pts;
  // The vertex count grows with the radii and is clamped to [16, 720]. Example: for the box
  // 0,0,100,50, rx=50 and ry=25, giving 150 vertices. For a 4x4 box the raw count is 8, which is
  // raised to 16.
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  int n = std::clamp(int((rx + ry) * 2), 16, 720);
  for (int i = 0; i < n; ++i) {
    // Vertex 0 sits at the middle of the right edge. Increasing angles move toward larger y.
    double a = 2 * M_PI * i / n;
    pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return pts;
}

// Shift so that pixel (i, j) is sampled at (i, j), the centre in this
// system's device coordinates.
std::vector<std::vector<std::pair<double, double>>>
Shifted(std::vector<std::vector<std::pair<double, double>>> polys) {
  for (auto &p : polys)
    for (auto &v : p)
      v.first += 0.5, v.second += 0.5;
  return polys;
}

// A region's rectangles in the RGNDATA form of a record.
void PutRegionData(ql::RecordBuilder &b, const RectSet &set) {
  RECT bounds = set.Bounds();
  // The first dword is the header size, 32, which is five dwords plus the 16-byte bounds. The
  // rectangle byte size is 16 per RECT. For example, 3 rectangles give 48 bytes after the header.
  b.Put32(32)
      .Put32(RDH_RECTANGLES)
      .Put32(DWORD(set.rects().size()))
      .Put32(DWORD(set.rects().size() * 16))
      .PutRect(bounds);
  for (const RECT &r : set.rects())
    b.PutRect(r);
}

void SetClip(DeviceContext &d, const RectSet *set) {
  // A null set means the DC has no clip; the stored set is also emptied so no stale rectangles
  // remain.
  d.state.hasClip = set != nullptr;
  d.state.clip = set ? *set : RectSet();
  d.ClipChanged();
}

// The device polygon of a logical rectangle, through the whole chain.
RectSet DeviceRectSet(const DeviceContext &d, int left, int top, int right, int bottom) {
  const ql::Affine &m = d.LogicalToDevice();
  // Without rotation or shear terms the rectangle stays axis-aligned, so its two mapped corners
  // are enough. Taking min and max keeps the result valid when an axis is mirrored.
  if (m.m12 == 0 && m.m21 == 0) {
    POINT a = d.ToDevice(left, top), c = d.ToDevice(right, bottom);
    return RectSet(
        RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)});
  }
  // Under rotation or shear the four mapped corners form a general quadrilateral, which is
  // rasterised with ALTERNATE.
  std::vector<std::pair<double, double>> poly(4);
  m.Apply(left, top, poly[0].first, poly[0].second);
  m.Apply(right, top, poly[1].first, poly[1].second);
  m.Apply(right, bottom, poly[2].first, poly[2].second);
  m.Apply(left, bottom, poly[3].first, poly[3].second);
  return RectSet::FromPolygons({poly}, ALTERNATE);
}

} // namespace

namespace ql {

// Combines a device region into the DC's clip: the form that the clip
// calls and clip paths share.
int CombineClip(DeviceContext &d, const RectSet *region, int mode) {
  // RGN_COPY with a null region removes the clip entirely and reports SIMPLEREGION.
  if (mode == RGN_COPY) {
    SetClip(d, region);
    return region ? Complexity(*region) : SIMPLEREGION;
  }
  if (!region)
    return ERROR;
  // With no clip, the current area counts as kEverything. Example: with no clip,
  // ExcludeClipRect(10,10,20,20) leaves kEverything minus that square, which takes several
  // rectangles and so reports COMPLEXREGION.
  RectSet current = d.state.hasClip ? d.state.clip : RectSet(kEverything);
  RectSet next = RectSet::Combine(current, *region, mode);
  SetClip(d, &next);
  return Complexity(next);
}

RectSet DevicePolygonsRegion(const std::vector<std::vector<std::pair<double, double>>> &polys,
                             int fillMode, const RECT *limit) {
  // Every polygon is moved half a pixel before rasterising, so pixel centres are what get tested.
  return RectSet::FromPolygons(Shifted(polys), fillMode, limit);
}

} // namespace ql

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Swapped corners are put in order: (10,5,0,0) becomes (0,0,10,5).
  return NewRegion(RectSet(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                                std::max(top, bottom)}));
}

HRGN CreateRectRgnIndirect(const RECT *rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return NewRegion(RectSet::FromPolygons({EllipsePolygon(left, top, right, bottom)}, ALTERNATE));
}

HRGN CreatePolygonRgn(const POINT *points, int count, int fillMode) {
  INT counts[1] = {count};
  return CreatePolyPolygonRgn(points, counts, 1, fillMode);
}

// The points array must hold the sum of all the counts. Points are read consecutively, with `at`
// carrying across polygons.
HRGN CreatePolyPolygonRgn(const POINT *points, const INT *counts, int polygons, int fillMode) {
  if (!points || !counts || polygons <= 0)
    return nullptr;
  std::vector<std::vector<std::pair<double, double>>> polys;
  size_t at = 0;
  for (int i = 0; i < polygons; ++i) {
    // A negative count makes the whole call return null, including when earlier polygons were
    // already read.
    if (counts[i] < 0)
      return nullptr;
    std::vector<std::pair<double, double>> poly;
    for (int k = 0; k < counts[i]; ++k, ++at)
      poly.push_back({double(points[at].x), double(points[at].y)});
    polys.push_back(std::move(poly));
  }
  return NewRegion(RectSet::FromPolygons(polys, fillMode));
}

HRGN ExtCreateRegion(const XFORM *xform, DWORD size, const RGNDATA *data) {
  // The header must fit inside both the buffer and its own declared size.
  if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER))
    return nullptr;
  DWORD count = data->rdh.nCount;
  // The rectangles start at dwSize bytes into the data and must fit in the rest of the buffer.
  // Dividing instead of multiplying keeps a large nCount from overflowing. Example: with size 64
  // and dwSize 32, at most 2 rectangles are allowed.
  if (data->rdh.dwSize > size || count > (size - data->rdh.dwSize) / sizeof(RECT))
    return nullptr;
  std::vector<RECT> rects(count);
  if (count) // an empty vector's data may be null, which memcpy must not get
    std::memcpy(rects.data(), reinterpret_cast<const BYTE *>(data) + data->rdh.dwSize,
                count * sizeof(RECT));
  if (xform) {
    for (RECT &r : rects) {
      // Only the top-left and bottom-right corners are mapped. The rectangle becomes their
      // ordered, pixel-rounded box.
      double x0 = r.left * xform->eM11 + r.top * xform->eM21 + xform->eDx;
      double y0 = r.left * xform->eM12 + r.top * xform->eM22 + xform->eDy;
      double x1 = r.right * xform->eM11 + r.bottom * xform->eM21 + xform->eDx;
      double y1 = r.right * xform->eM12 + r.bottom * xform->eM22 + xform->eDy;
      r = RECT{ql::RoundPixel(std::min(x0, x1)), ql::RoundPixel(std::min(y0, y1)),
               ql::RoundPixel(std::max(x0, x1)), ql::RoundPixel(std::max(y0, y1))};
    }
  }
  return NewRegion(RectSet(rects));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  GdiRegion *d = RegionOf(dest), *ra = RegionOf(a), *rb = RegionOf(b);
  // The second region is required for every mode except RGN_COPY. dest may be the same handle as a
  // or b, because the sets are copied before dest is overwritten.
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY || (mode != RGN_COPY && !rb))
    return ERROR;
  RectSet result = mode == RGN_COPY ? SetOf(*ra) : RectSet::Combine(SetOf(*ra), SetOf(*rb), mode);
  d->rects = result.rects();
  return Complexity(result);
}

int OffsetRgn(HRGN region, int x, int y) {
  GdiRegion *r = RegionOf(region);
  if (!r)
    return ERROR;
  // The rectangles are shifted in place, without rebuilding a RectSet. The complexity is then
  // taken from the raw count.
  for (RECT &rc : r->rects)
    rc.left += x, rc.right += x, rc.top += y, rc.bottom += y;
  return r->rects.empty() ? NULLREGION : r->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int GetRgnBox(HRGN region, RECT *box) {
  GdiRegion *r = RegionOf(region);
  if (!r || !box)
    return ERROR;
  RectSet s = SetOf(*r);
  *box = s.Bounds();
  return Complexity(s);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  GdiRegion *r = RegionOf(region);
  return r && SetOf(*r).Contains(x, y) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  GdiRegion *ra = RegionOf(a), *rb = RegionOf(b);
  return ra && rb && SetOf(*ra) == SetOf(*rb) ? TRUE : FALSE;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  GdiRegion *r = RegionOf(region);
  if (!r)
    return FALSE;
  r->rects = RectSet(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                          std::max(top, bottom)})
                 .rects();
  return TRUE;
}

DWORD GetRegionData(HRGN region, DWORD size, RGNDATA *data) {
  GdiRegion *r = RegionOf(region);
  if (!r)
    return 0;
  RectSet s = SetOf(*r);
  DWORD needed = DWORD(sizeof(RGNDATAHEADER) + s.rects().size() * sizeof(RECT));
  // A null buffer is a size query and returns the number of bytes needed. A buffer that is too
  // small returns 0 and is left untouched.
  if (!data)
    return needed;
  if (size < needed)
    return 0;
  data->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, DWORD(s.rects().size()),
                            DWORD(s.rects().size() * sizeof(RECT)), s.Bounds()};
  if (!s.empty())
    std::memcpy(reinterpret_cast<BYTE *>(data) + sizeof(RGNDATAHEADER), s.rects().data(),
                s.rects().size() * sizeof(RECT));
  return needed;
}

// ---- clipping -------------------------------------------------------------------

int SelectClipRgn(HDC dc, HRGN region) {
  return ExtSelectClipRgn(dc, region, RGN_COPY);
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
  DeviceContext *d = DcOf(dc);
  if (!d || mode < RGN_AND || mode > RGN_COPY)
    return ERROR;
  GdiRegion *r = RegionOf(region);
  // A null region is accepted only with RGN_COPY, where it removes the clip. Any other handle that
  // fails to resolve is an error.
  if (!r && (region || mode != RGN_COPY))
    return ERROR;
  RectSet set = r ? SetOf(*r) : RectSet();
  if (d->recorder) {
    ql::RecordBuilder b(EMR_EXTSELECTCLIPRGN);
    // The first dword is the byte size of the region data that follows (32 header bytes plus 16
    // per rectangle), or 0 when there is no region. The mode comes next.
    b.Put32(r ? DWORD(32 + 16 * set.rects().size()) : 0).Put32(DWORD(mode));
    if (r)
      PutRegionData(b, set);
    d->recorder->Append(b);
  }
  // Unlike the path calls, the clip is applied even on a recording DC.
  return ql::CombineClip(*d, r ? &set : nullptr, mode);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return ERROR;
  // The record keeps the logical coordinates; only the clip itself works in device pixels.
  ql::RecordWords(*d, EMR_INTERSECTCLIPRECT,
                  {DWORD(left), DWORD(top), DWORD(right), DWORD(bottom)});
  RectSet r = DeviceRectSet(*d, left, top, right, bottom);
  return ql::CombineClip(*d, &r, RGN_AND);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return ERROR;
  ql::RecordWords(*d, EMR_EXCLUDECLIPRECT, {DWORD(left), DWORD(top), DWORD(right), DWORD(bottom)});
  RectSet r = DeviceRectSet(*d, left, top, right, bottom);
  return ql::CombineClip(*d, &r, RGN_DIFF);
}

int OffsetClipRgn(HDC dc, int x, int y) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return ERROR;
  ql::RecordWords(*d, EMR_OFFSETCLIPRGN, {DWORD(x), DWORD(y)});
  // With no clip there is nothing to move.
  if (!d->state.hasClip)
    return SIMPLEREGION;
  double dx, dy;
  // Only the linear part of the mapping applies, since this is a distance and not a point.
  // Example: under a 2x scale, x=3 moves the clip by 6 device pixels.
  d->LogicalToDevice().ApplyLinear(x, y, dx, dy);
  d->state.clip.Offset(ql::RoundPixel(dx), ql::RoundPixel(dy));
  d->ClipChanged();
  return Complexity(d->state.clip);
}

int SetMetaRgn(HDC dc) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return ERROR;
  ql::RecordWords(*d, EMR_SETMETARGN, {});
  // The current clip is intersected into any existing meta region. With no clip, the meta region
  // stays as it was, and the clip is cleared either way.
  if (d->state.hasClip) {
    d->state.meta =
        d->state.hasMeta ? RectSet::Combine(d->state.meta, d->state.clip, RGN_AND) : d->state.clip;
    d->state.hasMeta = true;
  }
  d->state.hasClip = false;
  d->state.clip = RectSet();
  d->ClipChanged();
  return d->state.hasMeta ? Complexity(d->state.meta) : SIMPLEREGION;
}

int GetClipRgn(HDC dc, HRGN region) {
  DeviceContext *d = DcOf(dc);
  GdiRegion *r = RegionOf(region);
  if (!d || !r)
    return -1;
  // The return is -1 for a bad DC or handle, 0 when there is no clip (the region is left
  // unchanged), and 1 after copying. The meta region is not included in the copy.
  if (!d->state.hasClip)
    return 0;
  r->rects = d->state.clip.rects();
  return 1;
}

int GetMetaRgn(HDC dc, HRGN region) {
  DeviceContext *d = DcOf(dc);
  GdiRegion *r = RegionOf(region);
  if (!d || !r)
    return 0;
  // With no meta region the target is emptied and the call still returns 1.
  r->rects = d->state.hasMeta ? d->state.meta.rects() : std::vector<RECT>{};
  return 1;
}

int GetClipBox(HDC dc, RECT *rect) {
  DeviceContext *d = DcOf(dc);
  if (!d || !rect)
    return ERROR;
  RECT box;
  int type = SIMPLEREGION;
  // The box comes from the DC's effective clip rectangles when there are any. Otherwise it is the
  // surface size, and failing that the device size.
  if (const std::vector<RECT> *clip = d->ClipRects()) {
    RectSet s(*clip);
    box = s.Bounds();
    type = Complexity(s);
  } else if (GdiBitmap *b = d->Surface()) {
    box = RECT{0, 0, b->width, b->height};
  } else {
    box = RECT{0, 0, d->devicePixels.cx, d->devicePixels.cy};
  }
  POINT pts[2] = {{box.left, box.top}, {box.right, box.bottom}};
  // The box is converted back to logical units, and min/max reorders it when an axis is flipped.
  DPtoLP(dc, pts, 2);
  *rect = RECT{std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y),
               std::max(pts[0].x, pts[1].x), std::max(pts[0].y, pts[1].y)};
  return type;
}

BOOL PtVisible(HDC dc, int x, int y) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  // A recording DC treats every point and rectangle as visible.
  if (d->recorder)
    return TRUE;
  POINT p = d->ToDevice(x, y);
  return d->DevicePixelVisible(p.x, p.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC dc, const RECT *rect) {
  DeviceContext *d = DcOf(dc);
  if (!d || !rect)
    return FALSE;
  if (d->recorder)
    return TRUE;
  RectSet r = DeviceRectSet(*d, rect->left, rect->top, rect->right, rect->bottom);
  // With no surface only the clip limits visibility, and kEverything stands for an unbounded area.
  RECT surface = kEverything;
  if (GdiBitmap *b = d->Surface())
    surface = RECT{0, 0, b->width, b->height};
  RectSet visible = RectSet::Combine(r, RectSet(surface), RGN_AND);
  if (const std::vector<RECT> *clip = d->ClipRects())
    visible = RectSet::Combine(visible, RectSet(*clip), RGN_AND);
  return visible.empty() ? FALSE : TRUE;
}
