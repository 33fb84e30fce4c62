// Device-independent bitmaps from files and records: header parsing with
// every size checked against the bytes at hand, then row decoding.
#include "platform/base/ByteView.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/pixels/MaskField.h"

#include <cstring>

namespace ql {
namespace {

// The six depths a DIB header may give; any other value fails parsing.
bool ValidBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Two limits guard the decoder: the pixel count against kMaxDibPixels and the row bytes times
// height against kMaxBitmapBytes. Both products are formed in long long so that, say, 65536 x
// 65536 cannot overflow int before the compare.
bool SizeWithinLimits(int width, int height, int bitCount) {
  if (width <= 0 || height <= 0)
    return false;
  if ((long long)width * height > kMaxDibPixels)
    return false;
  return (long long)GdiBitmap::StrideFor(width, bitCount) * height <= kMaxBitmapBytes;
}

// With DIB_PAL_COLORS a table entry is an index into the given palette, or into the default
// entries when palette is null. An index past the end gives black, and the reserved byte is always
// 0.
RGBQUAD PaletteColor(const GdiPalette *palette, WORD index) {
  RGBQUAD q{0, 0, 0, 0};
  const std::vector<PALETTEENTRY> &entries = palette ? palette->entries : DefaultPaletteEntries();
  if (index < entries.size()) {
    q.rgbRed = entries[index].peRed;
    q.rgbGreen = entries[index].peGreen;
    q.rgbBlue = entries[index].peBlue;
  }
  return q;
}

// Reads the colour table (count entries of entrySize bytes).
bool ReadColorTable(const ByteView &table, size_t count, size_t entrySize, UINT usage,
                    const GdiPalette *palette, std::vector<RGBQUAD> &out) {
  // Palette-index entries are 16-bit words whatever entrySize says. HasArray checks the whole
  // table against the bytes at hand before any entry is read.
  size_t each = usage == DIB_PAL_COLORS ? 2 : entrySize;
  if (!table.HasArray(0, count, each))
    return false;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t e = i * each;
    if (usage == DIB_PAL_COLORS)
      out[i] = PaletteColor(palette, table.U16(e));
    else
      out[i] = RGBQUAD{table.U8(e), table.U8(e + 1), table.U8(e + 2), 0};
  }
  return true;
}

// The 12-byte core header holds 16-bit width and height, so it is never top-down and has no
// compression. Its table always has 2^bitCount three-byte entries; for example, 8 bits with
// DIB_RGB_COLORS gives infoBytes 12 + 256 * 3 = 780.
bool ParseCoreHeader(const ByteView &info, UINT usage, const GdiPalette *palette, DibInfo &out) {
  out.width = info.U16(4);
  out.height = info.U16(6);
  out.bitCount = info.U16(10);
  out.topDown = false;
  out.compression = BI_RGB;
  // The core header cannot describe 16- or 32-bit layouts because it has no masks.
  if (!ValidBitCount(out.bitCount) || out.bitCount == 16 || out.bitCount == 32)
    return false;
  if (!SizeWithinLimits(out.width, out.height, out.bitCount))
    return false;
  size_t count = out.bitCount <= 8 ? size_t(1) << out.bitCount : 0;
  size_t each = usage == DIB_PAL_COLORS ? 2 : 3;
  if (!ReadColorTable(info.Sub(12), count, 3, usage, palette, out.colors))
    return false;
  out.colorsUsed = count;
  out.infoBytes = 12 + count * each;
  return true;
}

// Each compression is accepted only with its matching depth: RLE8 with 8 bits, RLE4 with 4, and
// bitfields with 16 or 32.
bool CompressionFits(DWORD compression, int bitCount) {
  switch (compression) {
  case BI_RGB:
    return true;
  case BI_RLE8:
    return bitCount == 8;
  case BI_RLE4:
    return bitCount == 4;
  case BI_BITFIELDS:
    return bitCount == 16 || bitCount == 32;
  default:
    return false;
  }
}

// These are the masks that BI_RGB implies, 5-5-5 for 16 bits and 8-8-8 for 32. A BI_BITFIELDS
// header overwrites them below.
void DefaultMasks(DibInfo &out) {
  if (out.bitCount == 16) {
    out.masks[0] = 0x7C00;
    out.masks[1] = 0x03E0;
    out.masks[2] = 0x001F;
  } else if (out.bitCount == 32) {
    out.masks[0] = 0xFF0000;
    out.masks[1] = 0xFF00;
    out.masks[2] = 0xFF;
  }
}

bool ParseInfoHeader(const ByteView &info, UINT usage, const GdiPalette *palette, DibInfo &out) {
  LONG width = info.I32(4);
  LONG height = info.I32(8);
  out.bitCount = info.U16(14);
  out.compression = info.U32(16);
  DWORD clrUsed = info.U32(32);
  if (!ValidBitCount(out.bitCount) || !CompressionFits(out.compression, out.bitCount))
    return false;
  // The height 0x80000000 is rejected because negating it to get a top-down height would overflow.
  if (height == 0 || height == LONG(0x80000000) || width <= 0)
    return false;
  out.topDown = height < 0;
  // A negative height means top-down rows, and RLE streams can only be bottom-up.
  if (out.topDown && (out.compression == BI_RLE8 || out.compression == BI_RLE4))
    return false;
  out.width = width;
  out.height = height < 0 ? -height : height;
  if (!SizeWithinLimits(out.width, out.height, out.bitCount))
    return false;
  size_t pos = out.headerSize;
  DefaultMasks(out);
  if (out.compression == BI_BITFIELDS) {
    // Masks follow a 40-byte header; later headers hold them inside.
    if (info.size() < 52)
      return false;
    for (int i = 0; i < 3; ++i)
      out.masks[i] = info.U32(40 + 4 * size_t(i));
    // With a 40-byte header the three masks follow it, so the colour table starts at 52. Larger
    // headers hold the masks inside, and the table starts at headerSize.
    if (out.headerSize == 40)
      pos = 52;
  }
  // Only headers of 56 bytes or more carry an alpha mask, at offset 52.
  if (out.headerSize >= 56)
    out.alphaMask = info.U32(52);
  size_t maxColors = out.bitCount <= 8 ? size_t(1) << out.bitCount : 0;
  size_t stored = clrUsed != 0 ? size_t(clrUsed) : maxColors;
  size_t each = usage == DIB_PAL_COLORS ? 2 : 4;
  // Only depths of 8 bits or fewer decode through a table. At most 2^bitCount entries are read,
  // and the vector is padded to that size so that any index is covered.
  if (out.bitCount <= 8) {
    size_t count = stored < maxColors ? stored : maxColors;
    if (!ReadColorTable(info.Sub(pos), count, 4, usage, palette, out.colors))
      return false;
    // A short table leaves the missing indices black.
    out.colorsUsed = count;
    out.colors.resize(maxColors, RGBQUAD{0, 0, 0, 0});
  }
  // For a depth of 8 bits or fewer, a clrUsed beyond what the bytes hold is cut to the entries
  // present. infoBytes then counts the header, masks and table, capped at 0x10000 entries. For
  // example, a 40-byte header at 8 bits with clrUsed 0 gives 40 + 256 * 4 = 1064.
  if (stored > (info.size() - pos) / each && out.bitCount <= 8)
    stored = (info.size() - pos) / each;
  out.infoBytes = pos + (stored > 0x10000 ? 0x10000 : stored) * each;
  return true;
}

// Packs a colour as 0x00RRGGBB with the alpha byte zero.
std::uint32_t QuadToPixel(const RGBQUAD &q) {
  return (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

// An index past the table gives black rather than reading out of range.
std::uint32_t TableColor(const DibInfo &info, unsigned index) {
  return index < info.colors.size() ? QuadToPixel(info.colors[index]) : 0;
}

// The pixels of one uncompressed row. The row holds the stride's bytes,
// which cover every pixel of the width, so the loops read it directly.
void RowPixels(const DibInfo &info, const BYTE *row, std::uint32_t *dst) {
  const int width = info.width;
  const auto masked = [&info](DWORD v) {
    return (std::uint32_t(ExpandMaskField(v, info.masks[0])) << 16) |
           (std::uint32_t(ExpandMaskField(v, info.masks[1])) << 8) |
           ExpandMaskField(v, info.masks[2]);
  };
  // For 1 bit the most significant bit is the leftmost pixel, and for 4 bits the high nibble is.
  // For 16 bits the word is little-endian and split by the masks, and 24-bit pixels are stored
  // blue first.
  switch (info.bitCount) {
  case 1:
    for (int x = 0; x < width; ++x)
      dst[x] = TableColor(info, (row[x >> 3] >> (7 - (x & 7))) & 1);
    return;
  case 4:
    for (int x = 0; x < width; ++x)
      dst[x] = TableColor(info, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    return;
  case 8:
    for (int x = 0; x < width; ++x)
      dst[x] = TableColor(info, row[x]);
    return;
  case 16:
    for (int x = 0; x < width; ++x)
      dst[x] = masked(DWORD(row[2 * x]) | DWORD(row[2 * x + 1]) << 8);
    return;
  case 24:
    for (int x = 0; x < width; ++x) {
      const BYTE *p = row + 3 * size_t(x);
      dst[x] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    return;
  default:
    break;
  }
  for (int x = 0; x < width; ++x) {
    DWORD v;
    std::memcpy(&v, row + 4 * size_t(x), 4);
    if (info.compression != BI_BITFIELDS) {
      dst[x] = v; // B,G,R,A as stored
      continue;
    }
    // Without an alpha mask, the top byte of a bitfields pixel is taken as alpha.
    const std::uint32_t a = info.alphaMask ? ExpandMaskField(v, info.alphaMask) : (v >> 24);
    dst[x] = (a << 24) | masked(v);
  }
}

// Expands an RLE stream into one index per pixel, rows top-down; defined
// marks the pixels the stream set.
void DecodeRle(const DibInfo &info, const BYTE *bits, size_t size, std::vector<BYTE> &indices,
               std::vector<BYTE> &defined) {
  const long long w = info.width, h = info.height;
  indices.assign(size_t(w * h), 0);
  defined.assign(size_t(w * h), 0);
  const bool four = info.compression == BI_RLE4;
  long long x = 0, y = 0; // y counts rows from the bottom
  // A pixel outside the bitmap is dropped but still advances x, so deltas and runs past the edge
  // stay in step. Rows go to the output top-down: with w = 4 and h = 3, stream row y = 0 lands at
  // indices 8 to 11.
  auto put = [&](BYTE index) {
    if (x < w && y < h) {
      size_t at = size_t((h - 1 - y) * w + x);
      indices[at] = index;
      defined[at] = 1;
    }
    ++x;
  };
  size_t i = 0;
  while (i + 1 < size && y < h) {
    BYTE count = bits[i], value = bits[i + 1];
    i += 2;
    if (count > 0) {
      // In RLE4 a run alternates the high and low nibbles of value, high first.
      for (int k = 0; k < count && x < w; ++k)
        put(four ? BYTE((k & 1) ? (value & 0xF) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) { // end of line
      x = 0;
      ++y;
    } else if (value == 1) { // end of bitmap
      return;
    } else if (value == 2) { // delta
      // A delta needs two more bytes; a stream cut off there ends decoding. The delta moves right
      // by the first byte and up by the second, since y counts rows from the bottom.
      if (i + 1 >= size)
        return;
      x += bits[i];
      y += bits[i + 1];
      i += 2;
    } else { // absolute run of value pixels, padded to a word
      // An absolute run of value pixels fills whole bytes, rounded up to an even count. For
      // example, RLE4 with value 5 reads 3 bytes and skips 4.
      size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      size_t padded = (bytes + 1) & ~size_t(1);
      // A truncated absolute run ends decoding, leaving the rest of the pixels undefined.
      if (i + bytes > size)
        return;
      for (int k = 0; k < value; ++k) {
        BYTE b = bits[i + (four ? size_t(k / 2) : size_t(k))];
        put(four ? BYTE((k & 1) ? (b & 0xF) : (b >> 4)) : b);
      }
      i += padded;
    }
  }
}

} // namespace

bool ParseDibInfo(const BYTE *info, size_t infoSize, UINT usage, const GdiPalette *palette,
                  DibInfo &out) {
  out = DibInfo{};
  // At least 12 bytes are needed, enough for the size field and the whole core header. Any usage
  // other than the two DIB colour modes fails.
  if (!info || infoSize < 12 || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
    return false;
  const ByteView view(info, infoSize);
  out.headerSize = view.U32(0);
  // Requiring headerSize <= infoSize keeps every fixed header field inside the view.
  if (out.headerSize > infoSize)
    return false;
  if (out.headerSize == 12)
    return ParseCoreHeader(view, usage, palette, out);
  if (out.headerSize == 40 || out.headerSize == 52 || out.headerSize == 56 ||
      out.headerSize == 108 || out.headerSize == 124)
    return ParseInfoHeader(view, usage, palette, out);
  return false;
}

// Works out the header-plus-table size from the struct alone, with no byte count to check against.
// Past 8 bits, biClrUsed is not counted here; for 8 bits or fewer a clrUsed of 0 or above the
// maximum means a full 2^bitCount table.
size_t BitmapInfoSize(const BITMAPINFO *info, UINT usage) {
  if (!info)
    return 0;
  const DWORD headerSize = info->bmiHeader.biSize;
  const size_t each = usage == DIB_PAL_COLORS ? 2 : 4;
  if (headerSize == 12) {
    const auto *core = reinterpret_cast<const BITMAPCOREHEADER *>(info);
    const size_t count = core->bcBitCount <= 8 ? size_t(1) << core->bcBitCount : 0;
    return 12 + count * (usage == DIB_PAL_COLORS ? 2 : 3);
  }
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    return 0;
  const BITMAPINFOHEADER &h = info->bmiHeader;
  size_t size = headerSize;
  if (headerSize == 40 && h.biCompression == BI_BITFIELDS)
    size += 12;
  if (h.biBitCount <= 8) {
    const size_t max = size_t(1) << h.biBitCount;
    const size_t count = h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
    size += count * each;
  }
  return size;
}

bool DecodeDib(const DibInfo &info, const BYTE *bits, size_t bitsSize, Pixels32 &out) {
  out = Pixels32{};
  if (info.width <= 0 || info.height <= 0 || !bits)
    return false;
  out.width = info.width;
  out.height = info.height;
  // Only 32-bit sources keep an alpha byte in the output pixels.
  out.hasAlpha = info.bitCount == 32;
  // Every pixel is written below: no clearing first.
  out.px.resize(size_t(info.width) * size_t(info.height));
  if (info.compression == BI_RLE8 || info.compression == BI_RLE4) {
    std::vector<BYTE> indices;
    // RLE output marks the pixels the stream set in out.defined. The others take the colour of
    // index 0.
    DecodeRle(info, bits, bitsSize, indices, out.defined);
    for (size_t i = 0; i < indices.size(); ++i)
      out.px[i] = TableColor(info, indices[i]);
    return true;
  }
  const size_t stride = info.stride();
  // Dividing instead of multiplying stride by height keeps the size check free of overflow.
  if (stride == 0 || bitsSize / stride < size_t(info.height))
    return false;
  for (int y = 0; y < info.height; ++y) {
    // Output rows are always top-down, so bottom-up rows are read from the end of the buffer.
    int stored = info.topDown ? y : info.height - 1 - y;
    RowPixels(info, bits + size_t(stored) * stride, out.px.data() + size_t(y) * size_t(info.width));
  }
  return true;
}

bool DecodeDibNative(const DibInfo &info, const BYTE *bits, size_t bitsSize, GdiBitmap &out) {
  if (!bits || !AllocateBitmap(out, info.width, info.height, info.bitCount))
    return false;
  out.colors = info.colors;
  bool custom16 = info.bitCount == 16 &&
                  !(info.masks[0] == 0x7C00 && info.masks[1] == 0x3E0 && info.masks[2] == 0x1F);
  bool custom32 = info.bitCount == 32 &&
                  !(info.masks[0] == 0xFF0000 && info.masks[1] == 0xFF00 && info.masks[2] == 0xFF);
  if (info.compression == BI_BITFIELDS && (custom16 || custom32)) {
    out.redMask = info.masks[0];
    out.greenMask = info.masks[1];
    out.blueMask = info.masks[2];
  }
  if (info.compression == BI_RLE8 || info.compression == BI_RLE4) {
    std::vector<BYTE> indices, defined;
    DecodeRle(info, bits, bitsSize, indices, defined);
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x) {
        BYTE v = indices[size_t(y) * size_t(info.width) + size_t(x)];
        BYTE *row = out.row(y);
        // RLE4 indices are packed two per byte, high nibble first, keeping the other nibble of the
        // byte.
        if (info.bitCount == 8)
          row[x] = v;
        else
          row[x >> 1] =
              BYTE((x & 1) ? ((row[x >> 1] & 0xF0) | v) : ((row[x >> 1] & 0x0F) | (v << 4)));
      }
    return true;
  }
  const size_t stride = info.stride();
  if (bitsSize / stride < size_t(info.height))
    return false;
  for (int y = 0; y < info.height; ++y) {
    int stored = info.topDown ? y : info.height - 1 - y;
    // Rows are copied byte for byte in the source format, flipped to top-down order when the
    // source is bottom-up.
    std::memcpy(out.row(y), bits + size_t(stored) * stride, stride);
  }
  return true;
}

} // namespace ql
