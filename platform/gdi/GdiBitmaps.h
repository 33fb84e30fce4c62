#pragma once
// Bitmaps, device-independent bitmaps, raster operations, stretching,
// blits and palettes. The engine half (namespace ql) works on GdiBitmap
// pixels directly; the Windows-named functions below go through a DC's
// mapping, clip, brush and palette.
#include "platform/gdi/dc/GdiObject.h"
#include "platform/gdi/WinGdiTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- constants and structures not in WinGdiTypes.h -------------------------
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
#define CBM_INIT 0x04
#define GDI_ERROR 0xFFFFFFFFu
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
#define NOMIRRORBITMAP 0x80000000u
#define CAPTUREBLT 0x40000000u
#define BI_CMYK 11
#define PALETTEINDEX(i) (0x01000000u | (DWORD)(WORD)(i))
#define PALETTERGB(r, g, b) (0x02000000u | RGB(r, g, b))
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000u) | (fore))

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};

namespace ql {

// Largest bitmap we agree to allocate, in bytes of pixel storage; every
// size that comes from a file or record is checked against it first.
constexpr long long kMaxBitmapBytes = 1LL << 30;
// Largest decoded picture from a DIB (pixels); a record cannot ask for more.
constexpr long long kMaxDibPixels = 1LL << 26;

// Pixels as 0xAARRGGBB words (the B,G,R,A byte order of a 32-bit DIB),
// rows top-down. The blit engine reads every source through this form.
// resize leaves new pixels unset: every caller writes them all.
struct Pixels32 {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t, UninitializedPixelAllocator<std::uint32_t>> px;
  bool hasAlpha = false;             // the top byte is a real alpha (32-bit source)
  std::vector<std::uint8_t> defined; // empty, or 0 for pixels an RLE stream skipped
  bool isDefined(int x, int y) const {
    return defined.empty() || defined[size_t(y) * size_t(width) + size_t(x)] != 0;
  }
  std::uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
  std::uint32_t &at(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

inline std::uint32_t ColorToPixel(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF PixelToColor(std::uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// ---- DIB headers and decoding ------------------------------------------------
// A BITMAPINFO (info header or core header, masks, colour table) checked
// against the bytes it came in.
struct DibInfo {
  DWORD headerSize = 0;
  int width = 0;
  int height = 0; // absolute
  bool topDown = false;
  int bitCount = 0;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};
  DWORD alphaMask = 0;
  std::vector<RGBQUAD> colors; // resolved colour table (<= 8 bits), padded to 1 << bitCount
  size_t colorsUsed = 0;       // entries the table really holds
  size_t infoBytes = 0;        // header + masks + table as stored
  size_t stride() const { return size_t(GdiBitmap::StrideFor(width, bitCount)); }
  size_t imageBytes() const { return stride() * size_t(height); }
};

// Parses the BITMAPINFO at info. usage DIB_PAL_COLORS takes 16-bit indices
// into palette (the DC's selected one; missing entries read as black).
// False for anything malformed: unknown header size, zero or negative
// sizes beyond the limits, bad bit counts, compression not matching the
// bit count, a colour table past infoSize.
bool ParseDibInfo(const BYTE *info, size_t infoSize, UINT usage, const GdiPalette *palette,
                  DibInfo &out);
// Decodes rows of bits (RGB, BITFIELDS, RLE4, RLE8) into out, top-down.
// Uncompressed bits must hold every row; RLE streams may end early (the
// rest, like pixels skipped by a delta, stays undefined and is not drawn).
bool DecodeDib(const DibInfo &info, const BYTE *bits, size_t bitsSize, Pixels32 &out);
// Decodes into a GdiBitmap of the DIB's own format (indices stay indices,
// RLE becomes 8 or 4 bits per pixel, 16/32-bit keep their masks).
bool DecodeDibNative(const DibInfo &info, const BYTE *bits, size_t bitsSize, GdiBitmap &out);
// Bytes of a caller's BITMAPINFO as its header describes them (header,
// masks, colour table); 0 for a header size that is not known.
size_t BitmapInfoSize(const BITMAPINFO *info, UINT usage);

// ---- bitmap storage --------------------------------------------------------
// Sizes a bitmap's storage (contents zeroed); false when too large.
bool AllocateBitmap(GdiBitmap &bmp, int width, int height, int bitsPerPixel, BYTE fill = 0);
// 24- or 32-bit rows in the plain B,G,R(,X) layout (no colour masks).
bool IsPlainDirect(const GdiBitmap &b);
// Copies a w x h rectangle between plain direct bitmaps, as pixels read
// and written one by one would (32 to 24 drops X, 24 to 32 writes X = 0).
// The rectangle must lie inside both.
void CopyDirectRect(const GdiBitmap &src, int sx, int sy, GdiBitmap &out, int dx, int dy, int w,
                    int h);
// Colour of one pixel; mono bitmaps without a table read 0 as fg, 1 as bg.
std::uint32_t ReadPixel(const GdiBitmap &bmp, int x, int y, COLORREF monoFg = 0,
                        COLORREF monoBg = 0xFFFFFF);
// Index or colour stored for a pixel colour: nearest table entry for
// indexed bitmaps, packed value for 16 bits.
void WritePixel(GdiBitmap &bmp, int x, int y, std::uint32_t pixel);
// A bitmap as pixels; alpha of 32-bit pixels kept.
Pixels32 ToPixels32(const GdiBitmap &bmp, COLORREF monoFg = 0, COLORREF monoBg = 0xFFFFFF);
// Only the part of a bitmap inside part (clipped to the bitmap), at its
// own size; origin receives the part's top-left corner.
Pixels32 ToPixels32Part(const GdiBitmap &bmp, RECT part, POINT &origin, COLORREF monoFg = 0,
                        COLORREF monoBg = 0xFFFFFF);
// Index of the table entry nearest to a colour (exact match first).
int NearestColorIndex(const std::vector<RGBQUAD> &colors, std::uint32_t pixel);
// A copy of a bitmap converted to bitsPerPixel (1, 4, 8, 16, 24, 32);
// indexed targets use table (or a halftone table when table is empty).
bool ConvertBitmap(const GdiBitmap &src, int bitsPerPixel, const std::vector<RGBQUAD> &table,
                   GdiBitmap &out);

// ---- raster operations --------------------------------------------------------
// The ternary raster operation rop3 (the index byte of a ROP code) applied
// bitwise to destination, source and pattern.
std::uint32_t Rop3(BYTE rop3, std::uint32_t dst, std::uint32_t src, std::uint32_t pat);
inline BYTE Rop3Index(DWORD rop) {
  return BYTE((rop >> 16) & 0xFF);
}
// Whether a ROP reads the source or the pattern at all.
bool RopUsesSource(BYTE rop3);
bool RopUsesPattern(BYTE rop3);

// ---- blit engine ----------------------------------------------------------------
// What is drawn on: a bitmap and its clip in device pixels.
struct BlitSurface {
  GdiBitmap *bitmap = nullptr;
  bool clipped = false;   // false: the whole bitmap
  std::vector<RECT> clip; // device pixels, right/bottom exclusive
  COLORREF textColor = 0; // mono conversions
  COLORREF bkColor = 0xFFFFFF;
};

// The brush as a blit reads it.
struct BlitPattern {
  enum Kind { None, Solid, Bitmap } kind = None;
  std::uint32_t color = 0;
  Pixels32 tile;         // Bitmap: the pattern, already in colours
  POINT origin = {0, 0}; // brush origin, device pixels
  std::uint32_t at(int x, int y) const;
};
// Builds the pattern of a brush: solid, hatched (hatch lines in the brush
// colour on bkColor), pattern and DIB-pattern brushes (mono patterns: 0 =
// text colour, 1 = background colour). Null brush -> None.
BlitPattern PatternOfBrush(const GdiBrush *brush, COLORREF textColor, COLORREF bkColor,
                           POINT origin);

struct BlitOp {
  enum Kind { Rop, Transparent, Alpha } kind = Rop;
  DWORD rop = SRCCOPY; // Rop: ROP3, or ROP4 when mask is given
  int stretchMode = BLACKONWHITE;
  BlitPattern pattern;
  const Pixels32 *mask = nullptr; // same size as the source; non-zero = foreground
  POINT maskOrigin = {0, 0};      // mask pixel for source (0, 0)
  std::uint32_t transparentKey = 0;
  BLENDFUNCTION blend = {0, 0, 255, 0};
  // Colour sources drawn on a monochrome bitmap: pixels of the source's
  // background colour become 1 (white), all others 0. Without it the
  // destination's background colour is used.
  bool hasSourceBk = false;
  COLORREF sourceBk = 0xFFFFFF;
};

// Device-space rectangle blit: destination (dx, dy, dw, dh) and source
// (sx, sy, sw, sh) may have negative sizes (mirroring). src may be null
// for source-less ROPs. Pixels whose source lies outside the source are
// left alone. Returns false when the operation cannot be done (a ROP that
// needs a source without one).
bool StretchBlitDevice(BlitSurface &surface, int dx, int dy, int dw, int dh, const Pixels32 *src,
                       int sx, int sy, int sw, int sh, const BlitOp &op);
// Affine blit: source pixel (u, v) lands at device point m * (u, v) with
// m = {m11, m12, m21, m22, dx, dy} (x' = m11 u + m21 v + dx, y' = m12 u +
// m22 v + dy), sampled at destination pixel centres (nearest source).
bool AffineBlitDevice(BlitSurface &surface, const double m[6], const Pixels32 &src, int sx, int sy,
                      int sw, int sh, const BlitOp &op);

// ---- palettes -------------------------------------------------------------------
// The 20 static colours of the default palette.
const std::vector<PALETTEENTRY> &DefaultPaletteEntries();
// The fixed 256-entry halftone palette: 6x6x6 colour cube, then greys and
// the static colours.
const std::vector<PALETTEENTRY> &HalftonePaletteEntries();
std::vector<RGBQUAD> HalftoneColorTable();
HPALETTE CreatePaletteOf(const std::vector<PALETTEENTRY> &entries);
// A COLORREF as drawn on the DC: PALETTEINDEX colours through the DC's
// selected palette, PALETTERGB as plain RGB.
COLORREF PaletteColorOf(HDC dc, COLORREF color);

// Plays one bitmap record (EMR_BITBLT, STRETCHBLT, MASKBLT, PLGBLT,
// SETDIBITSTODEVICE, STRETCHDIBITS, ALPHABLEND, TRANSPARENTBLT) on a DC.
// Every offset and size inside the record is checked against size; a
// malformed record draws nothing and returns false.
BOOL PlayBitmapRecord(HDC dc, const BYTE *record, DWORD size);
// The same with the type the player already read (must match the record).
BOOL PlayBitmapRecord(HDC dc, DWORD type, const BYTE *record, DWORD size);

} // namespace ql

// ---- bitmaps --------------------------------------------------------------------
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void *bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section,
                         DWORD offset);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage);
// Rows of a bitmap as a DIB of info's format (24, 32, 8 bits...); with
// bits null fills in the header (and colour table) only.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void *bits, BITMAPINFO *info,
              UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void *bits,
              const BITMAPINFO *info, UINT usage);
