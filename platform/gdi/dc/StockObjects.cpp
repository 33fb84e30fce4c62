// Stock objects: created once, never deleted, and shared by every DC.
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"

#include <array>
#include <cstring>

namespace {

// Marks the object as stock before registering it and returns the handle under which it is shared.
HGDIOBJ Stock(std::unique_ptr<GdiObject> o) {
  o->stock = true;
  return GdiRegister(std::move(o));
}

HGDIOBJ StockBrush(UINT style, COLORREF color) {
  auto b = std::make_unique<GdiBrush>();
  b->style = style;
  b->color = color;
  return Stock(std::move(b));
}

// Width 0 makes these one-pixel pens, and the LOGBRUSH mirrors the pen's solid colour.
HGDIOBJ StockPen(DWORD style, COLORREF color) {
  auto p = std::make_unique<GdiPen>();
  p->style = style;
  p->width = 0;
  p->color = color;
  p->brush = LOGBRUSH32{BS_SOLID, color, 0};
  return Stock(std::move(p));
}

// The stock fonts as the reference system reports them.
HGDIOBJ StockFont(LONG height, LONG width, LONG weight, BYTE charSet, BYTE pitch,
                  const char *face) {
  auto f = std::make_unique<GdiFont>();
  f->logFont.lfHeight = height;
  f->logFont.lfWidth = width;
  f->logFont.lfWeight = weight;
  f->logFont.lfCharSet = charSet;
  f->logFont.lfPitchAndFamily = pitch;
  // Copies the face name one byte per character, widening each byte to a WCHAR, and stops after
  // LF_FACESIZE - 1 characters.
  for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i)
    f->logFont.lfFaceName[i] = WCHAR(static_cast<unsigned char>(face[i]));
  return Stock(std::move(f));
}

HGDIOBJ StockPalette() {
  auto p = std::make_unique<GdiPalette>();
  p->entries = ql::DefaultPaletteEntries();
  return Stock(std::move(p));
}

// Slots are indexed by the stock-object constants, and slot 9 is never filled, so it stays null.
// The DC brush and DC pen are ordinary stock objects here. Their colours come from each DC at
// drawing time through SolidBrushColor and PenColor.
std::array<HGDIOBJ, 20> MakeStock() {
  std::array<HGDIOBJ, 20> s{};
  s[WHITE_BRUSH] = StockBrush(BS_SOLID, 0xFFFFFF);
  s[LTGRAY_BRUSH] = StockBrush(BS_SOLID, 0xC0C0C0);
  s[GRAY_BRUSH] = StockBrush(BS_SOLID, 0x808080);
  s[DKGRAY_BRUSH] = StockBrush(BS_SOLID, 0x404040);
  s[BLACK_BRUSH] = StockBrush(BS_SOLID, 0x000000);
  s[NULL_BRUSH] = StockBrush(BS_NULL, 0);
  s[WHITE_PEN] = StockPen(PS_SOLID, 0xFFFFFF);
  s[BLACK_PEN] = StockPen(PS_SOLID, 0x000000);
  s[NULL_PEN] = StockPen(PS_NULL, 0);
  s[OEM_FIXED_FONT] = StockFont(12, 8, 400, OEM_CHARSET, 0x31, "Terminal");
  s[ANSI_FIXED_FONT] = StockFont(12, 9, 400, ANSI_CHARSET, 0x31, "Courier");
  s[ANSI_VAR_FONT] = StockFont(12, 9, 400, ANSI_CHARSET, 0x22, "MS Sans Serif");
  s[SYSTEM_FONT] = StockFont(16, 7, 700, ANSI_CHARSET, 0x22, "System");
  s[DEVICE_DEFAULT_FONT] = StockFont(16, 7, 700, ANSI_CHARSET, 0x22, "System");
  s[DEFAULT_PALETTE] = StockPalette();
  s[SYSTEM_FIXED_FONT] = StockFont(15, 8, 400, ANSI_CHARSET, 0x31, "Fixedsys");
  s[DEFAULT_GUI_FONT] = StockFont(-11, 0, 400, ANSI_CHARSET, 0x00, "MS Shell Dlg");
  s[DC_BRUSH] = StockBrush(BS_SOLID, 0xFFFFFF);
  s[DC_PEN] = StockPen(PS_SOLID, 0x000000);
  return s;
}

// Built on the first call and kept for the program's lifetime. The language guarantees the static
// is initialised once, even when several threads make the first call at the same time.
const std::array<HGDIOBJ, 20> &StockTable() {
  static const std::array<HGDIOBJ, 20> table = MakeStock();
  return table;
}

} // namespace

// Out-of-range indices and the empty slot 9 return null.
HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= 20 || index == 9)
    return nullptr;
  return StockTable()[size_t(index)];
}

namespace ql {

// The stock index of a handle, or -1.
int StockIndexOf(HGDIOBJ object) {
  // Searches the slots in order and skips null ones, so a null handle gives -1.
  const auto &t = StockTable();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] && t[i] == object)
      return int(i);
  return -1;
}

bool IsDcBrush(const GdiObject *object) {
  // The DC brush's object is looked up once and cached, so later checks are a pointer comparison;
  // a null object never matches.
  static const GdiObject *dcBrush = GdiLookup(StockTable()[DC_BRUSH]);
  return object && object == dcBrush;
}

bool IsDcPen(const GdiObject *object) {
  static const GdiObject *dcPen = GdiLookup(StockTable()[DC_PEN]);
  return object && object == dcPen;
}

COLORREF SolidBrushColor(const DeviceContext &dc, const GdiBrush &brush) {
  return IsDcBrush(&brush) ? dc.state.dcBrushColor : brush.color;
}

COLORREF PenColor(const DeviceContext &dc, const GdiPen &pen) {
  return IsDcPen(&pen) ? dc.state.dcPenColor : pen.color;
}

// The 1x1 monochrome bitmap that a fresh memory DC holds.
HGDIOBJ StockBitmap() {
  // Made on first use: a 1x1, 1-bit bitmap whose colour table maps 0 to black and 1 to white.
  static HGDIOBJ bitmap = [] {
    auto b = std::make_unique<GdiBitmap>();
    ql::AllocateBitmap(*b, 1, 1, 1);
    b->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    return Stock(std::move(b));
  }();
  return bitmap;
}

} // namespace ql
