/*
 * A drawing target for GDI tests: it allocates a 24-bit bitmap, fills it white, registers it as a
 * GDI object and selects it into a memory DC. The raw pixel pointer is kept alongside the handle
 * so tests can read pixels back after drawing through dc. PrinterReference gives one shared
 * reference device sized like an A4 page at 600 dpi.
 */
#pragma once
// A memory DC with a white 24-bit bitmap selected, for drawing tests.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <memory>
#include <set>

class TestBitmap {
public:
  TestBitmap(int width, int height) {
    auto b = std::make_unique<GdiBitmap>();
    ql::AllocateBitmap(*b, width, height, 24);
    // Every byte set to 0xFF makes each pixel white, which is the colour tests count as not drawn.
    std::fill(b->bits.begin(), b->bits.end(), BYTE(0xFF));
    pixels = b.get();
    // GdiRegister takes ownership of the bitmap, so pixels is a borrowed pointer that stays valid
    // until DeleteObject.
    bitmap = GdiRegister(std::move(b));
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~TestBitmap() {
    // The DC's original object goes back in first, so the bitmap is no longer selected when it is
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  TestBitmap(const TestBitmap &) = delete;
  TestBitmap &operator=(const TestBitmap &) = delete;

  COLORREF At(int x, int y) const {
    // Each pixel takes 3 bytes stored blue, green, red, so they are swapped back to build the
    // COLORREF.
    const BYTE *p = pixels->row(y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
  }
  std::set<COLORREF> Colors() const {
    std::set<COLORREF> out;
    for (int y = 0; y < pixels->height; ++y)
      for (int x = 0; x < pixels->width; ++x)
        out.insert(At(x, y));
    return out;
  }

  HDC dc = nullptr;
  GdiBitmap *pixels = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

// A 600-dpi-like reference device: A4 at 4960 x 7016 pixels.
inline HDC PrinterReference() {
  // The static is created on first use and shared by every caller, and it is never deleted.
  static HDC ref = ql::CreateDeviceDc(SIZE{4960, 7016}, SIZE{210, 297});
  return ref;
}
