// Transparency of a frame taken from an icon's AND mask.
#include "engine/gif/GIFSubImage.h"
#include "platform/base/ScopeExit.h"
#include "platform/gdi/Gdi.h"

void TGIFSubImage::TransparencyFromIcon(TIcon &Icon) {
  ICONINFO info{};
  if (Icon.Empty() || !GetIconInfo(Icon.Handle(), &info))
    return;
  // The icon information hands over new bitmaps; both are freed here,
  // also when the mask cannot be used.
  const ql::ScopeExit release([&info] {
    for (HBITMAP handle : {info.hbmMask, info.hbmColor})
      if (handle)
        DeleteObject(handle);
  });
  TransparencyFromMaskHandle(info.hbmMask);
}
