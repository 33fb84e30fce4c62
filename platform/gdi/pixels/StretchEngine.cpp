// The blit engine: rectangles stretched (with the four stretch modes) or
// mapped through an affine transform onto a bitmap, combined by ternary
// and quaternary raster operations, a colour key or alpha blending, and
// always limited to the bitmap and its clip rectangles.
#include "platform/gdi/GdiBitmaps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace ql {
namespace {

// The result always lies in [0, m) for positive m: Mod(-3, 8) is 5, where -3 % 8 is -3. Pattern
// tiles therefore keep repeating to the left of and above their origin.
int Mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

// One row of an 8x8 hatch as a byte, where bit 7 is the leftmost pixel (PatternOfBrush reads bit 7
// - x). Horizontal fills only row 7, and vertical sets bit 0, the rightmost column. Forward starts
// at x = 0 on row 0 and moves right one pixel per row; backward is its mirror. Any other hatch
// value gets both diagonals.
BYTE HatchBits(ULONG hatch, int row) {
  const BYTE horizontal = row == 7 ? 0xFF : 0x00;
  const BYTE vertical = 0x01;
  const BYTE forward = BYTE(0x80 >> row);
  const BYTE backward = BYTE(0x01 << row);
  switch (hatch) {
  case HS_HORIZONTAL:
    return horizontal;
  case HS_VERTICAL:
    return vertical;
  case HS_FDIAGONAL:
    return forward;
  case HS_BDIAGONAL:
    return backward;
  case HS_CROSS:
    return BYTE(horizontal | vertical);
  default:
    return BYTE(forward | backward);
  }
}

// Integer luma with weights of 30, 59 and 11 percent on 0x00RRGGBB. Pure red 0xFF0000 gives 255 *
// 30 / 100 = 76, which is below the 128 threshold used for monochrome targets, so red becomes
// black.
int Luma(std::uint32_t p) {
  return (int((p >> 16) & 0xFF) * 30 + int((p >> 8) & 0xFF) * 59 + int(p & 0xFF) * 11) / 100;
}

// Everything one destination pixel needs.
class PixelCombiner {
public:
  // fore_ is the ternary code of op.rop. back_ is taken from its top byte only when a mask is
  // present; otherwise it equals fore_, so the mask choice never changes anything. The pattern is
  // needed if either code reads it.
  PixelCombiner(BlitSurface &surface, const BlitOp &op, const Pixels32 *src)
      : bmp_(*surface.bitmap), op_(op), src_(src) {
    monoDest_ = bmp_.bitsPerPixel == 1 && bmp_.colors.empty();
    bkPixel_ = ColorToPixel(op.hasSourceBk ? op.sourceBk : surface.bkColor);
    fore_ = Rop3Index(op.rop);
    back_ = op.mask ? BYTE((op.rop >> 24) & 0xFF) : fore_;
    needPattern_ = RopUsesPattern(fore_) || RopUsesPattern(back_);
  }

  // Only raster operations read the pattern; colour-keyed and alpha blits never do.
  bool needsPattern() const { return op_.kind == BlitOp::Rop && needPattern_; }