// The colour table of the DIB selected in dc.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD *colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD *colors);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void *bits);

// ---- blits (destination in logical units through the DC's mapping and clip) ----
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
            DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
int StretchDIBits(HDC dc, int xDest, int yDest, int widthDest, int heightDest, int xSrc, int ySrc,
                  int widthSrc, int heightSrc, const void *bits, const BITMAPINFO *info, UINT usage,
                  DWORD rop);
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info,
                      UINT usage);
BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
             HBITMAP mask, int xMask, int yMask, DWORD rop);
BOOL PlgBlt(HDC dest, const POINT *points, HDC source, int xSrc, int ySrc, int width, int height,
            HBITMAP mask, int xMask, int yMask);
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                int widthSrc, int heightSrc, BLENDFUNCTION blend);
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                    int widthSrc, int heightSrc, UINT transparent);

// ---- palettes on DCs ----------------------------------------------------------
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);

// ---- palettes -------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE *logPalette);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY *entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY *entries);
BOOL ResizePalette(HPALETTE palette, UINT entries);
BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY *entries);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
HPALETTE CreateHalftonePalette(HDC dc);
// Duplicates a palette (a new handle with the same entries); 0 for a bad one.
HPALETTE CopyPalette(HPALETTE palette);
BOOL GdiFlush();
