#pragma once
// What the blit functions and the bitmap-record player share: drawing
// decoded pixels onto a DC through its mapping, clip and brush, and
// recording blits on metafile DCs.
#include "platform/gdi/GdiBitmaps.h"

namespace ql {

class DeviceContext;

// Draws src (sx, sy, sw, sh; src null for source-less ROPs) onto the
// logical rectangle (x, y, w, h) of dc. Fills in the DC's brush pattern
// and stretch mode unless op.stretchMode is set to a value >= 0 by caller
// (pass -1 to take the DC's).
bool DrawOnDc(HDC dc, int x, int y, int w, int h, const Pixels32 *src, int sx, int sy, int sw,
              int sh, BlitOp op, bool useDcStretchMode = true);
// Draws src onto the logical parallelogram points[0] (top-left),
// points[1] (top-right), points[2] (bottom-left).
bool DrawParallelogramOnDc(HDC dc, const POINT points[3], const Pixels32 &src, int sx, int sy,
                           int sw, int sh, BlitOp op);

// The pixels a source DC shows in its logical rectangle, cut to its
// bitmap; sx..sh come back relative to the pixels returned.
bool SourcePixels(HDC source, int x, int y, int w, int h, COLORREF monoFg, COLORREF monoBg,
                  Pixels32 &out, int &sx, int &sy, int &sw, int &sh);

// Records a blit of the EMR_BITBLT family (BITBLT, STRETCHBLT,
// ALPHABLEND, TRANSPARENTBLT) on a metafile DC; src null for source-less.
bool RecordStretchBlt(HDC dc, DWORD type, int x, int y, int w, int h, const Pixels32 *src, int sx,
                      int sy, int sw, int sh, DWORD rop);
// Records EMR_MASKBLT: src null when neither operation reads a source;
// the whole monochrome mask travels as a 1-bit DIB.
bool RecordMaskBlt(HDC dc, int x, int y, int w, int h, const Pixels32 *src, int sx, int sy,
                   const GdiBitmap &mask, int xMask, int yMask, DWORD rop);
// Records EMR_PLGBLT (mask null for none).
bool RecordPlgBlt(HDC dc, const POINT points[3], const Pixels32 &src, int sx, int sy, int sw,
                  int sh, const GdiBitmap *mask, int xMask, int yMask);
// A monochrome bitmap's bits as mask pixels: 1 -> white (foreground), 0 -> black.
Pixels32 MaskPixels(const GdiBitmap &mask);
// The bitmap blits draw on: the one selected in a memory DC, of any
// format the blit engine writes (1, 4, 8, 16, 24, 32 bits); nullptr for
// none or the shared stock bitmap of a fresh memory DC.
GdiBitmap *BlitTarget(HDC dc);
GdiBitmap *BlitTarget(DeviceContext &dc);
// BitBlt SRCCOPY done by copying rows, when both DCs are memory DCs with
// plain 24/32-bit bitmaps, unmapped, the destination unclipped and the
// source rectangle inside its bitmap; false: take the general road.
bool TryDirectCopy(HDC dest, int x, int y, int w, int h, HDC source, int xs, int ys);
// Records EMR_STRETCHDIBITS or EMR_SETDIBITSTODEVICE with the caller's DIB.
// (x, y, w, h): the logical rectangle drawn on, for the record's bounds.
bool RecordDibBlt(HDC dc, DWORD type, const LONG *fields, int fieldCount, const BYTE *info,
                  size_t infoSize, const BYTE *bits, size_t bitsSize, UINT usage, DWORD rop, int x,
                  int y, int w, int h);

// A packed DIB (BITMAPINFOHEADER + bits) of pixels: 24 bits, or 32 when
// keepAlpha; rows bottom-up.
void EncodeDib(const Pixels32 &px, bool keepAlpha, std::vector<BYTE> &info,
               std::vector<BYTE> &bits);

} // namespace ql
