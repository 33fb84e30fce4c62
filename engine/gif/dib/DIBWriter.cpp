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
  if (bits == 8) {
    std::vector<PALETTEENTRY> entries = PaletteEntries(FPalette);
    for (size_t i = 0; i < entries.size(); ++i)
      FInfo.bmiColors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    h.biClrUsed = 256;
    h.biClrImportant = DWORD(entries.size());
    FInfoSize = 40 + 256 * 4;
  } else {
    FInfoSize = 40;
  }
  FScanlineSize = BytesPerScanline(FWidth, bits, 32);
  FBitsSize = size_t(FScanlineSize) * size_t(std::abs(FHeight));
  // The picture is handed on as one in-memory bitmap file, whose size the
  // stream counts in 32 bits.
  if (FBitsSize > size_t(0x7FFFFFFF) - size_t(14 + FInfoSize))
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  try {
    FBits.reset(new BYTE[FBitsSize]());
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  }
}

void *TDIBWriter::GetScanline(int Row) {
  if (!FBits)
    CreateDIB();
  if (!FBits)
    GIFError("Image has no DIB");
  int height = std::abs(FHeight);
  if (Row < 0 || Row >= height)
    throw EInvalidGraphicOperation("Scan line index out of range");
  GdiFlush();
  int index = FHeight > 0 ? height - 1 - Row : Row;
  return FBits.get() + size_t(index) * size_t(FScanlineSize);
}

void TDIBWriter::Finish() {
  if (!FBits)
    return;
  TMemoryStream stream;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42; // "BM"
  file.bfSize = DWORD(14 + FInfoSize + FBitsSize);
  file.bfOffBits = DWORD(14 + FInfoSize);
  BYTE fileBytes[14] = {'B', 'M'};
  for (int i = 0; i < 4; ++i) {
    fileBytes[2 + i] = BYTE(file.bfSize >> (8 * i));
    fileBytes[10 + i] = BYTE(file.bfOffBits >> (8 * i));
  }
  stream.WriteBuffer(fileBytes, 14);
  stream.WriteBuffer(&FInfo, FInfoSize);
  stream.WriteBuffer(FBits.get(), int(FBitsSize));
  FBits.reset();
  stream.SetPosition(0);
  FBitmap->LoadFromStream(stream);
}
