#pragma once
// Scan line access to a picture, one row at a time (row 0 is the top row).
#include "platform/vcl/graphics/Bitmap.h"

class TDIB {
public:
  TDIB(TBitmap *Bitmap, TPixelFormat PixelFormat) : FBitmap(Bitmap), FPixelFormat(PixelFormat) {}
  virtual ~TDIB() = default;
  TDIB(const TDIB &) = delete;
  TDIB &operator=(const TDIB &) = delete;

  virtual void *GetScanline(int Row) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;

  TBitmap *Bitmap() const { return FBitmap; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }

protected:
  TBitmap *FBitmap;
  TPixelFormat FPixelFormat;
};
