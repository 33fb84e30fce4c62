#pragma once
// The crop pass of a conversion: the union of the content areas of a job's
// pages, each page played once onto the one white bitmap the pass keeps.
#include <cstdint>

#include "common/ContentBounds.h"

class TSpoolFile;

// The crop rectangle of pages 1 to PageCount of the open job: each page is
// extracted into its page file, measured at the size the renderer gives it
// for PageWidth and its page file deleted again. (-1, -1, -1, -1) without
// pages.
void MeasureCropRect(TSpoolFile &Job, int32_t PageCount, int32_t PageWidth, TRect &Rect);
