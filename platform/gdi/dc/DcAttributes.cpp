// Text, background and drawing attributes of a DC, and the view of the
// DC that text output and measurement read.
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/text/TextDevice.h"

#include <cstring>

using ql::DcOf;
using ql::DeviceContext;

namespace {

// Sets one attribute, recording it; the previous value, or fail for a bad DC.
template <class T, class Get> T Exchange(HDC dc, DWORD recordType, T value, T fail, Get field) {
  // The field lambda returns a reference into d->state, so the write to slot below changes the DC
  // itself and not a copy.
  DeviceContext *d = DcOf(dc);
  if (!d)
    return fail;
  T &slot = field(d->state);
  T previous = slot;
  // The new value is cast to a single DWORD word before the state changes. Negative ints pass
  // through as their two's-complement bits.
  ql::RecordWords(*d, recordType, {DWORD(value)});
  slot = value;
  return previous;
}

// Returns a copy of the field, or the caller's failure value when the handle does not resolve to a
// DC.
template <class T, class Get> T Read(HDC dc, T fail, Get field) {
  DeviceContext *d = DcOf(dc);
  return d ? field(d->state) : fail;
}

} // namespace

// The align value is not checked. Any UINT is stored and recorded, and GDI_ERROR comes back only
// for a bad handle.
UINT SetTextAlign(HDC dc, UINT align) {
  return Exchange<UINT>(dc, EMR_SETTEXTALIGN, align, GDI_ERROR,
                        [](ql::DcState &s) -> UINT & { return s.textAlign; });
}
UINT GetTextAlign(HDC dc) {
  return Read<UINT>(dc, GDI_ERROR, [](ql::DcState &s) { return s.textAlign; });
}
COLORREF SetTextColor(HDC dc, COLORREF color) {
  return Exchange<COLORREF>(dc, EMR_SETTEXTCOLOR, color, CLR_INVALID,
                            [](ql::DcState &s) -> COLORREF & { return s.textColor; });
}
COLORREF GetTextColor(HDC dc) {
  return Read<COLORREF>(dc, CLR_INVALID, [](ql::DcState &s) { return s.textColor; });
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  return Exchange<COLORREF>(dc, EMR_SETBKCOLOR, color, CLR_INVALID,
                            [](ql::DcState &s) -> COLORREF & { return s.bkColor; });
}
COLORREF GetBkColor(HDC dc) {
  return Read<COLORREF>(dc, CLR_INVALID, [](ql::DcState &s) { return s.bkColor; });
}
int SetBkMode(HDC dc, int mode) {
  // Any mode other than these two returns 0 and leaves the DC and any recording untouched.
  if (mode != TRANSPARENT && mode != OPAQUE)
    return 0;
  return Exchange<int>(dc, EMR_SETBKMODE, mode, 0,
                       [](ql::DcState &s) -> int & { return s.bkMode; });
}
int GetBkMode(HDC dc) {
  return Read<int>(dc, 0, [](ql::DcState &s) { return s.bkMode; });
}
int SetROP2(HDC dc, int rop2) {
  // The range is inclusive, so every value from R2_BLACK through R2_WHITE is accepted.
  if (rop2 < R2_BLACK || rop2 > R2_WHITE)
    return 0;
  return Exchange<int>(dc, EMR_SETROP2, rop2, 0, [](ql::DcState &s) -> int & { return s.rop2; });
}
int GetROP2(HDC dc) {
  return Read<int>(dc, 0, [](ql::DcState &s) { return s.rop2; });
}
int SetPolyFillMode(HDC dc, int mode) {
  if (mode != ALTERNATE && mode != WINDING)
    return 0;
  return Exchange<int>(dc, EMR_SETPOLYFILLMODE, mode, 0,
                       [](ql::DcState &s) -> int & { return s.fillMode; });
}
int GetPolyFillMode(HDC dc) {
  return Read<int>(dc, 0, [](ql::DcState &s) { return s.fillMode; });
}
int SetStretchBltMode(HDC dc, int mode) {
  // Every value from BLACKONWHITE through HALFTONE is accepted, including the ones between them.
  if (mode < BLACKONWHITE || mode > HALFTONE)
    return 0;
  return Exchange<int>(dc, EMR_SETSTRETCHBLTMODE, mode, 0,
                       [](ql::DcState &s) -> int & { return s.stretchMode; });
}
int GetStretchBltMode(HDC dc) {
  return Read<int>(dc, 0, [](ql::DcState &s) { return s.stretchMode; });
}
int SetArcDirection(HDC dc, int direction) {
  if (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)
    return 0;
  return Exchange<int>(dc, EMR_SETARCDIRECTION, direction, 0,
                       [](ql::DcState &s) -> int & { return s.arcDirection; });
}
int GetArcDirection(HDC dc) {
  return Read<int>(dc, 0, [](ql::DcState &s) { return s.arcDirection; });
}

BOOL SetMiterLimit(HDC dc, FLOAT limit, FLOAT *previous) {
  DeviceContext *d = DcOf(dc);
  // Written as !(limit >= 1) so that a NaN limit fails along with limits below 1. NaN compares
  // false either way.
  if (!d || !(limit >= 1.0f))
    return FALSE;
  if (previous)
    *previous = d->state.miterLimit;
  DWORD bits;
  // The float's bit pattern is copied into the record word unchanged, so a limit of 2.5 is not
  // truncated to 2.
  std::memcpy(&bits, &limit, 4);
  ql::RecordWords(*d, EMR_SETMITERLIMIT, {bits});
  d->state.miterLimit = limit;
  return TRUE;
}

