#pragma once
// What text output and measurement need from a device context, read in
// one place so the text code does not depend on the DC's layout.
#include "platform/gdi/text/TextRender.h"

#include <vector>

namespace ql {

struct TextDevice {
  LOGFONTW font{};                // the selected font as created
  TextTransform transform;        // logical -> device pixels (reference device when recording)
  TextState state;                // alignment, colours, background mode, extra spacing
  POINT currentPosition{};        // logical
  bool recording = false;         // a metafile DC: records instead of drawing
  float exScale = 0, eyScale = 0; // .01 mm per device pixel of the reference device
  GdiBitmap *surface = nullptr;
  // The clip as device rectangles, valid for the call: clipRects when set,
  // else clip when hasClip; none = only the surface bounds.
  const std::vector<RECT> *clipRects = nullptr;
  std::vector<RECT> clip;
  bool hasClip = false;
};

// The DC's text state; false for a bad DC (last error set).
bool ReadTextDevice(HDC dc, TextDevice &device);
void WriteCurrentPosition(HDC dc, POINT position);
bool WriteTextSpacing(HDC dc, int charExtra, int breakExtra, int breakCount);
// Appends one record to a recording DC and widens its bounds by the
// inclusive device rectangle.
bool RecordText(HDC dc, const std::vector<BYTE> &record, const RECT &bounds);

} // namespace ql
