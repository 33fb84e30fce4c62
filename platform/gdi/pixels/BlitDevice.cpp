// Blits on DCs: logical rectangles through the mapping chain to device
// pixels, the DC's clip, brush and stretch mode; recording on metafile DCs.
#include "platform/gdi/pixels/BlitDevice.h"

#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/gdi/emf/EmfRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ql {
namespace {

// The DC's own surface comes first. Otherwise only a memory DC with a non-stock, non-empty
// selected bitmap can be drawn on; any other case has no target.
GdiBitmap *TargetOf(DeviceContext &d) {
  if (GdiBitmap *b = d.Surface())
    return b;
  auto *b = GdiLookupAs<GdiBitmap>(d.state.bitmap, OBJ_BITMAP);
  if (!b || b->stock || d.kind != DcKind::Memory || b->width <= 0 || b->height <= 0 ||
      b->bits.empty())
    return nullptr;
  return b;
}

bool PrepareSurface(DeviceContext &d, BlitSurface &surface) {
  surface.bitmap = TargetOf(d);
  if (!surface.bitmap)
    return false;
  // A DC without clip rectangles leaves surface.clipped at its default.
  if (const std::vector<RECT> *clip = d.ClipRects()) {
    surface.clipped = true;
    surface.clip = *clip;
  }
  // These colours are copied for the blitter's own use.
  surface.textColor = d.state.textColor;
  surface.bkColor = d.state.bkColor;
  return true;
}

void PreparePattern(HDC dc, DeviceContext &d, BlitOp &op) {
  // The pattern is built even when no brush is selected; PatternOfBrush receives the null brush.
  GdiBrush *brush = SelectedBrush(d);
  // The brush origin is kept in logical units and tiles from its device point.
  const POINT origin = d.ToDevice(d.state.brushOrg.x, d.state.brushOrg.y);
  op.pattern = PatternOfBrush(brush, d.state.textColor, d.state.bkColor, origin);
  // A solid brush's colour is resolved through the DC's palette before it is converted to a pixel.
  if (brush && brush->style == BS_SOLID)
    op.pattern.color = ColorToPixel(PaletteColorOf(dc, SolidBrushColor(d, *brush)));
}

// Appends a 32-bit value least significant byte first.
void Put(std::vector<BYTE> &out, DWORD v) {
  BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  out.insert(out.end(), b, b + 4);
}

// Inclusive device bounds of a logical rectangle on a recording DC.
RECT DeviceBounds(DeviceContext &d, int x, int y, int w, int h) {
  // All four corners are mapped, so rotated or sheared mappings still get enclosing bounds.
  const Affine &m = d.LogicalToDevice();
  double xs[4], ys[4];
  const double right = double(x) + w, bottom = double(y) + h; // no int overflow
  const double px[4] = {double(x), right, double(x), right};
  const double py[4] = {double(y), double(y), bottom, bottom};
  for (int i = 0; i < 4; ++i)
    m.Apply(px[i], py[i], xs[i], ys[i]);
  // Bounds are inclusive, hence the minus one on the maximum: under identity, x = 10 and w = 5
  // give left 10 and right 14.
  RECT r{LONG(RoundPixel(*std::min_element(xs, xs + 4))),
         LONG(RoundPixel(*std::min_element(ys, ys + 4))),
         LONG(RoundPixel(*std::max_element(xs, xs + 4))) - 1,
         LONG(RoundPixel(*std::max_element(ys, ys + 4))) - 1};
  return r;
}

// A 1-bit bottom-up DIB (black, white table) of a monochrome bitmap's bits.
void EncodeMaskDib(const GdiBitmap &mask, std::vector<BYTE> &info, std::vector<BYTE> &bits) {
  // The record's stride uses the DIB row padding, which may differ from the mask's own stride.
  const int stride = GdiBitmap::StrideFor(mask.width, 1);
  info.clear();
  // The header has 40 bytes: width, then a positive height, which marks the DIB as bottom-up, then
  // planes and bit count, compression and image size, then four zero fields, then the two table
  // entries.
  Put(info, 40);
  Put(info, DWORD(mask.width));
  Put(info, DWORD(mask.height));
  // Planes (1) go in the low word and bits per pixel (1) in the high word.
  Put(info, 1 | (1u << 16));
  Put(info, BI_RGB);
  Put(info, DWORD(stride) * DWORD(mask.height));
  for (int i = 0; i < 4; ++i)
    Put(info, 0);
  Put(info, 0x000000);
  Put(info, 0xFFFFFF);
  bits.assign(size_t(stride) * size_t(mask.height), 0);
  // Only the bytes both strides hold are copied; any remaining row padding stays zero.
  const size_t rowBytes = size_t(std::min(stride, mask.stride));
  for (int y = 0; y < mask.height; ++y)
    std::memcpy(bits.data() + size_t(mask.height - 1 - y) * size_t(stride), mask.row(y), rowBytes);
}

// The fixed part shared by EMR_MASKBLT and EMR_PLGBLT after the
// destination: source position, identity source transform, background,
// source DIB; then the mask position and DIB. fixed = the record's fixed
// size, where the DIBs start.
void PutSourceAndMask(RecordBuilder &rec, DWORD fixed, DWORD bkColor, const Pixels32 *src,
                      const GdiBitmap *mask, int xMask, int yMask) {
  std::vector<BYTE> info, bits, maskInfo, maskBits;
  // A missing or empty source leaves its DIB empty, and its offsets are then written as 0.
  if (src && src->width > 0 && src->height > 0)
    EncodeDib(*src, false, info, bits);
  if (mask)
    EncodeMaskDib(*mask, maskInfo, maskBits);
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  for (float f : identity)
    rec.PutFloat(f);
  // The DIBs follow the fixed part in order: source header, source bits, mask header, mask bits.
  // With fixed 128, a 40-byte header and 96 bytes of bits, the bits start at 168 and the mask
  // header at 264. fixed must equal the bytes written before the DIBs.
  const DWORD offBmi = fixed, offBits = offBmi + DWORD(info.size());
  const DWORD offMaskBmi = offBits + DWORD(bits.size());
  const DWORD offMaskBits = offMaskBmi + DWORD(maskInfo.size());
  rec.Put32(bkColor).Put32(DIB_RGB_COLORS);
  rec.Put32(info.empty() ? 0 : offBmi).Put32(DWORD(info.size()));
  rec.Put32(info.empty() ? 0 : offBits).Put32(DWORD(bits.size()));
  rec.PutLong(xMask).PutLong(yMask).Put32(DIB_RGB_COLORS);
  rec.Put32(maskInfo.empty() ? 0 : offMaskBmi).Put32(DWORD(maskInfo.size()));
  rec.Put32(maskInfo.empty() ? 0 : offMaskBits).Put32(DWORD(maskBits.size()));
  rec.Bytes(info.data(), info.size()).Bytes(bits.data(), bits.size());
  rec.Bytes(maskInfo.data(), maskInfo.size()).Bytes(maskBits.data(), maskBits.size());
}

} // namespace

