// Loads arbitrary bytes as a GIF image and draws it. Errors of the unit
// (its exceptions) are expected; crashes, reads out of bounds, hangs and
// unchecked allocations are not.
#include "engine/gif/GIFImage.h"
#include "platform/vcl/Classes.h"

#include <cstddef>
#include <cstdint>

namespace {
// Drawing a picture allocates its whole bitmap; the fuzzer stays with
// pictures a page could hold.
constexpr long long DrawLimit = 1LL << 20;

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
  try {
    for (int i = 0; i < gif.Images().Count(); ++i) {
      TGIFSubImage *frame = gif.Images()[i];
      if (Drawable(frame->Width(), frame->Height()))
        frame->GetBitmap();
    }
    if (!gif.GetEmpty() && Drawable(gif.GetWidth(), gif.GetHeight()))
      gif.Bitmap();
  } catch (const Exception &) {
  }
  long long pixels = 0;
  for (int i = 0; i < gif.Images().Count(); ++i)
    pixels += gif.Images()[i]->PixelCount();
  if (pixels <= DrawLimit) {
    try {
      TMemoryStream out;
      gif.SaveToStream(out);
    } catch (const Exception &) {
    }
  }
  return 0;
}
