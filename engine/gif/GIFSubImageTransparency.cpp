// Transparency of a frame taken from a picture: a mask bitmap, a mask
// handle, or a metafile drawn on white and on black.
#include "engine/gif/dib/DIBReader.h"
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFSubImage.h"
#include "platform/shell/WinClipboard.h"

#include <memory>

void TGIFSubImage::TransparencyFromMask(TBitmap *Mask) {
  if (!Mask || IsEmpty())
    return;
  // The transparent colour needs a free entry; unused colours go first.
  FColorMap->Optimize();
  if (FColorMap->Count() == 0 || FColorMap->Count() >= 256)
    return;
  const int candidate = FColorMap->Add(0x000000);
  TDIBReader reader(Mask, pf8bit);
  const int rows = std::min<int>(FHeight, reader.Height());
  const int columns = std::min<int>(FWidth, reader.Width());
  bool any = false;
  for (int y = 0; y < rows; ++y) {
    const BYTE *mask = static_cast<const BYTE *>(reader.GetScanline(y));
    BYTE *pixels = FData.get() + size_t(FWidth) * size_t(y);
    for (int x = 0; x < columns; ++x)
      if (mask[x] != 0) {
        pixels[x] = BYTE(candidate);
        any = true;
      }
  }
  if (!any) {
    FColorMap->Delete(candidate);
    return;
  }
  SetTransparentIndex(BYTE(candidate));
  ReleaseBitmap();
  ReleaseMask();
}

void TGIFSubImage::SetTransparentIndex(BYTE Index) {
  TGIFGraphicControlExtension *control = FGraphicControl;
  if (!control) {
    auto made = std::make_unique<TGIFGraphicControlExtension>(this);
    control = made.get();
    FExtensions->Add(made.release());
    FGraphicControl = control;
  }
  control->TransparentColorIndex = Index;
  control->SetTransparent(true);
}

void TGIFSubImage::TransparencyFromMaskHandle(HBITMAP Handle) {
  if (!Handle)
    return;
  // A copy of the caller's bitmap, which the reader may convert in place.
  TBitmap copy;
  copy.LoadFromClipboardFormat(CF_BITMAP, Handle, nullptr);
  TransparencyFromMask(&copy);
}

void TGIFSubImage::TransparencyFromMetafile(TMetafile *Metafile) {
  if (!Metafile || Metafile->Empty())
    return;
  const int width = Metafile->Width();
  const int height = Metafile->Height();
  const TRect area{0, 0, width, height};
  auto paintOn = [&](TBitmap &bitmap, TColor background) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    bitmap.Canvas()->Brush.Color = background;
    bitmap.Canvas()->Brush.Style = bsSolid;
    bitmap.Canvas()->FillRect(area);
    bitmap.Canvas()->Draw(0, 0, Metafile);
  };
  TBitmap white;
  TBitmap black;
  paintOn(white, clWhite);
  paintOn(black, clBlack);
  // Painted pixels are equal on both and become 0; the background stays
  // white xor black.
  white.Canvas()->CopyMode = SRCINVERT;
  white.Canvas()->CopyRect(area, *black.Canvas(), area);
  TransparencyFromMask(&white);
}
