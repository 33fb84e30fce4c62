#pragma once
// The content area of a page picture: the part that differs from the
// picture's top-left pixel (or a colour given), with margins; and its union
// over the pages of a job's metafiles, against the white paper.
#include "platform/vcl/graphics/Bitmap.h"

#include <cstdint>
#include <memory>
#include <string>

// R := the content area of bitmap (converted to 24 bits per pixel); the
// whole bitmap when every pixel has the top-left pixel's colour;
// (0, 0, 0, 0) without a bitmap.
void FindContentBounds(TBitmap *bitmap, TRect &R);
// The same against the colour background instead of the top-left pixel's.
void FindContentBounds(TBitmap *bitmap, TColor background, TRect &R);

// Widens R (fields of -1 are unset) to hold the content area of the
// enhanced metafile fileName played onto a white bitmap of its size: all
// that differs from the white paper, so that a page with a background of
// its own (a dark slide) keeps all of it. Nothing when the file does not
// exist; a load error is raised.
void AddMetafileContentBounds(const std::string &fileName, TRect &R);

// AddMetafileContentBounds over the pages of a job: one white bitmap kept
// from page to page instead of one made per page, and no playing of a page
// that Rect already holds whole.
class TCropPass {
public:
  TCropPass();
  // What AddMetafileContentBounds(PageFile, Rect) gives, with the page
  // played at the size the renderer gives it for PageWidth (0: its own
  // width) and its content area taken back to the metafile's own pixels,
  // outward. A page the renderer refuses as too large is not played.
  void AddPage(const std::string &PageFile, TRect &Rect, int32_t PageWidth = 0);

private:
  // The bitmap at the metafile's size; a size that cannot be had leaves
  // the size a new bitmap would reach, side by side.
  void Size(int width, int height);

  std::unique_ptr<TBitmap> FBitmap;
};

// Widens R (fields of -1 are unset) to hold the content area C.
void WidenContentRect(TRect &R, const TRect &C);
