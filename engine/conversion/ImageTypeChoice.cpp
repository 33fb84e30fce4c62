/*
 * Builds the GIF version of a page picture, measures its encoded size in memory, and compares that
 * size with the JPEG size to choose between PNG and JPEG.
 */
#include "engine/conversion/ImageTypeChoice.h"

#include "engine/gif/GIFImage.h"
#include "platform/vcl/Classes.h"

std::unique_ptr<TGIFImage> PreparePageGif(TBitmap *Bitmap, bool UseNetscapePalette) {
  auto gif = std::make_unique<TGIFImage>();
  gif->SetQuantizeBits(8);
  gif->DitherMethod = NearestColor;
  gif->ReductionMethod = UseNetscapePalette ? WebPalette216 : OctreePalette;
  gif->Assign(Bitmap);
  gif->CodingMethod = LzwCoding;
  return gif;
}

std::int64_t MeasureGifSize(TGIFImage &Gif) {
  TMemoryStream stream;
  Gif.SaveToStream(stream);
  return stream.Size();
}

bool ChoosePngImage(int ImageType, std::int64_t GifSize, std::int64_t JpegSize) {
  if (ImageType == 0)
    return true;
  // Example: type 2 with a GIF size of 900 and a JPEG size of 1200 gives PNG; sizes 1200 and 900
  // give JPEG.
  if (GifSize >= JpegSize)
    return false;
  return ImageType == 2;
}