  // sx, sy: the source pixel (ignored when there is no source).
  void apply(int x, int y, int sx, int sy) {
    // With no source, s stays 0 and the caller's sx and sy are not read.
    std::uint32_t s = 0;
    if (src_) {
      // An undefined source pixel leaves the destination untouched in every kind of blit.
      if (!src_->isDefined(sx, sy))
        return;
      s = src_->at(sx, sy);
    }
    // The colour key compares RGB only, ignoring the top byte. Source pixels equal to the key are
    // skipped.
    if (op_.kind == BlitOp::Transparent) {
      if ((s & 0xFFFFFF) != (op_.transparentKey & 0xFFFFFF))
        Put(x, y, s);
      return;
    }
    if (op_.kind == BlitOp::Alpha) {
      Put(x, y, Blend(Get(x, y), s));
      return;
    }
    BYTE rop = fore_;
    // The mask pixel at the source position selects the rop: a nonzero mask colour gives fore_,
    // and zero or outside the mask gives back_.
    if (op_.mask)
      rop = MaskBit(sx, sy) ? fore_ : back_;
    // 0xAA is the destination itself, so neither a read nor a write is needed.
    if (rop == 0xAA)
      return;
    // On a monochrome target, source pixels equal to the background colour become white and all
    // others become black.
    if (monoDest_ && src_)
      s = (s & 0xFFFFFF) == bkPixel_ ? 0xFFFFFF : 0;
    std::uint32_t p = 0;
    if (needPattern_) {
      p = op_.pattern.at(x, y);
      if (monoDest_)
        p = Luma(p) >= 128 ? 0xFFFFFF : 0;
    }
    // These four codes do not depend on the destination, so its read is skipped.
    std::uint32_t d = (rop == 0xCC || rop == 0xF0 || rop == 0x00 || rop == 0xFF) ? 0 : Get(x, y);
    Put(x, y, Rop3(rop, d, s, p));
  }

private:
  // The mask is addressed in source coordinates shifted by maskOrigin. A position outside the mask
  // counts as a zero bit.
  bool MaskBit(int sx, int sy) const {
    const Pixels32 &m = *op_.mask;
    int mx = sx + op_.maskOrigin.x, my = sy + op_.maskOrigin.y;
    if (mx < 0 || my < 0 || mx >= m.width || my >= m.height)
      return false;
    return (m.at(mx, my) & 0xFFFFFF) != 0;
  }

  // Each of the four bytes, alpha included, is blended. With constant alpha only, the result is
  // (sc * sca + dc * (255 - sca) + 127) / 255: sc 200, dc 100 and sca 128 give 38427 / 255 = 150.
  // With per-pixel alpha, the source colour is taken as already scaled by its alpha, and a source
  // without alpha counts as opaque (255). Each result is capped at 255.
  std::uint32_t Blend(std::uint32_t d, std::uint32_t s) const {
    const int sca = op_.blend.SourceConstantAlpha;
    const bool perPixel = (op_.blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    const int alpha = perPixel ? (src_ && src_->hasAlpha ? int(s >> 24) : 255) : 0;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
      int sc = int((s >> shift) & 0xFF), dc = int((d >> shift) & 0xFF), v;
      if (!perPixel) {
        v = (sc * sca + dc * (255 - sca) + 127) / 255;
      } else {
        int sa = alpha * sca / 255;
        v = sc * sca / 255 + (dc * (255 - sa) + 127) / 255;
      }
      out |= std::uint32_t(std::min(v, 255)) << shift;
    }
    return out;
  }

