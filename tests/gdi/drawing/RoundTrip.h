#pragma once
// Drawing done twice: straight onto a bitmap, and recorded into a
// metafile that is then played 1:1 onto another bitmap. The two must
// agree pixel for pixel.
#include "tests/gdi/core/GdiFixture.h"

#include <functional>
#include <memory>

// Screen-like reference (the memory DC default): 1280 x 1024 px on
// 339 x 271 mm; this frame is exactly that many reference pixels.
inline const RECT kScreenFrame{0, 0, 33900, 27100};

// Records draw on a metafile DC and plays it onto a fresh bitmap of the
// given size placed over the reference device's top-left corner.
inline std::unique_ptr<TestBitmap> PlayedRecording(int width, int height,
                                                   const std::function<void(HDC)> &draw) {
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &kScreenFrame, nullptr);
  if (!rec)
    return nullptr;
  draw(rec);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  if (!emf)
    return nullptr;
  auto played = std::make_unique<TestBitmap>(width, height);
  // The play rectangle is the whole frame, so the base is the identity.
  RECT rect{0, 0, 1280, 1024};
  PlayEnhMetaFile(played->dc, emf, &rect);
  DeleteEnhMetaFile(emf);
  return played;
}

inline size_t DifferingPixels(const TestBitmap &a, const TestBitmap &b) {
  size_t n = 0;
  for (int y = 0; y < a.pixels->height; ++y)
    for (int x = 0; x < a.pixels->width; ++x)
      n += a.At(x, y) != b.At(x, y);
  return n;
}
