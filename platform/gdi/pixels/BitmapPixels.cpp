// Pixel access on GdiBitmap storage in every format, and format changes.
#include "platform/base/ByteView.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/pixels/MaskField.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace ql {
namespace {

// Returns the bitmap's own masks when any of them is nonzero. Otherwise it falls back to the 5-5-5
// layout: red in bits 10-14, green in bits 5-9 and blue in bits 0-4.
void Masks16(const GdiBitmap &bmp, DWORD &r, DWORD &g, DWORD &b) {
  if (bmp.redMask | bmp.greenMask | bmp.blueMask) {
    r = bmp.redMask, g = bmp.greenMask, b = bmp.blueMask;
    return;
  }
  r = 0x7C00, g = 0x03E0, b = 0x001F;
}

// Packs a palette entry as 0x00RRGGBB. The reserved byte is dropped, so table colours always read
// with a zero top byte.
std::uint32_t QuadPixel(const RGBQUAD &q) {
  return (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

// Bits are read most significant first, so for 1 bit x = 10 gives byte 1, shift 7 - 2 = 5. At 4
// bits an even x takes the high nibble. Any other depth is treated as one byte per pixel.
unsigned IndexAt(const GdiBitmap &bmp, const BYTE *row, int x) {
  switch (bmp.bitsPerPixel) {
  case 1:
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
  case 4:
    return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
  default:
    return row[x];
  }
}

// Uses the same bit layout as IndexAt and rewrites only this pixel's bits, keeping its neighbours
// in the shared byte. The index is cut to the pixel's width, so 1-bit writes keep only index & 1.
void SetIndex(GdiBitmap &bmp, BYTE *row, int x, unsigned index) {
  switch (bmp.bitsPerPixel) {
  case 1: {
    BYTE bit = BYTE(0x80 >> (x & 7));
    row[x >> 3] = BYTE(index & 1 ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
    break;
  }
  case 4:
    row[x >> 1] = BYTE((x & 1) ? ((row[x >> 1] & 0xF0) | (index & 0xF))
                               : ((row[x >> 1] & 0x0F) | ((index & 0xF) << 4)));
    break;
  default:
    row[x] = BYTE(index);
  }
}

// Squared distance over red, green and blue, with the top byte ignored. The largest value is 3 *
// 255 * 255 = 195075, far below the 1 << 30 seed used by NearestColorIndex.
int Distance(std::uint32_t a, std::uint32_t b) {
  int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
  int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
  int db = int(a & 0xFF) - int(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

} // namespace

// True for 24- and 32-bit pixels with no masks, whose bytes are stored as B, G, R (and a fourth
// byte), so rows can be copied byte by byte.
bool IsPlainDirect(const GdiBitmap &b) {
  return (b.bitsPerPixel == 24 || b.bitsPerPixel == 32) &&
         (b.redMask | b.greenMask | b.blueMask) == 0;
}

// Both bitmaps must pass IsPlainDirect, and the rectangle must lie inside both, because nothing
// here clips.
void CopyDirectRect(const GdiBitmap &src, int sx, int sy, GdiBitmap &out, int dx, int dy, int w,
                    int h) {
  // Bytes per pixel, 3 or 4 for plain direct bitmaps.
  const int from = src.bitsPerPixel / 8, to = out.bitsPerPixel / 8;
  for (int y = 0; y < h; ++y) {
    const BYTE *s = src.row(sy + y) + size_t(sx) * size_t(from);
    BYTE *d = out.row(dy + y) + size_t(dx) * size_t(to);
    // Equal depths copy each row in one block, including the fourth byte of 32-bit pixels.
    if (from == to) {
      std::memcpy(d, s, size_t(w) * size_t(from));
      continue;
    }
    // Mixed depths copy blue, green and red; going from 32 to 24 bits drops the fourth byte.
    for (int x = 0; x < w; ++x, s += from, d += to) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      if (to == 4)
        d[3] = 0; // a 24-bit pixel read as 32 bits has no alpha
    }
  }
}

bool AllocateBitmap(GdiBitmap &bmp, int width, int height, int bitsPerPixel, BYTE fill) {
  if (width < 0 || height < 0 || bitsPerPixel <= 0 || bitsPerPixel > 32)
    return false;
  // Rows are padded to whole 32-bit words. Width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
  // bytes; width 10 at 1 bit gives 4. The arithmetic is done in long long so wide bitmaps cannot
  // overflow.
  const long long stride = ((long long)width * bitsPerPixel + 31) / 32 * 4;
  // On this failure, as on the earlier one, the bitmap is left unchanged, because no field is
  // written before the checks pass.
  if (stride > kMaxBitmapBytes || stride * height > kMaxBitmapBytes)
    return false;
  bmp.width = width;
  bmp.height = height;
  bmp.bitsPerPixel = bitsPerPixel;
  bmp.stride = int(stride);
  bmp.bits.assign(size_t(stride) * size_t(height), fill);
  // A fresh bitmap has no masks and is top-down, so a 24- or 32-bit result passes IsPlainDirect.
  bmp.redMask = bmp.greenMask = bmp.blueMask = 0;
  bmp.bottomUp = false;
  // Colour tables are kept for depths up to 8 bits; callers such as ConvertBitmap set them
  // afterwards.
  if (bitsPerPixel > 8)
    bmp.colors.clear();
  return true;
}

// Returns 0x00RRGGBB for table and 16/24-bit pixels. 32-bit pixels keep their top byte.
std::uint32_t ReadPixel(const GdiBitmap &bmp, int x, int y, COLORREF monoFg, COLORREF monoBg) {
  const BYTE *row = bmp.row(y);
  switch (bmp.bitsPerPixel) {
  case 1:
  case 4:
  case 8: {
    unsigned index = IndexAt(bmp, row, x);
    if (bmp.bitsPerPixel == 1 && bmp.colors.empty())
      return ColorToPixel(index ? monoBg : monoFg);
    // An index past the end of the table reads as black.
    return index < bmp.colors.size() ? QuadPixel(bmp.colors[index]) : 0;
  }
  case 16: {
    DWORD v = ByteView(row, size_t(bmp.stride)).U16(2 * size_t(x));
    DWORD r, g, b;
    Masks16(bmp, r, g, b);
    // Each masked field is widened by ExpandMaskField and placed in the red, green or blue byte.
    return (std::uint32_t(ExpandMaskField(v, r)) << 16) |
           (std::uint32_t(ExpandMaskField(v, g)) << 8) | ExpandMaskField(v, b);
  }
  case 24: {
    const BYTE *p = row + 3 * x;
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
  }
  // Covers 32 bits and any depth not matched above.
  default: {
    DWORD v = ByteView(row, size_t(bmp.stride)).U32(4 * size_t(x));
    // With masks, the top byte of the stored value passes through unchanged next to the expanded
    // fields.
    if (bmp.redMask | bmp.greenMask | bmp.blueMask)
      return (v & 0xFF000000u) | (std::uint32_t(ExpandMaskField(v, bmp.redMask)) << 16) |
             (std::uint32_t(ExpandMaskField(v, bmp.greenMask)) << 8) |
             ExpandMaskField(v, bmp.blueMask);
    return v;
  }
  }
}

// Scans the whole table. Ties keep the lower index because the comparison is strict, and an exact
// match ends the search. An empty table yields 0.
int NearestColorIndex(const std::vector<RGBQUAD> &colors, std::uint32_t pixel) {
  int best = 0, bestDistance = 1 << 30;
  for (size_t i = 0; i < colors.size(); ++i) {
    int d = Distance(QuadPixel(colors[i]), pixel);
    if (d < bestDistance) {
      best = int(i);
      bestDistance = d;
      if (d == 0)
        break;
    }
  }
  return best;
}

void WritePixel(GdiBitmap &bmp, int x, int y, std::uint32_t pixel) {
  BYTE *row = bmp.row(y);
  switch (bmp.bitsPerPixel) {
  case 1:
    if (bmp.colors.empty()) { // mono DDB: white is 1, everything else 0
      SetIndex(bmp, row, x, (pixel & 0xFFFFFF) == 0xFFFFFF ? 1 : 0);
      return;
    }
    [[fallthrough]];
  case 4:
  case 8:
    // The nearest entry is chosen by NearestColorIndex, so colours outside the table are
    // approximated.
    SetIndex(bmp, row, x, unsigned(NearestColorIndex(bmp.colors, pixel)));
    return;
  case 16: {
    DWORD r, g, b;
    Masks16(bmp, r, g, b);
    DWORD v = PackMaskField(BYTE(pixel >> 16), r) | PackMaskField(BYTE(pixel >> 8), g) |
              PackMaskField(BYTE(pixel), b);
    // The packed 16-bit value is stored low byte first.
    row[2 * x] = BYTE(v);
    row[2 * x + 1] = BYTE(v >> 8);
    return;
  }
  case 24: {
    BYTE *p = row + 3 * x;
    p[0] = BYTE(pixel);
    p[1] = BYTE(pixel >> 8);
    p[2] = BYTE(pixel >> 16);
    return;
  }
  default: {
    BYTE *p = row + 4 * x;
    if (bmp.redMask | bmp.greenMask | bmp.blueMask) {
      // Only the three colour fields are packed; the pixel's top byte is not written into the
      // stored value.
      DWORD v = PackMaskField(BYTE(pixel >> 16), bmp.redMask) |
                PackMaskField(BYTE(pixel >> 8), bmp.greenMask) |
                PackMaskField(BYTE(pixel), bmp.blueMask);
      std::memcpy(p, &v, 4);
      return;
    }
    // Plain 32-bit pixels store B, G, R and then the top byte.
    p[0] = BYTE(pixel);
    p[1] = BYTE(pixel >> 8);
    p[2] = BYTE(pixel >> 16);
    p[3] = BYTE(pixel >> 24);
  }
  }
}

// Produces row-major pixels, one per source pixel, in ReadPixel's 0x00RRGGBB form. hasAlpha is set
// only for 32-bit sources.
Pixels32 ToPixels32(const GdiBitmap &bmp, COLORREF monoFg, COLORREF monoBg) {
  Pixels32 out;
  out.width = bmp.width;
  out.height = bmp.height;
  out.hasAlpha = bmp.bitsPerPixel == 32;
  out.px.resize(size_t(bmp.width) * size_t(bmp.height));
  for (int y = 0; y < bmp.height; ++y) {
    std::uint32_t *dst = out.px.data() + size_t(y) * size_t(bmp.width);
    // 24-bit rows are decoded inline, the same way as ReadPixel's 24-bit case. Every other depth
    // goes through ReadPixel pixel by pixel.
    if (bmp.bitsPerPixel == 24) {
      const BYTE *p = bmp.row(y);
      for (int x = 0; x < bmp.width; ++x, p += 3)
        dst[x] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
      continue;
    }
    for (int x = 0; x < bmp.width; ++x)
      dst[x] = ReadPixel(bmp, x, y, monoFg, monoBg);
  }
  return out;
}

Pixels32 ToPixels32Part(const GdiBitmap &bmp, RECT part, POINT &origin, COLORREF monoFg,
                        COLORREF monoBg) {
  // The part is clamped to the bitmap. For example, (-5, 2, 20, 8) on a 10 x 10 bitmap becomes (0,
  // 2, 10, 8), with origin (0, 2) and a 10 x 6 result.
  part.left = std::max<LONG>(part.left, 0);
  part.top = std::max<LONG>(part.top, 0);
  part.right = std::min<LONG>(part.right, bmp.width);
  part.bottom = std::min<LONG>(part.bottom, bmp.height);
  // The origin is set even when the clamped part is empty, so callers can always compute offsets
  // from it.
  origin = POINT{part.left, part.top};
  Pixels32 out;
  out.hasAlpha = bmp.bitsPerPixel == 32;
  // An empty or inverted part returns no pixels and leaves width and height at their initial
  // values.
  if (part.right <= part.left || part.bottom <= part.top)
    return out;
  out.width = part.right - part.left;
  out.height = part.bottom - part.top;
  out.px.resize(size_t(out.width) * size_t(out.height));
  const bool plain = IsPlainDirect(bmp);
  for (int y = 0; y < out.height; ++y) {
    std::uint32_t *dst = out.px.data() + size_t(y) * size_t(out.width);
    // Unmasked 32-bit rows are copied whole, fourth byte included.
    if (plain && bmp.bitsPerPixel == 32) {
      std::memcpy(dst, bmp.row(part.top + y) + size_t(part.left) * 4, size_t(out.width) * 4);
      continue;
    }
    if (plain) {
      const BYTE *p = bmp.row(part.top + y) + size_t(part.left) * 3;
      for (int x = 0; x < out.width; ++x, p += 3)
        dst[x] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
      continue;
    }
    for (int x = 0; x < out.width; ++x)
      dst[x] = ReadPixel(bmp, part.left + x, part.top + y, monoFg, monoBg);
  }
  return out;
}

// The output takes the source's size at the requested depth. When allocation fails, out is left as
// it was.
bool ConvertBitmap(const GdiBitmap &src, int bitsPerPixel, const std::vector<RGBQUAD> &table,
                   GdiBitmap &out) {
  if (!AllocateBitmap(out, src.width, src.height, bitsPerPixel))
    return false;
  if (bitsPerPixel <= 8) {
    // An empty table selects the halftone table. The table is then padded with black or cut to
    // exactly 2^bitsPerPixel entries; at 4 bits a 20-entry table keeps its first 16.
    out.colors = table.empty() ? HalftoneColorTable() : table;
    out.colors.resize(size_t(1) << bitsPerPixel, RGBQUAD{0, 0, 0, 0});
  }
  // Tables match only when their sizes and bytes are equal; two empty tables count as equal.
  bool sameTable = out.colors.size() == src.colors.size() &&
                   (out.colors.empty() || std::memcmp(out.colors.data(), src.colors.data(),
                                                      out.colors.size() * sizeof(RGBQUAD)) == 0);
  // Same indexed depth and same palette: the row bytes and row order are copied unchanged.
  if (bitsPerPixel == src.bitsPerPixel && bitsPerPixel <= 8 && sameTable) {
    out.bits = src.bits;
    out.bottomUp = src.bottomUp;
    return true;
  }
  // out was just allocated without masks, so only the source needs checking in practice, and plain
  // 24/32 to 24/32 copies bytes directly.
  if (bitsPerPixel > 8 && IsPlainDirect(src) && IsPlainDirect(out)) {
    CopyDirectRect(src, 0, 0, out, 0, 0, src.width, src.height);
    return true;
  }
  // Other direct targets, such as 16 bits, go pixel by pixel through the read and write paths.
  if (bitsPerPixel > 8) {
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x)
        WritePixel(out, x, y, ReadPixel(src, x, y));
    return true;
  }
  // Pictures hold few colours: remember each colour's index once found.
  std::unordered_map<std::uint32_t, unsigned> nearest;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      // The top byte is cleared so that colours differing only there share one cache entry and one
      // table search.
      std::uint32_t p = ReadPixel(src, x, y) & 0xFFFFFF;
      auto it = nearest.find(p);
      if (it == nearest.end())
        it = nearest.emplace(p, unsigned(NearestColorIndex(out.colors, p))).first;
      SetIndex(out, out.row(y), x, it->second);
    }
  return true;
}

} // namespace ql
