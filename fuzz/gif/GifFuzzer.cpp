// Loads arbitrary bytes as a GIF image and draws it. Errors of the unit
// (its exceptions) are expected; crashes, reads out of bounds, hangs and
// unchecked allocations are not.
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFSubImage.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>

namespace {
// Drawing a picture allocates its whole bitmap; the fuzzer stays with
// small pictures, where every path is reached quickly.
constexpr long long DrawLimit = 1LL << 16;

bool Drawable(long long width, long long height) {
  return width * height <= DrawLimit;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TMemoryStream stream;
  if (size > 0)
    stream.WriteBuffer(data, int(size));
  stream.SetPosition(0);
  TGIFImage gif;
  try {
    gif.LoadFromStream(stream);
  } catch (const Exception &) {
    return 0;
  }
  // The image's bitmap draws every frame: only small images in all.
  long long pixels = 0;
  for (int i = 0; i < gif.Images().Count(); ++i)
    pixels += gif.Images()[i]->PixelCount();
  if (pixels > DrawLimit || gif.Images().Count() > 64 || !Drawable(gif.GetWidth(), gif.GetHeight()))
    return 0;
  try {
    for (int i = 0; i < gif.Images().Count(); ++i)
      gif.Images()[i]->GetBitmap();
    if (!gif.GetEmpty())
      gif.Bitmap();
  } catch (const Exception &) {
  }
  try {
    TMemoryStream out;
    gif.SaveToStream(out);
  } catch (const Exception &) {
  }
  // Drawn without animation (a synchronous animation waits out its delays),
  // through the mask and tiled; then optimised and written again.
  try {
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(24, 24);
    gif.DrawOptions = WORD((1u << goTransparent) | (1u << goTile) | (1u << goDirectDraw));
    target.Canvas()->StretchDraw(Rect(0, 0, 24, 24), &gif);
  } catch (const Exception &) {
  }
  try {
    gif.Optimize(BYTE(0x1F), WebPalette216, FloydSteinberg, 8);
    TMemoryStream out;
    gif.SaveToStream(out);
  } catch (const Exception &) {
  }
  return 0;
}
