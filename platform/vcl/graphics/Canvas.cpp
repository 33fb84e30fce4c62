// TCanvas drawing on its surface's pixels: rectangles, copies, graphics,
// single pixels; the font's LOGFONT.
#include "platform/vcl/graphics/Canvas.h"

#include "platform/vcl/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

// Rounds half away from zero: Height -11 at 96 dpi gives (-792 - 48) / 96 = -8, and SetSize(8)
// gives (768 + 36) / 72 = 11, so Height -11.
int MulDivRound(int a, int b, int c) {
  long long p = (long long)a * b;
  long long q = p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
  return int(q);
}

std::uint32_t QuadPixel(const RGBQUAD &q) {
  return (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

ULONG HatchOf(TBrushStyle style) {
  switch (style) {
  case bsHorizontal:
    return HS_HORIZONTAL;
  case bsVertical:
    return HS_VERTICAL;
  case bsFDiagonal:
    return HS_FDIAGONAL;
  case bsBDiagonal:
    return HS_BDIAGONAL;
  case bsCross:
    return HS_CROSS;
  default:
    // Every style not listed maps to HS_DIAGCROSS; FillDevice calls this only for hatched styles.
    return HS_DIAGCROSS;
  }
}

} // namespace

int TFont::Size() const {
  return -MulDivRound(Height, 72, PixelsPerInch);
}

void TFont::SetSize(int points) {
  Height = -MulDivRound(points, PixelsPerInch, 72);
}

LOGFONTA TFont::ToLogFont() const {
  LOGFONTA lf{};
  lf.lfHeight = Height;
  lf.lfWeight = (Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (Style & fsItalic) ? 1 : 0;
  lf.lfUnderline = (Style & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (Style & fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = Charset;
  // lf is zero-filled and at most LF_FACESIZE - 1 characters are copied, so the face name stays
  // terminated; longer names are cut.
  std::strncpy(lf.lfFaceName, Name.c_str(), LF_FACESIZE - 1);
  return lf;
}

bool TCanvas::TryLock() {
  // Takes the lock and reports success on every call.
  Lock();
  return true;
}

std::uint32_t TCanvas::SurfaceValue(GdiBitmap &bmp, TColor color) {
  const std::uint32_t pixel = ql::ColorToPixel(ColorToRGB(color));
  // Surfaces other than 4 and 8 bits take the colour as it is.
  if (bmp.bitsPerPixel != 8 && bmp.bitsPerPixel != 4)
    return pixel;
  // Indexed surface: the exact colour, else a free slot for it, else the
  // nearest entry. A slot is free when the table is short or no pixel
  // uses it.
  for (size_t i = 0; i < bmp.colors.size(); ++i)
    if (QuadPixel(bmp.colors[i]) == pixel)
      return pixel;
  const size_t capacity = size_t(1) << bmp.bitsPerPixel;
  RGBQUAD entry{BYTE(pixel), BYTE(pixel >> 8), BYTE(pixel >> 16), 0};
  if (bmp.colors.size() < capacity) {
    bmp.colors.push_back(entry);
  } else {
    // Marks each index any pixel uses; at 4 bits an even x reads the high nibble of byte x / 2 and
    // an odd x the low one, so x = 3 reads the low nibble of byte 1.
    std::vector<bool> used(capacity, false);
    for (int y = 0; y < bmp.height; ++y)
      for (int x = 0; x < bmp.width; ++x) {
        const BYTE *row = bmp.row(y);
        used[bmp.bitsPerPixel == 8 ? row[x] : (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF] = true;
      }
    auto freeSlot = std::find(used.begin(), used.end(), false);
    if (freeSlot == used.end())
      return pixel; // full: the nearest entry is taken
    // The first unused index is overwritten with the new colour.
    bmp.colors[size_t(freeSlot - used.begin())] = entry;
  }
  // Tells the owner the table changed so its cached palette is dropped.
  TableChanged();
  return pixel;
}

namespace {

// A solid fill of a 24-bit surface, the page bitmaps' clearing: one row of
// the colour, copied to every row of the rectangle (inside the bitmap).
// False for any other surface.
bool FillSolid24(GdiBitmap &bmp, const TRect &rect, std::uint32_t pixel) {
  if (bmp.bitsPerPixel != 24 || bmp.bits.size() < size_t(bmp.stride) * size_t(bmp.height))
    return false;
  // The rectangle is clipped to the bitmap; nothing left after clipping still counts as done, so
  // no blit runs.
  const int left = std::max<int>(rect.left, 0), right = std::min<int>(rect.right, bmp.width);
  const int top = std::max<int>(rect.top, 0), bottom = std::min<int>(rect.bottom, bmp.height);
  if (left >= right || top >= bottom)
    return true;
  const size_t bytes = 3 * size_t(right - left);
  BYTE *first = bmp.row(top) + 3 * size_t(left);
  for (size_t i = 0; i < bytes; i += 3) {
    // Bytes go blue, green, red, the order of 0xRRGGBB from low to high.
    first[i] = BYTE(pixel);
    first[i + 1] = BYTE(pixel >> 8);
    first[i + 2] = BYTE(pixel >> 16);
  }
  for (int y = top + 1; y < bottom; ++y)
    std::memcpy(bmp.row(y) + 3 * size_t(left), first, bytes);
  return true;
}

} // namespace

void TCanvas::FillDevice(GdiBitmap &bmp, const TRect &rect, TColor color) {
  // A clear brush paints nothing.
  if (Brush.Style == bsClear)
    return;
  ql::BlitSurface surface{&bmp};
  ql::BlitOp op;
  op.rop = PATCOPY;
  if (Brush.Style == bsSolid) {
    op.pattern.kind = ql::BlitPattern::Solid;
    op.pattern.color = SurfaceValue(bmp, color);
  } else {
    GdiBrush brush;
    brush.style = BS_HATCHED;
    brush.hatch = HatchOf(Brush.Style);
    brush.color = ql::PixelToColor(SurfaceValue(bmp, color));
    op.pattern =
        ql::PatternOfBrush(&brush, 0, ql::PixelToColor(SurfaceValue(bmp, clWhite)), POINT{0, 0});
  }
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return;
  // Solid fills of 24-bit surfaces take the row-copy path; everything else goes through the
  // blitter.
  if (Brush.Style == bsSolid && FillSolid24(bmp, rect, op.pattern.color))
    return;
  ql::StretchBlitDevice(surface, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, nullptr, 0, 0, 0, 0, op);
}

void TCanvas::FillRect(const TRect &rect) {
  if (GdiBitmap *bmp = Surface())
    FillDevice(*bmp, rect, Brush.Color);
}

void TCanvas::FrameRect(const TRect &r) {
  GdiBitmap *bmp = Surface();
  if (!bmp || r.right <= r.left || r.bottom <= r.top)
    return;
  // Four one-pixel strips: for {0, 0, 10, 5} the rows y 0 and y 4 and the columns x 0 and x 9;
  // corners are painted twice with the same colour.
  FillDevice(*bmp, TRect{r.left, r.top, r.right, r.top + 1}, Brush.Color);
  FillDevice(*bmp, TRect{r.left, r.bottom - 1, r.right, r.bottom}, Brush.Color);
  FillDevice(*bmp, TRect{r.left, r.top, r.left + 1, r.bottom}, Brush.Color);
  FillDevice(*bmp, TRect{r.right - 1, r.top, r.right, r.bottom}, Brush.Color);
}

void TCanvas::CopyRect(const TRect &dest, TCanvas &source, const TRect &sourceRect) {
  GdiBitmap *target = Surface();
  GdiBitmap *from = source.Surface();
  if (!target || !from)
    return;
  ql::Pixels32 src = ql::ToPixels32(*from);
  ql::BlitSurface surface{target};
  ql::BlitOp op;
  op.rop = CopyMode;
  // BLACKONWHITE when shrinking keeps dark pixels over light ones.
  op.stretchMode = BLACKONWHITE;
  op.pattern.kind = ql::BlitPattern::Solid;
  op.pattern.color = ql::ColorToPixel(ColorToRGB(Brush.Color));
  ql::StretchBlitDevice(surface, dest.left, dest.top, dest.right - dest.left,
                        dest.bottom - dest.top, &src, sourceRect.left, sourceRect.top,
                        sourceRect.right - sourceRect.left, sourceRect.bottom - sourceRect.top, op);
}

void TCanvas::Draw(int x, int y, TGraphic *graphic) {
  if (!graphic || graphic->Empty())
    return;
  // Drawn at the graphic's own size with its top-left corner at x, y.
  graphic->Draw(*this, Rect(x, y, x + graphic->Width(), y + graphic->Height()));
}

void TCanvas::StretchDraw(const TRect &rect, TGraphic *graphic) {
  if (graphic && !graphic->Empty())
    graphic->Draw(*this, rect);
}

COLORREF TCanvas::Pixel(int x, int y) {
  GdiBitmap *bmp = Surface();
  if (!bmp || x < 0 || y < 0 || x >= bmp->width || y >= bmp->height)
    return CLR_INVALID;
  // Outside the surface Pixel returns CLR_INVALID; the top byte is masked so only RGB is returned.
  return ql::PixelToColor(ql::ReadPixel(*bmp, x, y) & 0xFFFFFF);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  GdiBitmap *bmp = Surface();
  if (!bmp || x < 0 || y < 0 || x >= bmp->width || y >= bmp->height)
    return;
  // Out-of-range points are ignored; on indexed surfaces SurfaceValue may first add the colour to
  // the table.
  ql::WritePixel(*bmp, x, y, SurfaceValue(*bmp, color));
}

GdiBitmap *TBitmapCanvas::Surface() {
  // Each drawing call unshares the bitmap, so drawing on one copy never shows in bitmaps it was
  // assigned to.
  return &bitmap_.PixelsForWrite();
}

HBITMAP TBitmapCanvas::SurfaceHandle() {
  return bitmap_.Handle();
}

void TBitmapCanvas::TableChanged() {
  // Forwards to the bitmap so its palette is rebuilt from the changed table.
  bitmap_.ColorTableChanged();
}
