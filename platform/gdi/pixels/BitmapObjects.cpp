// Bitmap objects: creation (device-dependent, compatible, DIB sections),
// reading and writing their rows as DIBs, colour tables.
#include "platform/base/WinError.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiBitmaps.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

GdiBitmap *BitmapOf(HBITMAP handle) {
  return GdiLookupAs<GdiBitmap>(handle, OBJ_BITMAP);
}

GdiBitmap *SelectedBitmap(HDC dc) {
  ql::DeviceContext *d = ql::DcOf(dc);
  // Yields null when the handle is not a known device context.
  return d ? BitmapOf(d->state.bitmap) : nullptr;
}

HBITMAP Register(std::unique_ptr<GdiBitmap> bmp) {
  return GdiRegister(std::move(bmp));
}

// Returns null when allocation fails. Only 4- and 8-bit bitmaps get a table here: the halftone
// table, sized to exactly 16 or 256 entries. Any entries added by the resize are zero-initialised.
std::unique_ptr<GdiBitmap> NewBitmap(int width, int height, int bitCount) {
  auto bmp = std::make_unique<GdiBitmap>();
  if (!ql::AllocateBitmap(*bmp, width, height, bitCount))
    return nullptr;
  if (bitCount == 4 || bitCount == 8)
    bmp->colors = ql::HalftoneColorTable(), bmp->colors.resize(size_t(1) << bitCount);
  return bmp;
}

// Writes decoded DIB pixels into rows [first, first + count) of a bitmap.
void WriteRows(GdiBitmap &bmp, const ql::Pixels32 &px, int firstTopRow) {
  for (int y = 0; y < px.height; ++y) {
    const int row = firstTopRow + y;
    if (row < 0 || row >= bmp.height)
      continue;
    for (int x = 0; x < px.width && x < bmp.width; ++x)
      if (px.isDefined(x, y))
        ql::WritePixel(bmp, x, row, px.at(x, y));
  }
}

