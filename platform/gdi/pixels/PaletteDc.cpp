// Palettes selected in DCs: SelectPalette, RealizePalette and the colour
// of PALETTEINDEX values.
#include "platform/base/WinError.h"
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EmfRecorder.h"
#include "platform/gdi/GdiBitmaps.h"

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  ql::DeviceContext *d = ql::DcOf(dc);
  if (!d || !GdiLookupAs<GdiPalette>(palette, OBJ_PAL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A recording keeps the palette, so that its palette colours play the same.
  if (d->recorder)
    if (const DWORD index = d->recorder->ObjectIndex(palette))
      ql::RecordWords(*d, EMR_SELECTPALETTE, {index});
  return d->Select(d->state.palette, palette);
}

UINT RealizePalette(HDC dc) {
  ql::DeviceContext *d = ql::DcOf(dc);
  if (!d)
    return GDI_ERROR;
  if (d->recorder)
    ql::RecordWords(*d, EMR_REALIZEPALETTE, {});
  // A true-colour device maps no entries.
  return 0;
}

namespace ql {

COLORREF PaletteColorOf(HDC dc, COLORREF color) {
  const DWORD kind = color >> 24;
  if (kind == 0x02)
    return color & 0xFFFFFF;
  if (kind != 0x01)
    return color & 0xFFFFFF;
  DeviceContext *d = DcOf(dc);
  const GdiPalette *palette = d ? SelectedPalette(*d) : nullptr;
  const std::vector<PALETTEENTRY> &entries = palette ? palette->entries : DefaultPaletteEntries();
  const size_t index = color & 0xFFFF;
  if (index >= entries.size())
    return entries.empty() ? 0 : RGB(entries[0].peRed, entries[0].peGreen, entries[0].peBlue);
  return RGB(entries[index].peRed, entries[index].peGreen, entries[index].peBlue);
}

} // namespace ql