  // 24-bit rows are read directly from their blue, green and red bytes into 0x00RRGGBB. Other
  // depths go through ReadPixel.
  std::uint32_t Get(int x, int y) const {
    if (bmp_.bitsPerPixel == 24) {
      const BYTE *p = bmp_.row(y) + 3 * x;
      return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    if (monoDest_)
      return ReadPixel(bmp_, x, y, 0, 0xFFFFFF);
    return ReadPixel(bmp_, x, y);
  }

  // 24-bit pixels are written as blue, green and red bytes. A monochrome target first reduces the
  // colour to black or white by luma.
  void Put(int x, int y, std::uint32_t v) {
    if (bmp_.bitsPerPixel == 24) {
      BYTE *p = bmp_.row(y) + 3 * x;
      p[0] = BYTE(v);
      p[1] = BYTE(v >> 8);
      p[2] = BYTE(v >> 16);
      return;
    }
    if (monoDest_)
      v = Luma(v) >= 128 ? 0xFFFFFF : 0;
    WritePixel(bmp_, x, y, v);
  }

  GdiBitmap &bmp_;
  const BlitOp &op_;
  const Pixels32 *src_;
  bool monoDest_ = false;
  std::uint32_t bkPixel_ = 0xFFFFFF;
  BYTE fore_ = 0xCC, back_ = 0xCC;
  bool needPattern_ = false;
};

// The clip rectangles of a surface limited to bounds.
std::vector<RECT> VisibleRects(const BlitSurface &surface, RECT bounds) {
  const GdiBitmap &b = *surface.bitmap;
  // The bounds are first cut to the bitmap. Bounds that end up empty give no rectangles, whatever
  // the clip holds.
  bounds.left = std::max<LONG>(bounds.left, 0);
  bounds.top = std::max<LONG>(bounds.top, 0);
  bounds.right = std::min<LONG>(bounds.right, b.width);
  bounds.bottom = std::min<LONG>(bounds.bottom, b.height);
  std::vector<RECT> out;
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom)
    return out;
  // An unclipped surface yields the clamped bounds as its single rectangle. A clipped one yields
  // each clip rectangle's non-empty overlap with them.
  if (!surface.clipped) {
    out.push_back(bounds);
    return out;
  }
  for (const RECT &c : surface.clip) {
    RECT r{std::max(c.left, bounds.left), std::max(c.top, bounds.top),
           std::min(c.right, bounds.right), std::min(c.bottom, bounds.bottom)};
    if (r.left < r.right && r.top < r.bottom)
      out.push_back(r);
  }
  return out;
}

// The destination indices [from, to) of an axis that fall on the visible
// rectangles; only those are mapped.
struct Visible {
  // A half-open range of axis indices relative to the blit origin. count() assumes to >= from,
  // which holds once at least one rectangle went in.
  long long from, to;
  size_t count() const { return size_t(to - from); }
};
// Columns (or rows) of the visible rectangles, counted from origin.
Visible VisibleRange(const std::vector<RECT> &rects, long long origin, bool columns) {
  // Starting the range inverted lets the first rectangle set both ends. The result is the union
  // extent, which also covers any gaps between rectangles.
  Visible v{LLONG_MAX, LLONG_MIN};
  for (const RECT &r : rects) {
    v.from = std::min<long long>(v.from, (columns ? r.left : r.top) - origin);
    v.to = std::max<long long>(v.to, (columns ? r.right : r.bottom) - origin);
  }
  return v;
}

// Source span [lo, hi) of destination index i of n over source length m,
// for the visible indices (entry 0 is index from).
struct Span {
  int lo, hi, centre;
};
// Destination index i, or n - 1 - i when flipped, covers source [j * m / n, (j + 1) * m / n),
// widened to at least one pixel. Its centre is (2j + 1) * m / (2n). With n = 4 and m = 10, j = 1
// gives lo 2, hi 5 and centre 3. With n = 10 and m = 4, j = 3 gives lo 1, hi 2 (widened) and
// centre 1.
std::vector<Span> MapAxis(long long n, long long m, bool flip, Visible visible) {
  std::vector<Span> spans(visible.count());
  for (long long i = visible.from; i < visible.to; ++i) {
    long long j = flip ? n - 1 - i : i;
    int lo = int(j * m / n);
    int hi = int((j + 1) * m / n);
    if (hi <= lo)
      hi = lo + 1;
    spans[size_t(i - visible.from)] = Span{lo, hi, int((2 * j + 1) * m / (2LL * n))};
  }
  return spans;
}

// A fast path only for 24- and 32-bit bitmaps. It writes the blue, green and red bytes and leaves
// a 32-bit pixel's fourth byte untouched. Any other depth returns false so that the caller falls
// back to per-pixel combining.
bool FillSolid(BlitSurface &surface, const std::vector<RECT> &rects, std::uint32_t color) {
  GdiBitmap &b = *surface.bitmap;
  if (b.bitsPerPixel != 24 && b.bitsPerPixel != 32)
    return false;
  const int bytes = b.bitsPerPixel / 8;
  for (const RECT &r : rects)
    for (int y = r.top; y < r.bottom; ++y) {
      BYTE *p = b.row(y) + size_t(r.left) * size_t(bytes);
      for (int x = r.left; x < r.right; ++x, p += bytes) {
        p[0] = BYTE(color);
        p[1] = BYTE(color >> 8);
        p[2] = BYTE(color >> 16);
      }
    }
  return true;
}

// Merged source colour of a box, by stretch mode.
std::uint32_t MergeBox(const Pixels32 &src, int x0, int x1, int y0, int y1, int mode,
                       bool &defined) {
  // Only defined pixels count. BLACKONWHITE ANDs them, so dark bits win; WHITEONBLACK ORs them, so
  // light bits win. Other modes take a rounded mean per byte: values 10 and 21 give (31 + 1) / 2 =
  // 16. If no pixel is defined, defined is set to false.
  std::uint32_t andv = 0xFFFFFFFFu, orv = 0;
  unsigned long long sum[4] = {0, 0, 0, 0};
  unsigned long long count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (!src.isDefined(x, y))
        continue;
      std::uint32_t p = src.at(x, y);
      andv &= p;
      orv |= p;
      for (int c = 0; c < 4; ++c)
        sum[c] += (p >> (8 * c)) & 0xFF;
      ++count;
    }
  defined = count > 0;
  if (!defined)
    return 0;
  if (mode == BLACKONWHITE)
    return andv;
  if (mode == WHITEONBLACK)
    return orv;
  std::uint32_t avg = 0;
  for (int c = 0; c < 4; ++c)
    avg |= std::uint32_t((sum[c] + count / 2) / count) << (8 * c);
  return avg;
}

