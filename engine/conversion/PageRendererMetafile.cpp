#include "engine/conversion/PageRendererMetafile.h"

#include "engine/conversion/PageRendererGdi.h"
#include "common/Rounding.h"
#include "platform/vcl/graphics/Graphic.h"
#include "platform/vcl/graphics/Metafile.h"

namespace {

// Frame units are hundredths of a millimetre; the screen has 96 pixels per inch.
int ScreenPixels(int64_t hundredthsOfMm) {
  return RoundHalfEven(static_cast<double>(hundredthsOfMm) * 96.0 / 2540.0);
}

} // namespace

TPageMetafile::~TPageMetafile() {
  if (FHandle != nullptr)
    DeleteEnhMetaFile(FHandle);
}

void TPageMetafile::LoadFromFile(const std::string &fileName) {
  // The class library's metafile loads enhanced and Windows metafiles alike.
  TMetafile picture;
  picture.LoadFromFile(fileName);
  HENHMETAFILE emf = picture.ReleaseHandle();
  if (FHandle != nullptr)
    DeleteEnhMetaFile(FHandle);
  FHandle = emf;
  ENHMETAHEADER header{};
  if (GetEnhMetaFileHeader(emf, sizeof header, &header) == 0) {
    FWidth = FHeight = 0;
    return;
  }
  FWidth = ScreenPixels(static_cast<int64_t>(header.rclFrame.right) - header.rclFrame.left);
  FHeight = ScreenPixels(static_cast<int64_t>(header.rclFrame.bottom) - header.rclFrame.top);
}
