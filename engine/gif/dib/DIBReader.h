#pragma once
// Reading view of a picture: converts it in place to the wanted pixel
// format and hands out its own scan lines.
#include "engine/gif/dib/DIB.h"

class TDIBReader : public TDIB {
public:
  TDIBReader(TBitmap *Bitmap, TPixelFormat PixelFormat);
  void *GetScanline(int Row) override;
  int Width() const override;
  int Height() const override;
};
