// The text code's view of a device context.
#include "platform/gdi/TextDevice.h"

#include "platform/base/WinError.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/EmfRecorder.h"

namespace ql {

// Snapshots the DC into device and sets ERROR_INVALID_HANDLE when the handle names no DC; with no
// selected font, device.font keeps whatever the caller put there.
bool ReadTextDevice(HDC dc, TextDevice &device) {
  DeviceContext *context = DcOf(dc);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const DcState &s = context->state;
  if (GdiFont *font = SelectedFont(*context))
    device.font = font->logFont;
  const Affine &m = context->LogicalToDevice();
  device.transform.m11 = m.m11;
  device.transform.m12 = m.m12;
  device.transform.m21 = m.m21;
  device.transform.m22 = m.m22;
  device.transform.dx = m.dx;
  device.transform.dy = m.dy;
  device.transform.graphicsMode = s.graphicsMode;
  device.state.align = s.textAlign;
  device.state.textColor = s.textColor;
  device.state.bkColor = s.bkColor;
  device.state.bkMode = s.bkMode;
  device.state.charExtra = s.textCharExtra;
  device.state.breakExtra = s.breakExtra;
  device.state.breakCount = s.breakCount;
  device.currentPosition = s.currentPos;
  // Recording needs both a metafile DC and a live recorder; without one, text goes to the surface.
  device.recording = context->kind == DcKind::Metafile && context->recorder;
  if (context->devicePixels.cx > 0 && context->devicePixels.cy > 0) {
    // Hundredths of a millimetre per device pixel, for example 100 * 210 mm / 2480 px ≈ 8.47; this
    // is skipped when either pixel count is zero or less, which leaves the caller's values.
    device.exScale = float(100.0 * context->deviceMillimeters.cx / context->devicePixels.cx);
    device.eyScale = float(100.0 * context->deviceMillimeters.cy / context->devicePixels.cy);
  }
  device.surface = device.recording ? nullptr : context->Surface();
  const std::vector<RECT> *clip = context->ClipRects();
  // A null ClipRects means no clip at all, which is not the same as an empty list that clips
  // everything away.
  device.hasClip = clip != nullptr;
  if (clip)
    device.clip = *clip;
  return true;
}

// An unknown handle is ignored without an error, so the caller cannot tell that the write did not
// happen.
void WriteCurrentPosition(HDC dc, POINT position) {
  if (DeviceContext *context = DcOf(dc))
    context->state.currentPos = position;
}

// Returns false for an unknown handle without setting the last error, unlike ReadTextDevice.
bool WriteTextSpacing(HDC dc, int charExtra, int breakExtra, int breakCount) {
  DeviceContext *context = DcOf(dc);
  if (!context)
    return false;
  context->state.textCharExtra = charExtra;
  context->state.breakExtra = breakExtra;
  context->state.breakCount = breakCount;
  return true;
}

bool RecordText(HDC dc, const std::vector<BYTE> &record, const RECT &bounds) {
  DeviceContext *context = DcOf(dc);
  if (!context || !context->recorder)
    return false;
  // The record is appended before the bounds grow, and a DC with no recorder fails here without a
  // last error.
  context->recorder->Append(record);
  context->recorder->GrowBounds(bounds);
  return true;
}

} // namespace ql