// A handle that is not a DC yields null.
GdiBitmap *BlitTarget(HDC dc) {
  DeviceContext *d = DcOf(dc);
  return d ? TargetOf(*d) : nullptr;
}

GdiBitmap *BlitTarget(DeviceContext &dc) {
  return TargetOf(dc);
}

// A set bit becomes white (0xFFFFFF) and a clear bit becomes 0, read most significant bit first.
// The top byte is always 0.
Pixels32 MaskPixels(const GdiBitmap &mask) {
  Pixels32 out;
  out.width = mask.width;
  out.height = mask.height;
  out.px.assign(size_t(mask.width) * size_t(mask.height), 0);
  for (int y = 0; y < mask.height; ++y) {
    const BYTE *row = mask.row(y);
    for (int x = 0; x < mask.width; ++x)
      if ((row[x >> 3] >> (7 - (x & 7))) & 1)
        out.at(x, y) = 0xFFFFFF;
  }
  return out;
}

bool RecordMaskBlt(HDC dc, int x, int y, int w, int h, const Pixels32 *src, int sx, int sy,
                   const GdiBitmap &mask, int xMask, int yMask, DWORD rop) {
  DeviceContext *d = DcOf(dc);
  EmfRecorder *recorder = RecorderOf(dc);
  if (!d || !recorder)
    return false;
  // The bounds are taken from the destination rectangle only.
  RECT bounds = DeviceBounds(*d, x, y, w, h);
  RecordBuilder rec(EMR_MASKBLT);
  // The rop is stored whole, background byte included.
  rec.PutRect(bounds).PutLong(x).PutLong(y).PutLong(w).PutLong(h).Put32(rop);
  rec.PutLong(sx).PutLong(sy);
  // The DIBs start at offset 128 in this record.
  PutSourceAndMask(rec, 128, d->state.bkColor, src, &mask, xMask, yMask);
  recorder->Append(rec);
  recorder->GrowBounds(bounds);
  return true;
}

