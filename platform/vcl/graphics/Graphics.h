#pragma once
// The class library's graphics unit in one include: graphics, bitmaps,
// canvases, pictures, JPEG images and metafiles.
#include "platform/gdi/Gdi.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"
#include "platform/vcl/graphics/Graphic.h"
#include "platform/vcl/graphics/JPEGImage.h"
#include "platform/vcl/graphics/Picture.h"
#if __has_include("platform/vcl/graphics/Metafile.h")
#include "platform/vcl/graphics/Metafile.h"
#endif

// a * b / c rounded half away from zero; -1 when c is 0.
inline int MulDiv(int a, int b, int c) {
  if (c == 0)
    return -1;
  long long p = (long long)a * b;
  long long q = ((p < 0) != (c < 0)) ? (p - c / 2) / c : (p + c / 2) / c;
  return int(q);
}
