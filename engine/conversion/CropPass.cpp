/*
 * Extracts each job page into a page file, measures it in one shared crop pass that updates Rect,
 * then deletes the file.
 */
#include "engine/conversion/CropPass.h"

#include "engine/jobstore/SpoolFile.h"
#include "platform/vcl/SysUtils.h"

void MeasureCropRect(TSpoolFile &Job, int32_t PageCount, int32_t PageWidth, TRect &Rect) {
  Rect = TRect{-1, -1, -1, -1};
  TCropPass pass;
  for (int32_t n = 1; n <= PageCount; ++n) {
    std::string pageFile;
    Job.ExtractPage(n, true, pageFile);
    pass.AddPage(pageFile, Rect, PageWidth);
    if (!pageFile.empty() && FileExists(pageFile))
      DeleteFile(pageFile);
  }
}
