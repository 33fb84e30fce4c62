// TBitmap on the clipboard: CF_BITMAP handles and their palettes.
#include "platform/vcl/graphics/Bitmap.h"

#include "platform/shell/WinClipboard.h"
#include "platform/vcl/graphics/Canvas.h"

#include <memory>

void TBitmap::SaveToClipboardFormat(WORD &format, HANDLE &data, HPALETTE &palette) {
  auto copy = std::make_unique<GdiBitmap>();
  copy->CopyPixelsFrom(Pixels());
  HPALETTE own = GetPalette();
  format = WORD(CF_BITMAP);
  // The new bitmap is registered separately from this one, so the receiver can delete it without
  // touching this bitmap's pixels.
  data = reinterpret_cast<HANDLE>(GdiRegister(std::move(copy)));
  // The palette is copied too, so the receiver owns both handles.
  palette = own ? CopyPalette(own) : nullptr;
}

void TBitmap::LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
  const GdiBitmap *source =
      format == CF_BITMAP ? GdiLookupAs<GdiBitmap>(reinterpret_cast<HGDIOBJ>(data), OBJ_BITMAP)
                          : nullptr;
  if (!source)
    throw EInvalidGraphic("Unsupported clipboard format");
  // Keep the source's own pixel format: an indexed bitmap stays indexed.
  SetHandleType(bmDIB);
  if (canvas_)
    canvas_->FreeHandle();
  GdiBitmap &target = PixelsForWrite();
  target.CopyPixelsFrom(*source);
  // A 1-bit source without a table gets black then white, which Monochrome accepts.
  if (target.bitsPerPixel == 1 && target.colors.empty())
    target.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  // The old palette belonged to the previous table, so it is dropped.
  ColorTableChanged();
  if (palette)
    SetPalette(CopyPalette(palette));
  Changed(this);
}
