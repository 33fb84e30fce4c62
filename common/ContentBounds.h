#pragma once
// The content area of a page picture: the part that differs from the
// picture's top-left pixel, with margins; and its union over the pages of
// a job's metafiles.
#include "platform/vcl/graphics/Bitmap.h"

#include <string>

// R := the content area of bitmap (converted to 24 bits per pixel); the
// whole bitmap when every pixel has the top-left pixel's colour;
// (0, 0, 0, 0) without a bitmap.
void FindContentBounds(TBitmap *bitmap, TRect &R);

// Widens R (fields of -1 are unset) to hold the content area of the
// enhanced metafile fileName played onto a white bitmap of its size.
// Nothing when the file does not exist; a load error is raised.
void AddMetafileContentBounds(const std::string &fileName, TRect &R);

// Widens R (fields of -1 are unset) to hold the content area C.
void WidenContentRect(TRect &R, const TRect &C);
