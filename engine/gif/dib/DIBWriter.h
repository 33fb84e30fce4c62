#pragma once
// Builds a bottom-up device-independent picture in memory (8 or 24 bits per
// pixel) and loads it into the target picture in one go when finished.
#include "engine/gif/dib/DIB.h"
#include "platform/gdi/WinGdiTypes.h"

#include <memory>
#include <vector>

class TDIBWriter : public TDIB {
public:
  TDIBWriter(TBitmap *Bitmap, TPixelFormat PixelFormat, int Width, int Height, HPALETTE Palette);
  ~TDIBWriter() override;

  void *GetScanline(int Row) override;
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Loads what was written into the target picture and frees the buffers.
  void Finish();

  const BITMAPINFOHEADER &Header() const { return FInfo.bmiHeader; }

private:
  void CreateDIB();

  int FWidth;
  int FHeight;
  HPALETTE FPalette;
  struct {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
  } FInfo{};
  int FInfoSize = 0;
  int FScanlineSize = 0;
  std::unique_ptr<BYTE[]> FBits;
  size_t FBitsSize = 0;
};
