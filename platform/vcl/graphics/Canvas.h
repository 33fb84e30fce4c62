#pragma once
// The class library's canvas with its brush, pen and font. A bitmap's
// canvas draws on the bitmap's pixels; Handle is a memory DC with the
// bitmap selected, for drawing through GDI.
#include "platform/gdi/GdiBitmaps.h"
#include "platform/vcl/graphics/Graphic.h"

#include <string>

enum TBrushStyle {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

class TBrush {
public:
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

class TPen {
public:
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
};

class TFont {
public:
  std::string Name = "MS Sans Serif";
  int Height = -11; // negative: character height in pixels
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  BYTE Charset = DEFAULT_CHARSET;
  int PixelsPerInch = 96;
  // Size in points, from and to Height.
  int Size() const;
  void SetSize(int points);
  // The LOGFONT the canvas selects: lfHeight = Height, weight 700 or 400,
  // italic, underline and strike-out from Style, face = Name.
  LOGFONTA ToLogFont() const;
};

class TCanvas : public TPersistent {
public:
  TCanvas() = default;
  ~TCanvas() override;
  TCanvas(const TCanvas &) = delete;
  TCanvas &operator=(const TCanvas &) = delete;
  std::string ClassName() const override { return "TCanvas"; }

  // A DC drawing on the canvas's surface, with the canvas's font, pen and
  // brush selected as they are now.
  HDC Handle();
  // Re-entrant: only the outermost Unlock releases.
  void Lock() { ++lockCount_; }
  void Unlock() {
    if (lockCount_ > 0)
      --lockCount_;
  }
  bool TryLock();
  int LockCount() const { return lockCount_; }

  TBrush Brush;
  TPen Pen;
  TFont Font;
  DWORD CopyMode = SRCCOPY;

  // With the brush; right and bottom edges excluded.
  void FillRect(const TRect &rect);
  // A one-pixel frame with the brush colour, inside rect.
  void FrameRect(const TRect &rect);
  void CopyRect(const TRect &dest, TCanvas &source, const TRect &sourceRect);
  void Draw(int x, int y, TGraphic *graphic);
  void StretchDraw(const TRect &rect, TGraphic *graphic);
  COLORREF Pixel(int x, int y);
  void SetPixel(int x, int y, TColor color);

  SIZE TextExtent(const std::string &text);
  int TextWidth(const std::string &text) { return TextExtent(text).cx; }
  void TextOut(int x, int y, const std::string &text);

  // The pixels drawn on, unshared for writing; nullptr without a surface.
  virtual GdiBitmap *Surface() { return nullptr; }
  // Frees the DC (the surface changed or goes away).
  void FreeHandle();

protected:
  virtual HBITMAP SurfaceHandle() { return nullptr; }
  // The surface's colour table changed in place.
  virtual void TableChanged() {}
  void SelectTools();

private:
  // The value stored for a colour on the surface (for indexed surfaces a
  // palette slot is taken when the colour is missing).
  std::uint32_t SurfaceValue(GdiBitmap &bmp, TColor color);
  void FillDevice(GdiBitmap &bmp, const TRect &rect, TColor color);

  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr, oldFont_ = nullptr, oldBrush_ = nullptr, oldPen_ = nullptr;
  HGDIOBJ font_ = nullptr, brush_ = nullptr, pen_ = nullptr;
  TColor brushColor_ = clNone, penColor_ = clNone;
  TBrushStyle brushStyle_ = bsSolid;
  TPenStyle penStyle_ = psSolid;
  int penWidth_ = 0;
  int lockCount_ = 0;
};

class TBitmap;
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap &bitmap) : bitmap_(bitmap) {}
  GdiBitmap *Surface() override;

protected:
  HBITMAP SurfaceHandle() override;
  void TableChanged() override;

private:
  TBitmap &bitmap_;
};