bool ParseCallerInfo(HDC dc, const BITMAPINFO *info, UINT usage, ql::DibInfo &out) {
  ql::DeviceContext *d = ql::DcOf(dc);
  // The palette selected into the DC is passed to the parser, or null if the DC is unknown. The
  // header's size is measured according to usage.
  const GdiPalette *palette = d ? ql::SelectedPalette(*d) : nullptr;
  return ql::ParseDibInfo(reinterpret_cast<const BYTE *>(info), ql::BitmapInfoSize(info, usage),
                          usage, palette, out);
}

} // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void *bits) {
  if (width < 0 || height < 0 || planes != 1 ||
      !(bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
        bitCount == 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A zero width or height does not fail; it produces a 1x1 monochrome bitmap.
  if (width == 0 || height == 0)
    width = height = 1, bitCount = 1;
  auto bmp = NewBitmap(width, height, int(bitCount));
  if (!bmp) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bits) { // device-dependent rows are padded to 2 bytes
    // Device-dependent rows are packed at 2-byte multiples: width 10 at 24 bpp gives (240 + 15) /
    // 16 * 2 = 30 bytes per source row. Each copy takes the shorter of that and the bitmap's own
    // stride, so no destination row is overrun.
    const size_t source = size_t((long long)width * bitCount + 15) / 16 * 2;
    for (int y = 0; y < height; ++y)
      std::memcpy(bmp->row(y), static_cast<const BYTE *>(bits) + size_t(y) * source,
                  std::min(source, size_t(bmp->stride)));
  }
  return Register(std::move(bmp));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  ql::DeviceContext *d = ql::DcOf(dc);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A 32 bpp bitmap is the default. Only a memory DC with a bitmap selected passes on that
  // bitmap's depth and colour table.
  int bitCount = 32;
  std::vector<RGBQUAD> colors;
  if (const GdiBitmap *selected = BitmapOf(d->state.bitmap);
      selected && d->kind == ql::DcKind::Memory) {
    bitCount = selected->bitsPerPixel;
    colors = selected->colors;
  }
  // The DC check runs first, so an invalid DC fails even when the size is non-positive. Otherwise
  // a non-positive size yields a 1x1 monochrome bitmap.
  if (width <= 0 || height <= 0)
    return CreateBitmap(1, 1, 1, 1, nullptr);
  auto bmp = NewBitmap(width, height, bitCount);
  if (!bmp) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Without a copied table, the halftone table from NewBitmap stays in place.
  if (bitCount <= 8 && !colors.empty())
    bmp->colors = colors;
  return Register(std::move(bmp));
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE, DWORD) {
  // The output pointer is cleared first, so every failure path leaves it null.
  if (bits)
    *bits = nullptr;
  ql::DibInfo di;
  if (!ParseCallerInfo(dc, info, usage, di) ||
      (di.compression != BI_RGB && di.compression != BI_BITFIELDS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bmp = std::make_unique<GdiBitmap>();
  if (!ql::AllocateBitmap(*bmp, di.width, di.height, di.bitCount)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bmp->colors = di.colors;
  if (di.bitCount <= 8) // the table holds the entries the caller gave
    bmp->colors.resize(std::max<size_t>(di.colorsUsed, 1));
  bmp->bottomUp = !di.topDown;
  if (di.compression == BI_BITFIELDS) {
    bmp->redMask = di.masks[0];
    bmp->greenMask = di.masks[1];
    bmp->blueMask = di.masks[2];
  }
  // The caller's pointer aims into the registered bitmap's own pixel storage.
  if (bits)
    *bits = bmp->bits.data();
  return Register(std::move(bmp));
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage) {
  if (!header || header->biWidth <= 0 || header->biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A negative (top-down) height is used by its absolute value. The result is compatible with the
  // DC, not a DIB section.
  const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  HBITMAP result = CreateCompatibleBitmap(dc, header->biWidth, height);
  // Rows are filled only when CBM_INIT, bits and info are all given. SetDIBits' return value is
  // ignored.
  if (result && (init & CBM_INIT) && bits && info)
    SetDIBits(dc, result, 0, UINT(height), bits, info, usage);
  return result;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void *bits,
              const BITMAPINFO *info, UINT usage) {
  GdiBitmap *bmp = BitmapOf(bitmap);
  ql::DibInfo di;
  if (!bmp || !bits || !ParseCallerInfo(dc, info, usage, di)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Nothing is written, and no error is set, when start is past the DIB or lines is zero.
  if (start >= UINT(di.height) || lines == 0)
    return 0;
  lines = std::min<UINT>(lines, UINT(di.height) - start);
  ql::DibInfo chunk = di;
  chunk.height = int(lines);
  const bool rle = di.compression == BI_RLE4 || di.compression == BI_RLE8;
  // RLE data length cannot be derived from the dimensions, so the caller's biSizeImage is used.
  // Uncompressed size is computed for the clipped height.
  const size_t size = rle ? info->bmiHeader.biSizeImage : chunk.imageBytes();
  ql::Pixels32 px;
  if (!ql::DecodeDib(chunk, static_cast<const BYTE *>(bits), size, px))
    return 0;
  // Scans count from the bottom in bottom-up DIBs.
  const int firstTopRow = di.topDown ? int(start) : di.height - int(start) - int(lines);
  WriteRows(*bmp, px, firstTopRow);
  return int(lines);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void *bits, BITMAPINFO *info,
              UINT usage) {
  GdiBitmap *bmp = BitmapOf(bitmap);
  // A biSize below 40 rejects headers smaller than BITMAPINFOHEADER.
  if (!bmp || !info || !ql::DcOf(dc) || info->bmiHeader.biSize < 40) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER &h = info->bmiHeader;
  // This query mode fills only the header, with a positive height, and returns 1. No colour table
  // is written.
  if (!bits && h.biBitCount == 0) { // the bitmap's own format
    h.biWidth = bmp->width;
    h.biHeight = bmp->height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bmp->bitsPerPixel);
    // Any nonzero mask reports BI_BITFIELDS.
    h.biCompression = (bmp->redMask | bmp->greenMask | bmp->blueMask) ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = DWORD(bmp->stride) * DWORD(bmp->height);
    h.biClrUsed = 0;
    return 1;
  }
  const int bitCount = h.biBitCount;
  if (!(bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
        bitCount == 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<RGBQUAD> table;
  // The bitmap's own table is reused only when its depth matches the request and the table is
  // non-empty. Otherwise the halftone table is used.
  if (bitCount <= 8)
    table = bmp->bitsPerPixel == bitCount && !bmp->colors.empty() ? bmp->colors
                                                                  : ql::HalftoneColorTable();
  // Conversion works on a copy at the requested depth; the source bitmap is not changed.
  GdiBitmap converted;
  if (!ql::ConvertBitmap(*bmp, bitCount, table, converted)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  h.biWidth = bmp->width;
  // The sign of the caller's biHeight picks the row order, and that sign is kept in the header
  // written back.
  const bool topDown = h.biHeight < 0;
  h.biHeight = topDown ? -bmp->height : bmp->height;
  h.biPlanes = 1;
  h.biSizeImage = DWORD(converted.stride) * DWORD(converted.height);
  // Every entry of the converted table is written into bmiColors. Other usage values leave
  // bmiColors untouched.
  if (bitCount <= 8 && usage == DIB_RGB_COLORS)
    std::copy(converted.colors.begin(), converted.colors.end(), info->bmiColors);
  // Without a buffer, the header is still filled and the bitmap height is returned.
  if (!bits)
    return bmp->height;
  if (start >= UINT(bmp->height))
    return 0;
  lines = std::min<UINT>(lines, UINT(bmp->height) - start);
  for (UINT i = 0; i < lines; ++i) {
    const UINT scan = start + i; // counted from the bottom unless top-down
    // For a bottom-up request on a bitmap of height 100, scan 0 maps to row 99.
    const int row = topDown ? int(scan) : bmp->height - 1 - int(scan);
    // Output rows are packed back to back at the converted stride.
    std::memcpy(static_cast<BYTE *>(bits) + size_t(i) * size_t(converted.stride),
                converted.row(row), size_t(converted.stride));
  }
  return int(lines);
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD *colors) {
  GdiBitmap *bmp = SelectedBitmap(dc);
  // Returns 0 when no bitmap is selected, the bitmap is deeper than 8 bpp, or start is past the
  // end of the table.
  if (!bmp || !colors || bmp->bitsPerPixel > 8 || start >= bmp->colors.size())
    return 0;
  const UINT n = std::min<UINT>(count, UINT(bmp->colors.size()) - start);
  std::copy_n(bmp->colors.begin() + start, n, colors);
  return n;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD *colors) {
  GdiBitmap *bmp = SelectedBitmap(dc);
  if (!bmp || !colors || bmp->bitsPerPixel > 8)
    return 0;
  // The capacity is the number of indexable colours: 4 bpp gives 16.
  const UINT capacity = 1u << bmp->bitsPerPixel;
  if (start >= capacity)
    return 0;
  const UINT n = std::min<UINT>(count, capacity - start);
  // The table grows with black entries as needed. For example, a 2-entry table with start 5 and
  // count 3 grows to 8 entries, with entries 2 to 4 black.
  if (bmp->colors.size() < start + n)
    bmp->colors.resize(start + n, RGBQUAD{0, 0, 0, 0});
  std::copy_n(colors, n, bmp->colors.begin() + start);
  return n;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void *bits) {
  GdiBitmap *bmp = BitmapOf(bitmap);
  if (!bmp || size < 0)
    return 0;
  // Rows use the same 2-byte padding CreateBitmap reads.
  const size_t rowBytes = size_t((long long)bmp->width * bmp->bitsPerPixel + 15) / 16 * 2;
  const size_t total = rowBytes * size_t(bmp->height);
  // With no buffer, the full size is returned and size is ignored.
  if (!bits)
    return LONG(total);
  size_t copied = 0;
  // Rows are copied top to bottom until size runs out, so the last row may be partial. With
  // rowBytes 30 and size 50, this copies 30 then 20 bytes.
  for (int y = 0; y < bmp->height && copied < size_t(size); ++y) {
    const size_t n = std::min(rowBytes, size_t(size) - copied);
    std::memcpy(static_cast<BYTE *>(bits) + copied, bmp->row(y), n);
    copied += n;
  }
  return LONG(copied);
}
