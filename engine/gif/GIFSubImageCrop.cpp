// Optimisation steps of a frame: cropping to the opaque pixels and merging
// with the frame shown before it.
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFSubImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Whether a colour index is in use among a frame's pixels.
bool UsesIndex(const TGIFSubImage &frame, BYTE index) {
  // A frame without pixel data uses no index.
  const BYTE *p = frame.Data();
  if (!p)
    return false;
  return std::find(p, p + frame.PixelCount(), index) != p + frame.PixelCount();
}

// Colours are compared by RGB, so entries at different indices or in different maps can match; an
// index past the end of either map counts as no match.
bool SameColor(const TGIFColorMap &a, BYTE ia, const TGIFColorMap &b, BYTE ib) {
  if (ia >= a.Count() || ib >= b.Count())
    return false;
  const TGIFColor &x = a[ia];
  const TGIFColor &y = b[ib];
  return x.Red == y.Red && x.Green == y.Green && x.Blue == y.Blue;
}

} // namespace

// Trims the frame to the smallest rectangle holding every pixel that is not the transparent index,
// and moves Left and Top by the trimmed amount so the picture keeps its place; a frame without a
// transparent index is left as it is. In a 10x4 frame whose only opaque pixels lie at x 3..5, y
// 1..2, the result is 3x2, with Left raised by 3 and Top by 1.
void TGIFSubImage::Crop() {
  if (IsEmpty() || !FTransparent || !FGraphicControl)
    return;
  const BYTE transparent = FGraphicControl->TransparentColorIndex;
  const BYTE *p = FData.get();
  const int width = FWidth;
  auto at = [&](int x, int y) { return p[size_t(y) * size_t(width) + size_t(x)]; };
  int left = 0, right = FWidth, top = 0, bottom = FHeight;
  auto columnClear = [&](int x) {
    for (int y = top; y < bottom; ++y)
      if (at(x, y) != transparent)
        return false;
    return true;
  };
  auto rowClear = [&](int y) {
    for (int x = left; x < right; ++x)
      if (at(x, y) != transparent)
        return false;
    return true;
  };
  while (left < right && columnClear(left))
    ++left;
  while (right > left && columnClear(right - 1))
    --right;
  // Rows are scanned only over the columns that remain; if every column was clear, there is
  // nothing to scan.
  if (left < right) {
    while (top < bottom && rowClear(top))
      ++top;
    while (bottom > top && rowClear(bottom - 1))
      --bottom;
  }
  // A frame whose pixels are all transparent is emptied.
  if (left >= right || top >= bottom) {
    Clear();
    return;
  }
  if (left == 0 && top == 0 && right == FWidth && bottom == FHeight)
    return;
  const int newWidth = right - left;
  const int newHeight = bottom - top;
  std::unique_ptr<BYTE, FreePixels> cropped(
      static_cast<BYTE *>(std::malloc(size_t(newWidth) * size_t(newHeight))));
  if (!cropped)
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  // The copy goes row by row, since the source rows keep the old width.
  for (int y = 0; y < newHeight; ++y)
    std::memcpy(cropped.get() + size_t(y) * size_t(newWidth), &p[size_t(top + y) * width + left],
                size_t(newWidth));
  FData = std::move(cropped);
  FDataSize = (long long)newWidth * newHeight;
  FLeft = WORD(FLeft + left);
  FTop = WORD(FTop + top);
  FWidth = WORD(newWidth);
  FHeight = WORD(newHeight);
  // The cached bitmap and mask describe the old size.
  ReleaseBitmap();
  ReleaseMask();
}

