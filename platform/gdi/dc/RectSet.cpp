// Device-pixel rectangle sets kept as y-x bands: normalising, boolean
// combination, point tests and polygon scan conversion.
#include "platform/gdi/dc/RectSet.h"

#include "platform/gdi/WinGdiTypes.h"

#include <algorithm>
#include <cmath>

namespace ql {

namespace {

using Interval = std::pair<LONG, LONG>; // [first, second)
using Band = std::vector<Interval>;

// Sorts, drops empty intervals and joins overlapping or touching ones, e.g. [0,5), [5,8), [10,10)
// become [0,8).
void MergeIntervals(Band &band) {
  std::sort(band.begin(), band.end());
  Band out;
  for (const Interval &iv : band) {
    if (iv.first >= iv.second)
      continue;
    if (!out.empty() && iv.first <= out.back().second)
      out.back().second = std::max(out.back().second, iv.second);
    else
      out.push_back(iv);
  }
  band.swap(out);
}

// The distinct top and bottom values of both sets, ascending; between two neighbours no rectangle
// starts or ends, so each slab has a constant cross-section.
std::vector<LONG> Edges(const std::vector<RECT> &a, const std::vector<RECT> &b) {
  std::vector<LONG> ys;
  ys.reserve((a.size() + b.size()) * 2);
  for (const RECT &r : a)
    ys.push_back(r.top), ys.push_back(r.bottom);
  for (const RECT &r : b)
    ys.push_back(r.top), ys.push_back(r.bottom);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  return ys;
}

// Only rectangles covering the whole slab [y0, y1) contribute their x interval.
Band BandOf(const std::vector<RECT> &rects, LONG y0, LONG y1) {
  Band band;
  for (const RECT &r : rects)
    if (r.top <= y0 && r.bottom >= y1 && r.left < r.right)
      band.push_back({r.left, r.right});
  MergeIntervals(band);
  return band;
}

// Sweeps the x edges of both bands, tagging a as 1 and b as 2 and counting how deep inside each
// set the sweep is; e.g. RGN_AND of a [0,10) and b [5,15) turns inside at 5 and outside at 10,
// giving [5,10). Any other mode keeps b alone.
Band CombineBand(const Band &a, const Band &b, int mode) {
  std::vector<std::pair<LONG, int>> edges; // x, +-1 for a (bit 0) / b (bit 1)
  for (const Interval &iv : a)
    edges.push_back({iv.first, 1}), edges.push_back({iv.second, -1});
  for (const Interval &iv : b)
    edges.push_back({iv.first, 2}), edges.push_back({iv.second, -2});
  std::sort(edges.begin(), edges.end());
  Band out;
  int inA = 0, inB = 0;
  auto inside = [&](int ia, int ib) {
    switch (mode) {
    case RGN_AND:
      return ia > 0 && ib > 0;
    case RGN_OR:
      return ia > 0 || ib > 0;
    case RGN_XOR:
      return (ia > 0) != (ib > 0);
    case RGN_DIFF:
      return ia > 0 && ib <= 0;
    default:
      return ib > 0;
    }
  };
  size_t i = 0;
  while (i < edges.size()) {
    LONG x = edges[i].first;
    bool before = inside(inA, inB);
    // All edges at the same x are applied before the state is tested again, so touching intervals
    // do not leave a zero-width piece.
    while (i < edges.size() && edges[i].first == x) {
      int e = edges[i].second;
      if (e == 1 || e == -1)
        inA += e;
      else
        inB += e / 2;
      ++i;
    }
    bool after = inside(inA, inB);
    // A start opens a zero-width interval that the matching end then widens to x.
    if (!before && after)
      out.push_back({x, x});
    else if (before && !after && !out.empty())
      out.back().second = x;
  }
  return out;
}

// Appends a band, merging it with the previous one when they touch and
// hold the same intervals.
void EmitBand(std::vector<RECT> &out, size_t &lastBandStart, LONG y0, LONG y1, const Band &band) {
  // lastBandStart indexes the first rectangle of the previous band; extending those rectangles'
  // bottoms turns slabs [0,2) and [2,5) with equal intervals into one row of rectangles [0,5).
  if (band.empty())
    return;
  if (lastBandStart < out.size() && out.back().bottom == y0 &&
      out.size() - lastBandStart == band.size()) {
    bool same = true;
    for (size_t i = 0; i < band.size() && same; ++i)
      same = out[lastBandStart + i].left == band[i].first &&
             out[lastBandStart + i].right == band[i].second;
    if (same) {
      for (size_t i = lastBandStart; i < out.size(); ++i)
        out[i].bottom = y1;
      return;
    }
  }
  lastBandStart = out.size();
  for (const Interval &iv : band)
    out.push_back(RECT{iv.first, y0, iv.second, y1});
}

// The rectangles of a set that cover each band in turn, swept from the top
// so that each rectangle is looked at only in the bands it covers.
class BandSweep {
public:
  // Rectangles are ordered by top; Next admits those whose top is at most y0 and drops those whose
  // bottom is at most y0, and since every rectangle edge is a band edge each remaining rectangle
  // spans the whole band.
  explicit BandSweep(const std::vector<RECT> &rects) : rects_(rects), order_(rects.size()) {
    for (size_t i = 0; i < order_.size(); ++i)
      order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](size_t x, size_t y) { return rects_[x].top < rects_[y].top; });
  }
  // Bands must come in increasing y0; every edge of the rectangles is a band edge.
  Band Next(LONG y0, LONG y1) {
    while (next_ < order_.size() && rects_[order_[next_]].top <= y0)
      active_.push_back(order_[next_++]);
    std::erase_if(active_, [&](size_t i) { return rects_[i].bottom <= y0; });
    std::vector<RECT> covering;
    covering.reserve(active_.size());
    for (size_t i : active_)
      covering.push_back(rects_[i]);
    return BandOf(covering, y0, y1);
  }

private:
  const std::vector<RECT> &rects_;
  std::vector<size_t> order_;
  std::vector<size_t> active_;
  size_t next_ = 0;
};

