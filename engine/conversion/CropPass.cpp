#include "engine/conversion/CropPass.h"

#include "common/ContentBounds.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/graphics/Canvas.h"
#include "platform/vcl/graphics/Metafile.h"

#include <algorithm>

TCropPass::TCropPass() : FBitmap(std::make_unique<TBitmap>()) {
  // The format before the size: one page-sized buffer instead of a device
  // one and its 24-bit copy.
  FBitmap->SetPixelFormat(pf24bit);
}

void TCropPass::Size(int width, int height) {
  try {
    FBitmap->SetSize(width, height);
    return;
  } catch (const Exception &) {
  }
  FBitmap->SetSize(0, 0);
  try {
    FBitmap->SetWidth(width);
  } catch (const Exception &) {
  }
  try {
    FBitmap->SetHeight(height);
  } catch (const Exception &) {
  }
}

void TCropPass::AddPage(const std::string &PageFile, TRect &Rect) {
  if (!FileExists(PageFile))
    return;
  TMetafile metafile;
  metafile.LoadFromFile(PageFile);
  // A rectangle that already holds the whole page cannot grow by it: the
  // content area lies inside the page bitmap, which is at most this size.
  if (Rect.left == 0 && Rect.top == 0 && Rect.right >= std::max(metafile.Width(), 0) &&
      Rect.bottom >= std::max(metafile.Height(), 0))
    return;
  Size(metafile.Width(), metafile.Height());
  TCanvas &canvas = *FBitmap->Canvas();
  canvas.Brush.Color = clWhite;
  canvas.FillRect(TRect{0, 0, FBitmap->Width(), FBitmap->Height()});
  canvas.Draw(0, 0, &metafile);
  // The next page plays on a new DC, as it would on a new bitmap.
  canvas.FreeHandle();
  TRect C;
  FindContentBounds(FBitmap.get(), C);
  WidenContentRect(Rect, C);
}

void MeasureCropRect(TSpoolFile &Job, int32_t PageCount, TRect &Rect) {
  Rect = TRect{-1, -1, -1, -1};
  TCropPass pass;
  for (int32_t n = 1; n <= PageCount; ++n) {
    std::string pageFile;
    Job.ExtractPage(n, true, pageFile);
    pass.AddPage(pageFile, Rect);
    if (!pageFile.empty() && FileExists(pageFile))
      DeleteFile(pageFile);
  }
}
