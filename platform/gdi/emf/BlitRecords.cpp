// Playing the bitmap records of an enhanced metafile. Each record carries
// its DIBs at offsets inside itself; every offset, size and count is
// checked against the record before anything is read.
#include "platform/gdi/pixels/BlitDevice.h"
#include "platform/base/ByteView.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EmfFormat.h"

#include <cmath>
#include <cstdlib>

namespace ql {
namespace {

// A record's fields, read through the bounds-checked view, and the DIBs
// it carries.
class RecordReader : public ByteView {
public:
  RecordReader(const BYTE *data, DWORD size) : ByteView(data, size) {}
  // A DIB stored in the record: header at offBmi (cbBmi bytes), bits at
  // offBits (cbBits bytes), both wholly inside the record.
  bool Dib(size_t fieldAt, UINT usage, const GdiPalette *palette, Pixels32 &out, DibInfo &info,
           LONG scans = 0) const {
    const DWORD offBmi = U32(fieldAt), cbBmi = U32(fieldAt + 4);
    const DWORD offBits = U32(fieldAt + 8), cbBits = U32(fieldAt + 12);
    const BYTE *bmi = At(offBmi, cbBmi), *bits = At(offBits, cbBits);
    if (cbBmi < 12 || !bmi || !bits || offBmi < 8 || offBits < 8)
      return false;
    if (!ParseDibInfo(bmi, cbBmi, usage, palette, info))
      return false;
    if (scans > 0 && scans < info.height)
      info.height = scans; // a band of the picture
    return DecodeDib(info, bits, cbBits, out);
  }
  bool HasDib(size_t fieldAt) const { return U32(fieldAt + 4) != 0; }
};

// Source rectangle through the record's source transform (scale and
// offset; GDI records identity or a pure scale here).
bool SourceRect(const RecordReader &r, size_t xformAt, LONG x, LONG y, LONG w, LONG h, int &sx,
                int &sy, int &sw, int &sh) {
  const double m11 = r.F32(xformAt), m22 = r.F32(xformAt + 12);
  const double dx = r.F32(xformAt + 16), dy = r.F32(xformAt + 20);
  const double v[4] = {x * m11 + dx, y * m22 + dy, w * m11, h * m22};
  for (double d : v)
    if (!std::isfinite(d) || std::fabs(d) > double(1 << 30))
      return false;
  sx = int(RoundPixel(v[0]));
  sy = int(RoundPixel(v[1]));
  sw = int(RoundPixel(v[2]));
  sh = int(RoundPixel(v[3]));
  return true;
}

bool Recording(HDC dc) {
  return RecorderOf(dc) != nullptr;
}

// A mask's pixels as the monochrome bitmap the mask recorders take:
// white (foreground) is 1.
void MonoOf(const Pixels32 &mask, GdiBitmap &mono) {
  if (!AllocateBitmap(mono, mask.width, mask.height, 1))
    return;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      WritePixel(mono, x, y, mask.at(x, y));
}

const GdiPalette *PaletteOfDc(HDC dc) {
  DeviceContext *d = DcOf(dc);
  return d ? SelectedPalette(*d) : nullptr;
}

bool PlayStretchFamily(HDC dc, DWORD type, const RecordReader &r) {
  const bool stretch = type != EMR_BITBLT;
  if (!r.Has(0, stretch ? 108 : 100))
    return false;
  const LONG x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
  const DWORD rop = r.U32(40);
  const LONG cxSrc = stretch ? r.I32(100) : cx, cySrc = stretch ? r.I32(104) : cy;
  int sx, sy, sw, sh;
  if (!SourceRect(r, 52, r.I32(44), r.I32(48), cxSrc, cySrc, sx, sy, sw, sh))
    return false;
  BlitOp op;
  if (type == EMR_ALPHABLEND) {
    op.kind = BlitOp::Alpha;
    op.blend = BLENDFUNCTION{BYTE(rop), BYTE(rop >> 8), BYTE(rop >> 16), BYTE(rop >> 24)};
  } else if (type == EMR_TRANSPARENTBLT) {
    op.kind = BlitOp::Transparent;
    op.transparentKey = ColorToPixel(rop);
  } else {
    op.rop = rop & 0x00FFFFFFu;
  }
  op.hasSourceBk = true;
  op.sourceBk = r.U32(76);
  const bool dcMode = op.kind == BlitOp::Rop && type != EMR_BITBLT;
  if (op.kind != BlitOp::Rop)
    op.stretchMode = COLORONCOLOR;
  if (!r.HasDib(84)) {
    if (op.kind != BlitOp::Rop || RopUsesSource(Rop3Index(op.rop)))
      return false;
    if (Recording(dc))
      return RecordStretchBlt(dc, type, x, y, cx, cy, nullptr, 0, 0, 0, 0, rop);
    return DrawOnDc(dc, x, y, cx, cy, nullptr, 0, 0, 0, 0, op, false);
  }
  Pixels32 px;
  DibInfo info;
  if (!r.Dib(84, r.U32(80), PaletteOfDc(dc), px, info))
    return false;
  // Played onto a metafile or printer DC, a record is recorded again.
  if (Recording(dc))
    return RecordStretchBlt(dc, type, x, y, cx, cy, &px, sx, sy, sw, sh, rop);
  return DrawOnDc(dc, x, y, cx, cy, &px, sx, sy, sw, sh, op, dcMode);
}

bool PlayMaskBlt(HDC dc, const RecordReader &r) {
  if (!r.Has(0, 128))
    return false;
  const LONG x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
  BlitOp op;
  op.rop = r.U32(40);
  op.stretchMode = COLORONCOLOR;
  op.hasSourceBk = true;
  op.sourceBk = r.U32(76);
  const bool needSource =
      RopUsesSource(Rop3Index(op.rop)) || RopUsesSource(BYTE((op.rop >> 24) & 0xFF));
  int sx = 0, sy = 0, sw = cx, sh = cy;
  Pixels32 px, mask;
  DibInfo info, maskInfo;
  if (r.HasDib(84)) {
    if (!SourceRect(r, 52, r.I32(44), r.I32(48), cx, cy, sx, sy, sw, sh) ||
        !r.Dib(84, r.U32(80), PaletteOfDc(dc), px, info))
      return false;
  } else if (needSource || !r.HasDib(112) || (long long)std::labs(cx) * std::labs(cy) > (1 << 22)) {
    return false; // a source-less blit larger than 4 Mpixels from a file is refused
  } else {
    // Nothing is read from a source: the mask lines up with the destination.
    px.width = int(std::labs(cx)), px.height = int(std::labs(cy));
    px.px.assign(size_t(px.width) * size_t(px.height), 0);
  }
  if (r.HasDib(112)) {
    if (!r.Dib(112, r.U32(108), PaletteOfDc(dc), mask, maskInfo))
      return false;
    op.mask = &mask;
    op.maskOrigin = POINT{r.I32(100) - sx, r.I32(104) - sy};
  } else {
    op.rop &= 0x00FFFFFFu;
    if (px.px.empty())
      return false;
  }
  if (Recording(dc) && op.mask) {
    GdiBitmap mono;
    MonoOf(mask, mono);
    return RecordMaskBlt(dc, x, y, cx, cy, r.HasDib(84) ? &px : nullptr, sx, sy, mono, r.I32(100),
                         r.I32(104), op.rop);
  }
  if (Recording(dc))
    return RecordStretchBlt(dc, EMR_BITBLT, x, y, cx, cy, &px, sx, sy, sw, sh, op.rop);
  return DrawOnDc(dc, x, y, cx, cy, &px, sx, sy, sw, sh, op, false);
}

bool PlayPlgBlt(HDC dc, const RecordReader &r) {
  if (!r.Has(0, 140) || !r.HasDib(96))
    return false;
  POINT points[3];
  for (int i = 0; i < 3; ++i)
    points[i] = POINT{r.I32(24 + 8 * size_t(i)), r.I32(28 + 8 * size_t(i))};
  int sx, sy, sw, sh;
  if (!SourceRect(r, 64, r.I32(48), r.I32(52), r.I32(56), r.I32(60), sx, sy, sw, sh) || sw <= 0 ||
      sh <= 0)
    return false;
  Pixels32 px, mask;
  DibInfo info, maskInfo;
  if (!r.Dib(96, r.U32(92), PaletteOfDc(dc), px, info))
    return false;
  BlitOp op;
  op.hasSourceBk = true;
  op.sourceBk = r.U32(88);
  if (r.HasDib(124)) {
    if (!r.Dib(124, r.U32(120), PaletteOfDc(dc), mask, maskInfo))
      return false;
    op.mask = &mask;
    op.maskOrigin = POINT{r.I32(112) - sx, r.I32(116) - sy};
    op.rop = MAKEROP4(SRCCOPY, 0x00AA0029u);
  }
  if (Recording(dc)) {
    GdiBitmap mono;
    MonoOf(mask, mono);
    return RecordPlgBlt(dc, points, px, sx, sy, sw, sh, op.mask ? &mono : nullptr, r.I32(112),
                        r.I32(116));
  }
  return DrawParallelogramOnDc(dc, points, px, sx, sy, sw, sh, op);
}

// Records a STRETCHDIBITS or SETDIBITSTODEVICE record again with its own
// DIB (checked by the caller; info null for none).
bool RecordDibAgain(HDC dc, DWORD type, const RecordReader &r, const DibInfo *info) {
  const bool stretch = type == EMR_STRETCHDIBITS;
  const LONG x = r.I32(24), y = r.I32(28);
  const LONG cxSrc = r.I32(40), cySrc = r.I32(44);
  const LONG last[2] = {r.I32(stretch ? 72 : 68), r.I32(stretch ? 76 : 72)};
  const LONG fields[8] = {x, y, r.I32(32), r.I32(36), cxSrc, cySrc, last[0], last[1]};
  const LONG w = stretch ? last[0] : cxSrc, h = stretch ? last[1] : cySrc;
  const BYTE *bmi = info ? r.At(r.U32(48), r.U32(52)) : nullptr;
  const BYTE *bits = info ? r.At(r.U32(56), r.U32(60)) : nullptr;
  return RecordDibBlt(dc, type, fields, 8, bmi, info ? r.U32(52) : 0, bits, info ? r.U32(60) : 0,
                      r.U32(64), stretch ? r.U32(68) : 0, x, y, w, h);
}

bool PlayDibRecord(HDC dc, DWORD type, const RecordReader &r) {
  const bool stretch = type == EMR_STRETCHDIBITS;
  if (!r.Has(0, stretch ? 80 : 76))
    return false;
  const LONG x = r.I32(24), y = r.I32(28), xSrc = r.I32(32), ySrc = r.I32(36);
  const LONG cxSrc = r.I32(40), cySrc = r.I32(44);
  const DWORD rop = stretch ? r.U32(68) : SRCCOPY;
  const LONG cxDest = stretch ? r.I32(72) : cxSrc, cyDest = stretch ? r.I32(76) : cySrc;
  BlitOp op;
  op.rop = rop & 0x00FFFFFFu;
  if (!r.HasDib(48)) {
    if (RopUsesSource(Rop3Index(op.rop)))
      return false;
    if (Recording(dc))
      return RecordDibAgain(dc, type, r, nullptr);
    return DrawOnDc(dc, x, y, cxDest, cyDest, nullptr, 0, 0, 0, 0, op);
  }
  // Bottom-up DIBs count the source's y from their bottom row; the
  // records of a banded SETDIBITSTODEVICE hold cScans rows from iStartScan.
  const LONG yBase = stretch ? 0 : r.I32(68), scans = stretch ? 0 : r.I32(72);
  if (!stretch && (yBase < 0 || scans <= 0))
    return false;
  Pixels32 px;
  DibInfo info;
  if (!r.Dib(48, r.U32(64), PaletteOfDc(dc), px, info, scans))
    return false;
  if (Recording(dc)) // the DIB travels as it is, now that it is known to be sound
    return RecordDibAgain(dc, type, r, &info);
  const LONG height = info.height;
  const long long top = info.topDown ? (long long)ySrc - yBase
                                     : (long long)height - ((long long)ySrc - yBase) - cySrc;
  if (std::llabs(top) > (1LL << 30))
    return false;
  if (!stretch)
    op.stretchMode = COLORONCOLOR;
  return DrawOnDc(dc, x, y, cxDest, cyDest, &px, xSrc, int(top), cxSrc, cySrc, op, stretch);
}

} // namespace

BOOL PlayBitmapRecord(HDC dc, const BYTE *record, DWORD size) {
  if (!record || size < 8 || !DcOf(dc))
    return FALSE;
  RecordReader r(record, size);
  const DWORD type = r.U32(0);
  switch (type) {
  case EMR_BITBLT:
  case EMR_STRETCHBLT:
  case EMR_ALPHABLEND:
  case EMR_TRANSPARENTBLT:
    return PlayStretchFamily(dc, type, r);
  case EMR_MASKBLT:
    return PlayMaskBlt(dc, r);
  case EMR_PLGBLT:
    return PlayPlgBlt(dc, r);
  case EMR_SETDIBITSTODEVICE:
  case EMR_STRETCHDIBITS:
    return PlayDibRecord(dc, type, r);
  default:
    return FALSE;
  }
}

BOOL PlayBitmapRecord(HDC dc, DWORD type, const BYTE *record, DWORD size) {
  if (!record || size < 8 || RecordReader(record, size).U32(0) != type)
    return FALSE;
  return PlayBitmapRecord(dc, record, size);
}

} // namespace ql
