// Palettes selected in DCs: SelectPalette, RealizePalette and the colour
// of PALETTEINDEX values.
#include "platform/base/WinError.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/emf/EmfRecorder.h"

// The third argument is ignored. An unknown DC, or a handle that is not a palette, fails with
// ERROR_INVALID_PARAMETER and leaves the DC as it was. The result is whatever
// DeviceContext::Select returns for the palette slot.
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

// A recording DC gets an EMR_REALIZEPALETTE record with no arguments. The call returns 0 mapped
// entries, or GDI_ERROR for an unknown DC.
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

// Walks every DC. A DC whose recorder gives a nonzero RecordedIndex for the palette gets
// EMR_SETPALETTEENTRIES with that index, start, count and the raw entries. A DC that is not
// recording, or whose recorder gives index 0, gets nothing.
void RecordPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY *entries) {
  for (DeviceContext *d : AllDcs())
    if (const DWORD index = d->recorder ? d->recorder->RecordedIndex(palette) : 0) {
      RecordBuilder b(EMR_SETPALETTEENTRIES);
      b.Put32(index).Put32(start).Put32(count).Bytes(entries, size_t(count) * sizeof(PALETTEENTRY));
      d->recorder->Append(b);
    }
}

// Uses the same DC selection as RecordPaletteEntries, recording the new entry count under
// EMR_RESIZEPALETTE.
void RecordPaletteSize(HPALETTE palette, UINT entries) {
  for (DeviceContext *d : AllDcs())
    if (const DWORD index = d->recorder ? d->recorder->RecordedIndex(palette) : 0)
      RecordWords(*d, EMR_RESIZEPALETTE, {index, entries});
}

// For any colour whose high byte is not 1, the high byte is dropped and the plain RGB is returned.
// A PALETTEINDEX value is looked up in the DC's selected palette, or in the 20 static colours when
// no palette is selected or the DC is unknown. An index past the end falls back to entry 0, so
// index 25 with the static colours gives black.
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
