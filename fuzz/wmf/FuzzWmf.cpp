// Arbitrary bytes as a Windows metafile: converted to an enhanced metafile,
// on its own and as a picture of a given size (as a placeable metafile
// loads), and each result played onto a small bitmap.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20))
    return 0;
  static HBITMAP bitmap = [] {
    auto b = std::make_unique<GdiBitmap>();
    ql::AllocateBitmap(*b, 48, 48, 24);
    return GdiRegister(std::move(b));
  }();
  auto *pixels = GdiLookupAs<GdiBitmap>(bitmap, OBJ_BITMAP);
  const METAFILEPICT picture{MM_ANISOTROPIC, 2540, 2540, nullptr};
  for (const METAFILEPICT *p : {static_cast<const METAFILEPICT *>(nullptr), &picture}) {
    HENHMETAFILE emf = SetWinMetaFileBits(UINT(size), data, nullptr, p);
    if (!emf)
      continue;
    std::fill(pixels->bits.begin(), pixels->bits.end(), BYTE(0xFF));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT rect{0, 0, 48, 48};
    PlayEnhMetaFile(dc, emf, &rect);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
  }
  return 0;
}
