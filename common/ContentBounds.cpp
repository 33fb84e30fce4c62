// Content bounds of page pictures and of metafile pages.
#include "common/ContentBounds.h"

#include "platform/vcl/graphics/Canvas.h"
#include "platform/vcl/graphics/Metafile.h"

#include <cstring>
#include <memory>

void FindContentBounds(TBitmap *bitmap, TRect &R) {
  R = TRect{0, 0, 0, 0};
  if (!bitmap)
    return;
  bitmap->SetPixelFormat(pf24bit);
  const int width = bitmap->Width(), height = bitmap->Height();
  if (width == 0 || height == 0) {
    R = TRect{0, 0, width, height};
    return;
  }
  const BYTE *first = static_cast<const BYTE *>(bitmap->ScanLine(0));
  const BYTE background[3] = {first[0], first[1], first[2]};
  int top = height, bottom = 0, left = width, right = 0;
  bool found = false;
  for (int y = 0; y < height; ++y) {
    const BYTE *row = static_cast<const BYTE *>(bitmap->ScanLine(y));
    for (int x = 0; x < width; ++x) {
      if (std::memcmp(row + 3 * size_t(x), background, 3) == 0)
        continue;
      found = true;
      if (y < top)
        top = y - 2;
      if (y > bottom)
        bottom = y + 5;
      if (x < left)
        left = x - 2;
      if (x > right)
        right = x + 10;
    }
  }
  if (!found) {
    R = TRect{0, 0, width, height};
    return;
  }
  right += 2;
  bottom += 2;
  if (top != 0)
    top -= 2;
  if (left != 0)
    left -= 2;
  if (top < 0)
    top = 0;
  if (left < 0)
    left = 0;
  if (right > width)
    right = width;
  if (bottom > height)
    bottom = height;
  R = TRect{left, top, right, bottom};
}

void AddMetafileContentBounds(const std::string &fileName, TRect &R) {
  if (!FileExists(fileName))
    return;
  auto metafile = std::make_unique<TMetafile>();
  metafile->LoadFromFile(fileName);
  auto bitmap = std::make_unique<TBitmap>();
  // The format before the size: one page-sized buffer instead of a device
  // one and its 24-bit copy.
  bitmap->SetPixelFormat(pf24bit);
  // A size that cannot be had is ignored: the bitmap keeps what it reached.
  try {
    bitmap->SetWidth(metafile->Width());
  } catch (const Exception &) {
  }
  try {
    bitmap->SetHeight(metafile->Height());
  } catch (const Exception &) {
  }
  bitmap->Canvas()->Brush.Color = clWhite;
  bitmap->Canvas()->FillRect(Rect(0, 0, bitmap->Width(), bitmap->Height()));
  bitmap->Canvas()->Draw(0, 0, metafile.get());
  TRect C;
  FindContentBounds(bitmap.get(), C);
  bitmap.reset();
  metafile.reset();
  if (R.left == -1 || R.left > C.left)
    R.left = C.left;
  if (R.top == -1 || R.top > C.top)
    R.top = C.top;
  if (R.right == -1 || R.right < C.right)
    R.right = C.right;
  if (R.bottom == -1 || R.bottom < C.bottom)
    R.bottom = C.bottom;
}
