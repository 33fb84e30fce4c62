// TCanvas's DC: a memory DC with the surface selected and the canvas's
// font, brush and pen; text measured and drawn through it.
#include "platform/gdi/Gdi.h"
#include "platform/vcl/graphics/Canvas.h"

#include <cstring>

namespace {

HGDIOBJ MakeBrush(const TBrush &brush) {
  switch (brush.Style) {
  case bsSolid:
    return CreateSolidBrush(ColorToRGB(brush.Color));
  case bsClear:
    return nullptr;
  default:
    return CreateHatchBrush(int(brush.Style) - int(bsHorizontal), ColorToRGB(brush.Color));
  }
}

HGDIOBJ MakePen(const TPen &pen) {
  static const int styles[] = {PS_SOLID,      PS_DASH, PS_DOT,        PS_DASHDOT,
                               PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
  return CreatePen(styles[pen.Style], pen.Width, ColorToRGB(pen.Color));
}

// Selects next (or the stock stand-in when next is null), remembers the
// DC's original object once and frees the canvas's previous one.
void Swap(HDC dc, HGDIOBJ &owned, HGDIOBJ next, HGDIOBJ standIn, HGDIOBJ &original) {
  HGDIOBJ previous = SelectObject(dc, next ? next : standIn);
  if (!original)
    original = previous;
  if (owned)
    DeleteObject(owned);
  owned = next;
}

} // namespace

TCanvas::~TCanvas() {
  FreeHandle();
}

HDC TCanvas::Handle() {
  if (!dc_) {
    // The surface first: making it unshared may free an older DC.
    HBITMAP surface = SurfaceHandle();
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_)
      throw EOutOfResources("Out of system resources");
    if (surface)
      oldBitmap_ = SelectObject(dc_, surface);
  }
  SelectTools();
  return dc_;
}

void TCanvas::SelectTools() {
  LOGFONTA wanted = Font.ToLogFont();
  LOGFONTA current{};
  if (!font_ || GetObjectA(font_, sizeof current, &current) != int(sizeof current) ||
      std::memcmp(&current, &wanted, sizeof wanted) != 0)
    Swap(dc_, font_, CreateFontIndirectA(&wanted), GetStockObject(SYSTEM_FONT), oldFont_);
  // Brush and pen are made anew only when the canvas's ones changed.
  if (!oldBrush_ || Brush.Color != brushColor_ || Brush.Style != brushStyle_) {
    Swap(dc_, brush_, MakeBrush(Brush), GetStockObject(NULL_BRUSH), oldBrush_);
    brushColor_ = Brush.Color;
    brushStyle_ = Brush.Style;
  }
  if (!oldPen_ || Pen.Color != penColor_ || Pen.Width != penWidth_ || Pen.Style != penStyle_) {
    Swap(dc_, pen_, MakePen(Pen), GetStockObject(BLACK_PEN), oldPen_);
    penColor_ = Pen.Color;
    penWidth_ = Pen.Width;
    penStyle_ = Pen.Style;
  }
  SetTextColor(dc_, ColorToRGB(Font.Color));
  SetBkColor(dc_, ColorToRGB(Brush.Color));
  SetBkMode(dc_, Brush.Style == bsClear ? TRANSPARENT : OPAQUE);
}

void TCanvas::FreeHandle() {
  if (!dc_)
    return;
  if (oldBitmap_)
    SelectObject(dc_, oldBitmap_);
  if (oldFont_)
    SelectObject(dc_, oldFont_);
  if (oldBrush_)
    SelectObject(dc_, oldBrush_);
  if (oldPen_)
    SelectObject(dc_, oldPen_);
  DeleteDC(dc_);
  for (HGDIOBJ *o : {&font_, &brush_, &pen_}) {
    if (*o)
      DeleteObject(*o);
    *o = nullptr;
  }
  dc_ = nullptr;
  oldBitmap_ = oldFont_ = oldBrush_ = oldPen_ = nullptr;
}

SIZE TCanvas::TextExtent(const std::string &text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(Handle(), text.data(), int(text.size()), &size);
  return size;
}

void TCanvas::TextOut(int x, int y, const std::string &text) {
  TextOutA(Handle(), x, y, text.data(), int(text.size()));
}
