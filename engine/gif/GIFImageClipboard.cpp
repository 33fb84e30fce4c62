// GIF images on the clipboard (CF_GIF: a global block holding the whole
// GIF stream, next to the bitmap's own CF_BITMAP data) and in form
// streaming.
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFImage.h"
#include "platform/base/WinMemory.h"
#include "platform/gdi/GdiDc.h"
#include "platform/shell/WinClipboard.h"

#include <cstring>

namespace {

// Locks a global block for the length of a scope.
class GlobalLockGuard {
public:
  explicit GlobalLockGuard(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
  ~GlobalLockGuard() {
    if (data_)
      GlobalUnlock(block_);
  }
  GlobalLockGuard(const GlobalLockGuard &) = delete;
  GlobalLockGuard &operator=(const GlobalLockGuard &) = delete;
  void *Data() const { return data_; }

private:
  HGLOBAL block_;
  void *data_;
};

[[noreturn]] void UnsupportedFormat() {
  GIFError("Unsupported clipboard format");
}

} // namespace

void TGIFImage::WriteData(TStream &Stream) {
  SaveToStream(Stream);
}

void TGIFImage::LoadFromClipboardFormat(WORD AFormat, HANDLE AData, HPALETTE APalette) {
  if (!AData)
    AData = GetClipboardData(AFormat);
  if (!AData)
    UnsupportedFormat();
  if (CF_GIF != 0 && AFormat == CF_GIF) {
    HGLOBAL block = static_cast<HGLOBAL>(AData);
    const SIZE_T size = GlobalSize(block);
    TMemoryStream stream;
    {
      GlobalLockGuard lock(block);
      if (!lock.Data())
        UnsupportedFormat();
      stream.WriteBuffer(lock.Data(), int(size));
    }
    stream.SetPosition(0);
    LoadFromStream(stream);
    return;
  }
  if (AFormat == CF_BITMAP) {
    TBitmap bitmap;
    bitmap.LoadFromClipboardFormat(AFormat, AData, APalette);
    Assign(&bitmap);
    return;
  }
  UnsupportedFormat();
}

void TGIFImage::SaveToClipboardFormat(WORD &AFormat, HANDLE &AData, HPALETTE &APalette) {
  if (GetEmpty())
    return;
  TMemoryStream stream;
  SaveToStream(stream);
  const WORD oldFormat = AFormat;
  const HANDLE oldData = AData;
  const HPALETTE oldPalette = APalette;
  WORD format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  Bitmap()->SaveToClipboardFormat(format, data, palette);
  // The bitmap data is the caller's, except when the GIF data is refused:
  // the error leaves nothing for the caller to free.
  auto dropBitmapData = [&] {
    if (data)
      DeleteObject(static_cast<HGDIOBJ>(data));
    if (palette)
      DeleteObject(palette);
  };
  AFormat = format;
  AData = data;
  APalette = palette;
  // Without memory for the GIF data the bitmap still goes on the clipboard.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(stream.Size()));
  if (!block)
    return;
  {
    GlobalLockGuard lock(block);
    if (lock.Data() && stream.Size() > 0)
      std::memcpy(lock.Data(), stream.Memory(), size_t(stream.Size()));
  }
  if (!SetClipboardData(CF_GIF, block)) {
    GlobalFree(block);
    dropBitmapData();
    AFormat = oldFormat;
    AData = oldData;
    APalette = oldPalette;
    GIFError("Failed to store GIF on clipboard");
  }
}
