#pragma once
// A memory DC with a white 24-bit bitmap selected, for drawing tests.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/dc/DeviceContext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

class TestBitmap {
public:
  TestBitmap(int width, int height) {
    auto b = std::make_unique<GdiBitmap>();
    ql::AllocateBitmap(*b, width, height, 24);
    std::fill(b->bits.begin(), b->bits.end(), BYTE(0xFF));
    pixels = b.get();
    bitmap = GdiRegister(std::move(b));
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~TestBitmap() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  TestBitmap(const TestBitmap &) = delete;
  TestBitmap &operator=(const TestBitmap &) = delete;

  COLORREF At(int x, int y) const {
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

// Pixels that differ between two metafiles played at width x height,
// against the pixels the first one inks.
inline double PlayedMismatch(HENHMETAFILE a, HENHMETAFILE b, int width, int height) {
  TestBitmap pa(width, height), pb(width, height);
  RECT all{0, 0, width, height};
  PlayEnhMetaFile(pa.dc, a, &all);
  PlayEnhMetaFile(pb.dc, b, &all);
  long inked = 0, differ = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      COLORREF ca = pa.At(x, y), cb = pb.At(x, y);
      inked += ca != RGB(255, 255, 255);
      differ += ca != cb;
    }
  return inked ? double(differ) / double(inked) : 1.0;
}

// A 600-dpi-like reference device: A4 at 4960 x 7016 pixels.
inline HDC PrinterReference() {
  static HDC ref = ql::CreateDeviceDc(SIZE{4960, 7016}, SIZE{210, 297});
  return ref;
}

// The bytes of a metafile; the handle is deleted.
inline std::vector<BYTE> TakeMetafileBytes(HENHMETAFILE emf) {
  std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
  DeleteEnhMetaFile(emf);
  return bytes;
}

// Overwrites four bytes of a metafile image with a little-endian value.
inline void Put32(std::vector<BYTE> &b, size_t at, DWORD v) {
  std::memcpy(&b[at], &v, 4);
}
