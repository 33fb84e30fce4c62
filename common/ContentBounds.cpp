// Content bounds of page pictures and of metafile pages.
#include "common/ContentBounds.h"

#include "common/PageScale.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/graphics/Canvas.h"
#include "platform/vcl/graphics/Metafile.h"

#include <algorithm>
#include <cmath>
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
      : width_(width), height_(height), top_(height), left_(width), blank_(3 * size_t(width)) {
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

// The scan of a 24-bit bitmap against a background pixel (blue, green, red);
// none: the top-left pixel.
void ScanContent(TBitmap *bitmap, const BYTE *background, TRect &R) {
  R = TRect{0, 0, 0, 0};
  if (!bitmap)
    return;
  bitmap->SetPixelFormat(pf24bit);
  const int width = bitmap->Width(), height = bitmap->Height();
  if (width == 0 || height == 0) {
    R = TRect{0, 0, width, height};
    return;
  }
  if (!background)
    background = static_cast<const BYTE *>(bitmap->ScanLine(0));
  TContentScan scan(width, height, background);
  for (int y = 0; y < height; ++y)
    scan.Row(y, static_cast<const BYTE *>(bitmap->ScanLine(y)));
  R = scan.Result();
}

} // namespace

void FindContentBounds(TBitmap *bitmap, TRect &R) {
  ScanContent(bitmap, nullptr, R);
}

void FindContentBounds(TBitmap *bitmap, TColor background, TRect &R) {
  const auto rgb = static_cast<uint32_t>(background);
  const BYTE pixel[3] = {BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb)};
  ScanContent(bitmap, pixel, R);
}

void AddMetafileContentBounds(const std::string &fileName, TRect &R) {
  TCropPass().AddPage(fileName, R);
}

TCropPass::TCropPass() : FBitmap(std::make_unique<TBitmap>()) {
  // The format before the size: one page-sized buffer instead of a device
  // one and its 24-bit copy.
  FBitmap->SetPixelFormat(pf24bit);
}

void TCropPass::Size(int width, int height) {
  try {
    FBitmap->SetSize(width, height);
    return;
  } catch (const Exception &) {
  }
  FBitmap->SetSize(0, 0);
  try {
    FBitmap->SetWidth(width);
  } catch (const Exception &) {
  }
  try {
    FBitmap->SetHeight(height);
  } catch (const Exception &) {
  }
}

namespace {

// A content area of a page played at scale f, in the page's own pixels:
// outward, and inside the page.
TRect UnscaledArea(const TRect &C, float f, int width, int height) {
  if (f == 1)
    return C;
  auto down = [f](int v) { return static_cast<int>(std::floor(v / static_cast<double>(f))); };
  auto up = [f](int v) { return static_cast<int>(std::ceil(v / static_cast<double>(f))); };
  return TRect{std::max(down(C.left), 0), std::max(down(C.top), 0), std::min(up(C.right), width),
               std::min(up(C.bottom), height)};
}

} // namespace

void TCropPass::AddPage(const std::string &PageFile, TRect &Rect, int32_t PageWidth) {
  if (!FileExists(PageFile))
    return;
  TMetafile metafile;
  metafile.LoadFromFile(PageFile);
  const int width = metafile.Width(), height = metafile.Height();
  // A rectangle that already holds the whole page cannot grow by it: the
  // content area lies inside the page bitmap, which is at most this size.
  if (Rect.left == 0 && Rect.top == 0 && Rect.right >= std::max(width, 0) &&
      Rect.bottom >= std::max(height, 0))
    return;
  TPageScale scale;
  if (!ScalePage(width, height, PageWidth, scale)) {
    if (width > 0 && height > 0)
      return; // the renderer refuses the page: nothing of it is shown
    scale = TPageScale{1, width, height};
  }
  Size(scale.Width, scale.Height);
  TCanvas &canvas = *FBitmap->Canvas();
  canvas.Brush.Color = clWhite;
  canvas.FillRect(TRect{0, 0, FBitmap->Width(), FBitmap->Height()});
  canvas.StretchDraw(TRect{0, 0, scale.Width, scale.Height}, &metafile);
  // The next page plays on a new DC, as it would on a new bitmap.
  canvas.FreeHandle();
  // Measured against the paper, not the page's top-left pixel: a page
  // coloured all over is content all over, its margins included.
  TRect C;
  FindContentBounds(FBitmap.get(), clWhite, C);
  WidenContentRect(Rect, UnscaledArea(C, scale.Factor, width, height));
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
