#pragma once
// Laying out and drawing one text output: glyph positions from the Dx
// array or the font's advances, alignment against the reference point,
// the opaque box, background cell, underline and strike-out, and one-bit
// glyphs composited in the text colour through the clip. Works on device
// pixels of a 24- or 32-bit bitmap; the device context feeds it its state.
#include "platform/gdi/text/FontRealization.h"
#include "platform/gdi/dc/GdiObject.h"

#include <vector>

namespace ql {

// The logical-to-device map of the DC: device = M * logical + origin,
// with x' = x*m11 + y*m21 + dx and y' = x*m12 + y*m22 + dy.
struct TextTransform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  int graphicsMode = GM_COMPATIBLE;
  // Device length of one logical unit along and across the baseline.
  double ScaleX() const;
  double ScaleY() const;
  void Apply(double x, double y, double &outX, double &outY) const {
    outX = x * m11 + y * m21 + dx;
    outY = x * m12 + y * m22 + dy;
  }
};

struct TextState {
  UINT align = TA_LEFT | TA_TOP;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int charExtra = 0;  // logical units added to every advance
  int breakExtra = 0; // SetTextJustification: logical units spread over
  int breakCount = 0; //   that many break characters
  int escapement = 0; // tenths of a degree, counter-clockwise (the LOGFONT's)
};

// Where the pixels go: the bitmap, and the clip as device rectangles
// (right and bottom exclusive; nullptr = no clip beyond the bitmap).
struct TextSurface {
  GdiBitmap *bitmap = nullptr;
  const std::vector<RECT> *clip = nullptr;
};

// Device advances of characters as GetTextExtentPoint32 counts them:
// hinted advances plus character extra and justification, in device pixels.
std::vector<int> DeviceAdvances(RealizedFont &font, const char32_t *chars, size_t count,
                                const TextState &state, double sx);

class TextRender {
public:
  // chars: characters, or glyph indices when options has ETO_GLYPH_INDEX.
  // dx: logical advances (pairs with ETO_PDY), or nullptr for the font's.
  TextRender(RealizedFont &font, const TextTransform &transform, const TextState &state,
             const char32_t *chars, size_t count, UINT options, const INT *dx);

  // Total advance along the baseline, and the change of logical y that the
  // vertical steps (ETO_PDY) make, in logical units.
  double advanceX() const { return advanceX_; }
  double advanceY() const { return advanceY_; }
  // Logical Dx of the text as it is laid out (one per character).
  std::vector<INT> LogicalDx() const;

  // Draws with the reference point (x, y) in logical units; rect is the
  // logical ETO_OPAQUE / ETO_CLIPPED rectangle.
  void Draw(const TextSurface &surface, double x, double y, const RECT *rect) const;
  // Device bounds (inclusive) of the text cell, for a recording DC.
  RECT DeviceBounds(double x, double y) const;

private:
  struct Placed {
    unsigned glyph;
    double u, v; // pen position in text space (font pixels; v up)
  };
  void TextToDevice(double x, double y, double u, double v, double &outX, double &outY) const;
  void FillTextBox(const TextSurface &surface, double x, double y, double u0, double v0, double u1,
                   double v1, COLORREF color, const RECT *clip) const;
  double AlignShiftU() const;
  double AlignShiftV() const;

  RealizedFont &font_;
  TextTransform transform_;
  TextState state_;
  UINT options_;
  double t_[4] = {1, 0, 0,
                  -1}; // text space -> device (x, y down): x = t0*u + t1*v, y = t2*u + t3*v
  double sx_ = 1, sy_ = 1;
  std::vector<Placed> placed_;
  std::vector<double> logicalDx_;
  double widthU_ = 0, endV_ = 0;
  double advanceX_ = 0, advanceY_ = 0;
};

} // namespace ql
