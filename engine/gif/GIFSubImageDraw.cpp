// Drawing a frame: scaled to its place, tiled, and through its mask.
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFSubImage.h"
#include "engine/gif/dib/GdiAdapter.h"
#include "platform/base/WinSystem.h"

namespace {
// Keeps the destination where the mask is set, copies the source elsewhere.
constexpr DWORD DSTCOPY = 0x00AA0029u;

// The high bit of GetVersion is clear on NT-family Windows.
bool IsNTFamily() {
  return (GetVersion() & 0x80000000u) == 0;
}

// A memory DC with a bitmap selected, deleted with it.
struct MemoryDC {
  HDC dc;
  HGDIOBJ old = nullptr;
  // If the DC cannot be made, nothing is selected and the destructor does nothing.
  MemoryDC(HDC like, HGDIOBJ bitmap) : dc(CreateCompatibleDC(like)) {
    if (dc && bitmap)
      old = SelectObject(dc, bitmap);
  }
  ~MemoryDC() {
    if (!dc)
      return;
    // The original object goes back first, so the bitmap is no longer selected when the DC is
    // deleted.
    if (old)
      SelectObject(dc, old);
    DeleteDC(dc);
  }
  MemoryDC(const MemoryDC &) = delete;
  MemoryDC &operator=(const MemoryDC &) = delete;
};

// One masked blit; the mask bitmap leaves its DC for the call, since a
// bitmap may be selected into one DC only.
void MaskBltThroughDC(HDC DestDC, int X, int Y, int Width, int Height, HDC SrcDC, int SrcX,
                      int SrcY, HDC MaskDC, int MaskX, int MaskY) {
  HBITMAP stand = CreateBitmap(1, 1, 1, 1, nullptr);
  HGDIOBJ mask = SelectObject(MaskDC, stand);
  // Mask bits of 1 take the foreground operation and keep the destination; bits of 0 copy the
  // source. MaskBlt does not stretch, so this path serves only equal sizes.
  MaskBlt(DestDC, X, Y, Width, Height, SrcDC, SrcX, SrcY, HBITMAP(mask), MaskX, MaskY,
          MAKEROP4(DSTCOPY, SRCCOPY));
  SelectObject(MaskDC, mask);
  DeleteObject(stand);
}

// The source with black under the mask, then the destination cleared under
// the opaque pixels and the two combined.
void MaskTwoPass(HDC DestDC, int X, int Y, int Width, int Height, HDC SrcDC, int SrcX, int SrcY,
                 int SrcWidth, int SrcHeight, HDC MaskDC, int MaskX, int MaskY) {
  HBITMAP colour = CreateCompatibleBitmap(DestDC, SrcWidth, SrcHeight);
  if (!colour)
    return;
  {
    MemoryDC temp(DestDC, colour);
    HPALETTE palette = HPALETTE(GetCurrentObject(SrcDC, OBJ_PAL));
    if (!palette)
      palette = HPALETTE(GetStockObject(DEFAULT_PALETTE));
    // The source's palette, or the stock palette, is selected so that the temporary bitmap takes
    // the source's colours the same way.
    HPALETTE oldPalette = SelectPalette(temp.dc, palette, FALSE);
    RealizePalette(temp.dc);
    // A new DC has black text and a white background by default, so the inverted mask is black
    // where transparent; ANDing the source then keeps the source's colours everywhere else.
    BitBlt(temp.dc, 0, 0, SrcWidth, SrcHeight, MaskDC, MaskX, MaskY, NOTSRCCOPY);
    BitBlt(temp.dc, 0, 0, SrcWidth, SrcHeight, SrcDC, SrcX, SrcY, SRCAND);
    // On the destination, mask bits of 1 become white and bits of 0 become black. The AND
    // therefore clears only the opaque area, and the OR then paints the source into it.
    const COLORREF text = SetTextColor(DestDC, RGB(0, 0, 0));
    const COLORREF back = SetBkColor(DestDC, RGB(255, 255, 255));
    StretchBlt(DestDC, X, Y, Width, Height, MaskDC, MaskX, MaskY, SrcWidth, SrcHeight, SRCAND);
    StretchBlt(DestDC, X, Y, Width, Height, temp.dc, 0, 0, SrcWidth, SrcHeight, SRCPAINT);
    SetTextColor(DestDC, text);
    SetBkColor(DestDC, back);
    if (oldPalette)
      SelectPalette(temp.dc, oldPalette, FALSE);
  }
  // The bitmap is deleted only after the temporary DC has released it.
  DeleteObject(colour);
}
} // namespace