bool RecordPlgBlt(HDC dc, const POINT points[3], const Pixels32 &src, int sx, int sy, int sw,
                  int sh, const GdiBitmap *mask, int xMask, int yMask) {
  DeviceContext *d = DcOf(dc);
  EmfRecorder *recorder = RecorderOf(dc);
  if (!d || !recorder)
    return false;
  // Bounds of the parallelogram's four corners.
  const Affine &m = d->LogicalToDevice();
  // The fourth corner completes the parallelogram: p1 + p2 - p0.
  const double px[4] = {double(points[0].x), double(points[1].x), double(points[2].x),
                        double(points[1].x) + points[2].x - points[0].x};
  const double py[4] = {double(points[0].y), double(points[1].y), double(points[2].y),
                        double(points[1].y) + points[2].y - points[0].y};
  double xs[4], ys[4];
  for (int i = 0; i < 4; ++i)
    m.Apply(px[i], py[i], xs[i], ys[i]);
  // Inclusive device bounds, as in DeviceBounds.
  RECT bounds{RoundPixel(*std::min_element(xs, xs + 4)), RoundPixel(*std::min_element(ys, ys + 4)),
              RoundPixel(*std::max_element(xs, xs + 4)) - 1,
              RoundPixel(*std::max_element(ys, ys + 4)) - 1};
  RecordBuilder rec(EMR_PLGBLT);
  rec.PutRect(bounds);
  for (int i = 0; i < 3; ++i)
    rec.PutLong(points[i].x).PutLong(points[i].y);
  rec.PutLong(sx).PutLong(sy).PutLong(sw).PutLong(sh);
  // The DIBs start at offset 140 in this record.
  PutSourceAndMask(rec, 140, d->state.bkColor, &src, mask, xMask, yMask);
  recorder->Append(rec);
  recorder->GrowBounds(bounds);
  return true;
}

// Writes a bottom-up BI_RGB DIB: 32 bits with each pixel's top byte when keepAlpha is set, else 24
// bits.
void EncodeDib(const Pixels32 &px, bool keepAlpha, std::vector<BYTE> &info,
               std::vector<BYTE> &bits) {
  const int bpp = keepAlpha ? 32 : 24;
  const int stride = GdiBitmap::StrideFor(px.width, bpp);
  info.clear();
  Put(info, 40);
  Put(info, DWORD(px.width));
  Put(info, DWORD(px.height));
  Put(info, 1 | (DWORD(bpp) << 16));
  Put(info, BI_RGB);
  Put(info, DWORD(stride) * DWORD(px.height));
  for (int i = 0; i < 4; ++i)
    Put(info, 0);
  bits.assign(size_t(stride) * size_t(px.height), 0);
  for (int y = 0; y < px.height; ++y) {
    // Pixel row y goes to DIB row height - 1 - y; row padding stays zero.
    BYTE *row = bits.data() + size_t(px.height - 1 - y) * size_t(stride);
    for (int x = 0; x < px.width; ++x) {
      std::uint32_t p = px.at(x, y);
      BYTE *o = row + size_t(x) * size_t(bpp / 8);
      o[0] = BYTE(p);
      o[1] = BYTE(p >> 8);
      o[2] = BYTE(p >> 16);
      if (keepAlpha)
        o[3] = BYTE(p >> 24);
    }
  }
}

