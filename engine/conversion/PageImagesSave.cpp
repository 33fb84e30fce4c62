/*
 * Writes a page picture as a PNG (reduced through a GIF) or as a JPEG file, and returns the path
 * written, or an empty string when there is no bitmap. Type 0 prepares only the GIF. Type 2
 * prepares both and measures each encoded size so that ChoosePngImage can compare them. Any other
 * type makes no GIF, so it always ends as JPEG.
 */
#include <memory>

#include "engine/conversion/ImageTypeChoice.h"
#include "engine/conversion/PageImages.h"
#include "engine/conversion/PageImagesMarkup.h"
#include "engine/conversion/PageRendererContext.h"
#include "engine/conversion/PngImage.h"
#include "engine/gif/GIFImage.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/JPEGImage.h"

std::string SaveImage(int32_t imageType, TBitmap *bitmap, const std::string &baseName,
                      const TEnumData &c) {
  if (bitmap == nullptr)
    return {};
  std::unique_ptr<TGIFImage> gif;
  int64_t gifSize = 0;
  int64_t jpegSize = 0;
  if (imageType == 0 || imageType == 2)
    gif = PreparePageGif(bitmap, c.Options.UseNetscapePalette);
  // gif is always set here, since type 2 also prepared it above.
  if (imageType == 2)
    gifSize = MeasureGifSize(*gif);
  TJPEGImage jpeg;
  // Any type but PNG may end on the JPEG road, so the picture is assigned
  // for each of them.
  if (imageType != 0) {
    jpeg.Assign(bitmap);
    jpeg.CompressionQuality = JpegQualityOf(c.Options.JPEGQuality);
    jpeg.ProgressiveEncoding = false;
  }
  if (imageType == 2) {
    TMemoryStream measure;
    jpeg.SaveToStream(measure);
    jpegSize = measure.Size();
  }
  if (gif && ChoosePngImage(imageType, gifSize, jpegSize)) {
    const std::string path = baseName + ".png";
    SaveReducedPng(*gif, bitmap, path);
    return path;
  }
  const std::string path = baseName + ".jpg";
  jpeg.SaveToFile(path);
  return path;
}
