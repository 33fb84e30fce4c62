// Loads arbitrary bytes as an icon and draws it. The icon reader's errors
// (its exceptions) are expected; crashes, reads out of bounds, hangs and
// unchecked allocations are not.
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Icon.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TMemoryStream stream;
  if (size > 0)
    stream.WriteBuffer(data, int(size));
  stream.SetPosition(0);
  TIcon icon;
  try {
    icon.LoadFromStream(stream);
  } catch (const Exception &) {
    return 0;
  }
  try {
    // At its own size, then stretched and through each half of the mask.
    TBitmap canvas;
    canvas.SetPixelFormat(pf24bit);
    canvas.SetSize(icon.Width(), icon.Height());
    canvas.Canvas()->Draw(0, 0, &icon);
    TBitmap small;
    small.SetPixelFormat(pf24bit);
    small.SetSize(7, 5);
    small.Canvas()->StretchDraw(Rect(1, 1, 6, 4), &icon);
    HDC dc = small.Canvas()->Handle();
    DrawIconEx(dc, 0, 0, icon.Handle(), 3, 3, 0, nullptr, DI_MASK);
    DrawIconEx(dc, 0, 0, icon.Handle(), 3, 3, 0, nullptr, DI_IMAGE);
    TMemoryStream out;
    icon.SaveToStream(out);
    // What the icon was made of, written as a file of its own.
    TIcon copy;
    copy.SetHandle(CopyIcon(icon.Handle()));
    copy.SaveToStream(out);
  } catch (const Exception &) {
  }
  return 0;
}
