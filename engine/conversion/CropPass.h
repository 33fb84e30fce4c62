#pragma once
// The crop pass of a conversion: the union of the content areas of a job's
// pages, each page played once onto the one white bitmap the pass keeps.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/graphics/Bitmap.h"

class TSpoolFile;

class TCropPass {
public:
  TCropPass();
  // Widens Rect (fields of -1 are unset) to hold the content area of the
  // enhanced metafile PageFile, played onto a white bitmap of its size:
  // what AddMetafileContentBounds gives, without a bitmap made per page,
  // and without playing a page that Rect already holds whole. Nothing when
  // the file does not exist; a load error is raised.
  void AddPage(const std::string &PageFile, TRect &Rect);

private:
  // The bitmap at the metafile's size; a size that cannot be had leaves
  // the size a new bitmap would reach, side by side.
  void Size(int width, int height);

  std::unique_ptr<TBitmap> FBitmap;
};

// The crop rectangle of pages 1 to PageCount of the open job: each page is
// extracted into its page file, measured and its page file deleted again.
// (-1, -1, -1, -1) without pages.
void MeasureCropRect(TSpoolFile &Job, int32_t PageCount, TRect &Rect);
