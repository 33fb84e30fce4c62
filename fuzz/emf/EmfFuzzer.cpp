// Arbitrary bytes as a metafile: loaded, enumerated, played onto a small
// bitmap, and played onto a metafile DC (as printing a metafile does), whose
// recording is then played too.
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

int CountRecords(HDC, HANDLETABLE *, const ENHMETARECORD *, int, LPARAM data) {
  ++*reinterpret_cast<size_t *>(data);
  return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20))
    return 0;
  HENHMETAFILE emf = SetEnhMetaFileBits(UINT(size), data);
  if (!emf)
    return 0;
  size_t records = 0;
  EnumEnhMetaFile(nullptr, emf, CountRecords, &records, nullptr);
  static HBITMAP bitmap = [] {
    auto b = std::make_unique<GdiBitmap>();
    ql::AllocateBitmap(*b, 48, 48, 24);
    return GdiRegister(std::move(b));
  }();
  auto *pixels = GdiLookupAs<GdiBitmap>(bitmap, OBJ_BITMAP);
  std::fill(pixels->bits.begin(), pixels->bits.end(), BYTE(0xFF));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT rect{0, 0, 48, 48};
  PlayEnhMetaFile(dc, emf, &rect);
  if (HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr)) {
    PlayEnhMetaFile(recorder, emf, &rect);
    if (HENHMETAFILE copy = CloseEnhMetaFile(recorder)) {
      PlayEnhMetaFile(dc, copy, &rect);
      DeleteEnhMetaFile(copy);
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
  return 0;
}
