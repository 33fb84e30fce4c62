#pragma once
// Device helpers of the page renderer: sizes through the DC's world
// transform and lengths from logical units to device pixels.
#include <cstdint>
#include <optional>

#include "platform/gdi/WinGdiTypes.h"

// True when the six fields equal the identity exactly.
inline bool IsIdentityTransform(const XFORM &t) {
  return t.eM11 == 1.0f && t.eM12 == 0.0f && t.eM21 == 0.0f && t.eM22 == 1.0f && t.eDx == 0.0f &&
         t.eDy == 0.0f;
}
// Maps a width and height through the DC's world transform (absolute,
// rounded); unchanged when the transform cannot be read.
void TransformExtent(HDC dc, int32_t &x, int32_t &y);
// A length along one axis in device pixels: scaled by viewport extent over
// window extent in the isotropic and anisotropic modes, else only rounded.
int32_t LogicalToDevice(bool isX, HDC dc, float value);
// The rectangle a logical rectangle covers on the device, after the whole
// transform (world, mapping and the play rectangle): the bounding box of
// its four corners, left/top inclusive, right/bottom exclusive. Nothing
// when a corner lies beyond 32 bits or the DC cannot map points.
std::optional<RECT> DeviceRectOf(HDC dc, int64_t left, int64_t top, int64_t right, int64_t bottom);