// HALFTONE resampling, axis by axis: a reduction averages the box of
// source pixels a destination pixel covers; an enlargement interpolates
// linearly between the two source pixel centres around the destination
// pixel's centre (edge pixels repeated), so enlarged pictures come out
// smooth rather than blocky; 1:1 copies exactly. Taps hold absolute
// source indices clamped to [lo, hi).
struct Tap {
  int index;
  double weight;
};
struct AxisTaps {
  std::vector<Tap> taps;
  std::vector<size_t> begin; // taps of destination i: [begin[i], begin[i + 1])
};
// For a reduction (m > n), every source pixel of the box gets weight 1, limited to [lo, hi).
// Otherwise c = (j + 0.5) * m / n - 0.5 is the source position of the destination centre. With n =
// 4, m = 2 and j = 1, c = 0.25, giving index 0 with weight 0.75 and index 1 with weight 0.25.
// Clamping repeats the edge pixels. The start offset makes every index absolute.
AxisTaps HalftoneAxis(long long n, long long m, bool flip, int start, int lo, int hi,
                      Visible visible) {
  AxisTaps a;
  a.begin.reserve(visible.count() + 1);
  auto clampIndex = [&](long long v) { return int(std::clamp<long long>(v, lo, hi - 1)); };
  for (long long i = visible.from; i < visible.to; ++i) {
    a.begin.push_back(a.taps.size());
    const long long j = flip ? n - 1 - i : i;
    if (m > n) {
      const long long b0 = j * m / n, b1 = std::max(b0 + 1, (j + 1) * m / n);
      // Only the part of the box that lies on the source.
      for (long long k = std::max<long long>(b0, lo - start); k < b1 && start + k < hi; ++k)
        a.taps.push_back(Tap{int(start + k), 1.0});
      continue;
    }
    const double c = (double(j) + 0.5) * m / n - 0.5;
    const double f = std::floor(c), t = c - f;
    a.taps.push_back(Tap{clampIndex(start + (long long)f), 1 - t});
    if (t > 0)
      a.taps.push_back(Tap{clampIndex(start + (long long)f + 1), t});
  }
  // This closing entry lets begin[i + 1] bound the last destination index too.
  a.begin.push_back(a.taps.size());
  return a;
}

// The weighted mean of the defined source pixels under the taps.
bool HalftoneSample(const Pixels32 &src, const AxisTaps &xs, size_t xi, const AxisTaps &ys,
                    size_t yi, std::uint32_t &out) {
  // Each weight is the product of an x tap and a y tap. Zero weights and undefined pixels are
  // skipped, and each channel is divided by the sum of the weights actually used. If no weight
  // remains, the result is false and out is not touched.
  double sum[4] = {0, 0, 0, 0}, total = 0;
  for (size_t b = ys.begin[yi]; b < ys.begin[yi + 1]; ++b) {
    const Tap &ty = ys.taps[b];
    for (size_t a = xs.begin[xi]; a < xs.begin[xi + 1]; ++a) {
      const Tap &tx = xs.taps[a];
      const double w = tx.weight * ty.weight;
      if (w <= 0 || !src.isDefined(tx.index, ty.index))
        continue;
      const std::uint32_t p = src.at(tx.index, ty.index);
      for (int c = 0; c < 4; ++c)
        sum[c] += w * double((p >> (8 * c)) & 0xFF);
      total += w;
    }
  }
  if (!(total > 0))
    return false;
  out = 0;
  for (int c = 0; c < 4; ++c)
    out |= std::uint32_t(std::clamp(int(std::floor(sum[c] / total + 0.5)), 0, 255)) << (8 * c);
  return true;
}

} // namespace