// Makes transparent each pixel in the overlap with Previous that shows the colour Previous showed
// at that place, so only the changed pixels repaint. Nothing happens when Previous uses GIF
// disposal 2 or 3 (restore to background or to the previous frame), since its pixels then do not
// stay on screen.
void TGIFSubImage::MergeWithPrevious(TGIFSubImage *Previous) {
  if (!Previous || Previous == this || IsEmpty() || Previous->IsEmpty())
    return;
  if (TGIFGraphicControlExtension *control = Previous->GraphicControl())
    if (control->Disposal() == 2 || control->Disposal() == 3)
      return;
  // The overlap is taken in screen coordinates: bounds (10,10,50,50) and (0,0,30,40) give
  // (10,10,30,40); with no overlap nothing changes.
  const TRect mine = BoundsRect();
  const TRect theirs = Previous->BoundsRect();
  const int left = std::max(mine.left, theirs.left);
  const int top = std::max(mine.top, theirs.top);
  const int right = std::min(mine.right, theirs.right);
  const int bottom = std::min(mine.bottom, theirs.bottom);
  if (left >= right || top >= bottom)
    return;

  const bool wasTransparent = FTransparent && FGraphicControl;
  bool haveIndex = wasTransparent;
  BYTE transparent = wasTransparent ? FGraphicControl->TransparentColorIndex : 0;
  TGIFColorMap &global = FImage ? static_cast<TGIFColorMap &>(FImage->GlobalColorMap())
                                : static_cast<TGIFColorMap &>(*FColorMap);
  // Without a transparent index, one must be added. That needs room: a local map of 1..255
  // entries, or, when there is no local map, a global map of 1..255 entries. Otherwise nothing
  // changes.
  if (!haveIndex) {
    const int local = FColorMap->Count();
    const bool room = (local >= 1 && local <= 255) ||
                      (local == 0 && FImage && global.Count() >= 1 && global.Count() <= 255);
    if (!room)
      return;
  }
  // A new transparent index, taken on the first pixel that needs it.
  auto allocate = [&]() {
    if (FColorMap->Count() > 0)
      return BYTE(FColorMap->Add(0x000000));
    // Another frame's transparent index of the global map serves as well,
    // provided this frame does not paint with that colour.
    for (int i = 0; i < FImage->Images().Count(); ++i) {
      TGIFSubImage *other = FImage->Images()[i];
      if (other == this || !other->Transparent() || !other->GraphicControl() ||
          other->ColorMap().Count() > 0)
        continue;
      BYTE index = other->GraphicControl()->TransparentColorIndex;
      if (!UsesIndex(*this, index))
        return index;
    }
    return BYTE(global.Add(0x000000));
  };

  // Transparent pixels of Previous show what lies beneath them, so they never match.
  const bool prevTransparent = Previous->Transparent() && Previous->GraphicControl();
  const BYTE prevIndex = prevTransparent ? Previous->GraphicControl()->TransparentColorIndex : 0;
  TGIFColorMap *myMap = ActiveColorMap();
  TGIFColorMap *theirMap = Previous->ActiveColorMap();
  bool changed = false;
  for (int y = top; y < bottom; ++y) {
    // A screen row becomes a row of each frame by subtracting that frame's Top: y 15 with FTop 10
    // is row 5.
    BYTE *row = FData.get() + size_t(y - FTop) * FWidth;
    const BYTE *prevRow = Previous->FData.get() + size_t(y - Previous->FTop) * Previous->FWidth;
    for (int x = left; x < right; ++x) {
      BYTE &pixel = row[x - FLeft];
      const BYTE before = prevRow[x - Previous->FLeft];
      if (haveIndex && pixel == transparent)
        continue;
      if (prevTransparent && before == prevIndex)
        continue;
      const bool same =
          (myMap == theirMap && pixel == before) || SameColor(*myMap, pixel, *theirMap, before);
      if (!same)
        continue;
      // Later comparisons use the map as it stands after the new entry.
      if (!haveIndex) {
        transparent = allocate();
        haveIndex = true;
        myMap = ActiveColorMap();
      }
      pixel = transparent;
      changed = true;
    }
  }
  if (!changed)
    return;
  // A frame that was already transparent keeps its index; otherwise the new index is recorded.
  if (!wasTransparent)
    SetTransparentIndex(transparent);
  ReleaseBitmap();
  ReleaseMask();
}
