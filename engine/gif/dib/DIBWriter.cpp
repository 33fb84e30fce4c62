/*
 * Writes a picture through scan lines into pixel memory of its own, allocated on the first
 * GetScanline, and hands those pixels to the target bitmap in one swap when Finish runs. For 8
 * bits the colour table comes from the given palette, and entries it does not fill stay zero,
 * which is black.
 */
#include "engine/gif/dib/DIBWriter.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/reduction/Palettes.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/vcl/Classes.h"

#include <algorithm>
#include <cstdlib>
#include <new>

TDIBWriter::TDIBWriter(TBitmap *Bitmap, TPixelFormat PixelFormat, int Width, int Height,
                       HPALETTE Palette)
    : TDIB(Bitmap, PixelFormat), FWidth(Width), FHeight(Height), FPalette(Palette) {
  if (PixelFormat != pf8bit && PixelFormat != pf24bit)
    GIFError("Unsupported PixelFormat");
  if (Width == 0 || Height == 0)
    GIFError("Invalid image dimensions");
}

TDIBWriter::~TDIBWriter() = default;

void TDIBWriter::CreateDIB() {
  BITMAPINFOHEADER &h = FInfo.bmiHeader;
  int bits = FPixelFormat == pf8bit ? 8 : 24;
  h.biSize = 40;
  h.biWidth = FWidth;
  h.biHeight = FHeight;
  h.biPlanes = 1;
  h.biBitCount = WORD(bits);
  h.biCompression = BI_RGB;
  h.biSizeImage = 0;
  int infoSize = 40;
  if (bits == 8) {
    std::vector<PALETTEENTRY> entries = PaletteEntries(FPalette);
    for (size_t i = 0; i < entries.size(); ++i)
      FInfo.bmiColors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    // All 256 slots are declared, while only the palette's own entries count as important.
    h.biClrUsed = 256;
    h.biClrImportant = DWORD(entries.size());
    infoSize += 256 * 4;
  }
  // Rows are padded to 32 bits, so 1001 pixels at 24 bits take 3004 bytes a row; the 14 added
  // bytes are the file header.
  const size_t size = size_t(BytesPerScanline(FWidth, bits, 32)) * size_t(std::abs(FHeight));
  // The picture is as large as a bitmap file, whose size counts in 32 bits,
  // can say.
  if (size > size_t(0x7FFFFFFF) - size_t(14 + infoSize))
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  try {
    if (!ql::AllocateBitmap(FPixels, FWidth, std::abs(FHeight), bits))
      throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  }
  FCreated = true;
}

void *TDIBWriter::GetScanline(int Row) {
  if (!FCreated)
    CreateDIB();
  if (!FCreated)
    GIFError("Image has no DIB");
  if (Row < 0 || Row >= FPixels.height)
    throw EInvalidGraphicOperation("Scan line index out of range");
  // Pending GDI drawing is flushed before the caller writes the row.
  GdiFlush();
  return FPixels.row(Row);
}

void TDIBWriter::Finish() {
  if (!FCreated)
    return;
  // This is cleared first, so a second Finish does nothing.
  FCreated = false;
  GdiBitmap &target = FBitmap->PixelsForWrite();
  target.width = FPixels.width;
  target.height = FPixels.height;
  target.bitsPerPixel = FPixels.bitsPerPixel;
  target.stride = FPixels.stride;
  // The swap leaves the target's old pixels here, and clearing them below drops them without
  // copying the new rows.
  target.bits.swap(FPixels.bits);
  if (FPixels.bitsPerPixel == 8)
    target.colors.assign(FInfo.bmiColors, FInfo.bmiColors + 256);
  else
    target.colors.clear();
  target.redMask = target.greenMask = target.blueMask = 0;
  target.bottomUp = false;
  FPixels.bits.clear();
  FBitmap->SetHandleType(bmDIB);
  FBitmap->SetPalette(nullptr);
  FBitmap->PaletteModified = false;
  FBitmap->Changed(FBitmap);
}
