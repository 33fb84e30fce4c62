// Aliased span, line and stroke painting on a DC's surface.
#include "platform/gdi/dc/ShapePainter.h"

#include "platform/gdi/pixels/BlitDevice.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ql {

namespace {

// The ROP2 of a pen colour p on a destination d, on all channels at once.
DWORD ApplyRop2(int rop2, DWORD d, DWORD p) {
  // Pen and destination are COLORREFs with red in the low byte. The bitwise results can set bits
  // above the 24 colour bits, which callers drop by masking or by writing only three bytes. Any
  // code not listed, R2_COPYPEN among them, yields the pen colour unchanged.
  switch (rop2) {
  case R2_BLACK:
    return 0;
  case R2_NOTMERGEPEN:
    return ~(d | p);
  case R2_MASKNOTPEN:
    return d & ~p;
  case R2_NOTCOPYPEN:
    return ~p;
  case R2_MASKPENNOT:
    return p & ~d;
  case R2_NOT:
    return ~d;
  case R2_XORPEN:
    return d ^ p;
  case R2_NOTMASKPEN:
    return ~(d & p);
  case R2_MASKPEN:
    return d & p;
  case R2_NOTXORPEN:
    return ~(d ^ p);
  case R2_NOP:
    return d;
  case R2_MERGENOTPEN:
    return d | ~p;
  case R2_MERGEPENNOT:
    return p | ~d;
  case R2_MERGEPEN:
    return d | p;
  case R2_WHITE:
    return 0xFFFFFF;
  default:
    return p;
  }
}

// 8x8 hatch patterns, bit x of row y set = hatch line.
bool HatchBit(int hatch, int x, int y) {
  // Coordinates arrive already reduced to 0..7 relative to the brush origin. An unknown hatch
  // style has no line pixels, so only its gaps are painted, and only when they are opaque.
  switch (hatch) {
  case HS_HORIZONTAL:
    return y == 7;
  case HS_VERTICAL:
    return x == 7;
  case HS_FDIAGONAL:
    return x == y;
  case HS_BDIAGONAL:
    return x == 7 - y;
  case HS_CROSS:
    return x == 7 || y == 7;
  case HS_DIAGCROSS:
    return x == y || x == 7 - y;
  default:
    return false;
  }
}

// The remainder is never negative for a positive m, so pixels left of or above the brush origin
// still map into the pattern: Mod(-3, 8) = 5, where plain % would give -3.
LONG Mod(LONG v, LONG m) {
  LONG r = v % m;
  return r < 0 ? r + m : r;
}

} // namespace

// The box starts as a sentinel whose min exceeds its max. With no points at all it stays that way,
// and DevBox::empty reports true.
DevBox BoundsOf(const std::vector<Figure> &figures) {
  DevBox box;
  for (const Figure &f : figures)
    for (const DevPoint &p : f.points) {
      box.minX = std::min(box.minX, p.first), box.maxX = std::max(box.maxX, p.first);
      box.minY = std::min(box.minY, p.second), box.maxY = std::max(box.maxY, p.second);
    }
  return box;
}

// The surface, clip rectangles and ROP2 are taken once here, so a painter reflects the DC's state
// at construction. A null surface makes the drawing calls return without painting, and a null clip
// lets Span paint unclipped.
ShapePainter::ShapePainter(DeviceContext &dc)
    : dc_(dc), surface_(BlitTarget(dc)), clip_(dc.ClipRects()), rop2_(dc.state.rop2) {}

