// The blit functions: BitBlt, StretchBlt, PatBlt, MaskBlt, PlgBlt,
// AlphaBlend, TransparentBlt, StretchDIBits and SetDIBitsToDevice. On a
// metafile DC they record instead of drawing.
#include "platform/base/WinError.h"
#include "platform/gdi/pixels/BlitDevice.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EmfFormat.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Source pixels plus the position (sx, sy) of the requested rectangle inside px, which can be
// negative after clamping, and its signed size (sw, sh).
struct Source {
  ql::Pixels32 px;
  int sx = 0, sy = 0, sw = 0, sh = 0;
};

// A 1-bit bitmap without a colour table counts as monochrome; a null pointer does not.
bool IsMono(const GdiBitmap *b) {
  return b && b->bitsPerPixel == 1 && b->colors.empty();
}

// Reads the source's pixels as the destination takes them: a monochrome
// source in the destination's text (0) and background (1) colours; on a
// monochrome destination, bits stay bits and colour sources turn white
// where they show the source DC's background colour.
bool ReadSource(HDC dest, HDC source, int x, int y, int w, int h, Source &out, ql::BlitOp &op) {
  // A null destination or source DC fails, so a null source HDC makes any blit that needs a source
  // fail.
  ql::DeviceContext *d = ql::DcOf(dest);
  ql::DeviceContext *s = ql::DcOf(source);
  if (!d || !s)
    return false;
  COLORREF fg = d->state.textColor, bg = d->state.bkColor;
  // A monochrome destination gets fixed black and white, and op records the colour that should
  // become white. That colour is white for a monochrome source and the source DC's background
  // colour otherwise.
  if (IsMono(ql::BlitTarget(dest))) {
    fg = 0x000000, bg = 0xFFFFFF;
    op.hasSourceBk = true;
    op.sourceBk =
        IsMono(GdiLookupAs<GdiBitmap>(s->state.bitmap, OBJ_BITMAP)) ? 0xFFFFFF : s->state.bkColor;
  }
  // The rectangle is in the source DC's logical units; SourcePixels maps it through that DC and
  // clamps it to the bitmap.
  return ql::SourcePixels(source, x, y, w, h, fg, bg, out.px, out.sx, out.sy, out.sw, out.sh);
}

bool Recording(HDC dc) {
  return ql::RecorderOf(dc) != nullptr;
}