// The output is banded: rectangles sorted by top then left, bands disjoint in y, each band's
// intervals merged; Contains and operator== rely on that order.
std::vector<RECT> Banded(const std::vector<RECT> &a, const std::vector<RECT> &b, int mode) {
  std::vector<RECT> out;
  std::vector<LONG> ys = Edges(a, b);
  size_t last = 0;
  BandSweep sweepA(a), sweepB(b);
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    Band band = CombineBand(sweepA.Next(ys[i], ys[i + 1]), sweepB.Next(ys[i], ys[i + 1]), mode);
    EmitBand(out, last, ys[i], ys[i + 1], band);
  }
  return out;
}

} // namespace

// An empty list is stored as a null pointer; any other list is shared immutably, so copies of a
// set share storage.
void RectSet::Assign(std::vector<RECT> rects) {
  if (rects.empty())
    rects_.reset();
  else
    rects_ = std::make_shared<const std::vector<RECT>>(std::move(rects));
}

RectSet::RectSet(const RECT &r) {
  if (r.left < r.right && r.top < r.bottom)
    Assign({r});
}

// Drops degenerate rectangles and passes the rest through an RGN_OR sweep against nothing, which
// turns arbitrary overlapping rectangles into banded form.
RectSet::RectSet(std::vector<RECT> rects) {
  std::vector<RECT> ok;
  for (RECT r : rects)
    if (r.left < r.right && r.top < r.bottom)
      ok.push_back(r);
  Assign(Banded(ok, {}, RGN_OR));
}