// A non-bitmap pattern, or an empty tile, gives the flat colour. Tiles wrap relative to origin, so
// x = origin.x - 1 reads the tile's last column.
std::uint32_t BlitPattern::at(int x, int y) const {
  if (kind != Bitmap || tile.width <= 0 || tile.height <= 0)
    return color;
  return tile.at(Mod(x - origin.x, tile.width), Mod(y - origin.y, tile.height));
}

// A null brush or BS_NULL returns the pattern with only its origin set. A hatch becomes an 8x8
// tile of the brush colour on bkColor, and pattern brushes are converted by ToPixels32 with the
// text and background colours.
BlitPattern PatternOfBrush(const GdiBrush *brush, COLORREF textColor, COLORREF bkColor,
                           POINT origin) {
  BlitPattern p;
  p.origin = origin;
  if (!brush || brush->style == BS_NULL)
    return p;
  p.color = ColorToPixel(brush->color);
  if (brush->style == BS_HATCHED) {
    p.kind = BlitPattern::Bitmap;
    p.tile.width = p.tile.height = 8;
    p.tile.px.resize(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        p.tile.at(x, y) =
            (HatchBits(brush->hatch, y) >> (7 - x)) & 1 ? p.color : ColorToPixel(bkColor);
    return p;
  }
  if ((brush->style == BS_PATTERN || brush->style == BS_DIBPATTERN ||
       brush->style == BS_DIBPATTERNPT) &&
      brush->pattern && brush->pattern->width > 0 && brush->pattern->height > 0) {
    p.kind = BlitPattern::Bitmap;
    // Only the size, depth, stride and bits of a monochrome pattern are handed to ToPixels32,
    // without its other fields.
    if (brush->monoPattern && brush->pattern->bitsPerPixel == 1) {
      GdiBitmap mono;
      mono.width = brush->pattern->width;
      mono.height = brush->pattern->height;
      mono.bitsPerPixel = 1;
      mono.stride = brush->pattern->stride;
      mono.bits = brush->pattern->bits;
      p.tile = ToPixels32(mono, textColor, bkColor);
    } else {
      p.tile = ToPixels32(*brush->pattern, textColor, bkColor);
    }
    return p;
  }
  // Every other case, including a pattern brush without a usable bitmap, paints the brush colour.
  p.kind = BlitPattern::Solid;
  return p;
}

// Returns false only when there is no bitmap, or when a needed source is missing. Empty sizes,
// blits off the bitmap and null brushes return true having drawn nothing. A negative width or
// height mirrors its axis, and opposite signs on the destination and source mirror the picture.
bool StretchBlitDevice(BlitSurface &surface, int dx, int dy, int dw, int dh, const Pixels32 *src,
                       int sx, int sy, int sw, int sh, const BlitOp &op) {
  if (!surface.bitmap)
    return false;
  const BYTE fore = Rop3Index(op.rop);
  const BYTE back = op.mask ? BYTE((op.rop >> 24) & 0xFF) : fore;
  // Colour-keyed and alpha blits always read the source. So does a mask, because it is addressed
  // in source coordinates.
  const bool needSource =
      op.kind != BlitOp::Rop || RopUsesSource(fore) || RopUsesSource(back) || op.mask;
  if (needSource && !src)
    return false;
  // A source that is not needed is dropped, so the combiner never reads it.
  if (!needSource)
    src = nullptr;
  if (dw == 0 || dh == 0)
    return true;
  if (src && (sw == 0 || sh == 0))
    return true;
  PixelCombiner combine(surface, op, src);
  if (combine.needsPattern() && op.pattern.kind == BlitPattern::None)
    return true; // a null brush paints nothing
  // Negative sizes are normalised: dx = 10 with dw = -4 covers columns 6 to 9, so left is 6 and
  // width is 4.
  const long long left = std::min<long long>(dx, (long long)dx + dw),
                  top = std::min<long long>(dy, (long long)dy + dh);
  const long long width = std::llabs(dw), height = std::llabs(dh);
  auto toLong = [](long long v) { return LONG(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
  std::vector<RECT> rects = VisibleRects(
      surface, RECT{toLong(left), toLong(top), toLong(left + width), toLong(top + height)});
  if (rects.empty())
    return true;
  if (!src) {
    // PATCOPY with a solid brush fills whole rows directly, unless FillSolid refuses the bitmap's
    // depth.
    if (op.kind == BlitOp::Rop && fore == 0xF0 && op.pattern.kind == BlitPattern::Solid &&
        FillSolid(surface, rects, op.pattern.color))
      return true;
    for (const RECT &r : rects)
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
          combine.apply(x, y, 0, 0);
    return true;
  }
  // A source rectangle is a part of a bitmap: one whose corners or sizes
  // leave the 32-bit range holds nothing to copy.
  const long long sx1 = (long long)sx + sw, sy1 = (long long)sy + sh;
  if (sx1 < INT32_MIN + 1 || sx1 > INT32_MAX || sy1 < INT32_MIN + 1 || sy1 > INT32_MAX ||
      sw == INT32_MIN || sh == INT32_MIN)
    return true;
  const int srcLeft = std::min(sx, int(sx1)), srcTop = std::min(sy, int(sy1));
  const int srcW = std::abs(sw), srcH = std::abs(sh);
  // Flips only when the signs differ: dw = -5 with sw = 5 mirrors horizontally, while both
  // negative cancel out.
  const bool flipX = (dw < 0) != (sw < 0), flipY = (dh < 0) != (sh < 0);
  // Only the visible part of the destination needs its source spans.
  const Visible visibleX = VisibleRange(rects, left, true),
                visibleY = VisibleRange(rects, top, false);
  const std::vector<Span> cols = MapAxis(width, srcW, flipX, visibleX);
  const std::vector<Span> rows = MapAxis(height, srcH, flipY, visibleY);
  // Turns a destination coordinate into an index into cols or rows: the offset from the blit
  // origin minus the first visible index.
  auto col = [&](int x) { return size_t(x - left - visibleX.from); };
  auto row = [&](int y) { return size_t(y - top - visibleY.from); };
  // Merging happens only when at least one axis shrinks and the mode is not COLORONCOLOR.
  const bool merge = op.stretchMode != COLORONCOLOR && (srcW > width || srcH > height);
  // A one-pixel source that the second combiner reads at (0, 0). Merged and resampled colours
  // therefore pass through the same rop, key and alpha code as direct copies.
  Pixels32 merged; // one merged pixel for the combiner to read
  merged.width = merged.height = 1;
  merged.px.assign(1, 0);
  merged.defined.assign(1, 1);
  merged.hasAlpha = src->hasAlpha;
  PixelCombiner single(surface, op, &merged);
  // HALFTONE resamples only without a mask and when a size changes. An exact 1:1 copy falls
  // through to the direct loop below.
  if (op.stretchMode == HALFTONE && !op.mask && (srcW != width || srcH != height)) {
    const int xLo = std::max(srcLeft, 0), xHi = std::min(srcLeft + srcW, src->width);
    const int yLo = std::max(srcTop, 0), yHi = std::min(srcTop + srcH, src->height);
    if (xLo >= xHi || yLo >= yHi)
      return true;
    const AxisTaps xt = HalftoneAxis(width, srcW, flipX, srcLeft, xLo, xHi, visibleX);
    const AxisTaps yt = HalftoneAxis(height, srcH, flipY, srcTop, yLo, yHi, visibleY);
    for (const RECT &r : rects)
      for (int y = r.top; y < r.bottom; ++y) {
        // Destination rows or columns whose span centre falls outside the source are skipped. This
        // keeps the clamped edge taps from repeating edge pixels past where the source ends.
        const int v = srcTop + rows[row(y)].centre;
        if (v < yLo || v >= yHi)
          continue; // nothing of the source lands here
        for (int x = r.left; x < r.right; ++x) {
          const int u = srcLeft + cols[col(x)].centre;
          if (u < xLo || u >= xHi || !HalftoneSample(*src, xt, col(x), yt, row(y), merged.px[0]))
            continue;
          single.apply(x, y, 0, 0);
        }
      }
    return true;
  }
  for (const RECT &r : rects)
    for (int y = r.top; y < r.bottom; ++y) {
      const Span &rs = rows[row(y)];
      for (int x = r.left; x < r.right; ++x) {
        const Span &cs = cols[col(x)];
        if (!merge) {
          // Without merging, COLORONCOLOR samples the span centre and the other modes sample its
          // first pixel. Positions outside the source bitmap are skipped.
          int u = srcLeft + (op.stretchMode == COLORONCOLOR ? cs.centre : cs.lo);
          int v = srcTop + (op.stretchMode == COLORONCOLOR ? rs.centre : rs.lo);
          if (u >= 0 && v >= 0 && u < src->width && v < src->height)
            combine.apply(x, y, u, v);
          continue;
        }
        int x0 = std::max(srcLeft + cs.lo, 0), x1 = std::min(srcLeft + cs.hi, src->width);
        int y0 = std::max(srcTop + rs.lo, 0), y1 = std::min(srcTop + rs.hi, src->height);
        if (x0 >= x1 || y0 >= y1)
          continue;
        // With a mask, only the box's first pixel is combined, so the mask test matches one real
        // source position.
        if (op.mask) { // masks select per source pixel: no merging
          combine.apply(x, y, x0, y0);
          continue;
        }
        bool defined = false;
        std::uint32_t m = MergeBox(*src, x0, x1, y0, y1, op.stretchMode, defined);
        if (!defined)
          continue;
        merged.px[0] = m;
        single.apply(x, y, 0, 0);
      }
    }
  return true;
}

// m maps source to device as x = m[0]u + m[2]v + m[4] and y = m[1]u + m[3]v + m[5]. Returns false
// for an empty source rectangle, or for a transform that is nearly singular or not finite.
// Sampling is nearest-pixel and ignores the stretch mode.
bool AffineBlitDevice(BlitSurface &surface, const double m[6], const Pixels32 &src, int sx, int sy,
                      int sw, int sh, const BlitOp &op) {
  if (!surface.bitmap || sw <= 0 || sh <= 0)
    return false;
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || std::fabs(det) < 1e-12)
    return false;
  // Device bounding box of the source rectangle's corners.
  double xs[4], ys[4];
  const double us[4] = {double(sx), double(sx + sw), double(sx), double(sx + sw)};
  const double vs[4] = {double(sy), double(sy), double(sy + sh), double(sy + sh)};
  for (int i = 0; i < 4; ++i) {
    xs[i] = m[0] * us[i] + m[2] * vs[i] + m[4];
    ys[i] = m[1] * us[i] + m[3] * vs[i] + m[5];
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
      return false;
  }
  const GdiBitmap &b = *surface.bitmap;
  // The corner bounding box is rounded outwards and then cut to the bitmap, limiting the pixels
  // that are mapped back.
  auto clampTo = [](double v, int hi) { return int(std::max(0.0, std::min(double(hi), v))); };
  RECT box{clampTo(std::floor(*std::min_element(xs, xs + 4)), b.width),
           clampTo(std::floor(*std::min_element(ys, ys + 4)), b.height),
           clampTo(std::ceil(*std::max_element(xs, xs + 4)), b.width),
           clampTo(std::ceil(*std::max_element(ys, ys + 4)), b.height)};
  PixelCombiner combine(surface, op, &src);
  if (combine.needsPattern() && op.pattern.kind == BlitPattern::None)
    return true;
  // The inverse of the 2x2 part maps each destination pixel centre back to the source. With m =
  // {2, 0, 0, 2, 10, 0}, det is 4 and i11 is 0.5; x = 13 gives px = 3.5, u = 1.75 and iu = 1.
  const double i11 = m[3] / det, i12 = -m[1] / det, i21 = -m[2] / det, i22 = m[0] / det;
  for (const RECT &r : VisibleRects(surface, box))
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        double px = x + 0.5 - m[4], py = y + 0.5 - m[5];
        double u = i11 * px + i21 * py, v = i12 * px + i22 * py;
        int iu = int(std::floor(u)), iv = int(std::floor(v));
        // A pixel is drawn only if it lands inside both the requested source rectangle and the
        // source bitmap.
        if (iu < sx || iv < sy || iu >= sx + sw || iv >= sy + sh)
          continue;
        if (iu < 0 || iv < 0 || iu >= src.width || iv >= src.height)
          continue;
        combine.apply(x, y, iu, iv);
      }
  return true;
}

} // namespace ql