BOOL GetMiterLimit(HDC dc, FLOAT *limit) {
  DeviceContext *d = DcOf(dc);
  if (!d || !limit)
    return FALSE;
  *limit = d->state.miterLimit;
  return TRUE;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT *previous) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  if (previous)
    *previous = d->state.brushOrg;
  ql::RecordWords(*d, EMR_SETBRUSHORGEX, {DWORD(x), DWORD(y)});
  d->state.brushOrg = POINT{x, y};
  return TRUE;
}

BOOL GetBrushOrgEx(HDC dc, POINT *point) {
  DeviceContext *d = DcOf(dc);
  if (!d || !point)
    return FALSE;
  *point = d->state.brushOrg;
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT *previous) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  if (previous)
    *previous = d->state.currentPos;
  ql::RecordWords(*d, EMR_MOVETOEX, {DWORD(x), DWORD(y)});
  d->state.currentPos = POINT{x, y};
  // While a path is open the move also starts a path node, converted with the transform in effect
  // now. Later transform changes do not move nodes already added.
  if (d->state.path.open) {
    double dx, dy;
    d->LogicalToDevice().Apply(x, y, dx, dy);
    d->state.path.nodes.push_back({ql::DcPath::Move, dx, dy});
  }
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT *point) {
  DeviceContext *d = DcOf(dc);
  if (!d || !point)
    return FALSE;
  *point = d->state.currentPos;
  return TRUE;
}

COLORREF SetDCBrushColor(HDC dc, COLORREF color) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return CLR_INVALID;
  COLORREF previous = d->state.dcBrushColor;
  d->state.dcBrushColor = color;
  // A record is written only on a metafile DC, only when the colour actually changes, and only
  // while the selected brush is the DC brush. Otherwise only the stored colour changes.
  if (d->recorder && previous != color && ql::IsDcBrush(GdiLookup(d->state.brush)))
    ql::RecordDcColorObject(*d, false);
  return previous;
}

COLORREF SetDCPenColor(HDC dc, COLORREF color) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return CLR_INVALID;
  COLORREF previous = d->state.dcPenColor;
  d->state.dcPenColor = color;
  if (d->recorder && previous != color && ql::IsDcPen(GdiLookup(d->state.pen)))
    ql::RecordDcColorObject(*d, true);
  return previous;
}

COLORREF GetDCBrushColor(HDC dc) {
  DeviceContext *d = DcOf(dc);
  return d ? d->state.dcBrushColor : CLR_INVALID;
}

COLORREF GetDCPenColor(HDC dc) {
  DeviceContext *d = DcOf(dc);
  return d ? d->state.dcPenColor : CLR_INVALID;
}

// ---- the DC as text output sees it -------------------------------------------

namespace ql {

bool ReadTextDevice(HDC dc, TextDevice &device) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return false;
  if (GdiFont *f = SelectedFont(*d))
    device.font = f->logFont;
  const Affine m = d->LogicalToDevice();
  device.transform.m11 = m.m11;
  device.transform.m12 = m.m12;
  device.transform.m21 = m.m21;
  device.transform.m22 = m.m22;
  device.transform.dx = m.dx;
  device.transform.dy = m.dy;
  device.transform.graphicsMode = d->state.graphicsMode;
  const DcState &s = d->state;
  device.state.align = s.textAlign;
  device.state.textColor = s.textColor;
  device.state.bkColor = s.bkColor;
  device.state.bkMode = s.bkMode;
  device.state.charExtra = s.textCharExtra;
  device.state.breakExtra = s.breakExtra;
  device.state.breakCount = s.breakCount;
  device.currentPosition = s.currentPos;
  device.recording = d->recorder != nullptr;
  // Hundredths of a millimetre per device pixel. The max(1) keeps a zero pixel count from dividing
  // by zero. Example: 320 mm over 1280 pixels gives 32000 / 1280 = 25.
  device.exScale = float(d->deviceMillimeters.cx * 100.0 / std::max(LONG(1), d->devicePixels.cx));
  device.eyScale = float(d->deviceMillimeters.cy * 100.0 / std::max(LONG(1), d->devicePixels.cy));
  device.surface = d->Surface();
  // The DC's cached clip, valid until its clip changes: no copy per call.
  device.clipRects = d->ClipRects();
  // A null cached clip means no clip, so hasClip follows the pointer. The separate clip vector is
  // emptied because the pointer stands in for it.
  device.hasClip = device.clipRects != nullptr;
  device.clip.clear();
  return true;
}

void WriteCurrentPosition(HDC dc, POINT position) {
  // Only the state changes here; nothing is recorded, even on a metafile DC.
  if (DeviceContext *d = DcOf(dc))
    d->state.currentPos = position;
}

bool WriteTextSpacing(HDC dc, int charExtra, int breakExtra, int breakCount) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return false;
  // Only the break values are recorded, and only when they differ from the current ones. A change
  // to charExtra alone is stored without a record.
  if (d->recorder && (breakExtra != d->state.breakExtra || breakCount != d->state.breakCount))
    RecordWords(*d, EMR_SETTEXTJUSTIFICATION, {DWORD(breakExtra), DWORD(breakCount)});
  d->state.textCharExtra = charExtra;
  d->state.breakExtra = breakExtra;
  d->state.breakCount = breakCount;
  return true;
}

// Fails on a DC that is not recording. The caller's bytes are appended as given, and the
// recorder's bounds grow by the caller's rectangle.
bool RecordText(HDC dc, const std::vector<BYTE> &record, const RECT &bounds) {
  DeviceContext *d = DcOf(dc);
  if (!d || !d->recorder)
    return false;
  d->recorder->Append(record);
  d->recorder->GrowBounds(bounds);
  return true;
}

} // namespace ql