bool DrawOnDc(HDC dc, int x, int y, int w, int h, const Pixels32 *src, int sx, int sy, int sw,
              int sh, BlitOp op, bool useDcStretchMode) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return false;
  BlitSurface surface;
  // A DC with nothing to draw on reports success without drawing.
  if (!PrepareSurface(*d, surface))
    return true; // nothing to draw on (a fresh memory DC): GDI succeeds
  // Only ROP blits take the brush pattern.
  if (op.kind == BlitOp::Rop)
    PreparePattern(dc, *d, op);
  if (useDcStretchMode)
    op.stretchMode = d->state.stretchMode;
  const Affine &m = d->LogicalToDevice();
  // An axis-aligned mapping, or a blit without a source, maps the two corners and runs an
  // axis-aligned stretch.
  if ((m.m12 == 0 && m.m21 == 0) || !src) {
    double x0, y0, x1, y1;
    m.Apply(x, y, x0, y0);
    m.Apply(double(x) + w, double(y) + h, x1, y1);
    // A negative width or height mirrors: (x, w) covers x + w + 1 .. x.
    const long sx1 = w < 0 ? 1 : 0, sy1 = h < 0 ? 1 : 0;
    // Under identity, x = 10 and w = -4 give dx0 = 11 and dx1 = 7, a width of -4 covering device
    // columns 7..10.
    const long dx0 = RoundPixel(x0) + sx1, dy0 = RoundPixel(y0) + sy1;
    const long dx1 = RoundPixel(x1) + sx1, dy1 = RoundPixel(y1) + sy1;
    // Capping the coordinates at 2^30 keeps dx1 - dx0 and dy1 - dy0 within int.
    const long limit = 1L << 30;
    if (std::labs(dx0) > limit || std::labs(dy0) > limit || std::labs(dx1) > limit ||
        std::labs(dy1) > limit)
      return false;
    return StretchBlitDevice(surface, int(dx0), int(dy0), int(dx1 - dx0), int(dy1 - dy0), src, sx,
                             sy, sw, sh, op);
  }
  // Rotated or sheared mapping: source pixel (u, v) -> logical -> device.
  const double kx = double(w) / sw, ky = double(h) / sh;
  const double lx = x - sx * kx, ly = y - sy * ky;
  // a holds the device change per source column (a[0], a[1]) and per source row (a[2], a[3]), then
  // the device position of source (0, 0). src is non-null here because of the check above.
  const double a[6] = {kx * m.m11,
                       kx * m.m12,
                       ky * m.m21,
                       ky * m.m22,
                       lx * m.m11 + ly * m.m21 + m.dx,
                       lx * m.m12 + ly * m.m22 + m.dy};
  // A negative source extent is turned into its low corner and a positive size.
  int u0 = std::min(sx, sx + sw), v0 = std::min(sy, sy + sh);
  return AffineBlitDevice(surface, a, *src, u0, v0, std::abs(sw), std::abs(sh), op);
}

bool DrawParallelogramOnDc(HDC dc, const POINT points[3], const Pixels32 &src, int sx, int sy,
                           int sw, int sh, BlitOp op) {
  DeviceContext *d = DcOf(dc);
  // Zero source sizes are rejected because the sides below are divided by them.
  if (!d || sw == 0 || sh == 0)
    return false;
  BlitSurface surface;
  if (!PrepareSurface(*d, surface))
    return true;
  // Parallelogram blits always use the DC's stretch mode.
  op.stretchMode = d->state.stretchMode;
  const Affine &m = d->LogicalToDevice();
  double p[3][2];
  for (int i = 0; i < 3; ++i)
    m.Apply(points[i].x, points[i].y, p[i][0], p[i][1]);
  // Source (sx, sy) -> p0, (sx + sw, sy) -> p1, (sx, sy + sh) -> p2.
  const double ax = (p[1][0] - p[0][0]) / sw, ay = (p[1][1] - p[0][1]) / sw;
  const double bx = (p[2][0] - p[0][0]) / sh, by = (p[2][1] - p[0][1]) / sh;
  // The offsets place source (sx, sy) exactly at p0.
  const double a[6] = {ax, ay, bx, by, p[0][0] - ax * sx - bx * sy, p[0][1] - ay * sx - by * sy};
  return AffineBlitDevice(surface, a, src, sx, sy, sw, sh, op);
}

bool SourcePixels(HDC source, int x, int y, int w, int h, COLORREF monoFg, COLORREF monoBg,
                  Pixels32 &out, int &sx, int &sy, int &sw, int &sh) {
  DeviceContext *d = DcOf(source);
  if (!d)
    return false;
  GdiBitmap *bmp = GdiLookupAs<GdiBitmap>(d->state.bitmap, OBJ_BITMAP);
  if (!bmp)
    return false;
  // The rectangle is mapped with the source DC's own mapping.
  const Affine &m = d->LogicalToDevice();
  double x0, y0, x1, y1;
  m.Apply(x, y, x0, y0);
  m.Apply(double(x) + w, double(y) + h, x1, y1);
  // A negative width or height mirrors: (x, w) covers x + w + 1 .. x.
  const long mx = w < 0 ? 1 : 0, my = h < 0 ? 1 : 0;
  const long l = RoundPixel(x0) + mx, t = RoundPixel(y0) + my;
  const long r = RoundPixel(x1) + mx, b = RoundPixel(y1) + my;
  const long limit = 1L << 30;
  if (std::labs(l) > limit || std::labs(t) > limit || std::labs(r) > limit || std::labs(b) > limit)
    return false;
  POINT origin{0, 0};
  // The part is normalised before clamping, so mirrored rectangles clamp correctly.
  RECT part{LONG(std::min(l, r)), LONG(std::min(t, b)), LONG(std::max(l, r)), LONG(std::max(t, b))};
  out = ToPixels32Part(*bmp, part, origin, monoFg, monoBg);
  // sx and sy locate the unclamped start (l, t) inside out: l = -3 clamps to 0, leaving sx = -3.
  sx = int(l - origin.x);
  sy = int(t - origin.y);
  // The signed size keeps any mirroring for the draw step.
  sw = int(r - l);
  sh = int(b - t);
  return true;
}