// Every blit below that takes a source DC passes through here. It validates the destination, reads
// the source only when the operation needs it, and then either records with recordedRop, the
// caller's full value, or draws.
BOOL StretchFamily(DWORD type, HDC dest, int x, int y, int w, int h, HDC source, int xs, int ys,
                   int ws, int hs, ql::BlitOp op, DWORD recordedRop) {
  if (!ql::DcOf(dest)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const BYTE rop3 = ql::Rop3Index(op.rop);
  // Alpha and transparent blits always read the source; ROP blits read it only when the ROP refers
  // to it.
  const bool needSource = op.kind != ql::BlitOp::Rop || ql::RopUsesSource(rop3);
  Source src;
  if (needSource && !ReadSource(dest, source, xs, ys, ws, hs, src, op)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // On a recording DC nothing is drawn; the source pixels already read are stored in the record.
  if (Recording(dest))
    return ql::RecordStretchBlt(dest, type, x, y, w, h, needSource ? &src.px : nullptr, src.sx,
                                src.sy, src.sw, src.sh, recordedRop);
  // The last argument is true for ROP blits, so the DC's stretch mode replaces op.stretchMode;
  // alpha and transparent blits keep COLORONCOLOR.
  return ql::DrawOnDc(dest, x, y, w, h, needSource ? &src.px : nullptr, src.sx, src.sy, src.sw,
                      src.sh, op, op.kind == ql::BlitOp::Rop);
}

// DIB_PAL_COLORS resolves through the DC's selected palette.
bool ParseInfo(HDC dc, const BITMAPINFO *info, UINT usage, ql::DibInfo &out) {
  ql::DeviceContext *d = ql::DcOf(dc);
  if (!d || !info)
    return false;
  // BitmapInfoSize decides how many header and table bytes are parsed, depending on usage.
  return ql::ParseDibInfo(reinterpret_cast<const BYTE *>(info), ql::BitmapInfoSize(info, usage),
                          usage, ql::SelectedPalette(*d), out);
}

// RLE data has no fixed row size, so its length comes from biSizeImage. Uncompressed data is the
// stride times the number of rows.
size_t BitsSize(const ql::DibInfo &info, const BITMAPINFO *bmi, UINT lines) {
  if (info.compression == BI_RLE4 || info.compression == BI_RLE8)
    return bmi->bmiHeader.biSizeImage;
  return info.stride() * lines;
}

size_t InfoBytes(const ql::DibInfo &info) {
  return info.infoBytes;
}

} // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
            DWORD rop) {
  // Only the low three bytes name the ROP. TryDirectCopy may decline, in which case the general
  // path below runs.
  if ((rop & 0x00FFFFFFu) == SRCCOPY &&
      ql::TryDirectCopy(dest, x, y, width, height, source, xSrc, ySrc))
    return TRUE;
  ql::BlitOp op;
  op.rop = rop & 0x00FFFFFFu;
  op.stretchMode = COLORONCOLOR;
  // The rop with its high byte is passed on for recording; the masked value drives drawing.
  return StretchFamily(EMR_BITBLT, dest, x, y, width, height, source, xSrc, ySrc, width, height, op,
                       rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop) {
  ql::BlitOp op;
  op.rop = rop & 0x00FFFFFFu;
  return StretchFamily(EMR_STRETCHBLT, dest, x, y, width, height, source, xSrc, ySrc, widthSrc,
                       heightSrc, op, rop);
}

// Rejects any ROP that reads a source. With a null source, StretchFamily never calls ReadSource.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (ql::RopUsesSource(ql::Rop3Index(rop))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return BitBlt(dc, x, y, width, height, nullptr, 0, 0, rop);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                int widthSrc, int heightSrc, BLENDFUNCTION blend) {
  // Negative sizes are rejected here, while BitBlt and StretchBlt accept them as mirroring.
  if (width < 0 || height < 0 || widthSrc < 0 || heightSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ql::BlitOp op;
  op.kind = ql::BlitOp::Alpha;
  op.blend = blend;
  op.stretchMode = COLORONCOLOR;
  // The four BLENDFUNCTION bytes are packed low to high in field order and recorded in the rop
  // slot. BlendOp 0, flags 0, constant alpha 255 and format 1 give 0x01FF0000.
  DWORD packed = DWORD(blend.BlendOp) | (DWORD(blend.BlendFlags) << 8) |
                 (DWORD(blend.SourceConstantAlpha) << 16) | (DWORD(blend.AlphaFormat) << 24);
  return StretchFamily(EMR_ALPHABLEND, dest, x, y, width, height, source, xSrc, ySrc, widthSrc,
                       heightSrc, op, packed);
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                    int widthSrc, int heightSrc, UINT transparent) {
  if (width < 0 || height < 0 || widthSrc < 0 || heightSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ql::BlitOp op;
  op.kind = ql::BlitOp::Transparent;
  // The key is converted to the same pixel form as the source pixels, while the raw value is what
  // gets recorded.
  op.transparentKey = ql::ColorToPixel(transparent);
  op.stretchMode = COLORONCOLOR;
  return StretchFamily(EMR_TRANSPARENTBLT, dest, x, y, width, height, source, xSrc, ySrc, widthSrc,
                       heightSrc, op, transparent);
}

BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
             HBITMAP mask, int xMask, int yMask, DWORD rop) {
  // Without a mask the call is a BitBlt with the foreground ROP in the low three bytes.
  if (!mask)
    return BitBlt(dest, x, y, width, height, source, xSrc, ySrc, rop & 0x00FFFFFFu);
  GdiBitmap *maskBitmap = GdiLookupAs<GdiBitmap>(mask, OBJ_BITMAP);
  // The mask must be a 1-bit bitmap, and the destination must be a DC.
  if (!maskBitmap || maskBitmap->bitsPerPixel != 1 || !ql::DcOf(dest)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Mask bit 1 selects the foreground operation (the low three bytes),
  // 0 the background one (the high byte), pixel by pixel.
  ql::BlitOp op;
  op.rop = rop;
  op.stretchMode = COLORONCOLOR;
  // The source is needed when either the foreground ROP or the background ROP in the high byte
  // reads it.
  const bool needSource =
      ql::RopUsesSource(ql::Rop3Index(rop)) || ql::RopUsesSource(BYTE((rop >> 24) & 0xFF));
  Source src;
  if (needSource) {
    if (!ReadSource(dest, source, xSrc, ySrc, width, height, src, op)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  } else {
    // No source is read: the mask lines up with the destination.
    if ((long long)std::abs(width) * std::abs(height) > ql::kMaxDibPixels) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    src.px.width = std::abs(width), src.px.height = std::abs(height);
    src.px.px.assign(size_t(src.px.width) * size_t(src.px.height), 0);
    // sw and sh keep their signs, so a negative destination size mirrors the same way as with a
    // real source.
    src.sw = width, src.sh = height;
  }
  if (Recording(dest))
    return ql::RecordMaskBlt(dest, x, y, width, height, needSource ? &src.px : nullptr, src.sx,
                             src.sy, *maskBitmap, xMask, yMask, rop);
  ql::Pixels32 maskPixels = ql::MaskPixels(*maskBitmap);
  op.mask = &maskPixels;
  // Subtracting the source offset makes source pixel (sx, sy) meet mask pixel (xMask, yMask). If
  // the source started 3 pixels left of its bitmap, sx is -3 and px column 0 reads mask column
  // xMask + 3.
  op.maskOrigin = POINT{xMask - src.sx, yMask - src.sy};
  // false keeps COLORONCOLOR instead of the DC's stretch mode.
  return ql::DrawOnDc(dest, x, y, width, height, &src.px, src.sx, src.sy, src.sw, src.sh, op,
                      false);
}

BOOL PlgBlt(HDC dest, const POINT *points, HDC source, int xSrc, int ySrc, int width, int height,
            HBITMAP mask, int xMask, int yMask) {
  // points must hold three corners, and a null pointer is rejected.
  if (!points || !ql::DcOf(dest)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GdiBitmap *maskBitmap = mask ? GdiLookupAs<GdiBitmap>(mask, OBJ_BITMAP) : nullptr;
  // A mask is optional, but when one is given it must be a 1-bit bitmap.
  if (mask && (!maskBitmap || maskBitmap->bitsPerPixel != 1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ql::BlitOp op;
  Source src;
  if (!ReadSource(dest, source, xSrc, ySrc, width, height, src, op)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Recording(dest))
    return ql::RecordPlgBlt(dest, points, src.px, src.sx, src.sy, src.sw, src.sh, maskBitmap, xMask,
                            yMask);
  // The mask keeps the destination where its bits are 0.
  ql::Pixels32 maskPixels;
  if (maskBitmap) {
    maskPixels = ql::MaskPixels(*maskBitmap);
    op.mask = &maskPixels;
    // The mask origin is shifted by the source offset in the same way as in MaskBlt.
    op.maskOrigin = POINT{xMask - src.sx, yMask - src.sy};
    op.rop = MAKEROP4(SRCCOPY, 0x00AA0029u);
  }
  return ql::DrawParallelogramOnDc(dest, points, src.px, src.sx, src.sy, src.sw, src.sh, op);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int widthDest, int heightDest, int xSrc, int ySrc,
                  int widthSrc, int heightSrc, const void *bits, const BITMAPINFO *info, UINT usage,
                  DWORD rop) {
  ql::DibInfo di;
  // Fails when the DC or the header is missing or ParseDibInfo rejects the header.
  if (!ParseInfo(dc, info, usage, di)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The size covers the whole image at its full height.
  const size_t bitsSize = BitsSize(di, info, UINT(di.height));
  const bool needSource = ql::RopUsesSource(ql::Rop3Index(rop));
  // Recording happens before any bits are decoded. The fields follow the record layout, with the
  // source size before the destination size, and null bits record an empty bits block.
  if (Recording(dc)) {
    const LONG fields[8] = {xDest, yDest, xSrc, ySrc, widthSrc, heightSrc, widthDest, heightDest};
    ql::RecordDibBlt(dc, EMR_STRETCHDIBITS, fields, 8, reinterpret_cast<const BYTE *>(info),
                     InfoBytes(di), static_cast<const BYTE *>(bits), bits ? bitsSize : 0, usage,
                     rop, xDest, yDest, widthDest, heightDest);
    return di.height;
  }
  ql::Pixels32 px;
  // A ROP that does not read the source draws without bits; otherwise missing or undecodable bits
  // return 0.
  if (needSource && (!bits || !ql::DecodeDib(di, static_cast<const BYTE *>(bits), bitsSize, px)))
    return 0;
  // Bottom-up DIBs count ySrc from the bottom row.
  const int top = di.topDown ? ySrc : di.height - ySrc - heightSrc;
  ql::BlitOp op;
  op.rop = rop & 0x00FFFFFFu;
  if (!ql::DrawOnDc(dc, xDest, yDest, widthDest, heightDest, needSource ? &px : nullptr, xSrc, top,
                    widthSrc, heightSrc, op))
    return 0;
  // Success returns the image's scan count, both here and when recording.
  return di.height;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info,
                      UINT usage) {
  ql::DibInfo di;
  // width and height must fit in an int, because they are passed on as int.
  if (!ParseInfo(dc, info, usage, di) || !bits || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A start scan past the image, or zero lines, draws nothing and returns 0 without setting an
  // error.
  if (startScan >= UINT(di.height) || lines == 0)
    return 0;
  lines = std::min<UINT>(lines, UINT(di.height) - startScan);
  if (Recording(dc)) {
    const LONG fields[8] = {xDest,        yDest,           xSrc,       ySrc, LONG(width),
                            LONG(height), LONG(startScan), LONG(lines)};
    ql::RecordDibBlt(dc, EMR_SETDIBITSTODEVICE, fields, 8, reinterpret_cast<const BYTE *>(info),
                     InfoBytes(di), static_cast<const BYTE *>(bits), BitsSize(di, info, lines),
                     usage, 0, xDest, yDest, int(width), int(height));
    return int(lines);
  }
  // The bits hold scans startScan .. startScan + lines - 1 counted from
  // the bottom: decode them as a DIB of that many rows.
  ql::DibInfo chunk = di;
  chunk.height = int(lines);
  ql::Pixels32 px;
  if (!ql::DecodeDib(chunk, static_cast<const BYTE *>(bits), BitsSize(chunk, info, lines), px))
    return 0;
  const int top =
      di.topDown ? ySrc - int(startScan) : int(lines) - (ySrc - int(startScan)) - int(height);
  ql::BlitOp op;
  op.stretchMode = COLORONCOLOR;
  // Source and destination sizes are equal, so nothing is stretched, and the DC's stretch mode is
  // not used.
  if (!ql::DrawOnDc(dc, xDest, yDest, int(width), int(height), &px, xSrc, top, int(width),
                    int(height), op, false))
    return 0;
  return int(lines);
}
