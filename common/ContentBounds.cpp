// Content bounds of page pictures and of metafile pages.
#include "common/ContentBounds.h"

#include "platform/vcl/graphics/Canvas.h"
#include "platform/vcl/graphics/Metafile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The scan of a page for pixels that differ from the background, keeping
// the margins as they grow pixel by pixel in row order: a side moves only
// for a pixel beyond its last value, so a row that differs needs looking at
// only where it can move a side, and a row of background is passed over
// with one comparison.
class TContentScan {
public:
  TContentScan(int width, int height, const BYTE *background)
      : width_(width), height_(height), top_(height), left_(width),
        blank_(3 * size_t(width)) {
    for (size_t i = 0; i < blank_.size(); i += 3)
      std::memcpy(&blank_[i], background, 3);
  }

  void Row(int y, const BYTE *row) {
    // A row of background moves no side.
    if (!AnyDiffering(row))
      return;
    found_ = true;
    if (y < top_)
      top_ = y - 2;
    if (y > bottom_)
      bottom_ = y + 5;
    // The left side: the row's first differing pixel, when it lies left of it.
    const int limit = std::min(left_, width_);
    const int first = FirstDiffering(row, 0, limit);
    if (first < limit)
      left_ = first - 2;
    // The right side: each differing pixel beyond it moves it on.
    for (int x = FirstDiffering(row, right_ + 1, width_); x < width_;
         x = FirstDiffering(row, right_ + 1, width_))
      right_ = x + 10;
  }

  TRect Result() const {
    if (!found_)
      return TRect{0, 0, width_, height_};
    int top = top_, left = left_, right = right_ + 2, bottom = bottom_ + 2;
    if (top != 0)
      top -= 2;
    if (left != 0)
      left -= 2;
    return TRect{std::max(left, 0), std::max(top, 0), std::min(right, width_),
                 std::min(bottom, height_)};
  }

private:
  // The first pixel in [from, to) that differs from the background; to when none.
  int FirstDiffering(const BYTE *row, int from, int to) const {
    from = std::max(from, 0);
    for (int x = from; x < to; ++x)
      if (std::memcmp(row + 3 * size_t(x), blank_.data(), 3) != 0)
        return x;
    return std::max(from, to);
  }
  bool AnyDiffering(const BYTE *row) const {
    return std::memcmp(row, blank_.data(), blank_.size()) != 0;
  }

  int width_, height_;
  int top_, bottom_ = 0, left_, right_ = 0;
  bool found_ = false;
  std::vector<BYTE> blank_;
};

} // namespace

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
  TContentScan scan(width, height, first);
  for (int y = 0; y < height; ++y)
    scan.Row(y, static_cast<const BYTE *>(bitmap->ScanLine(y)));
  R = scan.Result();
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
  WidenContentRect(R, C);
}

void WidenContentRect(TRect &R, const TRect &C) {
  if (R.left == -1 || R.left > C.left)
    R.left = C.left;
  if (R.top == -1 || R.top > C.top)
    R.top = C.top;
  if (R.right == -1 || R.right < C.right)
    R.right = C.right;
  if (R.bottom == -1 || R.bottom < C.bottom)
    R.bottom = C.bottom;
}
