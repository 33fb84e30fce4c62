// Arbitrary bytes as a Windows metafile: converted to an enhanced metafile,
// on its own and as a picture of a given size (as a placeable metafile
// loads), and each result played onto a small bitmap. The bytes are also
// taken as the records after a valid header and window, so that a run that
// starts without seeds reaches the records at once.
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Header (memory metafile, nine words, version 3, 16 objects), a window of
// 100 x 100, then the records.
std::vector<uint8_t> WithHeader(const uint8_t *data, size_t size) {
  std::vector<uint8_t> out = {1, 0, 9, 0,    0, 3, 0, 0, 0, 0, 16, 0, 0, 0,    0, 0,   0, 0,   5,
                              0, 0, 0, 0x0B, 2, 0, 0, 0, 0, 5, 0,  0, 0, 0x0C, 2, 100, 0, 100, 0};
  out.insert(out.end(), data, data + size);
  return out;
}

HBITMAP Page() {
  static HBITMAP bitmap = [] {
    auto b = std::make_unique<GdiBitmap>();
    ql::AllocateBitmap(*b, 48, 48, 24);
    return GdiRegister(std::move(b));
  }();
  return bitmap;
}

void ConvertAndPlay(const uint8_t *data, size_t size) {
  HBITMAP bitmap = Page();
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20))
    return 0;
  ConvertAndPlay(data, size);
  const std::vector<uint8_t> records = WithHeader(data, size);
  ConvertAndPlay(records.data(), records.size());
  return 0;
}