bool RecordStretchBlt(HDC dc, DWORD type, int x, int y, int w, int h, const Pixels32 *src, int sx,
                      int sy, int sw, int sh, DWORD rop) {
  DeviceContext *d = DcOf(dc);
  EmfRecorder *recorder = RecorderOf(dc);
  if (!d || !recorder)
    return false;
  std::vector<BYTE> info, bits;
  if (src && src->width > 0 && src->height > 0)
    EncodeDib(*src, type == EMR_ALPHABLEND, info, bits);
  const bool stretch = type != EMR_BITBLT;
  // The stretch variants have 8 more fixed bytes, holding the source width and height.
  const DWORD fixed = stretch ? 108 : 100;
  RECT bounds = DeviceBounds(*d, x, y, w, h);
  RecordBuilder rec(type);
  rec.PutRect(bounds).PutLong(x).PutLong(y).PutLong(w).PutLong(h).Put32(rop);
  rec.PutLong(sx).PutLong(sy);
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  for (float f : identity)
    rec.PutFloat(f);
  rec.Put32(d->state.bkColor).Put32(DIB_RGB_COLORS);
  // Without a source, both offsets are written as 0.
  rec.Put32(info.empty() ? 0 : fixed).Put32(DWORD(info.size()));
  rec.Put32(info.empty() ? 0 : fixed + DWORD(info.size())).Put32(DWORD(bits.size()));
  // The source size is written after the offsets, still inside the fixed part, so the DIB starts
  // at fixed.
  if (stretch)
    rec.PutLong(sw).PutLong(sh);
  rec.Bytes(info.data(), info.size()).Bytes(bits.data(), bits.size());
  recorder->Append(rec);
  recorder->GrowBounds(bounds);
  return true;
}

bool RecordDibBlt(HDC dc, DWORD type, const LONG *fields, int fieldCount, const BYTE *info,
                  size_t infoSize, const BYTE *bits, size_t bitsSize, UINT usage, DWORD rop, int x,
                  int y, int w, int h) {
  DeviceContext *d = DcOf(dc);
  EmfRecorder *recorder = RecorderOf(dc);
  if (!d || !recorder)
    return false;
  RECT bounds = DeviceBounds(*d, x, y, w, h);
  // STRETCHDIBITS: xDest yDest xSrc ySrc cxSrc cySrc, offsets, usage, rop,
  // cxDest cyDest. SETDIBITSTODEVICE: xDest yDest xSrc ySrc cxSrc cySrc,
  // offsets, usage, iStartScan cScans.
  const DWORD fixed = type == EMR_STRETCHDIBITS ? 80 : 76;
  // The header is rounded up to 4 bytes, so 41 becomes 44, and the bits offset lands on a 4-byte
  // boundary.
  const DWORD infoPadded = DWORD((infoSize + 3) & ~size_t(3));
  RecordBuilder rec(type);
  rec.PutRect(bounds);
  // The first six fields are the destination and source positions and the source size.
  for (int i = 0; i < 6 && i < fieldCount; ++i)
    rec.PutLong(fields[i]);
  // The header sits at fixed and the bits at fixed plus the padded header size.
  rec.Put32(fixed).Put32(DWORD(infoSize)).Put32(fixed + infoPadded).Put32(DWORD(bitsSize));
  rec.Put32(usage);
  // fields[6] and fields[7] are the destination size for STRETCHDIBITS, and startScan and lines
  // for SETDIBITSTODEVICE.
  if (type == EMR_STRETCHDIBITS)
    rec.Put32(rop).PutLong(fields[6]).PutLong(fields[7]);
  else
    rec.PutLong(fields[6]).PutLong(fields[7]);
  // The bits offset written above assumes Pad brings the header to infoPadded bytes.
  rec.Bytes(info, infoSize).Pad().Bytes(bits, bitsSize);
  recorder->Append(rec);
  recorder->GrowBounds(bounds);
  return true;
}

} // namespace ql