bool TGIFSubImage::MaskedStretchBlt(HDC DestDC, int DestX, int DestY, int DestWidth, int DestHeight,
                                    HDC SrcDC, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                                    HDC MaskDC, int MaskX, int MaskY) {
  // Only NT-family systems take the MaskBlt path, and only when nothing is scaled.
  if (IsNTFamily() && DestWidth == SrcWidth && DestHeight == SrcHeight)
    MaskBltThroughDC(DestDC, DestX, DestY, DestWidth, DestHeight, SrcDC, SrcX, SrcY, MaskDC, MaskX,
                     MaskY);
  else
    MaskTwoPass(DestDC, DestX, DestY, DestWidth, DestHeight, SrcDC, SrcX, SrcY, SrcWidth, SrcHeight,
                MaskDC, MaskX, MaskY);
  return true;
}

// Without tiling, Rect stands for the whole image and the frame is scaled to its proportional
// place: in a 200-wide image, a frame at Left 50 with Width 100, drawn into a 400-wide Rect, spans
// x 100..300.
void TGIFSubImage::DrawFrame(TCanvas &ACanvas, const TRect &Rect, bool DoTransparent, bool DoTile) {
  if (DoTile) {
    StretchDrawFrame(ACanvas, Rect, DoTile, DoTransparent);
    return;
  }
  const int screenWidth = FImage ? FImage->GetWidth() : Width();
  const int screenHeight = FImage ? FImage->GetHeight() : Height();
  // A zero-sized image would cause a division by zero.
  if (screenWidth <= 0 || screenHeight <= 0)
    return;
  const int width = Rect.right - Rect.left, height = Rect.bottom - Rect.top;
  const TRect place{MulDivInt(Left(), width, screenWidth) + Rect.left,
                    MulDivInt(Top(), height, screenHeight) + Rect.top,
                    MulDivInt(Left() + Width(), width, screenWidth) + Rect.left,
                    MulDivInt(Top() + Height(), height, screenHeight) + Rect.top};
  StretchDrawFrame(ACanvas, place, DoTile, DoTransparent);
}

void TGIFSubImage::StretchDrawFrame(TCanvas &ACanvas, const TRect &Rect, bool DoTile,
                                    bool DoTransparent) {
  TBitmap *bitmap = GetBitmap();
  if (!bitmap)
    return;
  // Tiles repeat at the image's size, falling back to the frame's own size.
  const int stepX = FImage && FImage->GetWidth() > 0 ? FImage->GetWidth() : Width();
  const int stepY = FImage && FImage->GetHeight() > 0 ? FImage->GetHeight() : Height();
  if (DoTransparent && Transparent() && HasMask()) {
    bitmap = GetBitmap(); // the mask check may have built it anew
    if (!bitmap)
      return;
    HDC dest = ACanvas.Handle();
    MemoryDC mask(dest, FMask);
    HDC source = bitmap->Canvas()->Handle();
    if (DoTile) {
      // Tiles are drawn unscaled at the frame's offset within each tile: frame Left 20 in a
      // 100-wide image gives x 20, 120, 220 and so on.
      for (int y = Rect.top + Top(); y < Rect.bottom; y += stepY)
        for (int x = Rect.left + Left(); x < Rect.right; x += stepX)
          MaskedStretchBlt(dest, x, y, Width(), Height(), source, 0, 0, Width(), Height(), mask.dc,
                           0, 0);
    } else {
      MaskedStretchBlt(dest, Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top,
                       source, 0, 0, Width(), Height(), mask.dc, 0, 0);
    }
    return;
  }
  if (!DoTile) {
    ACanvas.StretchDraw(Rect, bitmap);
    return;
  }
  for (int y = Rect.top + Top(); y < Rect.bottom; y += stepY)
    for (int x = Rect.left + Left(); x < Rect.right; x += stepX)
      ACanvas.StretchDraw(TRect{x, y, x + Width(), y + Height()}, bitmap);
}
