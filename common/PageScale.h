#pragma once
// The size a page is rendered at: its metafile's own size in screen pixels
// scaled to the page width asked for, within what a page bitmap may be.
// The renderer and the crop pass size a page by this one rule, so that
// the crop pass measures the page the renderer draws and plays no page
// the renderer refuses.
#include <cstdint>

// Pages beyond these are refused as unsizable rather than allocated.
inline constexpr int64_t MaxPageSide = 20000;
inline constexpr int64_t MaxPagePixels = 64ll * 1024 * 1024;

struct TPageScale {
  float Factor = 1; // page-bitmap pixels per metafile pixel
  int Width = 0;    // page-bitmap size
  int Height = 0;
};

// Scale: PageWidth / Width (Width itself when PageWidth is 0), and the page
// size Round(Width x f) by Round(Height x f), halves to even. False when
// the metafile or the scaled page has no size, or the scaled page passes
// the limits.
bool ScalePage(int64_t Width, int64_t Height, int32_t PageWidth, TPageScale &Scale);