RECT RectSet::Bounds() const {
  if (empty())
    return RECT{0, 0, 0, 0};
  RECT b = rects().front();
  for (const RECT &r : rects()) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// upper_bound finds the first rectangle whose bottom exceeds y (bottoms are exclusive, so y ==
// bottom is outside), and the scan then stays within that one band.
bool RectSet::Contains(LONG x, LONG y) const {
  // Bands are sorted and disjoint in y, so bottoms never decrease.
  const std::vector<RECT> &all = rects();
  auto it = std::upper_bound(all.begin(), all.end(), y,
                             [](LONG v, const RECT &r) { return v < r.bottom; });
  for (; it != all.end() && it->top <= y; ++it)
    if (x >= it->left && x < it->right)
      return true;
  return false;
}

// Builds a moved copy rather than editing in place, so other sets sharing the old list are
// unchanged.
void RectSet::Offset(LONG dx, LONG dy) {
  std::vector<RECT> moved = rects();
  for (RECT &r : moved)
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
  Assign(std::move(moved));
}

// RGN_COPY shares a's storage outright, and RGN_AND with an empty side is empty without a sweep.
RectSet RectSet::Combine(const RectSet &a, const RectSet &b, int mode) {
  RectSet r;
  if (mode == RGN_COPY) {
    r.rects_ = a.rects_;
    return r;
  }
  if (mode == RGN_AND && (a.empty() || b.empty()))
    return r;
  r.Assign(Banded(a.rects(), b.rects(), mode));
  return r;
}

// Compares the rectangle lists in order, so two sets are equal only when their banding matches
// rectangle by rectangle.
bool RectSet::operator==(const RectSet &o) const {
  const std::vector<RECT> &mine = rects(), &theirs = o.rects();
  if (mine.size() != theirs.size())
    return false;
  for (size_t i = 0; i < mine.size(); ++i) {
    const RECT &p = mine[i], &q = theirs[i];
    if (p.left != q.left || p.top != q.top || p.right != q.right || p.bottom != q.bottom)
      return false;
  }
  return true;
}

// Scan conversion samples each row at its pixel centre y + 0.5; edges are stored top to bottom
// with dir +1 if the polygon ran downward there and -1 if upward, and horizontal edges are skipped
// because they never cross a sample row.
RectSet RectSet::FromPolygons(const std::vector<std::vector<std::pair<double, double>>> &polys,
                              int fillMode, const RECT *limitRect) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double minY = 1e300, maxY = -1e300;
  for (const auto &poly : polys) {
    for (size_t i = 0; i < poly.size(); ++i) {
      // Each polygon is closed implicitly from its last point back to its first; any non-finite
      // coordinate makes the whole result empty.
      auto p = poly[i], q = poly[(i + 1) % poly.size()];
      if (!std::isfinite(p.first) || !std::isfinite(p.second) || !std::isfinite(q.first) ||
          !std::isfinite(q.second))
        return RectSet();
      if (p.second == q.second)
        continue;
      int dir = 1;
      if (p.second > q.second)
        std::swap(p, q), dir = -1;
      edges.push_back({p.first, p.second, q.first, q.second, dir});
      minY = std::min(minY, p.second);
      maxY = std::max(maxY, q.second);
    }
  }
  RectSet out;
  if (edges.empty())
    return out;
  std::stable_sort(edges.begin(), edges.end(),
                   [](const Edge &a, const Edge &b) { return a.y0 < b.y0; });
  // X crossings are clamped to 2^26 before rounding; without limitRect rows are kept within 2^17
  // of zero.
  const double limit = 1 << 26;
  // Spans are cut to the limit's columns too: nothing outside it is kept.
  const LONG left = limitRect ? limitRect->left : LONG(-limit);
  const LONG right = limitRect ? limitRect->right : LONG(limit);
  const double top = limitRect ? limitRect->top : -(1 << 17);
  const double bottom = limitRect ? limitRect->bottom : (1 << 17);
  if (bottom < top)
    return out;
  // Both ends are kept between the limits before they become integers.
  LONG y0 = LONG(std::clamp(std::ceil(minY - 0.5), top, bottom));
  LONG y1 = LONG(std::clamp(std::ceil(maxY - 0.5), top, bottom));
  if (y0 >= y1)
    return out;
  // Crossings of the edges that span the row, kept in their order along the
  // row from one row to the next: edges that do not cross stay sorted.
  struct Crossing {
    double x;
    int dir;
    size_t edge;
  };
  std::vector<Crossing> active;
  std::vector<std::pair<double, int>> xs;
  std::vector<RECT> rows;
  size_t last = 0, nextEdge = 0;
  Band previous;
  LONG previousY = y0;
  auto byX = [](const Crossing &a, const Crossing &b) {
    return std::pair(a.x, a.dir) < std::pair(b.x, b.dir);
  };
  for (LONG y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    // Edges are half-open in y, active while top <= yc < bottom, so a vertex shared by two edges
    // is counted once.
    while (nextEdge < edges.size() && edges[nextEdge].y0 <= yc)
      active.push_back({0, edges[nextEdge].dir, nextEdge}), ++nextEdge;
    std::erase_if(active, [&](const Crossing &c) { return !(yc < edges[c.edge].y1); });
    for (Crossing &c : active) {
      const Edge &e = edges[c.edge];
      c.x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
    }
    // Crossings keep last row's order, so a full sort is needed only where edges crossed.
    if (!std::is_sorted(active.begin(), active.end(), byX))
      std::sort(active.begin(), active.end(), byX);
    xs.clear();
    for (const Crossing &c : active)
      xs.push_back({c.x, c.dir});
    Band band;
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size() + 1 && i < xs.size(); ++i) {
      int before = wind;
      // WINDING sums the edge directions, ALTERNATE counts crossings and tests parity.
      wind += fillMode == WINDING ? xs[i].second : 1;
      bool inBefore = fillMode == WINDING ? before != 0 : (before & 1);
      bool inAfter = fillMode == WINDING ? wind != 0 : (wind & 1);
      // Rounding with ceil(x - 0.5) takes the pixels whose centres lie between two crossings:
      // crossings 1.2 and 4.7 give [1,5), the pixels with centres 1.5 to 4.5.
      LONG px =
          std::clamp(LONG(std::ceil(std::clamp(xs[i].first, -limit, limit) - 0.5)), left, right);
      if (!inBefore && inAfter)
        band.push_back({px, px});
      else if (inBefore && !inAfter && !band.empty())
        band.back().second = px;
    }
    // Spans that overlap or touch after clamping become one interval.
    MergeIntervals(band);
    // Equal rows accumulate; a run is emitted only when the row changes, and EmitBand skips empty
    // runs and merges equal neighbours.
    if (band != previous || y == y0) {
      if (y != y0)
        EmitBand(rows, last, previousY, y, previous);
      previous = band;
      previousY = y;
    }
  }
  // Flushes the run still open down to y1.
  EmitBand(rows, last, previousY, y1, previous);
  out.Assign(std::move(rows));
  return out;
}

} // namespace ql
