#pragma once
// The class library's bitmap: a GDI bitmap with pixel formats, scan lines,
// a palette, BMP streams and a canvas. Assign shares the pixels; the first
// change afterwards copies them (copy-on-write).
#include "platform/gdi/GdiBitmaps.h"
#include "platform/vcl/graphics/Canvas.h"
#include "platform/vcl/graphics/Graphic.h"

#include <memory>

enum TPixelFormat {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmapCanvas;

class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap &) = delete;
  TBitmap &operator=(const TBitmap &) = delete;
  static const TGraphicClass &Class();
  std::string ClassName() const override { return "TBitmap"; }

  void Assign(TPersistent *source) override;

  // Each setter either reaches the new size or raises EOutOfResources and
  // keeps the size it had. New pixels are white.
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const;
  void SetPixelFormat(TPixelFormat value);
  TBitmapHandleType HandleType() const;
  void SetHandleType(TBitmapHandleType value);
  bool Monochrome() const;

  // Row 0 is the top row; raises EInvalidGraphicOperation "Scan line index
  // out of range" outside 0 .. Height - 1.
  void *ScanLine(int row);

  HBITMAP Handle();
  // A monochrome bitmap: 1 where a pixel has the transparent colour.
  HBITMAP MaskHandle();
  // The palette of the colour table (indexed bitmaps) or the one set;
  // owned by the bitmap.
  HPALETTE GetPalette() override;
  // Takes ownership of the palette; indexed bitmaps take its entries as
  // their colour table.
  void SetPalette(HPALETTE value) override;

  TColor TransparentColor() const;
  TTransparentMode TransparentMode = tmAuto;

  TCanvas *Canvas();

  // BMP: file header, 40-byte info header, colour table, rows bottom-up.
  void LoadFromStream(TStream &stream) override;
  void SaveToStream(TStream &stream) override;

  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;

  // The pixels, made unshared for writing.
  GdiBitmap &PixelsForWrite();
  const GdiBitmap &Pixels() const;
  // The colour table was changed in place: the palette follows it.
  void ColorTableChanged();

  // Clipboard data: the bitmap as a new bitmap handle (CF_BITMAP) and a
  // copy of its palette (none without one); the receiver owns both.
  void SaveToClipboardFormat(WORD &format, HANDLE &data, HPALETTE &palette) override;
  // Copies a CF_BITMAP handle (and the palette, when given); both stay the
  // caller's. Another format or no data: EInvalidGraphic "Unsupported
  // clipboard format".
  void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;

protected:
  void Draw(TCanvas &canvas, const TRect &rect) override;

private:
  struct Image;
  void Unique();
  void Replace(std::shared_ptr<Image> image);
  void ConvertTo(int bitsPerPixel, bool ddb, const std::vector<RGBQUAD> &table, DWORD r, DWORD g,
                 DWORD b);
  std::shared_ptr<Image> image_;
  std::unique_ptr<TBitmapCanvas> canvas_;
  TColor transparentColor_ = clDefault;
};