namespace {

// A colour whose top byte is 1 names an entry of the DC's selected palette by its low 16 bits:
// 0x01000003 gives entry 3's RGB. With no palette, or an index past its end, the result is black.
// Any other top byte is dropped, leaving the plain RGB.
COLORREF Resolve(const DeviceContext &dc, COLORREF c) {
  if ((c >> 24) == 1) {
    const GdiPalette *pal = SelectedPalette(dc);
    size_t i = c & 0xFFFF;
    if (pal && i < pal->entries.size()) {
      const PALETTEENTRY &e = pal->entries[i];
      return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return 0;
  }
  return c & 0xFFFFFF;
}

} // namespace

// A missing brush or BS_NULL yields Ink::None, which the painting methods skip. Hatch and tile
// inks carry the DC's brush origin, so patterns stay anchored to it rather than to the shape.
Ink ShapePainter::BrushInk(const GdiBrush *brush) const {
  Ink ink;
  if (!brush || brush->style == BS_NULL)
    return ink;
  POINT org = dc_.state.brushOrg;
  ink.origin = org;
  switch (brush->style) {
  case BS_HATCHED:
    ink.kind = Ink::Hatch;
    ink.color = Resolve(dc_, brush->color);
    ink.hatch = int(brush->hatch);
    ink.background = Resolve(dc_, dc_.state.bkColor);
    ink.opaqueGaps = dc_.state.bkMode == OPAQUE;
    return ink;
  case BS_PATTERN:
  case BS_DIBPATTERN:
  case BS_DIBPATTERNPT:
  case BS_PATTERN8X8:
  case BS_DIBPATTERN8X8:
    // Monochrome tiles take the text colour for 0 bits and the background colour for 1 bits. The
    // exception is a non-mono brush with at least two colour-table entries, whose first two
    // entries are used instead.
    if (brush->pattern && brush->pattern->width > 0 && brush->pattern->height > 0) {
      ink.kind = Ink::Tile;
      ink.tile = brush->pattern.get();
      ink.color = Resolve(dc_, dc_.state.textColor);
      ink.background = Resolve(dc_, dc_.state.bkColor);
      if (ink.tile->bitsPerPixel == 1 && !brush->monoPattern && ink.tile->colors.size() >= 2) {
        const RGBQUAD &c0 = ink.tile->colors[0], &c1 = ink.tile->colors[1];
        ink.color = RGB(c0.rgbRed, c0.rgbGreen, c0.rgbBlue);
        ink.background = RGB(c1.rgbRed, c1.rgbGreen, c1.rgbBlue);
      }
      return ink;
    }
    // A pattern brush without a usable, non-empty bitmap paints solid black.
    ink.kind = Ink::Solid;
    ink.color = 0;
    return ink;
  default:
    ink.kind = Ink::Solid;
    // SolidBrushColor substitutes the DC's own brush colour when this is the stock DC brush.
    ink.color = Resolve(dc_, SolidBrushColor(dc_, *brush));
    return ink;
  }
}

// Only a geometric pen with a fill brush paints through BrushInk. Every other pen is a solid
// colour, which PenColor replaces with the DC pen colour for the stock DC pen.
Ink ShapePainter::PenInk(const GdiPen *pen) const {
  Ink ink;
  if (!pen || (pen->style & PS_STYLE_MASK) == PS_NULL)
    return ink;
  // Geometric pens paint their stroke with their brush, gaps of a hatch
  // in the background colour when the background mode is opaque.
  if (pen->fill && (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC)
    return BrushInk(pen->fill.get());
  ink.kind = Ink::Solid;
  ink.color = Resolve(dc_, PenColor(dc_, *pen));
  return ink;
}

// Returns false when the pixel must be left untouched: a transparent hatch gap or an unknown kind.
// 1-bit tiles are read most significant bit first. Other tiles are read as 3 or 4 bytes per pixel
// in blue, green, red order.
bool ShapePainter::ColorAt(const Ink &ink, LONG x, LONG y, COLORREF &out) const {
  switch (ink.kind) {
  case Ink::Solid:
    out = ink.color;
    return true;
  case Ink::Hatch: {
    bool line = HatchBit(ink.hatch, int(Mod(x - ink.origin.x, 8)), int(Mod(y - ink.origin.y, 8)));
    if (line) {
      out = ink.color;
      return true;
    }
    out = ink.background;
    return ink.opaqueGaps;
  }
  case Ink::Tile: {
    const GdiBitmap &t = *ink.tile;
    LONG tx = Mod(x - ink.origin.x, t.width), ty = Mod(y - ink.origin.y, t.height);
    const BYTE *row = t.row(int(ty));
    if (t.bitsPerPixel == 1) {
      bool bit = (row[tx >> 3] >> (7 - (tx & 7))) & 1;
      out = bit ? ink.background : ink.color;
      return true;
    }
    const int bpp = t.bitsPerPixel == 32 ? 4 : 3;
    const BYTE *p = row + size_t(tx) * size_t(bpp);
    out = RGB(p[2], p[1], p[0]);
    return true;
  }
  default:
    return false;
  }
}

// Clamps the range to the surface, then paints it piece by piece through the clip. Surfaces of 24
// or 32 bits are written byte-wise. Any other format goes through ReadPixel, ApplyRop2 and
// WritePixel for each pixel, with the ROP result masked back to 24 bits.
void ShapePainter::Span(LONG y, LONG x0, LONG x1, const Ink &ink) {
  if (!surface_ || ink.kind == Ink::None || y < 0 || y >= surface_->height)
    return;
  x0 = std::max<LONG>(x0, 0);
  x1 = std::min<LONG>(x1, surface_->width);
  if (x0 >= x1)
    return;
  const int bpp = surface_->bitsPerPixel == 32 ? 4 : 3;
  BYTE *row = surface_->row(int(y));
  const bool direct = surface_->bitsPerPixel == 24 || surface_->bitsPerPixel == 32;
  auto paint = [&](LONG a, LONG b) {
    if (!direct) {
      for (LONG x = a; x < b; ++x) {
        COLORREF c;
        if (!ColorAt(ink, x, y, c))
          continue;
        COLORREF d = PixelToColor(ReadPixel(*surface_, int(x), int(y), 0, 0xFFFFFF));
        WritePixel(*surface_, int(x), int(y), ColorToPixel(ApplyRop2(rop2_, d, c) & 0xFFFFFF));
      }
      return;
    }
    // A solid copy needs neither the destination nor ColorAt, so it stores blue, green and red
    // straight into each pixel.
    if (ink.kind == Ink::Solid && rop2_ == R2_COPYPEN) {
      const BYTE cb = BYTE(ink.color >> 16), cg = BYTE(ink.color >> 8), cr = BYTE(ink.color);
      for (BYTE *p = row + size_t(a) * bpp, *e = row + size_t(b) * bpp; p < e; p += bpp)
        p[0] = cb, p[1] = cg, p[2] = cr;
      return;
    }
    for (LONG x = a; x < b; ++x) {
      COLORREF c;
      if (!ColorAt(ink, x, y, c))
        continue;
      BYTE *p = row + size_t(x) * bpp;
      // The pixel bytes are blue, green, red, so reassembling them this way gives a COLORREF with
      // red in the low byte, matching the pen colour passed to ApplyRop2.
      DWORD d = DWORD(p[2]) | DWORD(p[1]) << 8 | DWORD(p[0]) << 16;
      DWORD r = ApplyRop2(rop2_, d, c);
      p[0] = BYTE(r >> 16), p[1] = BYTE(r >> 8), p[2] = BYTE(r);
    }
  };
  if (!clip_) {
    paint(x0, x1);
    return;
  }
  // Clip rectangles are sorted in bands. The first rectangle whose bottom lies below y belongs to
  // the only band that can hold row y. If that band starts below y, the row falls in a gap between
  // bands and nothing is painted.
  auto it = std::upper_bound(clip_->begin(), clip_->end(), y,
                             [](LONG v, const RECT &r) { return v < r.bottom; });
  if (it == clip_->end() || it->top > y)
    return;
  // The band's rectangles run left to right: skip those that end before x0.
  const LONG bandTop = it->top;
  it = std::partition_point(it, clip_->end(),
                            [&](const RECT &r) { return r.top == bandTop && r.right <= x0; });
  // The loop stops at the band's end because the next band's top is at or after this band's
  // bottom, which is already past y.
  for (; it != clip_->end() && it->top <= y && it->left < x1; ++it) {
    LONG a = std::max<LONG>(x0, it->left), b = std::min<LONG>(x1, it->right);
    if (a < b)
      paint(a, b);
  }
}

// Rows are clamped here and columns in Span, so an inverted or empty rectangle paints nothing.
void ShapePainter::FillRect(const RECT &r, const Ink &ink) {
  if (!surface_)
    return;
  LONG top = std::max<LONG>(r.top, 0), bottom = std::min<LONG>(r.bottom, surface_->height);
  for (LONG y = top; y < bottom; ++y)
    Span(y, r.left, r.right, ink);
}

void ShapePainter::FillRects(const std::vector<RECT> &rects, const Ink &ink) {
  for (const RECT &r : rects)
    FillRect(r, ink);
}

// Figures of fewer than three points enclose no area and are dropped. The rest are shifted by half
// a pixel before going to RectSet::FromPolygons, which scans only the surface's rows. The
// resulting rectangles are filled through the clip like any other rectangles.
void ShapePainter::FillPolygons(const std::vector<Figure> &figures, int fillMode, const Ink &ink) {
  if (!surface_ || ink.kind == Ink::None)
    return;
  std::vector<std::vector<std::pair<double, double>>> polys;
  for (const Figure &f : figures) {
    if (f.points.size() < 3)
      continue;
    std::vector<std::pair<double, double>> p;
    p.reserve(f.points.size());
    for (const DevPoint &v : f.points)
      p.push_back({v.first + 0.5, v.second + 0.5});
    polys.push_back(std::move(p));
  }
  if (polys.empty())
    return;
  const RECT limit{0, 0, surface_->width, surface_->height};
  FillRects(RectSet::FromPolygons(polys, fillMode, &limit).rects(), ink);
}

// Width is scaled by the square root of the absolute determinant of the logical-to-device
// transform. With both axes scaled by 2 the determinant is 4, so a 3-unit pen is 6 pixels wide. A
// missing pen or a cosmetic extended pen counts as one pixel.
double ShapePainter::PenDeviceWidth(const GdiPen *pen) const {
  if (!pen)
    return 1;
  if (pen->type() == OBJ_EXTPEN && (pen->style & PS_TYPE_MASK) == PS_COSMETIC)
    return 1;
  const Affine &m = dc_.LogicalToDevice();
  double scale = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
  return pen->width * scale;
}

namespace {

// The part [t0, t1] of the line a-b that passes within two pixels of the
// surface; false when none does.
bool NearSurface(const GdiBitmap &surface, POINT a, POINT b, double &t0, double &t1) {
  // Clips the parameter range against a box reaching two pixels past each edge, one side at a
  // time. Each call narrows t0 (on an entering side) or t1 (on a leaving side). A segment parallel
  // to a side (p == 0) survives only if it lies on the inner side of it.
  const double px = a.x, py = a.y, qx = double(b.x) - a.x, qy = double(b.y) - a.y;
  auto clip = [&](double p, double q) {
    if (p == 0)
      return q >= 0;
    double r = q / p;
    if (p < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    return t0 <= t1;
  };
  const double w = surface.width + 2, h = surface.height + 2;
  return clip(-qx, px + 2) && clip(qx, w - px) && clip(-qy, py + 2) && clip(qy, h - py);
}

} // namespace

// Bresenham steps from a toward b for max(|dx|, |dy|) pixels, painting each pixel before stepping,
// so b itself is never painted and a == b paints nothing.
void ShapePainter::Hairline(POINT a, POINT b, const Ink &ink) {
  if (ink.kind == Ink::None)
    return;
  // 64-bit steps: clamped coordinates still differ by up to 2^31.
  long long dx = std::llabs((long long)b.x - a.x), dy = std::llabs((long long)b.y - a.y);
  LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // Skip lines that are entirely off the surface in one dimension.
  if (surface_) {
    if ((a.x < 0 && b.x < 0) || (a.y < 0 && b.y < 0) ||
        (a.x >= surface_->width && b.x >= surface_->width) ||
        (a.y >= surface_->height && b.y >= surface_->height))
      return;
  }
  long long err = dx - dy, steps = std::max(dx, dy);
  LONG x = a.x, y = a.y;
  long long first = 0, last = steps;
  // A long line is clipped to the area near the surface, then drawn again by recursion from the
  // clipped ends.
  if (surface_ && steps > 4 * (surface_->width + surface_->height)) {
    // Far-reaching lines: step only through the part near the surface.
    double t0 = 0, t1 = 1;
    const double px = a.x, py = a.y, qx = double(b.x) - a.x, qy = double(b.y) - a.y;
    if (!NearSurface(*surface_, a, b, t0, t1))
      return;
    // Restart the line at the clipped ends; both lie near the surface.
    POINT c0{RoundPixel(px + t0 * qx), RoundPixel(py + t0 * qy)};
    POINT c1{RoundPixel(px + t1 * qx), RoundPixel(py + t1 * qy)};
    const bool endsInside = t1 >= 1;
    Hairline(c0, c1, ink);
    // When the clip cut the line short (t1 < 1), the recursive call excluded c1, which is not the
    // true end, so c1 is painted here. When t1 reached 1, c1 is b and stays excluded.
    if (!endsInside) // the clipped end is off the surface: nothing to exclude
      Span(c1.y, c1.x, c1.x + 1, ink);
    return;
  }
  // A line still longer than 2^24 steps is not drawn at all.
  if (steps > (1 << 24))
    return;
  for (long long i = first; i < last; ++i) {
    Span(y, x, x + 1, ink);
    long long e2 = 2 * err;
    if (e2 > -dy)
      err -= dy, x += sx;
    if (e2 < dx)
      err += dx, y += sy;
  }
}

// Uses the same stepping as Hairline, but each pixel follows the pen style. Even style indices are
// dashes drawn with the ink. Odd ones are gaps, drawn in the background colour when the background
// mode is opaque and skipped through Ink::None otherwise. The style position lives in styleIndex_
// and styleLeft_, so it carries over from one segment to the next.
void ShapePainter::StyledHairline(POINT a, POINT b, const Ink &ink, const std::vector<int> &style) {
  // 64-bit steps: clamped coordinates still differ by up to 2^31.
  long long dx = std::llabs((long long)b.x - a.x), dy = std::llabs((long long)b.y - a.y);
  LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  long long err = dx - dy, steps = std::max(dx, dy);
  LONG x = a.x, y = a.y;
  if (style.empty())
    return;
  if (surface_ && steps > 4 * ((long long)surface_->width + surface_->height)) {
    // Far-reaching lines: step only through the part near the surface,
    // moving the style on by the steps skipped before and after it.
    double t0 = 0, t1 = 1;
    const double px = a.x, py = a.y, qx = double(b.x) - a.x, qy = double(b.y) - a.y;
    if (!NearSurface(*surface_, a, b, t0, t1)) {
      AdvanceStyle(steps, style);
      return;
    }
    POINT c0{RoundPixel(px + t0 * qx), RoundPixel(py + t0 * qy)};
    POINT c1{RoundPixel(px + t1 * qx), RoundPixel(py + t1 * qy)};
    // before counts the pixels skipped ahead of c0, estimated from t0, and inside counts the steps
    // the recursive call takes. Whatever remains of the original steps is skipped after it, so the
    // style ends about where the full line would have left it.
    const long long before = (long long)(t0 * double(steps));
    const long long inside =
        std::max(std::llabs((long long)c1.x - c0.x), std::llabs((long long)c1.y - c0.y));
    AdvanceStyle(before, style);
    StyledHairline(c0, c1, ink, style);
    AdvanceStyle(std::max(0LL, steps - before - inside), style);
    return;
  }
  if (steps > (1 << 24))
    return;
  Ink gap;
  gap.kind = dc_.state.bkMode == OPAQUE ? Ink::Solid : Ink::None;
  gap.color = Resolve(dc_, dc_.state.bkColor);
  for (long long i = 0; i < steps; ++i) {
    // When the current element is used up, the style moves cyclically to the next one, and
    // elements of 0 or less still last one pixel. With {18, 6}, that is 18 dash pixels, 6 gap
    // pixels, then back to the dash.
    if (styleLeft_ <= 0) {
      styleIndex_ = (styleIndex_ + 1) % style.size();
      styleLeft_ = std::max(1, style[styleIndex_]);
    }
    const bool on = styleIndex_ % 2 == 0;
    Span(y, x, x + 1, on ? ink : gap);
    --styleLeft_;
    long long e2 = 2 * err;
    if (e2 > -dy)
      err -= dy, x += sx;
    if (e2 < dx)
      err += dx, y += sy;
  }
}

// Whole periods leave the style where it was, so only steps modulo the period are walked. With
// {18, 6} the period is 24, and skipping 50 pixels walks just 2. As in StyledHairline, element
// lengths below 1 count as 1.
void ShapePainter::AdvanceStyle(long long steps, const std::vector<int> &style) {
  long long period = 0;
  for (int v : style)
    period += std::max(1, v);
  if (period <= 0 || steps <= 0)
    return;
  for (long long i = steps % period; i > 0; --i) {
    if (styleLeft_ <= 0) {
      styleIndex_ = (styleIndex_ + 1) % style.size();
      styleLeft_ = std::max(1, style[styleIndex_]);
    }
    --styleLeft_;
  }
}

namespace {

// Gives cosmetic dash patterns in pixels, alternating dash and gap and starting with a dash; an
// empty result means a solid line. User entries are capped at 65536. An odd count repeats its last
// entry so dashes and gaps stay paired: {5, 2, 3} becomes {5, 2, 3, 3}.
std::vector<int> CosmeticStyle(const GdiPen &pen) {
  switch (pen.style & PS_STYLE_MASK) {
  case PS_DASH:
    return {18, 6};
  case PS_DOT:
    return {3, 3};
  case PS_DASHDOT:
    return {9, 6, 3, 6};
  case PS_DASHDOTDOT:
    return {9, 3, 3, 3, 3, 3};
  case PS_ALTERNATE:
    return {1, 1};
  case PS_USERSTYLE: {
    std::vector<int> s;
    for (DWORD v : pen.userStyle)
      s.push_back(int(std::min<DWORD>(v, 1u << 16)));
    if (s.size() % 2)
      s.push_back(s.back());
    return s;
  }
  default:
    return {};
  }
}

POINT Rounded(const DevPoint &p) {
  return POINT{RoundPixel(p.first), RoundPixel(p.second)};
}

} // namespace

// Pens whose width rounds to more than one device pixel go to WideStroke. Others draw as
// hairlines, styled when CosmeticStyle gives a pattern. The style restarts at each figure but runs
// on across its segments. An open figure of n points has n - 1 segments; a closed one has n, the
// last joining the final point to the first.
void ShapePainter::Stroke(const std::vector<Figure> &figures, const GdiPen *pen) {
  if (!surface_ || !pen || (pen->style & PS_STYLE_MASK) == PS_NULL)
    return;
  Ink ink = PenInk(pen);
  double width = PenDeviceWidth(pen);
  if (RoundPixel(width) > 1) {
    WideStroke(figures, pen, width);
    return;
  }
  std::vector<int> style = CosmeticStyle(*pen);
  for (const Figure &f : figures) {
    if (f.points.empty())
      continue;
    styleIndex_ = 0;
    styleLeft_ = style.empty() ? 0 : style[0];
    size_t n = f.points.size();
    size_t segments = f.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
      POINT a = Rounded(f.points[i]), b = Rounded(f.points[(i + 1) % n]);
      if (style.empty())
        Hairline(a, b, ink);
      else
        StyledHairline(a, b, ink, style);
    }
  }
}

// Strokes the figures with Cairo into an 8-bit alpha mask covering their padded bounds, clamped to
// the surface. Each run of mask pixels at 128 or more is then painted as a span of the pen's ink,
// so the clip and ROP2 apply as for any other span.
void ShapePainter::WideStroke(const std::vector<Figure> &figures, const GdiPen *pen, double width) {
  const DevBox box = BoundsOf(figures);
  if (box.empty())
    return;
  double pad = width * 6 + 2; // miters reach beyond half the width
  LONG x0 = std::max<LONG>(0, RoundPixel(box.minX - pad)),
       y0 = std::max<LONG>(0, RoundPixel(box.minY - pad));
  LONG x1 = std::min<LONG>(surface_->width, RoundPixel(box.maxX + pad) + 1);
  LONG y1 = std::min<LONG>(surface_->height, RoundPixel(box.maxY + pad) + 1);
  if (x0 >= x1 || y0 >= y1)
    return;
  cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, int(x1 - x0), int(y1 - y0));
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t *cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Mask column i stands for device x0 + i. The half-pixel shift puts a Figure's integer pixel
  // centre on Cairo's pixel centre.
  cairo_translate(cr, 0.5 - double(x0), 0.5 - double(y0));
  // Beyond the farthest distance between the figures and the surface a
  // wider pen covers no more of the surface (its caps, joins and sides
  // all reach past it already): such widths are drawn at that distance.
  double reach = 0;
  for (const Figure &f : figures)
    for (const DevPoint &p : f.points)
      for (double cx : {0.0, double(surface_->width)})
        for (double cy : {0.0, double(surface_->height)})
          reach = std::max(reach, std::hypot(p.first - cx, p.second - cy));
  // Caps the width at twice that distance plus 4. The line width itself is rounded to whole pixels
  // and kept at 1 or more.
  width = std::min(width, 2 * reach + 4);
  cairo_set_line_width(cr, std::max(1.0, std::round(width)));
  // Round joins and caps of absurdly wide pens (damaged files) would be cut
  // into millions of segments; their curves need no sub-pixel precision.
  cairo_set_tolerance(cr, std::max(0.1, width / 1e5));
  const DWORD style = pen->style;
  const bool geometric = pen->type() == OBJ_EXTPEN;
  // Caps other than square or flat, and joins other than bevel or miter, are round. The miter
  // limit comes from the DC and is held at 1 or more.
  switch (style & PS_ENDCAP_MASK) {
  case PS_ENDCAP_SQUARE:
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    break;
  case PS_ENDCAP_FLAT:
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    break;
  default:
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  }
  switch (style & PS_JOIN_MASK) {
  case PS_JOIN_BEVEL:
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
    break;
  case PS_JOIN_MITER:
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, std::max(1.0f, dc_.state.miterLimit));
    break;
  default:
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  }
  // Only extended pens get dashes, in multiples of the stroke width: a dash is three widths, gaps
  // and dots one. User styles are scaled as in PenDeviceWidth, with each entry kept at half a
  // pixel or more.
  if (geometric) {
    double w = std::max(1.0, width);
    std::vector<double> dash;
    switch (style & PS_STYLE_MASK) {
    case PS_DASH:
      dash = {3 * w, w};
      break;
    case PS_DOT:
      dash = {w, w};
      break;
    case PS_DASHDOT:
      dash = {3 * w, w, w, w};
      break;
    case PS_DASHDOTDOT:
      dash = {3 * w, w, w, w, w, w};
      break;
    case PS_USERSTYLE: {
      const Affine &m = dc_.LogicalToDevice();
      double scale = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
      for (DWORD v : pen->userStyle)
        dash.push_back(std::max(0.5, v * scale));
      break;
    }
    default:
      break;
    }
    // A pattern far finer than the figures is drawn solid rather than cut
    // into millions of dashes.
    double period = 0, length = 0;
    for (double v : dash)
      period += v;
    for (const Figure &f : figures)
      for (size_t i = 1; i < f.points.size(); ++i)
        length += std::hypot(f.points[i].first - f.points[i - 1].first,
                             f.points[i].second - f.points[i - 1].second);
    // For example, a 1,000,000-pixel outline with a 4-pixel dash period would need 250,000 dashes,
    // above the 1e5 limit, so it is drawn solid.
    if (!dash.empty() && period > 0 && length / period < 1e5)
      cairo_set_dash(cr, dash.data(), int(dash.size()), 0);
  }
  // All figures go into one path stroked in one call, so where figures overlap each covered pixel
  // is painted once.
  for (const Figure &f : figures) {
    if (f.points.empty())
      continue;
    cairo_move_to(cr, f.points[0].first, f.points[0].second);
    for (size_t i = 1; i < f.points.size(); ++i)
      cairo_line_to(cr, f.points[i].first, f.points[i].second);
    if (f.closed)
      cairo_close_path(cr);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  // Flushes Cairo's drawing so the mask bytes can be read directly. Rows are stride bytes apart,
  // and the stride can exceed the mask width.
  cairo_surface_flush(mask);
  const unsigned char *data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  Ink ink = PenInk(pen);
  for (LONG y = y0; y < y1; ++y) {
    const unsigned char *row = data + size_t(y - y0) * size_t(stride);
    LONG x = x0;
    while (x < x1) {
      while (x < x1 && row[x - x0] < 128)
        ++x;
      LONG start = x;
      while (x < x1 && row[x - x0] >= 128)
        ++x;
      if (start < x)
        Span(y, start, x, ink);
    }
  }
  cairo_surface_destroy(mask);
}

// Takes n equal steps of t and appends the points at t = 1/n .. 1, leaving p0 to the caller. With
// m = 100 the flatness bound is ceil(sqrt(600)) = 25, and a control polygon of 90 pixels allows
// 30, so 25 steps are used. A straight curve has m = 0 and gets the minimum of 2.
void FlattenBezier(DevPoint p0, DevPoint p1, DevPoint p2, DevPoint p3, std::vector<DevPoint> &out,
                   int maxSegments) {
  double len = std::hypot(p1.first - p0.first, p1.second - p0.second) +
               std::hypot(p2.first - p1.first, p2.second - p1.second) +
               std::hypot(p3.first - p2.first, p3.second - p2.second);
  // Equal steps of t stay within kFlatness of the curve when there are at
  // least sqrt(0.75 * M / kFlatness) of them, M the larger second
  // difference of the control points.
  const double m = std::max(
      std::hypot(p0.first - 2 * p1.first + p2.first, p0.second - 2 * p1.second + p2.second),
      std::hypot(p1.first - 2 * p2.first + p3.first, p1.second - 2 * p2.second + p3.second));
  const double flat = std::ceil(std::sqrt(0.75 * m / kFlatness));
  // Clamped as doubles: far-flung control points must not overflow.
  const double steps = std::clamp(std::min(len / 3, flat), 2.0, 256.0);
  // Non-finite control points give exactly 2 steps. Otherwise maxSegments, taken as at least 1,
  // caps the count, so it can fall below 2.
  const int n = std::isfinite(len) && std::isfinite(flat)
                    ? std::min(int(steps), std::max(maxSegments, 1))
                    : 2;
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.first + b * p1.first + c * p2.first + d * p3.first,
                   a * p0.second + b * p1.second + c * p2.second + d * p3.second});
  }
}

} // namespace ql
