#pragma once
// Colour counts of 24-bit page pictures (bytes blue, green, red).
#include <cstdint>
#include <functional>

// Rows of a 24-bit picture: the bytes of row y (0 = top).
using TRowAccess = std::function<const uint8_t *(int32_t y)>;

// Distinct colours in the Width x Height region at (x, y), clipped to the
// picture of bitmapWidth x bitmapHeight; 0 for an empty region. With a
// limit of 2 or less the count stops at 2: enough to tell one colour from
// several.
int32_t CountColors(const TRowAccess &rows, int32_t bitmapWidth, int32_t bitmapHeight, int32_t x,
                    int32_t y, int32_t width, int32_t height, int32_t limit = INT32_MAX);
