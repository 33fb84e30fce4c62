#pragma once
// Builds a device-independent picture in memory (8 or 24 bits per pixel,
// bottom-up as its header says) and hands its pixels to the target picture
// in one go when finished.
#include "engine/gif/dib/DIB.h"
#include "platform/gdi/WinGdiTypes.h"
#include "platform/gdi/dc/GdiObject.h"

#include <memory>
#include <vector>

class TDIBWriter : public TDIB {
public:
  TDIBWriter(TBitmap *Bitmap, TPixelFormat PixelFormat, int Width, int Height, HPALETTE Palette);
  ~TDIBWriter() override;

  void *GetScanline(int Row) override;
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Gives what was written to the target picture, whose pixels, colour
  // table and format it replaces, as loading the picture's bitmap file would.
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
  // The rows in the target's own layout (top row first), so that they pass
  // to it without a copy.
  GdiBitmap FPixels;
  bool FCreated = false;
};
